#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The plain rules of the project commands: which files open and how, and
// the names given to imported models and marker frameworks.
namespace nlmain {

// What openDocument makes of a file, by its suffix compared without regard
// to case.
enum class ProjectFileKind
{
    None,       // nothing is opened
    Project,    // "nalo": a project of this program
    Model,      // "ply", "obj", "stl": loaded into a new project
    OldProject, // "kxprj": converted first, then opened
};
ProjectFileKind projectFileKind(const QString& path);

// A project file of this program: the files the project check runs on
// before any open, whatever the case of their suffix.
bool isProjectFile(const QString& path);

// name when taken(name) is false; else name + "_(n)" with the first n from
// firstNumber on that taken refuses.
QString uniqueName(const QString& name, const std::function<bool(const QString&)>& taken, int firstNumber);
// The name of an imported model: compared exactly with the names the
// project held before the import, numbered from 2 (part, part_(2), ...).
QString uniqueImportName(const QString& name, const QStringList& existing);

} // namespace nlmain
