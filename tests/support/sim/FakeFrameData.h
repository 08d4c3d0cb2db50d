#pragma once

#include "IFrameData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nltest {

// A frame with bytes of its own, held in a buffer of exactly getDataSize()
// bytes so that a read past the data trips the address sanitizer. Writes
// outside the bytes are refused, as the camera library's are.
class FakeFrameData : public nl::IFrameData
{
public:
    // An empty depth frame, for tests that only pass frames along.
    FakeFrameData() : FakeFrameData(nl::FrameFormat::Depth, 0, 0, std::size_t(0)) {}
    FakeFrameData(std::int32_t format, int width, int height, const std::vector<std::uint8_t>& bytes)
        : m_format(format), m_width(width), m_height(height), m_data(bytes.begin(), bytes.end())
    {
    }
    FakeFrameData(std::int32_t format, int width, int height, std::size_t size, std::uint8_t fill = 0x7f)
        : m_format(format), m_width(width), m_height(height), m_data(size, fill)
    {
    }

    bool getFlag() const override { return false; }
    double getTimestamp() const override { return timestamp; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override
    {
        return plane == 1 && planeOffset >= 0 ? m_data.data() + planeOffset : nullptr;
    }
    const std::uint8_t* getData() const override { return nullData || m_data.empty() ? nullptr : m_data.data(); }
    std::int32_t frameOperation5(std::int32_t offset, const void* source, std::int32_t count) override
    {
        if (refuseWrites) {
            return 2;
        }
        if (offset < 0 || count < 0 || !source || static_cast<std::size_t>(offset) + count > m_data.size()) {
            return -1;
        }
        std::memcpy(m_data.data() + offset, source, static_cast<std::size_t>(count));
        return 0;
    }
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(m_data.size()); }
    std::int32_t getWidth() const override { return m_width; }
    std::int32_t getHeight() const override { return m_height; }
    std::int32_t getFormat() const override { return m_format; }
    nl::FrameInfoHeader getInfoHeader() const override { return info; }
    nl::MotionRecord getMotionRecord() const override { return {}; }
    std::int32_t getSubFrameIndex() const override { return subFrameIndex; }
    const std::vector<nl::MarkerRecord>& getMarkers() override { return markers; }
    const std::vector<nl::PointRecord>& getPoints() override { return points; }

    double timestamp = 0.0;
    nl::FrameInfoHeader info{};
    std::int32_t subFrameIndex = 0;
    std::vector<nl::MarkerRecord> markers;
    std::vector<nl::PointRecord> points;
    std::int64_t planeOffset = -1;  // where plane 1 starts in the bytes; below 0: the frame has no planes
    bool nullData = false;          // getData() gives no pointer although the size says otherwise
    bool refuseWrites = false;      // every write is refused with code 2, as a read-only frame's

private:
    std::int32_t m_format;
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_data;
};

} // namespace nltest
