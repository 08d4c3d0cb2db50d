#pragma once

#include "CameraManager.h"

#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>

class CameraDataShow;
class NaloProjectManager;
class QAction;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace nl {
class NaloProject;
struct PropertyValue;
} // namespace nl

// The colour camera panel of the scan work mode: the live colour picture
// with a metering rectangle, the exposure (manual or automatic), the white
// balance (manual or automatic, where the firmware has it) and the fill
// light. Every setting is a property write through the camera manager; the
// automatic values are read back on the global pool every 3 s while the
// panel is visible and mirrored into the controls. The user's choices are
// kept in the open work project and in the scan-settings map of the window.
//
// Threads: the GUI thread, except the read and luminance tasks, which only
// call the camera manager and hand their results back through a guard, so
// a panel destroyed meanwhile is never touched.
class RgbCameraView : public QFrame
{
    Q_OBJECT

public:
    // Reads a colour-camera property for the pool tasks (the camera manager's
    // getProperty on the scanner by default).
    using PropertyReader = std::function<std::int32_t(int stream, int property, nl::PropertyValue& value)>;

    // width fixes the panel's width; the height is not used.
    RgbCameraView(CameraManager* cameraManager, int width, int height, QWidget* parent = nullptr);
    ~RgbCameraView() override;

    // The work project manager whose project keeps the panel's choices
    // (none: defaults, nothing stored).
    void setProjectManager(NaloProjectManager* workProjectManager);
    // The window's preview action; the fill light of some series follows it.
    void setPreviewAction(QAction* previewAction);
    void setPropertyReader(PropertyReader reader);

    bool isAutoExposure() const;
    QMap<QString, QVariant> saveCameraSettings(QMap<QString, QVariant>& settings) const;
    void loadCameraSettings(const QMap<QString, QVariant>& settings);
    void loadSettingsFromProject();
    // delta +1 or -1 from the scanner keys or hot-keys.
    void adjustExposureByKey(int delta);
    void setFillLightEnabled(bool on);
    void switchOffPreviewLightFlash();
    // A scan begins / ends.
    void lockControls();
    void unlockControls();
    void setImageUpdatePaused(bool paused);
    void setViewFixedWidth(int width);

    // Current state, for the window and for tests.
    bool isConnected() const { return m_connected; }
    bool isControlsLocked() const { return m_controlsLocked; }
    int deviceSeries() const { return m_deviceSeries; }
    bool isWhiteBalanceSupported() const { return m_wbSupported; }
    bool isLightFlashAvailable() const { return m_lightFlashAvailable; }
    bool isAutoWhiteBalance() const;
    bool isFillLightOn() const;
    float exposureMinimum() const { return m_exposureMin; }
    float exposureMaximum() const { return m_exposureMax; }
    bool isExposureReadRunning() const { return m_exposureReadTimer.isActive(); }
    bool isWhiteBalanceReadRunning() const { return m_wbReadTimer.isActive(); }

signals:
    void sigKeyTip(QString text);

public slots:
    void slotScannerConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerDisconnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotSetROIRect(QRect rect, int width, int height, int rotation);
    void slotSaveRGBExposureValue(int position);
    void slotAutoExposureBtnClicked();
    void slotExposureSliderValueChanged(int position);
    void slotFunctionTabBarChanged(int index);
    void slotAutoWhiteBalanceBtnClicked();
    void slotLightFlashBtnClicked();
    void slotWhiteBalanceValueChanged();
    void slotWhiteBalanceReadTimeout();
    void slotrExposureReadTimeout();
    void slotExposureSpinBoxValChanged(double value);
    void slotPreviewActionChanged();
    void slotStartStream(StreamType type);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Construction (RgbCameraView.cpp).
    void initUi();
    void initFunctionBar();
    void initPages();
    void initImage();
    void initConnections();
    void retranslateUi();
    static void repolish(QWidget* widget);

    // Connection and exposure (RgbCameraViewExposure.cpp).
    void onScannerConnected(const QString& serial);
    void updateLightFlashAvailability(const QString& serial);
    void initExposureRange();
    void setExposure(int position);
    void setAutoExposure(bool on);
    void setAutoExposureDevice(bool on);
    void setAutoExposureUi(bool on);
    void applyControlStates();
    void startReadTimer(QTimer& timer);
    void stopReadTimer(QTimer& timer);

    // White balance (RgbCameraViewWhiteBalance.cpp).
    void checkWhiteBalanceSupport(int series, const QString& firmware);
    void updateWhiteBalanceTab();
    void initWhiteBalance();
    void setAutoWhiteBalance(bool on);
    void setAutoWhiteBalanceUi(bool on);

    // Fill light and stored choices (RgbCameraViewSettings.cpp).
    void setLightFlash(bool on);
    void setLightFlashButtonState(bool on);
    std::shared_ptr<nl::NaloProject> workProject() const;

    std::int32_t readProperty(int stream, int property, nl::PropertyValue& value) const;
    // The reader of the pool tasks; it holds no reference to the view.
    PropertyReader poolReader() const;
    // Runs a read of poolReader() off the GUI thread: on the camera
    // manager's own workers (its destructor waits for them), or on the
    // shared pool when an injected reader stands in for the device.
    void runRead(std::function<void()> job) const;
    // Runs apply on the GUI thread unless the view is gone by then.
    static void postToView(const QPointer<RgbCameraView>& guard, std::function<void(RgbCameraView*)> apply);
    std::int32_t writeProperty(int stream, int property, const nl::PropertyValue& value) const;

    CameraManager* m_cameraManager = nullptr;
    QPointer<NaloProjectManager> m_projectManager;
    QPointer<QAction> m_previewAction;
    PropertyReader m_propertyReader;

    QVBoxLayout* m_contentLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    CameraDataShow* m_dataShow = nullptr;
    QSlider* m_exposureSlider = nullptr;
    QDoubleSpinBox* m_exposureSpinBox = nullptr;
    float m_exposureMin = 0.0f;
    float m_exposureMax = 0.0f;
    bool m_connected = false;
    bool m_controlsLocked = false;
    int m_deviceSeries = 0;
    int m_deviceSubType = 0;
    QString m_lastSerial;
    bool m_wbSupported = false;
    int m_wbUnsupportedReason = 0;
    QTimer m_wbReadTimer;
    QTimer m_exposureReadTimer;
    QWidget* m_contentWidget = nullptr;
    QTabBar* m_tabBar = nullptr;
    QWidget* m_lightFlashHolder = nullptr;
    QPushButton* m_lightFlashButton = nullptr;
    QWidget* m_functionBar = nullptr;
    QStackedLayout* m_pageLayout = nullptr;
    QWidget* m_pageHolder = nullptr;
    QPushButton* m_autoExposureButton = nullptr;
    QSlider* m_wbSlider = nullptr;
    QPushButton* m_autoWbButton = nullptr;
    bool m_lightFlashAvailable = false;
    bool m_fillLightEnabled = false;
};
