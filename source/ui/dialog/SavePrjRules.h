#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

// The rules of the save-project dialog, without a widget.
namespace prjdialog {

// Why a project name cannot be used.
enum class NameProblem
{
    None,
    Empty,        // nothing but white space
    BadCharacter, // a refused character, a line break, or white space at an end
    FolderExists, // the location already has a folder of that name
};

// A name that may become a project folder: one character that is neither
// white space nor refused, or several characters without refused characters
// and line breaks whose first and last are not white space; "." and ".."
// never name a new folder.
bool isValidName(const QString& name);
// The problem of the typed name (trimmed) in the location.
NameProblem checkName(const QString& typed, const QString& location);

// "Project" followed by the time as MMddyyyyhhmmss.
QString defaultName(const QDateTime& now);
// defaultName, numbered "_(2)", "_(3)"... while the location already has a
// folder of that name, so that a proposal never names an existing project.
QString freeDefaultName(const QString& location, const QDateTime& now);
// The folder new projects go into: common/savePath, else "Projects" in the
// first application-data folder, in native separators.
QString defaultLocation();
// "<location>/<name>".
QString projectPath(const QString& location, const QString& name);

// Scan types of the scan-mode combo: index 0 marker scan (1), 1 feature
// scan (2).
int scanTypeOfModeIndex(int index);
// The pattern ids the pattern combo offers for a scan type when the device
// has parameter maps for available: 0 and 4 always, 1 and 3 for marker
// scans only; 2 never.
QList<int> offeredPatterns(int scanType, const QVector<int>& available);

} // namespace prjdialog
