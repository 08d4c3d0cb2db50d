/*
 * Turns text from a peer into checked values and keeps the counts of failed logins. The free
 * functions hold no state between calls; a refusal shows as false or as an exception, depending on
 * the function, so a caller has to handle the form it gets. Peer names are cleaned character by
 * character before they are split and checked by component. LoginGuard is the part with state, and
 * one mutex covers both of its counts.
 */
#include "FileServerRules.h"

#include "HttpResponse.h"
#include "UtilConfine.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fileserver {

const char* const kStagingFolder = ".nlupload";

std::string base64Decode(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) {
            break; // "=" or outside the alphabet ends the text
        }
        // Old bits may fall off the top of buffer, since only the lowest ones are still pending.
        // For "TQ==", T is 19 and Q is 16, so buffer is 1232 with 12 bits; shifting right by 4
        // gives 77, the byte "M".
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::string sanitizeFileName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        // As a signed char, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>'
            || c == '|') {
            c = '_';
        }
    }
    return out;
}

bool peerRelativePath(const std::string& name, std::string& relative)
{
    std::string cleaned = sanitizeFileName(name);
    for (char& c : cleaned) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (cleaned.empty() || cleaned.front() == '/') {
        return false;
    }
    std::vector<std::string> parts;
    std::stringstream in(cleaned);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty()) {
            continue; // doubled separators
        }
        if (util::isDotComponent(part)) {
            return false;
        }
        parts.push_back(part);
    }
    if (parts.empty() || parts.front() == kStagingFolder) {
        return false;
    }
    std::string joined;
    for (const std::string& p : parts) {
        if (!joined.empty()) {
            joined += '/';
        }
        joined += p;
    }
    // Written only on success; "a\b//c" comes out as "a/b/c".
    relative = joined;
    return true;
}

std::uint64_t parseUnsigned(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // std::stoull would take "-1" and wrap it to 18446744073709551615, so the sign is caught
    // first, behind the same white space that it skips.
    if (i < text.size() && text[i] == '-') {
        throw std::invalid_argument("negative number");
    }
    return std::stoull(text);
}

int parseInt(const std::string& text)
{
    return std::stoi(text);
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp reads the same count from both texts, so their sizes must agree first.
    if (a.size() != b.size()) {
        return false;
    }
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomToken()
{
    std::uint64_t value = 0;
    while (value == 0) {
        unsigned char bytes[8];
        if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
            return std::string();
        }
        for (unsigned char b : bytes) {
            value = (value << 8) | b;
        }
        // Clearing the top bit keeps the value within a signed 64-bit integer; a zero draws again.
        value &= 0x7FFFFFFFFFFFFFFFull;
    }
    return std::to_string(value);
}

std::string errorPage(int status)
{
    return "<p>Error Status: <span style='color:red;'>" + std::to_string(status) + " "
           + nlhttp::reasonPhrase(status) + "</span></p>";
}

std::string loggableHeaderValue(const std::string& name, const std::string& value)
{
    static const char* const secret[] = {"Authorization", "Proxy-Authorization", "X-Token", "Cookie",
                                         "Set-Cookie", "verifycode"};
    for (const char* s : secret) {
        if (nlhttp::sameHeaderName(name, s)) {
            return "<hidden>";
        }
    }
    return value;
}

bool LoginGuard::isLocked(const std::string& peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The total is tested first and locks every address: four peers with five failures each reach
    // it.
    if (m_total >= kTotalLimit) {
        return true;
    }
    const auto it = m_perPeer.find(peer);
    return it != m_perPeer.end() && it->second >= kPeerLimit;
}

void LoginGuard::recordFailure(const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counting stops at INT_MAX, as an overflow could turn the count negative and lift the lock.
    if (m_total < INT_MAX) {
        ++m_total;
    }
    int& count = m_perPeer[peer];
    if (count < INT_MAX) {
        ++count;
    }
}

void LoginGuard::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_perPeer.clear();
    m_total = 0;
}

} // namespace fileserver
