/*
 * Sends one mail through libcurl as smtps: send() checks the texts and the host, reads the
 * attachments into memory, sets up an easy handle and drives it through a multi handle until the
 * transfer ends. An Exchange on send()'s stack is shared with two libcurl callbacks: onDebug moves
 * its stage on by the commands it sees, and onProgress ends the transfer once a deadline ran out
 * or the mailer was cancelled. The stage reached then picks the result code. Only the cancel flag
 * and the multi handle are guarded for use across threads, so one mailer runs one send() at a
 * time.
 */
#include "SmtpMailer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace nlmail {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init must have run before the first easy handle is made; call_once keeps two mailers
// on different threads from running it twice.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Host names and address literals only: nothing that could change the
// address's meaning (user parts, paths, other ports).
bool isPlainHost(const std::string& host)
{
    // 253 characters is the longest a DNS name can be when written out. The colon is let through
    // for IPv6 literals, which send() puts in brackets.
    if (host.empty() || host.size() > 253) {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
               || c == ':';
    });
}

// "Name" <address>, the name quoted.
std::string headerAddress(const MailAddress& a)
{
    // Quotes and backslashes get a backslash so that they cannot end the quoted name: Ann "Al" Lee
    // becomes "Ann \"Al\" Lee". Line breaks are not handled here; send() has refused them before.
    std::string name;
    for (char c : a.displayName) {
        if (c == '"' || c == '\\') {
            name += '\\';
        }
        name += c;
    }
    return name.empty() ? "<" + a.address + ">" : "\"" + name + "\" <" + a.address + ">";
}

// The file name an attachment is given in the mail: the path's last part,
// quotes and control characters replaced.
std::string attachmentName(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
        // as below 0x20 and turn into underscores.
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' || c == 0x7f) {
            c = '_';
        }
    }
    return name.empty() ? std::string("attachment") : name;
}

const char* contentType(const std::string& name)
{
    // Lower-casing first makes SHOT.PNG an image/png too. A name that is nothing but ".log" has no
    // extension for std::filesystem and falls through to the general type.
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png") {
        return "image/png";
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return "image/jpeg";
    }
    if (ext == ".log" || ext == ".txt") {
        return "text/plain";
    }
    return "application/octet-stream";
}

// RFC 5322 date in UTC, independent of the locale.
std::string mailDate()
{
    // Fixed English names, since strftime would take them from the locale. The result is the whole
    // header line, for example "Date: Thu, 01 Jan 1970 00:00:00 +0000".
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday % 7],
                  utc.tm_mday, months[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

bool startsWith(const char* data, std::size_t size, const char* prefix)
{
    // libcurl's data is not null-terminated, so the size is compared before any byte is: the four
    // bytes "AUTH" do not match the five of "AUTH ".
    const std::size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

// How far the exchange got and when it last heard or said something.
struct Exchange
{
    enum Stage { Connecting, LoggingIn, Sending };

    Stage stage = Connecting;
    // stageStart has to stay declared above lastActivity, which is initialised from it.
    Clock::time_point stageStart = Clock::now();
    Clock::time_point lastActivity = stageStart;
    // Has to be set before the transfer runs: onProgress reads through it without a null check.
    const std::atomic<bool>* cancel = nullptr;
    // Set when a wait ran out: the progress callback then ends the transfer.
    bool expired = false;

    // Starts both clocks afresh, so time spent in one stage is not charged to the next.
    void enter(Stage s)
    {
        stage = s;
        stageStart = lastActivity = Clock::now();
    }
};

// Sees the protocol lines as they pass. Only the command words decide
// anything; no line is kept or written anywhere (the login's lines carry
// the account).
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    // Text entries are libcurl's own remarks, not traffic, and must not count as a sign of life
    // from the server.
    if (type == CURLINFO_TEXT) {
        return 0;
    }
    // Bytes in either direction count, so a long upload that keeps moving does not run into the
    // sending deadline.
    exchange->lastActivity = Clock::now();
    if (type == CURLINFO_HEADER_OUT) {
        // Stages only move forward. MAIL FROM is accepted from Connecting as well, which covers an
        // exchange in which no AUTH command was seen.
        if (exchange->stage == Exchange::Connecting && startsWith(data, size, "AUTH ")) {
            exchange->enter(Exchange::LoggingIn);
        } else if (exchange->stage != Exchange::Sending && startsWith(data, size, "MAIL FROM:")) {
            exchange->enter(Exchange::Sending);
        }
    }
    return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return makes libcurl abort the transfer; send() tells a cancel from a timeout
    // afterwards by its own flags, not by the curl code.
    const auto* exchange = static_cast<Exchange*>(user);
    return exchange->expired || exchange->cancel->load() ? 1 : 0;
}

// Adds the extra authorities to the ones curl loaded from the system.
CURLcode onSslContext(CURL*, void* context, void* user)
{
    // user is the address of m_account.caFile. A file that cannot be loaded fails the transfer
    // during the TLS set-up, while the stage is still Connecting, so send() reports NoConnection.
    const auto* file = static_cast<const std::string*>(user);
    if (SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(context), file->c_str(), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// These deleters let unique_ptr release the curl objects on every return path of send().
struct CurlCleanup
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeCleanup
{
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListCleanup
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// size is what the caller measured. If the file shrank since then, out is cut to the bytes really
// read: measured 100, now 60, gives 60 and still true.
bool readFile(const std::string& path, std::uintmax_t size, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // A file that grows meanwhile (a log being written) is taken as it was
    // when it was measured.
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), static_cast<std::streamsize>(size));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

} // namespace

SmtpMailer::SmtpMailer(MailAccount account, MailTimings timings)
    : m_account(std::move(account))
    , m_timings(timings)
{
}

SmtpMailer::~SmtpMailer() = default;

void SmtpMailer::cancel()
{
    // The flag is set before the wake-up, so the woken loop already sees it. Holding the mutex
    // keeps send() from freeing the multi handle during the call; without a running transfer the
    // flag alone does the work.
    m_cancel = true;
    std::lock_guard<std::mutex> lock(m_multiMutex);
    if (m_multi != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

int SmtpMailer::fail(int result, const std::string& text)
{
    m_failure = text;
    return result;
}

int SmtpMailer::checkAttachments(const std::vector<std::string>& files, std::int64_t limit, std::string* unreadable,
                                 std::int64_t* total)
{
    // Stops at the first unreadable file and then leaves total untouched. A path listed twice
    // counts twice.
    std::int64_t sum = 0;
    for (const std::string& file : files) {
        std::error_code error;
        const bool regular = std::filesystem::is_regular_file(file, error);
        const std::uintmax_t size = regular ? std::filesystem::file_size(file, error) : 0;
        // is_regular_file also follows links and rejects folders; opening the file as well catches
        // one that exists but may not be read.
        if (!regular || error || !std::ifstream(file, std::ios::binary)) {
            if (unreadable != nullptr) {
                *unreadable = file;
            }
            return AttachmentUnreadable;
        }
        sum += static_cast<std::int64_t>(size);
    }
    if (total != nullptr) {
        *total = sum;
    }
    // Exactly the limit still passes: with limit 100, a sum of 100 gives Sent and 101 gives
    // AttachmentsTooLarge. Sent means here only that nothing stands against sending.
    return limit >= 0 && sum > limit ? AttachmentsTooLarge : Sent;
}

int SmtpMailer::send(const MailMessage& message)
{
    // Clears the texts of an earlier send, so that failureText() and unreadableFile() speak of
    // this one.
    m_failure.clear();
    m_unreadable.clear();
    if (m_cancel) {
        return fail(Cancelled, "cancelled");
    }
    // A CR or LF in a header text would end its line early and let the rest pass as a further
    // header.
    for (const std::string* text : std::initializer_list<const std::string*>{&message.from.address, &message.from.displayName, &message.to.address,
                                    &message.to.displayName, &message.subject, &m_account.login}) {
        if (hasLineBreak(*text)) {
            return fail(InvalidMessage, "a line break in an address, a name or the subject");
        }
    }
    if (!isPlainHost(m_account.host) || m_account.port <= 0 || m_account.port > 65535) {
        return fail(InvalidMessage, "no usable mail host");
    }

    // Every attachment is read before connecting: a message that cannot go
    // whole does not start.
    std::int64_t total = 0;
    const int checked = checkAttachments(message.attachments, m_account.attachmentLimit, &m_unreadable, &total);
    if (checked == AttachmentUnreadable) {
        return fail(checked, "cannot read attachment " + m_unreadable);
    }
    if (checked == AttachmentsTooLarge) {
        return fail(checked, "attachments hold " + std::to_string(total) + " bytes, more than the limit of "
                                 + std::to_string(m_account.attachmentLimit));
    }
    std::vector<std::string> contents(message.attachments.size());
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
        // Measured again because the file may have changed or gone since the check above.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(message.attachments[i], error);
        if (error || !readFile(message.attachments[i], size, contents[i])) {
            m_unreadable = message.attachments[i];
            return fail(AttachmentUnreadable, "cannot read attachment " + m_unreadable);
        }
    }

    initCurlOnce();
    std::unique_ptr<CURL, CurlCleanup> easy(curl_easy_init());
    if (!easy) {
        return fail(NoConnection, "no transfer handle");
    }
    CURL* c = easy.get();
    // libcurl writes into this buffer during the transfer, so it has to outlive it; it stays empty
    // when libcurl has no details to give.
    char errorText[CURL_ERROR_SIZE] = {0};
    Exchange exchange;
    exchange.cancel = &m_cancel;

    const std::string host = m_account.host.find(':') != std::string::npos ? "[" + m_account.host + "]" : m_account.host;
    const std::string url = "smtps://" + host + ":" + std::to_string(m_account.port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate carries the host's name; the option above demands a chain to
    // a trusted authority.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_account.caFile.empty()) {
        // Setting the callback fails when curl's TLS library has no such hook. CAINFO then takes
        // over, which names the bundle to use instead of adding to the default one.
        if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &onSslContext) == CURLE_OK) {
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &m_account.caFile);
        } else {
            curl_easy_setopt(c, CURLOPT_CAINFO, m_account.caFile.c_str());
        }
    }
    curl_easy_setopt(c, CURLOPT_USERNAME, m_account.login.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_account.password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    // Our own deadlines below are the exact ones; curl's are the backstop.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_timings.connectMs) + long(m_timings.loginMs));
    // This option takes whole seconds, so the longest wait is rounded up: 30000 ms gives 30, 30001
    // ms gives 31.
    const long replySeconds = (std::max({m_timings.connectMs, m_timings.loginMs, m_timings.sendMs}) + 999) / 1000;
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    // The protocol lines go to onDebug only; nothing reaches a log.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    // Only called because VERBOSE is on; likewise onProgress below needs NOPROGRESS set to 0.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);

    const std::string from = "<" + message.from.address + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl keeps only the pointer to this list and to the header list below, so both have to
    // live until the transfer is over.
    std::unique_ptr<curl_slist, ListCleanup> recipients(curl_slist_append(nullptr, ("<" + message.to.address + ">").c_str()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    curl_slist* headers = nullptr;
    for (const std::string& h : {mailDate(), "From: " + headerAddress(message.from), "To: " + headerAddress(message.to),
                                 "Subject: " + message.subject}) {
        headers = curl_slist_append(headers, h.c_str());
    }
    std::unique_ptr<curl_slist, ListCleanup> headerList(headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    std::unique_ptr<curl_mime, MimeCleanup> mime(curl_mime_init(c));
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, message.text.data(), message.text.size());
    curl_mime_type(part, "text/plain; charset=UTF-8");
    // Base64 turns any bytes into short ASCII lines, so UTF-8 text and long lines pass through
    // SMTP unchanged.
    curl_mime_encoder(part, "base64");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string name = attachmentName(message.attachments[i]);
        part = curl_mime_addpart(mime.get());
        curl_mime_data(part, contents[i].data(), contents[i].size());
        curl_mime_filename(part, name.c_str());
        curl_mime_type(part, contentType(name));
        curl_mime_encoder(part, "base64");
        std::string().swap(contents[i]);  // curl keeps its own copy
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return fail(NoConnection, "no transfer handle");
    }
    curl_multi_add_handle(multi, c);
    {
        // From here on cancel() can wake the poll below. A cancel that came earlier is not lost:
        // onProgress reads the flag.
        std::lock_guard<std::mutex> lock(m_multiMutex);
        m_multi = multi;
    }
    // Restarts the clock, so that building the mail and copying its attachments does not use up
    // the connection's time.
    exchange.enter(Exchange::Connecting);

    bool finished = false;
    bool timedOut = false;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                    finished = true;
                }
            }
            finished = true;
            break;
        }
        // A transfer is never taken out of the loop unfinished (libcurl then
        // runs its end of the mail on a connection that may not exist): a
        // cancel or a wait run out ends it through the progress callback,
        // which libcurl calls on every turn.
        const auto now = Clock::now();
        using std::chrono::milliseconds;
        // Connecting and logging in are limited as a whole, sending only by silence: with sendMs
        // 30000 an upload may take minutes as long as no gap exceeds 30 seconds.
        if (!m_cancel && !timedOut
            && ((exchange.stage == Exchange::Connecting && now - exchange.stageStart > milliseconds(m_timings.connectMs))
                || (exchange.stage == Exchange::LoggingIn && now - exchange.stageStart > milliseconds(m_timings.loginMs))
                || (exchange.stage == Exchange::Sending
                    && now - exchange.lastActivity > milliseconds(m_timings.sendMs)))) {
            timedOut = true;
            exchange.expired = true;
        }
        // Waits for socket activity or a wake-up, at most 100 ms, so a deadline is noticed about
        // that much late at worst.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    {
        // Withdrawn under the lock before the clean-up, so cancel() cannot wake a freed handle.
        std::lock_guard<std::mutex> lock(m_multiMutex);
        m_multi = nullptr;
    }
    curl_multi_remove_handle(multi, c);
    curl_multi_cleanup(multi);

    // Indexed by Exchange::Stage; the order has to match the enum.
    static const char* const stageNames[] = {"connecting", "logging in", "sending"};
    const char* stageName = stageNames[exchange.stage];
    const int stageResult = exchange.stage == Exchange::Connecting  ? NoConnection
                            : exchange.stage == Exchange::LoggingIn ? LoginFailed
                                                                    : SendFailed;
    // A cancel that came too late loses: if the server has confirmed the mail, the result is Sent.
    // In all other cases cancelling goes before a timeout or a curl error.
    if (m_cancel && !(finished && code == CURLE_OK)) {
        return fail(Cancelled, std::string("cancelled while ") + stageName);
    }
    if (timedOut) {
        return fail(stageResult, std::string("no reply in time while ") + stageName);
    }
    if (code == CURLE_OK) {
        return Sent;
    }
    const std::string why = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    // A refused login is LoginFailed whatever the stage says.
    if (code == CURLE_LOGIN_DENIED) {
        return fail(LoginFailed, std::string("login refused: ") + why);
    }
    return fail(stageResult, std::string("failed while ") + stageName + ": " + why);
}

} // namespace nlmail
