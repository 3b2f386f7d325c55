/*
 * Wraps a public float[4][4] with element access, product, comparison, inverse, transpose and
 * identity; the array constructors take either floats or doubles.
 */
#pragma once
// A 4x4 matrix of floats, used with row vectors.
#include <maya/MStatus.h>

class MFloatMatrix {
  public:
    MFloatMatrix();
    MFloatMatrix(const float m[4][4]);
    MFloatMatrix(const double m[4][4]);

    MStatus get(float dst[4][4]) const;
    // Index by row then column; neither operator() nor operator[] checks that an index is below 4.
    float operator()(unsigned row, unsigned col) const { return matrix[row][col]; }
    float& operator()(unsigned row, unsigned col) { return matrix[row][col]; }
    const float* operator[](unsigned row) const { return matrix[row]; }
    float* operator[](unsigned row) { return matrix[row]; }
    MFloatMatrix operator*(const MFloatMatrix& o) const;
    bool operator==(const MFloatMatrix& o) const;
    bool operator!=(const MFloatMatrix& o) const { return !(*this == o); }
    MFloatMatrix inverse() const;
    MFloatMatrix transpose() const;
    MFloatMatrix& setToIdentity();

    float matrix[4][4];
};
