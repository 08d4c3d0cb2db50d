#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Scan-setting files (".scanset"): the scan panel's and the two camera
// panels' settings of one scanner model in one JSON object
//   { "scan_setting": {...}, "cam_setting": {...}, "vision": "v1.0" }.
// The file is read and written through Scansetting.
//
// A file from outside is checked whole before anything is applied: its
// members must be known, of their JSON type and within their ranges, and
// its scanner model code must be that of the connected scanner. A refused
// file applies nothing.
namespace scanset {

// Why a file was refused; None for an accepted file.
enum class Refusal {
    None,
    OtherModel,    // another model code, no scanner connected, or no code
    UnknownMember, // a member the format does not have
    WrongType,     // a member of another JSON type (or a fraction in an integer)
    OutOfRange,    // a value outside its control's range
};

// The result of checking a file's top-level map.
struct Checked
{
    Refusal refusal = Refusal::None;
    QString member;         // the member at fault ("scan_setting/scanAcc")
    QVariantMap scanSetting; // accepted members of "scan_setting" (whole numbers as int)
    QVariantMap camSetting;  // accepted members of "cam_setting"

    bool accepted() const { return refusal == Refusal::None; }
};

// The version written into "vision".
QString formatVersion();

// The model code of a serial number: up to three characters from position 13.
QString modelCode(const QString& serial);

// Whether a file written with the scanner camType may be applied to the
// connected scanner: both at least 14 characters and the same model code
// (exact comparison).
bool sameModel(const QString& camType, const QString& connectedSerial);

// Checks everything in the top-level map of a file (as Scansetting reads it).
// Missing members are allowed (the panels read them as false or 0); "vision"
// is not read. A list member of -1 (no current entry) is accepted and left
// out of the result, so the panel's list stays as it is.
Checked check(const QVariantMap& file, const QString& connectedSerial);

// The top-level map written for the scan panel's settings, the connected
// serial and the camera panels' settings. "scanAcc", "scanMode" and
// "scanObject" are always written: -1 for a list the settings leave out
// (no current entry).
QVariantMap compose(const QVariantMap& scanSettings, const QString& connectedSerial,
                    const QVariantMap& cameraSettings);

// The folder of a chosen file, with its trailing separator; empty for a
// path without one.
QString folderOf(const QString& path);

// Where the main window's scan settings come from and go to.
struct Panels
{
    std::function<QVariantMap()> scanSettings;              // ScanPanel::scanSettings
    std::function<void(QVariantMap&)> cameraSettings;       // colour panel, then depth panel
    std::function<QString()> connectedSerial;               // the scanner's serial, empty without
    std::function<void(const QVariantMap&)> applyScanSettings;   // including the wait for its job
    std::function<void(const QVariantMap&)> applyCameraSettings; // colour panel, then depth panel
};

// The questions and notices of the two flows; the defaults show the
// program's dialogs, tests put their own in.
struct Prompts
{
    // caption, start folder, filter -> chosen path (empty: cancelled)
    std::function<QString(const QString&, const QString&, const QString&)> chooseSaveFile;
    std::function<QString(const QString&, const QString&, const QString&)> chooseOpenFile;
    // folder, file name, text: the "保存成功" box
    std::function<void(const QString&, const QString&, const QString&)> showSaved;
    // title, text: an error box
    std::function<void(const QString&, const QString&)> showError;
    // text: the main window's notice
    std::function<void(const QString&)> showNotice;
};

// The real dialogs, parented to the widget.
Prompts defaultPrompts(QWidget* parent);

// Saves and imports scan-setting files for the main window. It remembers the
// folder of the last file chosen in either direction (memory only).
class ScanSettingFiles
{
public:
    explicit ScanSettingFiles(Prompts prompts);

    // Folder the file dialogs open in: the remembered one, else the
    // downloads folder.
    QString startFolder() const;
    QString rememberedFolder() const { return m_folder; }

    // The save command: asks for a path, writes the file and shows "保存成功"
    // only when it was written, else an error. False when cancelled or failed.
    bool saveInteractive(const Panels& panels);
    // The import command: asks for a file, checks it whole and applies it, or
    // refuses it with a notice and applies nothing. True when applied.
    bool importInteractive(const Panels& panels);

    // The two steps without the file dialog.
    bool saveTo(const QString& path, const Panels& panels);
    Checked importFrom(const QString& path, const Panels& panels);

    // The notice text for a refusal.
    static QString refusalText(Refusal refusal);

private:
    Prompts m_prompts;
    QString m_folder;
};

} // namespace scanset
