#pragma once

#include "MediaFileInfo.h"
#include "MtpRecords.h"
#include "QuendaMediaRules.h"

#include <QFuture>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class MtpDeviceManagerBase;
class NlProgressWidget;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class QuendaFileExport;
class QuendaFilePage;

// The tabs and file pages of the companion import page: four tab buttons
// (projects, media files, measurements, frameworks) over one page stack,
// the three file pages with their loading, empty and list views, the media
// listing from the device, and the save-as of chosen files with its
// progress panel, cancel and completion.
//
// The import page owns it (host: the import page itself), puts tabBar() and
// pageStack() into its layout, hands over its projects page, and forwards
// the device's removal and the marker rows of its project listing. Lives
// on the GUI thread; only invalidateMarkerPages may be called elsewhere.
class QuendaFilePages : public QObject
{
    Q_OBJECT

public:
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    using FolderOpener = std::function<void(const QString& folder)>;
    using MessageSink = std::function<void(QWidget* parent, const QString& title, const QString& message)>;

    QuendaFilePages(QWidget* host, MtpDeviceManagerBase* manager);
    ~QuendaFilePages() override;

    QWidget* tabBar() const { return m_tabBar; }
    QPushButton* tabButton(int tab) const;
    QButtonGroup* tabGroup() const { return m_tabGroup; }
    QStackedWidget* pageStack() const { return m_stack; }
    // The file page of MediaTab, MeasureTab or FrameworkTab; null otherwise.
    QuendaFilePage* filePage(int tab) const;
    NlProgressWidget* progressPanel() const { return m_progress; }
    QWidget* progressHolder() const { return m_progressHolder; }
    QuendaFileExport* exporter() const { return m_export; }
    int currentTab() const;
    QString lastSaveAsFolder() const { return m_lastSaveAsDir; }
    bool isMediaLoaded() const { return m_loaded[quendamedia::MediaTab]; }
    bool isPageLoaded(int tab) const;

    // The projects page (page 0) with its select-all box and import button;
    // the tab switch shows and hides the two with the page.
    void setProjectPage(QWidget* page, QCheckBox* selectAll, QPushButton* importButton);

    // Replacements for the folder dialog, the file browser and the message
    // box (tests; defaults: QFileDialog, QDesktopServices, CommonDialog).
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }
    void setMessageSink(MessageSink sink) { m_message = std::move(sink); }

    // The measurement tab is offered only for devices that make
    // measurements.
    void setMeasureTabVisible(bool visible);
    // The tabs and the controls of the projects page, as the import page
    // enables them around its own work.
    void setTabButtonsEnabled(bool enabled);
    // The controls of one file page and the tab buttons.
    void setPageControlsEnabled(int tab, bool enabled);

    // Any thread: the measurement and framework pages load again on their
    // next visit (a project listing has begun).
    void invalidateMarkerPages();
    // The rows of a project listing; the two pages keep their order.
    void setMarkerRows(const QList<MediaFileInfo>& measurements, const QList<MediaFileInfo>& frameworks);

    // The save-as buttons at the window's bottom corner (at construction,
    // on show, resize and language change).
    void placeActionButtons();
    void retranslate();

public slots:
    // The tab with this id becomes current; a file page not loaded yet loads.
    void switchTab(int tab);
    void startMediaLoad();
    void startMeasureLoad();
    void startFrameworkLoad();
    // The media page's loading view (also while the device's USB mode is
    // being reset) and its loaded state.
    void showMediaLoading();
    void showMediaLoaded(bool empty);
    // A press on a card of the current file page.
    void onItemPressed(const QModelIndex& index, const QRect& rect = QRect(), int area = 0);
    // A click on the current file page's select-all box.
    void onSelectAllClicked();
    void saveAsMedia();
    void saveAsMeasurements();
    void saveAsFrameworks();
    // The progress panel's close: asks the running save-as to stop; the
    // controls come back when it has ended. Returns at once.
    void cancelSaveAs();
    // The device went away: every file page loads again on its next visit.
    void deviceDisconnected();

signals:
    // A media listing has been shown (empty: no files).
    void mediaListed(bool empty);
    // A save-as has ended, whatever its outcome.
    void saveAsEnded(const quendamedia::SaveAsResult& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startMarkerPageLoad(int tab);
    void saveAsMarkers(int tab);
    bool testWritePermission(const QString& folder) const;
    QString chooseFolder();
    void showProgressPanel();
    void onExportProgress(int done, int total);
    void onExportFinished(const quendamedia::SaveAsResult& result);
    void onSaveAsFinished(const QString& folder);

    QWidget* m_host = nullptr;
    MtpDeviceManagerBase* m_manager = nullptr;
    QWidget* m_tabBar = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    std::array<QPushButton*, quendamedia::kTabCount> m_tabs{};
    QStackedWidget* m_stack = nullptr;
    QWidget* m_projectPlaceholder = nullptr;
    std::array<QuendaFilePage*, quendamedia::kTabCount> m_pages{};
    QCheckBox* m_projectSelectAll = nullptr;
    QPushButton* m_importButton = nullptr;
    QWidget* m_progressHolder = nullptr;
    NlProgressWidget* m_progress = nullptr;
    QuendaFileExport* m_export = nullptr;

    std::array<std::atomic<bool>, quendamedia::kTabCount> m_loaded{};
    bool m_mediaListing = false;
    QFuture<void> m_listing;
    std::shared_ptr<QTemporaryDir> m_mediaRoot; // holds the listed thumbnails and screenshots
    std::map<std::string, mtp::PendingItem> m_recordingItems;
    std::map<std::string, mtp::PendingItem> m_screenshotItems;
    QString m_lastSaveAsDir;
    int m_saveAsTab = -1;

    FolderChooser m_chooseFolder;
    FolderOpener m_openFolder;
    MessageSink m_message;
};
