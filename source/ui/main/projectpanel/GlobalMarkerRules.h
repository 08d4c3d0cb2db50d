#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The rules of the global-marker library page: which scanners can record a
// marker set, which row-menu commands a set offers, the names proposed for
// exported framework files and for sets moved into the library, which
// framework file of a set is exported, and the checks that keep the
// library's file operations inside its folders.
namespace globalmarker {

// Node source of a set recorded by a dedicated marker scan.
constexpr int kMarkerScanSource = 7;

// The file a set keeps its framework in, and the framework a marker-guided
// scan leaves behind.
constexpr const char* kFrameworkFile = "marker_framework.mkf";
constexpr const char* kFusedFrameworkFile = "fuse.mkf";

// The scanner series that cannot record global-marker sets.
bool isMarkerIncapableSeries(int series);

// "新建" is offered while a scanner of a capable series is connected (an
// unknown model, series 0, counts as capable).
bool newSetEnabled(bool connected, int series);

// The row menu's two scanner-bound commands for a set of the given source
// (its property 0x10000008, 0 when absent).
struct MenuState
{
    bool useFramework = false; // "使用框架点扫描"
    bool goOnScan = false;     // "全局标记点继续扫描"
};
MenuState menuState(bool connected, int series, int source);

// The file name proposed when a set is exported: the set's name + ".mkf",
// with "frame" in front when that is at least six characters long and does
// not begin with "frame" already. Characters that cannot stand in a file
// name are replaced by "_", leading dots dropped, and a name left empty
// reads "framework".
QString proposedExportName(const QString& setName);

// name when taken(name) is false, else the first of "name(2)", "name(3)",
// ... that is free.
QString freeName(const QString& name, const std::function<bool(const QString&)>& taken);

// The framework file of a set's folder to export: marker_framework.mkf, else
// fuse.mkf; empty when the folder holds neither.
QString exportSourceFile(const QString& setFolder);

// A sub-project id as the project store makes them (8-4-4-4-12 hex digits).
// Only such an id may name a folder that the library deletes.
bool isPlainId(const QString& guid);

// folder is dataFolder/<guid> for a plain id and lies inside dataFolder once
// links are resolved: the only folders the library removes recursively.
bool isRemovableSetFolder(const QString& dataFolder, const QString& guid, const QString& folder);

// Reads path as a marker framework; false (and the reason in why) when it
// cannot be read or is not one.
bool isFrameworkFile(const QString& path, QString* why = nullptr);

// The messages of the page, as source texts of the translation context
// "GlobalMarkerPage".
enum class Message
{
    ImportRefused, // some chosen files are no marker frameworks (%1: their names)
    ExportFailed,  // the framework file could not be written (%1: the path)
    ExportMissing, // the set holds no framework file
    MoveFailed,    // the set could not be copied into the library
    ImportFailed,  // a framework file could not be copied into a new set (%1: its name)
};
const char* messageText(Message message);
// The translated text, with the argument filled in.
QString message(Message message, const QString& argument = QString());

// The translation context of the page's texts.
constexpr const char* kContext = "GlobalMarkerPage";
QString text(const char* source);

} // namespace globalmarker
