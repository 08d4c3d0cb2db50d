// RgbCameraView: scanner connection, exposure, metering rectangle and the
// read-backs of the automatic values.

#include "RgbCameraView.h"

#include "CameraDataShow.h"
#include "LogRecord.h"
#include "NaloScanGlobal.h"
#include "NaloProject.h"
#include "PropertyValue.h"
#include "RgbCameraRules.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QtConcurrent/QtConcurrentRun>

namespace rgbprop = rgbrules::prop;

// Clears value first, so a failed read can't hand the caller data from an earlier one. 0 means
// success, and -1 is also the answer of a panel without camera manager. It runs on the calling
// thread; the periodic reads go through poolReader() instead.
std::int32_t RgbCameraView::readProperty(int stream, int property, nl::PropertyValue& value) const
{
    value.clear();
    if (!m_cameraManager) {
        return -1;
    }
    return m_cameraManager->getProperty(stream, property, value, 0);
}

std::int32_t RgbCameraView::writeProperty(int stream, int property, const nl::PropertyValue& value) const
{
    if (!m_cameraManager) {
        return -1;
    }
    return m_cameraManager->setProperty(stream, property, value, 0);
}

void RgbCameraView::slotScannerConnect(QString, QString serial, ConnectMode, QString, QString)
{
    onScannerConnected(serial);
}

// Derives the series and sub type from the serial first, since the object names and the fill light
// depend on them. The ranges are read before the stored choices are loaded, because setExposure()
// maps a position with these bounds.
void RgbCameraView::onScannerConnected(const QString& serial)
{
    // The constructor and the connect signal can both report the same scanner; a second report is
    // dropped until slotScannerDisconnect() clears the flag.
    if (m_connected) {
        return;
    }
    m_connected = true;
    m_dataShow->setSourceConnected(true);
    m_deviceSeries = NaloScanGlobal::deviceSeriesFromSerial(serial);
    m_deviceSubType = NaloScanGlobal::deviceSubTypeFromSerial(serial);
    m_tabBar->setObjectName(rgbrules::tabBarName(m_deviceSeries));
    m_functionBar->setObjectName(rgbrules::functionBarName(m_deviceSeries));
    repolish(m_functionBar);
    updateLightFlashAvailability(serial);
    initExposureRange();
    initWhiteBalance();
    loadSettingsFromProject();
}

void RgbCameraView::updateLightFlashAvailability(const QString& serial)
{
    const bool laterBatch = m_deviceSeries == 0xe0000 && NaloScanGlobal::isLaterBatchDevice(serial, m_deviceSubType);
    m_lightFlashAvailable = rgbrules::lightFlashAvailable(m_deviceSeries, laterBatch);
    m_lightFlashHolder->setVisible(m_lightFlashAvailable);
}

void RgbCameraView::slotScannerDisconnect(QString, QString, ConnectMode, QString, QString)
{
    m_fillLightEnabled = false;
    m_connected = false;
    m_deviceSeries = 0;
    m_lightFlashHolder->hide();
    m_dataShow->setSourceConnected(false);
}

void RgbCameraView::slotStartStream(StreamType type)
{
    if (type != ScanningStream) {
        return;
    }
    initExposureRange();
    initWhiteBalance();
}

void RgbCameraView::initExposureRange()
{
    nl::PropertyValue value;
    const std::int32_t code = readProperty(rgbprop::kColourStream, rgbprop::kExposureRange, value);
    if (code != 0) {
        NL_ERROR << "rgbCamera get exposure range failed, ret=" << code;
    } else {
        // Two floats back to back: the minimum at byte 0, the maximum at byte 4. After a failed
        // read the previous bounds stay in force.
        m_exposureMin = value.floatAt(0);
        m_exposureMax = value.floatAt(4);
        // setRange() may clamp the current value and emit valueChanged, which would write an
        // exposure to the device and could store it in the project.
        const QSignalBlocker sliderBlock(m_exposureSlider);
        const QSignalBlocker spinBlock(m_exposureSpinBox);
        m_exposureSlider->setRange(0, 100);
        m_exposureSlider->setPageStep(10);
        m_exposureSpinBox->setRange(0, 100);
        m_exposureSpinBox->setSingleStep(1);
    }
    // Outside the branch above, so it is set after a failed range read too. Metering needs both a
    // positive probe and automatic exposure.
    const bool metering = m_cameraManager && m_cameraManager->probeRgbSupport(0) && isAutoExposure();
    m_dataShow->setMeteringEnabled(metering);
}

void RgbCameraView::slotExposureSliderValueChanged(int position)
{
    setExposure(position);
}

// Maps the position to a device value, writes it and mirrors the position into the spin box, even
// when the write fails. It neither moves the slider nor stores anything;
// slotSaveRGBExposureValue() does the storing.
void RgbCameraView::setExposure(int position)
{
    const float value = rgbrules::exposureFromPosition(position, m_exposureMin, m_exposureMax,
                                                       m_exposureSlider->minimum(), m_exposureSlider->maximum());
    const std::int32_t code =
        writeProperty(rgbprop::kColourStream, rgbprop::kExposure, nl::PropertyValue::fromFloat(value));
    if (code != 0) {
        NL_INFO << "set rgb camera exposure failed, ret = " << code;
    }
    const QSignalBlocker block(m_exposureSpinBox);
    m_exposureSpinBox->setValue(position);
}

void RgbCameraView::slotExposureSpinBoxValChanged(double value)
{
    m_exposureSlider->setValue(static_cast<int>(value));
}

void RgbCameraView::slotSaveRGBExposureValue(int position)
{
    const auto project = workProject();
    // The mode is taken from the project and not from the button. In automatic mode nothing is
    // stored here; setAutoExposure() stores the position when the mode is switched off.
    if (!project || project->scanSceneBool("rgbCamAutoEx", true)) {
        return;
    }
    project->setScanSceneInt("rgbCamExValue", position);
    project->saveScanScene();
}

bool RgbCameraView::isAutoExposure() const
{
    return m_autoExposureButton->property("isAuto").toBool();
}

// Switches the mode on the device, then the read timer and the metering with it. A failed write is
// logged and the rest is done all the same. The exposure report read at the start is for the log
// alone.
void RgbCameraView::setAutoExposureDevice(bool on)
{
    NL_INFO << "start RGB autoExposure =  " << on;
    nl::PropertyValue report;
    readProperty(rgbprop::kColourStream, rgbprop::kExposureReport, report);
    NL_INFO << "get RGB exposure =  " << report.int32At(0);
    const std::int32_t code =
        writeProperty(rgbprop::kColourStream, rgbprop::kAutoExposure, nl::PropertyValue::fromFloat(on ? 1.0f : 0.0f));
    if (on) {
        if (code != 0) {
            NL_INFO << "start RGB autoExposure failed.";
        }
        // A hidden panel starts no timer here; showEvent() does that once it is shown.
        if (isVisible()) {
            startReadTimer(m_exposureReadTimer);
        }
    } else {
        if (code != 0) {
            NL_INFO << "stop RGB autoExposure failed.";
        }
        stopReadTimer(m_exposureReadTimer);
    }
    if (m_cameraManager && m_cameraManager->probeRgbSupport(0)) {
        m_dataShow->setMeteringEnabled(on);
    }
}

void RgbCameraView::setAutoExposure(bool on)
{
    setAutoExposureDevice(on);
    if (const auto project = workProject()) {
        project->setScanSceneBool("rgbCamAutoEx", on);
        // Keeps the position the automatic mode ended on as the manual value: if the last
        // read-back left the slider at 62, false and 62 are stored.
        if (!on) {
            project->setScanSceneInt("rgbCamExValue", m_exposureSlider->value());
        }
        project->saveScanScene();
    }
}

void RgbCameraView::setAutoExposureUi(bool on)
{
    // Set before applyControlStates(), which reads this property back through isAutoExposure().
    m_autoExposureButton->setProperty("isAuto", on);
    applyControlStates();
    repolish(m_autoExposureButton);
    repolish(m_exposureSlider);
}

// Has to run after a change of the lock or of an automatic flag, since the enabled states are
// computed from those three. The isEnable properties set at the end need a repolish of the buttons
// to show in the style.
void RgbCameraView::applyControlStates()
{
    const rgbrules::ControlStates states =
        rgbrules::controlStates(m_controlsLocked, isAutoExposure(), isAutoWhiteBalance());
    m_exposureSlider->setEnabled(states.exposureSlider);
    m_exposureSpinBox->setEnabled(states.exposureSlider);
    m_autoExposureButton->setEnabled(states.exposureAuto);
    m_wbSlider->setEnabled(states.whiteBalanceSlider);
    m_autoWbButton->setEnabled(states.whiteBalanceAuto);
    m_autoExposureButton->setProperty("isEnable", states.autoLook);
    m_autoWbButton->setProperty("isEnable", states.autoLook);
}

void RgbCameraView::slotAutoExposureBtnClicked()
{
    const bool on = !isAutoExposure();
    setAutoExposureUi(on);
    setAutoExposure(on);
}

// exposureKeyStep() decides and this method carries it out. With the slider at 100 and a delta of
// +1 the step would pass the maximum, so a tip is sent and the device isn't written.
void RgbCameraView::adjustExposureByKey(int delta)
{
    const rgbrules::KeyStep step =
        rgbrules::exposureKeyStep(m_controlsLocked, isAutoExposure(), m_exposureSlider->value(), delta,
                                  m_exposureSlider->minimum(), m_exposureSlider->maximum());
    switch (step.kind) {
    case rgbrules::KeyStep::Ignored:
        return;
    case rgbrules::KeyStep::AutoTip:
        emit sigKeyTip(tr("RGB相机当前处于自动曝光模式"));
        return;
    case rgbrules::KeyStep::AtMaximum:
        emit sigKeyTip(tr("RGB相机曝光已达最大值"));
        return;
    case rgbrules::KeyStep::AtMinimum:
        emit sigKeyTip(tr("RGB相机曝光已达最小值"));
        return;
    case rgbrules::KeyStep::Decreased:
    case rgbrules::KeyStep::Increased:
        // The spin box moves the slider, which writes and stores the value.
        m_exposureSpinBox->setValue(step.position);
        // Needed when the spin box already shows this position, because it then emits nothing;
        // otherwise the device gets the same value a second time.
        setExposure(step.position);
        emit sigKeyTip(step.kind == rgbrules::KeyStep::Increased ? tr("增加RGB相机曝光")
                                                                 : tr("减少RGB相机曝光"));
        return;
    }
}

void RgbCameraView::slotSetROIRect(QRect rect, int width, int height, int rotation)
{
    rgbrules::RoiPercent roi;
    if (!rgbrules::roiPercent(rect, width, height, rotation, roi)) {
        NL_WARN << "[ROI rect] image without area: " << width << " " << height;
        return;
    }
    NL_INFO << "[ROI rect] " << roi.left << " " << roi.top << " " << roi.right << " " << roi.bottom;
    nl::PropertyValue value;
    // Four 32-bit integers, so the byte offsets go up by 4: percentages 25, 30, 75 and 80 land at
    // bytes 0, 4, 8 and 12.
    value.setInt32(0, roi.left);
    value.setInt32(4, roi.top);
    value.setInt32(8, roi.right);
    value.setInt32(12, roi.bottom);
    if (writeProperty(rgbprop::kColourStream, rgbprop::kMeteringRect, value) != 0) {
        NL_INFO << "RgbCameraView::slotSetROIRect, call setAutoExposureRoi() failed.";
    }
}

void RgbCameraView::startReadTimer(QTimer& timer)
{
    NL_INFO << "timer start";
    // Fires on the next pass of the event loop for an immediate first read; the timeout slot then
    // has to raise the interval, or the timer would keep firing without a pause.
    timer.start(0);
}

void RgbCameraView::stopReadTimer(QTimer& timer)
{
    NL_INFO << "timer stop";
    timer.stop();
}

RgbCameraView::PropertyReader RgbCameraView::poolReader() const
{
    if (m_propertyReader) {
        return m_propertyReader;
    }
    CameraManager* manager = m_cameraManager;
    return [manager](int stream, int property, nl::PropertyValue& value) -> std::int32_t {
        return manager ? manager->getProperty(stream, property, value, 0) : -1;
    };
}

void RgbCameraView::runRead(std::function<void()> job) const
{
    if (!m_propertyReader && m_cameraManager)
        m_cameraManager->runDeviceJob(std::move(job));
    else
        QtConcurrent::run(std::move(job));
}

void RgbCameraView::postToView(const QPointer<RgbCameraView>& guard, std::function<void(RgbCameraView*)> apply)
{
    // The application object lives on the GUI thread; the guard is read
    // there, after the view may have been destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, apply = std::move(apply)]() {
            // Tested and used on the GUI thread, where the view is destroyed as well, so it can't
            // vanish between the two.
            if (RgbCameraView* view = guard.data()) {
                apply(view);
            }
        },
        Qt::QueuedConnection);
}

void RgbCameraView::slotrExposureReadTimeout()
{
    if (m_exposureReadTimer.interval() == 0) {
        m_exposureReadTimer.setInterval(rgbrules::kReadIntervalMs);
    }
    const QPointer<RgbCameraView> guard(this);
    const PropertyReader reader = poolReader();
    // Copied on the GUI thread, because the job runs on a worker and must not touch members or
    // widgets.
    const float minimum = m_exposureMin;
    const float maximum = m_exposureMax;
    const int sliderMin = m_exposureSlider->minimum();
    const int sliderMax = m_exposureSlider->maximum();
    runRead([guard, reader, minimum, maximum, sliderMin, sliderMax]() {
        NL_INFO << "thread begin";
        nl::PropertyValue value;
        if (reader(rgbprop::kColourStream, rgbprop::kExposure, value) == 0) {
            const float exposure = value.floatValue();
            const int position = rgbrules::positionFromExposure(exposure, minimum, maximum, sliderMin, sliderMax);
            postToView(guard, [position, exposure](RgbCameraView* view) {
                // Without the blockers a read-back would pass through setExposure() and be written
                // to the device as if the user had moved the slider.
                const QSignalBlocker sliderBlock(view->m_exposureSlider);
                const QSignalBlocker spinBlock(view->m_exposureSpinBox);
                view->m_exposureSlider->setValue(position);
                view->m_exposureSpinBox->setValue(position);
                NL_INFO << "[rgb view] read exposure:" << exposure;
            });
        }
        NL_INFO << "thread end";
    });
}
