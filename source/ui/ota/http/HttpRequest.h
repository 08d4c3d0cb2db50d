#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Posts one JSON body at a time and hands back the reply body as a JSON
// object. Lives on the GUI thread. TLS peers are verified; redirects are
// not followed; a compressed reply is decoded by the network layer.
class HttpRequest : public QObject
{
    Q_OBJECT

public:
    explicit HttpRequest(QObject* parent = nullptr);
    ~HttpRequest() override;

    // Starts one POST; false (and nothing sent) while the previous one is
    // unfinished. Every started POST ends in exactly one sigPostReply.
    bool post(const QUrl& url, const QByteArray& body);

signals:
    // The parsed body for HTTP status 200 or 302 with a JSON object body;
    // an empty object for every failure.
    void sigPostReply(QJsonObject reply);

private slots:
    void slotPostReplyFinished();
    // No effect: every failure is handled when the reply finishes.
    void slotPostError(QNetworkReply::NetworkError code);

private:
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
};
