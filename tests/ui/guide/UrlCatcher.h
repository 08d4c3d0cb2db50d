#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <vector>

// Takes the addresses the program hands to the system's browser or file
// browser for a scheme while it lives.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QString& scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "take");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    std::vector<QUrl> urls;

public slots:
    void take(const QUrl& url) { urls.push_back(url); }

private:
    QString m_scheme;
};
