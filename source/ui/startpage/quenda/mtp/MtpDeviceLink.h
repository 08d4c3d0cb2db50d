#pragma once

#include "MtpRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mtp {

// The seam between the transfer manager and one way of reaching the
// companion device (libmtp over USB, or the simulated companion). Object
// ids are texts of the link's own making; "DEVICE" is the device's root,
// whose children are its storages. Failures come back as empty results.
// Every operation may be called from any thread.
class DeviceLink
{
public:
    using Sink = std::function<bool(const void* data, std::uint64_t length)>;

    virtual ~DeviceLink() = default;

    // Finds and opens the companion device (one whose root lists a
    // storage); true when one is held. Drops a device held before.
    virtual bool open() = 0;
    // Drops the device (and its removal watch).
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Calls onRemoved, once, on the link's device thread when the open
    // device goes away. False without a device or when already watching.
    virtual bool watchRemoval(std::function<void()> onRemoved) = 0;
    virtual void unwatchRemoval() = 0;
    // Model, battery, storage figures and USB serial of the open device.
    virtual DeviceInfo deviceInfo() = 0;
    virtual std::vector<std::string> listChildren(const std::string& objectId) = 0;
    virtual ObjectInfo objectInfo(const std::string& objectId) = 0;
    // Streams the object's data to sink until it ends or sink returns
    // false: bytes delivered; 0 when the data cannot be opened; negative
    // when the device reports an error.
    virtual std::int64_t readObject(const std::string& objectId, const Sink& sink) = 0;
};

} // namespace mtp
