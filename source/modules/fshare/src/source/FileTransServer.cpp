#include "FileTransServer.h"

#include "FileTransServerCode.h"
#include "FileTransServerStopper.h"
#include "HttpFileServer.h"
#include "HttpFileServer2.h"
#include "LogRecord.h"
#include "NaloFShareResult.h"
#include "NaloFShareVersion.h"
#include "NaloSharePorts.h"

#include <atomic>
#include <exception>
#include <list>
#include <mutex>
#include <random>

namespace {

// Where a server's notices go: the caller's callback and context. The
// servers get a trampoline that marks the thread as inside a notice
// callback, so that a stop asked for there is queued, not run inline.
struct FileTransNoticeRoute
{
    nl::NaloTransNoticeCallback callback = nullptr;
    void* context = nullptr;
};

std::mutex& fileTransRouteMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Version 1 passes a route as its context. A stopped server may still
// deliver its last notices, so routes are never freed; one is kept per
// distinct callback and context (one per pairing dialog).
const FileTransNoticeRoute* fileTransVersion1Route(nl::NaloTransNoticeCallback callback, void* context)
{
    static std::list<FileTransNoticeRoute> routes;
    std::lock_guard<std::mutex> lock(fileTransRouteMutex());
    for (const FileTransNoticeRoute& route : routes) {
        if (route.callback == callback && route.context == context) {
            return &route;
        }
    }
    routes.push_back(FileTransNoticeRoute{callback, context});
    return &routes.back();
}

void fileTransVersion1Notice(const nl::NaloTransNotice& notice, void* context)
{
    const auto* route = static_cast<const FileTransNoticeRoute*>(context);
    FileTransServerStopper::NoticeScope scope;
    route->callback(notice, route->context);
}

// Version 2 passes no context: its callback lives here.
std::atomic<nl::NaloTransNoticeCallback> fileTransVersion2Callback{nullptr};

void fileTransVersion2Notice(const nl::NaloTransNotice& notice, void* /*context*/)
{
    const nl::NaloTransNoticeCallback callback = fileTransVersion2Callback.load();
    if (callback != nullptr) {
        FileTransServerStopper::NoticeScope scope;
        callback(notice, nullptr);
    }
}

void fileTransStopNow(int version)
{
    if (version == nl::NaloFShareVersion1) {
        HttpFileServer::destroy();
    } else if (version == nl::NaloFShareVersion2) {
        HttpFileServer2::stop();
    }
}

// Outside a notice callback: the stops queued so far come first.
bool fileTransOutsideCallback()
{
    if (FileTransServerStopper::inNoticeCallback()) {
        return false;
    }
    FileTransServerStopper::instance().drain();
    return true;
}

} // namespace

int FileTransServer::start(int version, const std::string& rootDir, const std::string& verifyCode,
                           nl::NaloTransNoticeCallback callback, void* context)
{
    if (!nl::isNaloFShareVersion(version)) {
        return nl::NaloFShareUnknownVersion;
    }
    const bool outside = fileTransOutsideCallback();
    if (version == nl::NaloFShareVersion1) {
        if (outside) {
            // A stopped server's last notices come before the new server's.
            HttpFileServer::waitStopped();
        }
        if (callback == nullptr) {
            return HttpFileServer::init(rootDir, verifyCode, nullptr, context);
        }
        return HttpFileServer::init(rootDir, verifyCode, &fileTransVersion1Notice,
                                    const_cast<FileTransNoticeRoute*>(fileTransVersion1Route(callback, context)));
    }
    if (callback == nullptr) {
        return HttpFileServer2::start(rootDir, verifyCode, nl::NaloSharePorts::current().version2Tcp, nullptr);
    }
    // A server that runs keeps its first callback.
    if (HttpFileServer2::getPort() <= 0) {
        fileTransVersion2Callback = callback;
    }
    return HttpFileServer2::start(rootDir, verifyCode, nl::NaloSharePorts::current().version2Tcp,
                                  &fileTransVersion2Notice);
}

int FileTransServer::stopServer(int version)
{
    if (!nl::isNaloFShareVersion(version)) {
        return nl::NaloFShareOk;
    }
    if (fileTransOutsideCallback()) {
        fileTransStopNow(version);
    } else {
        FileTransServerStopper::instance().post([version] { fileTransStopNow(version); });
    }
    return nl::NaloFShareOk;
}

int FileTransServer::stop()
{
    if (fileTransOutsideCallback()) {
        fileTransStopNow(nl::NaloFShareVersion1);
        fileTransStopNow(nl::NaloFShareVersion2);
        // No notice of a stopped version 1 server comes after this.
        HttpFileServer::waitStopped();
    } else {
        FileTransServerStopper::instance().post([] {
            fileTransStopNow(nl::NaloFShareVersion1);
            fileTransStopNow(nl::NaloFShareVersion2);
        });
    }
    return nl::NaloFShareOk;
}

int FileTransServer::getPort(int version)
{
    if (version == nl::NaloFShareVersion1) {
        return nl::NaloSharePorts::current().version1Tcp;
    }
    if (version == nl::NaloFShareVersion2) {
        fileTransOutsideCallback();
        const int port = HttpFileServer2::getPort();
        return port > 0 ? port : 0;
    }
    return 0;
}

void FileTransServer::setVerifyCode(const std::string& verifyCode)
{
    fileTransOutsideCallback();
    HttpFileServer::setVerifyCode(verifyCode);
    HttpFileServer2::setVerifyCode(verifyCode);
}

std::string FileTransServer::createVerifyCode()
{
    std::string code = fileTransVerifyCode(&fileTransRandom32);
    if (code.empty()) {
        // getrandom failed (a kernel without it): the library's source.
        try {
            std::random_device device;
            code = fileTransVerifyCode([&device](std::uint32_t& value) {
                value = device();
                return true;
            });
        } catch (const std::exception& error) {
            NL_ERROR << "[file transfer] no random source for a verify code: " << error.what();
        }
    }
    return code;
}
