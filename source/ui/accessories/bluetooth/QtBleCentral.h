#pragma once

#include "IBleCentral.h"

#include <memory>

namespace nl {

// The back end on Qt Bluetooth (BlueZ). Every Qt Bluetooth object lives on a
// thread of its own with its own event loop; callers post work there and wait
// for it with a bound, and that thread never waits for a caller.
class QtBleCentral : public IBleCentral
{
public:
    QtBleCentral();
    ~QtBleCentral() override;

    std::vector<std::string> adapters() override;
    bool bluetoothEnabled() override;
    void scanStart() override;
    void scanStop() override;
    bool scanIsActive() override;
    void scanFor(int milliseconds) override;
    std::vector<std::shared_ptr<IBleLink>> scanGetResults() override;
    void setCallbackOnScanFound(std::function<void(std::shared_ptr<IBleLink>)> callback) override;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace nl
