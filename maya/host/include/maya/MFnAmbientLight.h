#pragma once
#include <maya/MFnLight.h>
