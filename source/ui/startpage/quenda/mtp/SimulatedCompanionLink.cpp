/*
 * Plays a device link from a local folder, with a marker file standing for the cable. open()
 * starts a session; listChildren() then hands out ids, "s1" for the storage, "p:" plus a device
 * path for disk entries and "x:" plus an index for odd names, which objectInfo() and readObject()
 * resolve again. The lock guards the session flags, the byte count and the removal handler, and is
 * not held during disk access or callbacks. reportRemoval() calls the handler on the device
 * thread, for poll() as well as for an injected unplug.
 */
#include "SimulatedCompanionLink.h"

#include "LogRecord.h"
#include "MtpRules.h"
#include "UtilConfine.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace mtp {
namespace {

// Reads go in pieces of 1 MiB: with 64 KiB pieces the work per piece (the
// plug check, the read, the sink's call) held a 1 GiB import to about half
// the rate of a local copy. A paced read keeps small pieces, so that an
// unplug is noticed between them.
constexpr std::size_t kChunk = 1024 * 1024;
constexpr std::size_t kPacedChunk = 64 * 1024;
constexpr const char* kRoot = "DEVICE";
constexpr const char* kStorage = "s1";

std::string childPath(const std::string& folder, const std::string& name)
{
    // The storage root already ends in a slash: "/" and "Scan" give "/Scan", not "//Scan".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

SimulatedCompanionLink::SimulatedCompanionLink(SimulatedCompanion description, int pollMs)
    : m_description(std::move(description))
{
    // Started in the body, when the description is in place, because poll() reads it from the new
    // thread.
    m_thread = std::make_unique<DeviceThread>("simulated companion", pollMs, [this] { poll(); });
}

SimulatedCompanionLink::~SimulatedCompanionLink()
{
    // Ends the polling before the members that poll() uses are destroyed.
    m_thread->stop();
}

bool SimulatedCompanionLink::markerPresent() const
{
    std::error_code ec;
    // A path that cannot be examined counts as absent, so such an error looks like an unplugged
    // device.
    return fs::exists(fs::u8path(m_description.plugMarker), ec);
}

bool SimulatedCompanionLink::open()
{
    // Ends any earlier session first, including its removal handler, so watchRemoval() has to be
    // called again after each successful open().
    close();
    const bool present = markerPresent();
    std::lock_guard<std::mutex> lock(m_lock);
    if (!present) {
        m_pulled = false;
        return false;
    }
    // An injected unplug leaves the marker file in place. m_pulled therefore keeps the link shut
    // until open() or poll() has once seen the marker missing, like a cable that must be drawn and
    // plugged in again.
    if (m_pulled || !isCompanionDevice(m_description.name, m_description.model)) {
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(fs::u8path(m_description.content), ec)) {
        NL_INFO << "Unable to access device memory!";
        return false;
    }
    m_open = true;
    m_removed = false;
    // The unplug limit counts bytes over all reads of one session, not per file.
    m_bytesRead = 0;
    return true;
}

void SimulatedCompanionLink::close()
{
    // Must come before the lock is taken: it locks m_lock itself and waits for the device thread,
    // whose jobs need that lock too.
    unwatchRemoval();
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = false;
    m_removed = false;
}

bool SimulatedCompanionLink::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
}

bool SimulatedCompanionLink::watchRemoval(std::function<void()> onRemoved)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One handler at a time: a second one is refused until unwatchRemoval() has cleared the first.
    if (!m_open || m_removed || m_onRemoved || !onRemoved) {
        return false;
    }
    m_onRemoved = std::move(onRemoved);
    return true;
}

void SimulatedCompanionLink::unwatchRemoval()
{
    // On the device thread, so that a removal report in hand ends first.
    m_thread->call([this] {
        std::lock_guard<std::mutex> lock(m_lock);
        m_onRemoved = nullptr;
    });
    // After the thread has been stopped, call() returns without running its job, so the handler is
    // cleared here as well.
    std::lock_guard<std::mutex> lock(m_lock);
    m_onRemoved = nullptr;
}

bool SimulatedCompanionLink::alive()
{
    const bool present = markerPresent();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open && !m_removed && !m_pulled && present;
}

void SimulatedCompanionLink::poll()
{
    const bool present = markerPresent();
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!present) {
            m_pulled = false;
        }
        // Setting m_removed in the same locked step makes a lost marker reported once per session,
        // however many polls follow.
        if (m_open && !m_removed && !present) {
            m_removed = true;
            report = true;
        }
    }
    if (report) {
        reportRemoval();
    }
}

void SimulatedCompanionLink::reportRemoval()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied so that it can run without the lock. The handler may then call close() on this
        // link, and its own function object survives when m_onRemoved is cleared.
        handler = m_onRemoved;
    }
    if (handler) {
        handler();
    }
}

DeviceInfo SimulatedCompanionLink::deviceInfo()
{
    DeviceInfo info;
    // A device that is gone yields the default record, with empty texts and zero figures.
    if (!alive()) {
        return info;
    }
    info.model = m_description.model;
    info.batteryLevel = batteryPercent(static_cast<unsigned>(m_description.battery), 100);
    info.totalGB = static_cast<float>(m_description.totalGB);
    info.freeGB = static_cast<float>(m_description.freeGB);
    info.serialNumber = serialFromUsbProperty(m_description.serial);
    return info;
}

std::string SimulatedCompanionLink::devicePathOf(const std::string& objectId) const
{
    if (objectId == kStorage) {
        return "/";
    }
    // Needs at least one character after the slash, so "p:/" is refused; the root is reached
    // through the storage id only.
    if (objectId.compare(0, 2, "p:") != 0 || objectId.size() < 4 || objectId[2] != '/') {
        return {};
    }
    const std::string path = objectId.substr(2);
    std::string confined;
    // Only the verdict of the check is used. The result stays a device path, and callers put the
    // content folder in front of it; an empty result means the id is refused.
    if (!util::confinePath(m_description.content, path.substr(1), confined)) {
        return {};
    }
    return path;
}

std::vector<std::string> SimulatedCompanionLink::listChildren(const std::string& objectId)
{
    if (!alive()) {
        return {};
    }
    if (objectId == kRoot) {
        return {kStorage};
    }
    const std::string folder = devicePathOf(objectId);
    if (folder.empty()) {
        return {};
    }
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path local = fs::u8path(m_description.content + (folder == "/" ? std::string() : folder));
    // symlink_status() looks at the link itself, so a folder that is a symbolic link is not
    // entered. The loop below leaves links out of the listing in the same way.
    if (!fs::is_directory(fs::symlink_status(local, ec))) {
        return {};
    }
    for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_regular_file(status) || fs::is_directory(status)) {
            names.push_back(it->path().filename().u8string());
        }
    }
    // Gives the ids a stable order, which directory iteration does not promise.
    std::sort(names.begin(), names.end());
    std::vector<std::string> ids;
    for (const std::string& name : names) {
        ids.push_back("p:" + childPath(folder, name));
    }
    // Odd names may hold text such as ".." that no disk entry could have, so they are identified
    // by index: the second entry becomes "x:1".
    for (std::size_t i = 0; i < m_description.oddNames.size(); ++i) {
        if (m_description.oddNames[i].folder == folder) {
            ids.push_back("x:" + std::to_string(i));
        }
    }
    return ids;
}

ObjectInfo SimulatedCompanionLink::objectInfo(const std::string& objectId)
{
    ObjectInfo info;
    if (!alive()) {
        return info;
    }
    if (objectId == kStorage) {
        info.name = "Internal shared storage";
        info.folder = true;
        info.format = 0x3001;
        return info;
    }
    if (objectId.compare(0, 2, "x:") == 0) {
        std::size_t index = 0;
        // The id may carry anything after "x:"; text that is no number, or an index past the list,
        // yields an empty name, which callers skip.
        try {
            index = std::stoul(objectId.substr(2));
        } catch (const std::exception&) {
            return info;
        }
        if (index >= m_description.oddNames.size()) {
            return info;
        }
        const SimulatedCompanion::OddName& odd = m_description.oddNames[index];
        info.name = odd.name;
        info.originalFileName = odd.name;
        info.folder = odd.isFolder;
        info.format = odd.isFolder ? 0x3001 : 0x3000;
        info.size = odd.isFolder ? 0 : odd.text.size();
        info.modified = odd.date;
        return info;
    }
    const std::string path = devicePathOf(objectId);
    if (path.empty() || path == "/") {
        return info;
    }
    std::error_code ec;
    const fs::path local = fs::u8path(m_description.content + path);
    const fs::file_status status = fs::symlink_status(local, ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_directory(status))) {
        return info;
    }
    info.name = local.filename().u8string();
    info.originalFileName = info.name;
    info.folder = fs::is_directory(status);
    info.format = info.folder ? 0x3001 : 0x3000;
    info.size = info.folder ? 0 : fs::file_size(local, ec);
    const auto written = fs::last_write_time(local, ec);
    if (!ec) {
        // The file clock may count from another epoch than the system clock, so the file's age is
        // carried over: written 60 seconds ago becomes system time now minus 60 seconds.
        const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
            written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
        info.modified = utcToDeviceTime(system.time_since_epoch().count());
    }
    return info;
}

// Returns the bytes delivered, also when the sink stops early, 0 for an id without readable data,
// and -1 when the device is gone or a read fails. Bytes may have reached the sink before a -1, so
// a receiver must be ready to discard a partial copy.
std::int64_t SimulatedCompanionLink::readObject(const std::string& objectId, const Sink& sink)
{
    if (!alive()) {
        return -1;
    }
    std::string data;           // an odd name's text
    std::ifstream file;
    std::uint64_t failAfter = UINT64_MAX;
    const bool odd = objectId.compare(0, 2, "x:") == 0;
    if (odd) {
        const ObjectInfo info = objectInfo(objectId);
        if (info.name.empty() || info.folder) {
            return 0;
        }
        // objectInfo() returned a name, which proves that the number parses and lies inside the
        // list.
        data = m_description.oddNames[std::stoul(objectId.substr(2))].text;
    } else {
        const std::string path = devicePathOf(objectId);
        if (path.empty() || path == "/") {
            return 0;
        }
        std::error_code ec;
        const fs::path local = fs::u8path(m_description.content + path);
        if (!fs::is_regular_file(fs::symlink_status(local, ec))) {
            return 0;
        }
        file.open(local, std::ios::binary);
        if (!file) {
            return 0;
        }
        for (const SimulatedCompanion::ReadError& error : m_description.readErrors) {
            if (error.path == path) {
                // With several faults for one path, the earliest takes effect.
                failAfter = std::min(failAfter, error.afterBytes);
            }
        }
    }
    const std::size_t chunk = m_description.readBytesPerSecond > 0 ? kPacedChunk : kChunk;
    std::vector<char> buffer(chunk);
    std::int64_t total = 0;
    std::size_t oddAt = 0;
    for (;;) {
        std::size_t count = 0;
        if (odd) {
            count = std::min(chunk, data.size() - oddAt);
            std::copy_n(data.data() + oddAt, count, buffer.data());
            oddAt += count;
        } else {
            file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            count = static_cast<std::size_t>(file.gcount());
            // The last, shorter piece also sets the fail and end flags, so only bad() counts as an
            // error; the bytes of that piece are still delivered.
            if (file.bad()) {
                return -1;
            }
        }
        if (count == 0) {
            return total;
        }
        // Tested again for each piece, so that an unplug during a long read ends it.
        if (!alive()) {
            return -1;
        }
        bool fail = false;
        bool pull = false;
        const std::uint64_t done = static_cast<std::uint64_t>(total);
        // The piece is cut so that exactly afterBytes bytes arrive before the failure. A file no
        // longer than that is read without error.
        if (done + count > failAfter) {
            count = static_cast<std::size_t>(failAfter - done);
            fail = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::uint64_t limit = m_description.unplugAfterBytes;
            // Reaching the limit is enough. With a limit of 3000000 and pieces of 1048576, two
            // pieces leave m_bytesRead at 2097152 and the third is cut to 902848 bytes.
            if (limit != 0 && m_bytesRead + count >= limit) {
                count = static_cast<std::size_t>(limit - std::min(limit, m_bytesRead));
                pull = true;
                m_pulled = true;
                // Set under the same lock as m_pulled, so that poll() does not take this unplug
                // for a new removal.
                m_removed = true;
            }
            m_bytesRead += count;
        }
        if (m_description.readBytesPerSecond > 0) {
            // Waits as long as the piece would take at the given pace, 0.1 seconds for 65536 bytes
            // at 655360 per second, with the lock released so that other calls go on.
            std::this_thread::sleep_for(
                std::chrono::duration<double>(static_cast<double>(count) / m_description.readBytesPerSecond));
        }
        if (count > 0) {
            total += static_cast<std::int64_t>(count);
            if (!sink(buffer.data(), count)) {
                return total;
            }
        }
        if (pull) {
            NL_INFO << "Simulated companion pulled out after " << m_description.unplugAfterBytes << " bytes";
            // Posted rather than called, so the handler runs on the device thread and not inside
            // the reader's call.
            m_thread->post([this] { reportRemoval(); });
            return -1;
        }
        if (fail) {
            return -1;
        }
    }
}

} // namespace mtp
