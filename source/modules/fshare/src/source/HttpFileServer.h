#pragma once

#include "HttpFileServerLimits.h"
#include "NaloTransNotice.h"
#include "NaloTransNoticeCallback.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nl {
class Logger;
}
namespace nlhttp {
class Server;
struct Request;
struct Response;
using ContentReceiver = std::function<bool(const char* data, std::size_t length)>;
using ContentReader = std::function<bool(const ContentReceiver&)>;
}
namespace HttpFileServerFiles {
class FolderFlush;
}
class CTimer;
class HttpFileServerCodeGate;
class HttpFileServerNotices;
class NaloFileTransInfo;

// The file server of share protocol version 1: plain HTTP on all local
// IPv4 addresses (port NaloSharePorts::version1Tcp, 9706), through which
// the phone application and the companion scanner push a project's files
// into a root folder. A peer opens a session with /connect, keeps it alive
// with /heartbeat, asks which files are here with /md5, sends files in
// numbered parts with POST /file and ends with /close; every request
// carries the verify code. What happens is told to the owner's callback
// as version 1 notices (types 0 to 4), on the server's one notice thread.
//
// One instance per process, made by init and stopped by destroy. Only
// peers on loopback or on the host's subnets are served. Wrong codes are
// counted; past the limits the code opens nothing until setVerifyCode.
// Peer paths are confined below the root folder and never pass through a
// symbolic link. Parts wait on disk until their file is complete; a file
// is written to a temporary file, flushed and renamed, so a failed save
// keeps the old file (and sends notice 4).
class HttpFileServer
{
public:
    // Starts the server: 0 on success (also when one runs already: it
    // keeps its folder, code and callback); 0x3080006 when rootFolder does
    // not exist, 0x3080005 for a null callback, 0x3080002 when the port
    // cannot be bound or listened on, 0x3080009 when a thread or the
    // staging folder cannot be made. A failed start leaves nothing running.
    static std::int32_t init(const std::string& rootFolder, const std::string& verifyCode,
                             nl::NaloTransNoticeCallback callback, void* context);
    // Stops the server: its port refuses when this returns, pending parts
    // are dropped, and one notice 4 follows on its notice thread. May be
    // called from a notice callback (the rest of the stop is handed to a
    // stopper) and when nothing runs.
    static void destroy();
    // Replaces the code of the running server and clears the count of
    // wrong codes; nothing else changes.
    static void setVerifyCode(const std::string& code);
    // The bound port of the running server, 0 when none runs.
    static int port();
    // Waits until every stopped server has delivered its last notice and
    // released its threads. Not from a notice callback.
    static void waitStopped();

    ~HttpFileServer();

    HttpFileServer(const HttpFileServer&) = delete;
    HttpFileServer& operator=(const HttpFileServer&) = delete;

private:
    HttpFileServer(const std::string& rootFolder, const std::string& verifyCode,
                   nl::NaloTransNoticeCallback callback, void* context, const HttpFileServerLimits& limits);

    std::int32_t start();
    void registerRoutes();
    // Everything that waits for requests and threads; afterwards only the
    // notice thread may still run. Once.
    void shutdown();

    // 0 when the request may go on, else the status to answer.
    int checkRequest(const nlhttp::Request& req, const std::string& code, bool needRoot);
    bool rootExists() const;

    void dealConnect(const nlhttp::Request& req, nlhttp::Response& res);
    void dealReconnect(const nlhttp::Request& req, nlhttp::Response& res);
    void dealClose(const nlhttp::Request& req, nlhttp::Response& res);
    void dealMd5(const nlhttp::Request& req, nlhttp::Response& res);
    void dealHeartbeat(const nlhttp::Request& req, nlhttp::Response& res);
    void dealFile(const nlhttp::Request& req, nlhttp::Response& res, const nlhttp::ContentReader& reader);
    void dealFolderList(const std::string& path, nlhttp::Response& res, const nlhttp::ContentReader& reader);
    int receivePart(const std::shared_ptr<NaloFileTransInfo>& record, std::int32_t index,
                    const nlhttp::ContentReader& reader);

    std::string concurrentReply() const;
    void sendNotice(std::int32_t type, bool wait);

    // The session watchdog.
    void resetWatchdog();
    void stopWatchdog();
    void onHeartbeatTimeout();

    // Pending files and the save thread.
    void dropPendingFiles();
    void pushSave(std::shared_ptr<NaloFileTransInfo> record);
    // Asks the save thread to gather the parts received so far of a file
    // whose parts still arrive.
    void pushGather(const std::shared_ptr<NaloFileTransInfo>& record);
    void saveThreadProc();
    // Writes complete files; failures are logged and told to the peer. The
    // new names are left to `folders` to flush.
    void saveRecords(const std::vector<std::shared_ptr<NaloFileTransInfo>>& records,
                     HttpFileServerFiles::FolderFlush& folders);
    // Waits until the save queue is empty and nothing is being written.
    void waitSavesDone();

    static std::mutex s_instanceMutex;
    static std::shared_ptr<HttpFileServer> s_instance;

    std::mutex m_mutex; // the instance lock: root creation and m_pendingFiles
    void* m_noticeContext;
    nl::NaloTransNoticeCallback m_noticeCallback;
    const std::string m_rootFolder;
    const HttpFileServerLimits m_limits;
    std::unique_ptr<HttpFileServerCodeGate> m_gate;
    std::unique_ptr<nlhttp::Server> m_server;
    std::unique_ptr<HttpFileServerNotices> m_notices;
    std::shared_ptr<nl::Logger> m_logger;
    std::atomic<bool> m_stopping{false};
    bool m_listening = false;
    bool m_shutDown = false;

    std::string m_stagingFolder;
    std::atomic<std::uint64_t> m_nextRecordId{1};
    std::map<std::string, std::shared_ptr<NaloFileTransInfo>> m_pendingFiles;

    std::mutex m_saveMutex;
    std::condition_variable m_saveWake;
    std::condition_variable m_saveIdle;
    std::deque<std::shared_ptr<NaloFileTransInfo>> m_saveQueue; // null: wake-up
    std::deque<std::shared_ptr<NaloFileTransInfo>> m_gatherQueue;
    static constexpr std::size_t kSaveBatch = 256;
    bool m_saveRunning = false;
    bool m_saveBusy = false;
    std::thread m_saveThread;

    std::mutex m_heartbeatMutex;
    std::shared_ptr<CTimer> m_heartbeatTimer;
    std::atomic<bool> m_heartbeatActive{false};
    bool m_heartbeatArmed = false; // the session's first heartbeat came
};
