/*
 * Stores a cloud, a mesh and a name in one record; the two-argument constructor delegates to the
 * full one with an empty name and no parent.
 */
#include "NaloScanModelData.h"

NaloScanModelData::NaloScanModelData(std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh)
    : NaloScanModelData(std::move(cloud), std::move(mesh), QString(), nullptr)
{
}

NaloScanModelData::NaloScanModelData(std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh,
                                     const QString& name, QObject* parent)
    : QObject(parent), pointCloud(std::move(cloud)), triMesh(std::move(mesh)), name(name)
{
}
