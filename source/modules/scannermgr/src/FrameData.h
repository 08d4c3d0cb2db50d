#pragma once

#include "IFrameData.h"

#include "IFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nl {

// The frame object over a camera library frame. Made by create() only.
class FrameData : public IFrameData
{
public:
    // A frame object for frame from stream (0 depth, 1 colour); null when
    // frame is null.
    static std::shared_ptr<IFrameData> create(std::shared_ptr<kx::IFrame> frame, std::int32_t streamType);

    FrameData(std::shared_ptr<kx::IFrame> frame, std::int32_t streamType);
    ~FrameData() override;

    // FrameFormat of a library format code.
    static std::int32_t formatFromCode(std::int32_t code);

    std::int32_t streamType() const { return m_streamType; }

    bool getFlag() const override;
    double getTimestamp() const override;
    const std::uint8_t* getPlaneData(std::int32_t plane) const override;
    const std::uint8_t* getData() const override;
    std::int32_t frameOperation5(std::int32_t offset, const void* source, std::int32_t count) override;
    std::int32_t getDataSize() const override;
    std::int32_t getWidth() const override;
    std::int32_t getHeight() const override;
    std::int32_t getFormat() const override;
    FrameInfoHeader getInfoHeader() const override;
    MotionRecord getMotionRecord() const override;
    std::int32_t getSubFrameIndex() const override;
    const std::vector<MarkerRecord>& getMarkers() override;
    const std::vector<PointRecord>& getPoints() override;

private:
    std::shared_ptr<kx::IFrame> m_frame;
    std::int32_t m_streamType;
    std::vector<MarkerRecord> m_markers;
    std::vector<PointRecord> m_points;
};

} // namespace nl
