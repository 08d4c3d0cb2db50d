#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

// The record in which renderers and the scan render resources hand a model to
// a view container. Either pointer may be empty; name is free text (the
// renderers pass a texture path there for textured meshes).
class NaloScanModelData : public QObject
{
public:
    NaloScanModelData(std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh);
    NaloScanModelData(std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh,
                      const QString& name, QObject* parent);

    std::shared_ptr<DIZ::PointCloud> pointCloud;
    std::shared_ptr<DIZ::TriMesh> triMesh;
    QString name;
};
