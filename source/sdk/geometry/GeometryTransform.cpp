/*
 * Moves point clouds and meshes in place by a 4x4 matrix. Both entry points check the matrix and
 * the object, build one Mapper from the matrix, let it prepare a normal matrix if there are
 * normals to turn, and then run over the elements in parallel. The Mapper is only read inside the
 * parallel loops, and each step writes just its own element. All checks finish before the first
 * write, so an error return leaves the geometry unchanged.
 */
#include "GeometryTransform.h"

#include "ErrorCode.h"
#include "ParallelFor.h"

#include <cmath>

namespace DIZ {

namespace {

// One NaN or infinity in the matrix could spread to every coordinate, so all 16 values are tested
// up front.
bool isFinite(const Matrix4x4& m)
{
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m.GetValues()[i])) {
            return false;
        }
    }
    return true;
}

// Applies a matrix to float triples: positions (with translation and, for a
// projective matrix, the division by w) or normals (3x3 only, normalised).
class Mapper
{
public:
    // The affine test is done once here, so that Point can pick the shorter path for each element.
    explicit Mapper(const Matrix4x4& m) : m_m(m), m_affine(m.IsAffine()) {}

    // The normal matrix is the inverse transpose of the 3x3 block; false
    // when the block is singular.
    bool PrepareNormals()
    {
        bool ok = false;
        Matrix4x4 block = m_m;
        // Translation and the projective bottom row are cleared, leaving a purely linear matrix
        // that AffineInverse can invert and that has no effect on normals beyond the 3x3 block.
        block.SetTranslation(Vector3());
        for (int c = 0; c < 3; ++c) {
            block(3, c) = 0.0;
        }
        block(3, 3) = 1.0;
        const Matrix4x4 inv = block.AffineInverse(&ok);
        m_normal = inv.Transposed();
        return ok;
    }

    void Point(float& x, float& y, float& z) const
    {
        // Calculated in double and rounded to float only on writing. The result is complete before
        // x is overwritten, since y and z depend on the old x too.
        const Vector3 p = m_affine ? affine(x, y, z) : m_m.TransformPoint(Vector3(x, y, z));
        x = static_cast<float>(p.x);
        y = static_cast<float>(p.y);
        z = static_cast<float>(p.z);
    }

    void Normal(float& x, float& y, float& z) const
    {
        // The values are row by row, so indices 3, 7 and 11, the translation column, are left out.
        // PrepareNormals must have succeeded before.
        const double* n = m_normal.GetValues();
        Vector3 r(n[0] * x + n[1] * y + n[2] * z, n[4] * x + n[5] * y + n[6] * z, n[8] * x + n[9] * y + n[10] * z);
        // Scaling changes the length. Stretching x by 2 turns the direction (1, 1, 0) into (0.5,
        // 1, 0), which is normalised to about (0.447, 0.894, 0).
        r.Normalize();
        x = static_cast<float>(r.x);
        y = static_cast<float>(r.y);
        z = static_cast<float>(r.z);
    }

private:
    Vector3 affine(double x, double y, double z) const
    {
        const double* m = m_m.GetValues();
        return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                m[8] * x + m[9] * y + m[10] * z + m[11]};
    }

    Matrix4x4 m_m;
    // Filled by PrepareNormals only; Point does not need it.
    Matrix4x4 m_normal;
    bool m_affine;
};

constexpr int kChunk = 1 << 14;

} // namespace

int TransformPointCloud(PointCloud& cloud, const Matrix4x4& matrix)
{
    if (!isFinite(matrix)) {
        return ErrorCode::InvalidArgument;
    }
    if (!cloud.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    Mapper mapper(matrix);
    const bool normals = cloud.HasNormal();
    // A singular 3x3 block is refused only here, when normals exist; a cloud without normals may
    // be flattened by such a matrix.
    if (normals && !mapper.PrepareNormals()) {
        return ErrorCode::InvalidArgument;
    }
    float* x = cloud.GetCoordXList()->data();
    float* y = cloud.GetCoordYList()->data();
    float* z = cloud.GetCoordZList()->data();
    // These pointers are used only when normals is set, as the lists may otherwise be empty.
    float* nx = cloud.GetNormalXList()->data();
    float* ny = cloud.GetNormalYList()->data();
    float* nz = cloud.GetNormalZList()->data();
    ParallelFor(0, cloud.GetPointCount(),
                [&](int first, int last) {
                    for (int i = first; i < last; ++i) {
                        mapper.Point(x[i], y[i], z[i]);
                        if (normals) {
                            mapper.Normal(nx[i], ny[i], nz[i]);
                        }
                    }
                },
                kChunk);
    return ErrorCode::Success;
}

int TransformTriMesh(TriMesh& mesh, const Matrix4x4& matrix)
{
    if (!isFinite(matrix)) {
        return ErrorCode::InvalidArgument;
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    Mapper mapper(matrix);
    const bool vertexNormals = mesh.HasVertexNormal();
    const bool triangleNormals = mesh.HasTriangleNormal();
    if ((vertexNormals || triangleNormals) && !mapper.PrepareNormals()) {
        return ErrorCode::InvalidArgument;
    }
    std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    std::vector<Vector3f>& vn = *mesh.GetVertexNormalList();
    ParallelFor(0, mesh.GetVertexCount(),
                [&](int first, int last) {
                    for (int i = first; i < last; ++i) {
                        mapper.Point(vertices[i].x, vertices[i].y, vertices[i].z);
                        if (vertexNormals) {
                            mapper.Normal(vn[i].x, vn[i].y, vn[i].z);
                        }
                    }
                },
                kChunk);
    // Triangle normals are turned by the same normal matrix, not recalculated from the moved
    // vertices.
    if (triangleNormals) {
        std::vector<Vector3f>& tn = *mesh.GetTriangleNormalList();
        ParallelFor(0, mesh.GetTriangleCount(),
                    [&](int first, int last) {
                        for (int i = first; i < last; ++i) {
                            mapper.Normal(tn[i].x, tn[i].y, tn[i].z);
                        }
                    },
                    kChunk);
    }
    return ErrorCode::Success;
}

} // namespace DIZ
