/*
 * MVectorArray is the shared host array class with MVector elements.
 */
#pragma once
#include <maya/MVector.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MVectorArray, MVector)
