#pragma once

#include <atomic>
#include <memory>

// The firmware upgrade manager, as far as the scanner device layer meets it:
// while an upgrade runs, the device layer leaves devices that come and go
// alone (the upgrade restarts the device several times).
class OTAManager
{
public:
    // The process-wide manager, made on first use (any thread).
    static std::shared_ptr<OTAManager> instance();

    bool isUpgrading() const { return m_upgrading.load(); }
    // Set by the upgrade run while it drives a device.
    void setUpgrading(bool upgrading) { m_upgrading.store(upgrading); }

private:
    OTAManager() = default;

    std::atomic<bool> m_upgrading{false};
};
