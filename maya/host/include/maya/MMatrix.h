/*
 * Declares the 4x4 double matrix: built from double or float arrays, with element access by (row,
 * col) or [row][col] straight into the public matrix field, products, sums, scaling, exact or
 * tolerant comparison, inverse, transpose and determinant.
 */
#pragma once
// A 4x4 matrix of doubles, used with row vectors (v * M), translation in the last row.
#include <maya/MStatus.h>

class MMatrix {
  public:
    MMatrix();
    MMatrix(const double m[4][4]);
    MMatrix(const float m[4][4]);

    MStatus get(double dst[4][4]) const;
    MStatus get(float dst[4][4]) const;
    double operator()(unsigned row, unsigned col) const { return matrix[row][col]; }
    double& operator()(unsigned row, unsigned col) { return matrix[row][col]; }
    const double* operator[](unsigned row) const { return matrix[row]; }
    double* operator[](unsigned row) { return matrix[row]; }

    MMatrix operator*(const MMatrix& o) const;
    MMatrix& operator*=(const MMatrix& o);
    MMatrix operator+(const MMatrix& o) const;
    MMatrix operator*(double s) const;
    bool operator==(const MMatrix& o) const;
    bool operator!=(const MMatrix& o) const { return !(*this == o); }
    bool isEquivalent(const MMatrix& o, double tol = 1e-10) const;
    MMatrix inverse() const;
    MMatrix transpose() const;
    double det4x4() const;
    MMatrix& setToIdentity();
    // Compares the determinant with zero exactly, so a matrix whose determinant is 1e-300 still
    // reports false.
    bool isSingular() const { return det4x4() == 0.0; }

    double matrix[4][4];

    static const MMatrix identity;
};
