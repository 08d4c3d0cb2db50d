#pragma once

#include "HttpHeaders.h"

#include <string>

namespace nlhttp {

// The answer a handler builds. `status` is -1 until someone sets it; a
// route that leaves it so answers 200. The server sets Content-Length,
// Transfer-Encoding and Connection itself; headers whose name or value holds
// a line break are dropped when the answer is sent.
struct Response
{
    int status = -1;
    Headers headers;
    std::string body;

    // Appends a header (several of one name may exist).
    void addHeader(const std::string& name, const std::string& value);
    // Replaces every header of that name by one with this value.
    void setHeader(const std::string& name, const std::string& value);
    void removeHeader(const std::string& name);
    bool hasHeader(const std::string& name) const;
    std::string headerValue(const std::string& name, const std::string& fallback = std::string()) const;

    // Body and Content-Type at once.
    void setContent(std::string content, const std::string& contentType);
};

// The fixed text the server sends for its own refusals ("404 Not Found"),
// never built from the request.
std::string reasonPhrase(int status);
std::string fixedErrorText(int status);

} // namespace nlhttp
