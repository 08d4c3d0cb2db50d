/*
 * Keeps the state of one simulated scanner: its presence, the connection that owns it, its stored
 * properties, extensions and files, and the failures that tests inject. The constructor fills the
 * defaults from the description; after that the device must be set Online before attach can make a
 * token its owner. Calls made for a connection are checked against that owner and the presence.
 * Leaving Online, detach and shutdown all clear the owner under m_mutex first and stop the streams
 * after releasing it.
 */
#include "SimDevice.h"

#include "FrameRenderer.h"
#include "KxError.h"
#include "KxLog.h"

#include "UtilFile.h"

#include <cstring>

namespace kx {
namespace detail {

namespace {

// Camera properties: number, bounds, default of the depth and the colour stream.
struct PropertyEntry
{
    // Key of the entry in both maps of m_properties.
    std::int32_t number;
    float minimum;
    float maximum;
    float depthDefault;
    float colourDefault;
};

// The colour defaults of 6 and 7 do not survive construction: the constructor replaces both colour
// entries with ranges of their own. The depth stream keeps these rows as they stand.
constexpr PropertyEntry kProperties[] = {
    {0, 1.0f, 16.0f, 1.0f, 1.0f},
    {1, 50.0f, 100000.0f, 5000.0f, 10000.0f},
    {2, 50.0f, 100000.0f, 7000.0f, 7000.0f},
    {5, 0.0f, 1.0f, 0.0f, 1.0f},
    {6, 0.0f, 255.0f, 8.0f, 8.0f},
    {7, 0.0f, 100.0f, 50.0f, 50.0f},
};

} // namespace

// The initialisers read m_description and not the parameter, which has been moved from by then.
// This works because m_description is declared before the members that use it; keep that order in
// the class. The hand file exists just when calibration is enabled and a path is given.
SimDevice::SimDevice(DeviceDescription description, std::function<int()> frameBufferCount)
    : m_description(std::move(description)), m_frameBufferCount(std::move(frameBufferCount)),
      m_epoch(Clock::now()), m_firmware(m_description.firmware), m_algorithm(m_description.algorithm),
      m_handFile(m_description.calibration.enabled && !m_description.calibration.handFile.empty()
                     ? std::make_unique<CalibHandFile>(m_description.calibration.handFile, m_description.serial)
                     : nullptr)
{
    // Index 0 holds the depth stream's properties, index 1 the colour stream's.
    for (const PropertyEntry& entry : kProperties) {
        m_properties[0][entry.number] = Property{entry.minimum, entry.maximum, entry.depthDefault};
        m_properties[1][entry.number] = Property{entry.minimum, entry.maximum, entry.colourDefault};
    }
    // The colour camera has white balance where the depth camera has its
    // confidence threshold and projector power: 6 automatic white balance,
    // 7 white balance as a colour temperature in kelvin.
    m_properties[1][6] = Property{0.0f, 1.0f, 1.0f};
    m_properties[1][7] = Property{2800.0f, 6500.0f, 4600.0f};
    // Lights: fill lights off, laser on at half luminance.
    m_lights = {Light{false, 15}, Light{false, 15}, Light{true, 128}};
    // One record serves for all the extensions below, so it is cleared before each is filled;
    // otherwise bytes of the previous one would be stored with the next.
    ExtensionRecord record;
    record.clear();
    record.setFloat(0, static_cast<float>(m_description.depthScale));
    m_extensions[0] = record;
    record.clear();
    record.setByte(0, 1);
    m_extensions[10] = record;
    record.clear();
    record.setInt32(0, 0);
    record.setInt32(4, 59);
    record.setByte(8, 1);
    m_extensions[12] = record;
    record.clear();
    record.setByte(0, m_description.gyro ? 1 : 0);
    m_extensions[25] = record;
    record.clear();
    record.setInt32(0, 0);
    // The version takes two bytes and is copied over the start of the zeroed field, so bytes 2 and
    // 3 stay 0. A device without a gyro reports 0 whatever its description says.
    const std::int16_t version = static_cast<std::int16_t>(m_description.gyro ? m_description.gyroVersion : 0);
    std::memcpy(record.bytes, &version, sizeof(version));
    m_extensions[32] = record;
    record.clear();
    record.setInt32(0, m_description.depthMin);
    record.setInt32(4, m_description.depthMax);
    m_extensions[1799] = record;
    record.clear();
    record.setInt32(0, 0);
    record.setInt32(4, 3);
    m_extensions[2817] = record;
    record.clear();
    record.setText(0, m_description.wifiRegion);
    m_extensions[2819] = record;
    record.clear();
    record.setFloat(0, 1.0f);
    m_extensions[2826] = record;
    // The USB link speed: byte 0 is 0 on a USB 2.0 port, 1 on USB 3.0.
    record.clear();
    record.setByte(0, m_description.usb3 ? 1 : 0);
    m_extensions[2834] = record;
    seedFiles();
}

// The streams are stopped here in the body, while the members are still alive.
SimDevice::~SimDevice()
{
    shutdown();
}

// Called from the constructor, before another thread can know the device, so it takes no lock.
void SimDevice::seedFiles()
{
    std::string why;
    // A scanner in calibration mode keeps the files of its calibration
    // optics; every other one (and one that is calibrated through its own
    // optics) those of the scene renderer's rig.
    std::map<std::string, std::vector<std::uint8_t>> cameraFiles;
    if (m_description.calibration.enabled && !m_description.calibration.ownOptics) {
        cameraFiles = CalibFrameRenderer::deviceFiles(m_description, why);
        if (cameraFiles.empty()) {
            logWarn("device {}: no calibration parameter files: {}", m_description.serial, why);
        }
    }
    // Also reached when the calibration files could not be made: after the warning the device
    // falls back to the scene renderer's files.
    if (cameraFiles.empty()) {
        cameraFiles = FrameRenderer::cameraFiles(m_description);
    }
    for (const auto& file : cameraFiles) {
        m_files.write(file.first, file.second.data(), file.second.size());
    }
    if (!m_description.brightnessGainMapPath.empty()) {
        std::vector<char> bytes;
        // A result of 0 or less gives the warning and writes no map; construction goes on.
        if (util::readFileToVector(m_description.brightnessGainMapPath, bytes) > 0) {
            m_files.write("/data/brightnessGainMap.json", bytes.data(), bytes.size());
        } else {
            logWarn("device {}: brightness-gain map {} does not read", m_description.serial,
                    m_description.brightnessGainMapPath);
        }
    }
}

// Firmware and algorithm come from the members and not the description, since setFirmware can
// change them.
CameraInfo SimDevice::info() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return makeCameraInfo(m_description.name, m_description.serial, m_description.address, m_firmware, m_algorithm);
}

SimDevice::Presence SimDevice::presence() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_presence;
}

std::uint64_t SimDevice::transition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transition;
}

// Counts a transition even when the presence stays the same. The number returned is taken under
// the lock, so it belongs to this very change. Clearing the owner ends the connection for good: if
// token 7 is connected and the device goes Offline and back Online, check(7) still answers
// DeviceLost until a new attach.
std::uint64_t SimDevice::setPresence(Presence presence)
{
    bool leftOnline = false;
    std::uint64_t transition = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        leftOnline = m_presence == Presence::Online && presence != Presence::Online;
        m_presence = presence;
        transition = ++m_transition;
        if (leftOnline) {
            m_owner = 0;
            m_imuPlane = -1;
        }
    }
    // Runs after the lock is released, because m_mutex must not be held while a stream is stopped.
    if (leftOnline) {
        stopAllStreams(ErrorCode::DeviceLost);
    }
    return transition;
}

// An empty algorithm keeps the present one.
void SimDevice::setFirmware(const std::string& firmware, const std::string& algorithm)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firmware = firmware;
    if (!algorithm.empty()) {
        m_algorithm = algorithm;
    }
}

void SimDevice::setFpgaPending(bool pending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fpgaPending = pending;
}

// May run twice, as the destructor calls it as well; a repeat raises the transition count and
// otherwise leaves the same state.
void SimDevice::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutDown = true;
        m_presence = Presence::Offline;
        m_owner = 0;
        ++m_transition;
    }
    stopAllStreams(ErrorCode::DeviceLost);
}

// The order of the checks decides which error a caller sees: presence first, then another owner,
// then the key. The token must not be 0, which means no owner. The present owner may attach again
// with its own token.
std::int32_t SimDevice::attach(std::uint64_t token, const std::string& accessKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_presence == Presence::Recovery) {
        return ErrorCode::RecoveryMode;
    }
    if (m_presence != Presence::Online) {
        return ErrorCode::NotFound;
    }
    if (m_owner != 0 && m_owner != token) {
        return ErrorCode::Busy;
    }
    if (accessKey.empty() || accessKey != m_description.accessKey) {
        return ErrorCode::AccessDenied;
    }
    // Tested last, so an attempt that fails for another reason uses up no injected refusal. With a
    // count of 2, two good attempts are refused and the third connects; a negative count refuses
    // until it is replaced or cleared.
    auto it = m_failures.find(sim::Failure::ConnectRefused);
    if (it != m_failures.end() && it->second != 0) {
        if (it->second > 0) {
            --it->second;
        }
        return ErrorCode::ConnectRefused;
    }
    m_owner = token;
    return ErrorCode::Ok;
}

void SimDevice::detach(std::uint64_t token)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A late call with an old token must not end a newer connection. The test for 0 is needed
        // because 0 would match a device without an owner.
        if (m_owner != token || token == 0) {
            return;
        }
        m_owner = 0;
        m_imuPlane = -1;
        // The flag and the stored record of extension 1 are reset together, so the next connection
        // starts with both at 0.
        m_triggerMode = false;
        m_extensions[1].setInt32(0, 0);
    }
    stopAllStreams(0);
}

// For callers that do not hold m_mutex. The answer can be outdated once the lock is released, so
// code that goes on to act uses checkLocked under its own lock.
std::int32_t SimDevice::check(std::uint64_t token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return checkLocked(token);
}

std::int32_t SimDevice::checkLocked(std::uint64_t token) const
{
    return token != 0 && m_owner == token && m_presence == Presence::Online ? ErrorCode::Ok
                                                                           : ErrorCode::DeviceLost;
}

// Replaces an earlier count: a positive one fails that many times, 0 not at all, a negative one
// until cleared.
void SimDevice::injectFailure(sim::Failure failure, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures[failure] = count;
}

void SimDevice::clearFailures()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
}

// Takes m_mutex itself, which is not recursive. Methods that already hold it, such as attach and
// writeFile, therefore repeat this test inline.
bool SimDevice::consumeFailure(sim::Failure failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_failures.find(failure);
    if (it == m_failures.end() || it->second == 0) {
        return false;
    }
    if (it->second > 0) {
        --it->second;
    }
    return true;
}

std::vector<std::string> SimDevice::receivedCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::vector<sim::ReceivedWrite> SimDevice::receivedWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void SimDevice::recordWriteLocked(sim::ReceivedWrite write)
{
    constexpr std::size_t kKeptWrites = 4096;
    // Bounds the memory of a long session: the 4097th write pushes out the first.
    if (m_writes.size() >= kKeptWrites) {
        m_writes.erase(m_writes.begin());
    }
    m_writes.push_back(std::move(write));
}

void SimDevice::setButton(std::int8_t keyCode, bool pressed, std::int32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyCode = keyCode;
    m_keyPressed = pressed ? 1 : 0;
    m_keyValue = value;
}

// Needs neither a token nor an access key, and works while the device is offline.
std::int32_t SimDevice::readDeviceFile(const std::string& path, std::vector<std::uint8_t>& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.read(path, out);
}

} // namespace detail
} // namespace kx
