/*
 * Talks to an HTTP server on the loopback address in raw bytes, over plain TCP or TLS, and cuts
 * the answers out of the incoming stream. The constructors open the socket, and afterwards send
 * and receive choose between the OpenSSL calls and the plain socket calls by whether m_ssl is set.
 * readReply and closedByPeer share m_buffer, which holds bytes received but not yet handed out, so
 * the start of a following answer survives from one call to the next. A failed connection throws
 * nothing here; isOpen tells.
 */
#include "HttpTestClient.h"

#include "TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace httptest {
namespace {

constexpr int kGuardSeconds = 10;

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    // With these timeouts a stalled read comes back as an error with EAGAIN, which closedByPeer
    // tells apart from a real close.
    timeval guard{kGuardSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof(guard));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::string Reply::header(const std::string& name) const
{
    // The leading line break ties the match to the start of a line, so "Length" is not found
    // inside "Content-Length". Lowercasing keeps the length, so an offset in headLower is valid in
    // head.
    const std::string wanted = "\r\n" + lower(name) + ":";
    const std::string headLower = lower(head);
    const std::size_t at = headLower.find(wanted);
    if (at == std::string::npos) {
        return std::string();
    }
    std::size_t begin = at + wanted.size();
    const std::size_t end = head.find("\r\n", begin);
    while (begin < end && head[begin] == ' ') {
        ++begin;
    }
    return head.substr(begin, end - begin);
}

Connection::Connection(int port)
    : m_fd(connectLoopback(port))
{
}

Connection::Connection(int port, const std::string& trustedCertificatePem)
    : m_fd(connectLoopback(port))
{
    if (m_fd < 0) {
        return;
    }
    m_ctx = SSL_CTX_new(TLS_client_method());
    BIO* bio = BIO_new_mem_buf(trustedCertificatePem.data(), static_cast<int>(trustedCertificatePem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The store takes its own reference, so ours is freed next. No default authorities are loaded,
    // which leaves this certificate as the only trust anchor.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(m_ctx), certificate);
    X509_free(certificate);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(m_ctx);
    SSL_set_fd(ssl, m_fd);
    // m_ssl is set only after a verified handshake. A context without it is what isOpen reads as a
    // failed TLS connection.
    if (SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK) {
        m_ssl = ssl;
    } else {
        SSL_free(ssl);
    }
}

Connection::~Connection()
{
    if (m_ssl) {
        SSL_free(m_ssl);
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool Connection::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        long n = 0;
        if (m_ssl) {
            n = SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that ends the process.
            n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long Connection::receive(char* data, std::size_t size)
{
    if (m_ssl) {
        return SSL_read(m_ssl, data, static_cast<int>(size));
    }
    return ::recv(m_fd, data, size, 0);
}

std::optional<Reply> Connection::readReply()
{
    char chunk[65536];
    for (;;) {
        const std::size_t headEnd = m_buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            Reply reply;
            reply.head = m_buffer.substr(0, headEnd + 2);
            // "HTTP/1.1 404 Not Found" has its first space at 8, so atoi starts at 9 and stops
            // after 404.
            reply.status = std::atoi(reply.head.substr(reply.head.find(' ') + 1).c_str());
            // A missing Content-Length reads as 0 and gives an empty body.
            const std::size_t length = static_cast<std::size_t>(std::atoll(reply.header("Content-Length").c_str()));
            // With headEnd 40 and length 5 this waits for 49 bytes; the body starts at 44, after
            // the blank line.
            while (m_buffer.size() < headEnd + 4 + length) {
                const long n = receive(chunk, sizeof(chunk));
                if (n <= 0) {
                    return std::nullopt;
                }
                m_buffer.append(chunk, static_cast<std::size_t>(n));
            }
            reply.body = m_buffer.substr(headEnd + 4, length);
            m_buffer.erase(0, headEnd + 4 + length);
            if (reply.status >= 100 && reply.status < 200) {
                ++m_continues;
                continue;
            }
            return reply;
        }
        const long n = receive(chunk, sizeof(chunk));
        if (n <= 0) {
            return std::nullopt;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool Connection::closedByPeer()
{
    if (!m_buffer.empty()) {
        return false;
    }
    char byte = 0;
    const long n = receive(&byte, 1);
    if (n > 0) {
        // The probe byte goes back so that the next readReply sees the answer whole.
        m_buffer.push_back(byte);
        return false;
    }
    // 0 is an orderly close, an error other than the guard's timeout a reset.
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

TestKeyPair makeTestKeyPair()
{
    const nltest::TestCertificate made = nltest::makeTestCertificate();
    return TestKeyPair{made.certificatePem, made.privateKeyPem};
}

bool portRefuses(int port)
{
    const int fd = connectLoopback(port);
    if (fd < 0) {
        return errno == ECONNREFUSED;
    }
    ::close(fd);
    return false;
}

} // namespace httptest
