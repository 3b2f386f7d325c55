/*
 * Declares MPlugArray, an array of MPlug produced by the KIVHOST_ARRAY_CLASS macro.
 */
#pragma once
#include <maya/MPlug.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MPlugArray, MPlug)
