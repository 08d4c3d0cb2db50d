// The start page: the recent projects (grid and table over one model), their
// checks and delete bar, the project menu, opening, renaming and deleting a
// project, and the example project's data download as the rows show it.
#include "StartPageWidget.h"

#include "CommonDialog.h"
#include "ExampleDataDownloader.h"
#include "ExampleProjectRules.h"
#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NlMessageBox.h"
#include "NlToast.h"
#include "ProjectInfo.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "StartPageServices.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

// Gives a project only when the path is not empty, opening returns 0, a project was really
// delivered and its type is 0; any other outcome is null. The tests run in this order, so the type
// is never asked of a null pointer. Callers release the result before the files are moved or
// opened elsewhere.
std::shared_ptr<nl::NaloProject> openRootProject(const QString& path)
{
    std::shared_ptr<nl::NaloProject> project;
    if (path.isEmpty() || nl::openNaloProject(path.toStdString(), project) != 0 || !project ||
        project->type() != 0) {
        return nullptr;
    }
    return project;
}

// The project must not be null. The separators become the platform's own, so the result may be
// spelled differently from the project's own path.
QString nativeFilePath(const std::shared_ptr<nl::NaloProject>& project)
{
    return QDir::toNativeSeparators(QString::fromStdString(project->filePath()));
}

} // namespace

// ---- views, count and checks

void StartPageWidget::setViewMode(int mode)
{
    m_viewMode = mode;
    // Any mode other than the table's shows the grid, so exactly one of the two views is switched
    // on.
    const bool table = mode == startpage::kTableMode;
    m_tableView->setVisible(table);
    m_iconView->setVisible(!table);
    for (QPushButton* button : {m_listModeBtn, m_iconModeBtn}) {
        button->setProperty("isListMode", table);
        // Qt does not look at property selectors again when a property changes. Removing and
        // applying the style makes the buttons pick up the new value of isListMode.
        style()->unpolish(button);
        style()->polish(button);
    }
    update();
}

// An empty list hides both views and the mode buttons and shows the tile. Otherwise the view last
// chosen comes back through m_viewMode, which must have been set before.
void StartPageWidget::setEmptyState(bool empty)
{
    if (empty) {
        m_iconView->hide();
        m_tableView->hide();
    } else {
        setViewMode(m_viewMode);
    }
    m_emptyTile->setVisible(empty);
    m_listModeBtn->setVisible(!empty);
    m_iconModeBtn->setVisible(!empty);
}

void StartPageWidget::updateProjectCount()
{
    const int count = m_model->rowCount();
    m_projectCountLabel->setText(QStringLiteral("(%1)").arg(count));
    // This only switches the empty state on. The way back, when projects appear, goes through
    // refreshProjectsHeader.
    if (count == 0) {
        setEmptyState(true);
    }
}

void StartPageWidget::refreshProjectsHeader()
{
    // Until the projects panel is built there is nothing to refresh, and the call ends without
    // effect.
    if (m_model == nullptr || m_unscannedLabel == nullptr) {
        return;
    }
    const int count = m_model->rowCount();
    m_projectCountLabel->setText(QStringLiteral("(%1)").arg(count));
    setEmptyState(count <= 0);
    QStringList names;
    for (const ProjectInfoModel::UnscannedProject& project : m_model->unscannedProjects()) {
        names << project.name;
    }
    // The names are passed in the model's order, and slotUnscannedLinkActivated reads a link as a
    // position in that same list.
    m_unscannedLabel->setText(startpage::unscannedNoticeHtml(names));
    m_unscannedLabel->setVisible(!names.isEmpty());
}

void StartPageWidget::slotUnscannedLinkActivated(const QString& link)
{
    bool ok = false;
    const int at = link.toInt(&ok);
    const QList<ProjectInfoModel::UnscannedProject> unscanned = m_model->unscannedProjects();
    // A link of "2" opens the third project, and text that is no number is ignored. The list is
    // read anew on each click, so a position beyond its present end is dropped.
    if (ok && at >= 0 && at < unscanned.size()) {
        openProjectAt(unscanned.at(at).path);
    }
}

int StartPageWidget::checkedRowCount() const
{
    // An empty model has no first row to start the search from, so the answer is given directly.
    if (m_model->rowCount() == 0) {
        return 0;
    }
    // The limit of -1 asks for every hit instead of the first, and starting at row 0 covers the
    // whole list.
    return m_model->match(m_model->index(0, ProjectInfoModel::CheckColumn), Qt::DisplayRole, true, -1,
                          Qt::MatchExactly)
        .size();
}

void StartPageWidget::updateDeleteBar()
{
    if (m_deleteBar == nullptr || m_model == nullptr) {
        return;
    }
    const QString text = tr("已选%1项").arg(checkedRowCount());
    m_deleteBarCheckbox->setFixedWidth(m_deleteBarCheckbox->fontMetrics().boundingRect(text).width() + 36);
    m_deleteBarCheckbox->setText(text);
    const QMargins margins = m_deleteBarLayout->contentsMargins();
    // The margins of 16 on each side, three spacings of 8 and the button's 20 make 76, and the
    // check box is added to that. With a caption of 60 pixels the box is 96 wide and the bar 172.
    m_deleteBar->setFixedWidth(margins.left() + margins.right() + 3 * m_deleteBarLayout->spacing() +
                               m_deleteBarButton->width() + m_deleteBarCheckbox->width());
    // The bar is a child of the page, so the left column's width is added to the centre of the
    // panel. With a panel of 900, a bar of 172 and a column of 288, x is 364 + 288 = 652. The bar
    // ends 32 pixels above the lower edge.
    m_deleteBar->move((m_projectsPanel->width() - m_deleteBar->width()) / 2 + m_leftColumn->width(),
                      height() - m_deleteBar->height() - 32);
}

void StartPageWidget::setDeleteBarState(int checkState)
{
    // The number is a Qt::CheckState: 0 unchecked, 1 partial, 2 checked. Anything but 0 shows the
    // bar, sized before it appears and raised above the list.
    if (checkState == 0) {
        m_deleteBar->hide();
    } else {
        updateDeleteBar();
        m_deleteBar->show();
        m_deleteBar->raise();
    }
    m_deleteBarCheckbox->setCheckState(static_cast<Qt::CheckState>(checkState));
}

// Works the common state out from the rows and gives it to the table and the bar alike, so the
// model stays the one source for both.
void StartPageWidget::syncAllCheckState()
{
    const int state = startpage::allCheckState(checkedRowCount(), m_model->rowCount());
    m_tableView->setCheckState(state);
    setDeleteBarState(state);
}

void StartPageWidget::repaintProjects()
{
    // Item views paint their rows on the viewport, so the update has to be asked of that and not
    // of the view.
    m_iconView->viewport()->update();
    m_tableView->viewport()->update();
    update();
}

// Finds the row by its exact path, so other separators or another spelling of the same file find
// nothing. An empty path or an empty model gives an invalid index, which callers test.
QModelIndex StartPageWidget::rowOfPath(const QString& path) const
{
    if (path.isEmpty() || m_model->rowCount() == 0) {
        return QModelIndex();
    }
    const QModelIndexList hits = m_model->match(m_model->index(0, ProjectInfoModel::PathColumn), Qt::DisplayRole,
                                                path, 1, Qt::MatchExactly);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QString StartPageWidget::rowPath(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QString();
    }
    // Goes from the index's row to the path column, so an index of any column will do. An invalid
    // one gives an empty path, which openRootProject refuses.
    return m_model->index(index.row(), ProjectInfoModel::PathColumn).data(Qt::DisplayRole).toString();
}

void StartPageWidget::slotListModeSwitchBtnClicked()
{
    if (m_viewMode != startpage::kTableMode) {
        setViewMode(startpage::kTableMode);
    }
}

void StartPageWidget::slotIconModeSwitchBtnClicked()
{
    if (m_viewMode != startpage::kGridMode) {
        setViewMode(startpage::kGridMode);
    }
}

void StartPageWidget::slotPrjCheckboxClicked(QModelIndex /*index*/)
{
    syncAllCheckState();
}

void StartPageWidget::slotAllPrjCheckboxClicked()
{
    // One value is used for the rows, the table and the bar, so the three agree afterwards. It is
    // worked out before the loop, while the count still reflects the old checks.
    const int value = startpage::checkAllValue(checkedRowCount(), m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->setData(m_model->index(row, ProjectInfoModel::CheckColumn), value, Qt::DisplayRole);
    }
    m_tableView->setCheckState(value);
    setDeleteBarState(value);
    repaintProjects();
}

void StartPageWidget::slotPrjTableViewSortChanged(int logicalIndex, Qt::SortOrder /*order*/)
{
    if (logicalIndex == ProjectInfoModel::CheckColumn) {
        return;
    }
    // A sort drops all checks, and the table's state and the delete bar are reset with them. The
    // check column is left out above, so a change reported for it keeps the checks.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->setData(m_model->index(row, ProjectInfoModel::CheckColumn), false, Qt::DisplayRole);
    }
    m_tableView->setCheckState(0);
    setDeleteBarState(0);
    repaintProjects();
}

// ---- the project menu

void StartPageWidget::slotPrjMoreBtnClicked(QModelIndex index)
{
    // Has to be stored before exec, which blocks until the menu closes, because the slots of the
    // menu entries read the project from here.
    m_menuIndex = index;
    m_projectMenu->exec(QCursor::pos());
}

void StartPageWidget::slotMenuOpenProjectClicked()
{
    openProjectAt(rowPath(m_menuIndex));
}

void StartPageWidget::slotMenuOpenPrjDirClicked()
{
    const std::shared_ptr<nl::NaloProject> project = openRootProject(rowPath(m_menuIndex));
    if (!project) {
        return;
    }
    const QString folder = QDir::toNativeSeparators(QString::fromStdString(project->directory()));
    if (!folder.isEmpty()) {
        m_services->openFolder(folder);
    }
}

void StartPageWidget::slotMenuRenameClicked()
{
    if (!m_menuIndex.isValid()) {
        return;
    }
    // Editing starts in whichever view is showing: on the name column in the table, on column 0 in
    // the grid. The rename on disk is done by slotPrjNameChanged.
    if (m_viewMode == startpage::kTableMode) {
        m_tableView->edit(m_model->index(m_menuIndex.row(), ProjectInfoModel::NameColumn));
    } else {
        m_iconView->edit(m_model->index(m_menuIndex.row(), 0));
    }
}

void StartPageWidget::slotMenuDeleteClicked()
{
    if (m_menuIndex.isValid()) {
        deleteProjectAt(m_menuIndex);
    }
    // Run whether or not the project went, since a removed row can change both the number of
    // checked rows and the total.
    syncAllCheckState();
}

void StartPageWidget::slotPrjDeleteBtnClicked(QModelIndex index)
{
    deleteProjectAt(index);
    repaintProjects();
}

void StartPageWidget::slotPrjDelBarDeleteBtnClicked()
{
    CommonDialog ask(1, 3, tr("确定删除"), tr("确定要删除当前所选的工程吗？删除后可从回收站找回"), QString(),
                     tr("确定"), tr("取消"), this);
    ask.exec();
    if (ask.clickResult != 1) {
        return;
    }
    // A project that stayed loses its check, so that the walk ends.
    for (;;) {
        // The search starts from the top in each round, because a removal shifts the rows below it
        // and makes older indexes useless. With A, B and C checked and B refused, A is removed, B
        // loses its check and C is removed.
        const QModelIndexList hits = m_model->rowCount() == 0
                                         ? QModelIndexList()
                                         : m_model->match(m_model->index(0, ProjectInfoModel::CheckColumn),
                                                          Qt::DisplayRole, true, 1, Qt::MatchExactly);
        if (hits.isEmpty()) {
            break;
        }
        const QModelIndex row = hits.first();
        if (!deleteProjectAt(row)) {
            // The index can still be used here, as deleteProjectAt returns false before it touches
            // the model.
            m_model->setData(m_model->index(row.row(), ProjectInfoModel::CheckColumn), false, Qt::DisplayRole);
        }
    }
    m_tableView->setCheckState(0);
    setDeleteBarState(0);
    repaintProjects();
}

void StartPageWidget::slotProjectNotSupported()
{
    if (isVisible()) {
        m_services->showProjectNotSupported(1, this);
    }
}

void StartPageWidget::slotProjectNotSupported2()
{
    if (isVisible()) {
        m_services->showProjectNotSupported(2, this);
    }
}

// ---- opening

void StartPageWidget::slotPrjDoubleClicked(QModelIndex index)
{
    // While the delete bar is showing, a double click opens nothing. The same holds below for an
    // example whose data still has to be downloaded.
    if (m_deleteBar->isVisible() || !index.isValid()) {
        return;
    }
    if (index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload) {
        return;
    }
    openProjectAt(rowPath(index));
}

// Checks the project, starts the scanner if one is connected, changes to the main page and opens
// the project from the event loop. Each refusal returns before m_openingProject is set, so the
// flag cannot be left standing by one.
void StartPageWidget::openProjectAt(const QString& path)
{
    if (m_openingProject) {
        return;
    }
    std::shared_ptr<nl::NaloProject> project = openRootProject(path);
    if (!project) {
        NL_WARN << "the project could not be opened from the list: " << path;
        return;
    }
    const QString file = nativeFilePath(project);
    // The project was opened only to test it and to learn its file path. It is let go here, before
    // the services work with the same file.
    project.reset();
    // The main window's checks (version, device series) tell the user why
    // they refuse.
    if (!m_services->checkProjectOpenable(file)) {
        return;
    }
    // A scanner that is connected but not streaming must start first, and a failure there stops
    // the opening. Without a scanner the project opens all the same.
    if (m_services->isConnected(0) && !m_services->isStreaming() && !m_services->startScannerStream(this)) {
        NlMessageBox::information(this, tr("提示"), tr("启动失败，请重新插拔设备后再次尝试"), QMessageBox::Ok, 0);
        return;
    }
    m_services->setWorkProjectMode();
    slotEnterMainWidget();
    m_openingProject = true;
    // Opening waits for the next turn of the event loop, so this slot returns first with the main
    // page already entered. Until it has run, the flag turns further requests away. The page is
    // the timer's context, so the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [this, file] {
        if (!m_services->openProject(file)) {
            slotReturnStartHome(false);
        }
        m_openingProject = false;
    });
}

// ---- renaming

void StartPageWidget::slotPrjNameChanged(QModelIndex index, QString name)
{
    if (!index.isValid()) {
        return;
    }
    // The model changes only after the rename on disk succeeded. Name and path are both written,
    // since later searches by path must find the row under its new one.
    const int row = index.row();
    QString newPath;
    if (renameProject(rowPath(index), name, newPath)) {
        m_model->setData(m_model->index(row, ProjectInfoModel::NameColumn), name, Qt::DisplayRole);
        m_model->setData(m_model->index(row, ProjectInfoModel::PathColumn), newPath, Qt::DisplayRole);
        repaintProjects();
    }
}

// Renames in three steps: the folder, the root file inside it and the name stored in the project.
// The checks that need no change on disk come first. True means that all three steps and the
// recent list are done; otherwise the caller must not use newPath, which is set before the checks.
bool StartPageWidget::renameProject(const QString& oldPath, QString newName, QString& newPath)
{
    const QFileInfo root(QDir::fromNativeSeparators(oldPath));
    const QString oldFolder = QDir::toNativeSeparators(root.absolutePath());
    const QString folderName = QFileInfo(root.absolutePath()).fileName();
    const startpage::RenamedPaths target = startpage::renamedPaths(oldPath, newName);
    newPath = target.rootFile;

    switch (startpage::checkNewName(folderName, newName)) {
    case startpage::RenameCheck::Empty:
        return false;
    case startpage::RenameCheck::SameName:
        qDebug() << "rename failed, floder is same.";
        return false;
    case startpage::RenameCheck::SpecialCharacters:
        qDebug() << "rename failed, contains special characters.";
        NlToast::showToast(tr("文件名包含特殊字符，请重新输入"), this, 3, 2000);
        return false;
    case startpage::RenameCheck::Ok:
        break;
    }
    if (QFileInfo::exists(target.folder)) {
        qDebug() << "rename failed, floder exists.";
        NlToast::showToast(tr("“文件名”已存在，请重新输入"), this, 3, 2000);
        return false;
    }
    if (m_exampleDownloader->isRunning() && m_exampleDownloader->projectFilePath() == oldPath) {
        // The download writes into the folder that would move.
        NlToast::showToast(tr("示例工程数据下载中，请稍后再重命名"), this, 3, 2000);
        return false;
    }

    // Each step that fails puts back what the steps before it changed, so
    // the project stays where the list and the recent projects say it is.
    if (!QDir().rename(oldFolder, target.folder)) {
        qDebug() << "rename failed, QDir().rename failed.";
        NlToast::showToast(tr("重命名失败，请检查文件是否被占用"), this, 3, 2000);
        return false;
    }
    // After the first step the root file lies in the new folder but still has its old file name.
    // If that already equals the target, the second step is left out, here and in undoAll.
    const QString movedRoot = QDir::toNativeSeparators(target.folder + QLatin1Char('/') + root.fileName());
    const auto undoFolder = [&] {
        if (!QDir().rename(target.folder, oldFolder)) {
            NL_ERROR << "rename: the folder could not be given back its name: " << target.folder;
        }
    };
    if (movedRoot != target.rootFile && !QFile::rename(movedRoot, target.rootFile)) {
        qDebug() << "rename failed, QFile().rename failed.";
        undoFolder();
        NlToast::showToast(tr("重命名失败，请检查文件是否被占用"), this, 3, 2000);
        return false;
    }
    // Goes back in reverse order: the root file first, while the folder still has its new name and
    // movedRoot is a valid path, then the folder. What cannot be undone is only logged.
    const auto undoAll = [&] {
        if (movedRoot != target.rootFile && !QFile::rename(target.rootFile, movedRoot)) {
            NL_ERROR << "rename: the root file could not be given back its name: " << target.rootFile;
        }
        undoFolder();
    };
    std::shared_ptr<nl::NaloProject> project = openRootProject(target.rootFile);
    if (!project) {
        qDebug() << "rename failed, NaloProject::open failed.";
        undoAll();
        NlToast::showToast(tr("重命名失败，请检查文件是否被占用"), this, 3, 2000);
        return false;
    }
    project->setName(newName.toStdString());
    if (project->save() != 0) {
        qDebug() << "rename failed, NaloProject::save failed.";
        // Let go before undoing, because a file still held open can keep the folder from being
        // renamed on Windows.
        project.reset();
        undoAll();
        NlToast::showToast(tr("重命名失败，请检查文件是否被占用"), this, 3, 2000);
        return false;
    }
    project.reset();
    // The recent list is touched only after the save, so a failed rename leaves its entry as it
    // was.
    NaloScanConfig::removeRecentProject(oldPath);
    NaloScanConfig::addRecentProject(target.rootFile);
    return true;
}

// ---- deleting

bool StartPageWidget::deleteProjectAt(const QModelIndex& index)
{
    // Path and row are read up front, because the index is of no use once the row has been
    // removed.
    const QString path = rowPath(index);
    const int row = index.row();
    std::shared_ptr<nl::NaloProject> project = openRootProject(path);
    if (project) {
        const QString root = nativeFilePath(project);
        // Released before the move, so that this method does not itself hold the files that are to
        // go to the trash.
        project.reset();
        if (!root.isEmpty() && !moveProjectToTrash(root)) {
            return false;
        }
        NaloScanConfig::removeRecentProject(path);
    }
    // Covers a row whose file is already gone: there is nothing to move, and the entry still
    // leaves the recent list.
    if (!QFile::exists(path)) {
        NaloScanConfig::removeRecentProject(path);
    }
    // A download into the project that went away stops without a word.
    if (m_exampleDownloader->isRunning() && m_exampleDownloader->projectFilePath() == path) {
        m_exampleDownloader->cancel();
    }
    // The dialogs shown while moving to the trash run event loops of their own, so the row is held
    // against the present count once more.
    if (row >= 0 && row < m_model->rowCount()) {
        m_model->removeRows(row, 1);
    }
    updateProjectCount();
    return true;
}

bool StartPageWidget::moveProjectToTrash(const QString& rootFilePath)
{
    NL_INFO << "move Project to Trash: " << rootFilePath;
    const QFileInfo root(QDir::fromNativeSeparators(rootFilePath));
    const QDir folder(root.absolutePath());
    // Hidden and system entries are included so that trashPlan sees everything in the folder.
    // Otherwise a file the user cannot see could go to the trash along with it.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const startpage::TrashPlan plan = startpage::trashPlan(rootFilePath, entries, exampleproject::projectsFolder());
    if (!plan.wholeFolder) {
        // The folder holds more than this project: only the project's own
        // files go, and only when the user agrees.
        CommonDialog ask(1, 3, tr("确定删除"),
                         tr("工程所在的文件夹“%1”中还有其他文件，只将该工程自己的文件移到回收站？")
                             .arg(QDir::toNativeSeparators(folder.path())),
                         QString(), tr("确定"), tr("取消"), this);
        ask.exec();
        if (ask.clickResult != 1) {
            return false;
        }
    }
    QStringList stayed;
    // A failure does not stop the loop. The remaining paths are still tried, and those that stayed
    // are collected for the message.
    for (const QString& path : plan.paths) {
        if (!m_services->moveToTrash(path)) {
            stayed << path;
        }
    }
    // A plan without any path counts as a failure too, since nothing was moved and the row would
    // otherwise vanish while the files remain. The dialog names the first path that stayed, or the
    // root file if the plan was empty.
    if (plan.paths.isEmpty() || !stayed.isEmpty()) {
        NL_WARN << "move to trash failed: " << stayed.join(QStringLiteral(", "));
        CommonDialog failed(0, 1, tr("删除失败"), tr("工程未能移到回收站，已保留在列表中。"),
                            QDir::toNativeSeparators(stayed.value(0, rootFilePath)), tr("确定"), QString(), this);
        failed.exec();
        return false;
    }
    NaloScanConfig::removeRecentProject(rootFilePath);
    return true;
}

// ---- the example project's data

void StartPageWidget::slotPrjDownloadClicked(QModelIndex index)
{
    // One download runs at a time, and a second request is ignored until the first has ended.
    if (!index.isValid() || m_exampleDownloader->isRunning()) {
        return;
    }
    NL_INFO << "downloading project demo...";
    const QString path = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().path;
    if (!m_exampleDownloader->start(path)) {
        return;
    }
    // Shows a first bit of progress at once, before the downloader reports any. The null pointer
    // leaves the row's needsDownload as it is.
    setRowDownload(path, static_cast<float>(exampleproject::kStartedFraction), nullptr);
}

void StartPageWidget::setRowDownload(const QString& path, float progress, const bool* needsDownload)
{
    // The row is looked up by path at every call, because it can move or disappear while the
    // download runs. A missing row is no error.
    const QModelIndex index = rowOfPath(path);
    if (!index.isValid()) {
        return;
    }
    // The stored info is copied, changed and written back whole, so its other fields stay as they
    // were. A null needsDownload means that the flag is not changed.
    nlPrj::ProjectInfo info = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    info.downloadProgress = progress;
    if (needsDownload != nullptr) {
        info.needsDownload = *needsDownload;
    }
    m_model->setData(index, QVariant::fromValue(info), Qt::UserRole);
    repaintProjects();
}

void StartPageWidget::onExampleProgress(const QString& path, double fraction)
{
    setRowDownload(path, static_cast<float>(fraction), nullptr);
}

void StartPageWidget::onExampleFinished(const QString& path, bool fromProgram)
{
    NL_INFO << "project demo download finished";
    const bool needsDownload = false;
    // With the flag cleared, slotPrjDoubleClicked lets the project open from now on.
    setRowDownload(path, 0.0f, &needsDownload);
    // The data the program carries is there at once: the example opens, as
    // the user asked for it.
    if (fromProgram && isVisible()) {
        openProjectAt(path);
    }
}

void StartPageWidget::onExampleFailed(const QString& path, int failure, const QString& message)
{
    NL_WARN << "download project demo error: " << failure << " " << message;
    // The progress goes back to 0 while needsDownload stays set, so the row still offers the
    // download.
    setRowDownload(path, 0.0f, nullptr);
    // A cancelled download gives no message, which is what deleteProjectAt relies on when it stops
    // one.
    if (failure == ExampleDataDownloader::Cancelled || !isVisible()) {
        return;
    }
    const QString text =
        failure == ExampleDataDownloader::NetworkError || message.isEmpty() ? tr("网络异常") : message;
    NlMessageBox::information(nullptr, tr("警告"), text, QMessageBox::Ok, 0);
}
