#pragma once

#include <cstdint>
#include <string>

namespace nlmail {

// Where and as whom a mail is handed over: an SMTP server speaking TLS from
// the first byte, LOGIN authentication. The password is used for the
// exchange only; nothing here logs it.
struct MailAccount
{
    std::string host;
    int port = 465;
    std::string login;
    std::string password;
    // PEM certificate authorities trusted besides the system's; empty: the
    // system's alone.
    std::string caFile;
    // All attachments together may hold at most this many bytes; negative:
    // no limit.
    std::int64_t attachmentLimit = -1;
};

} // namespace nlmail
