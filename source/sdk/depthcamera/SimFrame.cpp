/*
 * Holds one simulated frame as a single byte buffer whose layout follows from its format and size.
 * dataSize gives the buffer's length and planeOffset the place of each plane in it; the plane
 * getters turn that offset into a pointer. writeData overwrites a checked range of the same bytes.
 */
#include "SimFrame.h"

#include "KxError.h"
#include "StreamInfo.h"

#include <cstring>

namespace kx {
namespace detail {

SimFrame::SimFrame(std::int32_t format, std::int32_t width, std::int32_t height, double timestamp, bool triggered)
    : m_format(format), m_width(width), m_height(height), m_timestamp(timestamp), m_triggered(triggered),
      m_data(dataSize(format, width, height), 0)
{
}

std::size_t SimFrame::dataSize(std::int32_t format, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Widened before multiplying, so a large size does not overflow 32 bits. For 640 x 480 there
    // are 307200 pixels, so a depth frame takes 1228800 bytes.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (format) {
    case Format::Depth:
    case Format::DepthTriggered:
        return 4 * pixels;
    case Format::Infrared:
    case Format::PointsCrossLine:
    case Format::PointsSingleLine:
    case Format::PointsParallelLines:
        // The left and the right infrared image; a point frame's lines are
        // drawn into the left one.
        return 2 * pixels;
    case Format::Colour:
        return 3 * pixels;
    default:
        return 0;
    }
}

std::int64_t SimFrame::planeOffset(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t plane)
{
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    // Plane 0 stands for the whole buffer, so it exists for each format that has a size.
    if (plane == 0) {
        return dataSize(format, width, height) > 0 ? 0 : -1;
    }
    switch (format) {
    case Format::Depth:
    case Format::DepthTriggered:
        // At 640 x 480 plane 1 starts at byte 614400 and plane 2 at 921600.
        return plane == 1 ? 2 * pixels : plane == 2 ? 3 * pixels : -1;
    case Format::Infrared:
    case Format::PointsCrossLine:
    case Format::PointsSingleLine:
    case Format::PointsParallelLines:
        return plane == 1 ? 0 : plane == 2 ? pixels : -1;
    default:
        return -1;
    }
}

std::uint8_t* SimFrame::mutablePlane(std::int32_t plane)
{
    const std::int64_t offset = planeOffset(m_format, m_width, m_height, plane);
    // A frame of zero size can still get offset 0 for plane 1, so the empty buffer is tested too.
    return offset < 0 || m_data.empty() ? nullptr : m_data.data() + offset;
}

const std::uint8_t* SimFrame::getPlaneData(std::int32_t plane) const
{
    const std::int64_t offset = planeOffset(m_format, m_width, m_height, plane);
    return offset < 0 || m_data.empty() ? nullptr : m_data.data() + offset;
}

std::int32_t SimFrame::writeData(std::int32_t offset, const void* source, std::int32_t count)
{
    // The signs are tested first, so the casts cannot wrap; a refused call writes nothing.
    if (!source || offset < 0 || count < 0 ||
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > m_data.size()) {
        return ErrorCode::InvalidArgument;
    }
    if (count > 0) {
        // memmove lets the source overlap this frame's own buffer.
        std::memmove(m_data.data() + offset, source, static_cast<std::size_t>(count));
    }
    return ErrorCode::Ok;
}

} // namespace detail
} // namespace kx
