#include "MeshSimplify.h"

// The geometry library has a header of the same name; name it by its folder.
#include "MeshDecimation.h"

namespace AS {

int MeshSimplify::quadricDecimate(DIZ::TriMesh& mesh, int targetTriangleCount)
{
    return DIZ::MeshDecimation::QuadricDecimate(mesh, targetTriangleCount);
}

} // namespace AS
