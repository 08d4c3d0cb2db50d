#pragma once

#include <QDialog>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace nl { class NaloProject; }
class QObject;
class QWidget;
class CommonProcessDialog;
class CommonLoopProcessDialog;

namespace naloutil_detail {
// Keeps the task parameter of asyncProcessing out of template deduction, so
// that a lambda can be passed where a std::function is expected.
template <typename T>
struct Identity
{
    using type = T;
};
} // namespace naloutil_detail

// Static helpers over Qt types: long work behind a modal dialog, project
// folders and file operations, and the small text, number and interface
// helpers of the user interface. No instances.
class NaloUtil
{
public:
    NaloUtil() = delete;

    // ---- Long work behind a modal dialog (call on the GUI thread) ----

    // Runs task(dialog) on the global thread pool while the GUI thread waits
    // in dialog->exec(). The task starts 200 ms after the job is picked up;
    // the dialog is accepted 100 ms after the task has ended. Returns the
    // task's result; a task that throws (anything) counts as a failure and
    // the call returns false. The caller keeps ownership of the dialog.
    template <typename Dialog>
    static bool asyncProcessing(Dialog* dialog,
                                std::function<bool(typename naloutil_detail::Identity<Dialog>::type*)> task)
    {
        static_assert(std::is_base_of<QDialog, Dialog>::value, "the dialog must be a QDialog");
        return runBehindDialog(dialog, [task, dialog]() { return task(dialog); });
    }

    // Same, behind a value progress dialog (no buttons, no close button)
    // that this call creates and deletes.
    static bool asyncProcessing(const QString& title, const QString& text,
                                std::function<bool(CommonProcessDialog*)> task,
                                QWidget* parent = nullptr);

    // Same, behind an endless progress dialog parented to the main window.
    static bool runWithLoopDialog(const QString& title, const QString& text,
                                  std::function<bool(CommonLoopProcessDialog*)> task);

    // Runs task on the global thread pool while a local event loop keeps
    // handling every kind of event; returns the task's result. An exception
    // of the task is logged and thrown again here, to the caller.
    static int runAndWait(std::function<int()> task);

    // ---- Projects, files and folders ----

    // First free folder name among base, "base(1)", "base(2)", ... in the
    // project save folder; creates that folder and returns the name. Returns
    // an empty text when base is not a plain folder name (empty, ".", "..",
    // a separator or a control character) or when the folder cannot be made.
    static QString uniqueProjectName(const QString& base);
    // Makes the first of base, "base(1)", "base(2)", ... that does not exist
    // yet inside folder, with a make-directory that fails when the entry
    // exists: the folder made belongs to this call alone and is empty, and a
    // name another caller takes meanwhile is passed over. Returns the name
    // made; an empty text when folder is empty, base is not a plain folder
    // name, a folder cannot be made (folder itself is not created) or no name
    // up to "base(100000)" is free.
    static QString makeFreeFolder(const QString& folder, const QString& base);
    // "Project" + MMddyyyyhhmmss of now, waiting 500 ms while that folder
    // exists in the project save folder; creates the folder. Empty when the
    // folder cannot be made.
    static QString datedProjectName();
    // Project paths listed by the previous major version in
    // ~/NaloScanData/project/project.ini (every key ending in "path").
    static QStringList getProject4List();

    // Copies the entries of source into target (created when missing).
    // Without recursive, a sub-folder is a failed entry. Stops at the first
    // failed entry; an existing target file is replaced only by a complete
    // copy and is kept when the copy fails. False when any entry failed,
    // in a sub-folder too.
    static bool copyDirectory(const QString& source, const QString& target, bool recursive);
    // Copies the whole tree of source into target; existing files of the
    // top folder are replaced only with overwrite (always in sub-folders).
    // Stops with false at the first failure.
    static bool copyDirectoryTree(const QDir& source, const QDir& target, bool overwrite);
    // Moves the entries of source into target as copyDirectory copies them,
    // then deletes source. When an entry failed, source keeps every entry
    // that was not moved and the result is false.
    static bool moveDirectory(const QString& source, const QString& target, bool recursive);
    // Deletes the folder with everything in it (symbolic links are removed,
    // not followed). False for an empty path.
    static bool removeDirectory(const QString& path);
    // Bytes of all files below the folder; hidden entries and symbolic links
    // are not counted.
    static qint64 directorySize(const QString& path);
    // Free bytes available on the volume holding path (-1 when unknown).
    static qint64 freeDiskBytes(const QString& path);
    // MD5 of the whole file as 32 lower-case hex digits; empty when the file
    // cannot be opened or a read fails.
    static QString fileMd5(const QString& path);
    static bool isPathWritable(const QString& path);
    // True for a null project or one without child nodes.
    static bool isProjectEmpty(const std::shared_ptr<nl::NaloProject>& project);
    // A direct child of project (not null) is named exactly name (UTF-8 bytes).
    static bool projectHasSubProjectNamed(const std::shared_ptr<nl::NaloProject>& project, const QString& name);

    // ---- Text, numbers and versions ----

    // "1.50GB", "1.00KB", "1024B" ...
    static QString formatFileSize(qint64 bytes);
    // "mm:ss", or "hh:mm:ss" from one hour on.
    static QString formatDuration(quint64 seconds);
    // " %1分钟" (rounded minutes, at most 99) or ",不足1分钟", translated.
    static QString remainingTimeText(int seconds);
    // 1 when a is newer, 2 when b is newer, 0 when equal; missing trailing
    // fields read as 0 ("1.2" equals "1.2.0"); -1 when either text is empty.
    static int compareVersion(const QString& a, const QString& b, const QString& separator);
    // compareVersion after removing every lower-case "v", separator ".".
    static int compareVersionText(const std::string& a, const std::string& b);
    // True when version is the same as or newer than required.
    static bool isVersionAtLeast(const QString& required, const QString& version, const QString& separator);
    // Reads a decimal number whose separator may be "." or the decimal point
    // of the process locale. Text that holds no number, or a number beyond
    // float, gives 0 and *ok = false; it never throws.
    static float toFloat(const std::string& text, bool* ok = nullptr);
    // Leading integer of the text (white space skipped); 0 when none.
    static int toInt(const std::string& text);

    // ---- Process-wide texts (GUI thread) ----

    static QString& appStyleSheet();
    static void setAppStyleSheet(const QString& text);
    static QString lastExportDir();
    static void setLastExportDir(const QString& folder);

    // ---- System and interface ----

    // Asks the desktop session (D-Bus screen-saver inhibit) to keep the
    // system and display awake; off ends the request. Does nothing without
    // a session bus.
    static void keepSystemAwake(bool on);
    // Installed physical memory in bytes; 0 when unknown.
    static double totalPhysicalMemory();
    // Clears Qt::WA_UnderMouse of the widget and of all its children.
    static void clearUnderMouse(QWidget* widget);
    // "<program>/tutorial/connecttutorial/connect-<language>.html", or the
    // en_US page when that file is missing.
    static QString connectTutorialPath();
    static void showConnectTutorial();
    // Opens the folder in the file manager with the named files selected
    // (those that exist); nothing when the folder does not exist.
    static void showInFolder(const QString& folder, const QStringList& fileNames);
    // Without names opens the folder, else as showInFolder.
    static void openFolderOrFiles(const QString& folder, const QStringList& fileNames);
    // Debug lines "<indent><class> : <object name>" for the object tree.
    static void dumpStructure(const QObject* object, int indent = 0);
    // Whether the start page compares the companion device's firmware.
    static bool companionFirmwareCheckEnabled();
    // Opens a web or local link in the user's browser. When nothing opens it
    // (no browser), a box says so and shows the address, with a button that
    // copies it. True when the link was handed on.
    static bool openWebLink(const QUrl& url, QWidget* parent = nullptr);
    // The box's text for a link that could not be opened.
    static QString unopenedLinkText(const QUrl& url);
    // The modal "保存成功" box with the buttons "确定" and "打开文件夹".
    static void showSaveSucceeded(const QString& folder, const QStringList& fileNames, const QString& message);
    // Renders the widget and saves it; the format follows the suffix.
    static bool saveWidgetSnapshot(QWidget* widget, const QString& path);

private:
    static bool runBehindDialog(QDialog* dialog, std::function<bool()> job);
};
