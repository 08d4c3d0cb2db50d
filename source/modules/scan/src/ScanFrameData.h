#pragma once

#include <cstddef>
#include <cstdint>

namespace nl {

class MemoryPool;

// One frame buffer of the scan engine: a depth or colour frame copied once
// from the device layer, travelling through the processor's queues until it
// is consumed and goes back to its pool. The storage is obtained from the C
// heap with the capacity given at creation and freed with the buffer.
class ScanFrameData
{
public:
    enum Kind : std::int32_t
    {
        KindColour = 0,
        KindDepth = 2
    };

    // Allocates capacity bytes (std::bad_alloc when that fails: no partial
    // buffer exists then); every other field is cleared.
    ScanFrameData(std::size_t capacity, MemoryPool* pool);
    virtual ~ScanFrameData();

    ScanFrameData(const ScanFrameData&) = delete;
    ScanFrameData& operator=(const ScanFrameData&) = delete;

    // The frame's timestamp, truncated to an integer.
    std::int32_t timestamp = 0;
    // The pool the buffer returns to (null: the holder frees it).
    MemoryPool* pool = nullptr;
    std::uint8_t* data = nullptr;
    // Bytes in use; 0 whenever the pool hands the buffer out.
    std::uint64_t length = 0;
    std::uint64_t capacity = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t kind = KindColour;
};

} // namespace nl
