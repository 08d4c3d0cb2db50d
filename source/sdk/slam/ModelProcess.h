#pragma once

#include "GridCoord.h"
#include "Vector3.h"

#include <memory>
#include <vector>

namespace DIZ {
class Matrix4x4;
class PointCloud;
class TriMesh;
class TriMeshInfo;
} // namespace DIZ

namespace AS {

// Model-level operations of the tracking library on the geometry library's
// types.
class ModelProcess
{
public:
    ModelProcess() = delete;

    // Moves the cloud in place by pose, positions as
    // DIZ::Matrix4x4::TransformPoint gives them rounded to float (the
    // arithmetic PointVoxels keys moved points with). withNormals not 0 turns
    // the normals as well (DIZ::TransformPointCloud; the callers pass 1); 0
    // leaves them as they are. Invalid grid points stay invalid. False, with
    // the cloud unchanged, for a matrix with a non-finite value or an
    // inconsistent cloud.
    static bool Transform(DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose, int withNormals = 1);

    // Axis-aligned box of the cloud's valid points, looking at every
    // step-th point (step < 1 counts as 1), spread over the library's
    // threads when parallel is set (the result is the same either way).
    // False, with both corners (0, 0, 0), when there is no valid point.
    static bool ComputeAABB(const DIZ::PointCloud& cloud, DIZ::Vector3& min, DIZ::Vector3& max, int step,
                            bool parallel);

    // Mesh of the cloud (DIZ::MeshReconstruction::Poisson): quality is the
    // meshing level, holes up to maxHoleAreaRatio of the area are filled
    // (0: none), vertex colours when withColor and the cloud has colours.
    // threadCount > 0 sets the library's (process-wide) thread count for
    // the call and restores it afterwards; 0 keeps the setting. Without
    // withNormals the result carries no normals. Null when no surface came
    // out or on a bad argument.
    static std::shared_ptr<DIZ::TriMesh> ReconstructMesh(const DIZ::PointCloud& cloud, double quality,
                                                         double maxHoleAreaRatio, bool withColor,
                                                         int threadCount = 0, bool withNormals = true);

    // Laplacian smoothing of the listed vertices in place
    // (DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian): iterations passes,
    // each moving a vertex by weight (0 to 1] towards the centroid of its
    // neighbours. info holds the mesh's cached vertex-vertex neighbours
    // (null or out of date: a temporary cache is built). fixBorder keeps
    // vertices on open borders in place (needs the edge infos in info, else
    // they are built); otherwise they move along their border. threadCount
    // as for ReconstructMesh. Normals are not updated. False, with nothing
    // moved, on a bad argument or a vertex id outside the mesh.
    static bool SmoothGeometryLaplacian(DIZ::TriMesh& mesh, const DIZ::TriMeshInfo* info, bool fixBorder,
                                        int iterations, float weight, const std::vector<int>& vertexIds,
                                        int threadCount = 0);

    // Normals of an organised cloud from its grid: at each valid point the
    // cross product of the differences to the neighbours stride cells away
    // along the row and along the column (central where both exist, else
    // one-sided; a neighbour farther than a tenth of the point's distance
    // from the sensor is not used). towardsSensor turns every normal to face
    // the sensor at the origin. The cloud gets normals; points without
    // usable neighbours get a zero normal. False, with the cloud unchanged,
    // when it has no grid or is inconsistent.
    static bool ComputeNormalGrid(DIZ::PointCloud& cloud, int stride, bool towardsSensor);

    // (column, row) of each listed point of an organised cloud, in the
    // order of indices. False, with coords emptied, when the cloud has no
    // grid, indices is empty or an index is outside the cloud.
    static bool GetGridCoords(const DIZ::PointCloud& cloud, const std::vector<int>& indices,
                              std::vector<GridCoord>& coords);
};

} // namespace AS
