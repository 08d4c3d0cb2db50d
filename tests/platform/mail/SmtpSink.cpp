/*
 * Plays the server side of an SMTP exchange, with TLS from the first byte, and takes recorded
 * mails apart for the tests. A background thread accepts one client at a time in run, and serve
 * answers its commands line by line, with m_mode deciding where it refuses or falls silent. What
 * the client sent collects in m_received under m_mutex, where received and waitForData read it
 * from the test's thread. m_fd and m_buffer belong to the connection being served and are used on
 * the background thread without a lock.
 */
#include "SmtpSink.h"

#include "TestCertificate.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace mailtest {

namespace {

std::string fromBase64(const std::string& text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// SMTP commands are case-insensitive. The length check comes first so that the loop cannot index
// past a short line.
bool startsWithNoCase(const std::string& line, const std::string& prefix)
{
    if (line.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The address between the angle brackets of a MAIL or RCPT command.
std::string pathOf(const std::string& line)
{
    const auto open = line.find('<');
    const auto close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

int bindLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back, so parallel test
    // runs do not collide on a fixed number.
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

TestCertificate TestCertificate::make()
{
    const nltest::TestCertificate made = nltest::makeTestCertificate();
    return TestCertificate{made.certificatePem, made.privateKeyPem};
}

SmtpSink::SmtpSink(Mode mode, const TestCertificate& certificate)
    : m_mode(mode)
{
    // A client that gives up mid-handshake (a cancelled send) must not end
    // the test process through a write to its closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    m_ctx = SSL_CTX_new(TLS_server_method());
    BIO* bio = BIO_new_mem_buf(certificate.certificatePem.data(), int(certificate.certificatePem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(certificate.privateKeyPem.data(), int(certificate.privateKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The context takes its own references to the certificate and key, so both are freed below.
    SSL_CTX_use_certificate(m_ctx, cert);
    SSL_CTX_use_PrivateKey(m_ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    m_listener = bindLoopback(m_port);
    ::listen(m_listener, 4);
    // The thread starts last because run uses the context and the listener. As the socket already
    // listens, a client may connect as soon as the constructor returns and waits in the backlog
    // until it is accepted.
    m_thread = std::thread([this] { run(); });
}

SmtpSink::~SmtpSink()
{
    // The polls wake every 50 ms and see the flag. The join must come before the listener and
    // context are released, as the thread uses both.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(m_ctx);
}

SmtpSink::Received SmtpSink::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool SmtpSink::waitForData(int guardMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once when the data is already complete, and false when the guard time passes
    // first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(guardMs), [this] { return m_received.complete; });
}

void SmtpSink::run()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // A bare accept could block forever and hang the destructor's join.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Counted before the handshake, so a client that rejects the certificate is counted too.
        ++m_connections;
        serve(fd);
        ::close(fd);
    }
}

// Hands out one line without its line break and keeps the rest in m_buffer. It sets no limit on a
// silent client; false means that the sink is stopping or the connection ended.
bool SmtpSink::readLine(SSL* ssl, std::string& line)
{
    for (;;) {
        const auto end = m_buffer.find("\r\n");
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return true;
        }
        // Bytes OpenSSL has already decrypted are invisible to poll, so polling while some are
        // pending could wait for data that is already here.
        if (SSL_pending(ssl) == 0) {
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (m_stop) {
                return false;
            }
            if (ready <= 0) {
                continue;
            }
        }
        char chunk[16384];
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) {
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                continue;
            }
            return false;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool SmtpSink::writeLine(SSL* ssl, const std::string& line)
{
    const std::string text = line + "\r\n";
    return SSL_write(ssl, text.data(), int(text.size())) == int(text.size());
}

void SmtpSink::serve(int fd)
{
    m_fd = fd;
    // Bytes left over from the previous client would otherwise be read as commands of this one.
    m_buffer.clear();
    SSL* ssl = SSL_new(m_ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    const bool silent = m_mode == Mode::SilentAfterGreeting;
    std::string line;
    bool ok = writeLine(ssl, "220 sink ESMTP ready");
    while (ok && readLine(ssl, line)) {
        // Lines are still read and dropped, which keeps the connection open so that the client
        // runs into its own timeout or cancel.
        if (silent) {
            continue;
        }
        if (startsWithNoCase(line, "EHLO") || startsWithNoCase(line, "HELO")) {
            // The hyphen after the code announces another line; the space marks the last one.
            ok = writeLine(ssl, "250-sink") && writeLine(ssl, "250 AUTH LOGIN PLAIN");
        } else if (startsWithNoCase(line, "AUTH LOGIN")) {
            // "AUTH LOGIN" and a space take 11 characters, so a user name sent along starts at
            // index 11. Without one it is asked for first.
            std::string user = line.size() > 11 ? line.substr(11) : std::string();
            std::string password;
            if (user.empty() && !(writeLine(ssl, "334 VXNlcm5hbWU6") && readLine(ssl, user))) {
                break;
            }
            if (!(writeLine(ssl, "334 UGFzc3dvcmQ6") && readLine(ssl, password))) {
                break;
            }
            {
                // Stored before the reply, so a client that has its answer, even a refusal, can
                // count on the record being there.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.login = fromBase64(user);
                m_received.password = fromBase64(password);
            }
            ok = writeLine(ssl, m_mode == Mode::RefuseLogin ? "535 5.7.8 authentication failed" : "235 2.7.0 ok");
        } else if (startsWithNoCase(line, "MAIL FROM:")) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.mailFrom = pathOf(line);
            ok = writeLine(ssl, "250 2.1.0 ok");
        } else if (startsWithNoCase(line, "RCPT TO:")) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.rcptTo = pathOf(line);
            ok = writeLine(ssl, "250 2.1.5 ok");
        } else if (startsWithNoCase(line, "DATA")) {
            ok = writeLine(ssl, "354 go ahead");
            std::string data;
            bool ended = false;
            while (ok && readLine(ssl, line)) {
                if (line == ".") {
                    ended = true;
                    break;
                }
                // The client doubles a dot at the start of a line so that a lone dot can end the
                // data. "..two" is therefore stored as ".two".
                data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.data = data;
                // Stays false when the connection breaks off before the final dot, so waitForData
                // never reports a partial mail.
                m_received.complete = ended;
            }
            m_changed.notify_all();
            if (!ended) {
                break;
            }
            // In this mode the mail is recorded in full, but the client never hears that it was
            // accepted.
            if (m_mode != Mode::SilentAtDataEnd) {
                ok = writeLine(ssl, "250 2.0.0 queued");
            }
        } else if (startsWithNoCase(line, "QUIT")) {
            writeLine(ssl, "221 2.0.0 bye");
            break;
        } else if (m_mode != Mode::SilentAtDataEnd) {
            ok = writeLine(ssl, "250 ok");
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

std::string header(const std::string& headers, const std::string& name)
{
    // Without the multiline option ^ matches only the start of the text, so later headers are
    // found through the line break. The value ends at its own line break, which leaves out folded
    // continuation lines.
    const QRegularExpression re(QStringLiteral("(?:^|\r\n)%1: ([^\r\n]*)").arg(QString::fromStdString(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromStdString(headers));
    return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

// top receives the headers before the first blank line even when no parts are found. Without a
// boundary or a blank line the result is empty.
std::vector<MimePart> parseMail(const std::string& data, std::string& top)
{
    const auto split = data.find("\r\n\r\n");
    top = data.substr(0, split);
    const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";\r\n]+)\"?"));
    const auto m = boundaryRe.match(QString::fromStdString(top));
    std::vector<MimePart> parts;
    if (!m.hasMatch() || split == std::string::npos) {
        return parts;
    }
    const std::string boundary = "--" + m.captured(1).toStdString();
    // Starting at the blank line skips the boundary's mention in the headers.
    std::size_t at = data.find(boundary, split);
    while (at != std::string::npos) {
        const std::size_t start = at + boundary.size();
        if (data.compare(start, 2, "--") == 0) {
            break;
        }
        const std::size_t next = data.find("\r\n" + boundary, start);
        // The line break before a delimiter belongs to the delimiter, not to the content. In
        // "--b", break, "H", blank line, "hi", break, "--b--", start is 3 and next is 12, so the 7
        // characters from 5 on are taken and the content is "hi".
        const std::string raw = data.substr(start + 2, next == std::string::npos ? next : next - start - 2);
        const auto blank = raw.find("\r\n\r\n");
        MimePart p;
        p.headers = raw.substr(0, blank);
        const std::string body = blank == std::string::npos ? std::string() : raw.substr(blank + 4);
        // Decoding skips the line breaks inside base64 text; other encodings are kept as received.
        p.content = header(p.headers, "Content-Transfer-Encoding") == "base64"
                        ? QByteArray::fromBase64(QByteArray::fromStdString(body)).toStdString()
                        : body;
        parts.push_back(p);
        at = next == std::string::npos ? next : next + 2;
    }
    return parts;
}

// The port was free a moment ago and its socket never listened, so a connection to it is refused.
int closedPort()
{
    int port = 0;
    const int fd = bindLoopback(port);
    ::close(fd);
    return port;
}

} // namespace mailtest
