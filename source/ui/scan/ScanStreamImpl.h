#pragma once

#include "ScanStreamObserver.h"

#include <memory>
#include <mutex>
#include <vector>

namespace nl {
class IScan;
}

// Feeds the scan engine with the scanner's frames: called on the camera
// manager's receive thread, it hands every frame, unchanged and without
// copying, to the engine's frame input. Point frames (the line-laser
// formats) go to the single-frame input, the others with their colour frame.
class ScanStreamImpl : public ScanStreamObserver
{
public:
    explicit ScanStreamImpl(std::shared_ptr<nl::IScan> scan);
    ~ScanStreamImpl() override;

    void onFrame(std::vector<FramePtr> depthFrames, FramePtr colourFrame) override;
    void onFrame(FramePtr depthFrame, FramePtr colourFrame) override;

    // No frame reaches the engine after it returns (a hand-over in progress
    // is waited for).
    void detach();

private:
    std::mutex m_mutex;
    std::shared_ptr<nl::IScan> m_scan;
};
