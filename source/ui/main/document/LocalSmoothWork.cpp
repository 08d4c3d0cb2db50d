/*
 * Smooths a selection of a cloud or mesh in place and reports how the touched elements looked
 * before and after. Each slot unpacks the indices, checks them, records the elements, calls the
 * document's handler and, on success, records them again. The before record has to be taken ahead
 * of the handler call, because the handler overwrites the same object. Both the refused and the
 * completed path end in one finished signal, so the receiver gets an answer either way.
 */
#include "LocalSmoothWork.h"

#include "LocalSmoothData.h"
#include "LocalSmoothRecords.h"
#include "NaloDocument.h"

#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"
#include "LogRecord.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "PointCloudSmoothParam.h"
#include "TriMesh.h"
#include "TriMeshSmoothParam.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

namespace {

// A variant of another type gives an empty list, the same as an empty selection.
std::vector<int> indexVector(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<std::vector<int>>()) {
        return value.value<std::vector<int>>();
    }
    return {};
}

// True for an empty list, so an empty selection is not refused by this test.
bool allInside(const std::vector<int>& ids, int count)
{
    return std::all_of(ids.begin(), ids.end(), [count](int id) { return id >= 0 && id < count; });
}

// The receiver has to take the value out as nl::NlResult, the type it is stored with.
QVariant resultValue(nl::NlResult result)
{
    return QVariant::fromValue(result);
}

} // namespace

LocalSmoothWork::LocalSmoothWork(NaloDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
}

LocalSmoothWork::~LocalSmoothWork() = default;

void LocalSmoothWork::slotStartPCLocalSmooth(int neighborCount, int iterationCount, float lambda, QVariant indices,
                                             std::shared_ptr<DIZ::PointCloud> cloud)
{
    // Held until the slot returns, the emit included. A receiver connected directly must therefore
    // not start another job from within its slot, as QMutex is not recursive by default.
    QMutexLocker locker(&m_mutex);
    const std::vector<int> ids = indexVector(indices);
    const std::shared_ptr<nl::IPointCloudHandler> handler =
        m_document ? m_document->m_pointCloudHandler : nullptr;
    LocalSmoothData before;
    LocalSmoothData after;
    // The selection must name points of this cloud: reading or moving
    // points outside it would run out of range.
    if (!cloud || !handler || !allInside(ids, cloud->GetPointCount())) {
        NL_WARN << "[post process] point cloud local smooth refused: no point cloud, or a point index outside it";
        emit sigPCLocalSmoothFinshed(resultValue(nl::FAILED), QVariant::fromValue(before),
                                     QVariant::fromValue(after));
        return;
    }
    before.ids = ids;
    readLocalSmoothData(*cloud, before);

    NL_INFO << "[post process] point cloud smooth begin, " << "neighborCount: " << neighborCount
            << " iterationCount:" << iterationCount << " lambda:" << lambda;
    QElapsedTimer timer;
    timer.start();
    nl::PointCloudSmoothParam param;
    param.neighborCount = neighborCount;
    param.iterationCount = iterationCount;
    param.lambda = lambda;
    const nl::NlResult result = handler->localSmooth(cloud, param, ids);
    NL_INFO << "[post process] point cloud smooth end, duration: " << timer.elapsed() << ", result: "
            << static_cast<int>(result);

    // After a failure the after record stays empty while the before record is still sent, so the
    // receiver can undo a partial move.
    if (result == nl::SUCCESS) {
        after.ids = ids;
        readLocalSmoothData(*cloud, after);
    }
    emit sigPCLocalSmoothFinshed(resultValue(result), QVariant::fromValue(before), QVariant::fromValue(after));
}

void LocalSmoothWork::slotStartMeshLocalSmooth(float positionWeight, int iterationCount, QVariant triangleIndices,
                                               std::shared_ptr<DIZ::TriMesh> mesh)
{
    QMutexLocker locker(&m_mutex);
    const std::vector<int> triangles = indexVector(triangleIndices);
    const std::shared_ptr<nl::ITriMeshHandler> handler = m_document ? m_document->m_triMeshHandler : nullptr;
    LocalSmoothData before;
    LocalSmoothData after;
    // The order matters: mesh is tested before it is dereferenced for its triangle count.
    bool inside = mesh && handler && allInside(triangles, mesh->GetTriangleCount());
    std::vector<int> vertices;
    if (inside) {
        const int vertexCount = mesh->GetVertexCount();
        // Each vertex once, in the order the triangles' corners name them.
        std::vector<char> seen(static_cast<std::size_t>(vertexCount), 0);
        for (int t : triangles) {
            // Starting from -1 means a corner that was not filled in is refused by the range test
            // below.
            int corner[3] = {-1, -1, -1};
            mesh->GetTriangleVertexIds(t, corner);
            for (int v : corner) {
                if (v < 0 || v >= vertexCount) {
                    inside = false;
                    break;
                }
                // Neighbouring triangles share corners: triangles with corners 0, 1, 2 and 2, 1, 3
                // give the vertices 0, 1, 2, 3, not six entries.
                if (!seen[static_cast<std::size_t>(v)]) {
                    seen[static_cast<std::size_t>(v)] = 1;
                    vertices.push_back(v);
                }
            }
            // The break above leaves only the corner loop; this one ends the walk over the
            // triangles.
            if (!inside) {
                break;
            }
        }
    }
    if (!inside) {
        NL_WARN << "[post process] triMesh local smooth refused: no mesh, or a triangle outside it";
        emit sigMeshLocalSmoothFinshed(resultValue(nl::FAILED), QVariant::fromValue(before),
                                       QVariant::fromValue(after));
        return;
    }
    before.ids = vertices;
    before.triangleIds = triangles;
    readLocalSmoothData(*mesh, before);

    NL_INFO << "[post process] triMesh smooth begin, " << "positionWeight: " << positionWeight
            << " iterationCount:" << iterationCount;
    QElapsedTimer timer;
    timer.start();
    nl::TriMeshSmoothParam param;
    param.positionWeight = static_cast<double>(positionWeight);
    param.iterationCount = iterationCount;
    // The mesh handler is given vertices, not the selected triangles; the triangles travel only in
    // the records.
    const nl::NlResult result = handler->localSmooth(mesh, param, vertices);
    NL_INFO << "[post process] triMesh smooth end, duration: " << timer.elapsed() << ", result: "
            << static_cast<int>(result);

    if (result == nl::SUCCESS) {
        after.ids = vertices;
        after.triangleIds = triangles;
        readLocalSmoothData(*mesh, after);
    }
    emit sigMeshLocalSmoothFinshed(resultValue(result), QVariant::fromValue(before), QVariant::fromValue(after));
}
