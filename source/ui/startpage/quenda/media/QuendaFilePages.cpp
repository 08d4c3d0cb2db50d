/*
 * Runs the tab bar and the stacked pages of the companion import page, and the save-as from them.
 * switchTab shows the tab's box and button and starts its load: the media page is listed from the
 * device on a worker thread, while the marker pages just wait for a short timer. A save-as picks a
 * folder, tests it, shows the progress panel, disables the controls and starts m_export, whose
 * finished signal leads to onExportFinished to restore them. m_loaded holds which pages need no
 * new load, and m_saveAsTab which page the running save-as belongs to.
 */
#include "QuendaFilePages.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "MediaFileInfoDelegate.h"
#include "MediaFileInfoModel.h"
#include "NlProgressWidget.h"
#include "QuendaFileExport.h"
#include "QuendaFilePage.h"
#include "QuendaMediaListing.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace quendamedia;

namespace {

// The measurement and framework rows are in their models already; their
// loading view only paces the page.
constexpr int kMarkerPagePaceMs = 200;

// The look of the current tab hangs on the dynamic property isChecked, not on the button's own
// checked state; switchTab sets the property and refreshes the style.
const char* const kTabSheet =
    "QPushButton { background: transparent; border: none; color: #8C8C8C; font-size: 14px;"
    " padding: 0 14px; min-height: 36px; }"
    "QPushButton[isChecked=\"true\"] { color: #FFFFFF; border-bottom: 2px solid #3A8EFF; }"
    "QPushButton:disabled { color: #4A4A4A; }";

} // namespace

QuendaFilePages::QuendaFilePages(QWidget* host, MtpDeviceManagerBase* manager)
    : QObject(host), m_host(host), m_manager(manager)
{
    for (auto& flag : m_loaded) {
        flag = false;
    }
    m_tabBar = new QWidget(host);
    m_tabBar->setObjectName(QStringLiteral("quendaTabBar"));
    m_tabBar->setStyleSheet(QString::fromLatin1(kTabSheet));
    auto* tabLayout = new QHBoxLayout(m_tabBar);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(4);
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    static const char* const tabNames[kTabCount] = {"projectTabBtn", "mediaTabBtn", "phgMeasureTabBtn",
                                                    "biFrameworkTabBtn"};
    for (int id = 0; id < kTabCount; ++id) {
        m_tabs[id] = new QPushButton(m_tabBar);
        m_tabs[id]->setObjectName(QString::fromLatin1(tabNames[id]));
        m_tabs[id]->setProperty("isChecked", false);
        // The group id is the tab number, so idClicked can go straight to switchTab.
        m_tabGroup->addButton(m_tabs[id], id);
        tabLayout->addWidget(m_tabs[id]);
    }
    tabLayout->addStretch(1);
    m_tabs[MeasureTab]->setVisible(false);
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &QuendaFilePages::switchTab);

    m_stack = new QStackedWidget(host);
    m_stack->setObjectName(QStringLiteral("quendaPageStack"));
    m_projectPlaceholder = new QWidget(m_stack);
    // Holds the first place in the stack until setProjectPage, so that the file pages added next
    // sit at the index equal to their tab number. currentTab() and switchTab() rely on that.
    m_stack->addWidget(m_projectPlaceholder);
    for (int id = MediaTab; id < kTabCount; ++id) {
        auto* page = new QuendaFilePage(m_stack);
        m_pages[id] = page;
        m_stack->addWidget(page);
        // As a child of the host the button no longer follows the page's visibility, so switchTab
        // has to show and hide it.
        page->saveAsButton()->setParent(host);
        page->saveAsButton()->hide();
        page->selectAllBox()->hide();
        connect(page->delegate(), &MediaFileInfoDelegate::sigMousePressed, this, &QuendaFilePages::onItemPressed);
        connect(page->selectAllBox(), &QCheckBox::clicked, this, &QuendaFilePages::onSelectAllClicked);
    }
    m_pages[MediaTab]->setObjectName(QStringLiteral("mediaFilePage"));
    m_pages[MeasureTab]->setObjectName(QStringLiteral("phgMeasurePage"));
    m_pages[FrameworkTab]->setObjectName(QStringLiteral("biFrameworkPage"));
    connect(m_pages[MediaTab]->saveAsButton(), &QPushButton::clicked, this, &QuendaFilePages::saveAsMedia);
    connect(m_pages[MeasureTab]->saveAsButton(), &QPushButton::clicked, this, &QuendaFilePages::saveAsMeasurements);
    connect(m_pages[FrameworkTab]->saveAsButton(), &QPushButton::clicked, this, &QuendaFilePages::saveAsFrameworks);

    m_progressHolder = new QWidget(host);
    m_progressHolder->setObjectName(QStringLiteral("mediaFileTransferingHolder"));
    auto* holderLayout = new QVBoxLayout(m_progressHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new NlProgressWidget(QString(), QString(), m_progressHolder);
    holderLayout->addWidget(m_progress);
    m_progressHolder->hide();
    connect(m_progress, &NlProgressWidget::sigClosed, this, &QuendaFilePages::cancelSaveAs);

    m_export = new QuendaFileExport(manager, this);
    connect(m_export, &QuendaFileExport::progress, this, &QuendaFilePages::onExportProgress);
    connect(m_export, &QuendaFileExport::finished, this, &QuendaFilePages::onExportFinished);

    // The folder dialog, the opening of the folder and the message box are held as callables;
    // their callers test them for empty before use.
    m_chooseFolder = [](QWidget* parent, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    };
    m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    m_message = [](QWidget* parent, const QString& title, const QString& message) {
        CommonDialog dialog(0, 1, title, message, QString(), QuendaFilePages::tr("确定"), QString(), parent);
        dialog.setWindowFlag(Qt::Window, true);
        dialog.exec();
    };

    host->installEventFilter(this);
    // Needs all widgets above to exist, as it sets their texts and then sizes the save-as buttons
    // by them.
    retranslate();
    switchTab(ProjectsTab);
}

QuendaFilePages::~QuendaFilePages()
{
    if (m_host) {
        m_host->removeEventFilter(this);
    }
    // Both workers use this and the manager, so neither may outlive this destructor: each is asked
    // to stop and then waited for.
    m_export->cancel();
    m_export->waitForFinished();
    if (m_manager) {
        // Set separately for the listing, because cancel() does not touch m_stop when no save-as
        // is running.
        m_manager->m_stop = true;
    }
    m_listing.waitForFinished();
}

QPushButton* QuendaFilePages::tabButton(int tab) const
{
    return tab >= 0 && tab < kTabCount ? m_tabs[tab] : nullptr;
}

QuendaFilePage* QuendaFilePages::filePage(int tab) const
{
    // The projects tab has no QuendaFilePage and gives nullptr like an out-of-range number, so
    // callers test the result.
    return tab >= MediaTab && tab < kTabCount ? m_pages[tab] : nullptr;
}

int QuendaFilePages::currentTab() const
{
    return m_stack->currentIndex();
}

bool QuendaFilePages::isPageLoaded(int tab) const
{
    return tab >= 0 && tab < kTabCount && m_loaded[tab];
}

void QuendaFilePages::setProjectPage(QWidget* page, QCheckBox* selectAll, QPushButton* importButton)
{
    // Read before the removal, which changes the stack's current index.
    const bool current = m_stack->currentIndex() == ProjectsTab;
    m_stack->removeWidget(m_projectPlaceholder);
    m_projectPlaceholder->deleteLater();
    // The member now refers to the real page, so a further call would take that page out and
    // delete it in turn.
    m_projectPlaceholder = page;
    m_stack->insertWidget(ProjectsTab, page);
    m_projectSelectAll = selectAll;
    m_importButton = importButton;
    if (current) {
        // Run again so that the newly given box and import button become visible and the stack
        // returns to the new page.
        switchTab(ProjectsTab);
    }
}

void QuendaFilePages::setMeasureTabVisible(bool visible)
{
    m_tabs[MeasureTab]->setVisible(visible);
}

void QuendaFilePages::setTabButtonsEnabled(bool enabled)
{
    for (QPushButton* tab : m_tabs) {
        tab->setEnabled(enabled);
    }
}

void QuendaFilePages::setPageControlsEnabled(int tab, bool enabled)
{
    setTabButtonsEnabled(enabled);
    // The tab buttons change for any tab value; just the page part is skipped when the tab has no
    // file page.
    if (QuendaFilePage* page = filePage(tab)) {
        page->setControlsEnabled(enabled);
    }
}

void QuendaFilePages::switchTab(int tab)
{
    if (tab < 0 || tab >= kTabCount) {
        return;
    }
    for (int id = 0; id < kTabCount; ++id) {
        m_tabs[id]->setProperty("isChecked", id == tab);
        // The project page's box and button are null until setProjectPage supplies them, hence the
        // tests below.
        QCheckBox* box = id == ProjectsTab ? m_projectSelectAll : m_pages[id]->selectAllBox();
        QPushButton* action = id == ProjectsTab ? m_importButton : m_pages[id]->saveAsButton();
        if (box) {
            box->setVisible(id == tab);
        }
        if (action) {
            action->setVisible(id == tab);
        }
    }
    if (tab == MediaTab) {
        m_pages[MediaTab]->saveAsButton()->setEnabled(m_pages[MediaTab]->selectAllBox()->isChecked());
        // Started before the stack changes, so the page already shows its loading view when it
        // comes to the front. A page already loaded returns at once.
        startMediaLoad();
    } else if (tab == MeasureTab) {
        startMeasureLoad();
    } else if (tab == FrameworkTab) {
        startFrameworkLoad();
    }
    for (QPushButton* button : m_tabs) {
        // Qt does not re-evaluate property selectors in a style sheet when a dynamic property
        // changes; unpolish and polish make the new isChecked value visible.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    m_stack->setCurrentIndex(tab);
}

void QuendaFilePages::showMediaLoading()
{
    m_pages[MediaTab]->showLoading();
    // The projects tab stays disabled while the listing runs. Each path out of the load must
    // therefore reach showMediaLoaded(), as the failure path without a temporary folder does.
    m_tabs[ProjectsTab]->setEnabled(false);
}

void QuendaFilePages::showMediaLoaded(bool empty)
{
    m_pages[MediaTab]->showLoaded(empty);
    m_tabs[ProjectsTab]->setEnabled(true);
}

void QuendaFilePages::startMediaLoad()
{
    // m_mediaListing keeps a second switch to this tab from starting another listing while the
    // first is still under way.
    if (m_loaded[MediaTab] || m_mediaListing || !m_manager) {
        return;
    }
    m_mediaListing = true;
    showMediaLoading();
    // QTemporaryDir deletes its folder when destroyed. Shared ownership carries it from this call
    // through the worker to m_mediaRoot, so the listed files stay on disk while the page uses
    // them.
    auto root = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/naloscan-media-XXXXXX"));
    if (!root->isValid()) {
        NL_ERROR << "[media] no temporary folder: " << root->errorString();
        // m_loaded stays false here, so the next switch to the media tab tries again.
        m_mediaListing = false;
        showMediaLoaded(true);
        return;
    }
    MtpDeviceManagerBase* manager = m_manager;
    m_listing = QtConcurrent::run([this, manager, root]() {
        MediaListing listing = listMediaFiles(*manager, root->path());
        // The worker touches no widgets; the result is queued to this object's thread, and the
        // call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, root, listing]() mutable {
                m_mediaListing = false;
                m_mediaRoot = root; // the previous listing's folder goes
                // The lambda is mutable so that the maps can be moved out of its captured listing;
                // in a const capture, std::move would quietly copy.
                m_recordingItems = std::move(listing.recordings);
                m_screenshotItems = std::move(listing.screenshots);
                QuendaFilePage* page = m_pages[MediaTab];
                page->model()->setMediaFileList(toModelRows(listing.rows));
                page->model()->sort(0, Qt::DescendingOrder);
                // Reads the rows back in sorted order and sets them again, because setRows also
                // brings the select-all box and save-as into line with them.
                page->setRows(page->rows());
                const bool empty = page->model()->rowCount() == 0;
                showMediaLoaded(empty);
                // Set for an empty listing too, so switching tabs does not ask the device again
                // until deviceDisconnected() clears the flag.
                m_loaded[MediaTab] = true;
                emit mediaListed(empty);
            },
            Qt::QueuedConnection);
    });
}

void QuendaFilePages::startMeasureLoad()
{
    startMarkerPageLoad(MeasureTab);
}

void QuendaFilePages::startFrameworkLoad()
{
    startMarkerPageLoad(FrameworkTab);
}

void QuendaFilePages::startMarkerPageLoad(int tab)
{
    if (m_loaded[tab]) {
        return;
    }
    m_pages[tab]->showLoading();
    // The tab cannot be clicked again during the wait, so clicks do not start a second timer.
    m_tabs[tab]->setEnabled(false);
    QTimer::singleShot(kMarkerPagePaceMs, this, [this, tab]() {
        // The row count is read when the timer fires, so rows set during the 200 ms still decide
        // between list and empty view.
        m_pages[tab]->showLoaded(m_pages[tab]->model()->rowCount() == 0);
        m_tabs[tab]->setEnabled(true);
        m_loaded[tab] = true;
    });
}

void QuendaFilePages::invalidateMarkerPages()
{
    // The rows stay in their models and the visible view does not change; the next switch to the
    // tab goes through the loading view again.
    m_loaded[MeasureTab] = false;
    m_loaded[FrameworkTab] = false;
}

void QuendaFilePages::setMarkerRows(const QList<MediaFileInfo>& measurements, const QList<MediaFileInfo>& frameworks)
{
    // Fills the models without choosing a view. If a page already loaded goes from empty to filled
    // or back, invalidateMarkerPages() and a new switch are needed to show the right one.
    m_pages[MeasureTab]->setRows(measurements);
    m_pages[FrameworkTab]->setRows(frameworks);
}

void QuendaFilePages::deviceDisconnected()
{
    // The listed rows stay on the page, but without these items they can no longer be exported. A
    // running save-as has its own copy of the items, and the cleared flags make the next switch to
    // the media tab list again.
    m_recordingItems.clear();
    m_screenshotItems.clear();
    for (auto& flag : m_loaded) {
        flag = false;
    }
}

void QuendaFilePages::onItemPressed(const QModelIndex& index, const QRect&, int)
{
    if (QuendaFilePage* page = filePage(currentTab())) {
        // The pressed index is taken to belong to the current page; toggleRow ignores one from
        // another page's model.
        page->toggleRow(index);
    }
}

void QuendaFilePages::onSelectAllClicked()
{
    if (QuendaFilePage* page = filePage(currentTab())) {
        page->applySelectAll();
    }
}

QString QuendaFilePages::chooseFolder()
{
    // Starts in the folder of the last save-as that got as far as its copies without being
    // cancelled, or else in the download folder. A dismissed dialog gives an empty string, which
    // callers treat as no save-as.
    const QString start = m_lastSaveAsDir.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                              : m_lastSaveAsDir;
    return m_chooseFolder ? m_chooseFolder(m_host, tr("另存为"), start) : QString();
}

bool QuendaFilePages::testWritePermission(const QString& folder) const
{
    NL_INFO << "test path write permission " << folder;
    if (!folder.isEmpty()) {
        // A file of our own: whatever the folder holds stays untouched.
        QTemporaryFile probe(folder + QStringLiteral("/.naloscan-write-test-XXXXXX"));
        // Creating a real file tests what the folder allows at this moment; QTemporaryFile removes
        // it again when probe goes out of scope.
        if (probe.open()) {
            return true;
        }
    }
    NL_INFO << "There is no permission to write!!!";
    return false;
}

void QuendaFilePages::showProgressPanel()
{
    m_progress->setValue(0);
    m_progress->setText(QString());
    // The size has to be settled before the position, which is worked out from it. Raising puts
    // the panel above the pages and buttons, its siblings in the host.
    m_progressHolder->adjustSize();
    m_progressHolder->move(centredPos(m_host->size(), m_progressHolder->size()));
    m_progressHolder->raise();
    m_progressHolder->show();
}

void QuendaFilePages::saveAsMedia()
{
    if (m_export->isRunning()) {
        return;
    }
    // Copied before the folder dialog opens, because events are still handled while it is up and
    // deviceDisconnected() could clear the maps.
    std::map<std::string, mtp::PendingItem> items = m_recordingItems;
    // insert does not replace existing keys, so if a recording and a screenshot share a name, the
    // recording is the one exported.
    items.insert(m_screenshotItems.begin(), m_screenshotItems.end());
    const QString folder = chooseFolder();
    if (folder.isEmpty() || !testWritePermission(folder)) {
        return;
    }
    // Kept until the end of the run, so onExportFinished knows which page's controls to give back.
    m_saveAsTab = MediaTab;
    showProgressPanel();
    setPageControlsEnabled(MediaTab, false);
    m_export->startMediaExport(m_pages[MediaTab]->rows(), items, folder);
}

void QuendaFilePages::saveAsMeasurements()
{
    saveAsMarkers(MeasureTab);
}

void QuendaFilePages::saveAsFrameworks()
{
    saveAsMarkers(FrameworkTab);
}

void QuendaFilePages::saveAsMarkers(int tab)
{
    if (m_export->isRunning()) {
        return;
    }
    // Disabled before the dialog, unlike for media, so the early return below has to enable the
    // controls again.
    setPageControlsEnabled(tab, false);
    const QString folder = chooseFolder();
    if (folder.isEmpty() || !testWritePermission(folder)) {
        setPageControlsEnabled(FrameworkTab, true);
        setPageControlsEnabled(MeasureTab, true);
        return;
    }
    m_saveAsTab = tab;
    showProgressPanel();
    m_export->startMarkerCopy(m_pages[tab]->rows(), folder);
}

void QuendaFilePages::cancelSaveAs()
{
    if (!m_export->isRunning()) {
        m_progressHolder->hide();
        return;
    }
    // The panel stays up with this text until the worker has really ended and onExportFinished
    // hides it.
    m_progress->setText(tr("正在取消…"));
    m_export->cancel();
}

void QuendaFilePages::onExportProgress(int done, int total)
{
    m_progress->setValue(progressPercent(done, total));
    // The first arg fills %1, so the total comes before the count done: 3 of 10 reads as 10 files,
    // 3 transferred.
    m_progress->setText(tr("共%1个文件，已传输%2个文件").arg(total).arg(done));
}

void QuendaFilePages::onExportFinished(const SaveAsResult& result)
{
    // Taken and reset before any message box opens: its event loop may let another save-as start
    // and set the member anew.
    const int tab = m_saveAsTab;
    m_saveAsTab = -1;
    m_progressHolder->hide();
    // The order decides what is reported: lack of room comes first, and a cancelled run ends
    // without a message even if some files failed before it stopped.
    if (result.outOfSpace) {
        setPageControlsEnabled(tab, true);
        if (m_message) {
            m_message(m_host, tr("空间不足"), tr("内存不足，请清理空间后重新尝试"));
        }
    } else if (result.cancelled) {
        for (int id = MediaTab; id < kTabCount; ++id) {
            setPageControlsEnabled(id, true);
        }
    } else if (result.failed > 0) {
        NL_WARN << "[save as] " << result.failed << " of " << result.total << " files not saved into "
                << result.folder;
        m_lastSaveAsDir = result.folder;
        // Opened just when something was saved: 2 failed of 5 opens the folder, 5 of 5 does not.
        // The check marks are kept in both cases.
        if (result.failed < result.total && m_openFolder) {
            m_openFolder(result.folder);
        }
        setPageControlsEnabled(tab, true);
        if (m_message) {
            m_message(m_host, tr("另存失败"),
                      tr("共%1个文件，%2个文件未能保存").arg(result.total).arg(result.failed));
        }
    } else {
        onSaveAsFinished(result.folder);
    }
    emit saveAsEnded(result);
}

void QuendaFilePages::onSaveAsFinished(const QString& folder)
{
    m_lastSaveAsDir = folder;
    if (m_openFolder) {
        m_openFolder(folder);
    }
    const int tab = currentTab();
    QuendaFilePage* page = filePage(tab);
    if (!page) {
        return;
    }
    setPageControlsEnabled(tab, true);
    // Comes after the controls are enabled, since setControlsEnabled would turn save-as on for
    // rows still checked; clearing then leaves it disabled.
    page->clearSelection();
}

void QuendaFilePages::placeActionButtons()
{
    for (int id = MediaTab; id < kTabCount; ++id) {
        QPushButton* button = m_pages[id]->saveAsButton();
        // The width follows the translated text and the position the host's size, so this runs
        // again after a language change, a show or a resize.
        const int width = actionButtonWidth(QFontMetrics(button->font()).horizontalAdvance(button->text()));
        button->setFixedSize(width, 50);
        button->move(actionButtonPos(m_host->size(), width));
        button->raise();
    }
}

void QuendaFilePages::retranslate()
{
    m_tabs[ProjectsTab]->setText(tr("工程"));
    m_tabs[MediaTab]->setText(tr("媒体文件"));
    m_tabs[MeasureTab]->setText(tr("摄影测量"));
    m_tabs[FrameworkTab]->setText(tr("全局标记点"));
    for (int id = MediaTab; id < kTabCount; ++id) {
        // The pages go first, as placeActionButtons() below measures the new button texts.
        m_pages[id]->retranslate();
    }
    m_progress->setTitle(tr("另存为"));
    placeActionButtons();
}

bool QuendaFilePages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::LanguageChange:
            retranslate();
            break;
        case QEvent::Show:
        case QEvent::Resize:
            placeActionButtons();
            break;
        default:
            break;
        }
    }
    // The host's events are watched but not consumed, so the host still handles them itself.
    return QObject::eventFilter(watched, event);
}
