// Camera parameter files of the connected scanner: the copy of the device's
// camera files into a local folder, and single device file reads and
// writes. The module puts the access key in front of every device path.

#include "CameraManager.h"

#include "CameraManagerTimings.h"
#include "DeviceAccess.h"
#include "IScannerMgr.h"
#include "Logger.h"
#include "ScannerMgrResult.h"
#include "UtilConfine.h"
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "UtilText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

const char* const kDeviceFolder = "/data/camparam/";
const char* const kCalibrationText = "camparam.yaml";
constexpr int kDeviceFileBufferSize = 102400;

struct CameraFile
{
    const char* deviceName;  // below kDeviceFolder
    const char* localName;   // in the local folder
};

// In copy order. The calibration text is kept locally combined with the
// access key, under another name.
const CameraFile kCameraFiles[] = {
    {"LC_RT.bin", "LC_RT.bin"},
    {"Distort.bin", "Distort.bin"},
    {"Pl.bin", "Pl.bin"},
    {"camparamLR/Q.bin", "Q.bin"},
    {"mapparamL.bin", "mapparamL.bin"},
    {"mapparamR.bin", "mapparamR.bin"},
    {"Prgb.bin", "Prgb.bin"},
    {kCalibrationText, "camparam.bin"},
};

// A path below root ("/data/", "/tmp/camparam/") as the device keeps
// them: absolute, each component a plain name.
bool isPathBelow(const std::string& path, const std::string& root)
{
    if (path.compare(0, root.size(), root) != 0 || path.size() == root.size()) {
        return false;
    }
    std::istringstream parts(path.substr(root.size()));
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (!util::isSafePathComponent(part)) {
            return false;
        }
    }
    return path.back() != '/';
}

// A device file path: below "/data/".
bool isDeviceFilePath(const std::string& path)
{
    return isPathBelow(path, "/data/");
}

// A path a device file may be written to: a device file path, or a file
// staged below "/tmp/camparam/" for the calibration write-back.
bool isWritableDevicePath(const std::string& path)
{
    return isDeviceFilePath(path) || isPathBelow(path, "/tmp/camparam/");
}

} // namespace

void CameraManager::setCameraParamDir(const std::string& dir, int device)
{
    std::lock_guard<std::mutex> lock(m_serialMutex);
    if (device == 0) {
        m_scannerParamDir = dir;
    } else if (device == 1) {
        m_trackerParamDir = dir;
    }
}

std::int32_t CameraManager::readDeviceFileChecked(const std::string& devicePath, char* buffer, int& length)
{
    const int capacity = length;
    length = 0;
    if (!buffer || capacity <= 0 || !m_scannerMgr || !isDeviceFilePath(devicePath)) {
        return nl::ScannerMgrResult::DeviceFileReadFailed;
    }
    if (!isConnected(0)) {
        return nl::ScannerMgrResult::NoObject;
    }
    // The caller's buffer changes only when the whole file arrived.
    std::vector<char> bytes(static_cast<std::size_t>(capacity), 0);
    std::int32_t read = capacity;
    const std::int32_t code = m_scannerMgr->readDeviceFile(devicePath, bytes.data(), &read);
    if (code != nl::ScannerMgrResult::Ok) {
        return code;
    }
    if (read < 0 || read > capacity) {
        return nl::ScannerMgrResult::DeviceFileReadFailed;
    }
    std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(read));
    length = read;
    return nl::ScannerMgrResult::Ok;
}

void CameraManager::readDeviceFile(const std::string& devicePath, char* buffer, int& length)
{
    // The module logs its failures.
    readDeviceFileChecked(devicePath, buffer, length);
}

bool CameraManager::writeDeviceFile(const char* data, const std::string& devicePath, int length)
{
    if (!m_scannerMgr || !isConnected(0)) {
        return false;
    }
    if (length < 0 || (length > 0 && !data) || !isWritableDevicePath(devicePath)) {
        m_logger->warn("write device file {} refused: bad path or data", devicePath);
        return false;
    }
    // The module logs its failures.
    return m_scannerMgr->writeDeviceFile(devicePath, data, length) == nl::ScannerMgrResult::Ok;
}

void CameraManager::downloadCameraParamFiles()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_serialMutex);
        folder = m_scannerParamDir;
    }
    if (folder.empty()) {
        m_logger->warn("download camera param files: no folder");
        return;
    }
    if (!util::makeDirectories(folder, true)) {
        m_logger->warn("download camera param files: cannot create {}", folder);
        return;
    }

    std::vector<char> buffer(kDeviceFileBufferSize, 0);
    for (const CameraFile& file : kCameraFiles) {
        const std::string devicePath = std::string(kDeviceFolder) + file.deviceName;
        std::string localPath;
        if (!util::confinePath(folder, file.localName, localPath)) {
            m_logger->warn("camera param file {} refused in {}", file.localName, folder);
            continue;
        }

        std::fill(buffer.begin(), buffer.end(), 0);
        int length = kDeviceFileBufferSize;
        const std::int32_t code = readDeviceFileChecked(devicePath, buffer.data(), length);
        if (!waitUnlessExiting(CameraManagerTimings::current().deviceFileMs)) {
            return;
        }
        // A failed read writes nothing: a zero-filled file would pass for
        // the device's calibration.
        if (code != nl::ScannerMgrResult::Ok) {
            continue;
        }

        bool written = false;
        if (std::strcmp(file.deviceName, kCalibrationText) == 0) {
            const std::string key = nl::deviceAccessKey();
            std::unique_ptr<char[]> combined(util::xorWithKey(buffer.data(), length, key.c_str()));
            written = combined && util::writeFileAtomic(localPath, combined.get(), static_cast<std::size_t>(length));
        } else {
            written = util::writeFileAtomic(localPath, buffer.data(), static_cast<std::size_t>(length));
        }
        if (!written) {
            m_logger->warn("camera param file {} not written", localPath);
        }
    }
}
