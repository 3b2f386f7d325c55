/*
 * An array of DAG paths, declared through the shared array macro.
 */
#pragma once
#include <maya/MDagPath.h>
#include <maya/kiv_array.h>
KIVHOST_ARRAY_CLASS(MDagPathArray, MDagPath)
