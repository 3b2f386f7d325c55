/*
 * MStringArray is the shared host array class with MString elements.
 */
#pragma once
#include <maya/MString.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MStringArray, MString)
