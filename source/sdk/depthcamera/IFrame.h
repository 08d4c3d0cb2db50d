#pragma once

#include "FrameInformation.h"
#include "MarkerRecord.h"
#include "PointRecord.h"

#include <cstdint>
#include <vector>

namespace kx {

// One frame of a stream, handed out by shared pointer. The library never
// changes a frame after handing it out; only the holder's own writeData
// does. Data sizes always match: getDataSize() is exactly the bytes that the
// format's planes take for getWidth() x getHeight() (see StreamInfo.h).
//
// Virtual operations in the library's slot order (slots 11 to 14 are not
// used by this library).
class IFrame
{
public:
    virtual ~IFrame();  // slot 0

    // 1: true when the frame was taken on a software trigger (trigger mode).
    virtual bool getFlag() const = 0;
    // 2: milliseconds on the device's clock, rising within a stream; frames of
    // the depth and colour streams taken at the same moment carry the same value.
    virtual double getTimestamp() const = 0;
    // 3: start of a plane: 0 the frame's data, 1 the left infrared image,
    // 2 the right infrared image (StreamInfo.h gives the layouts); null for a
    // plane the format does not have.
    virtual const std::uint8_t* getPlaneData(std::int32_t plane) const = 0;
    // 4: the frame's bytes (all planes); null for an empty frame.
    virtual const std::uint8_t* getData() const = 0;
    // 5: overwrites count bytes at offset with source. ErrorCode::InvalidArgument,
    // nothing written, when the stretch leaves the data or source is null.
    virtual std::int32_t writeData(std::int32_t offset, const void* source, std::int32_t count) = 0;
    // 6: bytes at getData().
    virtual std::int32_t getDataSize() const = 0;
    // 7, 8: size in pixels.
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    // 9: format code (kx::Format).
    virtual std::int32_t getFormat() const = 0;
    // 10: the frame's information record; never null.
    virtual const FrameInformation* getInformation() const = 0;
    // 15: markers seen (depth, infrared and point frames; empty for colour).
    virtual const std::vector<MarkerRecord>& getMarkers() const = 0;
    // 16: laser points (point frames; empty for other formats).
    virtual const std::vector<PointRecord>& getPoints() const = 0;
};

} // namespace kx
