// Gyro (IMU) support and calibration, the camera calibration time and the
// far/near camera state of the connected scanner.

#include "CameraManager.h"

#include "CameraManagerTimings.h"
#include "IScannerMgr.h"
#include "Logger.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "PropertyValue.h"
#include "ScannerMgrResult.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// Property types of the device as a whole (stream type 2).
constexpr int kDeviceStream = 2;
constexpr int kPropertyGyroSupport = 13;  // SCANNER_PARAM_TYPE_IS_SUPPORT_GYRO
constexpr int kPropertyGyroVersion = 14;  // SCANNER_PARAM_TYPE_GYRO_VERSION
constexpr int kPropertyFarNear = 22;      // SCANNER_PARAM_TYPE_FAR_NEAR_STATUS

// The companion scanner series reports no gyro property: its firmware
// version tells.
constexpr int kCompanionSeries = 0xe0000;
const char* const kCompanionGyroFirmware = "2.6.30.20241012";

const char* const kCalibrationTextPath = "/data/camparam/camparam.yaml";
constexpr int kDeviceFileBufferSize = 102400;

} // namespace

// Either pointer may be null. A value that cannot be read is left as the caller set it, so the
// caller has to initialise both. Locks m_serialMutex itself and must not be entered with it held.
void CameraManager::readGyroSupport(bool* supported, short* version)
{
    std::string serial;
    std::string firmware;
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        serial = m_curConnectedScanner;
        firmware = m_scannerFirmware;
    }

    if (NaloScanGlobal::deviceSeriesFromSerial(QString::fromStdString(serial)) == kCompanionSeries) {
        // Newer, equal or not comparable.
        if (NaloUtil::compareVersionText(firmware, kCompanionGyroFirmware) < 2 && supported) {
            *supported = true;
        }
        // Older firmware does not set supported to false, and version is not touched for this
        // series. A caller that starts with false and 0, as connectJob does, ends up with the
        // right defaults.
        return;
    }

    nl::PropertyValue value;
    std::int32_t code = getProperty(kDeviceStream, kPropertyGyroSupport, value, 0);
    if (code == nl::ScannerMgrResult::Ok) {
        if (supported) {
            *supported = value.byteAt(0) != 0;
        }
    } else {
        m_logger->warn("get SCANNER_PARAM_TYPE_IS_SUPPORT_GYRO param failed. error code: {}", code);
    }

    // Emptied so that bytes of the support answer cannot be taken for the version. The version is
    // asked for even if the first read failed.
    value.clear();
    code = getProperty(kDeviceStream, kPropertyGyroVersion, value, 0);
    if (code == nl::ScannerMgrResult::Ok) {
        if (version) {
            *version = value.int16At(0);
        }
    } else {
        m_logger->warn("get SCANNER_PARAM_TYPE_GYRO_VERSION param failed. error code: {}", code);
    }
}

int CameraManager::getIMUCalibrationDate()
{
    // Without a module the answer is 0, which a caller cannot tell from a 0 that the module itself
    // returned.
    return m_scannerMgr ? m_scannerMgr->getIMUCalibrationDate() : 0;
}

std::int32_t CameraManager::setIMUCalibrationDate(unsigned int dateTimeStamp)
{
    m_logger->info("setIMUCalibrationDate(), dateTimeStamp={}", dateTimeStamp);
    if (!m_scannerMgr) {
        return nl::ScannerMgrResult::NoObject;
    }
    // The module writes ten-digit dates only; a stamp beyond the 32-bit
    // range is refused there.
    return m_scannerMgr->setIMUCalibrationDate(static_cast<std::int32_t>(dateTimeStamp));
}

std::int32_t CameraManager::getIMUCalibrationState(int plane, int* state)
{
    if (!m_scannerMgr) {
        return nl::ScannerMgrResult::NoObject;
    }
    // Starts from the caller's number, so if the module leaves the value alone, the caller's state
    // is unchanged. The value is copied back whatever the result code is, so the code has to be
    // checked before the state is used.
    std::int32_t value = state ? *state : 0;
    const std::int32_t code = m_scannerMgr->getIMUCalibrationState(plane, value);
    if (state) {
        *state = value;
    }
    return code;
}

std::int32_t CameraManager::startIMUCalibration(int step)
{
    return m_scannerMgr ? m_scannerMgr->startIMUCalibration(step) : nl::ScannerMgrResult::NoObject;
}

std::int32_t CameraManager::stopIMUCalibration()
{
    return m_scannerMgr ? m_scannerMgr->stopIMUCalibration() : nl::ScannerMgrResult::NoObject;
}

QString CameraManager::readCalibrationTime()
{
    // Blocks the calling thread for the configured time before the file is read. Shut-down ends
    // the wait and gives an empty text, the same answer as for a file without the key.
    if (!waitUnlessExiting(CameraManagerTimings::current().deviceFileMs)) {
        return QString();
    }
    // One byte more than the read may fill: the text always ends.
    std::vector<char> buffer(kDeviceFileBufferSize + 1, 0);
    int length = kDeviceFileBufferSize;
    readDeviceFile(kCalibrationTextPath, buffer.data(), length);

    // The text ends at the first zero byte. A read that fills in nothing leaves the buffer zeroed,
    // so the loop finds no line and the result is empty.
    std::istringstream text(std::string(buffer.data()));
    const std::string key = "lastTime: ";
    std::string line;
    // The first line with the key decides, even if its value is empty. For a line reading
    // lastTime: "12:30" the key is at 0 and 10 characters long, so the value starts at 11, past
    // the quote, and the closing quote is erased. An indent of two moves the start to 13.
    while (std::getline(text, line)) {
        const std::size_t pos = line.find(key);
        if (pos == std::string::npos) {
            continue;
        }
        // The value starts after the key and its opening quote.
        const std::size_t start = pos + key.size() + 1;
        std::string value = start < line.size() ? line.substr(start) : std::string();
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        // getline splits at the line feed alone, so a file with Windows line ends leaves a
        // carriage return behind the closing quote. It becomes the last character once the quotes
        // are gone, which is why this step follows the erase.
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        return QString::fromStdString(value);
    }
    return QString();
}

bool CameraManager::getFarNearStatus(int* out)
{
    nl::PropertyValue value;
    const std::int32_t code = getProperty(kDeviceStream, kPropertyFarNear, value, 0);
    // On failure both the caller's value and m_farNearState keep what they had, so the last known
    // state remains available.
    if (code != nl::ScannerMgrResult::Ok) {
        m_logger->warn("Failed to obtain camera far and near status");
        return false;
    }
    const int state = value.int32Value();
    if (out) {
        *out = state;
    }
    m_farNearState.store(state);
    return true;
}

// Sends the wanted state at byte 0 and the value 1 in byte 4. Success means that the module
// accepted the write; m_farNearState still holds the old state until getFarNearStatus has read it
// back.
bool CameraManager::switchFarNearCamera(int state)
{
    nl::PropertyValue value;
    value.setInt32(0, state);
    value.setByte(4, 1);
    if (setProperty(kDeviceStream, kPropertyFarNear, value, 0) != nl::ScannerMgrResult::Ok) {
        m_logger->warn("Failed to switch between far and near camera");
        return false;
    }
    // The state is read again by the caller (getFarNearStatus).
    return true;
}
