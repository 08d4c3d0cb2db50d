// Property writes of the camera manager (with the local copies the receive
// threads use), the laser switch, the turntable synchronisation, the
// region-of-interest auto exposure switch and the operations that only
// forward to the scanner-manager module.

#include "CameraManager.h"

#include "IRoiAutoExposure.h"
#include "IScannerMgr.h"
#include "Logger.h"
#include "PropertyValue.h"
#include "ScannerMgrResult.h"
#include "UtilModel.h"

#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Passes settings and switches on to the scanner module (device 0) or the tracker module (device
// 1), and keeps the values that other threads need as atomics or under a mutex. The pieces depend
// on each other through that state: setProperty notes the fringe pattern that
// applyStreamFormatMode later combines with the frame format, slotLaserEnable writes through
// setProperty, and the texture switch decides how many frames follow a turntable stop. Where a
// result is returned, an absent module is reported as NoObject and an unsuitable device number as
// NotAccepted.
constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;

// Stream types and property types written here.
constexpr int kDepthStream = 0;
constexpr int kDeviceStream = 2;
constexpr int kPropertyExposure = 1;
constexpr int kPropertyAccuracyMode = 4;
constexpr int kPropertyDepthRange = 6;
constexpr int kPropertyFringePattern = 9;
constexpr int kPropertyLaser = 15;

// The scanner that takes no accuracy mode.
constexpr int kTovaniModel = 23;

// Key of the scanner property map that the device keeps as its device value.
constexpr int kImageRotationKey = 2;

// Whole text a decimal int32 (leading blanks and a sign allowed).
bool parseDecimal(const std::string& text, std::int32_t& value)
{
    if (text.empty()) {
        return false;
    }
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be used up: " 90" gives 90, while "90 " and "90x" are refused. The
    // comparison with the int32 limits matters where long has 64 bits: there 2147483648 parses
    // without ERANGE and is turned down here.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

} // namespace

// Local copies are updated before the module is called and stay updated even if it refuses the
// value. The call is made with m_deviceMutex held, so writes through this method reach the modules
// one after another. The caller must hold neither the serial nor the device mutex.
std::int32_t CameraManager::setProperty(int streamType, int propertyType, const nl::PropertyValue& value, int device)
{
    if (device != 0 && device != 1) {
        return kNotAccepted;
    }
    // Taken before the device lock: the serial lock is never taken inside it.
    const std::string serial = device == 0 ? getConnectedSerial(0) : std::string();

    std::lock_guard<std::mutex> lock(m_deviceMutex);
    const nl::PropertyValue copy = value;
    if (device == 1) {
        return m_trackerMgr ? m_trackerMgr->setProperty(streamType, propertyType, copy) : nl::ScannerMgrResult::NoObject;
    }

    if (streamType == kDepthStream && propertyType == kPropertyDepthRange) {
        // Two floats lie back to back, at bytes 0 and 4. Unlike the other copies below, the limits
        // are stored under m_deviceMutex.
        m_depthLimits[0] = copy.floatAt(0);
        m_depthLimits[1] = copy.floatAt(4);
    } else if (streamType == kDepthStream && propertyType == kPropertyExposure) {
        m_depthExposure.store(copy.floatAt(4));
        // The warnings counted so far belong to the previous exposure, so counting starts again
        // from zero.
        m_overExposureWarnings.store(0);
        m_underExposureWarnings.store(0);
    } else if (streamType == kDepthStream && propertyType == kPropertyAccuracyMode &&
               util::modelIndexFromSerial(serial) == kTovaniModel) {
        // Refused before the module sees it. For other models the condition fails and the write
        // goes on to the module.
        return kNotAccepted;
    } else if (streamType == kDeviceStream && propertyType == kPropertyFringePattern) {
        m_fringePattern.store(copy.int32Value() == 1);
    }
    return m_scannerMgr ? m_scannerMgr->setProperty(streamType, propertyType, copy) : nl::ScannerMgrResult::NoObject;
}

void CameraManager::slotLaserEnable(bool on)
{
    // The lock blocks switching in both directions, so a laser that is on stays on. A request for
    // the present state sends nothing to the device.
    if (m_laserLocked.load() || on == m_laserEnabled.load()) {
        return;
    }
    nl::PropertyValue value;
    value.setInt32(0, 2);
    value.setInt32(4, on ? 2 : 3);
    if (setProperty(kDeviceStream, kPropertyLaser, value, 0) != nl::ScannerMgrResult::Ok) {
        // The laser stays as it was: the next request tries again.
        m_logger->info("set tovan laser failed.");
        return;
    }
    m_laserEnabled.store(on);
}

void CameraManager::slotTurnTableStop()
{
    std::lock_guard<std::mutex> lock(m_turntableMutex);
    m_turntableStopped = true;
    // One frame is due with texture on, three without. The choice is made at the stop, so a later
    // setTextureOn does not change the count. It is set together with the stop flag under one
    // lock, so a reader that takes the lock sees a matching pair.
    m_framesToCapture = m_textureOn.load() ? 1 : 3;
}

void CameraManager::slotTurnTableStart()
{
    {
        std::lock_guard<std::mutex> lock(m_turntableMutex);
        m_turntableStopped = false;
    }
    m_logger->info("------slotTurnTableStart.");
}

std::int32_t CameraManager::applyStreamFormatMode(float value)
{
    const std::int32_t format = m_scannerMgr ? m_scannerMgr->getDepthFrameFormat() : 0;
    // Format 7 with the fringe pattern on forces 2.0 whatever was passed: a value of 1.0 is stored
    // as 2.0 then, and as 1.0 with any other format. Without a module the format counts as 0, so
    // the passed value stands.
    m_depthExposureMode.store(format == 7 && m_fringePattern.load() ? 2.0f : value);
    return format;
}

bool CameraManager::setRoiAutoExposure(bool on)
{
    if (!m_roiAutoExposure) {
        return false;
    }
    if (on) {
        const bool started = m_roiAutoExposure->startROIAutoExposure(m_scannerMgr);
        if (started) {
            m_roiAutoExposureRunning.store(true);
        }
        return started;
    }
    // Cleared before the stop, so code that tests the flag already sees it off while the stop
    // waits for m_roiMutex. The signal below follows whatever the stop returned, and after the
    // mutex has been released.
    m_roiAutoExposureRunning.store(false);
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_roiMutex);
        stopped = m_roiAutoExposure->stopROIAutoExposure();
    }
    emit sigDepthExposureTypeChanged(false);
    return stopped;
}

void CameraManager::setScannerProperty(int key, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // The text is kept even if it proves not to be a number: the map then shows the new text while
    // the device keeps its former value. Other keys stay in the map and are not sent.
    m_scannerProperties[key] = text;
    if (key != kImageRotationKey) {
        return;
    }
    std::int32_t rotation = 0;
    if (!parseDecimal(text, rotation)) {
        m_logger->warn("setScannerProperty: image rotation '{}' is not a decimal number", text);
        return;
    }
    if (m_scannerMgr) {
        m_scannerMgr->setDeviceValue(rotation);
    }
}

void CameraManager::setCalibFrameReceiver(ScanStreamObserver* receiver)
{
    // Just the pointer is exchanged. The lock keeps the exchange from falling into the middle of
    // code that uses the receiver under m_frameMutex.
    QMutexLocker lock(&m_frameMutex);
    m_calibFrameReceiver = receiver;
}

void CameraManager::setDepthCameraFlag(bool flag)
{
    m_depthCameraFlag.store(flag);
}

void CameraManager::setAutoTurntableScan(bool on)
{
    m_autoTurntableScan.store(on);
}

void CameraManager::setTextureOn(bool on)
{
    m_textureOn.store(on);
}

void CameraManager::setLaserLocked(bool locked)
{
    m_laserLocked.store(locked);
}

void CameraManager::setScannerStreamFormat(int formatIndex, int width, int height)
{
    (void)height;  // the module selects the depth stream by format and width
    if (m_scannerMgr) {
        m_scannerMgr->setStreamFormat(formatIndex, width);
    }
}

std::int32_t CameraManager::setStreamWorkParam(int mode, bool colourAutoExposure, float colourExposure,
                                               float depthValue0, float depthValue2, float depthValue1)
{
    if (!m_scannerMgr) {
        return nl::ScannerMgrResult::NoObject;
    }
    // depthValue2 stands before depthValue1 here and in the parameter list. Both are floats, so
    // the compiler would not notice a swap.
    return m_scannerMgr->setStreamWorkParam(mode, colourAutoExposure, colourExposure, depthValue0, depthValue2,
                                            depthValue1);
}

std::int32_t CameraManager::setWifiMode(std::int32_t mode, int device)
{
    if (device != 0 && device != 1) {
        return kNotAccepted;
    }
    const std::shared_ptr<nl::IScannerMgr>& handle = device == 0 ? m_scannerMgr : m_trackerMgr;
    return handle ? handle->setWifiMode(mode) : nl::ScannerMgrResult::NoObject;
}

std::int32_t CameraManager::setWifiParam(int which, const std::string& name, const std::string& password, bool flag,
                                         int device)
{
    // The password is handed on and never logged.
    if (device != 0 && device != 1) {
        return kNotAccepted;
    }
    const std::shared_ptr<nl::IScannerMgr>& handle = device == 0 ? m_scannerMgr : m_trackerMgr;
    return handle ? handle->setWifiParam(which, name, password, flag) : nl::ScannerMgrResult::NoObject;
}

std::int32_t CameraManager::setDeviceText(const std::string& text, int device)
{
    if (device != 0) {
        return kNotAccepted;
    }
    return m_scannerMgr ? m_scannerMgr->setDeviceText(text) : nl::ScannerMgrResult::NoObject;
}
