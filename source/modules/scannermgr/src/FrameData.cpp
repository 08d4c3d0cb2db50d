/*
 * Presents a camera library frame through the program's own frame interface. Most getters forward
 * to the shared library frame and fall back to a zero, null or Unknown value when there is none.
 * Format codes are translated to FrameFormat on the way, and marker and point lists are copied
 * into members so that references to them can be returned. Holding the shared pointer keeps the
 * library frame alive, and with it the pixel pointers handed out.
 */
#include "FrameData.h"

namespace nl {

IFrameData::~IFrameData() = default;

// Refusing a null frame here spares callers an object that has only fallback values to give.
std::shared_ptr<IFrameData> FrameData::create(std::shared_ptr<kx::IFrame> frame, std::int32_t streamType)
{
    if (!frame) {
        return nullptr;
    }
    return std::make_shared<FrameData>(std::move(frame), streamType);
}

FrameData::FrameData(std::shared_ptr<kx::IFrame> frame, std::int32_t streamType)
    : m_frame(std::move(frame))
    , m_streamType(streamType)
{
}

FrameData::~FrameData()
{
    // The copies go first, the library frame last.
    m_markers.clear();
    m_markers.shrink_to_fit();
    m_points.clear();
    m_points.shrink_to_fit();
    m_frame.reset();
}

// The two numberings overlap, so a raw code must not be compared with FrameFormat: code 0 is
// CompressedColour (5), while FrameFormat 0 is Depth, which has code 3. A code not listed, such as
// 2, gives Unknown.
std::int32_t FrameData::formatFromCode(std::int32_t code)
{
    switch (code) {
    case 3:
        return FrameFormat::Depth;
    case 4:
        return FrameFormat::Infrared;
    case 260:
        return FrameFormat::PointsCrossLine;
    case 261:
        return FrameFormat::PointsSingleLine;
    case 262:
        return FrameFormat::PointsParallelLines;
    case 0:
        return FrameFormat::CompressedColour;
    case 1:
        return FrameFormat::Colour;
    case 265:
        return FrameFormat::DepthTriggered;
    default:
        return FrameFormat::Unknown;
    }
}

bool FrameData::getFlag() const
{
    return m_frame && m_frame->getFlag();
}

double FrameData::getTimestamp() const
{
    return m_frame ? m_frame->getTimestamp() : 0.0;
}

const std::uint8_t* FrameData::getPlaneData(std::int32_t plane) const
{
    return m_frame ? m_frame->getPlaneData(plane) : nullptr;
}

const std::uint8_t* FrameData::getData() const
{
    return m_frame ? m_frame->getData() : nullptr;
}

// Without a frame nothing is written and the result is 2, which callers see as a failure because
// it is not 0.
std::int32_t FrameData::frameOperation5(std::int32_t offset, const void* source, std::int32_t count)
{
    return m_frame ? m_frame->writeData(offset, source, count) : 2;
}

std::int32_t FrameData::getDataSize() const
{
    // No data means no bytes, whatever the frame claims.
    return m_frame && m_frame->getData() ? m_frame->getDataSize() : 0;
}

std::int32_t FrameData::getWidth() const
{
    return m_frame ? m_frame->getWidth() : 0;
}

std::int32_t FrameData::getHeight() const
{
    return m_frame ? m_frame->getHeight() : 0;
}

std::int32_t FrameData::getFormat() const
{
    return m_frame ? formatFromCode(m_frame->getFormat()) : FrameFormat::Unknown;
}

FrameInfoHeader FrameData::getInfoHeader() const
{
    // The header's own defaults, all 0, stand when the frame or its information is absent.
    FrameInfoHeader header;
    const kx::FrameInformation* info = m_frame ? m_frame->getInformation() : nullptr;
    if (info) {
        header.keyCode = info->keyCode;
        header.keyPressed = info->keyPressed;
        header.keyValue = info->keyValue;
    }
    return header;
}

MotionRecord FrameData::getMotionRecord() const
{
    // The braces value-initialise the record, so it is not left with indeterminate contents when
    // there is no information.
    MotionRecord motion{};
    const kx::FrameInformation* info = m_frame ? m_frame->getInformation() : nullptr;
    if (info) {
        motion = info->motion;
    }
    return motion;
}

std::int32_t FrameData::getSubFrameIndex() const
{
    const kx::FrameInformation* info = m_frame ? m_frame->getInformation() : nullptr;
    // 0 is also the answer without information, so it does not prove that the frame is the first
    // of a series.
    return info ? static_cast<std::int32_t>(info->subFrameIndex) : 0;
}

const std::vector<MarkerRecord>& FrameData::getMarkers()
{
    // Clearing first means that without a frame the list is empty, not left over. The vector keeps
    // its capacity, so repeated calls can reuse the memory.
    m_markers.clear();
    if (m_frame) {
        const std::vector<kx::MarkerRecord>& markers = m_frame->getMarkers();
        m_markers.assign(markers.begin(), markers.end());
    }
    return m_markers;
}

// Works as getMarkers does but on its own vector, so a reference to the markers stays valid across
// this call.
const std::vector<PointRecord>& FrameData::getPoints()
{
    m_points.clear();
    if (m_frame) {
        const std::vector<kx::PointRecord>& points = m_frame->getPoints();
        m_points.assign(points.begin(), points.end());
    }
    return m_points;
}

} // namespace nl
