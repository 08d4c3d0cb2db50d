/*
 * Runs an HTTPS server that takes file uploads from local peers for one logged-in session at a
 * time. The constructor registers the handlers on the server held in State; start then loads the
 * TLS keys, sets the peer filter and binds a port, and stop ends the server and drops unfinished
 * uploads. A request passes the token check before its route, and an exception thrown in a route
 * becomes a 500 answer. Login and logout change the session and its token under authMutex, while
 * the upload work itself lies in State.
 */
#include "FileServer.h"

#include "FileServerState.h"
#include "FileServerTls.h"
#include "LogRecord.h"
#include "Logger.h"
#include "UtilPath.h"

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

nlhttp::ServerSettings serverSettings()
{
    nlhttp::ServerSettings settings;
    settings.handlerThreads = 30;
    settings.keepAliveTimeout = std::chrono::seconds(60);
    settings.keepAliveMaxCount = 1000;
    return settings;
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// The decoded "user:password" split at ":"; an empty piece after a final
// ":" does not count.
std::vector<std::string> splitCredentials(const std::string& text)
{
    // "bob:secret" gives two pieces but "bob:" only one, so login treats an empty password like a
    // missing one and answers 500.
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ':') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

void refuse(nlhttp::Response& response)
{
    response.status = 401;
    response.setHeader("WWW-Authenticate", "Basic realm=\"Restricted\"");
    response.setContent("Unauthorized", "text/plain");
}

void answerJson(nlhttp::Response& response, const std::string& data)
{
    response.setContent(FileServer::makeReply(0, "success", data), "application/json; charset=utf-8");
}

// Counts bytes, not characters: a header line of 600 bytes is logged as its first 511, and shorter
// text passes unchanged.
std::string cut(std::string text)
{
    if (text.size() > 511) {
        text.resize(511);
    }
    return text;
}

// The request and its answer, secrets hidden; the bodies only of error pages.
std::string formatRequestLog(const nlhttp::Request& request, const nlhttp::Response& response)
{
    std::string text(32, '=');
    text += "\n";
    std::string line = request.method + " " + request.version + " " + request.path;
    for (std::size_t i = 0; i < request.params.size(); ++i) {
        line += (i == 0 ? "?" : "&") + request.params[i].first + "=" + request.params[i].second;
    }
    text += cut(line) + "\n";
    for (const auto& header : request.headers) {
        text += cut(header.first + ": " + fileserver::loggableHeaderValue(header.first, header.second)) + "\n";
    }
    text += std::string(32, '-') + "\n";
    text += std::to_string(response.status) + " " + request.version + "\n";
    for (const auto& header : response.headers) {
        text += cut(header.first + ": " + fileserver::loggableHeaderValue(header.first, header.second)) + "\n";
    }
    text += "\n";
    if (response.status >= 400 && !response.body.empty()) {
        text += cut(response.body) + "\n";
    }
    return text;
}

} // namespace

FileServer::State::State(const nlhttp::ServerSettings& settings)
    : server(settings)
{
}

// Joins the pieces as they stand, without escaping, and adds the braces around data itself. Empty
// data gives {"code":0,"message":"success","data":{}}.
std::string FileServer::makeReply(int code, const std::string& message, const std::string& data)
{
    return "{\"code\":" + std::to_string(code) + ",\"message\":\"" + message + "\",\"data\":{" + data + "}}";
}

std::string FileServer::tlsFolder()
{
    return util::userConfigFolder() + "/fileserver";
}

std::string FileServer::certificatePath()
{
    return fileserver::certificateFile(tlsFolder());
}

FileServer::FileServer()
    : d(std::make_unique<State>(serverSettings()))
{
    // The handlers capture this pointer, not the FileServer. State owns both the server and the
    // data they use, and the destructor stops the server before State goes away.
    State* s = d.get();
    nlhttp::Server& server = s->server;

    // The request log is built only when debug lines are written.
    server.setLogger([](const nlhttp::Request& request, const nlhttp::Response& response) {
        if ((*nl::Logger::get(""))->should_log(spdlog::level::debug)) {
            NL_DEBUG << formatRequestLog(request, response);
        }
    });
    server.setErrorHandler([](const nlhttp::Request&, nlhttp::Response& response) {
        // A 401 keeps the plain text written by refuse; other errors that come through here get
        // the HTML page, even if a route had set a body.
        if (response.status != 401) {
            response.setContent(fileserver::errorPage(response.status), "text/html; charset=utf-8");
        }
    });
    server.setExceptionHandler([](const nlhttp::Request& request, nlhttp::Response& response,
                                  std::exception_ptr error) {
        std::string what = "Unknown Exception";
        try {
            // Rethrowing a null pointer is undefined, hence the test. What is thrown but is no
            // std::exception keeps the default text. The message goes to the log only; the client
            // gets a fixed page.
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        NL_ERROR << "[file transfer] " << request.path << " failed: " << what;
        response.status = 500;
        response.setContent("<h1>Error 500</h1><p>Internal Server Error</p>", "text/html; charset=utf-8");
    });

    // The token check: only "/online", "/version" and "/1/login" pass without
    // the current token; Basic credentials count on "/1/login" alone.
    server.setPreRoutingHandler([s](const nlhttp::Request& request, nlhttp::Response& response) {
        if (request.path == "/online" || request.path == "/version" || request.path == s->routePath("/login")) {
            return nlhttp::HandlerResult::Unhandled;
        }
        const std::string given = request.headerValue("X-Token");
        {
            std::lock_guard<std::mutex> lock(s->authMutex);
            // Both tests for empty matter: after logout the stored token is empty, and an empty
            // header value would otherwise match it.
            if (!given.empty() && !s->token.empty() && fileserver::constantTimeEquals(given, s->token)) {
                return nlhttp::HandlerResult::Unhandled;
            }
        }
        NL_INFO << "[file transfer] " << request.path << " refused: no valid token";
        refuse(response);
        return nlhttp::HandlerResult::Handled;
    });

    server.get("/version", [s](const nlhttp::Request& request, nlhttp::Response& response) {
        int result = s->version;
        const std::string asked = request.paramValue("version");
        // The lower version wins: with the server at 2, a client asking for 5 gets 2 and one
        // asking for 1 gets 1. Without the parameter the server's own version is given.
        if (!asked.empty()) {
            result = std::min(fileserver::parseInt(asked), s->version);
        }
        response.setHeader("X-Version", std::to_string(result));
        answerJson(response, "\"X-Version\":" + std::to_string(result));
    });

    server.get(s->routePath("/login"), [s](const nlhttp::Request& request, nlhttp::Response& response) {
        const std::string peer = request.remoteAddr;
        // Held to the end of the handler, so testing for a session and opening one are a single
        // step: of two logins arriving together, only one gets a token.
        std::lock_guard<std::mutex> lock(s->authMutex);
        if (s->sessionActive) {
            NL_INFO << "[file transfer] alreay has user login";
            response.setHeader("code", "1");
            return;
        }
        if (!request.hasHeader("Authorization")) {
            NL_INFO << "[file transfer] " << request.path << " verify idendentify fail";
            refuse(response);
            return;
        }
        const std::vector<std::string> words = splitWords(request.headerValue("Authorization"));
        if (words.empty() || words[0] != "Basic") {
            NL_ERROR << "[file transfer] " << request.path << " Not basic auth";
            refuse(response);
            return;
        }
        // Malformed credentials throw and so end as 500, not 401. They do not reach loginGuard,
        // which here records only well-formed pairs that match no account.
        if (words.size() < 2) {
            throw std::out_of_range("no credentials");
        }
        const std::vector<std::string> pieces = splitCredentials(fileserver::base64Decode(words[1]));
        if (pieces.size() < 2) {
            throw std::out_of_range("no password");
        }
        // Tested before the comparison, so a locked peer is refused even with the right password,
        // and that attempt is not recorded as another failure.
        if (s->loginGuard.isLocked(peer)) {
            NL_WARN << "[file transfer] " << request.path << " refused: too many failed logins";
            refuse(response);
            return;
        }
        // Goes through every account without stopping at a match, and compares the password even
        // when the user name differs, so the time taken says little about which half was right.
        bool matched = false;
        for (const auto& account : s->users) {
            const bool userOk = fileserver::constantTimeEquals(account.first, pieces[0]);
            const bool passwordOk = fileserver::constantTimeEquals(account.second, pieces[1]);
            matched = matched || (userOk && passwordOk);
        }
        if (!matched) {
            s->loginGuard.recordFailure(peer);
            NL_INFO << "[file transfer] " << request.path << " verify idendentify fail";
            refuse(response);
            return;
        }
        const std::string token = fileserver::randomToken();
        // An empty token means that none could be made. Throwing before sessionActive is set
        // leaves the login open; otherwise a session would begin whose token the check never
        // accepts.
        if (token.empty()) {
            throw std::runtime_error("no random token");
        }
        s->token = token;
        s->sessionActive = true;
        response.setHeader("X-Token", token);
        response.setHeader("code", "0");
        answerJson(response, "\"X-Token\":" + token);
        NL_INFO << "[file transfer] user login success";
    });

    server.get(s->routePath("/logout"), [s](const nlhttp::Request&, nlhttp::Response& response) {
        {
            // Only a request with the current token gets here. Clearing it voids it at once, and
            // lowering sessionActive lets the next login in.
            std::lock_guard<std::mutex> lock(s->authMutex);
            s->token.clear();
            s->sessionActive = false;
        }
        answerJson(response, std::string());
        NL_INFO << "[file transfer] user logout";
    });

    server.postWithContentReader(
        s->routePath("/upload"),
        [s](const nlhttp::Request& request, nlhttp::Response& response, const nlhttp::ContentReader& reader) {
            s->upload(request, response, reader);
        });

    server.get(s->routePath("/fileinfo"), [s](const nlhttp::Request& request, nlhttp::Response& response) {
        s->fileInfo(request, response);
    });

    server.get("/online", [](const nlhttp::Request& request, nlhttp::Response& response) {
        NL_INFO << "[file transfer] check online from: " << request.remoteAddr;
        answerJson(response, std::string());
    });

    server.get("/heartbeat", [s](const nlhttp::Request& request, nlhttp::Response& response) {
        NL_INFO << "[file transfer] check heartbeat from: " << request.remoteAddr;
        answerJson(response, std::string());
        // The answer is already filled in, but without a receiver the exception handler replaces
        // it with a 500. The callback runs inside the request, so a slow receiver holds up the
        // answer.
        if (!s->heartbeatCallback) {
            throw std::logic_error("no heartbeat receiver");
        }
        s->heartbeatCallback();
    });

    server.post(s->routePath("/uploadprogress"), [s](const nlhttp::Request& request, nlhttp::Response& response) {
        s->uploadProgress(request, response);
    });
}

FileServer::~FileServer()
{
    stop(0);
}

void FileServer::setRootDir(const std::string& folder)
{
    d->rootDir = folder;
}

// Ends the open session along with the accounts, so a token already given out stops working at
// once.
void FileServer::clearUsers()
{
    std::lock_guard<std::mutex> lock(d->authMutex);
    d->users.clear();
    d->token.clear();
    d->sessionActive = false;
    d->loginGuard.reset();
}

void FileServer::addUser(const std::string& user, const std::string& password)
{
    std::lock_guard<std::mutex> lock(d->authMutex);
    d->users.emplace(user, password);
}

void FileServer::setWriteCallback(WriteCallback callback)
{
    d->writeCallback = std::move(callback);
}

void FileServer::setProgressCallback(ProgressCallback callback)
{
    d->progressCallback = std::move(callback);
}

// Stored without a lock, while the heartbeat route reads it on a handler thread, so set it before
// start.
void FileServer::setHeartbeatCallback(HeartbeatCallback callback)
{
    d->heartbeatCallback = std::move(callback);
}

bool FileServer::start(int port)
{
    // The flag goes up before anything can fail and is not lowered here, so a later call does not
    // try again; it only tells whether the server is running.
    if (d->started.exchange(true)) {
        return d->server.isRunning();
    }
    d->closing = false;

    fileserver::TlsKeyPair pair;
    std::string error;
    if (!fileserver::loadOrCreateKeyPair(tlsFolder(), pair, error)
        || !d->server.enableTls(pair.certificatePem, pair.privateKeyPem, &error)) {
        NL_ERROR << "[file transfer] no TLS key pair: " << error;
        return false;
    }

    // A write beyond the process's file-size limit must fail with EFBIG,
    // not end the program.
    struct sigaction current{};
    // With a null new action, sigaction only reads. The signal is ignored only while it has its
    // default effect, so a handler that the host program installed stays.
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGXFSZ, SIG_IGN);
    }

    // Unfinished uploads of an earlier run (one that ended without its
    // stop) cannot be resumed by this one.
    d->dropStagingFiles();

    d->subnets = fileserver::hostSubnets();
    // The filter gets its own copy and so needs nothing from State. The list is read once, at the
    // start: a subnet joined later does not count as local.
    const std::vector<fileserver::Ipv4Subnet> subnets = d->subnets;
    d->server.setPeerFilter([subnets](const std::string& address) {
        return fileserver::isLocalPeer(address, subnets);
    });

    // This address means all interfaces, so the peer filter is set first. If the wished port
    // cannot be bound, a free one is taken and start can still succeed; the caller must ask
    // getPort for the real number.
    nlhttp::BindResult bound = d->server.bindToPort("0.0.0.0", port);
    if (!bound.ok) {
        NL_WARN << "[file transfer] port " << port << " not bound (" << bound.error << "), taking a free one";
        bound = d->server.bindToAnyPort("0.0.0.0");
    }
    if (!bound.ok) {
        NL_ERROR << "[file transfer] no port bound: " << bound.error;
        d->port = -1;
        return false;
    }
    d->port = bound.port;
    if (!d->server.startListening()) {
        NL_ERROR << "[file transfer] file server exit listen exception!!!";
        d->server.stop();
        return false;
    }
    NL_INFO << "[file transfer] file server start listening port: " << bound.port;
    return true;
}

void FileServer::stop(int delaySeconds)
{
    // Makes the destructor's call do nothing after an explicit stop, or when the server never ran.
    if (!d->server.isRunning()) {
        return;
    }
    // Raised before the wait, so it is already visible during the delay. The calling thread sleeps
    // while the server goes on answering.
    d->closing = true;
    if (delaySeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(delaySeconds));
    }
    NL_INFO << "[file transfer] file server stop begin, delay: " << delaySeconds;
    d->server.stop();
    // No upload runs any more: what is left half-done is dropped, so that
    // no partial file outlives the server.
    d->dropStagingFiles();
    {
        // The session ends last, so that requests arriving during the delay still pass the token
        // check.
        std::lock_guard<std::mutex> lock(d->authMutex);
        d->token.clear();
        d->sessionActive = false;
    }
    NL_INFO << "[file transfer] file server stop end";
}

int FileServer::getPort() const
{
    return d->port;
}
