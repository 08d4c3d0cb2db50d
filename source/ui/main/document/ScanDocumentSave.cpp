// Saving, exporting and reverting a scan document.

#include "ScanDocument.h"

#include "IModelIOer.h"
#include "LogRecord.h"
#include "NaloUtil.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TriMesh.h"
#include "UtilConfine.h"
#include "UtilFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <string>

namespace {

// Result code of a save that has nothing to write or no target path.
constexpr int kNothingToSave = 0x3020000;

// Removes path when it lies inside folder; anything else is left alone.
void removeInside(const std::string& folder, const std::string& path)
{
    if (path.empty()) {
        return;
    }
    if (!util::isPathInside(folder, path)) {
        NL_WARN << "revert: not removing a file outside the sub project: " << path;
        return;
    }
    if (QFileInfo::exists(QString::fromStdString(path))) {
        util::removeFile(path);
    }
}

// The texture image that belongs to a textured-mesh file: same folder and
// complete base name, ".jpg".
std::string textureImageOf(const std::string& meshPath)
{
    const QFileInfo info(QString::fromStdString(meshPath));
    return (info.path() + "/" + info.completeBaseName() + ".jpg").toStdString();
}

// Puts a copy of source at target, replacing what is there; the old file
// stays until the copy is complete.
bool replaceWithCopy(const QString& source, const QString& target)
{
    const QString part = target + ".part";
    QFile::remove(part);
    if (!QFile::copy(source, part) || QFileInfo(part).size() != QFileInfo(source).size()) {
        NL_ERROR << "copy texture image failed: " << source << " -> " << part;
        QFile::remove(part);
        return false;
    }
    if ((QFileInfo::exists(target) && !QFile::remove(target)) || !QFile::rename(part, target)) {
        NL_ERROR << "cannot replace texture image: " << target;
        QFile::remove(part);
        return false;
    }
    return true;
}

// Deletes the result files of the later steps, clears their properties,
// puts the step back to 1 and writes the property file, then deletes the
// global registration pose. True when the property file was written.
bool revertSubProject(nl::ScanSubProject& subProject, bool resetOptimizeFlag)
{
    const std::string folder = subProject.directory();
    const std::string texturedPath = subProject.modelPath(4);
    removeInside(folder, subProject.modelPath(2));
    removeInside(folder, subProject.modelPath(3));
    removeInside(folder, texturedPath);
    if (!texturedPath.empty()) {
        removeInside(folder, textureImageOf(texturedPath));
    }

    for (int id : {nl::PropertyId::PointCount, nl::PropertyId::FaceCount, nl::PropertyId::VertexCount,
                   nl::PropertyId::FuseFile, nl::PropertyId::MeshFile, nl::PropertyId::TextureFile}) {
        subProject.setProperty(id, std::string());
    }
    subProject.setProperty(nl::PropertyId::ScanStep, "1");
    if (resetOptimizeFlag) {
        subProject.setProperty(nl::PropertyId::CanFuseOptimize, "0");
    }
    const int saved = subProject.save();
    if (saved != 0) {
        NL_ERROR << "revert: save sub project failed: " << saved;
    }
    removeInside(folder, QDir::toNativeSeparators(QString::fromStdString(folder + "/cache/global_register_pose.pose"))
                             .toStdString());
    return saved == 0;
}

} // namespace

// ---------------------------------------------------------------- save

int ScanDocument::save()
{
    std::string texturePath;
    std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    std::shared_ptr<DIZ::TriMesh> textured = texturedMesh(texturePath);
    if (!hasFramesCloud() && !cloud && !mesh && !textured && validFrameCount() == 0) {
        NL_WARN << "save model, data is null.";
        return kNothingToSave;
    }
    std::shared_ptr<nl::ScanSubProject> subProject = m_scanSubProject;
    if (!subProject) {
        NL_WARN << "save model, data is null.";
        return kNothingToSave;
    }

    const std::string cloudPath = cloud ? subProject->modelPath(2) : std::string();
    const std::string meshPath = mesh ? subProject->modelPath(3) : std::string();
    const std::string texturedPath = textured ? subProject->modelPath(4) : std::string();

    // Edits whose file has no usable name would be dropped by clearing the
    // stacks: the save fails instead.
    if ((cloud && cloudPath.empty() && m_pointCloudUndoStack->count() > 0) ||
        (mesh && meshPath.empty() && !m_meshUndoStack->isClean())) {
        NL_WARN << "save model, mesh file path is empty";
        return kNothingToSave;
    }

    int result = 0;
    const bool done = NaloUtil::runWithLoopDialog(
        QObject::tr("保存编辑"), QObject::tr("正在保存文件，请稍等..."), [&](CommonLoopProcessDialog*) {
            m_frameSaveFailed = false;
            const bool frames = saveFrameData();
            const bool multiFrames = saveMultiFrameData();
            const bool origin = saveOriginPointCloudData();
            if (frames || multiFrames || origin) {
                updatePreviewCache();
            }
            if (!cloudPath.empty()) {
                result = savePointCloud(QString::fromStdString(cloudPath));
            }
            if (result == 0 && !meshPath.empty()) {
                result = saveTriMesh(QString::fromStdString(meshPath), QString());
            }
            if (result == 0 && !texturedPath.empty()) {
                result = saveTextureMesh(QString::fromStdString(texturedPath),
                                         QFileInfo(QString::fromStdString(texturedPath)).completeBaseName() + ".jpg");
            }
            return result == 0;
        });
    if (!done && result == 0) {
        // The task ended early (an exception): nothing says the files were written.
        result = nl::FAILED;
    }
    if (result != 0) {
        // The edits stay undoable and the property file keeps naming what
        // is on disk.
        NL_ERROR << "save scan document failed: " << result;
        return result;
    }

    const int saved = subProject->save();
    if (saved != 0) {
        NL_ERROR << "save scan document failed: " << saved;
        return saved;
    }
    if (!texturedPath.empty() && !m_scratchTexturePath.empty() && texturePath == m_scratchTexturePath) {
        // The new picture is the sub-project's own now: the textured mesh
        // names it there, and the scratch copy goes.
        storeTextureMesh(textured, textureImageOf(texturedPath));
        dropScratchTexture();
    }
    m_pointCloudUndoStack->clear();
    m_meshUndoStack->clear();
    m_frameUndoStack->clear();
    if (m_frameSaveFailed) {
        // Everything else is written; the frames that could not be changed
        // in the scan keep their stored points, and the caller hears of it.
        NL_ERROR << "save scan document failed: frame edits not written";
        return nl::FAILED;
    }
    return 0;
}

int ScanDocument::saveTextureMesh(QString path, QString textureImageName)
{
    if (path.isEmpty()) {
        NL_WARN << "save model, mesh file path is empty";
        return kNothingToSave;
    }
    std::shared_ptr<nl::IModelIOer> ioer = nl::createModelIOer();
    std::string texturePath;
    std::shared_ptr<DIZ::TriMesh> textured = texturedMesh(texturePath);
    if (!textured) {
        return 0;
    }
    if (!ioer) {
        NL_ERROR << "creat model export pointer failed";
        return nl::FAILED;
    }
    const int written =
        ioer->exportTriMesh(textured, path.toStdString(), suffixToFormat(path), textureImageName.toStdString());
    if (written != 0) {
        return written;
    }
    // A picture from the disk is already beside the mesh; a new one from a
    // texturing is put there now.
    if (!m_scratchTexturePath.empty() && texturePath == m_scratchTexturePath) {
        const QString target = QFileInfo(path).absolutePath() + "/" + textureImageName;
        if (!replaceWithCopy(QString::fromStdString(m_scratchTexturePath), target)) {
            return nl::FAILED;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- revert

bool ScanDocument::revertToScanned()
{
    std::shared_ptr<nl::ScanSubProject> subProject = m_scanSubProject;
    if (!subProject || subProject->scanStep() < 1) {
        return false;
    }
    storePointCloud(nullptr);
    storeTriMesh(nullptr);
    storeTextureMesh(nullptr, std::string());
    dropScratchTexture();

    const bool saved = revertSubProject(*subProject, true);
    if (m_scan) {
        m_scan->setFinalPointCloud(nullptr);
    }
    m_pointCloudUndoStack->clear();
    m_meshUndoStack->clear();
    calcPointPitch();
    calcMeshingLevel();
    emit signalDataChanged(ModelData::PreviewCache);
    return saved;
}

bool ScanDocument::revertNodeToScanned(std::shared_ptr<nl::ProjectNode> node)
{
    std::shared_ptr<nl::ScanSubProject> subProject = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    if (!subProject || subProject->scanStep() <= 1) {
        return false;
    }
    return revertSubProject(*subProject, false);
}
