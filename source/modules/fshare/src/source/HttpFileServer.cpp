/*
 * Runs one HTTP receiver for the whole process: the static functions swap a single shared instance
 * under s_instanceMutex, and that instance owns the listening server, the code gate, a notice
 * thread and a save thread. Start-up binds the port first but takes requests last, once the
 * staging folder and both threads exist. Shutdown stops the server, then the watchdog, then the
 * save thread, and only then removes the staged parts. The notice thread outlives all of that,
 * because the last notice is posted at the very end.
 */
#include "HttpFileServer.h"

#include "CTimer.h"
#include "HttpFileServerCodeGate.h"
#include "HttpFileServerNotices.h"
#include "HttpFileServerPeers.h"
#include "HttpFileServerStopper.h"
#include "HttpFileServerTransInfo.h"
#include "HttpServer.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloFShareResult.h"
#include "NaloSharePorts.h"
#include "NaloTransNoticeType.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::mutex HttpFileServer::s_instanceMutex;
std::shared_ptr<HttpFileServer> HttpFileServer::s_instance;

// The arguments are judged before the running instance is looked at, so a missing folder or a null
// callback is an error even when a server already runs. The instance lock is held through the
// whole start, so two callers at once cannot make two servers.
std::int32_t HttpFileServer::init(const std::string& rootFolder, const std::string& verifyCode,
                                  nl::NaloTransNoticeCallback callback, void* context)
{
    NL_INFO << "[http] HttpFileServer::init begin";
    std::error_code ec;
    if (rootFolder.empty() || !fs::exists(fs::u8path(rootFolder), ec)) {
        return nl::NaloFShareRootMissing;
    }
    if (callback == nullptr) {
        return nl::NaloFShareNoCallback;
    }
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance) {
        return nl::NaloFShareOk;
    }
    // The code and the callback are in place before the port opens.
    std::shared_ptr<HttpFileServer> server(
        new HttpFileServer(rootFolder, verifyCode, callback, context, HttpFileServerLimits::current()));
    const std::int32_t result = server->start();
    if (result != nl::NaloFShareOk) {
        // shutdown copes with a start that failed at any step: it joins the save thread only if
        // there is one and removes the staging folder only if its name was stored. As m_listening
        // is still false, the owner gets no notice.
        server->shutdown();
        return result;
    }
    s_instance = std::move(server);
    NL_INFO << "[http] HttpFileServer::init success";
    return nl::NaloFShareOk;
}

void HttpFileServer::destroy()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    std::shared_ptr<HttpFileServer> server = std::move(s_instance);
    s_instance.reset();
    if (!server) {
        return;
    }
    NL_INFO << "[http] HttpFileServer destory";
    // Runs with the instance lock held, so an init on another thread waits until this server has
    // given up its port.
    server->shutdown();
    // The notice thread may be the caller, or may be in a callback that
    // waits for the caller: it is ended, and the server released, by the
    // stopper.
    HttpFileServerStopper::hand([server]() mutable {
        server->m_notices->finish();
        // Gives up the lambda's own copy, which is why it is mutable. The destructor's call of
        // shutdown then returns at its first test.
        server.reset();
    });
    NL_INFO << "[http] HttpFileServer destory success";
}

void HttpFileServer::setVerifyCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance) {
        s_instance->m_gate->setCode(code);
    }
}

int HttpFileServer::port()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance) {
        return 0;
    }
    const int bound = s_instance->m_server->port();
    return bound > 0 ? bound : 0;
}

void HttpFileServer::waitStopped()
{
    HttpFileServerStopper::waitIdle();
}

HttpFileServer::HttpFileServer(const std::string& rootFolder, const std::string& verifyCode,
                               nl::NaloTransNoticeCallback callback, void* context, const HttpFileServerLimits& limits)
    : m_noticeContext(context)
    , m_noticeCallback(callback)
    , m_rootFolder(rootFolder)
    , m_limits(limits)
    , m_gate(new HttpFileServerCodeGate(limits.maxWrongCodesPerPeer, limits.maxWrongCodesInAll))
    , m_notices(new HttpFileServerNotices(callback, context, limits.maxQueuedProgressNotices))
    , m_logger(nl::Logger::get("FileTransServer"))
{
    m_gate->setCode(verifyCode);
    nlhttp::ServerSettings settings;
    settings.readTimeout = std::chrono::seconds(15);
    settings.writeTimeout = std::chrono::seconds(12);
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 for an unknown count, and 0 - 1 would wrap to a huge
    // unsigned number, hence the inner test. Unknown gives 1 and so 8 threads, 4 cores give 3 and
    // so 8, 16 cores give 15.
    settings.handlerThreads = std::max(8u, hardware > 1 ? hardware - 1 : 1u);
    m_server.reset(new nlhttp::Server(settings));
}

HttpFileServer::~HttpFileServer()
{
    NL_INFO << "[http] ~HttpFileServer";
    shutdown();
    // Comes after shutdown, which may still post a last notice.
    m_notices->finish();
}

std::int32_t HttpFileServer::start()
{
    registerRoutes();
    const int port = nl::NaloSharePorts::current().version1Tcp;
    const nlhttp::BindResult bound = m_server->bindToPort("0.0.0.0", port);
    if (!bound.ok) {
        NL_ERROR << "[http] cannot listen on port " << port << ": " << bound.error;
        return nl::NaloFShareListenFailed;
    }

    // Parts that wait for the rest of their file live in a private folder.
    std::error_code ec;
    fs::path parent = m_limits.stagingParent.empty() ? fs::temp_directory_path(ec) : fs::u8path(m_limits.stagingParent);
    if (ec || parent.empty()) {
        parent = "/tmp";
    }
    // mkdtemp overwrites the six X in place, so pattern must be writable and holds the real name
    // afterwards. It is copied to m_stagingFolder only on success, so shutdown never deletes a
    // folder that was not made here.
    std::string pattern = (parent / "naloscan-v1-XXXXXX").u8string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        NL_ERROR << "[http] cannot make the folder for parts below " << parent.u8string() << ": "
                 << std::strerror(errno);
        return nl::NaloFShareStartFailed;
    }
    m_stagingFolder = pattern;

    if (!m_notices->start()) {
        NL_ERROR << "[http] cannot start the notice thread";
        return nl::NaloFShareStartFailed;
    }
    // Set before the thread exists, so its first look cannot find the flag false.
    m_saveRunning = true;
    try {
        m_saveThread = std::thread(&HttpFileServer::saveThreadProc, this);
    } catch (const std::system_error&) {
        m_saveRunning = false;
        m_logger->info("{}", "creat thread to save file failed");
        return nl::NaloFShareStartFailed;
    }

    NL_INFO << "[http] http server listen start";
    if (!m_server->startListening()) {
        NL_ERROR << "[http] cannot listen on port " << port;
        return nl::NaloFShareListenFailed;
    }
    // Decides whether shutdown reports a failure to the owner; a server that never listened ends
    // without a notice.
    m_listening = true;
    return nl::NaloFShareOk;
}

// The route handlers capture this as a raw pointer, so the server must have stopped before the
// instance goes; shutdown, which the destructor also calls, sees to that.
void HttpFileServer::registerRoutes()
{
    using nlhttp::Request;
    using nlhttp::Response;
    // GET requests carry everything in the query; a body is not expected.
    nlhttp::RouteOptions small;
    small.maxBodyBytes = 64 * 1024;
    m_server->get("/connect", [this](const Request& q, Response& r) { dealConnect(q, r); }, small);
    m_server->get("/reconnect", [this](const Request& q, Response& r) { dealReconnect(q, r); }, small);
    m_server->get("/close", [this](const Request& q, Response& r) { dealClose(q, r); }, small);
    m_server->get("/md5", [this](const Request& q, Response& r) { dealMd5(q, r); }, small);
    m_server->get("/heartbeat", [this](const Request& q, Response& r) { dealHeartbeat(q, r); }, small);
    // The upload pulls its body itself, after its checks.
    nlhttp::RouteOptions part;
    part.maxBodyBytes = m_limits.maxPartBytes;
    m_server->postWithContentReader(
        "/file",
        [this](const Request& q, Response& r, const nlhttp::ContentReader& reader) { dealFile(q, r, reader); },
        part);

    m_server->setPeerFilter([](const std::string& address) {
        const bool allowed = HttpFileServerPeers::isAllowedNow(address);
        if (!allowed) {
            NL_WARN << "[http] connection from " << address << " refused: not on a local network";
        }
        return allowed;
    });
    // Answers of 400 and more carry fixed texts only.
    m_server->setErrorHandler([](const Request&, Response& res) {
        res.setContent(nlhttp::fixedErrorText(res.status), "text/plain");
    });
    m_server->setExceptionHandler([](const Request& req, Response& res, std::exception_ptr error) {
        std::string what = "unknown error";
        try {
            // Rethrowing is how the content of an exception_ptr is reached; something not derived
            // from std::exception keeps the default text. That text goes to the log, while the
            // peer gets the fixed one.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        NL_ERROR << "[http] " << req.method << " " << req.path << " failed: " << what;
        res.status = 500;
        res.headers.clear();
        res.setContent(nlhttp::fixedErrorText(500), "text/plain");
    });
    // The path only: the query and the headers carry the verify code.
    m_server->setLogger([](const Request& req, const Response& res) {
        NL_DEBUG << "[http] " << req.method << " " << req.path << " " << res.status;
    });
}

void HttpFileServer::shutdown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_stopping = true;
    // Requests that wait for a notice or for the saves go on at once.
    m_notices->release();
    {
        // With the mutex taken first, a waiter that is between its test and its sleep cannot miss
        // this wake-up.
        std::lock_guard<std::mutex> lock(m_saveMutex);
        m_saveIdle.notify_all();
    }
    m_server->stop();
    if (m_listening) {
        NL_INFO << "[http] http server listen end";
    }
    stopWatchdog();

    if (m_saveThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_saveMutex);
            m_saveRunning = false;
            m_saveQueue.push_back(nullptr);
            m_saveWake.notify_all();
        }
        // Joined without m_saveMutex held, as a thread waking from m_saveWake has to take that
        // mutex again before it can go on.
        m_saveThread.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_saveMutex);
        for (const auto& record : m_saveQueue) {
            if (record) {
                record->drop();
            }
        }
        m_saveQueue.clear();
        m_gatherQueue.clear();
    }
    dropPendingFiles();
    if (!m_stagingFolder.empty()) {
        std::error_code ec;
        fs::remove_all(fs::u8path(m_stagingFolder), ec);
    }
    // The notice is posted without waiting, because destroy may be running on the notice thread
    // and would then wait for its own return.
    if (m_listening) {
        // The server had been listening: the peer has lost it.
        sendNotice(nl::NaloTransFailed, false);
    }
}

bool HttpFileServer::rootExists() const
{
    std::error_code ec;
    // exists follows links, so a link whose target is gone counts only through is_symlink. init
    // uses exists alone and refuses such a root, whereas a running server still takes it as
    // present.
    return fs::exists(fs::u8path(m_rootFolder), ec) || fs::is_symlink(fs::u8path(m_rootFolder), ec);
}

// The code is judged first: a wrong one gets 401 even when the root is missing, so the answer
// tells nothing about the folder. Only calls with needRoot set can give 421.
int HttpFileServer::checkRequest(const nlhttp::Request& req, const std::string& code, bool needRoot)
{
    if (m_gate->check(req.remoteAddr, code) != HttpFileServerCodeGate::Verdict::Open) {
        return 401;
    }
    if (needRoot && !rootExists()) {
        return 421;
    }
    return 0;
}

void HttpFileServer::sendNotice(std::int32_t type, bool wait)
{
    nl::NaloTransNotice notice;
    notice.type = type;
    notice.version = nl::NaloFShareVersion1;
    if (wait) {
        m_notices->deliverAndWait(notice);
    } else {
        m_notices->post(notice);
    }
}
