#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

// The start page's plain rules: window sizes, tabs, the device panel's
// views, the firmware and gyro prompts and the texts chosen from state.
// Widgets only apply what these give.
namespace startpage {

// ---- Recent projects

// The recent list (most recent first) after a path was refused: the path
// moved to the end, the least recent place (added there when missing),
// every other entry in its order.
QStringList moveToEnd(const QStringList& list, const QString& path);

// Check state of the list's select-all boxes: 0 none checked, 2 every row
// (and at least one), 1 some.
int allCheckState(int checkedRows, int rowCount);
// What the select-all box writes into every row: 0 when every row is
// checked already (an empty list included), else 2.
int checkAllValue(int checkedRows, int rowCount);
// View mode of the recent projects: 0 the table, 1 the grid (every start).
constexpr int kTableMode = 0;
constexpr int kGridMode = 1;

// The line under the projects' header that names the recent projects
// without a scan (they get no card until they hold one): rich text with one
// link per project, its href the project's index in names; empty for none.
// Names are escaped.
QString unscannedNoticeHtml(const QStringList& names);

// Hands the companion import's finished projects to the main window's
// document import (each root file once, in order, empty paths skipped);
// returns how many it handed over.
int handOverImports(const QStringList& rootFiles, const std::function<void(const QString&)>& importDocument);

// ---- Renaming a project (its folder "<parent>/<name>" holding the root
// file "<name>.nalo")

enum class RenameCheck
{
    Ok,
    Empty,              // only blanks: refused without a word
    SameName,           // the folder already has that name (case-sensitive)
    SpecialCharacters,  // < > : " / \ | ? * or a line break anywhere, or
                        // a blank at either end
};
RenameCheck checkNewName(const QString& folderName, const QString& newName);
// The folder and root file a rename gives, native separators.
struct RenamedPaths
{
    QString folder;
    QString rootFile;
};
RenamedPaths renamedPaths(const QString& oldRootFile, const QString& newName);

// ---- Deleting a project

// Names of a project folder's entries that belong to the project: the root
// file, its sub-project folder "data" and the example marker ".demo".
QStringList ownProjectEntries(const QString& rootFileName);
// What goes to the trash for a project: its whole folder when that folder
// is the project's own (named like the root file and holding nothing but
// the project's entries, or lying directly in the projects folder under
// the project's name); otherwise only the project's own entries, after the
// user agreed. A root file in a shared folder never takes the folder along.
struct TrashPlan
{
    bool wholeFolder = false;
    // Full paths, native separators: the folder, or the project's entries
    // that exist.
    QStringList paths;
};
TrashPlan trashPlan(const QString& rootFile, const QStringList& folderEntries, const QString& projectsFolder);

// ---- Window

// The smallest size of the page, and the size it opens at when nothing
// usable is saved.
constexpr int kMinimumWidth = 1280;
constexpr int kMinimumHeight = 800;
// Side of the square resize grip at the bottom-right corner.
constexpr int kResizeGrip = 8;

// The size the page opens at: the saved size when the screen's available
// area holds it, else the minimum size.
QSize openingSize(const QSize& saved, const QSize& available);
// The size a restore from the combined maximised and full-screen state
// fixes: never below the minimum.
QSize restoredSize();
// Whether the point lies in the resize grip of a page of that size.
bool inResizeGrip(int x, int y, const QSize& page);
// Centre of an available area for a window of that size (integer halves).
int centredOffset(int available, int window);

// "Nalo Scan 5.6.5 Tovani": the title bar's text with the program's version.
QString titleText(int major, int minor, int patch);

// ---- Tabs of the left column

enum class Tab
{
    Home,
    Learn,
    Contact,
};

// What a tab shows: the home content (device panel, new-project tile and
// projects panel), the learning page and the support page. The delete bar
// is hidden by the learn and contact tabs and left to the project list on
// the home tab.
struct TabView
{
    bool homeContent = false;
    bool learnPage = false;
    bool supportPage = false;
    bool hideDeleteBar = false;
};
TabView tabView(Tab tab);

// ---- Device panel

// The device panel's states (the values the configuration and logs use).
enum ScannerPanelState : int
{
    PanelUnset = 0,
    NotConnected = 3,
    Connected = 4,
    Connecting = 5,
};

// Device series of the companion scanner family.
constexpr int kCompanionSeries = 0xe0000;
// Device type of this edition's own scanner.
constexpr int kEditionDeviceType = 0x200000;

enum class ConnectIcon
{
    NotConnected,
    Connected,
    Loading,
};

// What the device panel shows in a state.
struct PanelView
{
    ConnectIcon icon = ConnectIcon::NotConnected;
    // Untranslated source text of the state line (context StartPageWidget).
    const char* tip = nullptr;
    bool pleaseConnect = false;
    bool waitLabel = false;
    bool deviceText = false;
    bool wayText = false;
    bool settingsButton = false;
};
// companion: the connected scanner belongs to the companion series, which
// gets no settings button.
PanelView panelView(ScannerPanelState state, bool companion);
// The state line's source text for a state; null for a state without one.
const char* panelTip(ScannerPanelState state);

// The connection text of a connected scanner: mode 0 (USB) from the speed
// byte of the device ("USB" when it could not be read), mode 1 "Wi-Fi",
// else empty. slowUsb is set when the link is USB 2.0.
QString connectionText(int connectMode, bool speedRead, int speedByte, bool* slowUsb);

// Model indexes whose device keeps a calibration date, and those with a
// gyro that needs periodic calibration.
bool keepsCalibrationDate(int modelIndex);
bool hasCalibratedGyro(int modelIndex);

// The calibration date of the device's text ("yyyyMMdd..."), in the
// locale's short date format; "--" when empty or unreadable.
QString calibrationDateText(const QString& deviceText);

// ---- Prompts after a connection

// Seconds after which a gyro calibration, or the user's "ignore", is due
// again: 30 days.
constexpr long long kGyroInterval = 30LL * 24 * 3600;
// Whether the gyro reminder shows: both the last calibration and the last
// "ignore" lie more than 30 days back.
bool gyroReminderDue(long long now, long long lastCalibration, long long ignoredAt);

enum class FirmwarePrompt
{
    // The result is dropped (page hidden, or another prompt is up).
    Drop,
    // Kept and shown once the gyro or upgrade dialog has closed.
    Defer,
    // Shown now.
    Show,
};
FirmwarePrompt firmwarePrompt(bool pageVisible, bool promptBusy, bool gyroDialogOpen, bool upgradeDialogShowing);

// ---- Acceleration

// The acceleration stored at start-up: with supported graphics processors
// and no configured one, mode 1 and the first; without any, mode 0 and no
// name. A configured name changes nothing.
struct AccelerationChoice
{
    bool store = false;
    int mode = 0;
    QString gpuName;
};
AccelerationChoice chooseAcceleration(const QStringList& supportedGpus, const QString& configuredGpu);
// The status bar's suffix source text for a stored mode.
const char* accelerationText(int mode);

// ---- Local pages

// "<folder>/index-<language>.html", or the en_US page when that file does
// not exist.
QString tutorialFile(const QString& folder, const QString& language,
                     const std::function<bool(const QString&)>& exists);

} // namespace startpage
