// The save thread of the version 1 file server: writes the complete files
// from their parts, in the order they completed, those that completed
// together as one batch with one flush to disk.
#include "HttpFileServer.h"

#include "HttpFileServerFiles.h"
#include "HttpFileServerTransInfo.h"
#include "LogRecord.h"
#include "NaloTransNoticeType.h"

#include <cerrno>
#include <cstring>
#include <vector>

void HttpFileServer::pushSave(std::shared_ptr<NaloFileTransInfo> record)
{
    std::lock_guard<std::mutex> lock(m_saveMutex);
    m_saveQueue.push_back(std::move(record));
    m_saveWake.notify_one();
}

void HttpFileServer::pushGather(const std::shared_ptr<NaloFileTransInfo>& record)
{
    if (!record->markGatherQueued()) {
        return; // asked already
    }
    std::lock_guard<std::mutex> lock(m_saveMutex);
    m_gatherQueue.push_back(record);
    m_saveWake.notify_one();
}

void HttpFileServer::saveThreadProc()
{
    // The folders' flush waits until no file is queued: the names of all
    // files saved meanwhile reach the disk with one flush, before the save
    // counts as done (a close waits for that).
    HttpFileServerFiles::FolderFlush folders;
    for (;;) {
        // What completed meanwhile is written as one batch, so that the
        // files reach the disk with one flush instead of one each.
        std::vector<std::shared_ptr<NaloFileTransInfo>> batch;
        std::deque<std::shared_ptr<NaloFileTransInfo>> gathers;
        {
            std::unique_lock<std::mutex> lock(m_saveMutex);
            m_saveWake.wait(lock, [this] { return !m_saveQueue.empty() || !m_gatherQueue.empty(); });
            if (!m_saveRunning) {
                lock.unlock();
                folders.flush();
                return; // what is still queued is dropped by the stop
            }
            while (!m_saveQueue.empty() && batch.size() < kSaveBatch) {
                if (m_saveQueue.front()) {
                    batch.push_back(std::move(m_saveQueue.front()));
                }
                m_saveQueue.pop_front();
            }
            gathers.swap(m_gatherQueue);
            m_saveBusy = !batch.empty() || !gathers.empty();
        }
        for (auto& record : gathers) {
            if (!m_stopping) {
                record->gatherParts();
            }
        }
        gathers.clear();
        if (!batch.empty()) {
            saveRecords(batch, folders);
            for (auto& record : batch) {
                record->drop();
            }
            batch.clear();
        }
        std::unique_lock<std::mutex> lock(m_saveMutex);
        if (m_saveQueue.empty() && !folders.empty()) {
            lock.unlock();
            if (!folders.flush()) {
                NL_ERROR << "[http] cannot flush the folders of saved files";
                folders.forget();
            }
            lock.lock();
        }
        m_saveBusy = false;
        if (m_saveQueue.empty()) {
            m_saveIdle.notify_all();
        }
    }
}

void HttpFileServer::saveRecords(const std::vector<std::shared_ptr<NaloFileTransInfo>>& records,
                                 HttpFileServerFiles::FolderFlush& folders)
{
    std::vector<HttpFileServerFiles::StagedFile> staged(records.size());
    std::vector<int> errors(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (m_stopping) {
            break; // a stop drops what is not written yet
        }
        if (records[i]->broken()) {
            errors[i] = EIO;
        } else if (!HttpFileServerFiles::stageFileBelow(m_rootFolder, records[i]->filePath(),
                                                        records[i]->partFiles(), staged[i])) {
            errors[i] = errno;
        }
    }
    HttpFileServerFiles::placeStagedFiles(staged, &folders);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int error = errors[i] != 0 ? errors[i] : staged[i].error();
        if (error != 0) {
            // The old file, if any, is still whole; the peer must hear that
            // this one did not arrive.
            NL_ERROR << "[http] cannot save " << records[i]->filePath() << ": " << std::strerror(error);
            sendNotice(nl::NaloTransFailed, false);
        }
    }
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
