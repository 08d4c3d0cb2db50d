/*
 * Implements the lookups and edits on the header and parameter lists of requests and responses,
 * and the texts for status codes. Header access goes through sameHeaderName(), so letter case does
 * not matter there, while parameters are compared exactly. The lists are scanned from the front,
 * so the first of several equal names supplies the value.
 */
#include "HttpHeaders.h"
#include "HttpRequest.h"
#include "HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace nlhttp {

bool sameHeaderName(const std::string& a, const std::string& b)
{
    // Equal lengths also make the index below valid for both texts.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because std::tolower is undefined for negative char values other
        // than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// Null means missing, which keeps a header with an empty value distinct. The pointer refers into
// the list and must not be used after the list changes.
const std::string* findHeader(const Headers& headers, const std::string& name)
{
    for (const auto& [key, value] : headers) {
        if (sameHeaderName(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

} // namespace

bool Request::hasHeader(const std::string& name) const
{
    return findHeader(headers, name) != nullptr;
}

// The fallback stands in for a missing header only; one sent with an empty value returns the empty
// text.
std::string Request::headerValue(const std::string& name, const std::string& fallback) const
{
    const std::string* value = findHeader(headers, name);
    return value ? *value : fallback;
}

// Shows repeated headers, which headerValue() hides by returning the first.
std::size_t Request::headerCount(const std::string& name) const
{
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(),
        [&](const auto& header) { return sameHeaderName(header.first, name); }));
}

bool Request::hasParam(const std::string& name) const
{
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

// An empty result can also mean a parameter sent without a value; hasParam() tells the two apart.
// Form fields are appended after the query, so a query parameter wins over a field of the same
// name.
std::string Request::paramValue(const std::string& name) const
{
    for (const auto& [key, value] : params) {
        if (key == name) {
            return value;
        }
    }
    return std::string();
}

void Response::addHeader(const std::string& name, const std::string& value)
{
    headers.emplace_back(name, value);
}

// The header moves to the end of the list and takes the spelling given here, even if it was stored
// in another letter case.
void Response::setHeader(const std::string& name, const std::string& value)
{
    removeHeader(name);
    headers.emplace_back(name, value);
}

void Response::removeHeader(const std::string& name)
{
    // The remaining headers keep their order; without a match the list is unchanged.
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                      [&](const auto& header) { return sameHeaderName(header.first, name); }),
        headers.end());
}

bool Response::hasHeader(const std::string& name) const
{
    return findHeader(headers, name) != nullptr;
}

std::string Response::headerValue(const std::string& name, const std::string& fallback) const
{
    const std::string* value = findHeader(headers, name);
    return value ? *value : fallback;
}

void Response::setContent(std::string content, const std::string& contentType)
{
    body = std::move(content);
    // Replaces an earlier Content-Type, so calling this twice leaves one header.
    setHeader("Content-Type", contentType);
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: break;
    }
    // Unlisted codes take a general text for their class: 299 gives "OK" and 418 gives "Bad
    // Request".
    if (status >= 200 && status < 300) {
        return "OK";
    }
    if (status >= 400 && status < 500) {
        return "Bad Request";
    }
    // Everything from 500 up counts as a server error, even 700; what remains, such as 302, gives
    // "Unknown".
    return status >= 500 ? "Internal Server Error" : "Unknown";
}

// 404 gives "404 Not Found" and a line break; an unlisted 418 gives "418 Bad Request".
std::string fixedErrorText(int status)
{
    return std::to_string(status) + " " + reasonPhrase(status) + "\n";
}

} // namespace nlhttp
