// The session routes of the version 1 file server: /connect, /reconnect,
// /close, /md5, /heartbeat, and the heartbeat watchdog.
#include "HttpFileServer.h"

#include "CJsonObject.h"
#include "CTimer.h"
#include "HttpFileServerFiles.h"
#include "HttpFileServerNotices.h"
#include "HttpFileServerTransInfo.h"
#include "HttpServer.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloTransNoticeType.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

std::string HttpFileServer::concurrentReply() const
{
    neb::CJsonObject reply;
    // The standard library may return 0 when it cannot tell the number of threads; the 0 is sent
    // as it is.
    reply.Add("concurrentnum", static_cast<std::int32_t>(std::thread::hardware_concurrency()));
    return reply.ToString();
}

// The order matters: the folder exists and the old watchdog is off before the begin notice goes
// out. If creating the folder throws, neither the watchdog nor the owner is touched.
void HttpFileServer::dealConnect(const nlhttp::Request& req, nlhttp::Response& res)
{
    const int status = checkRequest(req, req.paramValue("verifycode"), false);
    NL_INFO << "[http] deal connect, verify code " << (status == 0 ? "accepted" : "refused");
    if (status != 0) {
        res.status = status;
        return;
    }
    {
        // The test and the creation share one lock, so two connects do not interleave here.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!rootExists()) {
            fs::create_directories(fs::u8path(m_rootFolder)); // throws: 500
        }
    }
    // A new session: its first heartbeat arms the watchdog.
    resetWatchdog();
    res.setContent(concurrentReply(), "application/json");
    res.status = 200;
    sendNotice(nl::NaloTransBegin, true);
}

// Unlike a connect, this sends no notice and leaves the watchdog and the pending files alone, so a
// session goes on where it was.
void HttpFileServer::dealReconnect(const nlhttp::Request& req, nlhttp::Response& res)
{
    if (const int status = checkRequest(req, req.paramValue("verifycode"), true)) {
        res.status = status;
        return;
    }
    res.setContent(concurrentReply(), "application/json");
    res.status = 200;
}

void HttpFileServer::dealClose(const nlhttp::Request& req, nlhttp::Response& res)
{
    if (const int status = checkRequest(req, req.paramValue("verifycode"), true)) {
        res.status = status;
        return;
    }
    NL_INFO << "[http] close session, stop heratbeat";
    // Comes before closetype is read, so a close with an unknown type, answered 405, has stopped
    // the watchdog too. Stopping it first also keeps a timeout from starting while the close waits
    // for the saves.
    stopWatchdog();
    const std::string closeType = req.paramValue("closetype");
    std::int32_t type = 0;
    if (closeType == "done") {
        type = nl::NaloTransFinished;
    } else if (closeType == "cancel") {
        type = nl::NaloTransCancelled;
    } else {
        res.status = 405;
        return;
    }
    // Files whose parts did not all come are given up; finished files are
    // on disk before the owner hears of the end.
    dropPendingFiles();
    waitSavesDone();
    sendNotice(type, true);
    res.status = 200;
}

// Works in two passes: every path is checked against the root folder before the first file is
// read, so one path outside refuses the whole request without any hashing.
void HttpFileServer::dealMd5(const nlhttp::Request& req, nlhttp::Response& res)
{
    if (const int status = checkRequest(req, req.paramValue("verifycode"), true)) {
        res.status = status;
        return;
    }
    neb::CJsonObject request(req.paramValue("filelist"));
    std::int32_t count = 0;
    // A missing or unreadable filenum counts as 0 and gives an empty list. With filenum 5 and
    // three paths, count becomes 3; a negative filenum runs the loop zero times.
    if (!request.Get("filenum", count)) {
        count = 0;
    }
    // Positions past the array hold nothing: the loop ends with the array.
    count = std::min(count, request.Member("path").ArraySize());
    std::vector<std::string> paths;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string path;
        // An entry that cannot be read as a string is skipped, so the filenum of the reply can be
        // smaller than the one asked for.
        if (request.Member("path").Get(i, path)) {
            paths.push_back(path);
        }
    }
    std::vector<std::string> relatives;
    for (const std::string& path : paths) {
        std::string relative;
        if (!HttpFileServerFiles::confineBelow(m_rootFolder, path, relative)) {
            NL_WARN << "[http] md5 of a path outside the folder refused";
            res.status = 422;
            return;
        }
        // Stays in step with paths: relatives[i] is the checked form of paths[i], which the second
        // pass relies on.
        relatives.push_back(relative);
    }

    neb::CJsonObject reply;
    reply.Add("filenum", static_cast<std::int32_t>(paths.size()));
    reply.AddEmptyArray("filelist");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string md5;
        // Only Refused ends the request. With another result the entry is still added, with
        // whatever md5 holds, so the peer gets one entry for each path read.
        if (HttpFileServerFiles::md5Below(m_rootFolder, relatives[i], md5) == HttpFileServerFiles::Md5Result::Refused) {
            NL_WARN << "[http] md5 through a link refused";
            res.status = 422;
            return;
        }
        neb::CJsonObject item;
        // The path goes back as the peer wrote it, not in its checked form, so the peer can match
        // it to its request.
        item.Add("path", paths[i]);
        item.Add("md5", md5);
        reply.Member("filelist").Add(item);
    }
    res.setContent(reply.ToString(), "application/json");
    res.status = 200;
}

// The first heartbeat of a session starts the timer and later ones restart it. Armed means that
// the session has had a heartbeat, active that its timeout is still to come. After a timeout or a
// close, armed stays true and active is false, so late heartbeats change nothing until a connect
// resets both.
void HttpFileServer::dealHeartbeat(const nlhttp::Request& req, nlhttp::Response& res)
{
    if (const int status = checkRequest(req, req.paramValue("verifycode"), true)) {
        res.status = status;
        return;
    }
    std::lock_guard<std::mutex> lock(m_heartbeatMutex);
    // Tested under the heartbeat mutex, so that a heartbeat arriving during a stop does not start
    // the timer again.
    if (m_stopping) {
        return;
    }
    // The lower bound keeps a zero or negative limit from becoming a zero or huge unsigned
    // interval; the default of 15000 ms passes unchanged.
    const auto interval = static_cast<std::uint32_t>(std::max<std::int64_t>(1, m_limits.heartbeatTimeout.count()));
    if (!m_heartbeatArmed) {
        if (!m_heartbeatTimer) {
            m_heartbeatTimer = std::make_shared<CTimer>([this] { onHeartbeatTimeout(); });
        }
        m_heartbeatArmed = true;
        m_heartbeatActive = true;
        m_heartbeatTimer->Start(interval, false);
    } else if (m_heartbeatActive) {
        m_heartbeatTimer->Stop();
        // The watchdog may have expired just before it was stopped.
        if (m_heartbeatActive) {
            m_heartbeatTimer->Start(interval, false);
        }
    }
}

void HttpFileServer::resetWatchdog()
{
    std::lock_guard<std::mutex> lock(m_heartbeatMutex);
    // Cleared before the timer is stopped: a timeout that begins in between finds false and
    // reports nothing.
    m_heartbeatActive = false;
    if (m_heartbeatTimer) {
        m_heartbeatTimer->Stop();
    }
    // Lets the next heartbeat take the starting branch again; stopWatchdog leaves this flag alone,
    // so a closed session stays without a watchdog.
    m_heartbeatArmed = false;
}

void HttpFileServer::stopWatchdog()
{
    std::lock_guard<std::mutex> lock(m_heartbeatMutex);
    m_heartbeatActive = false;
    if (m_heartbeatTimer) {
        m_heartbeatTimer->Stop();
    }
}

// On the timer's thread. Takes no lock that a thread stopping the timer
// may hold, so the timer can always be stopped.
void HttpFileServer::onHeartbeatTimeout()
{
    // The exchange lets one caller only see true, so a lost connection is reported once, however
    // often the timer fires.
    if (!m_heartbeatActive.exchange(false)) {
        return; // expired already; the timer idles until it is stopped
    }
    m_logger->info("{}", "Network exception!");
    dropPendingFiles();
    sendNotice(nl::NaloTransFailed, true);
}
