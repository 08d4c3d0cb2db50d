#pragma once

#include <QString>
#include <QtGlobal>

// Where a converted project goes and what a conversion result means.
namespace convertrules {

// The projects folder: the configured save folder, by default the first
// application data folder + "/Projects", in native separators.
QString projectsFolder();

// A project name that stays one folder inside the projects folder: not
// empty, not "." or "..", no separator, drive colon or control character.
bool isUsableProjectName(const QString& name);

// Enough room: the free space is known (not negative) and not smaller than
// what the old project holds.
bool hasRoomFor(qint64 freeBytes, qint64 neededBytes);

// Makes the first of base, "base(1)", "base(2)", ... that does not exist yet
// inside projects, with a make-directory that fails when the folder exists,
// so the folder returned was made by this call and is empty. Returns the
// folder and sets name; an empty text when no folder could be made.
QString makeTargetFolder(const QString& projects, const QString& base, QString* name);

// Removes a target folder this run made, with everything in it; only inside
// the projects folder.
bool removeTargetFolder(const QString& projects, const QString& target);

enum class Outcome { Accept, Cancelled, Failed };
Outcome outcomeFor(unsigned int code);

} // namespace convertrules
