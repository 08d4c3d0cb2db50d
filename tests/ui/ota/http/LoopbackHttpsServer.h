#pragma once

// A small HTTPS server on the loopback interface for the tests of the HTTP
// layer and its users. Its certificate is made when the test runs (openssl
// command); trustServerCertificate() adds it to the process's default TLS
// configuration, so clients verify the peer as they do in the program.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace httptest {

struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    // Both parts are needed for a TLS server. A failed openssl run leaves them null, which is how
    // callers learn of the failure.
    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
};

// A new self-signed certificate for 127.0.0.1.
inline TestCertificate makeLoopbackCertificate()
{
    {
        TestCertificate result;
        // Removed with its files when the function returns, so key and certificate are read into
        // memory before that.
        QTemporaryDir dir;
        const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
        const QString certFile = dir.filePath(QStringLiteral("cert.pem"));
        // Blocks until openssl ends; a command that can't be started also gives a non-zero code.
        // -nodes leaves the key unencrypted, so it loads without a passphrase, and subjectAltName
        // carries the address that clients compare with the host they connect to.
        const int code = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (code != 0) {
            return result;
        }
        QFile keyIn(keyFile);
        QFile certIn(certFile);
        if (keyIn.open(QIODevice::ReadOnly) && certIn.open(QIODevice::ReadOnly)) {
            // The algorithm must match "-newkey ec" above; with another one the key would be null
            // and isValid() false.
            result.key = QSslKey(keyIn.readAll(), QSsl::Ec, QSsl::Pem);
            result.certificate = QSslCertificate(certIn.readAll(), QSsl::Pem);
        }
        return result;
    }
}

// The certificate the servers use, made once per process.
inline const TestCertificate& loopbackCertificate()
{
    static const TestCertificate made = makeLoopbackCertificate();
    return made;
}

// One that is never trusted.
inline const TestCertificate& untrustedCertificate()
{
    // A separate static, so this certificate differs from loopbackCertificate() although both have
    // the same subject.
    static const TestCertificate made = makeLoopbackCertificate();
    return made;
}

// Can be called before every test: a certificate already in the list isn't added again. Returns
// false when none could be made, so fixtures can stop there.
inline bool trustServerCertificate()
{
    const TestCertificate& made = loopbackCertificate();
    if (!made.isValid()) {
        return false;
    }
    // This is a copy, so the addition takes effect only through setDefaultConfiguration() below,
    // and for connections set up afterwards.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!config.caCertificates().contains(made.certificate)) {
        config.addCaCertificate(made.certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    return true;
}

// The request line and header fields of a head (without its blank line)
// into request's method, path and headers (names in lower case).
template <typename Request>
void readRequestHead(const QByteArray& head, Request& request)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes:
    // "POST /x HTTP/1.1" gives method POST and path /x. value() yields an empty array where a part
    // is missing.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
}

class LoopbackHttpsServer : public QTcpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        // Extra fields only; answer() adds Content-Length and Connection itself.
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit LoopbackHttpsServer(const TestCertificate& certificate = loopbackCertificate())
        : m_certificate(certificate)
    {
        // Without a port argument the system picks a free one, which url() reads back, so several
        // servers can run side by side.
        listen(QHostAddress::LocalHost);
    }
    ~LoopbackHttpsServer() override { close(); }

    QString url(const QString& path = QStringLiteral("/software/version/info")) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // Stays in force for later requests until replaced. It is read when answering, so a held
    // request gets the reply set at the time of release().
    void setReply(const Reply& reply) { m_reply = reply; }
    void setJsonReply(int status, const QByteArray& json) { m_reply = Reply{status, json, {}}; }
    // While held, requests are recorded but not answered until release().
    void hold(bool on) { m_hold = on; }
    void release()
    {
        m_hold = false;
        // Works on a copy so that m_held is already empty while the sockets are answered.
        const auto held = m_held;
        m_held.clear();
        for (const QPointer<QSslSocket>& socket : held) {
            // Null if the client went away meanwhile, because a disconnected socket deletes
            // itself.
            if (socket) {
                answer(socket);
            }
        }
    }

    QList<Request> requests;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key must be in place before startServerEncryption(), which begins the
        // handshake.
        socket->setLocalCertificate(m_certificate.certificate);
        socket->setPrivateKey(m_certificate.key);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket]() { onRead(socket); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    // Decrypted bytes may come in pieces, so this returns until the request is whole. With the
    // blank line at offset 100 and a Content-Length of 2, it waits for 100 + 4 + 2 = 106 bytes. A
    // missing length counts as 0.
    void onRead(QSslSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Request request;
        readRequestHead(buffer.left(end), request);
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        // Ends the life of what buffer refers to, so the body is copied out first.
        m_buffers.remove(socket);
        requests.append(request);
        if (m_hold) {
            m_held.append(socket);
        } else {
            answer(socket);
        }
    }

    void answer(QSslSocket* socket)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(m_reply.status) + " Reply\r\n";
        out += "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& header : m_reply.headers) {
            out += header.first + ": " + header.second + "\r\n";
        }
        out += "\r\n" + m_reply.body;
        socket->write(out);
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // the socket.
        socket->disconnectFromHost();
    }

    TestCertificate m_certificate;
    Reply m_reply;
    bool m_hold = false;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QList<QPointer<QSslSocket>> m_held;
};

// A port on the loopback interface where nothing listens.
inline quint16 closedLoopbackPort()
{
    // Its destructor closes the port on return, so a connection to the returned number is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace httptest
