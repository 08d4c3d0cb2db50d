/*
 * Plain decisions without widgets or network access, so they depend only on their arguments and
 * the program's folder.
 */
#include "AboutRules.h"

#include <QCoreApplication>

namespace aboutrules {

CheckOutcome checkOutcome(bool replied, const QString& latest, bool newest)
{
    // An empty version counts as no answer whatever newest says: (true, "", true) gives Failed.
    if (!replied || latest.isEmpty()) {
        return CheckOutcome::Failed;
    }
    return newest ? CheckOutcome::UpToDate : CheckOutcome::NewVersion;
}

QString webPage(Page page, const QString& language)
{
    // The match is exact, so "zh_TW" gets the international pages.
    const bool chinese = language == QLatin1String("zh_CN");
    const QString base = chinese ? QStringLiteral("https://www.naloscan.com/zh/") : QStringLiteral("https://www.naloscan.com/en/");
    switch (page) {
    case Page::Agreement:
        return base + QStringLiteral("user-agreement");
    case Page::Privacy:
        return base + QStringLiteral("privacy-policy");
    case Page::Download:
        return base + QStringLiteral("download");
    }
    return base;
}

QString licencePageFile()
{
    return QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(), QStringLiteral("tutorial/licence.html"));
}

} // namespace aboutrules
