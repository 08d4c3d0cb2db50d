// Load and transfer of companion projects: the walk of the device's
// project folders into per-project file lists, and their copy.
#include "MtpDeviceManager.h"

#include "LogRecord.h"
#include "MtpRules.h"
#include "MtpText.h"
#include "UtilConfine.h"

#include <QDateTime>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test comes first because the unsigned subtraction would wrap for a text shorter
    // than tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The base name of a root file's path: the text between the last "/" and
// the last "."; empty when either is missing or out of order.
std::string projectKey(const std::string& path)
{
    // The last dot counts, so "/p/demo.v2.nalo" gives "demo.v2".
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || slash > dot) {
        return {};
    }
    return path.substr(slash + 1, dot - slash - 1);
}

} // namespace

// Works in two passes: it resolves each project to its device folder, then walks those folders
// breadth first. It appends to groups and adds to stats without clearing either, so the caller
// provides fresh ones. It neither takes m_mutex nor resets m_stop, so a stop already set ends it
// at the first folder, and setStop(true) does not wait for it.
void MtpDeviceManager::load(const std::string& deviceRoot, const std::string& localRoot, mtp::TransferStats& stats,
                            std::vector<std::vector<mtp::PendingItem>>& groups,
                            const std::vector<mtp::ProjectRef>& projects, bool previewOnly)
{
    if (!previewOnly) {
        // Later loads of a batch keep the first start time, so that transfer can measure the
        // elapsed time over the whole batch.
        if (m_firstOfBatch) {
            m_batchStart = QDateTime::currentDateTime();
        }
        emit sigLoadBegin();
    }
    std::vector<std::vector<mtp::Location>> locationGroups;
    if (projects.empty()) {
        locationGroups.push_back(getBackupLocation({deviceRoot}, localRoot, true));
    } else {
        if (!previewOnly && projects.size() == 1) {
            emit sigTransferingBegin(QString::fromStdString(projects.front().localName));
            if (m_firstOfBatch) {
                emit sigEstimatedTimeRemaining(-1);
            }
        }
        for (const mtp::ProjectRef& project : projects) {
            std::vector<mtp::Location> locations;
            // Both names become parts of paths, so both are checked before use.
            if (!mtp::isPlainDeviceName(project.deviceName) || !mtp::isPlainDeviceName(project.localName)) {
                NL_WARN << "[mtp load] project name refused: " << project.deviceName << " -> " << project.localName;
            } else {
                locations = getBackupLocation({deviceRoot + "/" + project.deviceName}, localRoot, false);
                for (mtp::Location& location : locations) {
                    // getBackupLocation names the local folder after the device folder; this
                    // replaces it with the project's local name, which may differ.
                    location.localPath = localRoot + "/" + project.localName;
                }
            }
            // A refused or unresolved project still adds an empty entry, which keeps the lists in
            // the order of projects.
            locationGroups.push_back(std::move(locations));
        }
    }

    for (const std::vector<mtp::Location>& locations : locationGroups) {
        std::deque<mtp::PendingItem> queue;
        for (const mtp::Location& location : locations) {
            mtp::PendingItem folder;
            folder.objectId = location.objectId;
            folder.localPath = mtp::toWide(location.localPath);
            // An existing folder is accepted, but localRoot must be there already because only one
            // level is made.
            fs::create_directory(fs::u8path(location.localPath)); // throws when it cannot be made
            queue.push_back(std::move(folder));
        }
        std::vector<mtp::PendingItem> files;
        while (!queue.empty()) {
            if (m_stop) {
                // The list being built is not appended and gets no sigLoadFinished, so groups can
                // end up with fewer lists than there are projects.
                return;
            }
            const mtp::PendingItem folder = queue.front();
            queue.pop_front();
            const std::string folderLocal = mtp::toUtf8(folder.localPath);
            NL_INFO << "[mtp load]" << folderLocal;
            const std::vector<std::string> children = listChildren(folder.objectId);
            // A failed listing also comes back empty, so it cannot be told from an empty folder;
            // the walk goes on either way.
            if (children.empty()) {
                NL_INFO << "[mtp load]failed 1";
                continue;
            }
            for (const std::string& child : children) {
                const mtp::ObjectInfo info = getObjectInfo(child);
                if (info.name.empty()) {
                    NL_INFO << "[mtp load]failed 2";
                    continue;
                }
                // Tested before anything is created or queued, so a folder skipped in a preview is
                // neither made locally nor entered.
                if (previewOnly && mtp::isPreviewSkipped(info.name, info.folder)) {
                    continue;
                }
                std::string confined;
                if (!mtp::isPlainDeviceName(info.name) || !util::confinePath(folderLocal, info.name, confined)) {
                    NL_WARN << "[mtp load] device name refused: " << info.name;
                    continue;
                }
                const std::string path = folderLocal + "/" + info.name;
                mtp::PendingItem item;
                item.objectId = child;
                item.localPath = mtp::toWide(path);
                if (info.folder) {
                    // Folders are made during the walk because copyObjectToFile opens its target
                    // without creating the folders above it.
                    fs::create_directory(fs::u8path(path));
                    queue.push_back(std::move(item));
                } else {
                    item.size = info.size;
                    // The device date travels with the entry so that setLocalFileTime can use it
                    // after the copy.
                    item.modified = info.modified;
                    files.push_back(std::move(item));
                    stats.fileCount += 1;
                    stats.totalBytes += info.size;
                }
            }
        }
        groups.push_back(std::move(files));
        if (!previewOnly) {
            emit sigLoadFinished();
        }
    }
}

// Works through the lists in order, and a failed file only marks its group while the rest is still
// copied. A preview also records project sizes but emits no signals. Like load, it obeys m_stop
// without resetting it.
void MtpDeviceManager::transfer(const mtp::TransferStats* stats, std::vector<std::vector<mtp::PendingItem>> groups,
                                bool previewOnly)
{
    const QDateTime callStart = QDateTime::currentDateTime();
    std::int64_t lastEstimate = 0;
    bool firstEstimate = true;
    int k = 0;
    const int total = stats->fileCount;
    for (const std::vector<mtp::PendingItem>& group : groups) {
        bool groupOk = true;
        for (const mtp::PendingItem& item : group) {
            if (m_stop) {
                return;
            }
            // Equal size alone counts as complete, so a repeated transfer reads only absent or
            // differing files. Skipped files raise neither k nor the byte counter.
            if (mtp::localFileSize(item.localPath) == static_cast<std::int64_t>(item.size)) {
                continue;
            }
            const std::string path = mtp::toUtf8(item.localPath);
            NL_INFO << "[mtp transfer]" << path;
            std::int64_t delivered = 0;
            if (!copyObjectToFile(item.objectId, item.localPath, item.size, delivered)) {
                groupOk = false;
                continue;
            }
            m_transferredBytes += static_cast<std::uint64_t>(delivered);
            // The size is read from the local copy just written. emplace keeps an existing entry,
            // so a name already recorded retains its first size.
            if (previewOnly && endsWith(path, ".nalo")) {
                const std::int64_t size = readProjectSize(path);
                const std::string name = projectKey(path);
                m_projectSizes.emplace(name, size);
            }
            if (path.find(".png") != std::string::npos) {
                setLocalFileTime(item.localPath, item);
            }
            if (previewOnly) {
                continue;
            }
            k += 1;
            emit sigTransferedBytesRatio(mtp::transferPercent(k, total));
            m_transferredFiles += 1;
            if (k == 1 && m_firstOfBatch) {
                emit sigEstimatedTimeRemaining(-1);
            }
            const QDateTime now = QDateTime::currentDateTime();
            const std::int64_t f = callStart.secsTo(now);
            // In the first call of a batch the first estimate waits 20 seconds for a steadier
            // rate, and later ones follow at least 5 seconds apart: after one at 21 seconds the
            // next comes at 26 or later. Other calls use 5 seconds from the start.
            const std::int64_t j = (m_firstOfBatch && firstEstimate) ? 20 : 5;
            if (f >= j && f - lastEstimate >= j) {
                firstEstimate = false;
                lastEstimate = f;
                // Elapsed time runs from the start of the batch, not of this call, and is at least
                // 1 so that the estimate never works with zero seconds.
                const std::int64_t g = std::max<std::int64_t>(1, m_batchStart.secsTo(now));
                m_elapsedSeconds = g;
                std::int64_t remaining = 0;
                if (m_transferredBytes != 0) {
                    remaining = mtp::remainingSeconds(g, m_totalBytes, m_transferredBytes);
                    m_remainingSeconds = remaining;
                }
                emit sigEstimatedTimeRemaining(static_cast<int>(remaining));
                NL_INFO << "----------remainingTime-------- " << remaining;
            }
        }
        if (!previewOnly) {
            // An empty list reports true as well, including that of a refused project; a stop
            // returns before this signal.
            emit sigTransferFinished(groupOk);
        }
    }
}
