/*
 * Runs the companion page: it lists the device's projects, lets the user tick some and copies
 * those to the local projects folder. The page itself does little device work; the listing,
 * import, probe and USB reset objects share one transfer manager and answer by signals that
 * connectAll() ties to the slots here. A listing goes from reloadProjectList() through
 * slotNoProject() to startMarkerRows(), an import from slotImportPrjBtnClicked() to
 * onImportEnded() or onImportStopped(). The controls are switched off when a run starts and must
 * be switched on again on each way out of it. slotDeviceDisconnect() cuts across both paths and
 * empties the page.
 */
#include "AndroidProjectManageWidget.h"
#include "CommonDialog.h"
#include "DeviceProgressBar.h"
#include "LogRecord.h"
#include "MtpDeviceManager.h"
#include "MtpDeviceManagerBase.h"
#include "NaloProject.h"
#include "NaloScanGlobal.h"
#include "QUENDACommonProcessDialog.h"
#include "QUENDAProjectInfoIconView.h"
#include "QuendaDeviceProbe.h"
#include "QuendaFilePage.h"
#include "QuendaFilePages.h"
#include "QuendaImportRules.h"
#include "QuendaMediaListing.h"
#include "QuendaMediaRules.h"
#include "QuendaPageRules.h"
#include "QuendaProjectImport.h"
#include "QuendaProjectInfoModel.h"
#include "QuendaProjectListing.h"
#include "QuendaUsbReset.h"
#include "WidgetTitleBar.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QtConcurrent>

// The order matters: the helpers take the manager, so it is created first; updateDeviceInfo()
// writes into the widgets of buildUi() and asks the listing for a count; connectAll() needs both
// the widgets and the helpers.
AndroidProjectManageWidget::AndroidProjectManageWidget(QWidget* parent, const QString& companionFolder)
    : QWidget(nullptr)
    , m_deviceSubType(quendapage::kDefaultSubType)
{
    // Queued connections store their arguments by meta-type, so the list type has to be registered
    // before a queued signal can carry it.
    qRegisterMetaType<QList<nlPrj::ProjectInfo>>("QList<nlPrj::ProjectInfo>");
    m_mtpManager = mtp::createDeviceManager(parent, companionFolder);
    m_filePages = new QuendaFilePages(this, m_mtpManager);
    m_listing = new QuendaProjectListing(m_mtpManager, this);
    m_import = new QuendaProjectImport(m_mtpManager, this);
    m_probe = new QuendaDeviceProbe([this] { return m_mtpManager && m_mtpManager->ensureDeviceOpen(); }, this);
    m_usbReset = new QuendaUsbReset(this);
    // The hook looks at m_stopUsbProbe when it is called, not now, so hooks handed over later
    // through setUsbProbeHooks() still take effect.
    m_listing->setBeforeDeviceAccess(
        [this] {
            if (m_stopUsbProbe) {
                m_stopUsbProbe();
            }
        },
        2000);
    buildUi();
    updateDeviceInfo();
    m_import->removeTemporaryFolder();
    NL_INFO << "mtp temp path: " << m_listing->previewDir().toStdString();
    connectAll();
}

AndroidProjectManageWidget::~AndroidProjectManageWidget()
{
    // Every worker ends here, while the manager still exists: the USB
    // reset and the probe first, then the import, the listing and the
    // file pages' listings and save-as.
    delete m_usbReset;
    m_usbReset = nullptr;
    delete m_probe;
    m_probe = nullptr;
    // The marker job captures this and posts its result to it, and destroying a QFuture does not
    // wait for a QtConcurrent job. Without this wait the job could outlive the page.
    m_markerRows.waitForFinished();
    // The stop flag has to be set before the wait below, otherwise the destructor could block
    // until the whole copy is done.
    if (m_import->isImporting()) {
        m_mtpManager->setStop(true);
    }
    m_import->waitForWorker();
    // Removed after the wait, so that the import's worker can no longer write into the folder.
    m_import->removeTemporaryFolder();
    delete m_import;
    m_import = nullptr;
    delete m_listing;
    m_listing = nullptr;
    delete m_filePages;
    m_filePages = nullptr;
}

void AndroidProjectManageWidget::connectAll()
{
    connect(m_listing, &QuendaProjectListing::sigPreviewFileTransferedFinished, m_projectModel,
            &QuendaProjectInfoModel::slotPreviewFileTransferFinished, Qt::QueuedConnection);
    connect(m_listing, &QuendaProjectListing::sigNoProjects, this, &AndroidProjectManageWidget::slotNoProject,
            Qt::QueuedConnection);
    connect(m_projectView, &QUENDAProjectInfoIconView::sigItemCheckboxClicked, this,
            &AndroidProjectManageWidget::slotUpdateImportBtnStatus);
    connect(m_mtpManager, &MtpDeviceManagerBase::sigDeviceDisconnect, this,
            &AndroidProjectManageWidget::slotDeviceDisconnect, Qt::QueuedConnection);
    connect(m_selectAllPrjCheckBox, &QCheckBox::clicked, this, &AndroidProjectManageWidget::slotSelectAllPrjChecked);
    connect(m_importPrjBtn, &QPushButton::clicked, this, &AndroidProjectManageWidget::slotImportPrjBtnClicked);
    connect(m_projectReloadTipLabel, &QLabel::linkActivated, this,
            &AndroidProjectManageWidget::slotReloadProjectClicked);
    if (QuendaFilePage* media = m_filePages->filePage(quendamedia::MediaTab)) {
        connect(media->reloadTipLabel(), &QLabel::linkActivated, this,
                &AndroidProjectManageWidget::slotReloadMediaClicked);
    }
    connect(m_import, &QuendaProjectImport::sigImportEnded, this, &AndroidProjectManageWidget::onImportEnded);
    connect(m_import, &QuendaProjectImport::sigStopped, this, &AndroidProjectManageWidget::onImportStopped);
    connect(m_import, &QuendaProjectImport::sigProjectsImported, this, &AndroidProjectManageWidget::sigProjectsImported);

    connect(m_probe, &QuendaDeviceProbe::sigCheckDeviceConnected, this,
            &AndroidProjectManageWidget::sigCheckDeviceConnected);
    // Undoes the dropped mark that slotDeviceDisconnect() put on the listing. The queued
    // connection with this as context brings the call to the GUI thread.
    connect(
        m_probe, &QuendaDeviceProbe::sigCheckDeviceConnected, this,
        [this](bool found) {
            if (found) {
                m_listing->setDeviceDropped(false);
            }
        },
        Qt::QueuedConnection);
    // A reset starts from one of the two reload links, each of which puts up a loading view. On a
    // timeout the view of the current tab is ended here, which also brings back the way to try
    // again or the plain tip.
    connect(m_usbReset, &QuendaUsbReset::sigResetTimedOut, this, [this] {
        if (m_filePages->currentTab() == quendamedia::ProjectsTab) {
            slotNoProject(true);
        } else {
            m_filePages->showMediaLoaded(true);
        }
    });
}

// ---- device panel and presence

void AndroidProjectManageWidget::updateDeviceInfo()
{
    const mtp::DeviceInfo info = m_mtpManager->m_deviceInfo;
    m_deviceModelText->setText(QString::fromStdString(info.model));
    const quendapage::Gauge battery = quendapage::batteryGauge(info.batteryLevel);
    m_batteryBar->setValueText(battery.text);
    m_batteryBar->setValue(battery.value);
    const quendapage::Gauge storage = quendapage::storageGauge(info.freeGB, info.totalGB);
    m_storageBar->setValueText(storage.text);
    m_storageBar->setValue(storage.value);
    // This counts the folders in the preview directory, while slotNoProject() later replaces the
    // number with the size of the finished listing.
    m_projectSize->setText(QString::number(m_listing->previewFolderCount()));
    m_deviceSerial = QString::fromStdString(info.serialNumber);
    // A serial number overrides the model text set above with the name derived from it. Without
    // one, the reported model stays on show and the sub type keeps its last value, at first
    // kDefaultSubType.
    if (!m_deviceSerial.isEmpty()) {
        m_deviceSubType = NaloScanGlobal::deviceSubTypeFromSerial(m_deviceSerial);
        m_deviceModelText->setText(NaloScanGlobal::modelNameFromSerial(m_deviceSerial));
        m_filePages->setMeasureTabVisible(quendapage::measureTabVisible(m_deviceSubType));
    }
}

bool AndroidProjectManageWidget::isDeviceConnected() const
{
    return m_mtpManager->m_connected;
}

bool AndroidProjectManageWidget::openDevice()
{
    return m_mtpManager->registerDeviceEvents();
}

// Clears the manager's flag and nothing else; no call to close the device is made here.
void AndroidProjectManageWidget::markDeviceDisconnected()
{
    m_mtpManager->m_connected = false;
}

void AndroidProjectManageWidget::checkDeviceConnected()
{
    m_probe->checkDeviceConnected();
}

// Either hook may be empty, as both are tested before use. The stop hook runs through the
// listing's device access hook, the start hook at the end of slotDeviceDisconnect().
void AndroidProjectManageWidget::setUsbProbeHooks(std::function<void()> stop, std::function<void()> start)
{
    m_stopUsbProbe = std::move(stop);
    m_startUsbProbe = std::move(start);
}

void AndroidProjectManageWidget::setProjectsFolder(const QString& folder)
{
    m_listing->setProjectsFolder(folder);
    m_import->setProjectsFolder(folder);
}

void AndroidProjectManageWidget::setNoticeSink(std::function<void(const QString&, const QString&)> sink)
{
    m_notice = std::move(sink);
}

void AndroidProjectManageWidget::setStopQuestion(std::function<bool()> ask)
{
    m_askStop = std::move(ask);
}

void AndroidProjectManageWidget::startUsbReset()
{
    m_usbReset->start(QString::fromStdString(m_mtpManager->m_deviceInfo.serialNumber));
}

void AndroidProjectManageWidget::slotReloadProjectClicked(const QString&)
{
    showProjectsLoading();
    startUsbReset();
}

void AndroidProjectManageWidget::slotReloadMediaClicked(const QString&)
{
    m_filePages->showMediaLoading();
    startUsbReset();
}

// ---- project listing

void AndroidProjectManageWidget::reloadProjectList()
{
    // The preview directory is ensured first because slotDeviceDisconnect() clears it. The loading
    // view and the reset selection come before the load starts, so its answer in slotNoProject()
    // finds the page ready.
    m_listing->ensurePreviewDir();
    showProjectsLoading();
    resetImportState();
    // The measurement and framework rows belong to the previous listing; startMarkerRows()
    // supplies new ones once projects are found.
    m_filePages->invalidateMarkerPages();
    m_listing->startProjectListLoad();
}

void AndroidProjectManageWidget::showProjectsLoading()
{
    m_projectLoadingWidget->show();
    // slotNoProject() enables the same range of tabs again, whether or not projects were found.
    for (int tab = quendamedia::MediaTab; tab < quendamedia::kTabCount; ++tab) {
        m_filePages->tabButton(tab)->setEnabled(false);
    }
    m_selectAllPrjCheckBox->setEnabled(false);
    m_projectView->hide();
    m_noProjectWidget->hide();
    m_importPrjBtn->hide();
}

void AndroidProjectManageWidget::markImportedProjects()
{
    m_projectModel->setProjectInfoList(m_listing->markImportedProjects());
}

// Ends the loading view for a finished listing and also for a timed out USB reset. It shows the
// import button but does not enable it: that waits for a selection.
void AndroidProjectManageWidget::slotNoProject(bool noProject)
{
    m_projectSize->setText(QString::number(m_listing->projectInfos().size()));
    if (!noProject) {
        startMarkerRows();
    }
    if (noProject) {
        showNoProjectTip();
        m_noProjectWidget->show();
        m_projectView->hide();
        m_projectLoadingWidget->hide();
        m_importPrjBtn->hide();
    } else {
        m_noProjectWidget->hide();
        m_projectLoadingWidget->hide();
        m_projectView->show();
        m_importPrjBtn->show();
        m_selectAllPrjCheckBox->setEnabled(true);
    }
    for (int tab = quendamedia::MediaTab; tab < quendamedia::kTabCount; ++tab) {
        m_filePages->tabButton(tab)->setEnabled(true);
    }
}

void AndroidProjectManageWidget::startMarkerRows()
{
    // At most one job runs at a time, so m_markerRows covers all the work the destructor must wait
    // for, and an older result cannot arrive after a newer one. The wait blocks the GUI thread
    // until the earlier job is done.
    if (m_markerRows.isRunning()) {
        m_markerRows.waitForFinished();
    }
    QStringList rootFiles;
    const QString mirror = m_listing->previewDir();
    const quendaimport::ProjectNames names = m_listing->projectNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // The root file carries its folder's name: key "A1" under the mirror "/tmp/m" gives
        // "/tmp/m/A1/A1.nalo". The paths are built here so that the job works on its own copy and
        // does not touch the listing.
        rootFiles << mirror + QLatin1Char('/') + it.key() + QLatin1Char('/') + it.key() + QStringLiteral(".nalo");
    }
    m_markerRows = QtConcurrent::run([this, rootFiles] {
        QList<quendamedia::ListedRow> measurements;
        QList<quendamedia::ListedRow> frameworks;
        for (const QString& rootFile : rootFiles) {
            std::shared_ptr<nl::NaloProject> project;
            // A root file that does not open is skipped, and the remaining projects still give
            // their rows.
            if (nl::openNaloProject(rootFile.toUtf8().toStdString(), project) == 0 && project) {
                quendamedia::collectMarkerFiles(project, measurements, frameworks);
            }
        }
        // The pages are widgets and may be changed only on the GUI thread, so copies of the rows
        // are posted there. Should the page be destroyed first, Qt drops the pending call.
        QMetaObject::invokeMethod(
            this,
            [this, measurements, frameworks] {
                m_filePages->setMarkerRows(quendamedia::toModelRows(measurements),
                                           quendamedia::toModelRows(frameworks));
            },
            Qt::QueuedConnection);
    });
}

void AndroidProjectManageWidget::showNoProjectTip()
{
    const mtp::DeviceInfo& info = m_mtpManager->m_deviceInfo;
    // Which label appears depends on the storage sizes in the device record. Each branch hides the
    // other label, since an earlier call may have left it visible; the widget around them is shown
    // by the caller.
    if (quendaimport::showRetryLink(info.freeGB, info.totalGB)) {
        m_noProjectTipLabel->hide();
        m_projectReloadTipLabel->setText(quendaimport::retryLinkText());
        m_projectReloadTipLabel->show();
    } else {
        m_projectReloadTipLabel->hide();
        m_noProjectTipLabel->setText(quendaimport::noProjectText());
        m_noProjectTipLabel->show();
    }
}

// ---- selection and import

void AndroidProjectManageWidget::slotUpdateImportBtnStatus(const QModelIndex&)
{
    // Counts all rows afresh and ignores the index, which is why slotProgressBarClose() can pass
    // an empty one. With two of three rows ticked, selectionState() gets 2 and 3.
    const QList<nlPrj::ProjectInfo> rows = m_projectModel->projectInfoList();
    int checked = 0;
    for (const nlPrj::ProjectInfo& row : rows) {
        checked += row.checked ? 1 : 0;
    }
    const quendaimport::SelectionState state = quendaimport::selectionState(checked, rows.size());
    m_importPrjBtn->setEnabled(state.importEnabled);
    m_selectAllPrjCheckBox->setCheckState(state.selectAll);
}

void AndroidProjectManageWidget::slotSelectAllPrjChecked()
{
    // clicked() arrives after the box has changed, so this reads the new state. A partly checked
    // box counts as checked here, and the state returned is written back to the box below.
    const quendaimport::SelectionState state =
        quendaimport::selectAllClicked(m_selectAllPrjCheckBox->checkState() != Qt::Unchecked);
    QList<nlPrj::ProjectInfo> rows = m_projectModel->projectInfoList();
    const bool check = state.selectAll == Qt::Checked;
    for (nlPrj::ProjectInfo& row : rows) {
        row.checked = check;
    }
    m_projectModel->setProjectInfoList(rows);
    // setCheckState() does not emit clicked(), so this does not call the slot again.
    m_selectAllPrjCheckBox->setCheckState(state.selectAll);
    // With an empty list the button stays off even when the box is checked.
    m_importPrjBtn->setEnabled(state.importEnabled && !rows.isEmpty());
    m_projectView->viewport()->update();
}

// Enables the import button without regard to the selection. Callers that need another state set
// it afterwards: onImportStopped() and slotDeviceDisconnect() switch it off,
// slotProgressBarClose() counts the ticks again.
void AndroidProjectManageWidget::setProjectControlsEnabled(bool enabled)
{
    m_filePages->setTabButtonsEnabled(enabled);
    m_selectAllPrjCheckBox->setEnabled(enabled);
    m_projectView->setEnabled(enabled);
    m_importPrjBtn->setEnabled(enabled);
}

void AndroidProjectManageWidget::slotImportPrjBtnClicked()
{
    // A finished run stays on show until the next import; only a running
    // one keeps the button from starting another.
    if (m_import->isImporting() && !m_import->isFinished()) {
        return;
    }
    // One copy of the names serves both the choice of folders and start(), so the two agree even
    // if the listing changes in between.
    const quendaimport::ProjectNames names = m_listing->projectNames();
    const std::vector<std::string> folders = quendaimport::selectedFolders(m_projectModel->projectInfoList(), names);
    if (folders.empty()) {
        return;
    }
    const std::uint64_t total = quendaimport::totalBytes(folders, m_listing->projectSizes());
    const quendaimport::SpaceCheck space = m_import->checkSpace(total);
    if (space == quendaimport::SpaceCheck::NotEnough) {
        const QString title = tr("空间不足");
        const QString message = tr("当前路径存储空间不足，请前往“设置-默认保存路径”中更改路径或清理空间后重新尝试");
        if (m_notice) {
            m_notice(title, message);
        } else {
            CommonDialog box(0, 1, title, message, QString(), tr("确定"), QString(), this);
            box.setWindowFlag(Qt::Window);
            box.exec();
        }
        return;
    }
    if (space == quendaimport::SpaceCheck::Unknown) {
        // The volume's free space could not be read: the copy itself
        // reports projects that do not arrive.
        NL_WARN << "free space of the projects folder unknown, importing anyway";
    }

    // From here on the page is locked for the run. onImportEnded(), onImportStopped(),
    // slotDeviceDisconnect() and the failed start below bring the close button back.
    m_titleBar->hideCloseBtn();
    setProjectControlsEnabled(false);
    // The dialog of a finished run may still be open; it must go before the pointer is
    // overwritten.
    closeImportDialog();
    m_importProgressDialog = new QUENDACommonProcessDialog(0, tr("导入QUENDA工程"), QString(), tr("取消"), QString(), this);
    QUENDACommonProcessDialog* dialog = m_importProgressDialog;
    // The dialog deletes itself when closed. Its connections to the import end with it, and
    // m_importProgressDialog, being a QPointer, turns null instead of dangling.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QUENDACommonProcessDialog::sigCloseClick, this, &AndroidProjectManageWidget::slotProgressBarClose);
    connect(m_import, &QuendaProjectImport::sigProgressValue, dialog, &QUENDACommonProcessDialog::setValue);
    connect(m_import, &QuendaProjectImport::sigProgressBarVisible, dialog,
            &QUENDACommonProcessDialog::setProgressVisible);
    connect(m_import, &QuendaProjectImport::sigStatusText, dialog, &QUENDACommonProcessDialog::setTipText);
    connect(m_import, &QuendaProjectImport::sigItemPattern, dialog, &QUENDACommonProcessDialog::setItemFormat);
    connect(m_import, &QuendaProjectImport::sigProjectFinished, dialog,
            &QUENDACommonProcessDialog::slotTransferProjecFinished);
    connect(m_import, &QuendaProjectImport::sigAllSelectedProjectTransferedFinished, dialog,
            &QUENDACommonProcessDialog::slotSelectedProjectTransferFinished);
    dialog->setValue(0);
    // Centres the dialog by its own size: 400 x 200 on a page of 1280 x 720 gives (639, 359) minus
    // (199, 99), so (440, 260).
    dialog->move(rect().center() - dialog->rect().center());
    dialog->show();
    // Started last, when the dialog is connected and visible, so early progress is not lost. If
    // the import refuses to start, no end signal can be relied on, so the lock is undone here.
    if (!m_import->start(folders, names, total)) {
        closeImportDialog();
        m_titleBar->showCloseBtn();
        setProjectControlsEnabled(true);
    }
}

// The page controls stay off even after a complete import; slotProgressBarClose() enables them
// when the user dismisses the dialog.
void AndroidProjectManageWidget::onImportEnded(bool allArrived)
{
    if (m_importProgressDialog && allArrived) {
        m_importProgressDialog->setRightText(tr("确定"));
    }
    // When a project did not arrive the dialog keeps "取消" and the page
    // stays off until its button is used.
    m_titleBar->showCloseBtn();
    markImportedProjects();
}

void AndroidProjectManageWidget::onImportStopped()
{
    markImportedProjects();
    m_titleBar->showCloseBtn();
    setProjectControlsEnabled(true);
    // Must follow setProjectControlsEnabled(true), which has just enabled the button.
    m_importPrjBtn->setEnabled(false);
}

// The dialog's one button has two meanings. With no import under way it dismisses the dialog and
// unlocks the page; during a run it asks whether to stop, and a refusal leaves everything as it
// was.
void AndroidProjectManageWidget::slotProgressBarClose()
{
    if (m_import->isFinished() || !m_import->isImporting()) {
        closeImportDialog();
        setProjectControlsEnabled(true);
        slotUpdateImportBtnStatus(QModelIndex());
        return;
    }
    bool stop = false;
    if (m_askStop) {
        stop = m_askStop();
    } else {
        CommonDialog ask(1, 3, tr("导入QUENDA工程"), tr("点击确定将停止导入，已导入的数据请在启动页工程列表查看"), QString(),
                         tr("确定"), tr("取消"), this);
        ask.setFixedWidth(500);
        ask.setWindowFlag(Qt::Window);
        ask.setCloseBtnVisible(false);
        stop = ask.exec() == QDialog::Accepted;
    }
    if (!stop) {
        return;
    }
    // The dialog goes at once, but the controls stay locked until onImportStopped() runs.
    closeImportDialog();
    m_import->requestStop();
}

void AndroidProjectManageWidget::closeImportDialog()
{
    if (m_importProgressDialog) {
        m_importProgressDialog->close();
        // Deletion on close is deferred by Qt, so the pointer is cleared by hand to make the
        // dialog count as gone immediately. A second call then does nothing.
        m_importProgressDialog = nullptr;
    }
}

void AndroidProjectManageWidget::resetImportState()
{
    // A running import keeps its state; in that case just the selection is reset.
    if (!m_import->isImporting()) {
        m_import->resetImportState();
    }
    m_importPrjBtn->setEnabled(false);
    m_selectAllPrjCheckBox->setCheckState(Qt::Unchecked);
    QList<nlPrj::ProjectInfo> rows = m_projectModel->projectInfoList();
    bool anyChecked = false;
    for (nlPrj::ProjectInfo& row : rows) {
        anyChecked = anyChecked || row.checked;
        row.checked = false;
    }
    // The model is given a new list only if a tick was really removed, which spares the view a
    // needless refresh.
    if (anyChecked) {
        m_projectModel->setProjectInfoList(rows);
    }
}

QUENDACommonProcessDialog* AndroidProjectManageWidget::importProgressDialog() const
{
    return m_importProgressDialog;
}

QStringList AndroidProjectManageWidget::importedProjectFiles() const
{
    return m_import->importedProjectFiles();
}

// ---- removal

void AndroidProjectManageWidget::slotDeviceDisconnect()
{
    // The helpers learn of the loss before the views change and the import is told, so they can
    // stop counting on the device.
    m_listing->setDeviceDropped(true);
    m_probe->setDeviceDropped(true);
    m_usbReset->markDeviceGone();
    m_filePages->deviceDisconnected();
    m_filePages->switchTab(quendamedia::ProjectsTab);
    // A running import stops; its complete projects stay (sigStopped
    // follows once the worker has ended).
    closeImportDialog();
    m_import->deviceRemoved();
    m_titleBar->showCloseBtn();
    setProjectControlsEnabled(true);
    m_importPrjBtn->setEnabled(false);
    // Directly connected receivers run here, before the page closes and its project list is
    // cleared.
    emit sigDeviceDisconnect();
    close();
    resetImportState();
    m_listing->clearProjects();
    m_listing->clearPreviewDir();
    m_projectModel->setProjectInfoList({});
    m_projectSize->setText(QStringLiteral("0"));
    // Probing resumes last, after the data of the lost device has been cleared from the page.
    if (m_startUsbProbe) {
        m_startUsbProbe();
    }
}

// ---- show and hide

void AndroidProjectManageWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeImportButton();
}

void AndroidProjectManageWidget::hideEvent(QHideEvent* event)
{
    // Hidden, not closed: closing would delete the dialog, while a hidden one stays connected to
    // an import that is still running.
    if (m_importProgressDialog) {
        m_importProgressDialog->hide();
    }
    if (QWidget* holder = m_filePages->progressHolder()) {
        holder->hide();
    }
    QWidget::hideEvent(event);
}
