/*
 * Maps an interface language code to the URL of a help page and passes a chosen URL on to be
 * opened. The language choices compare the code with a few known ones and end in a default, so an
 * unknown or empty code still gets a page. The user manual alone looks at the disk first; the
 * other pages depend on the code or on nothing.
 */
#include "HelpLinks.h"

#include "LogRecord.h"
#include "NaloUtil.h"

#include <QApplication>
#include <QFileInfo>

namespace helplinks {

namespace {

const char kManualSite[] = "https://manual.naloscan.com";
const char kSite[] = "https://www.naloscan.com";
const char kSiteChina[] = "https://www.naloscan.cn";
const char kShortLinks[] = "https://go.naloscan.com";

// The site constants end without a slash, so path has to begin with one.
QUrl at(const char* site, const QString& path)
{
    return QUrl(QString::fromLatin1(site) + path);
}

} // namespace

QString userManualFile(const QString& programFolder, const QString& language)
{
    const QString folder = programFolder + QStringLiteral("/tutorial/usermanual");
    const QString name = QStringLiteral("%1_%2.html").arg(QStringLiteral("tutorial"), language);
    // Both values go into one arg call and are replaced in a single pass, so a folder that itself
    // contains "%2" stays intact.
    return QStringLiteral("%1/%2").arg(folder, name);
}

QUrl onlineUserManual(const QString& language)
{
    if (language == QLatin1String("zh_CN")) {
        return at(kManualSite, QStringLiteral("/zh/Naloscan/Naloscan5tovani"));
    }
    if (language == QLatin1String("ja")) {
        return at(kManualSite, QStringLiteral("/ja/Naloscan/Naloscan5tovani"));
    }
    return at(kManualSite, QStringLiteral("/en/Naloscan/Naloscan5tovani"));
}

QUrl userManual(const QString& programFolder, const QString& language)
{
    const QString file = userManualFile(programFolder, language);
    if (QFileInfo::exists(file)) {
        // fromLocalFile is needed because plain URL parsing would read a drive letter such as "C:"
        // as a scheme.
        return QUrl::fromLocalFile(file);
    }
    return onlineUserManual(language);
}

QUrl videoTutorials()
{
    return at(kSite, QStringLiteral("/pages/naloscan-5-video"));
}

bool videoTutorialsShown(const QString& language)
{
    return language != QLatin1String("zh_CN");
}

QUrl firstUseVideo(const QString& language)
{
    if (language == QLatin1String("zh_CN")) {
        return at(kSiteChina, QStringLiteral("/video/naloscan5tovani-first-use"));
    }
    if (language == QLatin1String("ja")) {
        return at(kSite, QStringLiteral("/video/naloscan5tovani-first-use-ja"));
    }
    if (language == QLatin1String("fr_FR")) {
        return at(kShortLinks, QStringLiteral("/ns5t-first-use-fr"));
    }
    if (language == QLatin1String("it_IT")) {
        return at(kShortLinks, QStringLiteral("/ns5t-first-use-it"));
    }
    if (language == QLatin1String("de_DE")) {
        return at(kShortLinks, QStringLiteral("/ns5t-first-use-de"));
    }
    return at(kShortLinks, QStringLiteral("/ns5t-first-use-en"));
}

QUrl supportPage(const QString& language)
{
    return at(language == QLatin1String("zh_CN") ? kSiteChina : kSite, QStringLiteral("/support/"));
}

QUrl forumPage()
{
    return QUrl(QStringLiteral("https://forum.naloscan.com/"));
}

void open(const QUrl& url)
{
    // activeWindow() is null while no window of the program is active.
    NaloUtil::openWebLink(url, QApplication::activeWindow());
}

} // namespace helplinks
