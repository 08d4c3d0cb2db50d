#pragma once

#include "CameraManager.h"

#include <QFrame>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <memory>

class CameraDataShow;
class GuideTip;
class NlDialog;
class QButtonGroup;
class QDoubleSpinBox;
class QEvent;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class ScanManager;

namespace nl {
class NaloProject;
}

// The narrow panel of the scan work mode that shows the live depth image of
// the connected scanner and carries the depth-camera controls: exposure
// index with automatic exposure, exposure time, laser and fill-light
// luminance, light flash, the near/far camera, frame rotation and digital
// zoom. It reaches the scanner only through the camera manager, keeps its
// choices in the open project's scan scene and follows the scan manager's
// state. What it asks of the main window and its main view goes out as
// signals; the owner connects them.
class DepthCameraView : public QFrame
{
    Q_OBJECT
    friend class DepthCameraViewTestPeer;

public:
    // width: the fixed width; height is not used. The scan manager gives the
    // camera manager, the projects and the dialog parent.
    DepthCameraView(ScanManager* scanManager, int width, int height, QWidget* parent = nullptr);
    ~DepthCameraView() override;

    // Scanner keys and shortcuts: one exposure step up (> 0) or down.
    void adjustExposureByKey(int step);
    // Scan-settings files: the view's choices in and out.
    void saveCameraSettings(QMap<QString, QVariant>& settings) const;
    void loadCameraSettings(const QMap<QString, QVariant>& settings);
    // The scan panel is entered: exposure, zoom and rotation from the project.
    void loadSettingsFromProject();
    // The light-flash conditions may have changed.
    void scheduleParamRefresh();
    // While paused the frame display drops incoming pictures.
    void setImageUpdatePaused(bool paused);

    // Read-backs for the owner and tests.
    bool isConnected() const { return m_connected.load(); }
    int deviceSeries() const { return m_deviceSeries; }
    int farNearState() const { return m_farNearState; }
    bool isAutoExposure() const;
    bool isRotated() const;
    CameraDataShow* frameDisplay() const { return m_frameDisplay; }

signals:
    void sigKeyTip(QString text);
    void sigSwitchCameraSatrt();
    void sigSwitchCameraFinish(bool ok);
    void sigUpdataScanParam();
    void sigFrameRotationChanged();
    void sigCameraZoomChanged(float factor);
    void sigUpdateGrayFactor(int index);
    // For the main view container: its near/far label (true = near) and
    // whether the depth view overlay is active.
    void sigCameraSceneState(bool nearCamera);
    void sigDepthViewActive(bool active);

public slots:
    void slotScannerConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerDisconnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotSetDepthROIRect(QRect rect, int width, int height);
    void slotSaveDepthExposureValue(int value);
    void slotExposureSliderActionTriggered(int action);
    void slotAutoExposureBtnClicked();
    void slotExposureSliderValueChanged(int index);
    void slotExposureSpinBoxValChanged(double value);
    void slotLaserLuminanceReadTimeout();
    void slotRealExposureSliderValueChanged(int value);
    void slotRealExposureSpinBoxValChanged(double value);
    void slotLaserLuminanceSliderValueChanged(int value);
    void slotLaserLuminanceSpinBoxValChanged(double value);
    void slotFLLuminanceSliderValueChanged(int value);
    void slotFLLuminanceSpinBoxValChanged(double value);
    void slotLightFlashBtnClicked();
    void slotDepthGainChanged(bool up);
    void slotDepthGainIndexChanged(float index);
    void slotScaleBtnChanged(int id);
    // The main view's near/far button (true = near camera).
    void slotCameraSceneSwitchBtnClicked(bool nearCamera);
    void slotScanStateChanged(int oldState, int newState);
    void slotCheckDigitalGuidTimeout();
    void slotRelayoutDepthSetting();
    void slotDisplayFullFrameL(QPixmap picture);
    void slotDisplayFullFrameR(QPixmap picture);
    void slotUpdateScanParamFinished();
    void slotSetDepthCameraGain(int value);
    void slotRotationBtnClicked(bool emitSignal);
    void slotRotationBtnClicked();
    void slotSetLaserLuminance(int luminance);
    void slotSetScaleBtnVisible(bool visible);
    void slotChangeExposureRange();
    void slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1, int ln, int steps);
    void slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1, int ln);
    void slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1);
    void slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight);
    void slotChangeDepthSettingsStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A setting row: title label, slider and spin box.
    struct SettingRow
    {
        QWidget* holder = nullptr;
        QWidget* titleWidget = nullptr;
        QLabel* title = nullptr;
        QLabel* keyMark = nullptr;
        QSlider* slider = nullptr;
        QDoubleSpinBox* spin = nullptr;
        QGridLayout* grid = nullptr;
    };

    // ---- structure and wiring ----
    void initUi();
    // The slider and its number box of a setting row.
    void addSliderAndSpin(SettingRow& row);
    SettingRow makeGridRow(const QString& title);
    SettingRow makeLineRow(const QString& title);
    void initScaleBar();
    void initConnections();
    void retranslateUi();
    QString headerText() const;
    void onScannerConnected(const QString& serial);
    void connectSmallDisplay(bool on);
    void showFullFrame();
    void closeFullFrame();
    void setFullFrameLabel(QLabel* label, const QPixmap& picture);
    int cameraScanMode() const;
    std::shared_ptr<nl::NaloProject> project() const;
    QWidget* dialogParent() const;
    static void repolish(QWidget* widget);

    // ---- exposure and gain ----
    void initExposureRange();
    void initRealExposureRange();
    bool usesGainTable() const;
    void applyGainIndex(int index);
    void setIrLuminanceForGain(int index, double x);
    void setAutoExposure(bool on);
    void setAutoExposureUi(bool on);
    void setExposureIndexFromDevice(float index);
    void writeGain(float gain, int index);

    // ---- lights and near/far ----
    void initLaserRange();
    void initFillLightRange();
    void setLaserVisible(bool visible);
    void setFillLightVisible(bool visible);
    void adjustLaserByKey(int step);
    void updateLightFlashAvailability();
    void applyLightFlash();
    void setLightFlash(bool on);
    void setLightFlashButtonState(bool on);
    void readFarNearState();
    // A light-control record (light, command, luminance); the device's answer.
    std::int32_t writeLightControl(int light, int command, int luminance);
    void storeFarNearState(int state);
    // The worker's part of a near/far switch.
    bool switchFarNearTask(bool nearCamera);
    // Sets the hand-over flag, emits through raise and waits for the scan
    // panel's answer; false (logged, shown) on time-out.
    bool waitForScanParamUpdate(const std::function<void()>& raise);

    // ---- rotation and zoom ----
    void restoreRotation();
    void applyRotation(bool rotated);
    void applyDeviceRotation(bool rotated);
    void applyFrameRotation(bool rotated, bool emitSignal);
    void saveRotationState(bool rotated);
    void setRotationButtonState(bool rotated);
    float selectScaleButton(int id);
    void restoreFrameScale();
    void setFrameScale(float factor, bool withDialog);
    void setDigitalZoom(float factor);
    bool zoomTask(float factor, bool handOver);
    void showDigitalZoomGuide(int x, int y);
    void repolishScaleButtons();

    ScanManager* m_scanManager = nullptr;
    CameraManager* m_camera = nullptr;

    int m_deviceSeries = 0;
    int m_deviceSubType = 0;
    std::atomic<bool> m_connected{false};
    int m_farNearState = -1;
    // Last state the scan manager announced.
    int m_scanState = 0;
    bool m_lightFlashOffered = false;
    bool m_exposureTouched = false;
    std::atomic<bool> m_waitParamUpdate{false};
    QPointer<GuideTip> m_guideTip;
    QTimer m_laserReadTimer;
    QTimer m_digitalGuideTimer;
    int m_l1 = -1;
    int m_ln = -1;
    int m_gainSteps = 10;
    QString m_firmware;
    // Zoom factor when there is no camera manager.
    float m_frameScale = 1.0f;
    int m_fullFrameCounterL = 1;
    int m_fullFrameCounterR = 1;

    QWidget* m_content = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerLabel = nullptr;
    QWidget* m_lightFlashHolder = nullptr;
    QPushButton* m_lightFlashBtn = nullptr;
    QPushButton* m_rotationBtn = nullptr;
    QPushButton* m_fullImageBtn = nullptr;
    QWidget* m_settingHolder = nullptr;
    QGridLayout* m_settingGrid = nullptr;
    QWidget* m_autoHolder = nullptr;
    QPushButton* m_autoBtn = nullptr;
    SettingRow m_exposureRow;
    SettingRow m_realExposureRow;
    SettingRow m_laserRow;
    SettingRow m_fillLightRow;
    CameraDataShow* m_frameDisplay = nullptr;
    QWidget* m_scaleBar = nullptr;
    QPushButton* m_scaleBtn1 = nullptr;
    QPushButton* m_scaleBtn1p5 = nullptr;
    QPushButton* m_scaleBtn2 = nullptr;
    QButtonGroup* m_scaleGroup = nullptr;
    QLabel* m_titleLabel = nullptr;
    NlDialog* m_fullFrameDialog = nullptr;
    QLabel* m_fullFrameLeft = nullptr;
    QLabel* m_fullFrameRight = nullptr;
};
