#pragma once

#include "FrameInfoHeader.h"

#include "FrameInformation.h"
#include "MarkerRecord.h"
#include "PointRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nl {

// Records of a frame, as the camera library gives them.
using MarkerRecord = kx::MarkerRecord;  // 56 bytes: position, direction, one further value
using PointRecord = kx::PointRecord;    // 24 bytes: x, y, z
using MotionRecord = kx::MotionRecord;  // 56 bytes

// Frame formats of the program.
namespace FrameFormat {
constexpr std::int32_t Depth = 0;              // depth image
constexpr std::int32_t Infrared = 1;
constexpr std::int32_t PointsCrossLine = 2;    // point frames: carry point and marker lists
constexpr std::int32_t PointsSingleLine = 3;
constexpr std::int32_t PointsParallelLines = 4;
constexpr std::int32_t CompressedColour = 5;
constexpr std::int32_t Colour = 6;
constexpr std::int32_t DepthTriggered = 7;     // depth image, as 0
constexpr std::int32_t Unknown = 8;

// Frames that carry a depth image.
constexpr bool isDepthFormat(std::int32_t format)
{
    return format == Depth || format == DepthTriggered;
}

// Frames of the line-laser formats carry points and markers instead of a
// depth image.
constexpr bool isPointFormat(std::int32_t format)
{
    return format == PointsCrossLine || format == PointsSingleLine || format == PointsParallelLines;
}
} // namespace FrameFormat

// One camera frame, shared by every holder (std::shared_ptr<IFrameData>).
// Each operation asks the camera library's frame afresh; pixel data is
// never copied and stays valid while the object lives.
class IFrameData
{
public:
    virtual ~IFrameData();

    virtual bool getFlag() const = 0;
    virtual double getTimestamp() const = 0;
    // Start of a plane's bytes (1 and 2: the infrared images); null when the
    // frame has no such plane.
    virtual const std::uint8_t* getPlaneData(std::int32_t plane) const = 0;
    // The frame's bytes; null for an empty frame.
    virtual const std::uint8_t* getData() const = 0;
    // Overwrites count bytes at offset with source (the library frame's
    // write, passed through): 0, or the library's code.
    virtual std::int32_t frameOperation5(std::int32_t offset, const void* source, std::int32_t count) = 0;
    // Bytes at getData().
    virtual std::int32_t getDataSize() const = 0;
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    // FrameFormat of the library's format code.
    virtual std::int32_t getFormat() const = 0;
    virtual FrameInfoHeader getInfoHeader() const = 0;
    virtual MotionRecord getMotionRecord() const = 0;
    // Position inside a frame series (the signed byte, sign-extended).
    virtual std::int32_t getSubFrameIndex() const = 0;
    // Copies of the frame's marker and point lists, refilled by each call
    // of the same operation; a reference stays valid until the next call.
    // Not to be called from two threads at once on one object.
    virtual const std::vector<MarkerRecord>& getMarkers() = 0;
    virtual const std::vector<PointRecord>& getPoints() = 0;
};

using FramePtr = std::shared_ptr<IFrameData>;
using FrameList = std::vector<std::shared_ptr<IFrameData>>;

} // namespace nl
