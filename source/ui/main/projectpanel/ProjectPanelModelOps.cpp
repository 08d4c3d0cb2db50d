// The project panel's operations on whole models: deletion, undo of all
// edits of a scan, continuing a scan with the connected scanner, and the
// exports of a row's model.
#include "ProjectPanel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "ContinueScanRules.h"
#include "LogRecord.h"
#include "ModelExportFlow.h"
#include "ModelExportSource.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanSubProject.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <utility>

namespace {

// Must equal the context literal in each QT_TRANSLATE_NOOP below: a lookup under another context
// finds no entry and returns the source text.
const char* const kContext = "ProjectPanelOps";

QString opsText(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

// The slots carry nodes as shared_ptr<void>, and this cast checks nothing, so the caller must have
// stored a ProjectNode. Null stays null, which is why the callers test the result.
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
    // The button texts go in as delete, then cancel, and 1 is taken as yes. slotRedoAct passes
    // cancel first and therefore tests for 2. Closing the dialog with another result deletes
    // nothing.
    return dialog.clickResult == 1;
}

// A scan that a merged model lists among its sources is deleted only when
// the user insists; anything else needs no such warning.
bool confirmMergedSource(NaloProjectManager* manager, const std::shared_ptr<nl::ProjectNode>& node)
{
    // No manager, or a scan that no merged model uses, counts as consent and shows no dialog.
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

// One property of a node as text; false when the node does not hold it.
bool propertyOf(const std::shared_ptr<nl::ProjectNode>& node, int id, std::string& value)
{
    // Start from empty text, since slotGoOnAct reads two properties through the same string and
    // the first must not show up as the second.
    value.clear();
    return node && node->getProperty(id, value) == 0;
}

} // namespace

void ProjectPanel::setSavePathPrompt(SavePathPrompt prompt)
{
    modelexport::setSavePathPrompt(std::move(prompt));
}

// ---- deletion

void ProjectPanel::prepareModelRowRemoval(std::shared_ptr<nl::ProjectNode> node)
{
    const int row = m_modelTable->rowOfNode(node);
    const int rows = m_modelTable->rowCount();
    // When the row to go is both the current and the last of several, the selection moves to row 0
    // first. With 3 rows and row 2 current, 3 == 2 + 1 holds and row 0 is selected; a single row
    // has no other to move to. This looks the node up in the table, so it has to run before
    // removeNode.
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
    // The cast gives null for no renderer and for one of another kind, so both are left alone.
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

// The merge warning comes first, while refusing still changes nothing. The row selection and the
// scan selection are then settled while the node is still in the project, and only after that is
// it removed and the project saved. A refusal returns without sigDeleteFinsh.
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
        // The flag decides only about this log line; the removal below is the same for both
        // values.
        NL_INFO << "delete model folder of: " << projectNode->guid();
    }
    manager->removeNode(projectNode);
    manager->saveProject();
    // With no current document left, the rows would go on describing a model that is no longer
    // open.
    if (manager->currentDocument() == nullptr) {
        hidePropertyRows();
    }
    emit sigDeleteFinsh();
}

void ProjectPanel::slotDeleteModels(QList<std::shared_ptr<nl::ProjectNode>> nodes)
{
    // Nulls go before the count is taken, so a list of two nodes and one null asks about 2 models,
    // and the loop needs no test of its own.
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
        // Refusing the warning keeps this one node and goes on with the rest; it does not cancel
        // the batch.
        if (!confirmMergedSource(manager, node)) {
            continue;
        }
        prepareModelRowRemoval(node);
        manager->removeNode(node);
    }
    // One save covers the whole batch. It and the signal below also run when the user kept each
    // node at the merge warning.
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
        // The renderer ends its selection and resets its data type before the revert, so that it
        // does not hold on to edited data while that data is being taken away.
        if (NaloRenderer* renderer = m_frame->rendererOfNode(projectNode)) {
            renderer->endSelect();
            renderer->resetModelDataType();
        }
    }
    // An open document has to revert itself, as it holds the scan in memory. Without one the
    // static call works on the node alone.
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
    // A missing camera manager gives an empty map, so it ends like an unknown index: an empty
    // path, an error in the log and false.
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

// Continues a scan only when each check in turn passes: a connected scanner, an open document of
// type 0, a scan node, and the verdict of continuescan::decide. That verdict gets the digests of
// the scan's own parameter files, the digest of the connected scanner's file and both serial
// numbers. Only Allowed emits sigGoOnScan; the other verdicts show a message and leave the panel
// as it is.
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
        // The node is not open yet, so it is chosen first and its document looked up again. If
        // there is still none, the test below refuses.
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
        // Set again because a failed parse may have written to count; -1 stands for an unknown
        // count in the call below.
        count = -1;
    }
    for (const QString& file : continuescan::referenceParamFiles(QString::fromStdString(scan->directory()), count)) {
        inputs.referenceDigests << NaloUtil::fileMd5(file);
    }
    std::string folder;
    // The result is not tested: on failure folder stays empty, and the empty path goes on to
    // connectedParamFile.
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
        // The null test matters: with neither a library nor a current project the two pointers
        // would be equal, and mode 2 would be chosen without a library.
        const int mode = library != nullptr && appctx::currentProjectManager() == library ? 2 : 1;
        m_frame->chooseScanSubProject(mode, m_frameNode);
    }
    // Dropped only after chooseScanSubProject has received it, so the panel does not keep the node
    // alive once the continued scan is given up.
    m_frameNode.reset();
}

// ---- exports

namespace {

// The row's open document when there is one, else the sub-project's files.
ModelExportSource exportSource(const std::shared_ptr<nl::ProjectNode>& node)
{
    NaloProjectManager* manager = appctx::currentProjectManager();
    // Without a manager the document is null and the source rests on the node alone.
    return ModelExportSource(node, manager != nullptr ? manager->findDocument(node) : nullptr);
}

// A single export of the row's model; it writes wherever the user chooses,
// as it always has, without a space check of its own.
void exportOne(ProjectPanel* panel, const std::shared_ptr<void>& node, panelexport::Kind kind)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    if (!projectNode) {
        return;
    }
    modelexport::exportSingle(panel, exportSource(projectNode), kind, modelexport::SpaceCheck::Skip);
}

} // namespace

void ProjectPanel::slotExportPointClound(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, panelexport::Kind::PointCloud);
}

void ProjectPanel::slotExportMesh(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, panelexport::Kind::Mesh);
}

void ProjectPanel::slotExportTexture(QString, std::shared_ptr<void> node)
{
    exportOne(this, node, panelexport::Kind::Texture);
}

void ProjectPanel::slotExportAll(QString, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = projectNodeOf(node);
    if (!projectNode) {
        return;
    }
    // No kind and no SpaceCheck argument here, unlike the single exports above, which pass Skip.
    modelexport::exportAll(this, exportSource(projectNode));
}
