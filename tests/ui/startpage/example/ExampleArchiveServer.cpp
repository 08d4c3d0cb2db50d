#include "ExampleArchiveServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int kMaxRequests = 16;

} // namespace

ExampleArchiveServer::ExampleArchiveServer(QByteArray body, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_body(std::move(body))
{
    connect(m_server, &QTcpServer::newConnection, this, &ExampleArchiveServer::onNewConnection);
}

ExampleArchiveServer::~ExampleArchiveServer() = default;

bool ExampleArchiveServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString ExampleArchiveServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void ExampleArchiveServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_requests >= kMaxRequests) {
            socket->abort();
            continue;
        }
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request]() {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            ++m_requests;
            m_lastPath = request->split(' ').value(1);
            if (m_mode == Mode::NotFound) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\n\r\n");
            const int sent = m_mode == Mode::Whole ? m_body.size() : m_body.size() / 2;
            const int chunk = std::max(1, m_body.size() / 4);
            for (int at = 0; at < sent; at += chunk) {
                socket->write(m_body.mid(at, std::min(chunk, sent - at)));
                socket->flush();
            }
            if (m_mode != Mode::Stall) {
                socket->disconnectFromHost();
            }
        });
    }
}
