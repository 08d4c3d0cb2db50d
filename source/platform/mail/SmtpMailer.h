#pragma once

#include "MailAccount.h"
#include "MailMessage.h"
#include "MailTimings.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace nlmail {

// Hands one message to an SMTP server over TLS from the first byte
// (smtps), LOGIN authentication, the server's certificate and name checked.
// send() blocks until the server confirmed the mail or the exchange failed;
// run it off the GUI thread. cancel() may be called from any thread.
//
// The result tells how far the exchange got: the connection (TCP, TLS,
// greeting, introduction), the login (from the AUTH command on) or the
// sending (from the MAIL command on). A wait that runs out is a failure of
// the stage it happened in. Attachments are read, and checked against the
// account's limit, before anything is connected: a refused message sends
// nothing.
class SmtpMailer
{
public:
    enum Result : int {
        Sent = 0,
        NoConnection = -1,
        LoginFailed = -2,
        SendFailed = -3,
        AttachmentsTooLarge = -4,
        AttachmentUnreadable = -5,
        Cancelled = -6,
        InvalidMessage = -7,  // line breaks in header texts, no host, a malformed host
    };

    explicit SmtpMailer(MailAccount account, MailTimings timings = MailTimings());
    ~SmtpMailer();

    SmtpMailer(const SmtpMailer&) = delete;
    SmtpMailer& operator=(const SmtpMailer&) = delete;

    int send(const MailMessage& message);

    // Ends a running send soon with Cancelled; later sends end at once.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }

    // After a failure: a line for the log (never the password).
    const std::string& failureText() const { return m_failure; }
    // After AttachmentUnreadable: the file that could not be read.
    const std::string& unreadableFile() const { return m_unreadable; }

    // The attachment check made before connecting: AttachmentUnreadable
    // (unreadable set to the file) when a file cannot be opened as a plain
    // file, AttachmentsTooLarge when the files together hold more than
    // limit bytes (limit < 0: no limit), else Sent. total gets the bytes
    // counted.
    static int checkAttachments(const std::vector<std::string>& files, std::int64_t limit,
                                std::string* unreadable = nullptr, std::int64_t* total = nullptr);

private:
    int fail(int result, const std::string& text);

    MailAccount m_account;
    MailTimings m_timings;
    std::atomic<bool> m_cancel{false};
    std::mutex m_multiMutex;
    void* m_multi = nullptr;  // the running transfer's CURLM, under m_multiMutex
    std::string m_failure;
    std::string m_unreadable;
};

} // namespace nlmail
