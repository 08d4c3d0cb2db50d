// SimDevice: camera properties and property extensions.

#include "KxError.h"
#include "KxLog.h"
#include "SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kx {
namespace detail {

namespace {

// Extensions that only answer reads, and those that only take writes.
bool isReadOnlyExtension(std::int32_t number)
{
    // A write to one of these numbers is recorded and then refused by setExtension with
    // InvalidArgument. The read side in getExtension does not consult this list, so a number added
    // here still needs its own answer there or it reads as a cleared record.
    return number == 25 || number == 32 || number == 2820 || number == 2837;
}

bool isWriteOnlyExtension(std::int32_t number)
{
    // Reads of these numbers give NotSupported, and setExtension does not keep their records in
    // m_extensions. 43690 has no case of its own, so a write of it is recorded, accepted and has
    // no further effect.
    return number == 43690 || number == 65535;
}

// The entry of property in a stream's table; null when there is none.
template <typename Table>
auto* findProperty(Table& table, std::int32_t property)
{
    // The result points into the table itself, const when the table is const. Use it under the
    // m_mutex lock that covered the lookup.
    const auto it = table.find(property);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace

// Shared gate of the three property methods, called with m_mutex held. The connection is judged
// before the stream, so a bad token wins over a bad stream number. After Ok the stream is Depth or
// Colour and may index m_properties.
std::int32_t SimDevice::checkPropertyStreamLocked(std::uint64_t token, std::int32_t stream) const
{
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (stream != Stream::Depth && stream != Stream::Colour) {
        return stream == Stream::Device ? ErrorCode::NotSupported : ErrorCode::InvalidArgument;
    }
    return ErrorCode::Ok;
}

// Both bounds are written together on success; on an error the caller's variables keep their old
// values.
std::int32_t SimDevice::propertyRange(std::uint64_t token, std::int32_t stream, std::int32_t property, float& minimum,
                                      float& maximum) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkPropertyStreamLocked(token, stream)) {
        return code;
    }
    const Property* found = findProperty(m_properties[static_cast<std::size_t>(stream)], property);
    if (found == nullptr) {
        return ErrorCode::NotSupported;
    }
    minimum = found->minimum;
    maximum = found->maximum;
    return ErrorCode::Ok;
}

std::int32_t SimDevice::getProperty(std::uint64_t token, std::int32_t stream, std::int32_t property,
                                    float& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkPropertyStreamLocked(token, stream)) {
        return code;
    }
    const Property* found = findProperty(m_properties[static_cast<std::size_t>(stream)], property);
    if (found == nullptr) {
        return ErrorCode::NotSupported;
    }
    value = found->value;
    return ErrorCode::Ok;
}

std::int32_t SimDevice::setProperty(std::uint64_t token, std::int32_t stream, std::int32_t property, float value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkPropertyStreamLocked(token, stream)) {
        return code;
    }
    sim::ReceivedWrite write;
    write.stream = stream;
    write.number = property;
    write.value = value;
    // Recorded before the lookup and the range check, so a write that is then refused still shows
    // up among the received writes. One that fails the token or stream check does not.
    recordWriteLocked(std::move(write));
    Property* found = findProperty(m_properties[static_cast<std::size_t>(stream)], property);
    if (found == nullptr) {
        return ErrorCode::NotSupported;
    }
    // The bounds themselves are accepted. The finite test is needed because NaN compares false
    // with both bounds and would otherwise be stored as a valid value.
    if (!std::isfinite(value) || value < found->minimum || value > found->maximum) {
        return ErrorCode::InvalidArgument;
    }
    found->value = value;
    return ErrorCode::Ok;
}

// Answers come from the first source that fits: the refusals, the two numbers handled right here,
// values computed from the current state by readExtensionLocked, then the last record written. A
// number that was never written is no error: it gives Ok and a cleared record.
std::int32_t SimDevice::getExtension(std::uint64_t token, std::int32_t number, ExtensionRecord& record) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::int32_t code = checkLocked(token)) {
        return code;
    }
    if (m_description.unsupportedExtensions.count(number) != 0 || isWriteOnlyExtension(number)) {
        return ErrorCode::NotSupported;
    }
    if (number == 2820) {
        // The caller's buffer gets the region list.
        TextRequest request{};
        // For this number the record is input: it carries the caller's buffer and size, and is
        // itself left unchanged. Copying the bytes out avoids reading a TextRequest through a
        // pointer to raw bytes.
        std::memcpy(&request, record.bytes, sizeof(request));
        if (!request.buffer || request.size < 1) {
            return ErrorCode::InvalidArgument;
        }
        const std::string& text = m_description.wifiRegions;
        // One byte is kept back for the terminator, and longer text is cut without an error: with
        // size 8 and 20 characters, 7 are copied and the zero goes to index 7. The check above
        // rules out size 0, where the subtraction would wrap.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(request.size) - 1);
        std::memcpy(request.buffer, text.data(), n);
        request.buffer[n] = '\0';
        return ErrorCode::Ok;
    }
    if (number == 2837) {
        record.clear();
        record.setInt32(0, m_fpgaPending ? 1 : 0);
        return ErrorCode::Ok;
    }
    // Tried before m_extensions because a stored record can be out of date, for example when
    // setProperty has changed the colour exposure since the last write of that extension.
    if (readExtensionLocked(number, record)) {
        return ErrorCode::Ok;
    }
    const auto it = m_extensions.find(number);
    if (it == m_extensions.end()) {
        record.clear();
    } else {
        record = it->second;
    }
    return ErrorCode::Ok;
}

// Works in two phases. Under m_mutex the write is recorded, checked, applied and stored; after
// that lock is released, a changed trigger mode is passed on to the running streams. A refused
// value returns before the store, so the earlier record stays in force.
std::int32_t SimDevice::setExtension(std::uint64_t token, std::int32_t number, const ExtensionRecord& record)
{
    std::array<std::shared_ptr<SimStream>, 2> running;
    bool triggerChanged = false;
    bool triggerMode = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const std::int32_t code = checkLocked(token)) {
            return code;
        }
        sim::ReceivedWrite write;
        write.number = number;
        write.bytes.assign(record.bytes, record.bytes + ExtensionRecord::kSize);
        recordWriteLocked(std::move(write));
        if (m_description.unsupportedExtensions.count(number) != 0) {
            return ErrorCode::NotSupported;
        }
        if (isReadOnlyExtension(number)) {
            return ErrorCode::InvalidArgument;
        }
        switch (number) {
        case 0: {
            // Accepts values above 0 up to and including 10. makeFrame takes the depth scale of
            // later frames from this stored record.
            const float scale = record.floatAt(0);
            if (!std::isfinite(scale) || scale <= 0.0f || scale > 10.0f) {
                return ErrorCode::InvalidArgument;
            }
            break;
        }
        case 1: {
            const std::int32_t mode = record.int32At(0);
            if (mode != 0 && mode != 2) {
                return ErrorCode::InvalidArgument;
            }
            triggerMode = mode == 2;
            // Compared with the old mode before it is overwritten, so writing the same mode again
            // does not disturb the streams.
            triggerChanged = triggerMode != m_triggerMode;
            m_triggerMode = triggerMode;
            break;
        }
        case 1799:
            // Byte 0 holds the lower and byte 4 the upper depth limit, which makeFrame reads back.
            // The range must not be empty: 300 to 2000 passes, 500 to 500 is refused, and so is an
            // upper limit of 60001.
            if (record.int32At(0) < 0 || record.int32At(0) >= record.int32At(4) || record.int32At(4) > 60000) {
                return ErrorCode::InvalidArgument;
            }
            break;
        case 2829: {
            // 0 leaves the depth stream's own format in force; the three point formats replace it
            // in makeFrame when the stream already delivers points.
            const std::int32_t format = record.int32At(0);
            if (format != 0 && format != Format::PointsCrossLine && format != Format::PointsSingleLine &&
                format != Format::PointsParallelLines) {
                return ErrorCode::InvalidArgument;
            }
            break;
        }
        case 65535:
            // Returns at once, so a command is not stored as an extension record; commandExtension
            // keeps its text in m_commands instead.
            return commandExtension(record);
        default:
            if (const std::int32_t code = applyExtensionLocked(number, record)) {
                return code;
            }
            break;
        }
        if (!isWriteOnlyExtension(number)) {
            m_extensions[number] = record;
        }
    }
    // The stream list has its own mutex, taken here after m_mutex has been released, so this path
    // holds one lock at a time. The copied pointers keep the streams alive through the loop even
    // if they are stopped meanwhile.
    if (triggerChanged) {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        running = m_streams;
    }
    for (const auto& s : running) {
        if (s) {
            s->setTriggerMode(triggerMode);
        }
    }
    return ErrorCode::Ok;
}

namespace {

constexpr std::int32_t kColourExposure = 21;       // int: colour exposure time, microseconds
constexpr std::int32_t kColourExposureRange = 22;  // two floats: its bounds
constexpr std::int32_t kFarNear = 34;              // int: 0 far, 1 near, 2 switching; byte 4
constexpr std::int32_t kLightControl = 2817;       // int light, int command, int luminance
constexpr std::int32_t kZoomSupport = 2824;        // byte: digital zoom offered
constexpr std::int32_t kZoomFactor = 2826;         // float: digital zoom factor
// Also the bound for indexing m_lights in applyExtensionLocked and lightState.
constexpr std::int32_t kLightCount = 3;            // 0 infrared fill light, 1 colour fill light, 2 laser
constexpr std::int32_t kLightOn = 1;
constexpr std::int32_t kLightOff = 3;
constexpr std::int32_t kLightLuminance = 4;
// makeFrame divides the fill light's luminance by 510, twice this limit. Changing the limit
// changes how much light a full setting adds.
constexpr std::int32_t kMaxLuminance = 255;
// Wi-Fi records: the host (access point) and the station (client) record,
// a command at byte 0 and the active-mode flag at byte 4.
constexpr std::int32_t kWifiHost = 9;
constexpr std::int32_t kWifiStation = 16;
constexpr std::int32_t kWifiCommandStation = 0;
constexpr std::int32_t kWifiCommandStationWithHost = 3;
constexpr std::size_t kWifiModeByte = 4;
constexpr float kMinZoom = 1.0f;
constexpr float kMaxZoom = 4.0f;

} // namespace

// Reads 2 until the switch time has passed, then the target. With farNearSwitchMs at 500, a write
// of 1 reads as 2 for half a second and as 1 from then on. Call with m_mutex held.
std::int32_t SimDevice::farNearStateLocked() const
{
    return Clock::now() < m_farNearReadyAt ? 2 : m_farNearTarget;
}

// Returns true when it has filled the record from current state, and false to let getExtension
// fall back to the stored one. Call with m_mutex held.
bool SimDevice::readExtensionLocked(std::int32_t number, ExtensionRecord& record) const
{
    switch (number) {
    case kColourExposure:
        record.clear();
        // Extension 21 and colour property 1 are two views of one value, so a change through
        // either is seen by both. The cast drops fractions: 156.7 reads as 156.
        record.setInt32(0, static_cast<std::int32_t>(m_properties[Stream::Colour].at(1).value));
        return true;
    case kColourExposureRange: {
        const Property& exposure = m_properties[Stream::Colour].at(1);
        record.clear();
        record.setFloat(0, exposure.minimum);
        record.setFloat(4, exposure.maximum);
        return true;
    }
    case kFarNear: {
        const auto it = m_extensions.find(number);
        if (it == m_extensions.end()) {
            record.clear();
        } else {
            record = it->second;
        }
        // A stored 0 or 1 is replaced by the live state, which may be 2 during a switch. Another
        // value at byte 0 is returned as it was written, as are the remaining bytes.
        const std::int32_t stored = record.int32At(0);
        if (stored == 0 || stored == 1) {
            record.setInt32(0, farNearStateLocked());
        }
        return true;
    }
    case kZoomSupport:
        record.clear();
        record.setByte(0, m_description.digitalZoom ? 1 : 0);
        return true;
    default:
        return false;
    }
}

// Carries out the side effects of a write before setExtension stores the record. A code other than
// Ok stops the store; numbers without a case give Ok and are simply kept.
std::int32_t SimDevice::applyExtensionLocked(std::int32_t number, const ExtensionRecord& record)
{
    switch (number) {
    case kColourExposure: {
        Property& exposure = m_properties[Stream::Colour].at(1);
        const float value = static_cast<float>(record.int32At(0));
        if (value < exposure.minimum || value > exposure.maximum) {
            return ErrorCode::InvalidArgument;
        }
        exposure.value = value;
        return ErrorCode::Ok;
    }
    case kFarNear: {
        const std::int32_t target = record.int32At(0);
        if (target != 0 && target != 1) {
            return ErrorCode::Ok;  // kept as written, no camera change
        }
        // Repeating the current target does not restart the switch time. Reversing it before the
        // switch has finished does, with the full delay counted from now.
        if (target != m_farNearTarget) {
            m_farNearTarget = target;
            m_farNearReadyAt = Clock::now() + std::chrono::milliseconds(m_description.farNearSwitchMs);
        }
        return ErrorCode::Ok;
    }
    case kLightControl: {
        const std::int32_t light = record.int32At(0);
        const std::int32_t command = record.int32At(4);
        if (light < 0 || light >= kLightCount) {
            return ErrorCode::Ok;  // another use of the record (trigger configuration)
        }
        Light& state = m_lights[static_cast<std::size_t>(light)];
        // The luminance can be set while the light is off and is kept for when it goes on. Other
        // commands change nothing and still give Ok.
        if (command == kLightOn) {
            state.on = true;
        } else if (command == kLightOff) {
            state.on = false;
        } else if (command == kLightLuminance) {
            const std::int32_t luminance = record.int32At(8);
            if (luminance < 0 || luminance > kMaxLuminance) {
                return ErrorCode::InvalidArgument;
            }
            state.luminance = luminance;
        }
        return ErrorCode::Ok;
    }
    case kZoomFactor: {
        if (!m_description.digitalZoom) {
            return ErrorCode::NotSupported;
        }
        const float factor = record.floatAt(0);
        if (!std::isfinite(factor) || factor < kMinZoom || factor > kMaxZoom) {
            return ErrorCode::InvalidArgument;
        }
        // The factor is only checked here. makeFrame reads it from the record that setExtension
        // stores next.
        return ErrorCode::Ok;
    }
    case kWifiStation: {
        // Joining a network as a client ends the scanner's own access point:
        // the host record no longer reads as the active mode.
        const std::int32_t command = record.int32At(0);
        const auto host = m_extensions.find(kWifiHost);
        if ((command == kWifiCommandStation || command == kWifiCommandStationWithHost) && host != m_extensions.end()) {
            host->second.setByte(kWifiModeByte, 0);
        }
        return ErrorCode::Ok;
    }
    default:
        return ErrorCode::Ok;
    }
}

// Takes no token, so it answers whatever the connection. For an unknown light it returns false and
// leaves both outputs alone.
bool SimDevice::lightState(std::int32_t light, bool& on, std::int32_t& luminance) const
{
    if (light < 0 || light >= kLightCount) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    on = m_lights[static_cast<std::size_t>(light)].on;
    luminance = m_lights[static_cast<std::size_t>(light)].luminance;
    return true;
}

// A device command: printable text ended by a zero byte inside the record.
// The simulated device has no shell: it keeps every command for the tests
// and carries out the few its files need (runCommandLocked).
std::int32_t SimDevice::commandExtension(const ExtensionRecord& record)
{
    const void* end = std::memchr(record.bytes, 0, ExtensionRecord::kSize);
    if (!end) {
        return ErrorCode::InvalidArgument;
    }
    const std::string text = record.textAt(0);
    if (text.empty()) {
        return ErrorCode::InvalidArgument;
    }
    // Only the characters from space to tilde pass. Tabs and line breaks are refused, and so are
    // bytes above 127: they compare below a space where char is signed and above the tilde where
    // it is not.
    for (char c : text) {
        if (c < ' ' || c > '~') {
            return ErrorCode::InvalidArgument;
        }
    }
    // Keeps the list at 1000 entries at most by dropping the oldest before adding the new one.
    if (m_commands.size() >= 1000) {
        m_commands.erase(m_commands.begin());
    }
    m_commands.push_back(text);
    logInfo("device {}: command received ({} characters)", m_description.serial, text.size());
    // Runs under the m_mutex lock that setExtension holds. The Ok that follows means the text was
    // accepted, not that runCommandLocked acted on it.
    runCommandLocked(text);
    return ErrorCode::Ok;
}

} // namespace detail
} // namespace kx
