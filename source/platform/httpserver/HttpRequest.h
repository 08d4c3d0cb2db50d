#pragma once

#include "HttpHeaders.h"

#include <cstddef>
#include <string>

namespace nlhttp {

// One request as a handler sees it. The head is complete; `body` holds the
// body only for routes that read it whole (a route with a content reader
// pulls the body itself and finds `body` empty).
struct Request
{
    std::string method;   // "GET", "POST", ... as sent
    std::string target;   // the request target as sent, query included
    std::string path;     // the target before "?", percent-decoded ("+" stays)
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    Headers headers;      // in the order sent
    Params params;        // query parameters, then the fields of an
                          // application/x-www-form-urlencoded body; decoded
    std::string body;
    std::string remoteAddr;  // the peer's address as text ("127.0.0.1")
    int remotePort = 0;
    std::string localAddr;
    int localPort = 0;

    bool hasHeader(const std::string& name) const;
    // The first header of that name (letter case ignored), else `fallback`.
    std::string headerValue(const std::string& name, const std::string& fallback = std::string()) const;
    std::size_t headerCount(const std::string& name) const;

    bool hasParam(const std::string& name) const;
    // The first parameter of exactly that name, else an empty text.
    std::string paramValue(const std::string& name) const;
};

} // namespace nlhttp
