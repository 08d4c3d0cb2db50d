#include "LocalSmoothRecords.h"

#include "PointCloud.h"
#include "TriMesh.h"

namespace {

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

bool writeLocalSmoothData(DIZ::PointCloud& cloud, const LocalSmoothData& data)
{
    return writeRecord(
        cloud.GetPointCount(), cloud.HasNormal(), data,
        [&cloud](int id, const DIZ::Vector3& p) { cloud.SetPointCoord(id, p); },
        [&cloud](int id, const DIZ::Vector3& n) { cloud.SetPointNormal(id, n); });
}

bool writeLocalSmoothData(DIZ::TriMesh& mesh, const LocalSmoothData& data)
{
    return writeRecord(
        mesh.GetVertexCount(), mesh.HasVertexNormal(), data,
        [&mesh](int id, const DIZ::Vector3& p) { mesh.SetVertexCoord(id, p); },
        [&mesh](int id, const DIZ::Vector3& n) { mesh.SetVertexNormal(id, n); });
}
