/*
 * Declares MObjectArray, an array of MObject produced by the KIVHOST_ARRAY_CLASS macro.
 */
#pragma once
#include <maya/MObject.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MObjectArray, MObject)
