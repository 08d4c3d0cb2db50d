#pragma once

namespace nl {

struct ScanRenderData;

// Receives the live render data of a processor. onRenderData runs on the
// processor's scan loop, synchronously; a receiver that draws hands the work
// to its own thread and keeps what it needs by copying.
class ScanObserverBase
{
public:
    virtual ~ScanObserverBase() = default;
    virtual void onRenderData(const ScanRenderData& data) = 0;
};

} // namespace nl
