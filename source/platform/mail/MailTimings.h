#pragma once

namespace nlmail {

// How long each part of the exchange may wait, in milliseconds: the
// connection (TCP, TLS handshake, greeting and introduction), the login
// (from the AUTH command to its confirmation) and the sending (the longest
// silence from the MAIL command to the confirmation of the data).
struct MailTimings
{
    int connectMs = 30000;
    int loginMs = 30000;
    int sendMs = 30000;

    static MailTimings uniform(int ms) { return MailTimings{ms, ms, ms}; }
};

} // namespace nlmail
