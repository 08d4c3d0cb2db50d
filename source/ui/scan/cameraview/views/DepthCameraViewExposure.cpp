// Depth camera view: exposure index, automatic exposure, gain and the
// fill-light luminance that follows the gain.
#include "DepthCameraView.h"

#include "DepthCameraRules.h"

#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "ScanManager.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

bool DepthCameraView::usesGainTable() const
{
    // Worked out again on each call from series, subtype and current scan mode, so callers must
    // not keep the answer across a mode change.
    return depthrules::usesGainTable(m_deviceSeries, m_deviceSubType, cameraScanMode());
}

bool DepthCameraView::isAutoExposure() const
{
    // The button's dynamic property is where the automatic state is kept; setAutoExposureUi writes
    // it. Before the first write the property is unset, which reads as false, meaning manual.
    return m_autoBtn->property("isAuto").toBool();
}

void DepthCameraView::slotChangeExposureRange()
{
    // The upper limit depends on m_gainSteps and on whether a gain table is in use, so run this
    // again after either changes. setRange also clamps the current value, which can itself fire
    // valueChanged.
    const int maximum = depthrules::exposureIndexMaximum(m_deviceSeries, usesGainTable(), m_gainSteps);
    m_exposureRow.slider->setRange(1, maximum);
    m_exposureRow.slider->setPageStep(1);
    m_exposureRow.spin->setRange(1, maximum);
    m_exposureRow.spin->setSingleStep(1);
}

void DepthCameraView::initExposureRange()
{
    // The range goes first because setAutoExposure(false) stores the slider's index in the
    // project, and that index should already lie within the new limits.
    slotChangeExposureRange();
    setAutoExposure(false);
    setAutoExposureUi(false);
}

void DepthCameraView::initRealExposureRange()
{
    m_realExposureRow.slider->setRange(0, 5000);
    m_realExposureRow.slider->setPageStep(1);
    m_realExposureRow.spin->setRange(0, 5000);
    m_realExposureRow.spin->setSingleStep(1);
    // The row starts hidden, yet its slider and spin box keep working and are still filled by
    // slotSetParam.
    m_realExposureRow.holder->hide();
}

// Sends the gain factor at offset 0 and the index right behind it at offset 4, so both reach the
// camera in one property write. A failure is only logged; slider and spin box keep the new index.
void DepthCameraView::writeGain(float gain, int index)
{
    if (!m_camera) {
        return;
    }
    nl::PropertyValue value;
    value.setFloat(0, gain);
    value.setInt32(4, index);
    const std::int32_t code = m_camera->setProperty(0, 1, value, 0);
    if (code != 0) {
        NL_INFO << "set depth camera gain failed, ret = " << static_cast<int>(code);
    }
}

// Turns an index into a gain on one of two paths: by table lookup in applyGainIndex, or by the
// plainGain formula. On both, the fill light follows only once slotSetParam has supplied two
// non-negative luminance limits.
void DepthCameraView::slotExposureSliderValueChanged(int index)
{
    if (usesGainTable()) {
        applyGainIndex(index);
    } else {
        writeGain(depthrules::plainGain(m_deviceSeries, index), index);
        if (m_l1 >= 0 && m_ln >= 0) {
            // Without a table the index itself is the interpolation position, whereas
            // applyGainIndex passes the gain factor.
            setIrLuminanceForGain(index, index);
        }
    }
    // Blocking keeps this echo from coming back through slotExposureSpinBoxValChanged, which would
    // mark the exposure as touched by the user even when the program moved the slider.
    const QSignalBlocker blocker(m_exposureRow.spin);
    m_exposureRow.spin->setValue(index);
}

void DepthCameraView::applyGainIndex(int index)
{
    if (m_deviceSeries == depthrules::SeriesQuenda) {
        emit sigUpdateGrayFactor(index);
    }
    const depthrules::GainStep step = depthrules::gainStep(m_deviceSeries, index);
    if (m_camera) {
        nl::PropertyValue mode;
        mode.setByte(0, step.gainMode ? 1 : 0);
        m_camera->setProperty(0, 26, mode, 0);
    }
    // An index without a table entry stops here, so neither the gain nor the fill light is
    // written.
    if (!step.found) {
        NL_INFO << "can not found gain value.";
        return;
    }
    NL_INFO << " --- " << index << " --- " << static_cast<double>(step.factor);
    writeGain(step.factor, index);
    if (m_l1 >= 0 && m_ln >= 0) {
        setIrLuminanceForGain(index, step.factor);
    }
}

// Takes the luminance from the brightness map in scan mode 0 or when the firmware calls for it,
// and otherwise interpolates between m_l1 and m_ln. The parameter x matters only to the
// interpolation, index only to the map. The variable value serves the log line; on the map path it
// stays at m_l1.
void DepthCameraView::setIrLuminanceForGain(int index, double x)
{
    const int scanMode = cameraScanMode();
    int luminance = 0;
    float value = static_cast<float>(m_l1);
    bool found = false;
    if (scanMode == 0 || depthrules::firmwareUsesGainMap(m_firmware)) {
        int scanObject = 0;
        if (scanMode != 0) {
            const auto current = project();
            // Mode 0 never gets here and keeps scan object 0; so does any other mode when no
            // project is open.
            scanObject = current ? current->scanSceneInt("scanObject", 0) : 0;
        }
        const QString key = depthrules::luminanceSceneKey(scanMode, scanObject);
        // Only this branch needs the map; the interpolation reads no file.
        QMap<QString, QMap<int, int>> map;
        NaloScanConfig::readBrightnessGainMap(QStringLiteral("/config/brightnessGainMap.json"), map);
        found = depthrules::mapLuminance(map, key, index, luminance);
        if (!found) {
            // Writing 0 would switch the fill light off: keep what it has.
            NL_WARN << "no fill-light luminance for gain index " << index << " (" << key << ")";
            return;
        }
    } else {
        found = depthrules::interpolatedLuminance(m_l1, m_ln, m_gainSteps, x, luminance, value);
        if (!found) {
            NL_WARN << "fill-light luminance cannot be interpolated over " << m_gainSteps << " gain steps";
            return;
        }
    }
    NL_INFO << "gain changed , set IR tmpLuminance = " << luminance << "(" << static_cast<double>(value) << ")";
    // The luminance is sent as it stands: kFillLightOffset belongs to slider positions only. The
    // fill-light slider is not moved.
    writeLightControl(0, 4, luminance);
}

void DepthCameraView::slotRealExposureSliderValueChanged(int value)
{
    if (m_camera) {
        const std::int32_t code = m_camera->setProperty(0, 0, nl::PropertyValue::fromFloat(value), 0);
        if (code != 0) {
            NL_INFO << "set depth camera exposure failed, ret = " << static_cast<int>(code);
        }
    }
    const QSignalBlocker blocker(m_realExposureRow.spin);
    m_realExposureRow.spin->setValue(value);
}

// The spin box delivers a double and the slider holds whole numbers, so the fraction is cut off:
// 12.7 becomes 12.
void DepthCameraView::slotRealExposureSpinBoxValChanged(double value)
{
    m_realExposureRow.slider->setValue(static_cast<int>(value));
}

// Qt raises this signal for user actions on the slider but not for setValue, which is how a user's
// move is told from a program's. setFrameScale reads the flag to decide whether the scan panel may
// adapt the exposure.
void DepthCameraView::slotExposureSliderActionTriggered(int)
{
    m_exposureTouched = true;
}

void DepthCameraView::slotExposureSpinBoxValChanged(double value)
{
    // A changed spin box counts as touched as well, including a step made by adjustExposureByKey.
    m_exposureTouched = true;
    m_exposureRow.slider->setValue(static_cast<int>(value));
}

void DepthCameraView::slotSaveDepthExposureValue(int value)
{
    const auto current = project();
    // The index is stored only for manual exposure. A project without the flag counts as automatic
    // and is left alone.
    if (current && !current->scanSceneBool("depthCamAutoEx", true)) {
        current->setScanSceneInt("depthCamExValue", value);
        current->saveScanScene();
    }
}

void DepthCameraView::slotAutoExposureBtnClicked()
{
    const bool on = !isAutoExposure();
    setAutoExposureUi(on);
    setAutoExposure(on);
}

// Switches the camera, then records the choice in the project. If the camera refuses, this is
// logged and the choice is recorded all the same. The button and sliders are not touched here, so
// callers pair this with setAutoExposureUi.
void DepthCameraView::setAutoExposure(bool on)
{
    if (m_camera && !m_camera->setRoiAutoExposure(on)) {
        NL_INFO << "set ROIAutoExposure failed.";
    }
    if (const auto current = project()) {
        current->setScanSceneBool("depthCamAutoEx", on);
        if (!on) {
            // On the way back to manual, the index where the slider now stands becomes the stored
            // one.
            current->setScanSceneInt("depthCamExValue", m_exposureRow.slider->value());
        }
        current->saveScanScene();
    }
    slotRelayoutDepthSetting();
}

void DepthCameraView::setAutoExposureUi(bool on)
{
    m_autoBtn->setProperty("isAuto", on);
    m_exposureRow.slider->setEnabled(!on);
    m_exposureRow.spin->setEnabled(!on);
    // The laser controls are locked together with the exposure controls; the fill light stays
    // adjustable in automatic mode.
    m_laserRow.slider->setEnabled(!on);
    m_laserRow.spin->setEnabled(!on);
    // Style rules that depend on a dynamic property are not evaluated again by Qt on their own,
    // hence the explicit repolish.
    repolish(m_autoBtn);
    repolish(m_exposureRow.slider);
    repolish(m_laserRow.slider);
    update();
}

void DepthCameraView::slotDepthGainIndexChanged(float index)
{
    // Reports from the device move the slider only in automatic mode; in manual mode they would
    // overwrite the user's index. They are also dropped while the scan manager's parameters are
    // dirty.
    if (!isAutoExposure() || (m_scanManager && m_scanManager->isParamsDirty())) {
        return;
    }
    setExposureIndexFromDevice(index);
}

void DepthCameraView::setExposureIndexFromDevice(float index)
{
    const float maximum = static_cast<float>(depthrules::deviceExposureIndexMaximum(m_deviceSeries, usesGainTable()));
    // Clamped first, then truncated: 0.4 gives 1 and 7.9 gives 7. std::clamp requires the maximum
    // to be at least 1. Signals are not blocked, so a changed index takes the usual slider path.
    m_exposureRow.slider->setValue(static_cast<int>(std::clamp(index, 1.0f, maximum)));
}

void DepthCameraView::slotDepthGainChanged(bool up)
{
    // A key press ends automatic exposure before the step is made; otherwise the step functions
    // would answer with the automatic-mode tip and change nothing.
    if (isAutoExposure()) {
        setAutoExposure(false);
        setAutoExposureUi(false);
    }
    // The stored settings status chooses what the key controls: 0 moves the exposure by one index,
    // anything else moves the laser by 25.
    if (NaloScanConfig::getDepthSettingsStatus(0) != 0) {
        adjustLaserByKey(up ? 25 : -25);
    } else {
        adjustExposureByKey(up ? 1 : -1);
    }
}

void DepthCameraView::adjustExposureByKey(int step)
{
    int next = 0;
    switch (depthrules::exposureKeyStep(isAutoExposure(), m_exposureRow.slider->value(), step,
                                        m_exposureRow.slider->minimum(), m_exposureRow.slider->maximum(), next)) {
    case depthrules::KeyResult::AutoExposure:
        emit sigKeyTip(tr("深度相机当前处于自动曝光模式"));
        return;
    case depthrules::KeyResult::AtMaximum:
        emit sigKeyTip(tr("深度相机曝光已达最大值"));
        return;
    case depthrules::KeyResult::AtMinimum:
        emit sigKeyTip(tr("深度相机曝光已达最小值"));
        return;
    case depthrules::KeyResult::Changed:
        break;
    }
    // The spin box moves the slider, whose change writes the index.
    m_exposureRow.spin->setValue(next);
    emit sigKeyTip(step <= 0 ? tr("减少深度相机曝光") : tr("增加深度相机曝光"));
}

void DepthCameraView::slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1, int ln,
                                   int steps)
{
    // These three must be stored first: the slider limit depends on m_gainSteps, and the index
    // write further down uses all three for the fill light.
    m_l1 = l1;
    m_ln = ln;
    m_gainSteps = steps;
    initExposureRange();
    initLaserRange();
    // Has to follow initLaserRange, which hides the row. A negative laser value means there is
    // none to show.
    setLaserVisible(laser >= 0);
    {
        const QSignalBlocker blocker(m_exposureRow.slider);
        m_exposureRow.slider->setValue(exposureIndex);
    }
    // The slider was set silently, so the handler is called by hand. This way the index is written
    // once, even if the slider already stood there.
    slotExposureSliderValueChanged(exposureIndex);
    {
        // With both controls blocked, the exposure time is only displayed and not sent to the
        // camera.
        const QSignalBlocker sliderBlocker(m_realExposureRow.slider);
        const QSignalBlocker spinBlocker(m_realExposureRow.spin);
        m_realExposureRow.slider->setValue(exposureTime);
        m_realExposureRow.spin->setValue(exposureTime);
    }
    if (laser >= 0) {
        const QSignalBlocker sliderBlocker(m_laserRow.slider);
        const QSignalBlocker spinBlocker(m_laserRow.spin);
        m_laserRow.slider->setValue(laser);
        m_laserRow.spin->setValue(laser);
    }
    if (fillLight >= 0) {
        const QSignalBlocker sliderBlocker(m_fillLightRow.slider);
        const QSignalBlocker spinBlocker(m_fillLightRow.spin);
        // Device values carry kFillLightOffset; taking it off here mirrors the addition in
        // slotFLLuminanceSliderValueChanged.
        m_fillLightRow.slider->setValue(fillLight - depthrules::kFillLightOffset);
        m_fillLightRow.spin->setValue(fillLight - depthrules::kFillLightOffset);
    }
}

void DepthCameraView::slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1, int ln)
{
    slotSetParam(exposureIndex, exposureTime, laser, fillLight, l1, ln, 10);
}

void DepthCameraView::slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight, int l1)
{
    // An upper luminance of -1 keeps the fill light from following the gain.
    slotSetParam(exposureIndex, exposureTime, laser, fillLight, l1, -1, 10);
}

void DepthCameraView::slotSetParam(int exposureIndex, int exposureTime, int laser, int fillLight)
{
    slotSetParam(exposureIndex, exposureTime, laser, fillLight, -1, -1, 10);
}

void DepthCameraView::slotSetDepthCameraGain(int value)
{
    const auto current = project();
    // Only a project holding a non-zero index accepts the new value. It enters through the spin
    // box, which moves the slider and so writes the gain.
    if (current && current->scanSceneInt("depthCamExValue", 0) != 0) {
        m_exposureRow.spin->setValue(value);
    }
}

void DepthCameraView::loadSettingsFromProject()
{
    const auto current = project();
    const int value = current ? current->scanSceneInt("depthCamExValue", 1) : 1;
    {
        const QSignalBlocker blocker(m_exposureRow.slider);
        // The slider must hold the project's index before setAutoExposure runs, because switching
        // to manual writes the slider's position back to the project.
        m_exposureRow.slider->setValue(value);
    }
    const bool autoOn = current ? current->scanSceneBool("depthCamAutoEx", false) : false;
    setAutoExposure(autoOn);
    setAutoExposureUi(autoOn);
    // The blocked slider has sent nothing yet, so a manual index is written now. In automatic mode
    // no index is sent.
    if (!autoOn) {
        slotExposureSliderValueChanged(m_exposureRow.slider->value());
    }
    restoreFrameScale();
    restoreRotation();
}

void DepthCameraView::saveCameraSettings(QMap<QString, QVariant>& settings) const
{
    settings.insert(QStringLiteral("depthCamAutoEx"), isAutoExposure());
    settings.insert(QStringLiteral("depthCamExValue"), m_exposureRow.slider->value());
    settings.insert(QStringLiteral("cameraRotationState"), isRotated() ? 1 : 0);
}

void DepthCameraView::loadCameraSettings(const QMap<QString, QVariant>& settings)
{
    const bool autoOn = settings.value(QStringLiteral("depthCamAutoEx")).toBool();
    if (autoOn != isAutoExposure()) {
        // The click handler toggles, so it is raised only when the saved mode differs from the
        // current one. Going through the click updates button, camera and project together.
        emit m_autoBtn->clicked(false);
    }
    applyRotation(settings.value(QStringLiteral("cameraRotationState")).toInt() != 0);
    const int value = settings.value(QStringLiteral("depthCamExValue")).toInt();
    m_exposureRow.slider->setValue(value);
    // setValue is silent when the index does not change, so the signal is raised by hand to make
    // sure the camera receives it. The slider's own value is used because setValue may have
    // clamped the saved one: a missing key reads as 0 and ends at the minimum.
    emit m_exposureRow.slider->valueChanged(m_exposureRow.slider->value());
}
