#pragma once

#include "MtpDeviceLink.h"
#include "MtpDeviceThread.h"
#include "SimulatedCompanion.h"

#include <functional>
#include <memory>
#include <mutex>

namespace mtp {

// A simulated companion device over a local folder. It is plugged in while
// its marker file exists; its device thread polls the marker every pollMs
// and reports the removal of an open device. An "unplug after N bytes"
// fault pulls the device out in the middle of a read; it stays out until
// the marker file has gone and come back.
//
// Ids: "DEVICE", the storage "s1", "p:" + a device path of a real entry,
// "x:" + the index of an injected odd name.
class SimulatedCompanionLink : public DeviceLink
{
public:
    explicit SimulatedCompanionLink(SimulatedCompanion description, int pollMs = 250);
    ~SimulatedCompanionLink() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool watchRemoval(std::function<void()> onRemoved) override;
    void unwatchRemoval() override;
    DeviceInfo deviceInfo() override;
    std::vector<std::string> listChildren(const std::string& objectId) override;
    ObjectInfo objectInfo(const std::string& objectId) override;
    std::int64_t readObject(const std::string& objectId, const Sink& sink) override;

    const SimulatedCompanion& description() const { return m_description; }

private:
    bool markerPresent() const;
    bool alive();            // open, not removed, plugged in
    void poll();             // on the device thread
    void reportRemoval();    // on the device thread
    // The device path of a "p:" id ("/" for the storage), empty when the id
    // is not one of ours.
    std::string devicePathOf(const std::string& objectId) const;

    SimulatedCompanion m_description;
    mutable std::mutex m_lock;
    bool m_open = false;
    bool m_removed = false;     // the open device went away
    bool m_pulled = false;      // the unplug fault fired; cleared once the marker is gone
    std::uint64_t m_bytesRead = 0;
    std::function<void()> m_onRemoved;
    std::unique_ptr<DeviceThread> m_thread; // last: stopped first
};

} // namespace mtp
