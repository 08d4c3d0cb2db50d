// The camera programming of a settings push by scanner: exposure and gain
// by zoom, the own scanner's exposure routine, fill light and device
// commands, the light flash of the other scanners.

#include "ScanSettingsPushRun.h"

#include "CameraManager.h"
#include "Logger.h"
#include "ScanManager.h"
#include "ScanPushRules.h"

namespace {

// Goes to stream 0, property 12 through exposureRoutine before the exposure is written. The
// laser-line patterns take 16000 and the other patterns take 7000.
constexpr int kOwnLaserLimit = 16000;
constexpr int kOwnAreaLimit = 7000;
constexpr float kFrameworkExposureRaise = 800.0f;
constexpr float kCompanionZoomExposure = 0.91f;

} // namespace

// Starts from the base exposure and gain of the parameter entry, so a missing camera or a failed
// zoom read leaves those in force. It sets m_exposure and m_gain afresh on each call and must run
// before programOwnScanner or programOtherScanner, which read both.
void ScanSettingsPush::Run::chooseExposure()
{
    const ScanParamThreshold& entry = m_in.entry;
    m_exposure = entry.exposure;
    m_gain = entry.gain;
    bool zoomSupported = false;
    float zoom = 1.0f;
    if (m_camera) {
        nl::PropertyValue value;
        value.clear();
        // A return of 0 counts as a successful read. The zoom itself is read only when byte 0 of
        // property 27 is non-zero; if that second read fails, zoom stays 1.0 and the base values
        // hold.
        if (m_camera->getProperty(0, 27, value, 0) == 0 && value.byteAt(0) != 0) {
            zoomSupported = true;
            value.clear();
            if (m_camera->getProperty(0, 29, value, 0) == 0) {
                zoom = value.floatValue();
            }
        }
    }
    if (zoomSupported) {
        // The companion family has no separate table values here: any zoom above 1.0 scales the
        // exposure, so 10000 becomes 9100, and the gain is untouched. For the other device types
        // only a zoom of exactly 1.5 or 2.0 switches to its own exposure and gain; 1.7, for
        // instance, keeps the base pair.
        if (m_in.deviceType == scanpush::kCompanionFamily) {
            if (zoom > 1.0f) {
                m_exposure *= kCompanionZoomExposure;
            }
        } else if (zoom == 1.5f) {
            m_exposure = entry.exposure1x5;
            m_gain = entry.gain1x5;
        } else if (zoom == 2.0f) {
            m_exposure = entry.exposure2x;
            m_gain = entry.gain2x;
        }
    }
    pushLogger()->info("[exposure]zoom supported: {} ,zoom value: {} ,exposure: {} ,gain: {}", zoomSupported, zoom,
                       m_exposure, m_gain);
}

// Expects m_exposure, m_gain, m_near and m_far to be set already. The scanner is written from this
// thread, while the panel's values travel as posted signals, so a refused write does not stop the
// panel from being updated.
void ScanSettingsPush::Run::programOwnScanner()
{
    const ScanParamThreshold& entry = m_in.entry;
    ScanSettingsPush* owner = &m_owner;
    if (m_scan) {
        // The engine's preview weights; the laser weight and the target
        // quality have no pass-through of the scan manager yet.
        m_scan->setPreviewExtractWeight(entry.previewExtractWeight);
    }
    // The raise has to come before the integer copies and exposureRoutine, so that panel and
    // scanner get the same exposure: 12000 becomes 12800 in both. It changes the member itself, so
    // a second call without chooseExposure in between would add 800 again.
    if (m_in.registState == 2) {
        m_exposure += kFrameworkExposureRaise;
    }
    // The panel signals carry integers, so a gain of 2.7 is shown as 2, while exposureRoutine
    // writes the unrounded floats to the scanner.
    const int gain = static_cast<int>(m_gain);
    const int exposure = static_cast<int>(m_exposure);
    const int fill = entry.fillLightLuminance;
    if (scanpush::isLaserLinePattern(m_in.pattern)) {
        exposureRoutine(kOwnLaserLimit, entry.laserLuminance, fill);
        const int laser = entry.laserLuminance;
        const int max = entry.fillLightLuminanceMax;
        const int min = entry.fillLightLuminanceMin;
        const int steps = entry.gainSteps;
        // Captures plain copies and the owner pointer, not this: on a worker thread the call is
        // queued and may run after this Run is gone.
        owner->post([owner, gain, exposure, laser, fill, max, min, steps] {
            emit owner->sigSetParam(gain, exposure, laser, fill, max, min, steps);
        });
    } else {
        exposureRoutine(kOwnAreaLimit, 0, fill);
        // Feature alignment and the turntable pattern send -1 for both fill light bounds and a
        // fixed 10 gain steps instead of the entry's values. The laser luminance is -1 for every
        // pattern in this branch.
        const bool withRange =
            m_in.alignment != scanpush::kFeatureAlignment && m_in.pattern != scanpush::kTurntablePattern;
        const int max = withRange ? entry.fillLightLuminanceMax : -1;
        const int min = withRange ? entry.fillLightLuminanceMin : -1;
        const int steps = withRange ? entry.gainSteps : 10;
        owner->post([owner, gain, exposure, fill, max, min, steps] {
            emit owner->sigSetParam(gain, exposure, -1, fill, max, min, steps);
        });

        // Object 0 selects threshold 5 and the ordinary filter pair; any other object selects 10
        // and the raised pair. The threshold and both commands must follow the same choice, and
        // the First command is sent ahead of the Second.
        const bool ordinary = m_in.object == 0;
        const int threshold = ordinary ? 5 : 10;
        pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_BACKGROUND_THRESHOLD, value={}", threshold);
        writeInt(0, 7, threshold, nullptr);
        if (m_camera) {
            m_camera->sendScannerCommand(ordinary ? ScannerCommand::IspFilterOrdinaryFirst
                                                  : ScannerCommand::IspFilterRaisedFirst);
            m_camera->sendScannerCommand(ordinary ? ScannerCommand::IspFilterOrdinarySecond
                                                  : ScannerCommand::IspFilterRaisedSecond);
        }
        if (m_in.alignmentChanged || m_in.objectChanged) {
            const int fringe = m_in.alignment == scanpush::kFeatureAlignment ? 3 : 1;
            pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_FRINGE_PATTERN, value={}", fringe);
            writeInt(2, 9, fringe, nullptr);
        }
        // Has to stay after exposureRoutine, which writes the entry's fill luminance; in the
        // reverse order those writes would follow the switch-off.
        if (m_in.alignment == scanpush::kFeatureAlignment &&
            (m_in.pattern == 0 || m_in.pattern == scanpush::kTurntablePattern)) {
            fillLightOff();
        }
    }
    owner->post([owner] { emit owner->sigChangeExposureRange(); });
    pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_DEPTH_RANGE, value={},{}", m_near, m_far);
    // The depth range is one value holding two 4-byte floats: near at byte offset 0, far at offset
    // 4.
    nl::PropertyValue range;
    range.clear();
    range.setFloat(0, static_cast<float>(m_near));
    range.setFloat(4, static_cast<float>(m_far));
    write(0, 6, range, nullptr);
}

// Blocks the calling thread with a pause after each write. A luminance of 0 skips its whole block,
// which is how the area patterns leave out the laser words. A refused write is noted and the
// sequence carries on.
void ScanSettingsPush::Run::exposureRoutine(int limit, int laserLuminance, int fillLuminance)
{
    if (fillLuminance != 0) {
        writeWords(2, 15, {0, 4, fillLuminance}, nullptr);
        pause(m_timings.fillLightPauseMs);
        // Older firmware gets only the luminance words above. From this version on, pattern 0 and
        // the turntable pattern take one further write ending in 0, and the others take three
        // ending in 1000.
        if (scanpush::firmwareAtLeast(m_in.firmware, scanpush::kOwnFlashFirmware)) {
            if (m_in.pattern != 0 && m_in.pattern != scanpush::kTurntablePattern) {
                writeWords(2, 15, {0, 6, fillLuminance, 0, 0, 1000}, nullptr);
                pause(m_timings.fillLightPauseMs);
                writeWords(2, 15, {0, 5, fillLuminance, 2500, 0, 1000}, nullptr);
                pause(m_timings.fillLightPauseMs);
                writeWords(2, 15, {0, 2, fillLuminance, 2500, 0, 1000}, nullptr);
                pause(m_timings.fillLightPauseMs);
            } else {
                writeWords(2, 15, {0, 6, fillLuminance, 0, 0, 0}, nullptr);
                pause(m_timings.fillLightPauseMs);
            }
        }
    }
    writeFloat(0, 12, static_cast<float>(limit));
    pause(m_timings.writePauseMs);
    writeFloat(0, 0, m_exposure);
    pause(m_timings.writePauseMs);
    writeFloat(0, 1, m_gain);
    pause(m_timings.writePauseMs);
    if (laserLuminance != 0) {
        writeWords(2, 15, {2, 4, laserLuminance}, nullptr);
        pause(m_timings.writePauseMs);
        writeWords(2, 15, {2, 5, laserLuminance, 2000}, nullptr);
        pause(m_timings.writePauseMs);
    }
}

// Both writes log the same failure text; the result's refused entries tell them apart, as "0,30"
// or "2,15".
void ScanSettingsPush::Run::fillLightOff()
{
    writeByte(0, 30, 1, "set tovan fill light failed.");
    pause(m_timings.fillLightPauseMs);
    writeWords(2, 15, {0, 3}, "set tovan fill light failed.");
}

// Writes the exposure directly but not the gain, which reaches the GUI thread through
// sigSetDepthCameraGain. The returned gray factor is 1.0 unless the alignment is not by features
// and the device and firmware take the raised 4.5.
float ScanSettingsPush::Run::programOtherScanner()
{
    const ScanParamThreshold& entry = m_in.entry;
    writeFloat(0, 0, m_exposure);
    if (m_in.alignmentChanged || m_in.objectChanged) {
        const int fringe = scanpush::otherFringePattern(m_in.accuracy, m_in.alignment);
        pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_FRINGE_PATTERN, value={}", fringe);
        writeInt(2, 9, fringe, nullptr);
    }
    float grayFactor = 1.0f;
    if (m_in.alignment != scanpush::kFeatureAlignment) {
        // The wait precedes the flash words and applies to framework alignment alone; other
        // alignments go straight to lightFlash.
        if (m_in.alignment == scanpush::kFrameworkAlignment) {
            pause(m_timings.frameworkFlashPauseMs);
        }
        lightFlash();
        if (scanpush::takesRaisedGrayFactor(m_in.deviceType, m_in.firmware)) {
            grayFactor = 4.5f;
        }
    }
    if (m_in.accuracyChanged || m_in.alignmentChanged || m_in.objectChanged) {
        pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_GAIN, value={}", m_gain);
        ScanSettingsPush* owner = &m_owner;
        const int gain = static_cast<int>(m_gain);
        owner->post([owner, gain] { emit owner->sigSetDepthCameraGain(gain); });
    }
    pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_DEPTH_RANGE, value={},{}", m_near, m_far);
    nl::PropertyValue range;
    range.clear();
    range.setFloat(0, static_cast<float>(m_near));
    range.setFloat(4, static_cast<float>(m_far));
    write(0, 6, range, nullptr);
    pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_BACKGROUND_THRESHOLD, value={}",
                       entry.threshold);
    writeInt(0, 7, entry.threshold, nullptr);
    // Any non-zero setting is sent as 1, so a stored 3 still goes out as a plain switch.
    writeByte(0, 8, entry.multiFrameFusion != 0 ? 1 : 0, nullptr);
    return grayFactor;
}

// Does nothing on scanners without flash support. Otherwise it clears property 30, which
// fillLightOff sets to 1, before sending the flash time. Companion scanners with recent enough
// firmware also get a luminance by distance state.
void ScanSettingsPush::Run::lightFlash()
{
    if (!scanpush::supportsLightFlash(m_in.deviceType, m_in.deviceSubType, m_in.firmware)) {
        return;
    }
    const int time = scanpush::lightFlashTimeMs(m_in.deviceType, m_in.firmware);
    writeByte(0, 30, 0, nullptr);
    writeWords(2, 15, {0, 5, 0, time}, "set light flash timesValue failed.");
    if (m_in.deviceType != scanpush::kCompanionFamily ||
        !scanpush::firmwareAtLeast(m_in.firmware, scanpush::kCompanionNearFarFirmware)) {
        return;
    }
    // State 1 gives luminance 50 and state 0 gives 45; any other value writes nothing. A failed
    // status read is logged but not added to the refused writes, and the flash time already sent
    // remains.
    int state = -1;
    if (!m_camera || !m_camera->getFarNearStatus(&state)) {
        pushLogger()->info("Failed to obtain camera far and near status");
        return;
    }
    if (state == 1) {
        writeWords(2, 15, {0, 4, 50}, "set light flash luminance failed.");
    } else if (state == 0) {
        writeWords(2, 15, {0, 4, 45}, "set light flash luminance failed.");
    }
}

void ScanSettingsPush::Run::refreshExposure()
{
    chooseExposure();
    writeFloat(0, 0, m_exposure);
    writeFloat(0, 1, m_gain);
    ScanSettingsPush* owner = &m_owner;
    const int gain = static_cast<int>(m_gain);
    // Both signals share one posted call, so the gain arrives before sigParamUpdateEnd with no
    // other posted call between them.
    owner->post([owner, gain] {
        emit owner->sigSetDepthCameraGain(gain);
        emit owner->sigParamUpdateEnd();
    });
}
