#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>

namespace httptest {

// One answer as read from the wire.
struct Reply
{
    int status = 0;
    std::string head;  // status line and header lines
    std::string body;

    std::string header(const std::string& name) const;
};

// A loopback client that writes raw bytes and reads raw answers, in plain
// TCP or TLS. Every read gives up after a guard time (the tests assert no
// times, the guard only stops a hung test).
class Connection
{
public:
    // Plain TCP to 127.0.0.1:port; isOpen() false when refused.
    explicit Connection(int port);
    // TLS to 127.0.0.1:port, trusting only the given PEM certificate.
    Connection(int port, const std::string& trustedCertificatePem);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_fd >= 0 && (m_ctx == nullptr || m_ssl != nullptr); }
    bool send(const std::string& bytes);
    // The next final answer (1xx answers are skipped and counted).
    std::optional<Reply> readReply();
    // True when the server closed the connection (or reset it) before
    // sending anything more.
    bool closedByPeer();
    int continuesSeen() const { return m_continues; }

private:
    long receive(char* data, std::size_t size);

    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_buffer;
    int m_continues = 0;
};

// A fresh self-signed certificate and its private key (EC P-256), PEM.
struct TestKeyPair
{
    std::string certificatePem;
    std::string privateKeyPem;
};
TestKeyPair makeTestKeyPair();

// True when nothing accepts connections on 127.0.0.1:port.
bool portRefuses(int port);

} // namespace httptest
