/*
 * Hands links that ask for a new window to ExternalLinkOpener: createWindow gives the engine a
 * throwaway page, whose first address change is passed on.
 */
#include "WebPage.h"

#include "ExternalLinkOpener.h"

#include <QDebug>

WebPage::WebPage(QObject* parent)
    : QWebEnginePage(parent)
{
}

WebPage::~WebPage()
{
    qDebug() << "~WebPage end";
}

QWebEnginePage* WebPage::createWindow(WebWindowType)
{
    // Never shown: it lives until it knows where the link leads.
    auto* page = new QWebEnginePage(this);
    connect(page, &QWebEnginePage::urlChanged, this, &WebPage::slotUrlChanged);
    return page;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void WebPage::slotUrlChanged(const QUrl& url)
{
    ExternalLinkOpener::open(url);
    QObject* page = sender();
    if (page && page != this) {
        // Disconnecting first keeps a redirect from opening twice; deletion is deferred because
        // the page is still emitting.
        page->disconnect(this);
        page->deleteLater();
    }
}
