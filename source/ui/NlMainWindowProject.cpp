// The main window's commands on whole projects: new, open, save, close,
// the imports, the save prompt, the project check before an open, and the
// small notice helpers they share.
#include "NlMainWindow.h"

#include "CommonDialog.h"
#include "CommonSysMessage.h"
#include "ConvertProjectDialog.h"
#include "ExperienceDialog.h"
#include "GlobalMarkerRules.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlApplication.h"
#include "NlDefaultButton.h"
#include "NlStatusBar.h"
#include "NlToast.h"
#include "ProjectCommandRules.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"
#include "ProjectPropertyId.h"
#include "SavePrjDialog.h"
#include "SavePrjRules.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSubProject.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

namespace {

// The device series this program opens projects of (model codes "0L1" and
// "3L1").
constexpr int kOwnDeviceSeries = 0x200000;

// Node types of scan sub-projects.
bool isScanNodeType(int type)
{
    // Type 5 is the one importFrameMarkers gives an imported marker set, so those sets take part
    // in the version check too.
    return type == 2 || type == 4 || type == 5;
}

} // namespace

// ---- names, new and open

bool NlMainWindow::getPrjName(QString& name, QString& path, QWidget* parent)
{
    // Both out parameters are filled with the proposal before any dialog runs. After a cancelled
    // dialog they still hold it, so callers must go by the result and not by an empty name.
    const QString location = prjdialog::defaultLocation();
    // The proposal never names a folder that exists: two new projects in one
    // second get different names.
    name = prjdialog::freeDefaultName(location, QDateTime::currentDateTime());
    path = prjdialog::projectPath(location, name);
    // With the path choice switched off in the settings, the proposal is taken as it stands and
    // the user is asked nothing.
    if (!NaloScanConfig::getChoosePrjSavePath()) {
        return true;
    }
    SavePrjDialog dialog(name, parent, SavePrjDialog::ScanHooks::fromAppContext(m_services.scanType,
                                                                                m_services.setScanType));
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    name = dialog.prjName();
    path = dialog.prjPath();
    // Reached only after an accepted dialog; a proposal taken without the dialog leaves the scan
    // panel as it is.
    if (NaloScanConfig::getVsdkSwitch() && m_scanPanel != nullptr) {
        m_scanPanel->refreshAfterNewProject();
    }
    return true;
}

// Creates the project through the work manager and then leads the window into scan mode. When
// creation fails it returns before the mode, the recent list and the title are touched. It closes
// nothing itself, so a caller with an open project runs closeDocument first, as
// onNewActionTriggered does.
bool NlMainWindow::newDocument(QString name, QString path, bool /*flag*/)
{
    NaloProjectManager* manager = workProjectManager();
    if (manager == nullptr || !manager->newProject(path, name)) {
        return false;
    }
    setProjectMode(1);
    // The project file lies in the project folder and carries the same name: path "D:/p/A" with
    // name "A" is listed as D:\p\A\A.nalo on Windows.
    NaloScanConfig::addRecentProject(QDir::toNativeSeparators(QStringLiteral("%1/%2.nalo").arg(path, name)));
    if (NaloProjectManager* current = currentProjectManager()) {
        setWindowTitle(current->projectName());
    }
    // Set before the signal and the mode switch below, so that code they call directly already
    // finds the flag.
    if (m_scanPanel != nullptr) {
        m_scanPanel->setNewProjectPending(true);
    }
    emit sigActionChanged(nlaction::ACTION_FUNC_SCAN);
    switchWorkMode(NaloFrame::WORK_MODE_SCAN);
    return true;
}

// The steps run from harmless to final: the empty project test, the save question, the name, and
// only then the closing. Cancelling the name dialog therefore leaves the old project open.
void NlMainWindow::onNewActionTriggered()
{
    // An open project that is still empty serves as the new one; a notice says so and no further
    // project is made.
    NaloProjectManager* manager = currentProjectManager();
    if (manager != nullptr && manager->project() != nullptr && NaloUtil::isProjectEmpty(manager->project())) {
        slotDisplayPostProcessedReuslt(QString(), tr("当前已在新工程"), QString(), tr("确定"), false);
        return;
    }
    if (!readyToCloseProject()) {
        finishEditing();
        return;
    }
    QString name;
    QString path;
    if (!getPrjName(name, path, this)) {
        return;
    }
    finishEditing();
    if (m_projectPanel != nullptr) {
        m_projectPanel->clearBatchFlag();
    }
    closeDocument();
    newDocument(name, path);
}

// Starts in the folder remembered by rememberOpenFolder, or in the default project location as
// long as none is stored. The result is empty when the user cancels.
QString NlMainWindow::askProjectFile(QWidget* parent)
{
    QString folder = NaloScanConfig::getOpenPath(QString());
    if (folder.isEmpty()) {
        folder = prjdialog::defaultLocation();
    }
    return QFileDialog::getOpenFileName(
        parent, tr("打开工程"), folder,
        QStringLiteral("Project Files (*.nalo *.kxprj *.stl *.obj *.ply);;NaloScan5 Files (*.nalo);;"
                       "NaloScan4 Files (*.kxprj);;Stl Files (*.stl);;Obj Files (*.obj);;Ply Files (*.ply);;"
                       "All Files (*.*)"));
}

// Cuts the file name off at the last forward slash: "C:/work/a/a.nalo" gives "C:/work/a". The path
// must use forward slashes, as QFileDialog returns them; with none, lastIndexOf gives -1 and
// left(-1) returns the whole string.
void NlMainWindow::rememberOpenFolder(const QString& file)
{
    const QString fileFolder = file.left(file.lastIndexOf(QLatin1Char('/')));
    // The setting is written only when the folder differs from the stored one.
    if (fileFolder != NaloScanConfig::getOpenPath(QString())) {
        NaloScanConfig::setOpenPath(fileFolder);
    }
}

void NlMainWindow::onOpenActionTriggered()
{
    const QString file = askProjectFile(this);
    if (file.isEmpty()) {
        return;
    }
    // Only this program's own project files are checked; models and old projects go straight on. A
    // refused file still enters the recent list, and since the return comes before
    // replaceDocument, the project that is open now stays open.
    if (nlmain::isProjectFile(file) && !checkProjectOpenable(file)) {
        NaloScanConfig::addRecentProject(QDir::toNativeSeparators(file));
        m_returnHomeFlag = true;
        return;
    }
    // Stored before the save question in replaceDocument, so the folder is kept even if the user
    // then decides not to leave the current project.
    rememberOpenFolder(file);
    replaceDocument(file);
}

// The way in for a path that is already known: the same check as onOpenActionTriggered, but
// without the file dialog and without remembering the folder. False covers a refused file, a save
// question that was not passed, and a failed open alike.
bool NlMainWindow::openProjectFile(QString path)
{
    // The same suffix test as openDocument's decides whether the project
    // check runs, so no project of this program opens unchecked.
    if (nlmain::isProjectFile(path) && !checkProjectOpenable(path)) {
        NaloScanConfig::addRecentProject(QDir::toNativeSeparators(path));
        m_returnHomeFlag = true;
        return false;
    }
    return replaceDocument(path);
}

// The old project is closed before the new file is tried, which is why both callers run
// checkProjectOpenable first for project files. A save question that ends in a stop returns before
// anything is closed.
bool NlMainWindow::replaceDocument(const QString& path)
{
    if (!readyToCloseProject()) {
        finishEditing();
        return false;
    }
    finishEditing();
    closeDocument();
    setProjectMode(1);
    return openDocument(path);
}

// Opens the file by its kind and then brings recent list, title, work mode and selection into line
// with the result. It neither asks about changes nor closes an open project; replaceDocument has
// done both by then.
bool NlMainWindow::openDocument(QString path)
{
    NL_INFO << "openDocument: " << path;
    if (!openDocumentOfKind(path)) {
        NL_ERROR << "CentralWidget::openDocument return false.";
        return false;
    }
    // No null test is needed here, because openDocumentOfKind has already returned false when
    // there is no current manager.
    NaloProjectManager* manager = currentProjectManager();
    // The path comes from the manager and not from the argument: for a model or an old project,
    // the project now open is another file than the one chosen.
    NaloScanConfig::addRecentProject(QDir::toNativeSeparators(manager->projectFilePath()));
    manager->saveProject();
    setWindowTitle(manager->projectName());
    // A project without sub-projects has nothing to edit yet, so it starts in the scan function;
    // any other starts in edit mode.
    if (manager->subProjectCount() == 0) {
        switchFunction(action(nlaction::ACTION_FUNC_SCAN));
    } else {
        switchWorkMode(NaloFrame::WORK_MODE_EDIT);
    }
    if (projectMode() == 2) {
        emit sigSelectGlobalMarkerProjNode(nullptr);
    } else {
        emit sigSelectProjNode(nullptr);
    }
    return true;
}

// Turns every supported kind of file into an open project: a project is opened directly, a model
// is loaded into a new project made for it, and an old project is converted first and its result
// opened. An unknown kind gives false.
bool NlMainWindow::openDocumentOfKind(const QString& path)
{
    NaloProjectManager* manager = currentProjectManager();
    if (manager == nullptr) {
        return false;
    }
    switch (nlmain::projectFileKind(path)) {
    case nlmain::ProjectFileKind::Project:
        return manager->openProject(QDir::toNativeSeparators(path));
    case nlmain::ProjectFileKind::Model: {
        // The project around a model is named and placed by the default proposal, without the
        // dialog getPrjName may show.
        const QString location = prjdialog::defaultLocation();
        const QString name = prjdialog::freeDefaultName(location, QDateTime::currentDateTime());
        if (!manager->newProject(QDir::toNativeSeparators(prjdialog::projectPath(location, name)), name)) {
            NL_ERROR << "newProject failed.";
            return false;
        }
        std::shared_ptr<nl::ProjectNode> node;
        if (!manager->loadModel(path, node, this)) {
            return false;
        }
        // openDocument saves at once as well; this adds another save after the delay.
        saveLater(manager);
        return true;
    }
    case nlmain::ProjectFileKind::OldProject: {
        ConvertProjectDialog dialog(this);
        dialog.setWindowFlag(Qt::Window);
        dialog.oldProjectFile = path;
        // An accepted dialog with an empty newProjectFile counts as a failed conversion, since
        // there is no project to open.
        if (dialog.exec() != QDialog::Accepted || dialog.newProjectFile.isEmpty()) {
            return false;
        }
        return manager->openProject(dialog.newProjectFile);
    }
    case nlmain::ProjectFileKind::None:
        break;
    }
    return false;
}

// Maps the action to a project mode and a work mode. Global markers are the one function with
// project mode 2. A null item gets id -1 and so falls to mode 1 and edit mode, as does an action
// not named here.
void NlMainWindow::switchFunction(QAction* item)
{
    const int id = item != nullptr ? actionId(item) : -1;
    int mode = 1;
    int workMode = NaloFrame::WORK_MODE_EDIT;
    if (id == nlaction::ACTION_FUNC_SCAN) {
        workMode = NaloFrame::WORK_MODE_SCAN;
    } else if (id == nlaction::ACTION_FUNC_MERGE) {
        workMode = NaloFrame::WORK_MODE_ALIGNMENT;
    } else if (id == nlaction::ACTION_FUNC_GLOBAL_MARKERS) {
        mode = 2;
        workMode = NaloFrame::WORK_MODE_GLOBAL_MARKER;
    }
    setProjectMode(mode);
    // workMode still returns the mode being left, because switchWorkMode runs further down. Going
    // from global markers to scanning thus sends no sigActionChanged and turns the panel's
    // function switching off for the duration of the switch; the end of the method turns it on
    // again.
    if (m_frame->workMode() == NaloFrame::WORK_MODE_GLOBAL_MARKER && id == nlaction::ACTION_FUNC_SCAN) {
        if (m_projectPanel != nullptr) {
            m_projectPanel->setFunctionSwitching(false);
        }
    } else {
        emit sigActionChanged(id);
    }
    switchWorkMode(workMode);
    if (item != nullptr) {
        onEditActionTriggered(item);
    }
    if (m_projectPanel != nullptr) {
        m_projectPanel->setFunctionSwitching(true);
    }
}

// ---- save and close

bool NlMainWindow::saveDocument()
{
    // While frames are playing nothing is saved and no message appears; callers see only the false
    // result.
    if (m_projectPanel != nullptr && m_projectPanel->isFramePlaying()) {
        return false;
    }
    NaloProjectManager* manager = currentProjectManager();
    // A missing manager is mapped to the NoProject code, so it takes the same path of log, notice
    // and false as a real save error.
    const unsigned code = manager != nullptr ? manager->saveProject() : NaloProjectManager::NoProject;
    if (code != NaloProjectManager::SaveOk) {
        NL_ERROR << "saveProject failed: 0x" << QString::number(code, 16);
        // A failed save is said, never passed over.
        slotDisplayPostProcessedReuslt(tr("错误提示"), tr("工程保存失败"), QString(), tr("确定"), false);
        return false;
    }
    showStatusTip(tr("保存成功"), 2000);
    return true;
}

void NlMainWindow::onSaveActionTriggered()
{
    // saveDocument says the outcome itself.
    saveDocument();
}

bool NlMainWindow::saveAsDocument()
{
    return false;
}

// Closes without asking, so callers must have passed readyToCloseProject first. The work mode is
// left while the project is still open, and the view is cleared last.
void NlMainWindow::closeDocument()
{
    switchWorkMode(NaloFrame::WORK_MODE_NONE);
    // It is the work manager's project that closes, whichever manager is current.
    if (NaloProjectManager* manager = workProjectManager()) {
        manager->closeProject();
    }
    m_frame->clearMainView();
}

// Having no manager counts as unmodified, so readyToCloseProject then passes without a question.
bool NlMainWindow::isModified()
{
    NaloProjectManager* manager = currentProjectManager();
    return manager != nullptr && manager->isModified();
}

// Returns 0 when the caller may go on, after a save or a decision not to save, and -1 when it must
// stop. A clickResult of 1 is the save button, 2 the button that discards; closing the dialog in
// another way leaves neither and ends at -1.
int NlMainWindow::askSaveProject()
{
    CommonDialog dialog(1, 3, tr("保存工程"), tr("当前工程已编辑，您是否要保存这些设置？"), QString(), tr("保存"),
                        tr("不保存"), this);
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
    ScanManager* scan = m_services.scanManager;
    if (dialog.clickResult == 2) {
        if (scan != nullptr && scan->currentState() == ScanManager::kStateScanning) {
            scan->switchState(1);
        }
        // The state is read afresh, so a scan that the switch above has just brought to pause also
        // gets this second switch.
        if (scan != nullptr && scan->currentState() == ScanManager::kStatePause) {
            scan->switchState(3);
        }
        NaloProjectManager* manager = currentProjectManager();
        // Only a scan document has frame data to drop. A null manager, a null document or another
        // document type makes the cast null and skips the step.
        if (auto* document = qobject_cast<ScanDocument*>(manager != nullptr ? manager->currentDocument() : nullptr)) {
            document->clearFrameData(true);
        }
        return 0;
    }
    if (dialog.clickResult == 1) {
        // A running or paused scan gets its state switched before the save, so saveDocument does
        // not start while the scan is still in either state.
        if (scan != nullptr && (scan->currentState() == ScanManager::kStateScanning
                                || scan->currentState() == ScanManager::kStatePause)) {
            scan->switchState(2);
        }
        // A save that failed keeps the project open: the caller stops.
        return saveDocument() ? 0 : -1;
    }
    return -1;
}

// The question appears only for a modified project, because the left side of the test decides
// first.
bool NlMainWindow::readyToCloseProject()
{
    return !isModified() || askSaveProject() == 0;
}

// Called before a project is closed and also when the user stays in it, so it must work in both
// cases. Frame mode is left only if the renderer is showing frames; without a renderer only
// slotNoChoose runs.
void NlMainWindow::finishEditing()
{
    slotNoChoose();
    NaloRenderer* renderer = currentRenderer();
    if (renderer != nullptr && renderer->modelDataType() == ModelData::Frames) {
        if (m_projectPanel != nullptr) {
            m_projectPanel->showModelListPage();
        }
        slotExitFrameMode();
    }
}

// ---- the project check

bool NlMainWindow::checkProjectOpenable(const QString& path)
{
    std::shared_ptr<nl::NaloProject> project;
    // The project is opened into a local pointer, apart from the managers, so the one being worked
    // on is not replaced by this look. A file that cannot be read gives false without a notice
    // from here.
    if (nl::openNaloProject(QDir::toNativeSeparators(path).toStdString(), project) != 0 || project == nullptr) {
        return false;
    }
    // The project opened for the look is dropped unsaved.
    return checkProjectVersion(project) && checkProjectDevice(project, kOwnDeviceSeries);
}

// The first scan node with an unsupported format ends the check, so one project raises at most one
// notice. The version is tested before the device, and a project failing both shows only the
// version notice.
bool NlMainWindow::checkProjectVersion(const std::shared_ptr<nl::ProjectNode>& project)
{
    if (project == nullptr) {
        return false;
    }
    for (const std::shared_ptr<nl::ProjectNode>& child : project->children()) {
        if (!isScanNodeType(child->type())) {
            continue;
        }
        const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(child);
        // A node with a scan type but another class cannot be asked for its version and is passed
        // over, not refused.
        if (scan == nullptr || scan->isVersionSupported()) {
            continue;
        }
        NL_WARN << "project of a newer format refused: " << QString::fromStdString(child->name());
        // With the main window hidden no dialog is shown; the signal hands the outcome to whoever
        // is connected.
        if (isVisible()) {
            showProjectVersionTip(this);
        } else {
            emit sigProjectNotSupported();
        }
        return false;
    }
    return true;
}

// Every scan sub-project must come from a device of the given series, and a single one from
// another series refuses the whole project. A project without scan sub-projects, say one with
// imported models only, passes.
bool NlMainWindow::checkProjectDevice(const std::shared_ptr<nl::ProjectNode>& project, int series)
{
    if (project == nullptr) {
        return false;
    }
    for (const std::shared_ptr<nl::ProjectNode>& child : project->children()) {
        // Scans are recognised here by class, not by the type numbers checkProjectVersion uses.
        if (std::dynamic_pointer_cast<nl::ScanSubProject>(child) == nullptr) {
            continue;
        }
        std::string serial;
        child->getProperty(nl::PropertyId::ScannerSn, serial);
        if (NaloScanGlobal::deviceSeriesFromSerial(QString::fromStdString(serial)) == series) {
            continue;
        }
        NL_WARN << "project of another device series refused: " << QString::fromStdString(child->name());
        if (isVisible()) {
            showProjectNotSupportedTip(this);
        } else {
            emit sigProjectNotSupported2();
        }
        return false;
    }
    return true;
}

void NlMainWindow::showProjectNotSupportedTip(QWidget* parent)
{
    // The no-break spaces keep the program name from being split at a line end.
    CommonDialog dialog(0, 3, tr("提示"), tr("请使用\u00a0Nalo Scan 5\u00a0软件打开该工程"), QString(), tr("确定"),
                        QString(), parent);
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
}

void NlMainWindow::showProjectVersionTip(QWidget* parent)
{
    CommonDialog dialog(0, 3, tr("提示"), tr("当前软件版本不是最新版本，该工程/模型需要更新至最新版本后才能打开"),
                        QString(), tr("去更新"), QString(), parent);
    dialog.setWindowFlag(Qt::Window);
    // Connected before exec, since the dialog blocks until it is closed. Only the button opens the
    // page; closing the dialog otherwise does nothing. The connection ends with the dialog, which
    // lives on the stack. Every language but zh_CN gets the international page.
    connect(&dialog, &CommonDialog::sigRightBtnClick, this, [] {
        const bool chinese = LanguageMgr::currentLanguage() == QLatin1String("zh_CN");
        const QString page = chinese ? QStringLiteral("https://www.naloscan.cn/download-center-2/")
                                     : QStringLiteral("https://www.naloscan.com/pages/support-download");
        QDesktopServices::openUrl(QUrl(page));
    });
    dialog.exec();
}

// ---- imports

void NlMainWindow::import()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("导入模型"), QString(), QStringLiteral("Project Files (*.stl *.obj *.ply)"));
    if (!files.isEmpty()) {
        importModels(files);
    }
}

void NlMainWindow::askSaveBeforeImport()
{
    // The undo stacks are reset only if there were changes and the question ended in 0; an
    // unmodified project keeps its undo steps.
    if (isModified() && askSaveProject() == 0) {
        NaloProjectManager* manager = currentProjectManager();
        if (NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr) {
            document->resetUndoStacks();
        }
    }
}

// Loads each file as a node of the current project. The save question, the end of frame mode, the
// scan state and the switch to edit mode all come before the first load, so the models arrive in a
// settled window.
void NlMainWindow::importModels(const QStringList& files)
{
    if (files.isEmpty()) {
        return;
    }
    askSaveBeforeImport();
    finishEditing();
    if (m_services.scanManager != nullptr) {
        m_services.scanManager->switchState(2);
    }
    setProjectMode(1);
    switchWorkMode(NaloFrame::WORK_MODE_EDIT);

    NaloProjectManager* manager = currentProjectManager();
    if (manager == nullptr) {
        return;
    }
    // Taken before the first load, so the list cannot hold a loaded node's own name, which would
    // make that node look like a duplicate of itself.
    const QStringList before = manager->nodeNames();
    for (const QString& file : files) {
        std::shared_ptr<nl::ProjectNode> node;
        // A file that fails is reported as a toast and skipped; the files after it are still
        // loaded. A toast does not wait for a click, so the loop is not held up.
        if (!manager->loadModel(file, node, this) || node == nullptr) {
            slotDisplayPostProcessedReuslt(tr("错误提示"), tr("加载模型数据失败"), QString(), tr("确定"), true);
            continue;
        }
        node->setName(nlmain::uniqueImportName(QString::fromStdString(node->name()), before).toStdString());
        // importFrameMarkers gives its sets this same source type.
        node->setProperty(nl::PropertyId::SourceType, "2");
        manager->saveProject();
        if (m_frame->workMode() != NaloFrame::WORK_MODE_ALIGNMENT) {
            emit sigSelectProjNode(node);
            showView(nlaction::ACTION_TOGGLEVIEW_PROJECT_PANEL);
        }
        saveLater(manager);
    }
}

bool NlMainWindow::importFrameMarker()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("导入模型"), QString(), QStringLiteral("Project Files (*.mkf)"));
    if (files.isEmpty()) {
        return false;
    }
    return importFrameMarkers(files);
}

// Sorts the files first, then makes one set in the global marker library for each good one. The
// sorting precedes the save question, so a choice of nothing but refused files ends without
// disturbing the open project.
bool NlMainWindow::importFrameMarkers(const QStringList& chosen)
{
    // A file that is no framework would make a set without markers.
    QStringList files;
    QStringList refused;
    for (const QString& file : chosen) {
        QString why;
        if (globalmarker::isFrameworkFile(file, &why)) {
            files << file;
        } else {
            NL_WARN << "import framework refused: " << file << " " << why;
            refused << QFileInfo(file).fileName();
        }
    }
    // All refused files share one notice, with their names joined as in "a.mkf, b.mkf".
    if (!refused.isEmpty()) {
        slotDisplayPostProcessedReuslt(tr("错误提示"),
                                       globalmarker::message(globalmarker::Message::ImportRefused,
                                                             refused.join(QStringLiteral(", "))),
                                       QString(), tr("确定"), false);
    }
    if (files.isEmpty()) {
        return false;
    }
    askSaveBeforeImport();
    if (m_services.scanManager != nullptr && m_services.scanManager->isPreviewState()) {
        // A running preview is ended through the cancel action itself, so it takes the same route
        // as a click by the user.
        if (QAction* cancel = action(nlaction::ACTION_SCAN_CANCEL)) {
            cancel->trigger();
        }
    }
    NaloProjectManager* library = globalMarkerProjectManager();
    if (library == nullptr) {
        return false;
    }
    // Becomes true with the first set that is complete; later failures do not take it back, so
    // true means at least one file came in.
    bool imported = false;
    for (const QString& file : files) {
        // completeBaseName drops only the last suffix: "part.v2.mkf" gives "part.v2". The library
        // is asked about the name again for each file, so sets already made by this loop count as
        // well.
        const QString base = QFileInfo(file).completeBaseName();
        const QString name = nlmain::uniqueName(
            base, [library](const QString& c) { return library->isSubProjectNameUsed(c); }, 1);
        const std::shared_ptr<nl::ScanSubProject> node = library->createScanSubProject(name);
        if (node == nullptr) {
            NL_ERROR << "import framework: no new set for " << file;
            continue;
        }
        node->setType(5);
        node->setScanStep(1);
        node->setProperty(nl::PropertyId::SourceType, "2");
        node->setProperty(0x3000000f, "1");
        node->setProperty(0x3000000d, "2");
        node->setProperty(0x3000000e, "0");
        node->save();
        // Each set keeps its markers under this fixed name in its own directory, whatever the
        // chosen file was called.
        const QString target = QDir(QString::fromStdString(node->directory())).filePath(QStringLiteral("marker_framework.mkf"));
        // QFile::copy does not overwrite, so a file left under that name would make the copy fail.
        QFile::remove(target);
        if (!QFile::copy(file, target)) {
            // No set without its markers: the new one goes again.
            NL_ERROR << "copy of the marker framework failed: " << file;
            // The project is saved after the removal, so that the dropped set does not stay in the
            // saved project.
            library->removeNode(node);
            library->saveProject();
            slotDisplayPostProcessedReuslt(
                tr("错误提示"), globalmarker::message(globalmarker::Message::ImportFailed, QFileInfo(file).fileName()),
                QString(), tr("确定"), false);
            continue;
        }
        imported = true;
        emit sigSelectGlobalMarkerProjNode(node);
        emit sigFrameMarkerImported();
        showView(nlaction::ACTION_TOGGLEVIEW_PROJECT_PANEL);
        saveLater(library);
    }
    return imported;
}

// Loads nothing itself: it lists the path as recent and passes it on by signal.
void NlMainWindow::importDocument(QString path)
{
    NL_INFO << "[import document] " << QDir::toNativeSeparators(path);
    NaloScanConfig::addRecentProject(path);
    emit sigDocumentImported(path);
}

// ---- action states and current node

void NlMainWindow::updateActionStates(NaloDocument* doc)
{
    using namespace nlaction;
    if (doc == nullptr) {
        // This loop and those below run over ranges of action ids, so they depend on the order in
        // MainActionIds.h. An id added or moved there between two bounds is switched along with
        // its neighbours.
        for (int id = ACTION_FUNC_PC_FUSION; id <= ACTION_FUNC_EXPORT; ++id) {
            enableAction(id, false);
        }
        enableAction(ACTION_FUNC_EXPORT_POINT_CLOUD, false);
        enableAction(ACTION_FUNC_EXPORT_MESH, false);
    } else {
        auto* scan = qobject_cast<ScanDocument*>(doc);
        // texturedMesh needs a place for the path, but only whether it returns a mesh matters
        // here.
        std::string texturePath;
        const bool textured = doc->texturedMesh(texturePath) != nullptr;
        const bool cloud = doc->hasPointCloud();
        const bool mesh = doc->hasTriMesh();
        enableAction(ACTION_FUNC_PC_FUSION, scan != nullptr && scan->hasOriginPointCloud());
        enableAction(ACTION_FUNC_EXPORT_TEXTURED, textured);
        enableAction(ACTION_FUNC_TEXTURE, doc->canTexture());
        for (int id = ACTION_FUNC_PC_ISOLATED; id <= ACTION_FUNC_MESHING; ++id) {
            enableAction(id, cloud);
        }
        enableAction(ACTION_FUNC_EXPORT_POINT_CLOUD, cloud);
        for (int id = ACTION_FUNC_MESH_ISOLATED; id <= ACTION_FUNC_MESH_SIMPLIFY; ++id) {
            enableAction(id, mesh);
        }
        enableAction(ACTION_FUNC_EXPORT_MESH, mesh);
        // The general export is open as soon as one kind of data is there; the separate exports
        // each follow their own kind.
        const bool exportable = cloud || mesh || textured;
        enableAction(ACTION_FUNC_EXPORT, exportable);
        if (exportable) {
            enableAction(ACTION_FUNC_EXPORT_ALL, true);
        }
    }
    NaloProjectManager* work = workProjectManager();
    // These two depend on the project and the model table, not on the document, so they are set
    // after both branches.
    enableAction(ACTION_FUNC_QUICK_EDIT, work != nullptr && work->subProjectCount() > 0);
    enableAction(ACTION_FUNC_MERGE, m_projectPanel != nullptr && m_projectPanel->modelInfoTableView() != nullptr
                                        && m_projectPanel->modelInfoTableView()->hasMultipleAlignableModels());
}

// Uses the node only as a signal that something changed; the document itself is read from the
// current manager.
void NlMainWindow::slotCurrentNodeChanged(std::shared_ptr<nl::ProjectNode> /*node*/)
{
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (document != nullptr) {
        // The same document can become current repeatedly. Dropping the old connection first keeps
        // slotDataChanged from running several times for one change.
        disconnect(document, &NaloDocument::signalDataChanged, this, &NlMainWindow::slotDataChanged);
        connect(document, &NaloDocument::signalDataChanged, this, &NlMainWindow::slotDataChanged);
        if (NaloRenderer* renderer = currentRenderer()) {
            disconnect(renderer, &NaloRenderer::sigSelectBegin, this, &NlMainWindow::slotSelectBegin);
            disconnect(renderer, &NaloRenderer::sigSelectEnd, this, &NlMainWindow::slotSelectEnd);
            connect(renderer, &NaloRenderer::sigSelectBegin, this, &NlMainWindow::slotSelectBegin,
                    Qt::UniqueConnection);
            connect(renderer, &NaloRenderer::sigSelectEnd, this, &NlMainWindow::slotSelectEnd);
        }
    } else if (m_scanPanel != nullptr) {
        m_scanPanel->setUnPreviewState();
    }
    updateRenderModeButtons();
    refreshDocumentModelColor();
    // During alignment the action states are left as they are, here as in slotProjectChanged.
    if (m_frame->workMode() != NaloFrame::WORK_MODE_ALIGNMENT) {
        updateActionStates(document);
    }
    if (m_frame->workMode() == NaloFrame::WORK_MODE_EDIT) {
        showView(nlaction::ACTION_FUNC_QUICK_EDIT);
    }
}

void NlMainWindow::slotProjectChanged(std::shared_ptr<nl::ProjectNode> /*node*/)
{
    if (m_frame->workMode() != NaloFrame::WORK_MODE_ALIGNMENT) {
        NaloProjectManager* manager = currentProjectManager();
        updateActionStates(manager != nullptr ? manager->currentDocument() : nullptr);
    }
}

void NlMainWindow::slotDataChanged(ModelDataType type)
{
    // Only a change of the textured mesh counts, and only as long as the setting still asks for
    // the prompt.
    if (type != ModelData::TextureMesh || !NaloScanConfig::getExperienceDialog(true)) {
        return;
    }
    // Cleared first: the prompt shows once even if another change arrives
    // while it is open.
    NaloScanConfig::setExperienceDialog(false);
    // Modal but not waited for: a texture that ends inside a longer task
    // (one-click processing, a batch) goes on to its save meanwhile.
    auto* dialog = new ExperienceDialog(this);
    // The dialog outlives this slot, so it must delete itself once closed; the window as its
    // parent covers the case that it is still open at the end.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// ---- notices

void NlMainWindow::showStatusTip(const QString& text, int ms)
{
    if (m_statusBar != nullptr) {
        m_statusBar->showMessage(text, ms);
    }
    NlToast::showToast(text, centralWidget(), 4, ms);
}

// One message widget serves all notices and is created on first use, so a new message replaces the
// one on show. The hidden signal is connected only at creation, which keeps it a single
// connection.
void NlMainWindow::showSysMessage(int type, const QString& title, const QString& text, const QString& linkText,
                                  const QString& buttonText, std::function<void()> buttonAction, bool autoHide,
                                  bool rightIcon, int tag)
{
    if (m_sysMessage == nullptr) {
        m_sysMessage = new CommonSysMessage(this);
        connect(m_sysMessage, &CommonSysMessage::sigHided, this, &NlMainWindow::slotSysMessageDlgClosed);
    }
    m_sysMessage->hideMessage();
    m_sysMessage->setMessage(type, title, text, linkText, buttonText, tag, 380);
    m_sysMessage->setSuccessIcon(rightIcon);
    // hideMessage dropped the previous message's button action.
    if (buttonAction && m_sysMessage->actionButton() != nullptr) {
        // The action is captured by value because it runs on a later click, long after this call
        // has returned. The message is hidden after the action, so callers need not do that
        // themselves.
        connect(m_sysMessage->actionButton(), &QPushButton::clicked, this, [this, buttonAction] {
            buttonAction();
            m_sysMessage->hideMessage();
        });
    }
    m_sysMessage->showMessage(autoHide);
    layoutNotices();
}

// Null until showSysMessage has run for the first time.
QWidget* NlMainWindow::sysMessageWidget() const
{
    return m_sysMessage;
}

void NlMainWindow::slotDisplayPostProcessedReuslt(QString title, QString text, QString linkText, QString buttonText,
                                                  bool asToast)
{
    NL_DEBUG << text;
    if (asToast) {
        // As a toast this one prompt is dropped, while as a message it would still appear. The
        // comparison is with the translated text, so the literal must stay identical to the one
        // callers pass.
        if (text != tr("请点击绿色边缘选择孔洞")) {
            // A toast carries the text alone; title, link and button are left out.
            showStatusTip(text, 2000);
        }
        return;
    }
    // The lambda reads m_sysMessage only on the click, when showSysMessage has created it, even if
    // this is the very first message.
    showSysMessage(0, title, text, linkText, buttonText, [this] { m_sysMessage->hideMessage(); }, true, false, -1);
}

void NlMainWindow::showLowPerformanceTip(bool computerTooWeak)
{
    if (!isVisible()) {
        return;
    }
    const QString text = computerTooWeak
        ? tr("电脑不满足要求，请根据我们给出的电脑配置使用软件")
        : tr("帧率过低，请确认插入USB3.0口，如使用Type-C接口，请尝试拔掉USB线，绿色指示灯常亮后插入再次连接");
    // Unlike the notice above, this one does not hide by itself but waits for the button. Its tag
    // is 1 instead of -1.
    showSysMessage(0, tr("提示"), text, QString(), tr("确定"), [this] { slotPowerTipsConfirmed(); }, false, false, 1);
}

// ---- helpers

void NlMainWindow::setProjectMode(int mode)
{
    // If the application object is of another class, the mode is not stored, and projectMode works
    // it out from the managers.
    if (auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance())) {
        app->setProjectMode(mode);
    }
}

int NlMainWindow::projectMode() const
{
    if (auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance())) {
        return app->projectMode();
    }
    // Without the application object, mode 2 means that the current manager is the global marker
    // one. The null test matters: with both managers missing, the comparison alone would be true
    // and give 2 instead of 1.
    return currentProjectManager() != nullptr && currentProjectManager() == globalMarkerProjectManager() ? 2 : 1;
}

NaloProjectManager* NlMainWindow::workProjectManager() const
{
    // The service is a callable that may be unset, so it is tested before the call and null is
    // returned in its place.
    return m_services.workProjectManager ? m_services.workProjectManager() : nullptr;
}

// Each call starts its own timer, so importing three models leads to three delayed saves. A null
// manager does no harm, as the guard is tested when the timer fires.
void NlMainWindow::saveLater(NaloProjectManager* manager)
{
    // The manager may be deleted or its project closed during the delay. The guard turns null in
    // the first case and project() is tested for the second. With this window as the timer's
    // context, nothing runs once the window is gone.
    QPointer<NaloProjectManager> guard(manager);
    QTimer::singleShot(m_deferredSaveMs, this, [guard] {
        if (guard != nullptr && guard->project() != nullptr) {
            guard->saveProject();
        }
    });
}
