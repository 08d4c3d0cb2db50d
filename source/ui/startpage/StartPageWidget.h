#pragma once

#include "BaseWidget.h"
#include "StartPageRules.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class ExampleDataDownloader;
class IconButton;
class NlUsbToast;
class ProjectInfoIconView;
class ProjectInfoModel;
class ProjectInfoTableView;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuWidget;
class QMovie;
class QNetworkAccessManager;
class QPushButton;
class QTimer;
class QVBoxLayout;
class StartPageServices;
class QWidgetAction;
class SwitchButton;
class TutorialWidget;
class WidgetTitleBar;

// The program's home window: a frameless page with a title bar, a left
// column (home, learn and contact tabs, the survey box, the calibration
// entry and date), the device panel that follows the scanner, the
// new-project tile, the recent projects, and the learning and support
// pages. Everything outside the page (main window, scanner, update
// services, other parts' dialogs) is reached through StartPageServices.
//
// The page's operations are spread over files by concern:
// StartPageWidget.cpp (construction, connections, opening projects),
// StartPageWidgetLayout.cpp (the builders and the texts),
// StartPageWidgetProjects.cpp (the recent projects: views, checks, delete
// bar, menu, rename, delete and the example project's data),
// StartPageWidgetWindow.cpp (size, maximise, grip, mask, tabs, events),
// StartPageWidgetDevice.cpp (device panel and prompts) and
// StartPageWidgetEntries.cpp (new scan, settings, calibration, contact,
// benchmark, the hand-over to the main window).
class StartPageWidget : public BaseWidget
{
    Q_OBJECT

public:
    // The firmware check last received, kept while it cannot be shown.
    struct PendingFirmwareCheck
    {
        QString serial;
        QString targetVersion;
        QString otaUrl;
        QString versionDesc;
        bool hasNewVersion = false;
    };

    // services: what the page reaches outside itself; the page takes it
    // over (null: a page without main window, scanner or dialogs).
    explicit StartPageWidget(StartPageServices* services = nullptr, QWidget* parent = nullptr);
    ~StartPageWidget() override;

    // Replaces the services (the page takes the new object over, the old
    // one goes), connects their signals and hands them what the page
    // settled at construction (parameter folder, acceleration text).
    void setServices(StartPageServices* services);
    StartPageServices* services() const { return m_services; }

    // Acts only while the page is visible and no modal window is open:
    // a path that fails the check goes to the end of the recent list; one
    // that passes brings up the main window, hides the page and is opened
    // 100 ms later (back to the page when that fails). Always false.
    bool openDocument(const QString& path);

    // Renames a project's folder and root file to newName (newPath: the new
    // root file). All or nothing: a step that fails undoes the ones before
    // it, and the recent list changes only on success.
    bool renameProject(const QString& oldPath, QString newName, QString& newPath);

    // The recent projects.
    ProjectInfoModel* projectModel() const { return m_model; }
    ProjectInfoIconView* iconView() const { return m_iconView; }
    ProjectInfoTableView* tableView() const { return m_tableView; }
    int viewMode() const { return m_viewMode; }
    ExampleDataDownloader* exampleDownloader() const { return m_exampleDownloader; }
    QMenu* projectMenu() const { return m_projectMenu; }

    startpage::ScannerPanelState panelState() const { return m_panelState; }
    const PendingFirmwareCheck& pendingFirmwareCheck() const { return m_pendingFirmware; }
    bool scanPromptArmed() const { return m_scanPromptArmed; }
    bool promptBusy() const { return m_promptBusy.load(); }
    NlUsbToast* usbToast() const { return m_usbToast; }

    // Places the USB notice centred, 24 pixels above the page's bottom.
    void positionUsbToast();
    // Moves the page to the centre of its screen's available area.
    void centerOnScreen();

public slots:
    void slotScreenClose();
    void slotScreenMaxOrNormal(bool fullScreen);
    void slotScreenHide();
    void slotSettingBtnClicked();
    void slotFeedbackBtnClicked();
    void slotcontactBtnClicked();
    void slotCalibrationBtnClicked();
    void slotNewScanBtnClicked();
    void slotShowDevSetView();
    void slotShowBenchmarkDialog();
    void slotEnterMainWidget();
    void slotReturnStartHome(bool reload);

    void slotScannerConnectting(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void slotScannerConnect(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void slotScannerDisconnect(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void slotScannerUnSupport(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void slotScannerRestart();
    void slotFirmwareUpgradeChecked(bool hasNewVersion, QString serial, QString targetVersion, QString otaUrl,
                                    QString versionDesc);
    void slotCheckNaloVersion(QString url);
    void slotContinueOtaUpgrade();
    void slotExitOtaUpgrade();
    void slotPostFailOtaUpgrade();

    // Recent projects.
    void slotListModeSwitchBtnClicked();
    void slotIconModeSwitchBtnClicked();
    void slotPrjCheckboxClicked(QModelIndex index);
    void slotPrjMoreBtnClicked(QModelIndex index);
    void slotPrjDeleteBtnClicked(QModelIndex index);
    void slotPrjDoubleClicked(QModelIndex index);
    void slotPrjNameChanged(QModelIndex index, QString name);
    void slotPrjDownloadClicked(QModelIndex index);
    void slotAllPrjCheckboxClicked();
    void slotPrjDelBarDeleteBtnClicked();
    void slotPrjTableViewSortChanged(int logicalIndex, Qt::SortOrder order);
    void slotMenuOpenProjectClicked();
    void slotMenuOpenPrjDirClicked();
    void slotMenuRenameClicked();
    void slotMenuDeleteClicked();
    void slotProjectNotSupported();
    void slotProjectNotSupported2();

    // Imports: from the phone (the pairing dialog's phone mode) and from
    // the companion scanner over USB (its earlier import's projects are
    // taken over first, then its page opens).
    void slotPhoneImportBtnClicked();
    void slotProjectShared(QString folder);
    void slotQUENDAImportBtnClicked();

signals:
    // The page handed over to the main window.
    void sigResetStateBar();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- construction and connections (StartPageWidget.cpp)
    void initConnect();
    void connectServices();
    void applyAcceleration();

    // ---- builders and texts (StartPageWidgetLayout.cpp)
    void buildWindow();
    QWidget* buildLeftColumn();
    QWidget* buildTabRow(QVBoxLayout* column, SwitchButton*& button, QLabel*& icon, QLabel*& text,
                         const QString& name);
    QWidget* buildContent();
    void buildDevicePanel();
    void buildNewProjectTile();
    void buildProjectsPanel();
    void buildDeleteBar();
    void buildProjectMenu();
    // The learning and support pages again, for the current language.
    void reloadLocalPages();
    void retranslate();
    QString pleaseConnectHtml() const;
    void setCalibrationButtonText();

    // ---- tabs (StartPageWidgetWindow.cpp)
    void showTab(startpage::Tab tab);
    void recordScanPromptShown();

    // ---- recent projects (StartPageWidgetProjects.cpp)
    void setViewMode(int mode);
    void setEmptyState(bool empty);
    void updateProjectCount();
    void updateDeleteBar();
    void setDeleteBarState(int checkState);
    void syncAllCheckState();
    int checkedRowCount() const;
    void repaintProjects();
    // The row whose root file is path (exact), or an invalid index.
    QModelIndex rowOfPath(const QString& path) const;
    QString rowPath(const QModelIndex& index) const;
    void openProjectAt(const QString& path);
    // False when the project stayed (the trash failed, or the user kept
    // it); the row then stays too.
    bool deleteProjectAt(const QModelIndex& index);
    bool moveProjectToTrash(const QString& rootFilePath);
    void onExampleProgress(const QString& path, double fraction);
    void onExampleFinished(const QString& path, bool fromProgram);
    void onExampleFailed(const QString& path, int failure, const QString& message);
    void setRowDownload(const QString& path, float progress, const bool* needsDownload);
    // The count, the empty state and the line naming the projects without
    // a scan, from the model.
    void refreshProjectsHeader();
    void slotUnscannedLinkActivated(const QString& link);

    // ---- device panel (StartPageWidgetDevice.cpp)
    void showNotConnected();
    void showConnected(const QString& modelName, const QString& connectionText, const QString& picturePath);
    void applyPanelView();
    void updateCalibrationDateLabel();
    void checkGyroCalibration(QWidget* parent, const QString& serial);
    void stopConnectedTimer();

    StartPageServices* m_services = nullptr;

    // Window.
    QVBoxLayout* m_mainLayout = nullptr;
    WidgetTitleBar* m_titleBar = nullptr;
    QWidget* m_leftColumn = nullptr;
    QWidget* m_content = nullptr;
    bool m_resizing = false;

    // Left column.
    SwitchButton* m_homeIconBtn = nullptr;
    SwitchButton* m_homelearnBtn = nullptr;
    SwitchButton* m_contactIconBtn = nullptr;
    QLabel* m_homeIconLabel = nullptr;
    QLabel* m_learnIconLabel = nullptr;
    QLabel* m_contactIconLabel = nullptr;
    QLabel* m_homeTextLabel = nullptr;
    QLabel* m_learnTextLabel = nullptr;
    QLabel* m_contactTextLabel = nullptr;
    QLabel* m_learnNewTip = nullptr;
    QWidget* m_guideBox = nullptr;
    TutorialWidget* m_guideView = nullptr;
    QPushButton* m_langtBtn = nullptr;
    QPushButton* m_scannerCaliBtn = nullptr;
    QLabel* m_calibrationDateLabel = nullptr;

    // Content.
    QWidget* m_devicePanel = nullptr;
    QWidget* m_newProjectTile = nullptr;
    QWidget* m_projectsPanel = nullptr;
    TutorialWidget* m_learnPage = nullptr;
    TutorialWidget* m_supportPage = nullptr;
    QString m_learnFile;
    bool m_pagesLoaded = false;

    // Device panel.
    QLabel* m_startConnectTip = nullptr;
    QLabel* m_startConnectIcon = nullptr;
    QLabel* m_pleaseConnectText = nullptr;
    QLabel* m_waitLabel = nullptr;
    QLabel* m_startDevText = nullptr;
    QLabel* m_startWayText = nullptr;
    IconButton* m_startScannerSetBtn = nullptr;
    QLabel* m_startDeviceIcon = nullptr;
    QMovie* m_loadingMovie = nullptr;

    // New-project tile.
    QLabel* m_colorBlockIcon = nullptr;
    IconButton* m_startNewScan = nullptr;

    // Recent projects.
    QLabel* m_projectTitleLabel = nullptr;
    QLabel* m_projectCountLabel = nullptr;
    QPushButton* m_phoneImportBtn = nullptr;
    QPushButton* m_quendaImportBtn = nullptr;
    QLabel* m_unscannedLabel = nullptr;
    QPushButton* m_listModeBtn = nullptr;
    QPushButton* m_iconModeBtn = nullptr;
    ProjectInfoIconView* m_iconView = nullptr;
    ProjectInfoTableView* m_tableView = nullptr;
    ProjectInfoModel* m_model = nullptr;
    int m_viewMode = startpage::kGridMode;
    QWidget* m_emptyTile = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_deleteBar = nullptr;
    QHBoxLayout* m_deleteBarLayout = nullptr;
    QCheckBox* m_deleteBarCheckbox = nullptr;
    QPushButton* m_deleteBarButton = nullptr;
    QMenu* m_projectMenu = nullptr;
    QList<QWidgetAction*> m_projectMenuActions;
    QList<QMenuWidget*> m_projectMenuRows;
    QPersistentModelIndex m_menuIndex;
    ExampleDataDownloader* m_exampleDownloader = nullptr;

    NlUsbToast* m_usbToast = nullptr;
    QNetworkAccessManager* m_networkManager = nullptr;

    // Device panel state.
    startpage::ScannerPanelState m_panelState = startpage::PanelUnset;
    int m_deviceSeries = 0;
    int m_connectMode = 0;
    QString m_modelName;
    QString m_connectionText;
    QString m_calibrationDateText = QStringLiteral("--");
    std::unique_ptr<QTimer> m_connectedTimer;
    bool m_scanPromptArmed = false;
    std::atomic<bool> m_promptBusy{false};
    PendingFirmwareCheck m_pendingFirmware;
    bool m_unsupportedShowing = false;
    bool m_openingProject = false;
};
