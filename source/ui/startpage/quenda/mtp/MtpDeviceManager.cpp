/*
 * Passes device operations on to one chosen link and writes the data it delivers into local files.
 * ensureDeviceOpen must succeed first: it stores the winning link in the atomic m_link, which the
 * listing, info and read calls load once, answering with an empty result when it is null.
 * registerDeviceEvents then arms the removal watch. A removal arrives on the link's device thread
 * and clears m_connected but leaves m_link set, so the next ensureDeviceOpen closes the old device
 * before it searches again.
 */
#include "MtpDeviceManager.h"

#include "LogRecord.h"
#include "MtpRules.h"
#include "MtpText.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

MtpDeviceManager::MtpDeviceManager(std::vector<std::unique_ptr<mtp::DeviceLink>> links, QObject* parent)
    : MtpDeviceManagerBase(parent), m_links(std::move(links))
{
    // The handler is a public member and may be replaced; registerDeviceEvents refuses to watch
    // while it is empty.
    m_deviceRemovedHandler = [this](void*) { onDeviceDisconnected(); };
}

MtpDeviceManager::~MtpDeviceManager()
{
    // m_link only points into m_links, so ending every link here covers the current one too.
    for (auto& link : m_links) {
        link->unwatchRemoval();
        link->close();
    }
    m_links.clear();
}

bool MtpDeviceManager::ensureDeviceOpen()
{
    // While m_connected is set no search takes place, even if the link reports itself closed;
    // onDeviceDisconnected has to clear the flag first.
    if (m_connected) {
        mtp::DeviceLink* link = m_link;
        return link && link->isOpen();
    }
    // The exchange makes other threads see no link while the old one closes. A thread that already
    // loaded the pointer keeps a valid object, because m_links owns the links until the
    // destructor.
    if (mtp::DeviceLink* old = m_link.exchange(nullptr)) {
        old->unwatchRemoval();
        old->close();
    }
    for (auto& link : m_links) {
        if (link->open()) {
            // m_link is set before m_connected, so a thread that sees the flag also finds the
            // link.
            m_link = link.get();
            NL_INFO << "open Device succeed";
            m_connected = true;
            return true;
        }
    }
    return false;
}

bool MtpDeviceManager::registerDeviceEvents()
{
    mtp::DeviceLink* link = m_link;
    if (!link) {
        return false;
    }
    // The watch holds its own copy of the handler, so replacing the member later affects only the
    // next registration.
    const std::function<void(void*)> handler = m_deviceRemovedHandler;
    if (!handler || !link->watchRemoval([handler, this] { handler(this); })) {
        NL_INFO << "! Failed to register for device events";
        return false;
    }
    m_deviceInfo = link->deviceInfo();
    NL_INFO << "[MTP]" << m_deviceInfo.serialNumber;
    return true;
}

void MtpDeviceManager::onDeviceDisconnected()
{
    if (mtp::DeviceLink* link = m_link) {
        link->unwatchRemoval();
    }
    m_connected = false;
    emit sigDeviceDisconnect();
    NL_INFO << "MTPDeviceManager::Device is disconnect!";
}

std::vector<std::string> MtpDeviceManager::listChildren(const std::string& objectId)
{
    mtp::DeviceLink* link = m_link;
    return link ? link->listChildren(objectId) : std::vector<std::string>();
}

mtp::ObjectInfo MtpDeviceManager::getObjectInfo(const std::string& objectId)
{
    mtp::DeviceLink* link = m_link;
    return link ? link->objectInfo(objectId) : mtp::ObjectInfo();
}

std::int64_t MtpDeviceManager::getModifiedTime(const mtp::ObjectInfo& info)
{
    std::int64_t seconds = 0;
    return mtp::deviceTimeToUtc(info.modified, seconds) ? seconds : 0;
}

std::int64_t MtpDeviceManager::readObjectData(const std::string& objectId, const DataSink& sink)
{
    mtp::DeviceLink* link = m_link;
    return link ? link->readObject(objectId, sink) : 0;
}

bool MtpDeviceManager::setLocalFileTime(const std::wstring& localPath, const mtp::PendingItem& item)
{
    const std::string path = mtp::toUtf8(localPath);
    std::int64_t seconds = 0;
    if (!mtp::deviceTimeToUtc(item.modified, seconds)) {
        NL_INFO << "No device time for " << path;
        return false;
    }
    // UTIME_OMIT leaves the access time as it is; only the second entry, the modification time, is
    // written.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        NL_INFO << "Unable to set file modification time : " << path;
        return false;
    }
    return true;
}

bool MtpDeviceManager::copyObjectToFile(const std::string& objectId, const std::wstring& localPath,
                                        std::uint64_t expectedSize, std::int64_t& delivered)
{
    delivered = 0;
    const fs::path path = mtp::toFsPath(localPath);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        NL_WARN << "[mtp] cannot write " << path.u8string();
        return false;
    }
    bool writeFailed = false;
    delivered = readObjectData(objectId, [&](const void* data, std::uint64_t length) {
        if (std::fwrite(data, 1, length, file) != length) {
            writeFailed = true;
            return false;
        }
        return true;
    });
    // Buffered data may reach the disk only at fclose, so its result counts as part of the write.
    // The sign of delivered is tested before the cast, which would turn -1 into a huge unsigned
    // count. With 1000 bytes expected and 700 delivered the copy fails and the file is removed.
    const bool closed = std::fclose(file) == 0;
    const bool ok = !writeFailed && closed && delivered >= 0 && static_cast<std::uint64_t>(delivered) == expectedSize;
    if (!ok) {
        NL_WARN << "[mtp] copy failed: " << path.u8string() << " (" << delivered << " of " << expectedSize
                << " bytes" << (writeFailed || !closed ? ", local write failed)" : ")");
        std::error_code ec;
        fs::remove(path, ec);
    }
    return ok;
}

bool MtpDeviceManager::copyToLocal(const mtp::PendingItem& item)
{
    std::int64_t delivered = 0;
    // An entry of size 0 yields false here although copyObjectToFile accepts 0 of 0 bytes;
    // collectFiles leaves such objects out.
    return copyObjectToFile(item.objectId, item.localPath, item.size, delivered) && delivered > 0;
}

std::string MtpDeviceManager::resolvePath(const std::vector<std::string>& components)
{
    const std::vector<std::string> storages = listChildren("DEVICE");
    if (storages.empty()) {
        return {};
    }
    std::string current = storages.front();
    // Descends one level per component, asking for each child's record until a name matches
    // exactly; the first match wins. For {"a", "b"} it finds "a" in the first storage, then "b"
    // among the children of "a".
    for (const std::string& component : components) {
        std::string next;
        for (const std::string& child : listChildren(current)) {
            if (getObjectInfo(child).name == component) {
                next = child;
                break;
            }
        }
        if (next.empty()) {
            return {};
        }
        current = next;
    }
    return current;
}

std::vector<mtp::Location> MtpDeviceManager::getBackupLocation(const std::vector<std::string>& devicePaths,
                                                               const std::string& localRoot, bool wholeRoot)
{
    NL_INFO << "getBackupLoation start";
    m_destinationRoot = localRoot;
    std::vector<mtp::Location> locations;
    for (const std::string& path : devicePaths) {
        const std::vector<std::string> components = splitPath(path);
        const std::string id = resolvePath(components);
        // Unresolved paths are left out, so the result can be shorter than devicePaths and must
        // not be matched to it by index.
        if (id.empty()) {
            continue;
        }
        std::string local = localRoot;
        if (!wholeRoot) {
            // With localRoot "/tmp/x" and path "a/b" the local folder is "/tmp/x/b".
            local += "/" + (components.empty() ? std::string() : components.back());
        }
        NL_INFO << "[location] " << id << " " << localRoot;
        locations.push_back({id, local});
    }
    NL_INFO << "getBackupLoation end";
    return locations;
}
