#pragma once
// Small shared types of the host API.
typedef float float2[2];
typedef float float3[3];
typedef double double2[2];
typedef double double3[3];
typedef int int3[3];
typedef short short3[3];

#ifndef NULL
#define NULL nullptr
#endif

#define MAYA_API_VERSION 201900
#define MAYA_APP_VERSION 2019

// Coordinate spaces of transform and shape queries.
class MSpace {
  public:
    enum Space { kInvalid = 0, kTransform = 1, kPreTransform = 2, kObject = 2, kPostTransform = 3, kWorld = 4, kLast = 5 };
};
