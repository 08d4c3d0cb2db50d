#pragma once

#include <QWebEnginePage>

// The web page of the start page's local pages. A link that asks for a new
// window or tab is not shown in the program: its address goes to the
// user's browser (ExternalLinkOpener, http and https only).
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QObject* parent = nullptr);
    ~WebPage() override;

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

public slots:
    // From a page made by createWindow: its first address is opened
    // outside, and the page is dropped.
    void slotUrlChanged(const QUrl& url);
};
