#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace nlhttp {

// Limits and timeouts of one server, fixed before it listens. The defaults
// suit a server that peers on the local network reach; tests shrink them.
struct ServerSettings
{
    // Threads that run the connections' network work (never a handler).
    unsigned ioThreads = 2;
    // Threads that run pre-routing, route and error handlers. A handler
    // with a content reader holds its thread while the body arrives.
    unsigned handlerThreads = 8;

    // The request line and the header lines together; a longer head is
    // answered 431 and the connection closed.
    std::size_t maxHeadBytes = 16 * 1024;
    // The whole head (and the TLS handshake before the first one) must
    // arrive within this time after the first byte of the request (after
    // the accept for the first request), else the connection is closed.
    std::chrono::milliseconds headTimeout{10000};
    // Longest wait for the next piece of a body.
    std::chrono::milliseconds readTimeout{15000};
    // Longest wait for the peer to take the next piece of an answer.
    std::chrono::milliseconds writeTimeout{12000};
    // Longest silence between two requests of a kept-alive connection.
    std::chrono::milliseconds keepAliveTimeout{5000};
    // Requests on one connection before the server closes it.
    std::size_t keepAliveMaxCount = 100;

    // Open connections in all and per peer address; connections beyond
    // either are closed at accept.
    std::size_t maxConnections = 128;
    std::size_t maxConnectionsPerPeer = 32;

    // Body limit of routes that read the body whole, unless the route sets
    // its own; a larger body is answered 413.
    std::uint64_t defaultMaxBodyBytes = 8ull * 1024 * 1024;
};

// A route's own limits.
struct RouteOptions
{
    // 0: the server's default for routes that read the body whole, no
    // limit for routes with a content reader.
    std::uint64_t maxBodyBytes = 0;
};

} // namespace nlhttp
