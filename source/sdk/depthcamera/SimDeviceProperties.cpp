// SimDevice: camera properties and property extensions.

#include "KxError.h"
#include "KxLog.h"
#include "SimDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {
namespace detail {

namespace {

// Extensions that only answer reads, and those that only take writes.
bool isReadOnlyExtension(std::int32_t number)
{
    return number == 25 || number == 32 || number == 2820 || number == 2837;
}

bool isWriteOnlyExtension(std::int32_t number)
{
    return number == 43690 || number == 65535;
}

// The entry of property in a stream's table; null when there is none.
template <typename Table>
auto* findProperty(Table& table, std::int32_t property)
{
    const auto it = table.find(property);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace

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
    Property* found = findProperty(m_properties[static_cast<std::size_t>(stream)], property);
    if (found == nullptr) {
        return ErrorCode::NotSupported;
    }
    if (!std::isfinite(value) || value < found->minimum || value > found->maximum) {
        return ErrorCode::InvalidArgument;
    }
    found->value = value;
    return ErrorCode::Ok;
}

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
        std::memcpy(&request, record.bytes, sizeof(request));
        if (!request.buffer || request.size < 1) {
            return ErrorCode::InvalidArgument;
        }
        const std::string& text = m_description.wifiRegions;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(request.size) - 1);
        std::memcpy(request.buffer, text.data(), n);
        request.buffer[n] = '\0';
        return ErrorCode::Ok;
    }
    if (number == 2837) {
        record.clear();  // the FPGA is always up to date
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
        if (m_description.unsupportedExtensions.count(number) != 0) {
            return ErrorCode::NotSupported;
        }
        if (isReadOnlyExtension(number)) {
            return ErrorCode::InvalidArgument;
        }
        switch (number) {
        case 0: {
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
            triggerChanged = triggerMode != m_triggerMode;
            m_triggerMode = triggerMode;
            break;
        }
        case 1799:
            if (record.int32At(0) < 0 || record.int32At(0) >= record.int32At(4) || record.int32At(4) > 60000) {
                return ErrorCode::InvalidArgument;
            }
            break;
        case 2829: {
            const std::int32_t format = record.int32At(0);
            if (format != 0 && format != Format::PointsCrossLine && format != Format::PointsSingleLine &&
                format != Format::PointsParallelLines) {
                return ErrorCode::InvalidArgument;
            }
            break;
        }
        case 65535:
            return commandExtension(record);
        default:
            break;
        }
        if (!isWriteOnlyExtension(number)) {
            m_extensions[number] = record;
        }
    }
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

// A device command: printable text ended by a zero byte inside the record.
// The simulated device has no shell; it keeps the command for the tests.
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
    for (char c : text) {
        if (c < ' ' || c > '~') {
            return ErrorCode::InvalidArgument;
        }
    }
    if (m_commands.size() >= 1000) {
        m_commands.erase(m_commands.begin());
    }
    m_commands.push_back(text);
    logInfo("device {}: command received ({} characters)", m_description.serial, text.size());
    return ErrorCode::Ok;
}

} // namespace detail
} // namespace kx
