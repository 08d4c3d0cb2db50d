#pragma once

// Frame records handed to the scan facade one at a time, built from a
// rendered synthetic frame, with the engine's release of each depth record
// observed (the engine deletes records that belong to no pool). Header only:
// its users link the scan engine and the simulated scene.

#include "Frame.h"
#include "ScanFrameData.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace nltest {

// A frame record that calls onRelease when the engine deletes it.
class ObservedFrame : public nl::ScanFrameData
{
public:
    ObservedFrame(std::size_t length, std::function<void()> onRelease)
        : nl::ScanFrameData(length, nullptr), m_onRelease(std::move(onRelease))
    {
    }
    ~ObservedFrame() override
    {
        if (m_onRelease) {
            m_onRelease();
        }
    }

private:
    std::function<void()> m_onRelease;
};

// Counts released records; waitFor blocks until count were released.
struct ReleaseCounter
{
    std::mutex mutex;
    std::condition_variable cv;
    int released = 0;

    void add()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++released;
        }
        cv.notify_all();
    }
    bool waitFor(int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return released >= count; });
    }
};

// The depth (colour false) or colour image of frame as a record with the
// device time stamp stamp (ms).
inline ObservedFrame* frameRecord(const sim::Frame& frame, bool colour, std::int32_t stamp,
                                  std::function<void()> onRelease = {})
{
    const auto make = [&](const auto& image, int kind) {
        const std::size_t bytes = image.data.size() * sizeof(image.data[0]);
        auto* made = new ObservedFrame(bytes, std::move(onRelease));
        std::memcpy(made->data, image.data.data(), bytes);
        made->length = bytes;
        made->width = image.width;
        made->height = image.height;
        made->kind = kind;
        return made;
    };
    ObservedFrame* record = colour ? make(frame.colour, nl::ScanFrameData::KindColour)
                                   : make(frame.depth, nl::ScanFrameData::KindDepth);
    record->timestamp = stamp;
    return record;
}

} // namespace nltest
