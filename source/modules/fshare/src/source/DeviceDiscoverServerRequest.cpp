#include "DeviceDiscoverServerRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

const char discoverVersionPrefix[] = "NALOSCAN_SHARE_VERSION_";
constexpr std::size_t discoverVersionPrefixLength = sizeof discoverVersionPrefix - 1;

} // namespace

bool DiscoverRequest::parse(const std::string& text)
{
    if (text.size() < minimumLength) {
        return false;
    }
    bool startLineSeen = false;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        const std::string line = text.substr(lineStart, i - lineStart);
        lineStart = i + 1;
        if (line.empty()) {
            continue;
        }
        if (!startLineSeen) {
            startLineSeen = true;
            setStartLine(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        if (!setField(line.substr(0, colon), line.substr(colon + 1))) {
            return false;
        }
    }
    // Whatever follows the last CR or LF is an unfinished line: left out.
    return true;
}

void DiscoverRequest::setStartLine(const std::string& line)
{
    if (line.compare(0, 8, "R-SEARCH") == 0) {
        m_kind = KindRequest;
        m_man = ManSearch;
    } else if (line.compare(0, 6, "200 OK") == 0) {
        m_kind = KindReply;
    }
}

bool DiscoverRequest::setField(const std::string& key, const std::string& value)
{
    if (key == "MAN") {
        if (value == "R-SEARCH") {
            m_man = ManSearch;
        } else if (value == "R-NOTIFY") {
            m_man = ManNotify;
        } else {
            return false;
        }
        return true;
    }
    if (key == "HOSTNAME") {
        if (value.size() > discoverVersionPrefixLength
            && value.compare(0, discoverVersionPrefixLength, discoverVersionPrefix) == 0) {
            // Read like strtol: leading blanks and a sign, digits up to the
            // first other byte (normally the ';').
            const char* number = value.c_str() + discoverVersionPrefixLength;
            char* end = nullptr;
            errno = 0;
            const long version = std::strtol(number, &end, 10);
            if (end == number || errno == ERANGE || version < INT_MIN || version > INT_MAX) {
                return false;
            }
            m_version = static_cast<std::int32_t>(version);
            const std::size_t semicolon = value.find(';');
            m_hostName = semicolon == std::string::npos ? value : value.substr(semicolon + 1);
        } else {
            m_hostName = value;
        }
        return true;
    }
    if (key == "HOSTIP") {
        // A peer's name is never looked up (that would let any peer make
        // this computer query the resolver); names are refused as if they
        // did not resolve. 255.255.255.255 is refused as well.
        in_addr address{};
        if (inet_aton(value.c_str(), &address) == 0 || address.s_addr == INADDR_NONE) {
            return false;
        }
        m_hostIp = address.s_addr;
        m_hostIpText = value;
        return true;
    }
    if (key == "HOSTPORT") {
        // As atoi, kept in 16 bits.
        m_hostPort = static_cast<std::uint16_t>(std::strtoll(value.c_str(), nullptr, 10));
        return true;
    }
    if (key == "TRANSTIME") {
        // As atoll: 0 when the value is not a number.
        m_transTime = std::strtoll(value.c_str(), nullptr, 10);
        return true;
    }
    if (key == "LOCATION") {
        m_location = value;
        return true;
    }
    if (key == "VERIFYCODE") {
        m_verifyCode = value;
        return true;
    }
    return false;
}
