#pragma once

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QVariant>

#include <memory>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ
class NaloDocument;

// The smoothing side of local smoothing: lives on the controller's worker
// thread and smooths the selected points of a point cloud, or the vertices
// of the selected triangles of a mesh, in place through the document's
// post-processing handlers. Each job names the object to smooth (the one
// the selection was made on); the finished signal carries the handler's
// result (nl::NlResult), and the positions and normals of the moved
// elements before and after (LocalSmoothData), all inside QVariants.
//
// Indices outside the object are refused with nl::FAILED before anything
// is read or moved.
class LocalSmoothWork : public QObject
{
    Q_OBJECT

public:
    explicit LocalSmoothWork(NaloDocument* document, QObject* parent = nullptr);
    ~LocalSmoothWork() override;

public slots:
    // indices: a QVariant holding std::vector<int> (point indices).
    void slotStartPCLocalSmooth(int neighborCount, int iterationCount, float lambda, QVariant indices,
                                std::shared_ptr<DIZ::PointCloud> cloud);
    // triangleIndices: a QVariant holding std::vector<int>.
    void slotStartMeshLocalSmooth(float positionWeight, int iterationCount, QVariant triangleIndices,
                                  std::shared_ptr<DIZ::TriMesh> mesh);

signals:
    void sigPCLocalSmoothFinshed(QVariant result, QVariant before, QVariant after);
    void sigMeshLocalSmoothFinshed(QVariant result, QVariant before, QVariant after);

private:
    NaloDocument* m_document; // not owned
    QMutex m_mutex;
};

Q_DECLARE_METATYPE(std::shared_ptr<DIZ::PointCloud>)
Q_DECLARE_METATYPE(std::shared_ptr<DIZ::TriMesh>)
