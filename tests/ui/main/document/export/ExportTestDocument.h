/*
 * Exposes NaloDocument's store, node and undo calls as public put methods, so a test can set a
 * cloud, mesh, textured mesh or node without going through an editor. Loading takes over the given
 * node and reports success, and texturing is refused. The two push overrides for mesh and cloud
 * edits have empty bodies, so an edit sent through them changes no data and adds no command.
 */
#pragma once

#include "NaloDocument.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <memory>
#include <string>

// A document whose data the tests set directly.
class ExportTestDocument : public NaloDocument
{
public:
    bool load(std::shared_ptr<nl::ProjectNode> node) override
    {
        setNode(std::move(node));
        return true;
    }
    bool canTexture() override { return false; }
    bool texture(double, int, int) override { return false; }
    void setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) override { storeTriMesh(std::move(mesh)); }
    void pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh>, std::shared_ptr<DIZ::TriMesh>, QString, int, int,
                            std::string) override
    {
    }
    void pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud>, std::shared_ptr<DIZ::PointCloud>, QString, int,
                               int) override
    {
    }

    void putPointCloud(std::shared_ptr<DIZ::PointCloud> cloud) { storePointCloud(std::move(cloud)); }
    void putTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) { storeTriMesh(std::move(mesh)); }
    void putTextureMesh(std::shared_ptr<DIZ::TriMesh> mesh, std::string texture)
    {
        storeTextureMesh(std::move(mesh), std::move(texture));
    }
    void putNode(std::shared_ptr<nl::ProjectNode> node) { setNode(std::move(node)); }
    // An edit that changes nothing, so that the stack holds a command.
    void pushEmptyEdit(QUndoStack* stack) { pushCommand(stack, new QUndoCommand(QStringLiteral("edit"))); }
};
