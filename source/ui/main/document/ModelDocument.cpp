/*
 * Keeps the point cloud, mesh and textured mesh of a model sub-project in step with its files and
 * properties. Loading reads the files the properties announce. Importing creates a sub-project,
 * writes the data into it and adopts it only once that has succeeded. Edits come in through the
 * setters and the two undo stacks, whose clean state, together with the sub-project's own, decides
 * whether the document is modified. Saving writes the data first and the property file last. Time
 * estimates and aborts are passed on to the scan workflow's engine, when there is one.
 */
#include "ModelDocument.h"

#include "AppContext.h"
#include "IModelIOer.h"
#include "LogRecord.h"
#include "ModelMeshingCommand.h"
#include "ModelPointCloudCommand.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "TriMesh.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QUndoStack>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace {

// Nothing was written (the write result before any writer ran).
constexpr int kNothingWritten = 0x302ffff;
// No data, or no sub-project to write into.
constexpr int kNoData = 0x3020000;

// A texture that could not be read does not spoil the geometry, so that code counts as success
// too.
bool importAccepted(int code)
{
    return code == nl::SUCCESS || code == nl::TEXTURE_READ_FAILED;
}

// The mesh file kind of a target path's suffix (case ignored).
int meshFileKind(const QString& suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("ply")) return 0;
    if (s == QLatin1String("obj")) return 1;
    if (s == QLatin1String("stl")) return 2;
    if (s == QLatin1String("fbx")) return 3;
    if (s == QLatin1String("asc")) return 4;
    if (s == QLatin1String("gltf")) return 5;
    if (s == QLatin1String("3mf")) return 6;
    // An unknown suffix is treated like ply: "STL" gives 2, while "xyz" gives 0.
    return 0;
}

} // namespace

ModelDocument::ModelDocument()
{
    setDocumentType(1);
}

ModelDocument::~ModelDocument()
{
    qDebug() << "~ModelDocument end";
    m_modelSubProject.reset();
}

// The node is set before any check, so it stays set even when the load returns false. The three
// pieces are read one after another, and a piece stored before a later one fails remains in the
// document.
bool ModelDocument::load(std::shared_ptr<nl::ProjectNode> node)
{
    setNode(node);
    m_modelSubProject = std::dynamic_pointer_cast<nl::ModelSubProject>(node);
    if (!m_modelSubProject) {
        return false;
    }
    if (!m_modelSubProject->hasModelFile()) {
        return false;
    }

    NL_INFO << "[model document] model loading begin";
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<nl::IModelIOer> ioer = nl::createModelIOer();

    std::string fileName;
    m_modelSubProject->getProperty(nl::PropertyId::FuseFile, fileName);
    // The property only tells whether the piece exists; the path itself comes from the
    // sub-project.
    if (!fileName.empty()) {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texturePath;
        const int code = ioer->import(m_modelSubProject->pointCloudPath(), cloud, mesh, texturePath);
        // A code that is not accepted skips just this piece and the load goes on. An accepted code
        // without a cloud ends the load with false.
        if (importAccepted(code)) {
            if (!cloud) {
                return false;
            }
            storePointCloud(cloud);
        }
    }

    fileName.clear();
    m_modelSubProject->getProperty(nl::PropertyId::MeshFile, fileName);
    if (!fileName.empty()) {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texturePath;
        const int code = ioer->import(m_modelSubProject->meshPath(), cloud, mesh, texturePath);
        if (importAccepted(code)) {
            if (!mesh) {
                return false;
            }
            storeTriMesh(mesh);
            // m_texturePath is guarded by m_dataMutex, and save() reads it under the same lock.
            std::lock_guard<std::mutex> lock(m_dataMutex);
            m_texturePath = texturePath;
        }
    }

    fileName.clear();
    m_modelSubProject->getProperty(nl::PropertyId::TextureFile, fileName);
    if (!fileName.empty()) {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texturePath;
        const int code = ioer->import(m_modelSubProject->texturedMeshPath(), cloud, mesh, texturePath);
        if (importAccepted(code)) {
            if (!mesh) {
                return false;
            }
            storeTextureMesh(mesh, texturePath);
        }
    }

    // Reached only when no piece ended the load early, so listeners are not told about a load that
    // returned false.
    emit signalLoadFinished();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    NL_INFO << "[model document] model loading time: " << static_cast<long long>(ms);
    return true;
}

// The sub-project is created first because it supplies the target path to write to. Reading,
// writing and saving the properties all happen on local variables, so a failed import leaves the
// data and node this document already held untouched.
bool ModelDocument::import(std::shared_ptr<nl::NaloProject> project, QString filePath)
{
    const QString name = QFileInfo(filePath).completeBaseName();
    NL_INFO << "createModelSubProject: " << name;

    std::shared_ptr<nl::ModelSubProject> subProject;
    if (project) {
        project->createModelSubProject(name.toStdString(), nullptr, subProject);
    }
    // Also covers a null project, which leaves subProject empty. Past this point project is known
    // to be valid, and the clean-up below relies on that.
    if (!subProject) {
        return false;
    }

    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string texturePath;
    bool done = false;
    try {
        std::shared_ptr<nl::IModelIOer> reader = nl::createModelIOer();
        const int code = reader->import(filePath.toStdString(), cloud, mesh, texturePath);
        if (!importAccepted(code)) {
            NL_ERROR << "modelIOerPtr->import error: " << code;
        } else {
            std::string target;
            if (cloud) {
                target = subProject->pointCloudPath();
            }
            if (mesh) {
                target = subProject->meshPath();
            }
            // The target stays empty when the reader delivered neither a cloud nor a mesh; done is
            // then still false and the import fails.
            if (!target.empty()) {
                std::shared_ptr<nl::IModelIOer> writer = nl::createModelIOer();
                // Starts as an error so that a cloud whose target suffix is neither ply nor obj,
                // for which no writer runs, is not taken for a success.
                int result = kNothingWritten;
                const QString suffix = QFileInfo(QString::fromStdString(target)).suffix();
                if (cloud) {
                    if (suffix.compare(QLatin1String("ply"), Qt::CaseInsensitive) == 0) {
                        result = writer->exportPointCloud(cloud, target, 0);
                    } else if (suffix.compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0) {
                        result = writer->exportPointCloud(cloud, target, 1);
                    }
                    NL_INFO << "modelIOerPtr->exportPointCloud";
                }
                if (mesh) {
                    result = writer->exportTriMesh(mesh, target, meshFileKind(suffix), std::string());
                    NL_INFO << "modelIOerPtr->exportTriMesh";
                }
                if (result == 0) {
                    // The properties must be set before save(), which writes them to the property
                    // file.
                    updateModelProperties(subProject, cloud, mesh);
                    // A sub-project whose property file is missing cannot be
                    // opened again, so a failed write fails the import.
                    result = subProject->save();
                    if (result != 0) {
                        NL_ERROR << "ModelDocument::import property file not written: " << result;
                    }
                }
                if (result == 0) {
                    NL_INFO << "ModelDocument::import return true";
                    done = true;
                } else {
                    NL_INFO << "modelIOerPtr->export error: " << result;
                }
            }
        }
    } catch (const std::exception& e) {
        NL_ERROR << "modelIOerPtr->import catch error: " << e.what();
        done = false;
    }

    // Takes back the sub-project created above, so a failed import does not leave an entry without
    // usable data in the project.
    if (!done) {
        project->removeChild(subProject, true);
        return false;
    }

    // From here on nothing can turn the import down. One of the two may be null, and storing it as
    // well replaces what the document held before.
    storePointCloud(cloud);
    storeTriMesh(mesh);
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_texturePath = texturePath;
    }
    setNode(subProject);
    m_modelSubProject = subProject;
    emit signalLoadFinished();
    return true;
}

// Returns 0 on success, otherwise the first error met. A cloud that fails to save stops the mesh
// and the property file from being written.
int ModelDocument::save()
{
    std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!cloud && !mesh) {
        NL_WARN << "saveModel, data is null.";
        return kNoData;
    }
    if (!m_modelSubProject) {
        NL_WARN << "saveModel, the document has no model sub-project.";
        return kNoData;
    }

    if (cloud) {
        const int result = savePointCloud(QString::fromStdString(m_modelSubProject->pointCloudPath()));
        if (result != 0) {
            return result;
        }
    }
    if (mesh) {
        std::string texturePath;
        {
            // The path is copied out so that the mutex is not held while the mesh file is written.
            std::lock_guard<std::mutex> lock(m_dataMutex);
            texturePath = m_texturePath;
        }
        const int result = saveTriMesh(QString::fromStdString(m_modelSubProject->meshPath()),
                                       QString::fromStdString(texturePath));
        if (result != 0) {
            return result;
        }
    }
    // Comes last, so the property file is written only after the data files it describes, and its
    // result becomes the result of the save.
    return m_modelSubProject->save();
}

// Modified means that either undo stack is not clean or the sub-project reports changes of its
// own. Without a sub-project the answer is false.
bool ModelDocument::isModified()
{
    if (!m_modelSubProject) {
        return false;
    }
    bool stacksClean = true;
    // QUndoStack belongs to the document's thread, while this may be called from another. The
    // lambda writes to a local by reference, so the call must have run it to the end before it
    // returns.
    runOnDocumentThread(
        [this, &stacksClean] { stacksClean = m_pointCloudUndoStack->isClean() && m_meshUndoStack->isClean(); });
    if (!stacksClean) {
        return true;
    }
    return m_modelSubProject->isModified();
}

// Gives 0 when there is no engine, so a caller cannot tell that case from a real estimate of 0.
float ModelDocument::estimateMeshTime(float quality, int count)
{
    std::shared_ptr<nl::Scan> scan = workflowEngine();
    return scan ? scan->estimateMeshTime(quality, count) : 0.0f;
}

void ModelDocument::abortRegistration()
{
    if (std::shared_ptr<nl::Scan> scan = workflowEngine()) {
        scan->abortGlobalRegistrate();
    }
}

void ModelDocument::abortTexture()
{
    if (std::shared_ptr<nl::Scan> scan = workflowEngine()) {
        scan->abortTexture();
    }
}

void ModelDocument::updateMeshProperties()
{
    updateModelProperties(m_modelSubProject, pointCloud(), triMesh());
}

// The order counts: updateMeshProperties() reads the mesh back from the document, so the mesh is
// stored first, and listeners are told once both the data and the properties are new.
void ModelDocument::setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    storeTriMesh(mesh);
    updateMeshProperties();
    emit signalDataChanged(ModelData::TriMesh);
    m_holeInfo.holesDirty = true;
}

void ModelDocument::setPointCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    storePointCloud(cloud);
    updateMeshProperties();
    emit signalDataChanged(ModelData::PointCloud);
}

// The steps and the texture path belong to the shared interface and are not used for a model. Mesh
// commands go on their own stack, apart from the point-cloud ones, so each kind is undone
// separately.
void ModelDocument::pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after,
                                       QString text, int /*stepBefore*/, int /*stepAfter*/,
                                       std::string /*texturePath*/)
{
    NL_DEBUG << "add model doument Command --- trimesh";
    auto* command = new ModelMeshingCommand(this, std::move(before), std::move(after));
    command->setText(text);
    pushCommand(m_meshUndoStack, command);
}

void ModelDocument::pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before,
                                          std::shared_ptr<DIZ::PointCloud> after, QString text,
                                          int /*stepBefore*/, int /*stepAfter*/)
{
    NL_DEBUG << "add model doument Command --- pointcloud";
    auto* command = new ModelPointCloudCommand(this, std::move(before), std::move(after));
    // Set before the command is handed over; the pointer is not used here afterwards.
    command->setText(text);
    pushCommand(m_pointCloudUndoStack, command);
}

// A null cloud or mesh leaves its properties as they were. The mesh part runs second and wins
// where both write: with a coloured cloud and a mesh without vertex colours, ModelColorType ends
// as "0" and ModelType as "1", while PointCount, FaceCount and VertexCount are all set.
void ModelDocument::updateModelProperties(std::shared_ptr<nl::ModelSubProject> subProject,
                                          std::shared_ptr<DIZ::PointCloud> cloud, std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (!subProject || subProject->type() != 3) {
        return;
    }
    if (cloud) {
        subProject->setProperty(nl::PropertyId::ModelColorType, cloud->HasColor() ? "1" : "0");
        subProject->setProperty(nl::PropertyId::FuseFile, "model_pointcloud.ply");
        subProject->setProperty(nl::PropertyId::ModelType, "0");
        subProject->setProperty(nl::PropertyId::PointCount, std::to_string(cloud->GetPointCount()));
    }
    if (mesh) {
        subProject->setProperty(nl::PropertyId::ModelColorType, mesh->HasVertexColor() ? "1" : "0");
        subProject->setProperty(nl::PropertyId::MeshFile, "model_mesh.ply");
        subProject->setProperty(nl::PropertyId::ModelType, "1");
        subProject->setProperty(nl::PropertyId::FaceCount, std::to_string(mesh->GetTriangleCount()));
        subProject->setProperty(nl::PropertyId::VertexCount, std::to_string(mesh->GetVertexCount()));
    }
}

// Asked for anew on each call rather than kept, so callers work with the engine the workflow holds
// at that moment. They must test the result for null.
std::shared_ptr<nl::Scan> ModelDocument::workflowEngine() const
{
    std::shared_ptr<nl::Scan> scan = appctx::workflowScan();
    if (!scan) {
        NL_WARN << "model document: the scan workflow holds no scan engine";
    }
    return scan;
}

// Null when there is no project manager, and callers must expect that.
std::shared_ptr<nl::NaloProject> ModelDocument::openProject() const
{
    NaloProjectManager* manager = appctx::currentProjectManager();
    return manager ? manager->project() : nullptr;
}
