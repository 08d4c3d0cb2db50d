/*
 * Lets the main frame load one local file and logs and refuses other navigations.
 */
#include "GuidePage.h"

#include "LogRecord.h"

GuidePage::GuidePage(const QUrl& allowed, QObject* parent)
    : WebPage(parent)
    , m_allowed(allowed.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery))
{
}

bool GuidePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Both sides are compared without query and fragment, so "guide.html?a=1#b" still counts as
    // "guide.html".
    const bool local = isMainFrame && url.isLocalFile()
                       && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == m_allowed;
    if (!local) {
        NL_WARN << "guide page: navigation refused: " << url.toDisplayString();
        return false;
    }
    return WebPage::acceptNavigationRequest(url, type, isMainFrame);
}
