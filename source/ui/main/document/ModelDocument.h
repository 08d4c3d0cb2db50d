#pragma once

#include "NaloDocument.h"

#include <memory>
#include <string>

namespace nl {
class ModelSubProject;
class NaloProject;
class Scan;
} // namespace nl

// The document of a model sub-project (an imported model or a merge of
// scans): loads the sub-project's model files, imports a model file as a
// new model sub-project, writes edits back and keeps the sub-project's
// properties in step with the data it holds. Files in the sub-project's
// folder: "model_pointcloud.ply", "model_mesh.ply", and the textured mesh
// "model_mesh_text.ply" with "model_mesh_text.jpg".
class ModelDocument : public NaloDocument
{
    Q_OBJECT

public:
    ModelDocument();
    ~ModelDocument() override;

    bool import(std::shared_ptr<nl::NaloProject> project, QString filePath) override;
    bool load(std::shared_ptr<nl::ProjectNode> node) override;
    int save() override;
    bool isModified() override;
    bool canTexture() override;
    bool texture(double simplify, int unfoldType, int texType) override;
    float estimateMeshTime(float quality, int count) override;
    float estimateTextureTime(int size) override;
    void abortRegistration() override;
    void abortTexture() override;
    void updateMeshProperties() override;
    void setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) override;
    void pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after, QString text,
                            int stepBefore, int stepAfter, std::string texturePath) override;
    void pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before, std::shared_ptr<DIZ::PointCloud> after,
                               QString text, int stepBefore, int stepAfter) override;

    // Installs the data, updates the properties and emits signalDataChanged.
    void setPointCloud(std::shared_ptr<DIZ::PointCloud> cloud);
    std::shared_ptr<nl::ModelSubProject> modelSubProject() const { return m_modelSubProject; }

    // Records in the node which model files exist and their counts (node
    // kind 3 only; the property file is written by the sub-project's save).
    static void updateModelProperties(std::shared_ptr<nl::ModelSubProject> subProject,
                                      std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh);

protected:
    // A model document has no engine of its own: time estimates, aborts and
    // the texturing of a merged model run on the scan workflow's engine, and
    // the source scans of a merged model are found in the open project of
    // the current project manager. Empty (with a warning for the engine)
    // when there is none.
    virtual std::shared_ptr<nl::Scan> workflowEngine() const;
    virtual std::shared_ptr<nl::NaloProject> openProject() const;

private:
    std::shared_ptr<nl::ModelSubProject> m_modelSubProject;
};
