/*
 * Copies checked rows into a chosen folder on a worker thread, either from the device through
 * copyFiles or from local disk through QFile::copy. A start call claims m_running, clears m_cancel
 * and hands the worker copies of its arguments; the worker reports through postProgress and
 * postFinished, which queue the signals to the thread of this object. The two atomics are the
 * flags both threads share. Both kinds of run end in postFinished, which frees the claim for the
 * next start.
 */
#include "QuendaFileExport.h"

#include "LogRecord.h"
#include "MtpDeviceManagerBase.h"
#include "NaloUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

using quendamedia::SaveAsResult;

QuendaFileExport::QuendaFileExport(MtpDeviceManagerBase* manager, QObject* parent)
    : QObject(parent), m_manager(manager), m_freeSpace(&NaloUtil::freeDiskBytes)
{
    qRegisterMetaType<quendamedia::SaveAsResult>();
}

QuendaFileExport::~QuendaFileExport()
{
    // The worker lambda holds this, so the object must outlive it: first ask it to stop, then
    // block until it has returned.
    cancel();
    waitForFinished();
}

void QuendaFileExport::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    // The worker reads m_freeSpace without a lock, so set the probe while no save-as runs. An
    // empty probe makes the free space count as unknown (-1).
    m_freeSpace = std::move(probe);
}

bool QuendaFileExport::startMediaExport(const QList<MediaFileInfo>& rows,
                                        const std::map<std::string, mtp::PendingItem>& items, const QString& folder)
{
    // Testing and claiming in one atomic step keeps two callers from both starting a run.
    if (m_running.exchange(true)) {
        return false;
    }
    // postFinished clears m_running shortly before the worker returns, so the previous future may
    // still be winding up here.
    m_future.waitForFinished();
    m_cancel = false;
    m_future = QtConcurrent::run([this, rows, items, folder]() { runMediaExport(rows, items, folder); });
    return true;
}

bool QuendaFileExport::startMarkerCopy(const QList<MediaFileInfo>& rows, const QString& folder)
{
    if (m_running.exchange(true)) {
        return false;
    }
    m_future.waitForFinished();
    m_cancel = false;
    m_future = QtConcurrent::run([this, rows, folder]() { runMarkerCopy(rows, folder); });
    return true;
}

void QuendaFileExport::cancel()
{
    // An idle object leaves the manager's m_stop alone, as other work on the same manager may
    // depend on it.
    if (!m_running) {
        return;
    }
    m_cancel = true;
    if (m_manager) {
        // Not setStop: that waits for the copy in flight.
        m_manager->m_stop = true;
    }
}

void QuendaFileExport::waitForFinished()
{
    m_future.waitForFinished();
}

void QuendaFileExport::postProgress(int done, int total)
{
    QMetaObject::invokeMethod(
        this, [this, done, total]() { emit progress(done, total); }, Qt::QueuedConnection);
}

void QuendaFileExport::postFinished(const SaveAsResult& result)
{
    // Cleared before finished is queued, so a slot of that signal already sees isRunning() false
    // and may start another save-as.
    m_running = false;
    QMetaObject::invokeMethod(
        this, [this, result]() { emit finished(result); }, Qt::QueuedConnection);
}

void QuendaFileExport::runMediaExport(QList<MediaFileInfo> rows, std::map<std::string, mtp::PendingItem> items,
                                      QString folder)
{
    SaveAsResult result;
    result.folder = folder;
    try {
        std::map<std::string, mtp::PendingItem> chosen;
        QSet<QString> taken;
        std::uint64_t bytes = 0;
        for (const MediaFileInfo& row : rows) {
            if (!row.checked) {
                continue;
            }
            ++result.total;
            const std::string key = row.name.toUtf8().toStdString();
            const auto found = items.find(key);
            if (found == items.end() || !quendamedia::isPlainFileName(row.name)) {
                NL_WARN << "[export media] not exported: " << row.name;
                ++result.failed;
                continue;
            }
            mtp::PendingItem item = found->second;
            // Nothing is on disk yet while the targets are picked, so taken carries the paths
            // already given out; otherwise two rows could get the same free path.
            const QString target = quendamedia::uniqueFilePath(folder + QLatin1Char('/') + row.name, taken);
            taken.insert(target);
            item.localPath = target.toStdWString();
            chosen[key] = item;
            bytes += item.size;
        }
        const qint64 free = m_freeSpace ? m_freeSpace(folder) : -1;
        NL_INFO << "[export media]" << folder << " " << free << " " << static_cast<unsigned long long>(bytes);
        if (free < 0) {
            NL_WARN << "[export media] free space of " << folder << " unknown";
        }
        if (!quendamedia::hasRoomFor(free, bytes)) {
            result.outOfSpace = true;
            postFinished(result);
            return;
        }
        if (!chosen.empty() && m_manager && !m_cancel) {
            mtp::TransferStats stats;
            stats.fileCount = static_cast<int>(chosen.size());
            stats.totalBytes = bytes;
            const int copyFailed = m_manager->copyFiles(
                &stats, &chosen,
                [this](std::wstring, int done, int total, int) {
                    if (m_cancel) {
                        // Raises the manager's flag again from inside the copy, so a cancel still
                        // counts if the flag was reset after cancel() set it.
                        m_manager->m_stop = true;
                        return;
                    }
                    postProgress(done, total);
                },
                true);
            // Adds to the rows refused above: with 5 checked, 1 not in items and 1 failed copy,
            // the result is 2 failed of 5.
            result.failed += copyFailed;
        }
    } catch (const std::exception& e) {
        NL_ERROR << "[export media] " << e.what();
        // Catching here lets postFinished still run; if it were skipped, m_running would stay set
        // and later starts would be refused.
        result.failed = result.total;
    }
    result.cancelled = m_cancel;
    postFinished(result);
}

void QuendaFileExport::runMarkerCopy(QList<MediaFileInfo> rows, QString folder)
{
    NL_INFO << "thread begin";
    SaveAsResult result;
    result.folder = folder;
    QList<MediaFileInfo> chosen;
    for (const MediaFileInfo& row : rows) {
        if (row.checked) {
            chosen.append(row);
        }
    }
    result.total = chosen.size();
    for (int j = 0; j < chosen.size(); ++j) {
        if (m_cancel) {
            result.cancelled = true;
            break;
        }
        const MediaFileInfo& row = chosen.at(j);
        // No set of taken paths is needed here, because each file is copied before the next target
        // is picked.
        const QString target =
            quendamedia::uniqueFilePath(folder + QLatin1Char('/') + quendamedia::markerFileName(row.name));
        // QFile::copy does not overwrite, so a target that appears in the meantime counts as a
        // failure.
        if (!QFileInfo(row.filePath).isFile() || !QFile::copy(row.filePath, target)) {
            NL_WARN << "[framework] copy failed: " << row.filePath << " -> " << target;
            ++result.failed;
        }
        // Posted after each file, failed ones included, so 4 rows give 1/4 up to 4/4 unless
        // cancelled.
        postProgress(j + 1, result.total);
    }
    NL_INFO << "thread end";
    postFinished(result);
}
