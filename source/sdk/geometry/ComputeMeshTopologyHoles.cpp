// Boundary loops (holes and outer borders) of a mesh.
#include "ComputeMeshTopology.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "MeshAlgoSupport.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <numeric>

namespace DIZ {

// Turns the boundary edges of a mesh into loops and sorts them into holes and outer borders. Every
// output list is emptied before the mesh is checked, so an error return leaves them empty. The
// edge infos cached in info feed the loop search, and the flags, lengths and visiting order that
// follow all share the loop index. One final pass moves each loop to its destination, which keeps
// holes, holeAreas and holeLengths parallel.
int ComputeMeshTopology::FindTriMeshHoles(const TriMesh& mesh, TriMeshInfo& info, std::vector<double>* holeAreas,
                                          std::vector<double>* holeLengths,
                                          std::vector<std::vector<int>>* outerBorders, bool excludeOuterBorders,
                                          std::vector<std::vector<int>>& holes)
{
    holes.clear();
    if (holeAreas) {
        holeAreas->clear();
    }
    if (holeLengths) {
        holeLengths->clear();
    }
    if (outerBorders) {
        outerBorders->clear();
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.0);
    info.CacheEdgeInfos(mesh, false);
    SetApiProgress(0.4);

    std::vector<std::vector<int>> loops;
    meshalgo::BoundaryLoops(mesh, info, loops);
    SetApiProgress(0.7);
    // All zero means every loop counts as a hole unless the flags are replaced below.
    std::vector<char> outer(loops.size(), 0);
    if (excludeOuterBorders) {
        outer = meshalgo::OuterBorderFlags(mesh, loops, kOuterBorderAreaRatio);
    }

    const std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    std::vector<double> lengths(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        lengths[i] = meshalgo::LoopLength(vertices, loops[i]);
    }
    // Sorting indices leaves loops, lengths and outer aligned: lengths 2, 5, 3 give the order 1,
    // 2, 0. Equal lengths stay in loop order.
    std::vector<std::size_t> order(loops.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    for (std::size_t i : order) {
        if (outer[i]) {
            if (outerBorders) {
                outerBorders->push_back(std::move(loops[i]));
            }
            continue;
        }
        // The area has to be taken before the loop is moved into holes below.
        if (holeAreas) {
            holeAreas->push_back(meshalgo::LoopArea(vertices, loops[i]));
        }
        if (holeLengths) {
            holeLengths->push_back(lengths[i]);
        }
        holes.push_back(std::move(loops[i]));
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
