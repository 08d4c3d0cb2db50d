#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// The upload server's rules that need no network: text forms, peer names,
// numbers, login failure counting and tokens.
namespace fileserver {

// Standard Base64 (RFC 4648 alphabet); stops at the end, the first "=" or
// the first character outside the alphabet; a final group of 2 or 3
// characters gives 1 or 2 bytes, a single leftover character nothing.
std::string base64Decode(const std::string& text);

// Every control character and each of : * ? " < > | becomes "_"; the folder
// separators stay.
std::string sanitizeFileName(const std::string& name);

// The staging folder below the root, where files are assembled; peers
// cannot name it.
extern const char* const kStagingFolder;

// The peer's file name as a path relative to the root: cleaned, "\" read
// as "/". False for a name that is empty, absolute, climbs with ".." (also
// percent-encoded), names "." or the staging folder.
bool peerRelativePath(const std::string& name, std::string& relative);

// Unsigned 64-bit decimal as std::stoull reads it (leading white space
// skipped, trailing characters ignored), but a minus sign is refused.
// Throws std::invalid_argument or std::out_of_range.
std::uint64_t parseUnsigned(const std::string& text);
// Signed int as std::stoi reads it; throws as it does.
int parseInt(const std::string& text);

// Byte comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

// A token: the decimal text of a random number of 63 bits (never 0) from
// the system's random source; empty when the source fails.
std::string randomToken();

// The fixed error page for a status (no request data in it).
std::string errorPage(int status);

// The header value as it may appear in a log: secrets hidden.
std::string loggableHeaderValue(const std::string& name, const std::string& value);

// Counts failed logins per peer address and in all. Past kPeerLimit
// failures from one address, or kTotalLimit in all, no login succeeds
// (from that address, or from any) until reset.
class LoginGuard
{
public:
    static constexpr int kPeerLimit = 5;
    static constexpr int kTotalLimit = 20;

    bool isLocked(const std::string& peer) const;
    void recordFailure(const std::string& peer);
    void reset();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perPeer;
    int m_total = 0;
};

} // namespace fileserver
