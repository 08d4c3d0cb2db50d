// The save thread of the version 1 file server: writes each complete file
// from its parts, one after another.
#include "HttpFileServer.h"

#include "HttpFileServerFiles.h"
#include "HttpFileServerTransInfo.h"
#include "LogRecord.h"
#include "NaloTransNoticeType.h"

#include <cerrno>
#include <cstring>

void HttpFileServer::pushSave(std::shared_ptr<NaloFileTransInfo> record)
{
    std::lock_guard<std::mutex> lock(m_saveMutex);
    m_saveQueue.push_back(std::move(record));
    m_saveWake.notify_one();
}

void HttpFileServer::saveThreadProc()
{
    for (;;) {
        std::shared_ptr<NaloFileTransInfo> record;
        {
            std::unique_lock<std::mutex> lock(m_saveMutex);
            m_saveWake.wait(lock, [this] { return !m_saveQueue.empty(); });
            if (!m_saveRunning) {
                return; // what is still queued is dropped by the stop
            }
            record = std::move(m_saveQueue.front());
            m_saveQueue.pop_front();
            m_saveBusy = record != nullptr;
        }
        if (record) {
            saveRecord(*record);
            record->drop();
            record.reset();
        }
        std::lock_guard<std::mutex> lock(m_saveMutex);
        m_saveBusy = false;
        if (m_saveQueue.empty()) {
            m_saveIdle.notify_all();
        }
    }
}

void HttpFileServer::saveRecord(const NaloFileTransInfo& record)
{
    if (HttpFileServerFiles::replaceFileBelow(m_rootFolder, record.filePath(), record.partFiles())) {
        return;
    }
    // The old file, if any, is still whole; the peer must hear that this
    // one did not arrive.
    NL_ERROR << "[http] cannot save " << record.filePath() << ": " << std::strerror(errno);
    sendNotice(nl::NaloTransFailed, false);
}

void HttpFileServer::waitSavesDone()
{
    std::unique_lock<std::mutex> lock(m_saveMutex);
    m_saveIdle.wait(lock, [this] { return m_stopping || (m_saveQueue.empty() && !m_saveBusy); });
}

void HttpFileServer::dropPendingFiles()
{
    std::map<std::string, std::shared_ptr<NaloFileTransInfo>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_pendingFiles);
    }
    for (auto& entry : pending) {
        entry.second->drop();
    }
}
