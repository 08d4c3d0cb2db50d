#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

// A certificate for 127.0.0.1 and localhost, self-signed, and its key (PEM).
struct TestCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;

    static TestCertificate make();
};

// An SMTP server on 127.0.0.1 speaking TLS from the first byte, one
// connection at a time, that records what a client hands it.
class SmtpSink
{
public:
    enum class Mode {
        Deliver,            // accepts the login and the mail
        RefuseLogin,        // 535 to the login
        SilentAfterGreeting,  // greets, then never answers
        SilentAtDataEnd,    // takes the data, never confirms it
    };

    struct Received
    {
        std::string login;
        std::string password;
        std::string mailFrom;  // the MAIL command's path, without brackets
        std::string rcptTo;
        std::string data;      // the message as sent, dots unstuffed, CRLF kept
        bool complete = false; // the data's end was seen
    };

    SmtpSink(Mode mode, const TestCertificate& certificate);
    ~SmtpSink();

    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    Received received() const;
    // Waits (guard only) until a message's data has ended.
    bool waitForData(int guardMs = 20000) const;

private:
    void run();
    void serve(int fd);
    bool readLine(SSL* ssl, std::string& line);
    bool writeLine(SSL* ssl, const std::string& line);

    Mode m_mode;
    SSL_CTX* m_ctx = nullptr;
    int m_listener = -1;
    int m_port = 0;
    int m_fd = -1;
    std::string m_buffer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Received m_received;
    std::thread m_thread;
};

// One part of a multipart mail: its header lines and its content, base64
// decoded.
struct MimePart
{
    std::string headers;
    std::string content;
};

// The value of the header line of the name in a header block (empty when
// there is none).
std::string header(const std::string& headers, const std::string& name);

// The mail's header block (top) and its parts in order.
std::vector<MimePart> parseMail(const std::string& data, std::string& top);

// A loopback port with nothing listening on it.
int closedPort();

} // namespace mailtest
