#pragma once

#include "MailAddress.h"

#include <string>
#include <vector>

namespace nlmail {

// One mail: a plain-text part (UTF-8) first, then each file as an
// attachment, in order, under its file name.
struct MailMessage
{
    MailAddress from;
    MailAddress to;
    std::string subject;
    std::string text;
    std::vector<std::string> attachments;  // file paths
};

} // namespace nlmail
