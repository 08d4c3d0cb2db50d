/*
 * Sorts a file into a kind by its suffix alone, without opening it, and finds a free name by
 * trying numbered candidates against a caller's test, which the import naming supplies as a list
 * lookup.
 */
#include "ProjectCommandRules.h"

#include <QFileInfo>

namespace nlmain {

ProjectFileKind projectFileKind(const QString& path)
{
    // Just the part after the last dot counts, so "a.nalo.bak" gives "bak" and falls through to
    // None.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("nalo")) {
        return ProjectFileKind::Project;
    }
    if (suffix == QLatin1String("ply") || suffix == QLatin1String("obj") || suffix == QLatin1String("stl")) {
        return ProjectFileKind::Model;
    }
    if (suffix == QLatin1String("kxprj")) {
        return ProjectFileKind::OldProject;
    }
    return ProjectFileKind::None;
}

bool isProjectFile(const QString& path)
{
    return projectFileKind(path) == ProjectFileKind::Project;
}

QString uniqueName(const QString& name, const std::function<bool(const QString&)>& taken, int firstNumber)
{
    QString candidate = name;
    for (int n = firstNumber; taken(candidate); ++n) {
        // Built from name, not from the last candidate: with "part" and "part_(2)" taken the
        // result is "part_(3)", not "part_(2)_(3)". The loop ends only once taken returns false.
        candidate = QStringLiteral("%1_(%2)").arg(name).arg(n);
    }
    return candidate;
}

QString uniqueImportName(const QString& name, const QStringList& existing)
{
    return uniqueName(name, [&existing](const QString& c) { return existing.contains(c, Qt::CaseSensitive); }, 2);
}

} // namespace nlmain
