// RgbCameraView: fill light, stored choices, settings map, locking during a
// scan.

#include "RgbCameraView.h"

#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PropertyValue.h"
#include "RgbCameraRules.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace rgbprop = rgbrules::prop;

namespace {

// Delay of the stored manual exposure after automatic exposure went off.
constexpr int kRgbExposureDelayMs = 100;

// Packs one fill light record of three 32-bit fields at offsets 0, 4 and 8: the light, the command
// and the luminance. A plain on or off command leaves the luminance at 0.
nl::PropertyValue rgbLightRecord(int command, int luminance = 0)
{
    nl::PropertyValue value;
    value.setInt32(0, rgbrules::kColourFillLight);
    value.setInt32(4, command);
    value.setInt32(8, luminance);
    return value;
}

} // namespace

std::shared_ptr<nl::NaloProject> RgbCameraView::workProject() const
{
    return m_projectManager ? m_projectManager->project() : nullptr;
}

bool RgbCameraView::isFillLightOn() const
{
    return m_lightFlashButton->property("isLightOn").toBool();
}

// Sends the light state to the device and leaves the button alone. Without a connection or a fill
// light it returns silently, so callers set the button themselves. When switching on succeeds,
// some series get a second record with the luminance, sent from a device job.
void RgbCameraView::setLightFlash(bool on)
{
    if (!m_connected || !m_lightFlashAvailable) {
        return;
    }
    const int command = rgbrules::lightCommand(m_deviceSeries, on);
    const std::int32_t code = writeProperty(rgbprop::kDeviceStream, rgbprop::kLightControl, rgbLightRecord(command));
    if (on && code == 0 && rgbrules::setsLightLuminance(m_deviceSeries) && m_cameraManager) {
        // The job captures the manager and not the view, so it does not depend on the view still
        // existing when it runs; the manager has to outlive it.
        CameraManager* manager = m_cameraManager;
        manager->runDeviceJob([manager]() {
            NL_INFO << "thread begin";
            const nl::PropertyValue value = rgbLightRecord(rgbrules::kLightCommandLuminance, rgbrules::kLightLuminance);
            if (manager->setProperty(rgbprop::kDeviceStream, rgbprop::kLightControl, value, 0) != 0) {
                NL_WARN << "set TOSK2 led luminua failed.";
            }
            NL_INFO << "thread end";
        });
    }
}

// The button's dynamic property is the light state that isFillLightOn reads back. Changing a
// property does not restyle a widget by itself, hence the repolish.
void RgbCameraView::setLightFlashButtonState(bool on)
{
    m_lightFlashButton->setProperty("isLightOn", on);
    repolish(m_lightFlashButton);
}

void RgbCameraView::slotLightFlashBtnClicked()
{
    const bool on = !isFillLightOn();
    setLightFlashButtonState(on);
    // The choice is saved before the device call, so the button and the project keep it even when
    // setLightFlash returns early.
    if (const auto project = workProject()) {
        project->setScanSceneBool("rgbCamFillLight", on);
        project->saveScanScene();
    }
    setLightFlash(on);
}

// Unlike a click, this does not save the state in the project. The flag also decides whether
// slotPreviewActionChanged may couple the light to the preview.
void RgbCameraView::setFillLightEnabled(bool on)
{
    m_fillLightEnabled = on;
    if (m_lightFlashButton) {
        setLightFlashButtonState(on);
        setLightFlash(on);
    }
}

void RgbCameraView::slotPreviewActionChanged()
{
    if (!m_fillLightEnabled || !rgbrules::lightFollowsPreview(m_deviceSeries) || !m_previewAction) {
        return;
    }
    const bool on = m_previewAction->isChecked();
    setLightFlashButtonState(on);
    setLightFlash(on);
}

// m_fillLightEnabled stays as it is, so a later preview change can switch the light on again.
void RgbCameraView::switchOffPreviewLightFlash()
{
    if (!rgbrules::lightFollowsPreview(m_deviceSeries)) {
        return;
    }
    setLightFlashButtonState(false);
    setLightFlash(false);
}

void RgbCameraView::loadSettingsFromProject()
{
    if (!m_connected) {
        return;
    }
    const auto project = workProject();
    const int position = project ? project->scanSceneInt("rgbCamExValue", 50) : 50;
    {
        // Both controls are blocked because their value signals would otherwise run the connected
        // slots while a stored value is merely being shown.
        const QSignalBlocker sliderBlock(m_exposureSlider);
        const QSignalBlocker spinBlock(m_exposureSpinBox);
        m_exposureSlider->setValue(position);
        m_exposureSpinBox->setValue(position);
    }
    const bool autoOn = project ? project->scanSceneBool("rgbCamAutoEx", true) : true;
    setAutoExposureUi(autoOn);
    setAutoExposure(autoOn);
    if (!autoOn) {
        // The view is the timer's context object, so destroying the view within the delay cancels
        // the write.
        QTimer::singleShot(kRgbExposureDelayMs, this, [this, position] { setExposure(position); });
    }
    if (m_lightFlashAvailable) {
        const bool light = project ? project->scanSceneBool("rgbCamFillLight", false) : false;
        setLightFlashButtonState(light);
        setLightFlash(light);
    }
}

QMap<QString, QVariant> RgbCameraView::saveCameraSettings(QMap<QString, QVariant>& settings) const
{
    settings.insert(QStringLiteral("rgbCamAutoEx"), isAutoExposure());
    settings.insert(QStringLiteral("rgbCamExValue"), m_exposureSlider->value());
    settings.insert(QStringLiteral("rgbCamAutoWB"), isAutoWhiteBalance());
    settings.insert(QStringLiteral("rgbCamWBValue"), m_wbSlider->value());
    settings.insert(QStringLiteral("rgbCamFillLight"), isFillLightOn());
    return settings;
}

// A click toggles, so each state is compared first and the click is sent when map and button
// differ: true against true sends nothing. A missing key reads as false or 0.
void RgbCameraView::loadCameraSettings(const QMap<QString, QVariant>& settings)
{
    if (settings.value(QStringLiteral("rgbCamAutoEx")).toBool() != isAutoExposure()) {
        emit m_autoExposureButton->clicked();
    }
    const int position = settings.value(QStringLiteral("rgbCamExValue")).toInt();
    m_exposureSlider->setValue(position);
    // setValue emits nothing when the value stays the same, for example 50 onto 50. The explicit
    // signal makes the connected slots run in that case too; after a real change they run twice.
    emit m_exposureSlider->valueChanged(position);
    if (m_wbSupported) {
        if (settings.value(QStringLiteral("rgbCamAutoWB")).toBool() != isAutoWhiteBalance()) {
            emit m_autoWbButton->clicked();
        }
        const int balance = settings.value(QStringLiteral("rgbCamWBValue")).toInt();
        m_wbSlider->setValue(balance);
        emit m_wbSlider->valueChanged(balance);
        // The slider writes the device only on user actions: a manual value
        // from the map is written here.
        if (!isAutoWhiteBalance()) {
            slotWhiteBalanceValueChanged();
        }
    }
    if (m_lightFlashAvailable &&
        (settings.value(QStringLiteral("rgbCamFillLight")).toInt() != 0) != isFillLightOn()) {
        emit m_lightFlashButton->clicked();
    }
}

void RgbCameraView::lockControls()
{
    m_controlsLocked = true;
    applyControlStates();
    // The colour camera keeps a fixed exposure while scanning; the user's
    // choice stays as stored.
    if (isAutoExposure()) {
        // This goes to the device alone. The button keeps the user's choice, which unlockControls
        // reads through isAutoExposure to switch the automatic back on.
        setAutoExposureDevice(false);
    }
    // The read-backs run only while the controls are free.
    stopReadTimer(m_wbReadTimer);
    repolish(m_autoExposureButton);
    repolish(m_autoWbButton);
}

void RgbCameraView::unlockControls()
{
    m_controlsLocked = false;
    applyControlStates();
    if (isAutoExposure()) {
        setAutoExposureDevice(true);
    }
    if (m_wbSupported && isAutoWhiteBalance()) {
        // The full setter is used because it also restarts the read timer that lockControls
        // stopped, provided the view is visible.
        setAutoWhiteBalance(true);
    }
    setAutoExposureUi(isAutoExposure());
    repolish(m_autoWbButton);
}
