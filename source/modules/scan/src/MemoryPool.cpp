/*
 * Recycles frame buffers through one idle queue per size class, allocating only when the matching
 * queue is empty. Each buffer carries its pool pointer and capacity, from which release finds the
 * queue it belongs to. Buffers in use are not tracked, so the destructor frees just the idle ones.
 */
#include "MemoryPool.h"

#include "ScanFrameData.h"

#include "LogRecord.h"

#include <algorithm>

namespace nl {

constexpr std::size_t MemoryPool::kClassCapacity[3];

MemoryPool::~MemoryPool()
{
    for (FreeList& list : m_classes) {
        std::lock_guard<std::mutex> lock(list.lock);
        for (ScanFrameData* buffer : list.buffers)
            delete buffer;
        list.buffers.clear();
    }
}

int MemoryPool::sizeClassOf(std::size_t size)
{
    for (int c = 0; c < 3; ++c) {
        // Smallest fit wins: 0x80000 gives class 0, 0x80001 gives class 1.
        if (size <= kClassCapacity[c])
            return c;
    }
    return -1;
}

ScanFrameData* MemoryPool::acquire(std::size_t size)
{
    const int c = sizeClassOf(size);
    if (c < 0)
        return new ScanFrameData(size, this);
    std::lock_guard<std::mutex> poolLock(m_lock);
    FreeList& list = m_classes[c];
    {
        std::lock_guard<std::mutex> lock(list.lock);
        if (!list.buffers.empty()) {
            ScanFrameData* buffer = list.buffers.front();
            list.buffers.pop_front();
            buffer->length = 0;
            return buffer;
        }
    }
    return new ScanFrameData(kClassCapacity[c], this);
}

void MemoryPool::release(ScanFrameData* buffer)
{
    if (!buffer || !buffer->pool)
        return;
    // Forwarded before any lock is taken, so two pools' locks are never held together.
    if (buffer->pool != this) {
        buffer->pool->release(buffer);
        return;
    }
    const int c = sizeClassOf(buffer->capacity);
    // A pooled buffer must have its class's full capacity, since acquire may hand it to any
    // request of that class.
    if (c < 0 || buffer->capacity != kClassCapacity[c]) {
        delete buffer;
        return;
    }
    std::lock_guard<std::mutex> poolLock(m_lock);
    FreeList& list = m_classes[c];
    std::lock_guard<std::mutex> lock(list.lock);
    // Must precede the limit check, which would otherwise delete a buffer still queued.
    if (std::find(list.buffers.begin(), list.buffers.end(), buffer) != list.buffers.end()) {
        NL_ERROR << "frame buffer returned twice to its pool; the second return is ignored";
        return;
    }
    if (list.buffers.size() > kMaxIdle) {
        delete buffer;
        return;
    }
    list.buffers.push_back(buffer);
}

std::size_t MemoryPool::idleCount(int sizeClass) const
{
    if (sizeClass < 0 || sizeClass > 2)
        return 0;
    std::lock_guard<std::mutex> lock(m_classes[sizeClass].lock);
    return m_classes[sizeClass].buffers.size();
}

} // namespace nl
