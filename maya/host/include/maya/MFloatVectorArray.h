/*
 * Declares MFloatVectorArray, the array type of MFloatVector, through the shared
 * KIVHOST_ARRAY_CLASS macro.
 */
#pragma once
#include <maya/MFloatVector.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MFloatVectorArray, MFloatVector)
