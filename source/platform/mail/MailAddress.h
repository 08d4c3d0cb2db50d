#pragma once

#include <string>

namespace nlmail {

// A mailbox and the display name shown with it in the mail's header.
struct MailAddress
{
    std::string address;
    std::string displayName;
};

} // namespace nlmail
