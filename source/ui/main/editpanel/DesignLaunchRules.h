#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Rules of handing the shown model to the separately installed design
// application (action 721): where its installation record is, which file it
// is started from, what the model file is called, which page describes it.
// Kept apart from the edit panel so that they can be checked without a
// display.
namespace designlaunch {

// ---- Installation record

// The key of the record: "SOFTWARE\WOW6432Node\" followed by the vendor key.
QString registryKey(const QString& vendorKey);
// The record's value, holding the application's folder.
QString registryValueName();

// What the record and the executable's file name lead to.
enum class InstallState {
    NotInstalled, // no record (or an empty one)
    Damaged,      // a record, but no usable executable where it points
    Ready,        // executable names an absolute path to a regular, readable, executable file
};
struct Installation
{
    InstallState state = InstallState::NotInstalled;
    QString executable; // set whenever a record exists
};
// location: the record's text (the folder, with or without a trailing
// separator); executableName: the file name inside it, one plain path
// component. A relative folder or an unusable file name counts as damaged.
Installation installationFrom(const QString& location, const QString& executableName);

// ---- The model file

// The model the main view shows, and what gets written for it.
struct ModelKind
{
    bool supported = false; // false: nothing is written
    QString nameSuffix;     // "_pc", "_mesh", "_tex_mesh"
    QString fileSuffix;     // ".asc", ".ply"
    const char* failureLog = ""; // logged when the export fails
};
// By the renderer's data type: 1 point cloud, 2 mesh, 3 textured mesh.
ModelKind modelKindFor(int modelDataType);

// The first free name in folder: stem + nameSuffix + fileSuffix, else
// stem + nameSuffix + "(n)" + fileSuffix with n = 1, 2, ...; exists answers
// for a full path (folder + "/" + candidate).
QString uniqueExportName(const QString& folder, const QString& stem, const ModelKind& kind,
                         const std::function<bool(const QString&)>& exists);

// The sub-project's own data folder: projectFolder/data/guid. False when the
// guid is not one plain path component or the result leaves the project.
bool dataFolderOf(const QString& projectFolder, const QString& guid, QString& folder);

// What the slot needs before it writes anything: the working project is
// current (not the global-marker library), its manager has an open project
// and a current document, the document has a node, the main view a renderer.
struct ModelSource
{
    bool workProjectCurrent = false;
    bool hasManager = false;
    bool hasProject = false;
    bool hasDocument = false;
    bool hasNode = false;
    bool hasRenderer = false;
};
bool modelSourceUsable(const ModelSource& source);

// ---- The description page

// chinesePage for the interface language "zh_CN", internationalPage for any
// other (also before a language was chosen).
QUrl pageForLanguage(const QString& language, const QUrl& chinesePage, const QUrl& internationalPage);

// Opens a page with the desktop's handler. Tests put their own opener in
// place (an empty one restores the desktop's); the previous one is returned.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener setUrlOpener(UrlOpener opener);
bool openPage(const QUrl& url);

// ---- Texts of the two boxes

QString boxTitle();
QString damagedText();
QString descriptionText();
QString learnMoreText();
// The value of the learn-more button (and of the damaged box's OK button).
constexpr int kLearnMoreValue = 0x400;

} // namespace designlaunch
