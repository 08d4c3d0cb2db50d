// Depth camera view: laser and fill-light luminance, light flash and the
// switch between the near and the far camera.
#include "DepthCameraView.h"

#include "DepthCameraRules.h"

#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "WaitingDialog.h"

#include <QDoubleSpinBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>

// Packs light, command and luminance as three integers at offsets 0, 4 and 8. In this view light 0
// is the fill light and light 2 the laser; command 4 carries a luminance, while 1 and 3 turn the
// flash on and off. With no camera the result is -1, so a caller that tests for 0 sees a failure.
std::int32_t DepthCameraView::writeLightControl(int light, int command, int luminance)
{
    if (!m_camera) {
        return -1;
    }
    nl::PropertyValue value;
    value.setInt32(0, light);
    value.setInt32(4, command);
    value.setInt32(8, luminance);
    return m_camera->setProperty(2, 15, value, 0);
}

void DepthCameraView::initLaserRange()
{
    // The limit depends on the scan mode, so the range must be set again when the mode changes.
    // The row is left hidden until a caller shows it.
    const int maximum = depthrules::laserMaximum(cameraScanMode());
    m_laserRow.slider->setRange(0, maximum);
    m_laserRow.slider->setPageStep(1);
    m_laserRow.spin->setRange(0, maximum);
    m_laserRow.spin->setSingleStep(1);
    setLaserVisible(false);
}

void DepthCameraView::initFillLightRange()
{
    // These are slider positions, not device values; kFillLightOffset is added when a position is
    // written.
    m_fillLightRow.slider->setRange(1, 30);
    m_fillLightRow.slider->setPageStep(1);
    m_fillLightRow.spin->setRange(1, 30);
    m_fillLightRow.spin->setSingleStep(1);
    setFillLightVisible(false);
}

void DepthCameraView::setLaserVisible(bool visible)
{
    m_laserRow.holder->setVisible(visible);
    // Showing or hiding a row changes the space the settings need, so the layout is redone each
    // time.
    slotRelayoutDepthSetting();
}

void DepthCameraView::setFillLightVisible(bool visible)
{
    m_fillLightRow.holder->setVisible(visible);
    slotRelayoutDepthSetting();
}

void DepthCameraView::slotLaserLuminanceSliderValueChanged(int value)
{
    writeLightControl(2, 4, value);
    // The spin box only follows here; unblocked, it would call back into the slider.
    const QSignalBlocker blocker(m_laserRow.spin);
    m_laserRow.spin->setValue(value);
}

void DepthCameraView::slotLaserLuminanceSpinBoxValChanged(double value)
{
    m_laserRow.slider->setValue(static_cast<int>(value));
}

// Lets laserKeyStep judge the step against the slider's limits and either shows a tip or applies
// the new value. In automatic mode nothing moves.
void DepthCameraView::adjustLaserByKey(int step)
{
    int next = 0;
    switch (depthrules::laserKeyStep(isAutoExposure(), m_laserRow.slider->value(), step,
                                     m_laserRow.slider->minimum(), m_laserRow.slider->maximum(), next)) {
    case depthrules::KeyResult::AutoExposure:
        emit sigKeyTip(tr("深度相机当前处于自动曝光模式"));
        return;
    case depthrules::KeyResult::AtMaximum:
        emit sigKeyTip(tr("激光器亮度已达最大值"));
        return;
    case depthrules::KeyResult::AtMinimum:
        emit sigKeyTip(tr("激光器亮度已达最小值"));
        return;
    case depthrules::KeyResult::Changed:
        break;
    }
    {
        // The slider is moved silently and its handler called directly below, so the luminance is
        // written exactly once.
        const QSignalBlocker blocker(m_laserRow.slider);
        m_laserRow.slider->setValue(next);
    }
    slotLaserLuminanceSliderValueChanged(next);
    emit sigKeyTip(step <= 0 ? tr("减少激光器亮度") : tr("增加激光器亮度"));
}

// Only brings the display in line with a luminance reported from outside; with both controls
// blocked nothing is written to the camera. Zero or less hides the row.
void DepthCameraView::slotSetLaserLuminance(int luminance)
{
    if (luminance <= 0) {
        setLaserVisible(false);
        return;
    }
    setLaserVisible(true);
    // The reported luminance is converted to the slider's scale, which depends on the scan mode.
    const int value = depthrules::laserSliderValue(cameraScanMode(), luminance);
    const QSignalBlocker sliderBlocker(m_laserRow.slider);
    const QSignalBlocker spinBlocker(m_laserRow.spin);
    m_laserRow.slider->setValue(value);
    m_laserRow.spin->setValue(value);
}

// Reads the laser luminance in a device job and shows it later on the application's thread. The
// job works with copies of the camera pointer and a guarded view pointer, because the view may be
// destroyed before the job ends.
void DepthCameraView::slotLaserLuminanceReadTimeout()
{
    QPointer<DepthCameraView> self(this);
    CameraManager* camera = m_camera;
    const int mode = cameraScanMode();
    if (!camera || mode < 1 || mode > 3) {
        return;
    }
    camera->runDeviceJob([self, camera]() {
        const int value = camera->getCurLaserLuminance();
        NL_INFO << " --- getCurLaserLuminance ---" << value;
        // Zero is treated as no usable reading, so the controls keep what they show.
        if (value == 0) {
            return;
        }
        // The call is queued on the application object rather than the view, since the view may
        // already be gone. Whether it still exists is tested inside, on the thread where widgets
        // live.
        QMetaObject::invokeMethod(
            qApp,
            [self, value]() {
                if (!self) {
                    return;
                }
                // Blocking stops the value just read from being written straight back to the
                // camera.
                const QSignalBlocker sliderBlocker(self->m_laserRow.slider);
                const QSignalBlocker spinBlocker(self->m_laserRow.spin);
                self->m_laserRow.slider->setValue(value);
                self->m_laserRow.spin->setValue(value);
                NL_INFO << "[depth view] read laser luminance:" << value;
            },
            Qt::QueuedConnection);
    });
}

void DepthCameraView::slotFLLuminanceSliderValueChanged(int value)
{
    // Adds the offset to get the device value; slotSetParam subtracts the same amount when it
    // fills the slider.
    writeLightControl(0, 4, value + depthrules::kFillLightOffset);
    const QSignalBlocker blocker(m_fillLightRow.spin);
    m_fillLightRow.spin->setValue(value);
}

void DepthCameraView::slotFLLuminanceSpinBoxValChanged(double value)
{
    m_fillLightRow.slider->setValue(static_cast<int>(value));
}

void DepthCameraView::updateLightFlashAvailability()
{
    const auto current = project();
    // Without a project, scan mode 0 is passed along with a flag saying that no project is open.
    m_lightFlashOffered = depthrules::lightFlashOffered(m_deviceSubType, current != nullptr,
                                                        current ? current->scanSceneInt("scanMode", 0) : 0);
    m_lightFlashHolder->setVisible(m_lightFlashOffered);
    // Where the flash is offered, its button starts as on. This changes the button only;
    // applyLightFlash sends the command later.
    setLightFlashButtonState(m_lightFlashOffered);
}

void DepthCameraView::applyLightFlash()
{
    if (!m_lightFlashOffered) {
        return;
    }
    m_lightFlashHolder->show();
    // Sends whatever the button shows at this moment, so a click made during the refresh delay is
    // respected.
    setLightFlash(m_lightFlashBtn->property("isLightOn").toBool());
}

void DepthCameraView::slotLightFlashBtnClicked()
{
    const bool on = !m_lightFlashBtn->property("isLightOn").toBool();
    setLightFlashButtonState(on);
    setLightFlash(on);
}

void DepthCameraView::setLightFlash(bool on)
{
    if (!m_camera) {
        return;
    }
    if (writeLightControl(0, on ? 1 : 3, 0) != 0) {
        NL_INFO << "set light flash failed.";
    }
}

void DepthCameraView::setLightFlashButtonState(bool on)
{
    m_lightFlashBtn->setProperty("isLightOn", on);
    repolish(m_lightFlashBtn);
}

void DepthCameraView::scheduleParamRefresh()
{
    updateLightFlashAvailability();
    // The command is sent after a delay. With the view as context object, the timer call is
    // dropped if the view is destroyed first.
    QTimer::singleShot(depthrules::Timings::current().refreshDelayMs, this, [this]() { applyLightFlash(); });
}

// Any non-zero state counts as near. Camera flag, signal and member are all set from that one
// boolean, so m_farNearState ends as 0 or 1.
void DepthCameraView::storeFarNearState(int state)
{
    const bool nearCamera = state != 0;
    if (m_camera) {
        m_camera->setDepthCameraFlag(nearCamera);
    }
    emit sigCameraSceneState(nearCamera);
    m_farNearState = nearCamera ? 1 : 0;
}

void DepthCameraView::readFarNearState()
{
    if (!m_camera) {
        return;
    }
    int state = -1;
    if (!m_camera->getFarNearStatus(&state)) {
        NL_INFO << "Failed to obtain camera far and near status";
        return;
    }
    NL_INFO << "Camera far and near status is " << state;
    // Other values are not stored, among them 2, which switchFarNearTask treats as still
    // switching.
    if (state == 0 || state == 1) {
        storeFarNearState(state);
    }
}

// Raises a request and blocks the caller until slotUpdateScanParamFinished clears the flag or the
// time runs out. The slot must be able to run meanwhile, so this belongs on a worker thread.
bool DepthCameraView::waitForScanParamUpdate(const std::function<void()>& raise)
{
    const depthrules::Timings timings = depthrules::Timings::current();
    // Set before the request goes out: an answer arriving during raise() would otherwise be
    // overwritten and the wait would run to its limit.
    m_waitParamUpdate.store(true);
    raise();
    const bool answered = depthrules::pollUntil([this]() { return !m_waitParamUpdate.load(); }, {},
                                                timings.handOverTimeoutMs, timings.pollMs);
    if (!answered) {
        // The request is closed on timeout too, so the flag does not stay set after the wait.
        m_waitParamUpdate.store(false);
        NL_WARN << "the scan panel did not refresh the scan parameters within " << timings.handOverTimeoutMs
                << " ms";
        emit sigKeyTip(tr("扫描参数未能及时更新，请重新设置扫描参数"));
    }
    return answered;
}

// Runs the whole switch in order: command the camera, wait until it settles, store the new side,
// load the parameter files, then have the scan panel refresh. Each early exit reports
// sigSwitchCameraFinish(false), so every start signal gets its finish.
bool DepthCameraView::switchFarNearTask(bool nearCamera)
{
    const depthrules::Timings timings = depthrules::Timings::current();
    emit sigSwitchCameraSatrt();
    if (!m_camera || !m_camera->switchFarNear(nearCamera ? 1 : 0)) {
        NL_INFO << "Failed to switch between far and near camera";
        emit sigSwitchCameraFinish(false);
        // The switch did not happen, so the opposite of the requested side is announced.
        emit sigCameraSceneState(!nearCamera);
        return false;
    }
    // Wait for the camera to settle; a failed read is retried after a pause.
    int state = 2;
    const bool settled = depthrules::pollUntil(
        [this, &state]() {
            int value = -1;
            if (!m_camera->getFarNearStatus(&value)) {
                NL_INFO << "Failed to obtain camera far and near status";
                return false;
            }
            NL_INFO << "[depth view] FarNearState " << value;
            state = value;
            // A reading of 2 keeps the poll going; for example 2, 2, 1 ends on the third read with
            // state 1.
            return value != 2;
        },
        [this]() { return !m_connected.load(); }, timings.handOverTimeoutMs, timings.pollMs);
    // Tested before the timeout because a lost connection also ends the poll, and it should not
    // bring up the timeout tip.
    if (!m_connected.load()) {
        emit sigSwitchCameraFinish(false);
        return false;
    }
    if (!settled) {
        NL_WARN << "the camera did not settle after a near/far switch";
        emit sigKeyTip(tr("远近相机切换超时"));
        emit sigSwitchCameraFinish(false);
        return false;
    }
    m_camera->setStreamWorkParam(0, true, -10.0f, 1.0f, 7000.0f, 5000.0f);
    const int stored = state == 0 ? 0 : 1;
    m_camera->setDepthCameraFlag(stored != 0);
    QPointer<DepthCameraView> self(this);
    // The member is written through the view's own event queue, as this task may run on another
    // thread.
    QMetaObject::invokeMethod(
        this, [self, stored]() {
            if (self) {
                self->m_farNearState = stored;
            }
        },
        Qt::QueuedConnection);
    m_camera->downloadCameraParamFiles();
    // A paused scan is told that the camera parameters have changed.
    if (m_scanManager && m_scanManager->currentState() == ScanManager::kStatePause) {
        m_scanManager->m_cameraParamsChanged.store(true);
    }
    // Both signals are raised inside the wait, when the flag is already set, so even an immediate
    // answer counts.
    const bool answered = waitForScanParamUpdate([this]() {
        emit sigUpdataScanParam();
        emit sigSwitchCameraFinish(true);
    });
    QThread::msleep(static_cast<unsigned long>(timings.switchSettleMs));
    if (m_deviceSeries == depthrules::SeriesQuenda) {
        m_camera->setProperty(2, 31, nl::PropertyValue::fromInt32(1), 0);
    }
    // By now the camera has switched; false means only that the scan panel did not answer in time.
    return answered;
}

void DepthCameraView::slotCameraSceneSwitchBtnClicked(bool nearCamera)
{
    WaitingDialog dialog(dialogParent(), QString());
    NaloUtil::asyncProcessing<WaitingDialog>(&dialog,
                                             [this, nearCamera](WaitingDialog*) { return switchFarNearTask(nearCamera); });
}
