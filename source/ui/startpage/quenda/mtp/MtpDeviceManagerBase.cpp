/*
 * Collects the matching files of one device folder and copies them, using virtual device
 * operations whose versions here just return empty results. collectFiles fills a map keyed by file
 * name, which copyFiles then walks in name order. Both hold m_mutex for their whole run and look
 * at m_stop between entries; setStop relies on this to wait for them. The file also holds two
 * local helpers: one reads a size out of a project file, the other splits device paths.
 */
#include "MtpDeviceManagerBase.h"

#include "LogRecord.h"
#include "MtpRules.h"
#include "MtpText.h"
#include "UtilConfine.h"

#include <QDateTime>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Root files are small; a bigger file from outside is not read whole.
constexpr std::uintmax_t kMaxProjectFileBytes = 64ull << 20;
// Stands in when a project file opens but gives no usable size; a file that cannot be opened gives
// -1 instead.
constexpr std::int64_t kUnknownProjectSize = 104857600;

} // namespace

MtpDeviceManagerBase::MtpDeviceManagerBase(QObject* parent) : QObject(parent) {}

MtpDeviceManagerBase::~MtpDeviceManagerBase() = default;

void MtpDeviceManagerBase::collectFiles(const std::string& deviceFolder, const std::string& localRoot,
                                        std::map<std::string, mtp::PendingItem>* items, const std::string& pattern)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::regex re;
    if (!pattern.empty()) {
        // The pattern is compiled before any folder is made or device call issued, so a bad one
        // leaves items and the disk untouched.
        try {
            re = std::regex(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            NL_ERROR << "[mtp collect] bad pattern " << pattern << ": " << e.what();
            return;
        }
    }
    std::deque<mtp::PendingItem> queue;
    // One path with wholeRoot set gives at most one location, whose local folder is localRoot
    // itself. An unresolved folder gives none and the walk ends at once.
    for (const mtp::Location& location : getBackupLocation({deviceFolder}, localRoot, true)) {
        mtp::PendingItem folder;
        folder.objectId = location.objectId;
        folder.localPath = mtp::toWide(location.localPath);
        const fs::path local = fs::u8path(location.localPath);
        if (!fs::exists(local)) {
            // Makes only the last folder of the path; its parent must exist.
            fs::create_directory(local); // throws when the folder cannot be made
        }
        queue.push_back(folder);
    }
    m_stop = false;
    // Nothing is queued inside this loop, so subfolders are not entered.
    while (!queue.empty()) {
        if (m_stop) {
            return;
        }
        const mtp::PendingItem folder = queue.front();
        queue.pop_front();
        const std::string folderLocal = mtp::toUtf8(folder.localPath);
        for (const std::string& child : listChildren(folder.objectId)) {
            if (m_stop) {
                return;
            }
            const mtp::ObjectInfo info = getObjectInfo(child);
            if (info.name.empty()) {
                continue;
            }
            // regex_match needs the whole name to fit: "a.*" takes "abc" but not "xabc".
            if (!pattern.empty() && !std::regex_match(info.name, re)) {
                continue;
            }
            if (info.size == 0) {
                continue;
            }
            std::string local;
            // Names come from the device, so they are checked before being joined to a local path.
            if (!mtp::isPlainDeviceName(info.name) || !util::confinePath(folderLocal, info.name, local)) {
                NL_WARN << "[mtp collect] device name refused: " << info.name;
                continue;
            }
            // Two children with the same name share one entry, and the later one replaces the
            // earlier one's values.
            mtp::PendingItem& item = (*items)[info.name];
            item.objectId = child;
            item.localPath = mtp::toWide(folderLocal + "/" + info.name);
            item.size = info.size;
            item.modified = info.modified;
            item.modifiedSecs = getModifiedTime(info);
        }
    }
}

// done counts files copied in this run; files already complete and failed ones do not raise it. A
// stop returns the failures so far and leaves out the closing progress call.
int MtpDeviceManagerBase::copyFiles(const mtp::TransferStats* stats,
                                    const std::map<std::string, mtp::PendingItem>* items, CopyProgress progress,
                                    bool keepDeviceTimes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QDateTime start = QDateTime::currentDateTime();
    int done = 0;
    int failed = 0;
    std::uint64_t bytesDone = 0;
    std::int64_t lastEstimate = 0;
    int remaining = 0;
    m_stop = false;
    for (const auto& entry : *items) {
        const mtp::PendingItem& item = entry.second;
        if (progress) {
            // Runs with m_mutex held, so the callback must not call setStop(true), which would
            // wait for this same thread.
            progress(item.localPath, done, stats->fileCount, remaining);
        }
        if (m_stop) {
            return failed;
        }
        if (mtp::localFileSize(item.localPath) == static_cast<std::int64_t>(item.size)) {
            continue;
        }
        if (!copyToLocal(item)) {
            ++failed;
            continue;
        }
        ++done;
        // The time is set after the copy has closed the file, since a later write would change it
        // again.
        if (keepDeviceTimes) {
            setLocalFileTime(item.localPath, item);
        }
        bytesDone += item.size;
        const std::int64_t elapsed = start.secsTo(QDateTime::currentDateTime());
        // The estimate is renewed at most every 20 seconds, and progress repeats the last value in
        // between. With 40000000 of 140000000 bytes copied in 20 seconds the rate is 2000000 per
        // second, so the rest takes 50 seconds; 200 files still to go add 0.01 each, giving 52.
        if (elapsed >= 20 && elapsed - lastEstimate >= 20) {
            lastEstimate = elapsed;
            float rate = static_cast<float>(bytesDone) / static_cast<float>(elapsed);
            if (rate == 0.0f) {
                rate = 1.0f;
            }
            // The comparison keeps the unsigned subtraction from wrapping when more was copied
            // than stats announced.
            const std::uint64_t left = stats->totalBytes > bytesDone ? stats->totalBytes - bytesDone : 0;
            remaining = static_cast<int>(static_cast<double>(static_cast<float>(left) / rate) +
                                         (stats->fileCount - done) * 0.01);
        }
    }
    if (!items->empty() && progress) {
        progress(items->rbegin()->second.localPath, stats->fileCount, stats->fileCount, 0);
    }
    return failed;
}

std::vector<mtp::Location> MtpDeviceManagerBase::getBackupLocation(const std::vector<std::string>&,
                                                                   const std::string& localRoot, bool)
{
    // The destination is recorded even though no location can be resolved here.
    m_destinationRoot = localRoot;
    return {};
}

std::vector<std::string> MtpDeviceManagerBase::listChildren(const std::string&)
{
    return {};
}

mtp::ObjectInfo MtpDeviceManagerBase::getObjectInfo(const std::string&)
{
    return {};
}

std::int64_t MtpDeviceManagerBase::getModifiedTime(const mtp::ObjectInfo&)
{
    return 0;
}

std::int64_t MtpDeviceManagerBase::readObjectData(const std::string&, const DataSink&)
{
    return 0;
}

bool MtpDeviceManagerBase::setLocalFileTime(const std::wstring&, const mtp::PendingItem&)
{
    return false;
}

bool MtpDeviceManagerBase::copyToLocal(const mtp::PendingItem&)
{
    return false;
}

void MtpDeviceManagerBase::setStop(bool stop)
{
    // The flag is set before waiting, otherwise the running call would never see it. Taking the
    // lock then blocks until that call returns, which can last as long as the file being copied,
    // because m_stop is not read during a file.
    m_stop = stop;
    if (stop) {
        std::lock_guard<std::mutex> wait(m_mutex);
    }
}

std::int64_t MtpDeviceManagerBase::readProjectSize(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        NL_ERROR << "Open project file failed:" << path;
        return -1;
    }
    std::error_code ec;
    const std::uintmax_t fileBytes = fs::file_size(fs::u8path(path), ec);
    // The size is checked before the read, so a huge file never enters memory; a failed size query
    // takes the same way out.
    if (ec || fileBytes > kMaxProjectFileBytes) {
        NL_WARN << "Project file too big to read: " << path;
        return kUnknownProjectSize;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The match is literal, with exactly one space after the colon, and the first occurrence
    // counts. The text "size": " 2048 KB" gives 2048: the leading blank is skipped and the digits
    // end at the next blank. A value that does not start with a digit counts as unknown.
    static const std::string key = "\"size\": \"";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return kUnknownProjectSize;
    }
    const std::size_t from = at + key.size();
    const std::size_t close = text.find('"', from);
    if (close == std::string::npos) {
        return kUnknownProjectSize;
    }
    std::size_t i = from;
    while (i < close && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    std::size_t end = i;
    while (end < close && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    std::int64_t value = 0;
    if (end == i || !mtp::parseDecimal(text.substr(i, end - i), value)) {
        return kUnknownProjectSize;
    }
    return value;
}

std::vector<std::string> MtpDeviceManagerBase::splitPath(const std::string& path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound includes path.size() so that a trailing slash ends in an empty, dropped component:
    // "/a//b/" gives "a" and "b".
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}
