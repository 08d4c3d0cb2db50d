#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

namespace nl {

class ScanFrameData;

// The frame buffers of one scan facade, in three size classes, so that frame
// memory is allocated in the first seconds of a scan and reused afterwards:
//
//   class 0: requests up to 0x80000 bytes get 0x80000-byte buffers
//   class 1: up to 0x400000 bytes get 0x400000-byte buffers
//   class 2: up to 0x800000 bytes get 0x800000-byte buffers
//   larger requests get a buffer of exactly their size that is never pooled
//
// Returned buffers are handed out again oldest first; a class keeps at most
// kMaxIdle + 1 (11) idle buffers and frees any beyond. Thread-safe: buffers
// are taken on the device layer's receive thread and returned on the
// processor's threads.
class MemoryPool
{
public:
    static constexpr std::size_t kClassCapacity[3] = {0x80000, 0x400000, 0x800000};
    // A return finds at most this many idle buffers before it frees instead.
    static constexpr std::size_t kMaxIdle = 10;

    MemoryPool() = default;
    // Frees every idle buffer. Every buffer taken must have come back before
    // (the owner stops the processor first).
    virtual ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A buffer of at least size bytes, length 0, owned by the caller until
    // it is released. std::bad_alloc when memory runs out.
    ScanFrameData* acquire(std::size_t size);
    // Gives a buffer back (null is ignored). The caller must not touch it
    // afterwards. A buffer of no pool stays with its holder; a buffer of
    // another pool goes back to that pool. A buffer that is already idle here
    // is not taken twice (a second release would hand it to two frames): the
    // call is logged and ignored.
    void release(ScanFrameData* buffer);

    // Idle buffers of a class (0 to 2; 0 for any other value).
    std::size_t idleCount(int sizeClass) const;

    // The class of a request or capacity; -1 above the largest class.
    static int sizeClassOf(std::size_t size);

private:
    // Taken before any class lock, never while one is held.
    mutable std::mutex m_lock;
    struct FreeList
    {
        mutable std::mutex lock;
        std::deque<ScanFrameData*> buffers;
    };
    FreeList m_classes[3];
};

} // namespace nl
