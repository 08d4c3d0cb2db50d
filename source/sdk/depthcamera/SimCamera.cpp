/*
 * Gives a caller its connection to one simulated device and forwards the camera operations to it.
 * A connection is a device pointer plus a token: connect draws a fresh token and attaches it, each
 * device call hands it over, and disconnect detaches it. The mutex guards the pointer, the token
 * and the access key, but is not held during device calls. An access key must be set before
 * connect, and without a device the operations answer NotConnected, apart from disconnect, which
 * succeeds anyway.
 */
#include "SimCamera.h"

#include "DeviceDescription.h"
#include "KxError.h"
#include "KxLog.h"
#include "SimDevice.h"
#include "SimLibrary.h"

namespace kx {
namespace detail {

namespace {

// Counts up from 1 for all cameras of the process together, so no two connections share a token
// and 0 stays free to mean no connection. The counter is atomic because cameras may connect on
// different threads.
std::uint64_t nextToken()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

SimCamera::SimCamera(std::shared_ptr<SimLibrary> library) : m_library(std::move(library)) {}

SimCamera::~SimCamera()
{
    disconnect();
}

// Copies pointer and token under one lock, so both belong to the same connection. The caller then
// works on the copies without the lock: a long wait for a frame does not block disconnect on
// another thread, and the shared pointer keeps the device object alive until the call returns.
std::shared_ptr<SimDevice> SimCamera::device(std::uint64_t& token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    token = m_token;
    return m_device;
}

std::int32_t SimCamera::connect(CameraInfo info)
{
    const std::string serial = infoText(info.serialNumber);
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        key = m_accessKey;
    }
    // Comes before the search for the device, so a camera without a key gets AccessDenied even for
    // a serial that does not exist.
    if (key.empty()) {
        return ErrorCode::AccessDenied;
    }
    std::uint64_t oldToken = 0;
    const std::shared_ptr<SimDevice> old = device(oldToken);
    // Connecting again to the device already held keeps the connection and its token. When the old
    // token no longer passes the check, the code goes on and attaches anew.
    if (old && old->serial() == serial && old->check(oldToken) == ErrorCode::Ok) {
        return ErrorCode::Ok;
    }
    // The old device is let go before the new one is looked up, so a failed connect leaves the
    // camera without a device: holding A and asking for an unknown B gives NotFound, and A is
    // released too.
    disconnect();
    const std::shared_ptr<SimDevice> target = m_library ? m_library->findDevice(serial) : nullptr;
    if (!target) {
        return ErrorCode::NotFound;
    }
    const std::uint64_t token = nextToken();
    const std::int32_t code = target->attach(token, key);
    if (code != ErrorCode::Ok) {
        logInfo("connect {} refused: {}", serial, errorText(code));
        return code;
    }
    // Pointer and token are stored together, and only after the device accepted the token; a
    // refused connect therefore leaves both cleared by the disconnect above.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_device = target;
    m_token = token;
    logInfo("connected {}", serial);
    return ErrorCode::Ok;
}

bool SimCamera::isConnected() const
{
    std::uint64_t token = 0;
    const std::shared_ptr<SimDevice> d = device(token);
    // Holding a pointer is not enough: the device may have dropped the connection since, and only
    // its check of the token tells.
    return d && d->check(token) == ErrorCode::Ok;
}

std::int32_t SimCamera::getDeviceInfo(CameraInfo& info)
{
    std::uint64_t token = 0;
    const std::shared_ptr<SimDevice> d = device(token);
    if (!d) {
        return ErrorCode::NotConnected;
    }
    // Ok is 0, so any non-zero code is a failure and returns here, with info untouched.
    if (const std::int32_t code = d->check(token)) {
        return code;
    }
    info = d->info();
    return ErrorCode::Ok;
}

std::int32_t SimCamera::disconnect()
{
    std::shared_ptr<SimDevice> d;
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The move empties m_device under the lock, so of two calls at the same time only one
        // detaches. A later call, such as the destructor's after an explicit disconnect, finds
        // null and still returns Ok.
        d = std::move(m_device);
        token = m_token;
        m_token = 0;
    }
    if (d) {
        d->detach(token);
    }
    return ErrorCode::Ok;
}

// Every device operation: NotConnected without a device, else the device's answer.
#define KX_WITH_DEVICE(call)                                                                                   \
    std::uint64_t token = 0;                                                                                   \
    const std::shared_ptr<SimDevice> d = device(token);                                                       \
    if (!d) {                                                                                                  \
        return ErrorCode::NotConnected;                                                                        \
    }                                                                                                          \
    return d->call

std::int32_t SimCamera::getStreamInfos(std::int32_t stream, std::vector<StreamInfo>& list)
{
    // The macro declares token and d in this function, and the argument text refers to that token.
    // It also returns, so it has to be the last statement and can stand only once in a function.
    KX_WITH_DEVICE(streamInfos(token, stream, list));
}

std::int32_t SimCamera::startStream(std::int32_t stream, const StreamInfo& info)
{
    // Passes 0 as the first-frame time-out, where the other overload passes the caller's value.
    KX_WITH_DEVICE(startStream(token, stream, info, 0));
}

std::int32_t SimCamera::startStream(std::int32_t stream, const StreamInfo& info, std::int32_t firstFrameTimeoutMs)
{
    KX_WITH_DEVICE(startStream(token, stream, info, firstFrameTimeoutMs));
}

std::int32_t SimCamera::stopStream(std::int32_t stream)
{
    std::uint64_t token = 0;
    const std::shared_ptr<SimDevice> d = device(token);
    if (!d) {
        return ErrorCode::NotConnected;
    }
    // A token of 0 would mean the device's own clean-up.
    return token == 0 ? ErrorCode::NotConnected : d->stopStream(token, stream);
}

std::int32_t SimCamera::pauseStream(std::int32_t stream)
{
    KX_WITH_DEVICE(pauseStream(token, stream));
}

std::int32_t SimCamera::resumeStream(std::int32_t stream)
{
    KX_WITH_DEVICE(resumeStream(token, stream));
}

std::int32_t SimCamera::getFrame(std::int32_t stream, std::shared_ptr<IFrame>& frame, std::int32_t timeoutMs)
{
    KX_WITH_DEVICE(getFrame(token, stream, frame, timeoutMs));
}

std::int32_t SimCamera::getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                                     std::vector<std::shared_ptr<IFrame>>& extra, std::int32_t timeoutMs)
{
    // Cleared before the device is looked up, so the list holds no frames of an earlier call even
    // when the answer is NotConnected.
    extra.clear();
    KX_WITH_DEVICE(getPairFrame(token, depth, colour, &extra, timeoutMs));
}

std::int32_t SimCamera::getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                                     std::int32_t timeoutMs)
{
    // The null pointer tells the device call that this caller takes no extra frames.
    KX_WITH_DEVICE(getPairFrame(token, depth, colour, nullptr, timeoutMs));
}

std::int32_t SimCamera::softTrigger(std::int32_t count)
{
    KX_WITH_DEVICE(softTrigger(token, count));
}

std::int32_t SimCamera::getPropertyRange(std::int32_t stream, std::int32_t property, float& minimum, float& maximum)
{
    KX_WITH_DEVICE(propertyRange(token, stream, property, minimum, maximum));
}

std::int32_t SimCamera::getProperty(std::int32_t stream, std::int32_t property, float& value)
{
    KX_WITH_DEVICE(getProperty(token, stream, property, value));
}

std::int32_t SimCamera::setProperty(std::int32_t stream, std::int32_t property, float value)
{
    KX_WITH_DEVICE(setProperty(token, stream, property, value));
}

std::int32_t SimCamera::setPropertyExtension(std::int32_t number, const ExtensionRecord* record)
{
    // Has to come before the macro, which dereferences record. A null record therefore gives
    // InvalidArgument even when no device is connected.
    if (!record) {
        return ErrorCode::InvalidArgument;
    }
    KX_WITH_DEVICE(setExtension(token, number, *record));
}

std::int32_t SimCamera::getPropertyExtension(std::int32_t number, ExtensionRecord* record)
{
    if (!record) {
        return ErrorCode::InvalidArgument;
    }
    KX_WITH_DEVICE(getExtension(token, number, *record));
}

std::int32_t SimCamera::restart()
{
    std::uint64_t token = 0;
    const std::shared_ptr<SimDevice> d = device(token);
    if (!d) {
        return ErrorCode::NotConnected;
    }
    // A camera whose token no longer passes must not restart the device, so the check comes before
    // the library is asked.
    if (const std::int32_t code = d->check(token)) {
        return code;
    }
    // Goes through the library rather than the device itself. m_library needs no null check here,
    // because a device pointer can only have come from its findDevice in connect.
    m_library->restart(d);
    return ErrorCode::Ok;
}

std::int32_t SimCamera::writeDeviceFile(const DeviceFileRequest& request, const void* data, std::int32_t size)
{
    KX_WITH_DEVICE(writeFile(token, request, data, size));
}

std::int32_t SimCamera::deviceFileCommand(const DeviceFileRequest& request, void* buffer, std::int32_t* length)
{
    KX_WITH_DEVICE(fileCommand(token, request, buffer, length));
}

std::int32_t SimCamera::setAccessKey(const char* key)
{
    if (!key || !isAccessKeyForm(key)) {
        return ErrorCode::InvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only stored here: an existing connection goes on as it is, and the key is used at the next
    // attach. It survives disconnect, so connecting again needs no new call.
    m_accessKey = key;
    return ErrorCode::Ok;
}

std::int32_t SimCamera::startIMUCalibration(std::int32_t plane)
{
    KX_WITH_DEVICE(startImuCalibration(token, plane));
}

std::int32_t SimCamera::getIMUCalibrationState(std::int32_t plane, std::int32_t* state, std::int32_t* progress)
{
    KX_WITH_DEVICE(imuCalibrationState(token, plane, state, progress));
}

std::int32_t SimCamera::stopIMUCalibration()
{
    KX_WITH_DEVICE(stopImuCalibration(token));
}

std::int32_t SimCamera::setIMUCalibrationDate(const char* date)
{
    KX_WITH_DEVICE(setImuCalibrationDate(token, date));
}

std::int32_t SimCamera::getIMUCalibrationDate(char* date, std::int32_t size)
{
    KX_WITH_DEVICE(imuCalibrationDate(token, date, size));
}

#undef KX_WITH_DEVICE

} // namespace detail
} // namespace kx
