/*
 * Builds file URLs for the pages under the program's "tutorial" folder and decides which links may
 * go to the browser. Only indexPage() looks at the disk; the other page functions return an
 * address without checking that the file exists.
 */
#include "TutorialPages.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tutorialpages {

namespace {

QUrl localPage(const QString& folder, const QString& file)
{
    return QUrl::fromLocalFile(folderPath(folder) + QLatin1Char('/') + file);
}

// "de_DE" gives "index-de_DE.html".
QString indexFile(const QString& language)
{
    return QStringLiteral("%1-%2.html").arg(QStringLiteral("index"), language);
}

} // namespace

QString folderPath(const QString& folder)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tutorial/") + folder;
}

QUrl indexPage(const QString& folder, const QString& language)
{
    const QString file = indexFile(language);
    if (QFileInfo::exists(folderPath(folder) + QLatin1Char('/') + file)) {
        return localPage(folder, file);
    }
    // The English page is returned unchecked, so loading it can still fail.
    return localPage(folder, indexFile(QStringLiteral("en_US")));
}

QUrl indexPageAsIs(const QString& folder, const QString& language)
{
    return localPage(folder, indexFile(language));
}

QUrl fallbackPage(const QString& language)
{
    // This name joins the language with an underscore, unlike the hyphen of the index pages.
    return localPage(QStringLiteral("startpage"), QStringLiteral("%1_%2.html").arg(QStringLiteral("tutorial"), language));
}

QUrl surveyPage()
{
    return localPage(QStringLiteral("surveys"), QStringLiteral("survey-en_US.html"));
}

bool opensInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host check turns down addresses such as "http:page.html", which have the right scheme
    // but name no server.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace tutorialpages
