#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpServerSettings.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace nlhttp {

// Result of a pre-routing handler: Handled answers the request with the
// response as the handler left it; Unhandled goes on to the routes.
enum class HandlerResult { Handled, Unhandled };

using Handler = std::function<void(const Request&, Response&)>;

// Receives one piece of a body; returning false stops the reading.
using ContentReceiver = std::function<bool(const char* data, std::size_t length)>;
// Pulls the body through the receiver, piece by piece, on the handler's
// thread. True when the whole body was delivered; false when the receiver
// stopped, the peer went away or was too slow, the body broke the route's
// limit (the answer then becomes 413) or the server is stopping. A second
// call after the end delivers nothing and returns the first call's result.
using ContentReader = std::function<bool(const ContentReceiver&)>;
using HandlerWithContentReader = std::function<void(const Request&, Response&, const ContentReader&)>;

using PreRoutingHandler = std::function<HandlerResult(const Request&, Response&)>;
// Runs for every answer with a status of 400 or more once a head was read
// (route answers, 404, 413, 415 and 500 included).
using ErrorHandler = std::function<void(const Request&, Response&)>;
// Runs when a pre-routing or route handler throws; without one the answer
// is 500 with a fixed text.
using ExceptionHandler = std::function<void(const Request&, Response&, std::exception_ptr)>;
// Runs after the answer of every request is built, before it is sent.
using Logger = std::function<void(const Request&, const Response&)>;
// Runs at accept with the peer's address ("192.168.1.7"); false closes the
// connection at once.
using PeerFilter = std::function<bool(const std::string& address)>;

// Where a bind ended: the port bound (the system's choice for "any port"),
// or the reason it failed.
struct BindResult
{
    bool ok = false;
    int port = -1;
    std::string error;
};

// A small HTTP/1.1 server (plain or TLS) for the file-sharing servers.
//
// Connections are served asynchronously by a few network threads; handlers
// run on a fixed pool. The head of a request is bounded in size and time,
// connections are capped per peer and in all, request bodies per route, and
// requests with a Content-Encoding are refused (415). Answers the server
// makes itself carry fixed texts.
//
// Use: configure (settings, TLS, handlers, routes), bind, then listen;
// `stop` ends it for good. A server listens once.
class Server
{
public:
    explicit Server(const ServerSettings& settings = ServerSettings());
    // Stops the server (see stop).
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Before bind: changes the limits.
    ServerSettings& settings();

    // Before bind: serve TLS (1.2 or later) with this certificate chain and
    // private key, both PEM texts. False, with the reason in `error`, when
    // they do not load or do not match.
    bool enableTls(const std::string& certificatePem, const std::string& privateKeyPem,
                   std::string* error = nullptr);
    bool isTls() const;

    // Routes match the decoded path exactly; the first registered wins.
    Server& get(const std::string& path, Handler handler, RouteOptions options = RouteOptions());
    Server& post(const std::string& path, Handler handler, RouteOptions options = RouteOptions());
    Server& postWithContentReader(const std::string& path, HandlerWithContentReader handler,
                                  RouteOptions options = RouteOptions());

    Server& setPreRoutingHandler(PreRoutingHandler handler);
    Server& setErrorHandler(ErrorHandler handler);
    Server& setExceptionHandler(ExceptionHandler handler);
    Server& setLogger(Logger logger);
    Server& setPeerFilter(PeerFilter filter);

    // Binds on the caller's thread: host is an IPv4 or IPv6 address
    // ("0.0.0.0", "127.0.0.1"; never looked up by name).
    BindResult bindToPort(const std::string& host, int port);
    BindResult bindToAnyPort(const std::string& host);
    // The bound port, -1 before a successful bind.
    int port() const;

    // Starts serving on the bound socket and returns at once; false when
    // nothing is bound, the server already listened, or it was stopped.
    bool startListening();
    // As startListening, then blocks until `stop`; true when it listened.
    bool listenAfterBind();
    bool isRunning() const;

    // Closes the listening socket (the port refuses from then on) and every
    // connection, waits for the handlers that run, and joins the threads.
    // Any thread may call it, also more than once; called from one of this
    // server's handlers it does everything but wait for that handler's own
    // thread, which the destructor then joins.
    void stop();

private:
    struct Core;
    std::shared_ptr<Core> d;
};

} // namespace nlhttp
