#pragma once

#include "Vector3.h"

#include <vector>

namespace DIZ {

// A 4x4 matrix of doubles, stored row by row: value number 4r + c is row r,
// column c. Points are column vectors: TransformPoint(p) = M * (p, 1), and
// A * B applies B first, then A. A default-constructed matrix is the
// identity.
class Matrix4x4
{
public:
    Matrix4x4();
    // The scalar matrix s * I (all zero for s = 0).
    explicit Matrix4x4(double s);
    // From 16 values row by row.
    explicit Matrix4x4(const double values[16]);

    static Matrix4x4 Identity();
    static Matrix4x4 Translation(const Vector3& t);
    // Rotation of angle radians about axis (normalised here; a zero axis
    // gives the identity).
    static Matrix4x4 Rotation(const Vector3& axis, double angle);

    void InitIdentityTransform();
    // Takes 16 values row by row.
    void InitArray(const double values[16]);
    // Takes the first 16 values row by row; returns false (matrix unchanged)
    // when fewer than 16 are given.
    bool InitArray(const std::vector<double>& values);

    // The 16 values row by row.
    const double* GetValues() const { return m_v; }
    double* GetValues() { return m_v; }
    std::vector<double> ToVector() const;

    double& operator()(int row, int col) { return m_v[4 * row + col]; }
    double operator()(int row, int col) const { return m_v[4 * row + col]; }

    Matrix4x4 operator*(const Matrix4x4& o) const;
    // this = this * o
    Matrix4x4& operator*=(const Matrix4x4& o);
    bool operator==(const Matrix4x4& o) const;
    bool operator!=(const Matrix4x4& o) const { return !(*this == o); }

    // M * (p, 1), divided by w when the last row is not (0, 0, 0, 1) and
    // w is not zero.
    Vector3 TransformPoint(const Vector3& p) const;
    // The upper-left 3x3 block times d (no translation).
    Vector3 TransformVector(const Vector3& d) const;
    // Direction of a normal: the inverse transpose of the 3x3 block times
    // n, normalised (for a rigid transform the same as TransformVector).
    Vector3 TransformNormal(const Vector3& n) const;

    Vector3 GetTranslation() const { return {m_v[3], m_v[7], m_v[11]}; }
    void SetTranslation(const Vector3& t);

    // Inverse of an affine matrix (last row 0 0 0 1): inverse 3x3 block and
    // -inverse * t. A singular block gives the identity and false in ok.
    Matrix4x4 AffineInverse(bool* ok = nullptr) const;
    // General inverse; a singular matrix gives the identity and false in ok.
    Matrix4x4 Inverse(bool* ok = nullptr) const;
    Matrix4x4 Transposed() const;

    // True when the last row is (0, 0, 0, 1).
    bool IsAffine() const;
    // True when the 3x3 block is orthonormal with determinant +1 within tol.
    bool IsRigid(double tol = 1e-6) const;

private:
    double m_v[16];
};

} // namespace DIZ
