#pragma once

#include "ProjectInfo.h"

#include <QFuture>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DeviceProgressBar;
class MtpDeviceManagerBase;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QUENDACommonProcessDialog;
class QUENDAProjectInfoIconView;
class QVBoxLayout;
class QuendaDeviceProbe;
class QuendaFilePages;
class QuendaProjectImport;
class QuendaProjectInfoModel;
class QuendaProjectListing;
class QuendaUsbReset;
class WidgetTitleBar;

// The companion import page: a frameless application-modal window of
// 1280 x 720 with the companion scanner's device panel on the left (model,
// number of projects, storage and battery gauges) and, on the right, the
// tabs of its projects, media files, measurements and marker frameworks.
//
// The page creates the transfer manager with the constructor's argument as
// its Qt parent; the page itself has no parent. Destroy the page before
// that parent goes: the page's workers (listing, import, save-as, probe,
// USB reset) end in its destructor while the manager still exists.
// Closing the page only hides it.
class AndroidProjectManageWidget : public QWidget
{
    Q_OBJECT

public:
    // companionFolder: where simulated companions are described (empty:
    // none besides the real device).
    explicit AndroidProjectManageWidget(QWidget* parent, const QString& companionFolder = QString());
    ~AndroidProjectManageWidget() override;

    // Fills the device panel from the manager's device record.
    void updateDeviceInfo();
    void retranslateUi();

    // Device presence: the manager holds a device; register for the open
    // device's removal and read its record; forget the device.
    bool isDeviceConnected() const;
    bool openDevice();
    void markDeviceDisconnected();
    // Starts a probe job (its answer comes as sigCheckDeviceConnected).
    void checkDeviceConnected();

    // The project listing: the loading view, then a fresh listing.
    void reloadProjectList();
    void showProjectsLoading();
    // The imported marks again from the projects folder.
    void markImportedProjects();
    // Back to idle after an import (the start page took its projects).
    void resetImportState();
    // Root files of the projects the last import brought in completely.
    QStringList importedProjectFiles() const;

    // The scanners' USB probing is paused while the companion is read and
    // resumed once it went (the camera manager's, set by the main window).
    void setUsbProbeHooks(std::function<void()> stop, std::function<void()> start);
    // The local projects folder (default: the configured save path).
    void setProjectsFolder(const QString& folder);

    MtpDeviceManagerBase* deviceManager() const { return m_mtpManager; }
    QuendaProjectListing* listing() const { return m_listing; }
    QuendaProjectImport* importer() const { return m_import; }
    QuendaFilePages* filePages() const { return m_filePages; }
    QuendaProjectInfoModel* projectModel() const { return m_projectModel; }
    QUENDAProjectInfoIconView* projectView() const { return m_projectView; }
    QUENDACommonProcessDialog* importProgressDialog() const;
    QPushButton* importButton() const { return m_importPrjBtn; }
    QCheckBox* selectAllProjectsBox() const { return m_selectAllPrjCheckBox; }
    DeviceProgressBar* storageBar() const { return m_storageBar; }
    DeviceProgressBar* batteryBar() const { return m_batteryBar; }
    int deviceSubType() const { return m_deviceSubType; }

    // Replaces the questions the page asks (tests): the "空间不足" notice
    // and the stop question (true: stop).
    void setNoticeSink(std::function<void(const QString& title, const QString& message)> sink);
    void setStopQuestion(std::function<bool()> ask);

signals:
    // Projects of an import are in the projects folder (root files).
    void sigProjectsImported(QStringList rootFiles);
    // The companion went away (after the page handled it).
    void sigDeviceDisconnect();
    // A probe's answer, on the probe's pool thread: connect it queued.
    void sigCheckDeviceConnected(bool found);

public slots:
    void slotImportPrjBtnClicked();
    void slotSelectAllPrjChecked();
    void slotUpdateImportBtnStatus(const QModelIndex& index);
    void slotNoProject(bool noProject);
    void slotDeviceDisconnect();
    void slotReloadProjectClicked(const QString& link);
    void slotReloadMediaClicked(const QString& link);
    void slotProgressBarClose();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void buildDevicePanel();
    QWidget* buildProjectPage();
    void connectAll();
    void placeImportButton();
    void showNoProjectTip();
    void setProjectControlsEnabled(bool enabled);
    void startUsbReset();
    void onImportEnded(bool allArrived);
    void onImportStopped();
    void closeImportDialog();
    // The measurement and framework rows of the listed projects, read from
    // their mirrored root files off the GUI thread.
    void startMarkerRows();

    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_bodyLayout = nullptr;
    WidgetTitleBar* m_titleBar = nullptr;
    QWidget* m_deviceInfoWidget = nullptr;
    QLabel* m_deviceNameLabel = nullptr;
    QLabel* m_deviceModelLabel = nullptr;
    QLabel* m_deviceModelText = nullptr;
    QLabel* m_projectSizeLabel = nullptr;
    QLabel* m_projectSize = nullptr;
    DeviceProgressBar* m_storageBar = nullptr;
    DeviceProgressBar* m_batteryBar = nullptr;
    QLabel* m_devicePicture = nullptr;
    QWidget* m_tabAreaWidget = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_projectPage = nullptr;
    QUENDAProjectInfoIconView* m_projectView = nullptr;
    QuendaProjectInfoModel* m_projectModel = nullptr;
    QWidget* m_noProjectWidget = nullptr;
    QLabel* m_noProjectTipLabel = nullptr;
    QLabel* m_projectReloadTipLabel = nullptr;
    QWidget* m_projectLoadingWidget = nullptr;
    QLabel* m_projectLoadingTipLabel = nullptr;
    QCheckBox* m_selectAllPrjCheckBox = nullptr;
    QPushButton* m_importPrjBtn = nullptr;
    QPointer<QUENDACommonProcessDialog> m_importProgressDialog;

    MtpDeviceManagerBase* m_mtpManager = nullptr;
    QuendaFilePages* m_filePages = nullptr;
    QuendaProjectListing* m_listing = nullptr;
    QuendaProjectImport* m_import = nullptr;
    QuendaDeviceProbe* m_probe = nullptr;
    QuendaUsbReset* m_usbReset = nullptr;

    QFuture<void> m_markerRows;
    QString m_deviceSerial;
    int m_deviceSubType;
    std::function<void()> m_stopUsbProbe;
    std::function<void()> m_startUsbProbe;
    std::function<void(const QString&, const QString&)> m_notice;
    std::function<bool()> m_askStop;
};
