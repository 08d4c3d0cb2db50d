/*
 * Decides whether a peer's verify code opens the server, with the code and both counts under one
 * mutex. check tests the limits before it compares, and setCode is the one way out of a lock.
 */
#include "HttpFileServerCodeGate.h"

#include "LogRecord.h"

#include <algorithm>

HttpFileServerCodeGate::HttpFileServerCodeGate(unsigned perPeer, unsigned inAll)
    : m_perPeer(perPeer)
    , m_inAll(inAll)
{
}

void HttpFileServerCodeGate::setCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_code = code;
    m_wrongByPeer.clear();
    m_wrongInAll = 0;
}

HttpFileServerCodeGate::Verdict HttpFileServerCodeGate::check(const std::string& peer, const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned& byPeer = m_wrongByPeer[peer];
    // With a limit of 3 per peer, the third wrong code still answers Wrong; the fourth try answers
    // Locked, even with the right code.
    if (m_wrongInAll >= m_inAll || byPeer >= m_perPeer) {
        return Verdict::Locked;
    }
    if (!m_code.empty() && sameCode(code, m_code)) {
        // The lookup above made an entry; a zero one is dropped again so the map keeps no peers
        // without wrong codes. A nonzero count survives a right code.
        if (byPeer == 0) {
            m_wrongByPeer.erase(peer);
        }
        return Verdict::Open;
    }
    ++byPeer;
    ++m_wrongInAll;
    if (byPeer == m_perPeer) {
        NL_WARN << "[http] too many wrong verify codes from " << peer << ", refused until a new code";
    }
    if (m_wrongInAll == m_inAll) {
        NL_WARN << "[http] too many wrong verify codes, every request refused until a new code";
    }
    return Verdict::Wrong;
}

bool HttpFileServerCodeGate::sameCode(const std::string& a, const std::string& b)
{
    // Every byte of the longer text is looked at whatever the contents.
    const std::size_t n = std::max(a.size(), b.size());
    // Unequal lengths count as a difference from the start, since padding with 0 would make a text
    // equal to itself plus a zero byte.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}
