#pragma once

#include "IBleLink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nl {

// The computer's side of Bluetooth Low Energy: its adapters and the scan of
// the first one. The scan-found callback runs on the back end's own thread.
class IBleCentral
{
public:
    virtual ~IBleCentral() = default;

    virtual std::vector<std::string> adapters() = 0; // may be empty
    virtual bool bluetoothEnabled() = 0;              // callable without an adapter

    virtual void scanStart() = 0;
    virtual void scanStop() = 0;
    virtual bool scanIsActive() = 0;
    virtual void scanFor(int milliseconds) = 0; // returns when the scan ended
    virtual std::vector<std::shared_ptr<IBleLink>> scanGetResults() = 0;
    virtual void setCallbackOnScanFound(std::function<void(std::shared_ptr<IBleLink>)> callback) = 0;
};

} // namespace nl
