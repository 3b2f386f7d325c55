/*
 * Declares MPointArray, an array of MPoint produced by the KIVHOST_ARRAY_CLASS macro.
 */
#pragma once
#include <maya/MPoint.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MPointArray, MPoint)
