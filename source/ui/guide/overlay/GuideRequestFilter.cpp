/*
 * Passes requests for qrc or for files below one folder, and logs and blocks the rest.
 */
#include "GuideRequestFilter.h"

#include "LogRecord.h"

#include <QDir>

GuideRequestFilter::GuideRequestFilter(const QString& pageFolder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_folder(QDir::cleanPath(pageFolder))
{
}

void GuideRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (url.scheme() == QLatin1String("qrc")) {
        return;
    }
    // Cleaning resolves ".." first, and the added slash keeps "/app/guide2/x" from matching
    // "/app/guide".
    if (url.isLocalFile() && QDir::cleanPath(url.toLocalFile()).startsWith(m_folder + QLatin1Char('/'))) {
        return;
    }
    NL_WARN << "guide page: request refused: " << url.toDisplayString();
    info.block(true);
}
