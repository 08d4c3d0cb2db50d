/*
 * Composes the subject, body and version text of a feedback mail, tests the contact address and
 * collects the log file paths, in free functions that need no set-up or call order.
 */
#include "FeedbackRules.h"

#include "BuildInfo.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace feedbackrules {

QString subject()
{
    return QStringLiteral("Nalo Scan Win Feedback");
}

QString body(const QString& text, const QString& email, const QString& version)
{
    const QString tail = QStringLiteral("Email:") + email + QStringLiteral("\nVersion:") + version;
    return text.isEmpty() ? tail : text + QStringLiteral("\n\n") + tail;
}

bool isValidEmail(const QString& email)
{
    // Anchored at the very end: "$" alone would let a final line break pass.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$")));
    return !email.isEmpty() && pattern.match(email).hasMatch();
}

QString versionText()
{
    return QStringLiteral("V%1.%2.%3.%4")
        .arg(nl::kVersionMajor)
        .arg(nl::kVersionMinor)
        .arg(nl::kVersionPatch)
        .arg(nl::kVersionBuild);
}

QString logFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    return (locations.isEmpty() ? QString() : locations.first()) + QStringLiteral("/logs");
}

QStringList logFiles(const QString& folder)
{
    QStringList files;
    // QDir takes an empty path as the current directory, so without this test the files of
    // whatever folder the program runs in would be listed.
    if (folder.isEmpty()) {
        return files;
    }
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::NoSort)) {
        files << info.absoluteFilePath();
    }
    return files;
}

} // namespace feedbackrules
