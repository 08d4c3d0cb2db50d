#pragma once

#include <cstdint>
#include <string>

// One text discovery request: a start line that begins with "R-SEARCH"
// (a search) or "200 OK" (a reply), then KEY:value lines ended by CR, LF or
// CR LF. Made empty for every datagram and dropped after the answer.
class DiscoverRequest
{
public:
    // What the MAN line (or the start line) asks for.
    enum Man : std::int32_t { ManNone = 0, ManSearch = 1, ManNotify = 2 };
    // What the start line is.
    enum Kind : std::int32_t { KindUnknown = 0, KindRequest = 1, KindReply = 2 };

    // Shortest text that is parsed at all.
    static constexpr std::size_t minimumLength = 32;

    // Parses text into this request (which must be new). False rejects the
    // whole request: text shorter than 32 bytes, a non-empty line without
    // ':', or a line that setField refuses. A last line not ended by CR or
    // LF is left out.
    bool parse(const std::string& text);

    // Applies one KEY:value pair (keys are case-sensitive, values taken
    // as they are, blanks included); false for an unknown or empty key or
    // a value the key does not accept. HOSTIP is never looked up by name:
    // only a dotted address is accepted.
    bool setField(const std::string& key, const std::string& value);

    std::int32_t man() const { return m_man; }
    std::int32_t kind() const { return m_kind; }
    // The others read 0 or empty while the start line was not recognised.
    std::int64_t transTime() const { return m_kind != KindUnknown ? m_transTime : 0; }
    std::uint32_t hostIp() const { return m_kind != KindUnknown ? m_hostIp : 0; }
    std::uint16_t hostPort() const { return m_kind != KindUnknown ? m_hostPort : 0; }
    std::string hostIpText() const { return m_kind != KindUnknown ? m_hostIpText : std::string(); }
    std::string hostName() const { return m_kind != KindUnknown ? m_hostName : std::string(); }
    std::string location() const { return m_kind != KindUnknown ? m_location : std::string(); }
    std::string verifyCode() const { return m_kind != KindUnknown ? m_verifyCode : std::string(); }
    std::int32_t version() const { return m_kind != KindUnknown ? m_version : 0; }

private:
    void setStartLine(const std::string& line);

    std::int32_t m_man = ManNone;
    std::int32_t m_kind = KindUnknown;
    std::int64_t m_transTime = 0;
    std::uint32_t m_hostIp = 0;    // network byte order
    std::uint16_t m_hostPort = 0;
    std::string m_hostIpText;
    std::string m_hostName;
    std::string m_location;
    std::string m_verifyCode;
    std::int32_t m_version = 1;
};
