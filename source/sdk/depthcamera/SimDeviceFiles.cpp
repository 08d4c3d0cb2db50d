// SimDevice: device files and the IMU.

#include "KxError.h"
#include "KxLog.h"
#include "SimDevice.h"
#include "UtilFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {
namespace detail {

namespace {

// Rewritten whole by writeImuRecordLocked.
const char* const kImuRecordPath = "/data/imu/imuCalibration.json";

// The calibration write-back: parameter files are uploaded into a staging
// folder, copied over the scanner's own and linked for the two cameras of
// a companion unit. The texts are compared whole; nothing of a command is
// taken as a path.
const char* const kStagingFolder = "/tmp/camparam/";
const char* const kParamFolder = "/data/camparam/";
const char* const kCopyStagedParams = "cp -rvf /tmp/camparam/* /data/camparam/";
struct LinkCommand
{
    // The whole command as the caller must send it.
    const char* text;
    // The name that is created; target is the folder it leads to.
    const char* link;
    const char* target;
};
// 0 is the far folder and 1 the near one, the same numbering as m_farNearTarget.
const LinkCommand kLinkCommands[] = {
    {"ln -s /data/far/camparam /data/camparam/0", "/data/camparam/0", "/data/far/camparam"},
    {"ln -s /data/near/camparam /data/camparam/1", "/data/camparam/1", "/data/near/camparam"},
};

// Replaces path by the bytes as a whole: written to a temporary file beside
// it, then renamed over it. False (path untouched) on any failure.
bool writeLocalFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    return util::writeFileAtomic(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Stops at the first character that is not a digit, the terminator included, so a short text is
// not read past its end: "12345" fails at index 5. Index 10 is looked at after ten digits have
// passed, and "12345678901" fails there.
bool isTenDigits(const char* text)
{
    if (!text) {
        return false;
    }
    for (int i = 0; i < 10; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return text[10] == '\0';
}

} // namespace

// The connection is checked first, then the key that comes with each request, then the arguments.
// A size of 0 is accepted with null data.
std::int32_t SimDevice::writeFile(std::uint64_t token, const DeviceFileRequest& request, const void* data,
                                  std::int32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (request.accessKey != m_description.accessKey) {
        return ErrorCode::AccessDenied;
    }
    // A negative size has to be turned away here, since the cast to size_t below would make it a
    // huge one.
    if (size < 0 || (size > 0 && !data) || !DeviceFileSystem::isValidPath(request.devicePath)) {
        return ErrorCode::InvalidArgument;
    }
    // Comes after the argument checks, so a bad request does not use up an injected failure. The
    // test is inline because consumeFailure would lock m_mutex again.
    auto failure = m_failures.find(sim::Failure::DeviceFileWrite);
    if (failure != m_failures.end() && failure->second != 0) {
        if (failure->second > 0) {
            --failure->second;
        }
        return ErrorCode::IoError;
    }
    const std::int32_t code = m_files.write(request.devicePath, data, static_cast<std::size_t>(size));
    if (code == ErrorCode::Ok) {
        logInfo("device {}: file {} written, {} bytes", m_description.serial, request.devicePath, size);
    }
    return code;
}

// Copies a device file to localPath or, when that is empty, into buffer. For a buffer, length
// holds its capacity on entry; after success it holds the file's size in both cases.
std::int32_t SimDevice::fileCommand(std::uint64_t token, const DeviceFileRequest& request, void* buffer,
                                    std::int32_t* length)
{
    // Filled under the lock and used after it is released, so writing to the local disk does not
    // hold up other calls on the device.
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const std::int32_t code = checkLocked(token)) {
            return code;
        }
        if (request.accessKey != m_description.accessKey) {
            return ErrorCode::AccessDenied;
        }
        if (!length || !DeviceFileSystem::isValidPath(request.devicePath)) {
            return ErrorCode::InvalidArgument;
        }
        // With a local path neither the buffer nor the incoming length matters, though the length
        // pointer itself must still be there.
        if (request.localPath.empty() && (!buffer || *length < 0)) {
            return ErrorCode::InvalidArgument;
        }
        if (const std::int32_t code = m_files.read(request.devicePath, bytes)) {
            return code;
        }
        // Follows the read, so a file that cannot be read reports its own code and leaves the
        // injected count alone.
        auto failure = m_failures.find(sim::Failure::DeviceFileRead);
        if (failure != m_failures.end() && failure->second != 0) {
            if (failure->second > 0) {
                --failure->second;
            }
            return ErrorCode::IoError;
        }
    }
    if (request.localPath.empty()) {
        // Nothing is copied in part. A file of 100 bytes with a length of 64 leaves the buffer
        // untouched, sets the length to 100 and answers BufferTooSmall, so the caller can try
        // again with enough room.
        if (bytes.size() > static_cast<std::size_t>(*length)) {
            *length = static_cast<std::int32_t>(bytes.size());
            return ErrorCode::BufferTooSmall;
        }
        // An empty vector may give a null pointer, which memcpy does not accept even for 0 bytes.
        if (!bytes.empty()) {
            std::memcpy(buffer, bytes.data(), bytes.size());
        }
        *length = static_cast<std::int32_t>(bytes.size());
        return ErrorCode::Ok;
    }
    // On failure the length keeps the value the caller passed in.
    if (!writeLocalFile(request.localPath, bytes)) {
        logWarn("device {}: copy of {} failed", m_description.serial, request.devicePath);
        return ErrorCode::IoError;
    }
    *length = static_cast<std::int32_t>(bytes.size());
    return ErrorCode::Ok;
}

// A command has to match to the letter: one extra space and it has no effect here.
void SimDevice::runCommandLocked(const std::string& text)
{
    if (text == kCopyStagedParams) {
        const int copied = m_files.copyFolder(kStagingFolder, kParamFolder);
        logInfo("device {}: {} staged files copied to {}", m_description.serial, copied, kParamFolder);
        return;
    }
    for (const LinkCommand& command : kLinkCommands) {
        if (text == command.text) {
            // Like ln without -f on a name already taken: a link (or a
            // folder) that is there stays as it is.
            if (m_files.link(command.link, command.target)) {
                logInfo("device {}: {} links to {}", m_description.serial, command.link, command.target);
            }
            return;
        }
    }
    // "mkdir /tmp/camparam", "mkdir /tmp/camparam/camparamLR" and "sync"
    // need nothing here: the file system has no folders of its own (a
    // file's folders come with it) and keeps every write at once.
}

// No timer ends a calibration; it ends when this is next called after its time is up. With
// imuCalibrationMs at 3000, a call after 2999 ms leaves it running and one after 3000 ms marks the
// plane done. The record file changes at that call too, so until then it shows the earlier state.
void SimDevice::updateImuLocked()
{
    if (m_imuPlane < 0) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_imuStart).count();
    if (elapsed >= m_description.imuCalibrationMs) {
        m_imuPlanes[static_cast<std::size_t>(m_imuPlane)] = true;
        // Cleared so that one run is completed and recorded once.
        m_imuPlane = -1;
        writeImuRecordLocked();
    }
}

// With planes 0 and 2 done and the date 1234567890 the file reads {"planes": [1, 0, 1], "date":
// "1234567890"}. The date goes in without escaping, which holds because m_imuDate is either empty
// or ten digits.
void SimDevice::writeImuRecordLocked()
{
    std::string text = "{\"planes\": [";
    for (std::size_t i = 0; i < m_imuPlanes.size(); ++i) {
        text += (i ? ", " : "") + std::string(m_imuPlanes[i] ? "1" : "0");
    }
    text += "], \"date\": \"" + m_imuDate + "\"}\n";
    m_files.write(kImuRecordPath, text.data(), text.size());
}

std::int32_t SimDevice::startImuCalibration(std::uint64_t token, std::int32_t plane)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (!m_description.gyro) {
        return ErrorCode::NotSupported;
    }
    if (plane < 0 || plane > 2) {
        return ErrorCode::InvalidArgument;
    }
    // Credits a run whose time is already over before its plane is replaced. A run still under way
    // is dropped without a result.
    updateImuLocked();
    m_imuPlane = plane;
    m_imuStart = Clock::now();
    // A plane calibrated before counts as not done until the new run ends.
    m_imuPlanes[static_cast<std::size_t>(plane)] = false;
    return ErrorCode::Ok;
}

// The state is required, the progress optional. Polling this is also what lets a finished run be
// noticed.
std::int32_t SimDevice::imuCalibrationState(std::uint64_t token, std::int32_t plane, std::int32_t* state,
                                            std::int32_t* progress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (!m_description.gyro) {
        return ErrorCode::NotSupported;
    }
    if (plane < 0 || plane > 2 || !state) {
        return ErrorCode::InvalidArgument;
    }
    updateImuLocked();
    const bool done = m_imuPlanes[static_cast<std::size_t>(plane)];
    *state = done ? 1 : 0;
    if (progress) {
        // The second test guards the division below. With a duration of 0 the update above has
        // already ended the run, so the other branch answers.
        if (m_imuPlane == plane && m_description.imuCalibrationMs > 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_imuStart).count();
            *progress = static_cast<std::int32_t>(
                std::min<long long>(99, elapsed * 100 / m_description.imuCalibrationMs));
        } else {
            *progress = done ? 100 : 0;
        }
    }
    return ErrorCode::Ok;
}

std::int32_t SimDevice::stopImuCalibration(std::uint64_t token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (!m_description.gyro) {
        return ErrorCode::NotSupported;
    }
    // A run whose time is over still counts as done. One stopped early stays not done, since its
    // flag was cleared at the start.
    updateImuLocked();
    m_imuPlane = -1;
    return ErrorCode::Ok;
}

std::int32_t SimDevice::setImuCalibrationDate(std::uint64_t token, const char* date)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (!m_description.gyro) {
        return ErrorCode::NotSupported;
    }
    if (!isTenDigits(date)) {
        return ErrorCode::InvalidArgument;
    }
    m_imuDate = date;
    // Writes the plane flags as the last updateImuLocked left them.
    writeImuRecordLocked();
    return ErrorCode::Ok;
}

std::int32_t SimDevice::imuCalibrationDate(std::uint64_t token, char* date, std::int32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (!m_description.gyro) {
        return ErrorCode::NotSupported;
    }
    if (!date) {
        return ErrorCode::InvalidArgument;
    }
    // Ten digits and the terminator. This is tested before the date is looked for, so a small
    // buffer gets BufferTooSmall even when no date is set.
    if (size < 11) {
        return ErrorCode::BufferTooSmall;
    }
    if (m_imuDate.empty()) {
        return ErrorCode::NotFound;
    }
    // The fixed length relies on setImuCalibrationDate, which stores nothing but ten digits.
    std::memcpy(date, m_imuDate.c_str(), 11);
    return ErrorCode::Ok;
}

} // namespace detail
} // namespace kx
