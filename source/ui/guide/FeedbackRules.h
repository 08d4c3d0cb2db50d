#pragma once

#include <QString>
#include <QStringList>

// The rules of the feedback form that need no widget: the mail's body, the
// contact address check, the pictures' count and the log files sent along.
namespace feedbackrules {

// At most this many pictures go with a report.
constexpr int kMaxPictures = 3;

// The mail's subject.
QString subject();

// The mail's body: the text, an empty line, "Email:" with the address and
// "Version:" with the version; without text the last two lines only. Text
// and address are taken as they stand; no line break ends the body.
QString body(const QString& text, const QString& email, const QString& version);

// The contact address: letters, digits, hyphens and underscores before the
// at sign, a domain of such labels with at least one dot.
bool isValidEmail(const QString& email);

// The program's version as the report gives it: "V5.6.5.216".
QString versionText();

// The program's log folder: the first per-user configuration folder and
// "/logs".
QString logFolder();

// Every plain file of the folder (no folders, no hidden files), absolute
// paths in the folder's own order; none for an empty or missing folder.
QStringList logFiles(const QString& folder);

} // namespace feedbackrules
