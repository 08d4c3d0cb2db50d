/*
 * Implements 4x4 transform arithmetic on sixteen doubles held row by row: construction, products,
 * applying a matrix to points, directions and normals, and two kinds of inverse. Normals and the
 * affine inverse share one closed-form 3x3 inverse, while the general inverse eliminates on the
 * full matrix. Methods that return a matrix or vector build it in a fresh object, so operands are
 * never changed midway. Singular input yields a fallback value instead of infinities.
 */
#include "Matrix4x4.h"

#include <cmath>
#include <cstring>

namespace DIZ {

namespace {

// Determinant of the upper-left 3x3 block.
double det3(const double* m)
{
    // Rows are four values apart, so the block sits at 0 1 2, 4 5 6 and 8 9 10; this expands along
    // the first row.
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Inverse of the upper-left 3x3 block into inv (row-major 3x3); false when
// singular.
bool inverse3(const double* m, double inv[9])
{
    const double det = det3(m);
    // The test is negated so that a NaN determinant is also refused, as NaN fails every
    // comparison. The limit is absolute, so it only catches determinants that are practically
    // zero, not badly conditioned blocks.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) {
        return false;
    }
    const double id = 1.0 / det;
    // Transposed cofactors times 1/det. The output has stride 3, unlike the input's stride 4.
    inv[0] = (m[5] * m[10] - m[6] * m[9]) * id;
    inv[1] = (m[2] * m[9] - m[1] * m[10]) * id;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) * id;
    inv[3] = (m[6] * m[8] - m[4] * m[10]) * id;
    inv[4] = (m[0] * m[10] - m[2] * m[8]) * id;
    inv[5] = (m[2] * m[4] - m[0] * m[6]) * id;
    inv[6] = (m[4] * m[9] - m[5] * m[8]) * id;
    inv[7] = (m[1] * m[8] - m[0] * m[9]) * id;
    inv[8] = (m[0] * m[5] - m[1] * m[4]) * id;
    return true;
}

} // namespace

Matrix4x4::Matrix4x4()
{
    InitIdentityTransform();
}

Matrix4x4::Matrix4x4(double s)
{
    for (double& v : m_v) {
        v = 0.0;
    }
    m_v[0] = m_v[5] = m_v[10] = m_v[15] = s;
}

Matrix4x4::Matrix4x4(const double values[16])
{
    InitArray(values);
}

Matrix4x4 Matrix4x4::Identity()
{
    return Matrix4x4();
}

Matrix4x4 Matrix4x4::Translation(const Vector3& t)
{
    Matrix4x4 m;
    m.SetTranslation(t);
    return m;
}

Matrix4x4 Matrix4x4::Rotation(const Vector3& axis, double angle)
{
    Matrix4x4 m;
    Vector3 a = axis;
    if (a.Normalize() <= 0.0) {
        return m;
    }
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // Rodrigues' formula, counter-clockwise when looking against the axis. For axis z and 90
    // degrees, c = 0 and s = 1 give (0, 1) = -1 and (1, 0) = 1, so (1, 0, 0) goes to (0, 1, 0).
    m(0, 0) = c + a.x * a.x * t;
    m(0, 1) = a.x * a.y * t - a.z * s;
    m(0, 2) = a.x * a.z * t + a.y * s;
    m(1, 0) = a.y * a.x * t + a.z * s;
    m(1, 1) = c + a.y * a.y * t;
    m(1, 2) = a.y * a.z * t - a.x * s;
    m(2, 0) = a.z * a.x * t - a.y * s;
    m(2, 1) = a.z * a.y * t + a.x * s;
    m(2, 2) = c + a.z * a.z * t;
    return m;
}

void Matrix4x4::InitIdentityTransform()
{
    for (int i = 0; i < 16; ++i) {
        // Diagonal entries sit at 0, 5, 10 and 15, the multiples of 5.
        m_v[i] = (i % 5 == 0) ? 1.0 : 0.0;
    }
}

void Matrix4x4::InitArray(const double values[16])
{
    std::memcpy(m_v, values, sizeof(m_v));
}

bool Matrix4x4::InitArray(const std::vector<double>& values)
{
    if (values.size() < 16) {
        return false;
    }
    InitArray(values.data());
    return true;
}

std::vector<double> Matrix4x4::ToVector() const
{
    return std::vector<double>(m_v, m_v + 16);
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const
{
    // The result is separate from both operands, so squaring with M *= M reads unmodified values.
    Matrix4x4 r(0.0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) {
                s += m_v[4 * i + k] * o.m_v[4 * k + j];
            }
            r.m_v[4 * i + j] = s;
        }
    }
    return r;
}

Matrix4x4& Matrix4x4::operator*=(const Matrix4x4& o)
{
    *this = *this * o;
    return *this;
}

bool Matrix4x4::operator==(const Matrix4x4& o) const
{
    for (int i = 0; i < 16; ++i) {
        if (m_v[i] != o.m_v[i]) {
            return false;
        }
    }
    return true;
}

Vector3 Matrix4x4::TransformPoint(const Vector3& p) const
{
    Vector3 r(m_v[0] * p.x + m_v[1] * p.y + m_v[2] * p.z + m_v[3],
              m_v[4] * p.x + m_v[5] * p.y + m_v[6] * p.z + m_v[7],
              m_v[8] * p.x + m_v[9] * p.y + m_v[10] * p.z + m_v[11]);
    // Affine matrices have w = 1, so the division is skipped. A point with w = 0 is returned
    // undivided.
    if (!IsAffine()) {
        const double w = m_v[12] * p.x + m_v[13] * p.y + m_v[14] * p.z + m_v[15];
        if (w != 0.0) {
            r /= w;
        }
    }
    return r;
}

Vector3 Matrix4x4::TransformVector(const Vector3& d) const
{
    return {m_v[0] * d.x + m_v[1] * d.y + m_v[2] * d.z, m_v[4] * d.x + m_v[5] * d.y + m_v[6] * d.z,
            m_v[8] * d.x + m_v[9] * d.y + m_v[10] * d.z};
}

Vector3 Matrix4x4::TransformNormal(const Vector3& n) const
{
    double inv[9];
    if (!inverse3(m_v, inv)) {
        // Without an inverse the block itself is applied, so a flattening matrix still gives some
        // direction.
        return TransformVector(n).Normalized();
    }
    // inverse transpose times n: column i of inv dotted with n.
    Vector3 r(inv[0] * n.x + inv[3] * n.y + inv[6] * n.z, inv[1] * n.x + inv[4] * n.y + inv[7] * n.z,
              inv[2] * n.x + inv[5] * n.y + inv[8] * n.z);
    r.Normalize();
    return r;
}

void Matrix4x4::SetTranslation(const Vector3& t)
{
    m_v[3] = t.x;
    m_v[7] = t.y;
    m_v[11] = t.z;
}

Matrix4x4 Matrix4x4::AffineInverse(bool* ok) const
{
    double inv[9];
    if (!inverse3(m_v, inv)) {
        if (ok) {
            *ok = false;
        }
        return Matrix4x4();
    }
    Matrix4x4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r(i, j) = inv[3 * i + j];
        }
    }
    const Vector3 t = GetTranslation();
    for (int i = 0; i < 3; ++i) {
        // From q = A p + t follows p = inv(A) q - inv(A) t. With A = 2I and t = (4, 0, 0) the new
        // translation is -2 in x, so 6 maps back to 0.5 * 6 - 2 = 1. The last row of this matrix
        // is not consulted.
        r(i, 3) = -(inv[3 * i] * t.x + inv[3 * i + 1] * t.y + inv[3 * i + 2] * t.z);
    }
    if (ok) {
        *ok = true;
    }
    return r;
}

Matrix4x4 Matrix4x4::Inverse(bool* ok) const
{
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m_v[4 * i + j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            // Taking the largest entry left in the column avoids dividing by a zero or tiny
            // diagonal and limits rounding growth.
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (!(std::fabs(a[pivot][c]) > 1e-300)) {
            if (ok) {
                *ok = false;
            }
            return Matrix4x4();
        }
        if (pivot != c) {
            // All eight columns are swapped, so the right half records the exchange too.
            for (int j = 0; j < 8; ++j) {
                std::swap(a[c][j], a[pivot][j]);
            }
        }
        // A copy is needed, because the loop overwrites a[c][c] with 1 on the way; f below is
        // copied for the same reason.
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j) {
            a[c][j] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j) {
                    a[r][j] -= f * a[c][j];
                }
            }
        }
    }
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r(i, j) = a[i][j + 4];
        }
    }
    if (ok) {
        *ok = true;
    }
    return r;
}

Matrix4x4 Matrix4x4::Transposed() const
{
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r(i, j) = (*this)(j, i);
        }
    }
    return r;
}

bool Matrix4x4::IsAffine() const
{
    return m_v[12] == 0.0 && m_v[13] == 0.0 && m_v[14] == 0.0 && m_v[15] == 1.0;
}

bool Matrix4x4::IsRigid(double tol) const
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Dot product of rows i and j: 1 for a row with itself and 0 for two different
                // rows if orthonormal.
                s += (*this)(i, k) * (*this)(j, k);
            }
            if (std::fabs(s - (i == j ? 1.0 : 0.0)) > tol) {
                return false;
            }
        }
    }
    // Rejects mirrors: diag(1, 1, -1) has orthonormal rows but determinant -1. A NaN in the block
    // passes the comparisons above and fails here. Translation and last row are not examined.
    return std::fabs(det3(m_v) - 1.0) <= tol;
}

} // namespace DIZ
