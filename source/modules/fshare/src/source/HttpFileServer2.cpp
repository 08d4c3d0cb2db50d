/*
 * Keeps at most one upload server and turns its progress reports into queued notices. Request
 * threads come in through transProgress, which updates the transfer flags and posts to the notice
 * queue; a watchdog thread compares the last heartbeat with the clock and posts to the same queue.
 * Flags and heartbeat time are process-wide atomics that start resets, while an Instance owns the
 * server, queue and watchdog of one run. A stop ends server and watchdog before the queue, as both
 * post to it.
 */
#include "HttpFileServer2.h"

#include "FileServer.h"
#include "HttpFileServer2NoticeQueue.h"
#include "HttpFileServer2Rules.h"
#include "LogRecord.h"
#include "NaloFShareResult.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

struct HttpFileServer2::Instance
{
    std::shared_ptr<FileServer> fileServer;
    std::string rootDir;
    nl::NaloTransNoticeCallback noticeCallback = nullptr;
    std::unique_ptr<HttpFileServer2NoticeQueue> notices;
    std::thread heartbeatTask;
    std::mutex watchMutex;
    std::condition_variable watchWake;
    std::mutex progressMutex;

    void checkHeartbeat();
    void flushRoot() const;
    bool transProgress(std::uint64_t current, std::uint64_t total, const std::string& path, int finish, int error);
    void shutDown();
};

namespace {

// The transfer flags live on between a stop and the next start.
std::atomic<bool> g_v2IsBegin{false};
std::atomic<bool> g_v2IsStop{false};
std::atomic<bool> g_v2IsFinished{false};
std::atomic<std::int64_t> g_v2LastHeartbeat{0};

std::mutex g_v2InstanceMutex;
std::shared_ptr<HttpFileServer2::Instance> g_v2Instance;

std::mutex g_v2ClockMutex;
std::function<std::int64_t()> g_v2Now;
std::chrono::milliseconds g_v2CheckInterval{1000};

std::int64_t v2Now()
{
    // A replaced clock is called with this mutex held, so it must not call setClock or resetClock
    // itself.
    std::lock_guard<std::mutex> lock(g_v2ClockMutex);
    if (g_v2Now) {
        return g_v2Now();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::chrono::milliseconds v2CheckInterval()
{
    std::lock_guard<std::mutex> lock(g_v2ClockMutex);
    return g_v2CheckInterval;
}

// Stops handed over from inside a notice callback run here, one at a time;
// the thread is joined by the next start or stop from outside a callback,
// and at exit.
struct V2Stopper
{
    std::mutex mutex;
    std::thread thread;

    void run(std::shared_ptr<HttpFileServer2::Instance> instance)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The new thread takes over the one before and joins it first, so stops handed over as A,
        // B, C run in that order and one join waits for all three.
        std::thread previous = std::move(thread);
        thread = std::thread([previous = std::move(previous), instance]() mutable {
            if (previous.joinable()) {
                previous.join();
            }
            instance->shutDown();
        });
    }
    void join()
    {
        std::thread running;
        {
            // The thread is taken out under the mutex but joined without it; otherwise a callback
            // handing over another stop could block in run while the current stop waits for that
            // callback.
            std::lock_guard<std::mutex> lock(mutex);
            running = std::move(thread);
        }
        if (running.joinable()) {
            running.join();
        }
    }
    ~V2Stopper() { join(); }
};

// Declared last, so it is destroyed first at exit and a stop still running finds the globals above
// intact.
V2Stopper g_v2Stopper;

} // namespace

void HttpFileServer2::Instance::checkHeartbeat()
{
    NL_INFO << "[file transfer] fileServer heartbeat begin";
    bool lost = false;
    {
        std::unique_lock<std::mutex> lock(watchMutex);
        while (!g_v2IsStop) {
            watchWake.wait_for(lock, v2CheckInterval(), [] { return g_v2IsStop.load(); });
            if (g_v2IsStop) {
                break;
            }
            if (httpfileserver2::heartbeatLost(g_v2LastHeartbeat, v2Now())) {
                lost = true;
                break;
            }
        }
    }
    // The loop ends at the first loss, so one run posts at most one such notice. The second look
    // at the flag drops it when a stop came in meanwhile.
    if (lost && !g_v2IsStop) {
        NL_ERROR << "[file transfer] fileServer check heartbeat failed!!!";
        notices->post(httpfileserver2::heartbeatLostNotice());
    }
    NL_INFO << "[file transfer] fileServer heartbeat end";
}

bool HttpFileServer2::Instance::transProgress(std::uint64_t current, std::uint64_t total, const std::string& path,
                                              int finish, int error)
{
    httpfileserver2::ProgressStep step;
    {
        // One report at a time, so that two first reports make one begin.
        std::lock_guard<std::mutex> lock(progressMutex);
        httpfileserver2::Flags flags{g_v2IsBegin, g_v2IsStop, g_v2IsFinished};
        step = httpfileserver2::progressStep(flags, current, total, path, finish, error);
        g_v2IsBegin = step.flags.isBegin;
        // The stop flag is only raised here, never written back as false: a stop() between the
        // snapshot and this line would otherwise be undone.
        if (step.flags.isStop && !flags.isStop) {
            g_v2IsStop = true;
        }
        g_v2IsFinished = step.flags.isFinished;
    }
    if (g_v2IsStop) {
        std::lock_guard<std::mutex> lock(watchMutex);
        watchWake.notify_all();
    }
    if (!step.logLine.empty()) {
        NL_INFO << step.logLine;
    }
    if (finish == 2 && error == 0) {
        // The received files' names reach the disk before the owner hears
        // of the end (the upload server flushes each file, not its folder).
        flushRoot();
    }
    // Posted outside progressMutex, since the begin notice waits for its delivery. With two
    // notices and beginIndex 0 the first blocks this request until it is delivered or the queue
    // closes, and the second is only queued.
    for (std::size_t i = 0; i < step.notices.size(); ++i) {
        notices->post(step.notices[i], static_cast<int>(i) == step.beginIndex);
    }
    return step.result;
}

void HttpFileServer2::Instance::flushRoot() const
{
    const int fd = ::open(rootDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs writes back the whole file system that holds rootDir, so files in subfolders on it
    // are covered too. If open failed, syncfs is skipped and errno is still the one from open. A
    // failure is only logged; the notices go out regardless.
    if (fd < 0 || ::syncfs(fd) != 0) {
        NL_WARN << "[file transfer] cannot flush the received files: " << std::strerror(errno);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// Also works on a half-made instance: after a failed start there is no watchdog to join.
void HttpFileServer2::Instance::shutDown()
{
    g_v2IsStop = true;
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        watchWake.notify_all();
    }
    if (fileServer) {
        NL_INFO << "[file transfer] ready stop file server, is begin: " << g_v2IsBegin.load();
        fileServer->stop(httpfileserver2::stopDelaySeconds(g_v2IsBegin, g_v2IsFinished));
        NL_INFO << "[file transfer] stop file server success!!!";
        fileServer.reset();
    }
    if (heartbeatTask.joinable()) {
        heartbeatTask.join();
    }
    if (notices) {
        notices->close();
    }
}

int HttpFileServer2::start(const std::string& rootDir, const std::string& verifyCode, int port,
                           nl::NaloTransNoticeCallback callback)
{
    // The stopper may be waiting for the very callback this call comes from, so joining it there
    // could never end.
    if (!HttpFileServer2NoticeQueue::insideCallback()) {
        g_v2Stopper.join();
    }
    std::lock_guard<std::mutex> lock(g_v2InstanceMutex);
    if (g_v2Instance) {
        NL_ERROR << "[file transfer] file server2 already start";
        return 0;
    }
    auto instance = std::make_shared<Instance>();
    instance->fileServer = std::make_shared<FileServer>();
    g_v2IsBegin = false;
    g_v2IsStop = false;
    g_v2IsFinished = false;
    g_v2LastHeartbeat = 0;

    FileServer& server = *instance->fileServer;
    instance->rootDir = rootDir;
    server.setRootDir(rootDir);
    server.clearUsers();
    server.addUser(verifyCode, verifyCode);
    // The notice path is complete before the first request can arrive.
    instance->noticeCallback = callback;
    instance->notices = std::make_unique<HttpFileServer2NoticeQueue>(callback);
    // A raw pointer, because a shared one held by the server's callbacks would form a cycle and
    // keep the instance alive. It stays valid since shutDown stops the server and joins the
    // watchdog before the instance goes.
    Instance* raw = instance.get();
    server.setWriteCallback([](std::uint64_t, std::uint64_t, const std::string&) { return true; });
    server.setProgressCallback([raw](std::uint64_t current, std::uint64_t total, const std::string& path, int finish,
                                     int error) { return raw->transProgress(current, total, path, finish, error); });
    server.setHeartbeatCallback([] { g_v2LastHeartbeat = v2Now(); });

    if (!server.start(port)) {
        NL_ERROR << "[file transfer] start fileServer failed!!!";
        instance->shutDown();
        return nl::NaloFShareVersion2StartFailed;
    }
    instance->heartbeatTask = std::thread([raw] { raw->checkHeartbeat(); });
    g_v2Instance = instance;
    NL_INFO << "[file transfer] start fileServer successed!!!";
    return nl::NaloFShareOk;
}

void HttpFileServer2::stop()
{
    g_v2IsStop = true;
    std::shared_ptr<Instance> instance;
    {
        std::lock_guard<std::mutex> lock(g_v2InstanceMutex);
        // Taken out under the lock and shut down without it, so a callback that calls getPort or
        // setVerifyCode during the stop is not blocked and cannot hold up the stop in turn.
        instance = std::move(g_v2Instance);
        g_v2Instance.reset();
    }
    if (HttpFileServer2NoticeQueue::insideCallback()) {
        // The callback's thread is one the stop waits for: hand it over.
        if (instance) {
            g_v2Stopper.run(instance);
        }
        return;
    }
    // Waits for stops handed over earlier, so they too are complete when this returns.
    g_v2Stopper.join();
    if (instance) {
        instance->shutDown();
    }
}

void HttpFileServer2::setVerifyCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(g_v2InstanceMutex);
    if (!g_v2Instance || !g_v2Instance->fileServer) {
        return;
    }
    g_v2Instance->fileServer->clearUsers();
    g_v2Instance->fileServer->addUser(code, code);
    // Forgets the old peer's transfer, so the next report is judged as if none had begun. The stop
    // flag and the heartbeat time stay as they are.
    g_v2IsBegin = false;
    g_v2IsFinished = false;
}

int HttpFileServer2::getPort()
{
    std::lock_guard<std::mutex> lock(g_v2InstanceMutex);
    return g_v2Instance && g_v2Instance->fileServer ? g_v2Instance->fileServer->getPort() : 0;
}

std::string HttpFileServer2::certificatePath()
{
    return FileServer::certificatePath();
}

bool HttpFileServer2::onFileWritten(std::uint64_t, std::uint64_t, const std::string&)
{
    return true;
}

bool HttpFileServer2::onTransProgress(std::uint64_t current, std::uint64_t total, const std::string& path, int finish,
                                      int error)
{
    std::shared_ptr<Instance> instance;
    {
        std::lock_guard<std::mutex> lock(g_v2InstanceMutex);
        instance = g_v2Instance;
    }
    // The copied pointer keeps the instance alive through the call, and the lock is already
    // released because the report may wait for a callback. With no server running only the error
    // counts: 0 gives true, 5 gives false.
    return instance ? instance->transProgress(current, total, path, finish, error) : error == 0;
}

void HttpFileServer2::onHeartbeat()
{
    g_v2LastHeartbeat = v2Now();
}

void HttpFileServer2::setClock(std::function<std::int64_t()> clock, std::chrono::milliseconds interval)
{
    std::lock_guard<std::mutex> lock(g_v2ClockMutex);
    // An empty clock brings back the system clock in v2Now. A running watchdog picks up the new
    // interval at its next round.
    g_v2Now = std::move(clock);
    g_v2CheckInterval = interval;
}

void HttpFileServer2::resetClock()
{
    std::lock_guard<std::mutex> lock(g_v2ClockMutex);
    g_v2Now = nullptr;
    g_v2CheckInterval = std::chrono::milliseconds(1000);
}
