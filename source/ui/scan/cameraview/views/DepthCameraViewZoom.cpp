// Depth camera view: frame rotation and digital zoom with its guide tip.
#include "DepthCameraView.h"

#include "DepthCameraRules.h"

#include "GuideTip.h"
#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "WaitingDialog.h"

#include <QPushButton>
#include <QThread>

#include <cmath>

namespace {

// The guide tip is considered once per run.
std::atomic<bool> g_zoomGuidePending{true};

} // namespace

bool DepthCameraView::isRotated() const
{
    // The button's property holds the rotation state and counts as not rotated until it is first
    // set.
    return m_rotationBtn->property("isRotated").toBool();
}

void DepthCameraView::applyDeviceRotation(bool rotated)
{
    if (m_camera) {
        // The angle depends on the series as well as on the state, and it is handed over as text.
        m_camera->setScannerProperty(2, std::to_string(depthrules::sensorAngle(m_deviceSeries, rotated)));
    }
}

void DepthCameraView::applyFrameRotation(bool rotated, bool emitSignal)
{
    if (m_scanManager) {
        m_scanManager->setPreviewRotation(rotated);
    }
    // Callers that restore a stored state pass false, so only a rotation made by a click is
    // announced.
    if (emitSignal) {
        emit sigFrameRotationChanged();
    }
}

void DepthCameraView::saveRotationState(bool rotated)
{
    if (const auto current = project()) {
        current->setScanSceneInt("cameraRotationState", rotated ? 1 : 0);
    }
}

void DepthCameraView::setRotationButtonState(bool rotated)
{
    m_rotationBtn->setProperty("isRotated", rotated);
    repolish(m_rotationBtn);
}

void DepthCameraView::slotRotationBtnClicked(bool emitSignal)
{
    // The picture turns only while the scan shows its preview.
    if (m_scanState != ScanManager::kStatePreview) {
        NL_INFO << "[depth view] rotation refused outside the preview";
        return;
    }
    const bool rotated = !isRotated();
    setRotationButtonState(rotated);
    applyDeviceRotation(rotated);
    applyFrameRotation(rotated, emitSignal);
    saveRotationState(rotated);
}

void DepthCameraView::slotRotationBtnClicked()
{
    slotRotationBtnClicked(true);
}

// Sets a given state instead of toggling, without the preview check and without the signal.
// restoreRotation and loadCameraSettings use it.
void DepthCameraView::applyRotation(bool rotated)
{
    applyDeviceRotation(rotated);
    applyFrameRotation(rotated, false);
    saveRotationState(rotated);
    setRotationButtonState(rotated);
}

void DepthCameraView::restoreRotation()
{
    bool rotated = depthrules::rotatedByDefault(m_deviceSeries);
    if (const auto current = project()) {
        const auto scene = current->scanScene();
        // The key's presence is tested apart from its value so that a stored 0 can override a
        // series that is rotated by default.
        if (scene.count("cameraRotationState") != 0) {
            rotated = current->scanSceneInt("cameraRotationState", 0) != 0;
        }
    }
    applyRotation(rotated);
}

void DepthCameraView::slotScanStateChanged(int, int newState)
{
    // Stored first because slotRotationBtnClicked judges clicks by it.
    m_scanState = newState;
    if (newState == ScanManager::kStatePreview) {
        bool rotated = isRotated();
        if (m_scanManager && m_scanManager->m_goOnScanCancel.load()) {
            // While m_goOnScanCancel is set, the scan manager's rotation takes precedence over the
            // button's, and the button is locked so that the user cannot change it.
            rotated = m_scanManager->previewRotation();
            m_rotationBtn->setEnabled(false);
        } else {
            m_rotationBtn->setEnabled(true);
        }
        // The angle is sent again on each entry into the preview.
        applyDeviceRotation(rotated);
    } else {
        m_rotationBtn->setEnabled(false);
    }
    repolish(m_rotationBtn);
    update();
}

// Marks one button, stores the id in the project and returns the matching zoom factor. The
// buttons' look is not refreshed here, so callers finish with repolishScaleButtons.
float DepthCameraView::selectScaleButton(int id)
{
    for (QPushButton* button : {m_scaleBtn1, m_scaleBtn1p5, m_scaleBtn2}) {
        button->setProperty("isChecked", false);
    }
    // Ids 2 and 3 have their own buttons; any other id, including 0 from unreadable text, selects
    // the first.
    QPushButton* chosen = id == 2 ? m_scaleBtn1p5 : id == 3 ? m_scaleBtn2 : m_scaleBtn1;
    chosen->setProperty("isChecked", true);
    if (const auto current = project()) {
        current->setScanSceneValue("frameScaleIdx", std::to_string(id));
        current->saveScanScene();
    }
    return depthrules::zoomFactor(id);
}

void DepthCameraView::repolishScaleButtons()
{
    for (QPushButton* button : {m_scaleBtn1, m_scaleBtn1p5, m_scaleBtn2}) {
        repolish(button);
    }
}

void DepthCameraView::slotScaleBtnChanged(int id)
{
    const float factor = selectScaleButton(id);
    // The camera's own factor is preferred; m_frameScale stands in only when there is no camera.
    const float stored = m_camera ? m_camera->frameScale() : m_frameScale;
    // Floats are compared with a small tolerance. An unchanged factor needs just the button
    // refresh and skips the camera write and the waiting dialog.
    if (std::fabs(factor - stored) < 1e-6f) {
        repolishScaleButtons();
        return;
    }
    if (m_scanManager) {
        m_scanManager->setFrontDepthGridInterval(depthrules::gridIntervalForZoom(id));
    }
    setFrameScale(factor, true);
    repolishScaleButtons();
}

// Writes the zoom only if the camera reports support for it, but records the factor in either
// case. With a dialog the work goes through zoomTask; without one it is queued as a device job,
// with no hand-over to the scan panel.
void DepthCameraView::setFrameScale(float factor, bool withDialog)
{
    nl::PropertyValue support;
    // A missing camera yields -1, so the branch that uses m_camera directly is entered only when
    // it exists.
    const std::int32_t code = m_camera ? m_camera->getProperty(0, 27, support, 0) : -1;
    if (code != 0) {
        NL_WARN << "Failed to get depth camera to support the digital zoom properties, ret = "
                << static_cast<int>(code);
    } else if (support.byteAt(0) != 0) {
        if (withDialog) {
            // The scan panel adapts the exposure only while the program controls it.
            const bool handOver = !m_exposureTouched && !isAutoExposure();
            WaitingDialog dialog(dialogParent(), QString());
            NaloUtil::asyncProcessing<WaitingDialog>(
                &dialog, [this, factor, handOver](WaitingDialog*) { return zoomTask(factor, handOver); });
        } else {
            // The job captures the pointer and the factor rather than the view, so it does not
            // depend on the view's lifetime.
            CameraManager* camera = m_camera;
            camera->runDeviceJob([camera, factor]() {
                nl::PropertyValue value = nl::PropertyValue::fromFloat(factor);
                camera->setProperty(0, 29, value, 0);
            });
        }
    }
    m_frameScale = factor;
    if (m_camera) {
        m_camera->setFrameScale(factor);
    }
    NL_INFO << "Set frame scale: " << static_cast<double>(factor);
}

void DepthCameraView::setDigitalZoom(float factor)
{
    if (!m_camera) {
        return;
    }
    const std::int32_t code = m_camera->setProperty(0, 29, nl::PropertyValue::fromFloat(factor), 0);
    if (code != 0) {
        NL_WARN << "Failed to set depth camera digital zoom value, ret = " << static_cast<int>(code);
    } else {
        NL_INFO << "Succeeded to set depth camera digital zoom value, scale = " << static_cast<double>(factor);
    }
}

// Writes the zoom first, then lets the scan panel adapt the parameters to it, and finally pauses
// for the picture to settle. Without a hand-over the result is true; otherwise it tells whether
// the panel answered in time.
bool DepthCameraView::zoomTask(float factor, bool handOver)
{
    setDigitalZoom(factor);
    bool answered = true;
    if (handOver) {
        answered = waitForScanParamUpdate([this, factor]() { emit sigCameraZoomChanged(factor); });
    }
    QThread::msleep(static_cast<unsigned long>(depthrules::Timings::current().zoomSettleMs));
    return answered;
}

void DepthCameraView::slotUpdateScanParamFinished()
{
    // This is the answer waitForScanParamUpdate polls for. The flag is atomic because the waiting
    // task may run on another thread; clearing it with no wait in progress has no effect.
    m_waitParamUpdate.store(false);
}

void DepthCameraView::slotSetScaleBtnVisible(bool visible)
{
    m_scaleBar->setVisible(visible);
    if (m_scanManager) {
        m_scanManager->setFrontDepthGridInterval(2);
    }
    // Showing and hiding both reset the zoom to the first button, so no enlarged picture remains
    // once the buttons are gone.
    setFrameScale(selectScaleButton(1), false);
    repolishScaleButtons();
}

void DepthCameraView::restoreFrameScale()
{
    const auto current = project();
    // Text that is not a number converts to 0, which selects the first button.
    const int id = current ? QString::fromStdString(current->scanSceneValue("frameScaleIdx", "1")).toInt() : 1;
    setFrameScale(selectScaleButton(id), false);
    if (m_scanManager) {
        m_scanManager->setFrontDepthGridInterval(2);
    }
    repolishScaleButtons();
}

void DepthCameraView::slotCheckDigitalGuidTimeout()
{
    // Stopped first so that a repeating timer cannot fire again. While the window is inactive or
    // the bar hidden, it is restarted to look again in a second.
    m_digitalGuideTimer.stop();
    if (!window()->isActiveWindow() || !m_scaleBar->isVisible()) {
        m_digitalGuideTimer.start(1000);
        return;
    }
    const QRect r = m_scaleBtn1p5->geometry();
    showDigitalZoomGuide(r.x() - 7, r.y() - 6);
}

void DepthCameraView::showDigitalZoomGuide(int x, int y)
{
    // A hidden view returns without clearing the flag, so the guide can still be shown later in
    // the same run.
    if (!g_zoomGuidePending.load() || !isVisible()) {
        return;
    }
    const QString version = QStringLiteral("V%1.%2.%3.%4").arg(5).arg(6).arg(5).arg(216);
    // The version is stored when the tip is created, so the guide appears once per version and not
    // at each start.
    if (NaloScanConfig::getVersionDigitalZoom() != version) {
        NaloScanConfig::setVersionDigitalZoom(version);
        // The tip is placed relative to the scale bar. With the button at (60, 20), the timer slot
        // passes (53, 14) and the tip is created at (43, 59); a y of exactly 0 uses 90 instead.
        m_guideTip = new GuideTip(tr("数码变焦"), tr("点击放大图像大小，方便捕捉模型局部细节"), x - 10,
                                  y == 0 ? 90 : y + 45, 0, m_scaleBar);
    }
    g_zoomGuidePending.store(false);
}
