#pragma once

#include "WebPage.h"

#include <QUrl>

// The page of the guide overlay. It shows one local file and nothing else:
// every other navigation, in the page or in a frame of it, is refused
// before anything is asked for, so no other page ever reaches the web
// channel. Links that ask for a new window go to the user's browser as
// WebPage hands them on.
class GuidePage : public WebPage
{
    Q_OBJECT

public:
    GuidePage(const QUrl& allowed, QObject* parent = nullptr);

    QUrl allowedUrl() const { return m_allowed; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_allowed;
};
