/*
 * MUintArray is the shared host array class with unsigned int elements.
 */
#pragma once
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MUintArray, unsigned int)
