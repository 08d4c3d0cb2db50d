// Isolation values of mesh vertices (size of their connected part).
#include "ComputeMeshTopology.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "MeshAlgoSupport.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

namespace DIZ {

// Scores each vertex by the size of its connected part relative to the largest one. The outputs
// get their defaults, 0 and -1, before the check for triangles, so an empty mesh still returns
// full-length lists, while an inconsistent mesh leaves them untouched. The part numbers index
// counts, whose first entry is the largest part.
int ComputeMeshTopology::CalculateTriMeshIsolation(const TriMesh& mesh, TriMeshInfo& info,
                                                   std::vector<float>& values, std::vector<int>* componentIds)
{
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int nv = mesh.GetVertexCount();
    values.assign(static_cast<std::size_t>(nv), 0.0f);
    if (componentIds) {
        componentIds->assign(static_cast<std::size_t>(nv), -1);
    }
    SetApiProgress(0.0);
    info.CacheVertexFaceNeighbors(mesh);
    if (mesh.GetTriangleCount() == 0) {
        SetApiProgress(1.0);
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.3);

    std::vector<int> component;
    std::vector<int> counts;
    meshalgo::VertexComponents(mesh, component, counts);
    const double largest = counts.empty() ? 1.0 : static_cast<double>(counts[0]);
    for (int v = 0; v < nv; ++v) {
        if (component[v] >= 0) {
            // With parts of 200 and 50 triangles, the vertices score 1 and 0.25.
            values[v] = static_cast<float>(counts[component[v]] / largest);
        }
    }
    if (componentIds) {
        *componentIds = std::move(component);
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
