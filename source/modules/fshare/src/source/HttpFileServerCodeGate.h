#pragma once

#include <map>
#include <mutex>
#include <string>

// The verify code of the version 1 file server and the count of wrong
// codes. A code is compared in constant time. Wrong codes are counted per
// peer address and in all; once an address has sent `perPeer` wrong codes,
// or all addresses together `inAll`, the gate opens nothing (for that
// address, or for anyone) until a new code is set. An empty code opens
// nothing.
class HttpFileServerCodeGate
{
public:
    enum class Verdict { Open, Wrong, Locked };

    HttpFileServerCodeGate(unsigned perPeer, unsigned inAll);

    // A new code; the counts start again.
    void setCode(const std::string& code);
    Verdict check(const std::string& peer, const std::string& code);

    // Equal texts, in a time that does not depend on where they differ.
    static bool sameCode(const std::string& a, const std::string& b);

private:
    std::mutex m_mutex;
    std::string m_code;
    std::map<std::string, unsigned> m_wrongByPeer;
    unsigned m_wrongInAll = 0;
    unsigned m_perPeer;
    unsigned m_inAll;
};
