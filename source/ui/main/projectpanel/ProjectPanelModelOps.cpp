// The project panel's operations on whole models: deletion, undo of all
// edits of a scan, continuing a scan with the connected scanner, and the
// exports of a row's model.
#include "ProjectPanel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "ContinueScanRules.h"
#include "LogRecord.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "PanelExportRules.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace {

const char* const kContext = "ProjectPanelOps";

QString opsText(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

ProjectPanel::SavePathPrompt& savePathPrompt()
{
    static ProjectPanel::SavePathPrompt prompt;
    return prompt;
}

QString askSavePath(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    if (const ProjectPanel::SavePathPrompt& prompt = savePathPrompt()) {
        return prompt(parent, caption, path, filter);
    }
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

std::shared_ptr<nl::ProjectNode> projectNodeOf(const std::shared_ptr<void>& node)
{
    return std::static_pointer_cast<nl::ProjectNode>(node);
}

QWidget* dialogParent()
{
    return appctx::mainWindow();
}

// The question before a deletion, which cannot be undone: count models.
bool confirmDeletion(int count)
{
    const QString message =
        count == 1
            ? opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "删除后该模型的数据将从工程中移除且无法恢复，确定删除吗？"))
            : opsText(QT_TRANSLATE_NOOP("ProjectPanelOps",
                                        "删除后选中的%1个模型的数据将从工程中移除且无法恢复，确定删除吗？"))
                  .arg(count);
    CommonDialog dialog(1, 1, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "删除模型")), message, QString(),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "删除")),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "取消")), dialogParent());
    dialog.exec();
    return dialog.clickResult == 1;
}

// A scan that a merged model lists among its sources is deleted only when
// the user insists; anything else needs no such warning.
bool confirmMergedSource(NaloProjectManager* manager, const std::shared_ptr<nl::ProjectNode>& node)
{
    if (manager == nullptr || !manager->isScanUsedByModel(node)) {
        return true;
    }
    NlMessageBox box(
        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "删除模型")),
        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "本模型参与模型合并，删除本模型后将会影响合并模型的贴图效果")), 0,
        0, dialogParent());
    box.addButton(opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "仍要删除")), QMessageBox::Ok);
    box.addStandardButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void showContinueRefused()
{
    CommonDialog dialog(
        0, 3, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "无法进行继续扫描")),
        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "请检查是否更换了三维扫描仪或对三维扫描仪进行了校准操作")),
        QString(), opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "确定")), QString(), nullptr);
    dialog.exec();
}

void showScannerMissing()
{
    NlMessageBox::warning(dialogParent(), opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "扫描仪未连接")),
                          opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "请先连接该工程使用的扫描仪，连接后可继续扫描")),
                          QMessageBox::Close);
}

void showExportFailed()
{
    CommonDialog dialog(0, 3, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "保存失败")),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "模型保存失败")), QString(),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "确定")), QString(), nullptr);
    dialog.setWindowFlag(Qt::Window, true);
    dialog.exec();
}

void showExportSucceeded(const QString& chosenPath, const QStringList& writtenPaths)
{
    const QString folder = panelexport::folderOf(chosenPath);
    NaloUtil::setLastExportDir(folder);
    QStringList names;
    for (const QString& path : writtenPaths) {
        names << panelexport::fileNameOf(path);
    }
    NaloUtil::showSaveSucceeded(folder, names, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "当前工程数据已完成保存")));
}

QString exportTitle()
{
    return opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "导出模型"));
}

QString exportProgressText()
{
    return opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "处理中……"));
}

// One property of a node as text; false when the node does not hold it.
bool propertyOf(const std::shared_ptr<nl::ProjectNode>& node, int id, std::string& value)
{
    value.clear();
    return node && node->getProperty(id, value) == 0;
}

qint64 propertyNumber(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string text;
    return propertyOf(node, id, text) ? QString::fromStdString(text).toLongLong() : 0;
}

qint64 fileBytes(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() ? info.size() : 0;
}

// The bytes an export all is about to write: the models of the plan
// estimated from their sizes (the document's data, else the counts the
// sub-project records), plus the texture image.
quint64 bytesToWrite(NaloDocument* document, const std::shared_ptr<nl::ProjectNode>& node,
                     const panelexport::Plan& plan, const QString& suffix)
{
    quint64 bytes = 0;
    if (document != nullptr) {
        if (plan.pointCloud) {
            bytes += panelexport::estimatedModelBytes(document->pointCount(), 0, suffix);
        }
        if (plan.mesh) {
            bytes += panelexport::estimatedModelBytes(document->vertexCount(), document->triangleCount(), suffix);
        }
        if (plan.texture) {
            std::string image;
            const std::shared_ptr<DIZ::TriMesh> textured = document->texturedMesh(image);
            if (textured) {
                bytes +=
                    panelexport::estimatedModelBytes(textured->GetVertexCount(), textured->GetTriangleCount(), suffix);
            }
            bytes += static_cast<quint64>(fileBytes(QString::fromStdString(image)));
        }
        return bytes;
    }
    const qint64 points = propertyNumber(node, nl::PropertyId::PointCount);
    const qint64 vertices = propertyNumber(node, nl::PropertyId::VertexCount);
    const qint64 faces = propertyNumber(node, nl::PropertyId::FaceCount);
    if (plan.pointCloud) {
        bytes += panelexport::estimatedModelBytes(points, 0, suffix);
    }
    if (plan.mesh) {
        bytes += panelexport::estimatedModelBytes(vertices, faces, suffix);
    }
    if (plan.texture) {
        bytes += panelexport::estimatedModelBytes(vertices, faces, suffix);
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
            bytes += static_cast<quint64>(fileBytes(QString::fromStdString(scan->textureImagePath())));
        }
    }
    return bytes;
}

// What an export all writes for the node now.
panelexport::Plan exportAllPlan(NaloDocument* document, const std::shared_ptr<nl::ProjectNode>& node)
{
    if (document != nullptr) {
        std::string image;
        return panelexport::planForDocument(document->hasPointCloud(), document->hasTriMesh(),
                                            document->texturedMesh(image) != nullptr);
    }
    int step = 0;
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        step = scan->scanStep();
    }
    std::string flag;
    const bool found = node->type() == 3 && propertyOf(node, nl::PropertyId::ModelType, flag);
    return panelexport::planFromDisk(node->type(), step, found, flag);
}

} // namespace

void ProjectPanel::setSavePathPrompt(SavePathPrompt prompt)
{
    savePathPrompt() = std::move(prompt);
}

// ---- deletion

void ProjectPanel::prepareModelRowRemoval(std::shared_ptr<nl::ProjectNode> node)
{
    const int row = m_modelTable->rowOfNode(node);
    const int rows = m_modelTable->rowCount();
    if (row >= 0 && m_modelTable->currentIndex().row() == row && rows == row + 1 && rows > 1) {
        m_modelTable->selectRow(0);
    }
}

namespace {

void endScanSelection(NaloFrame* frame)
{
    if (frame == nullptr) {
        return;
    }
    if (auto* renderer = dynamic_cast<ScanEditRenderer*>(frame->currentRenderer())) {
        renderer->endSelect();
    }
}

} // namespace

void ProjectPanel::slotDeleteAct(QString guid, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    NaloProjectManager* manager = appctx::currentProjectManager();
    if (!projectNode || manager == nullptr) {
        return;
    }
    // One question per model: a merge source's warning is that question.
    if (!manager->isScanUsedByModel(projectNode) && !confirmDeletion(1)) {
        return;
    }
    deleteModel(guid, node, false);
}

void ProjectPanel::deleteModel(QString, std::shared_ptr<void> node, bool removeFolder)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    NaloProjectManager* manager = appctx::currentProjectManager();
    if (!projectNode || manager == nullptr) {
        return;
    }
    if (!confirmMergedSource(manager, projectNode)) {
        return;
    }
    prepareModelRowRemoval(projectNode);
    endScanSelection(m_frame);
    // The sub-project's folder goes with the node: the manager deletes it
    // on the save, and only when it lies inside the project's data folder
    // (a guid read from a project file is never trusted with a path).
    if (removeFolder) {
        NL_INFO << "delete model folder of: " << projectNode->guid();
    }
    manager->removeNode(projectNode);
    manager->saveProject();
    if (manager->currentDocument() == nullptr) {
        hidePropertyRows();
    }
    emit sigDeleteFinsh();
}

void ProjectPanel::slotDeleteModels(QList<std::shared_ptr<nl::ProjectNode>> nodes)
{
    nodes.removeAll(nullptr);
    NaloProjectManager* manager = appctx::currentProjectManager();
    if (nodes.isEmpty() || manager == nullptr) {
        return;
    }
    if (!confirmDeletion(nodes.size())) {
        return;
    }
    endScanSelection(m_frame);
    for (const std::shared_ptr<nl::ProjectNode>& node : nodes) {
        if (!confirmMergedSource(manager, node)) {
            continue;
        }
        prepareModelRowRemoval(node);
        manager->removeNode(node);
    }
    manager->saveProject();
    if (manager->currentDocument() == nullptr) {
        hidePropertyRows();
    }
    emit sigDeleteFinsh();
}

// ---- undo of all edits

void ProjectPanel::slotRedoAct(QString, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    // Only a scan has a state to go back to.
    if (!std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode)) {
        return;
    }
    CommonDialog dialog(1, 3, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "撤销所有编辑")),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps",
                                                  "撤销后将清除所有的网格、点云、贴图编辑，并删除已获得的点云模型、网格"
                                                  "模型、贴图模型，并将模型变为初始状态。")),
                        QString(), opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "取消")),
                        opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "确定")), nullptr);
    dialog.exec();
    if (dialog.clickResult != 2) {
        return;
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    if (m_frame != nullptr) {
        if (NaloRenderer* renderer = m_frame->rendererOfNode(projectNode)) {
            renderer->endSelect();
            renderer->resetModelDataType();
        }
    }
    if (document != nullptr) {
        if (auto* scan = qobject_cast<ScanDocument*>(document)) {
            scan->revertToScanned();
        }
    } else {
        ScanDocument::revertNodeToScanned(projectNode);
    }
    emit sigRedoActFinsh();
}

// ---- continuing a scan

bool ProjectPanel::cameraParamPath(int cameraIndex, std::string& path) const
{
    path.clear();
    CameraManager* camera = appctx::cameraManager();
    const std::map<int, std::string> properties =
        camera != nullptr ? camera->getScannerProperties() : std::map<int, std::string>();
    const auto entry = properties.find(cameraIndex);
    if (entry == properties.end()) {
        NL_ERROR << "Camera path param error!" << cameraIndex;
        return false;
    }
    path = entry->second;
    return true;
}

void ProjectPanel::slotContinueScan()
{
    m_modelTable->goOnScanCurrent();
}

void ProjectPanel::slotGoOnGlobalMarkerAct(QString guid, std::shared_ptr<void> node)
{
    slotGoOnAct(guid, node);
}

void ProjectPanel::slotGoOnAct(QString guid, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    if (!projectNode) {
        return;
    }
    // Every road needs the scanner: without one no calibration is compared.
    CameraManager* camera = appctx::cameraManager();
    if (camera == nullptr || !camera->isConnected(0)) {
        showScannerMissing();
        return;
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    if (document == nullptr) {
        slotChooseChange(guid, node, true);
        document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    }
    if (document == nullptr || document->documentType() != 0) {
        showContinueRefused();
        return;
    }
    const std::shared_ptr<nl::ScanSubProject> scan = std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode);
    if (!scan) {
        return;
    }

    continuescan::Inputs inputs;
    inputs.scannerConnected = true;
    std::string text;
    int count = -1;
    if (!propertyOf(projectNode, nl::PropertyId::ParamIndex, text) || !continuescan::parseParamIndex(text, count)) {
        NL_WARN << "continue scan: no parameter count in " << projectNode->guid();
        count = -1;
    }
    for (const QString& file : continuescan::referenceParamFiles(QString::fromStdString(scan->directory()), count)) {
        inputs.referenceDigests << NaloUtil::fileMd5(file);
    }
    std::string folder;
    cameraParamPath(0, folder);
    const QString connectedFile = continuescan::connectedParamFile(QString::fromStdString(folder));
    inputs.connectedDigest = connectedFile.isEmpty() ? QString() : NaloUtil::fileMd5(connectedFile);
    propertyOf(projectNode, nl::PropertyId::ScannerSn, text);
    inputs.recordedSerial = QString::fromStdString(text);
    inputs.connectedSerial = m_scannerSerial;

    switch (continuescan::decide(inputs)) {
    case continuescan::Decision::Allowed:
        emit sigGoOnScan(projectNode);
        leaveBatchMode();
        break;
    case continuescan::Decision::NoScanner:
        showScannerMissing();
        break;
    case continuescan::Decision::Refused:
        showContinueRefused();
        break;
    }
}

void ProjectPanel::slotCancelContinueScan()
{
    if (m_frame != nullptr) {
        NaloProjectManager* library = appctx::globalMarkerProjectManager();
        const int mode = library != nullptr && appctx::currentProjectManager() == library ? 2 : 1;
        m_frame->chooseScanSubProject(mode, m_frameNode);
    }
    m_frameNode.reset();
}

// ---- exports

namespace {

enum class SingleExport
{
    PointCloud,
    Mesh,
    Texture
};

} // namespace

static void exportOne(ProjectPanel* panel, const std::shared_ptr<void>& node, SingleExport kind)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    if (!projectNode) {
        return;
    }
    QString suffix;
    QString filter;
    switch (kind) {
    case SingleExport::PointCloud:
        suffix = QStringLiteral("_pc.ply");
        filter = QStringLiteral("ply (*.ply);;obj (*.obj);;asc (*.asc)");
        break;
    case SingleExport::Mesh:
        suffix = QStringLiteral("_mesh.ply");
        filter = QStringLiteral("ply (*.ply);;obj (*.obj);;stl (*.stl);;fbx (*.fbx);;gltf (*.gltf);;3mf (*.3mf)");
        break;
    case SingleExport::Texture:
        suffix = QStringLiteral("_tex.ply");
        filter = QStringLiteral("ply (*.ply);;obj (*.obj);;fbx (*.fbx);;gltf (*.gltf)");
        break;
    }
    const QString path = askSavePath(
        panel, exportTitle(),
        panelexport::defaultPath(NaloUtil::lastExportDir(), QString::fromStdString(projectNode->name()), suffix),
        filter);
    if (path.isEmpty()) {
        return;
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    auto image = std::make_shared<QString>();
    const bool ok = NaloUtil::runWithLoopDialog(
        exportTitle(), exportProgressText(), [projectNode, document, path, kind, image](CommonLoopProcessDialog*) {
            switch (kind) {
            case SingleExport::PointCloud:
                return document != nullptr ? document->exportModel(ModelData::PointCloud, path)
                                           : NaloDocument::exportModelFromDisk(projectNode, 1, path);
            case SingleExport::Mesh:
                return document != nullptr ? document->exportModel(ModelData::TriMesh, path)
                                           : NaloDocument::exportModelFromDisk(projectNode, 2, path);
            case SingleExport::Texture:
                return document != nullptr ? document->exportTextureMesh(path, *image)
                                           : NaloDocument::exportTextureMeshFromDisk(projectNode, path, *image);
            }
            return false;
        });
    if (!ok) {
        showExportFailed();
        return;
    }
    QStringList written{path};
    if (kind == SingleExport::Texture && !image->isEmpty()) {
        written << *image;
    }
    showExportSucceeded(path, written);
}

void ProjectPanel::slotExportPointClound(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, SingleExport::PointCloud);
}

void ProjectPanel::slotExportMesh(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, SingleExport::Mesh);
}

void ProjectPanel::slotExportTexture(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, SingleExport::Texture);
}

void ProjectPanel::slotExportAll(QString, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    if (!projectNode) {
        return;
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    const panelexport::Plan plan = exportAllPlan(document, projectNode);
    const QString firstPath = panelexport::defaultPath(
        NaloUtil::lastExportDir(), QString::fromStdString(projectNode->name()), QStringLiteral(".ply"));
    QString chosen;
    panelexport::AllNames names;
    for (;;) {
        chosen = askSavePath(this, exportTitle(), firstPath, QStringLiteral("ply (*.ply);;obj (*.obj)"));
        if (chosen.isEmpty()) {
            return;
        }
        names = panelexport::exportAllNames(chosen, [](const QString& p) { return QFileInfo::exists(p); });
        const QString suffix = names.pointCloud.mid(names.pointCloud.lastIndexOf(QLatin1Char('.')));
        const quint64 needed = bytesToWrite(document, projectNode, plan, suffix);
        const QString folder =
            panelexport::spaceCheckFolder(chosen, [](const QString& p) { return QFileInfo(p).isDir(); });
        auto freeBytes = std::make_shared<qint64>(-1);
        NaloUtil::runAndWait([folder, freeBytes]() {
            NL_DEBUG << "thread begin";
            *freeBytes = folder.isEmpty() ? -1 : NaloUtil::freeDiskBytes(folder);
            NL_DEBUG << "thread end";
            return 0;
        });
        if (!panelexport::isShortOfSpace(*freeBytes, needed)) {
            break;
        }
        CommonDialog warning(0, 1, opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "空间不足")),
                             opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "当前路径空间不足，请选择其他路径导出")),
                             QString(), opsText(QT_TRANSLATE_NOOP("ProjectPanelOps", "确定")), QString(), this);
        warning.setWindowFlag(Qt::Window, true);
        warning.exec();
    }

    auto outcome = std::make_shared<panelexport::Outcome>();
    NaloUtil::runWithLoopDialog(
        exportTitle(), exportProgressText(), [projectNode, document, plan, names, outcome](CommonLoopProcessDialog*) {
            if (plan.pointCloud) {
                const bool ok = document != nullptr
                                    ? document->exportModel(ModelData::PointCloud, names.pointCloud)
                                    : NaloDocument::exportModelFromDisk(projectNode, 1, names.pointCloud);
                outcome->record(ok, {names.pointCloud});
            }
            if (plan.mesh) {
                const bool ok = document != nullptr ? document->exportModel(ModelData::TriMesh, names.mesh)
                                                    : NaloDocument::exportModelFromDisk(projectNode, 2, names.mesh);
                outcome->record(ok, {names.mesh});
            }
            if (plan.texture) {
                QString image;
                const bool ok = document != nullptr
                                    ? document->exportTextureMesh(names.texture, image)
                                    : NaloDocument::exportTextureMeshFromDisk(projectNode, names.texture, image);
                QStringList paths{names.texture};
                if (!image.isEmpty()) {
                    paths << image;
                }
                outcome->record(ok, paths);
            }
            return outcome->succeeded();
        });
    // Any file that failed fails the export; the files written stay.
    if (!outcome->succeeded()) {
        showExportFailed();
        return;
    }
    showExportSucceeded(chosen, outcome->written);
}
