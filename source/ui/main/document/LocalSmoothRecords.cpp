/*
 * Copies positions and normals between a cloud or mesh and a LocalSmoothData record, so a local
 * smooth can be recorded and put back. Two templates hold the loops, and the overloads pass them
 * lambdas for their object's getters and setters. The ids drive both directions, so the caller
 * fills them before a read.
 */
#include "LocalSmoothRecords.h"

#include "PointCloud.h"
#include "TriMesh.h"

namespace {

// The ids are not range checked here. Clearing first lets a record be filled again without old
// entries staying in front.
template <class Coord, class Normal>
void readRecord(LocalSmoothData& data, Coord coord, Normal normal)
{
    data.coordinates.clear();
    data.normals.clear();
    data.coordinates.reserve(data.ids.size());
    data.normals.reserve(data.ids.size());
    for (int id : data.ids) {
        data.coordinates.push_back(coord(id));
        data.normals.push_back(normal(id));
    }
}

// With count 5 and ids 1, 7, 3, the entry for 7 is skipped and the result is true; an empty record
// gives false.
template <class SetCoord, class SetNormal>
bool writeRecord(int count, bool withNormal, const LocalSmoothData& data, SetCoord setCoord, SetNormal setNormal)
{
    bool written = false;
    for (std::size_t i = 0; i < data.ids.size() && i < data.coordinates.size(); ++i) {
        const int id = data.ids[i];
        if (id < 0 || id >= count) {
            continue;
        }
        setCoord(id, data.coordinates[i]);
        if (withNormal && i < data.normals.size()) {
            setNormal(id, data.normals[i]);
        }
        written = true;
    }
    return written;
}

} // namespace

void readLocalSmoothData(const DIZ::PointCloud& cloud, LocalSmoothData& data)
{
    readRecord(
        data, [&cloud](int id) { return cloud.GetPointCoord(id); },
        [&cloud](int id) { return cloud.GetPointNormal(id); });
}

void readLocalSmoothData(const DIZ::TriMesh& mesh, LocalSmoothData& data)
{
    readRecord(
        data, [&mesh](int id) { return mesh.GetVertexCoord(id); }, [&mesh](int id) { return mesh.GetVertexNormal(id); });
}

bool writeLocalSmoothData(DIZ::PointCloud& cloud, const LocalSmoothData& data)
{
    return writeRecord(
        cloud.GetPointCount(), cloud.HasNormal(), data,
        [&cloud](int id, const DIZ::Vector3& p) { cloud.SetPointCoord(id, p); },
        [&cloud](int id, const DIZ::Vector3& n) { cloud.SetPointNormal(id, n); });
}

bool writeLocalSmoothData(DIZ::TriMesh& mesh, const LocalSmoothData& data)
{
    auto write = [&mesh, &data]() {
        return writeRecord(
            mesh.GetVertexCount(), mesh.HasVertexNormal(), data,
            [&mesh](int id, const DIZ::Vector3& p) { mesh.SetVertexCoord(id, p); },
            [&mesh](int id, const DIZ::Vector3& n) { mesh.SetVertexNormal(id, n); });
    };
    if (!write()) {
        return false;
    }
    if (mesh.HasVertexNormal() && mesh.HasTriangleNormal()) {
        // Works from the positions just written, so it must follow the first write. The second
        // write puts the recorded normals back over whatever this computed for the listed
        // vertices.
        mesh.UpdateNormalWithSubVertices(data.ids);
        write();
    }
    return true;
}
