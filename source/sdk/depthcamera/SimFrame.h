#pragma once

#include "IFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {
namespace detail {

// A frame of a simulated scanner (internal). The producer fills the buffer,
// the information record and the lists before it hands the frame out; after
// that only writeData changes it.
class SimFrame final : public IFrame
{
public:
    // A zero-filled frame of the format's layout (StreamInfo.h).
    SimFrame(std::int32_t format, std::int32_t width, std::int32_t height, double timestamp, bool triggered);

    // Bytes of one frame of that format and size; 0 for an unknown format.
    static std::size_t dataSize(std::int32_t format, std::int32_t width, std::int32_t height);
    // Offset of a plane, -1 when the format has no such plane.
    static std::int64_t planeOffset(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t plane);

    std::uint8_t* mutableData() { return m_data.empty() ? nullptr : m_data.data(); }
    std::uint8_t* mutablePlane(std::int32_t plane);
    FrameInformation& information() { return m_information; }
    std::vector<MarkerRecord>& markers() { return m_markers; }
    std::vector<PointRecord>& points() { return m_points; }
    // Frames taken with this one in a series (a calibration set's extra
    // infrared frames), handed out beside it by ICamera::getPairFrame.
    std::vector<std::shared_ptr<IFrame>>& companions() { return m_companions; }
    const std::vector<std::shared_ptr<IFrame>>& companions() const { return m_companions; }
    // The colour frame taken with this one, when the device takes the two
    // together (a calibration set); ICamera::getPairFrame pairs them.
    std::shared_ptr<IFrame>& pairedColour() { return m_pairedColour; }
    const std::shared_ptr<IFrame>& pairedColour() const { return m_pairedColour; }

    bool getFlag() const override { return m_triggered; }
    double getTimestamp() const override { return m_timestamp; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override;
    const std::uint8_t* getData() const override { return m_data.empty() ? nullptr : m_data.data(); }
    std::int32_t writeData(std::int32_t offset, const void* source, std::int32_t count) override;
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(m_data.size()); }
    std::int32_t getWidth() const override { return m_width; }
    std::int32_t getHeight() const override { return m_height; }
    std::int32_t getFormat() const override { return m_format; }
    const FrameInformation* getInformation() const override { return &m_information; }
    const std::vector<MarkerRecord>& getMarkers() const override { return m_markers; }
    const std::vector<PointRecord>& getPoints() const override { return m_points; }

private:
    std::int32_t m_format;
    std::int32_t m_width;
    std::int32_t m_height;
    double m_timestamp;
    bool m_triggered;
    std::vector<std::uint8_t> m_data;
    FrameInformation m_information{};
    std::vector<MarkerRecord> m_markers;
    std::vector<PointRecord> m_points;
    std::vector<std::shared_ptr<IFrame>> m_companions;
    std::shared_ptr<IFrame> m_pairedColour;
};

} // namespace detail
} // namespace kx
