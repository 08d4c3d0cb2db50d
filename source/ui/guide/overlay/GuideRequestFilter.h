#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Lets the guide page ask only for its own files (the folder it lies in)
// and the web channel script built into Qt; anything else, remote or
// elsewhere on the disk, is blocked before it is asked for.
class GuideRequestFilter : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    GuideRequestFilter(const QString& pageFolder, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QString m_folder;
};
