/*
 * Ties the frame's storage to its object's lifetime.
 */
#include "ScanFrameData.h"

#include <cstdlib>
#include <new>

namespace nl {

ScanFrameData::ScanFrameData(std::size_t bytes, MemoryPool* owner) : pool(owner)
{
    // An empty request takes one byte, because malloc(0) may return null.
    data = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (!data)
        throw std::bad_alloc();
    capacity = bytes;
}

ScanFrameData::~ScanFrameData()
{
    std::free(data);
}

} // namespace nl
