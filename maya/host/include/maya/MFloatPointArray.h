/*
 * Declares MFloatPointArray, the array type of MFloatPoint, through the shared KIVHOST_ARRAY_CLASS
 * macro.
 */
#pragma once
#include <maya/MFloatPoint.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MFloatPointArray, MFloatPoint)
