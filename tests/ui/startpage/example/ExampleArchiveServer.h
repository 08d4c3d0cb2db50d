#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;

// A one-file HTTP server on 127.0.0.1 for the download tests: every GET is
// answered with the body (or as the mode says), one connection per request.
// It serves a bounded number of requests and then closes new connections.
class ExampleArchiveServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode
    {
        Whole,      // 200 with the whole body, sent in a few chunks
        CutMidBody, // 200 announcing the whole body, closed after half of it
        NotFound,   // 404
        Stall,      // 200 with half of the body, then nothing more
    };

    explicit ExampleArchiveServer(QByteArray body, QObject* parent = nullptr);
    ~ExampleArchiveServer() override;

    bool listen();
    // "http://127.0.0.1:<port>"
    QString base() const;

    void setMode(Mode mode) { m_mode = mode; }
    void setBody(const QByteArray& body) { m_body = body; }
    int requests() const { return m_requests; }
    QByteArray lastPath() const { return m_lastPath; }

private:
    void onNewConnection();

    QTcpServer* m_server;
    QByteArray m_body;
    Mode m_mode = Mode::Whole;
    int m_requests = 0;
    QByteArray m_lastPath;
};
