/*
 * Works out what the start page shows and does from values passed in, and leaves acting on the
 * answers to the caller. Paths and folder listings come as strings, so renaming and trashing are
 * planned here without changing a file. Rename and trash rules belong together: a project whose
 * folder and root file share a name, as renamedPaths builds it, is the kind that may be trashed as
 * a whole folder.
 */
#include "StartPageRules.h"

#include <QCoreApplication>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocale>
#include <QtGlobal>

namespace startpage {

QStringList moveToEnd(const QStringList& list, const QString& path)
{
    QStringList out;
    for (const QString& entry : list) {
        if (entry != path) {
            out.append(entry);
        }
    }
    out.append(path);
    return out;
}

// 0 is none, 1 some, 2 all, the values of Qt::CheckState. The first test also makes an empty list
// 0, where the comparison below would give 2.
int allCheckState(int checkedRows, int rowCount)
{
    if (checkedRows <= 0) {
        return 0;
    }
    return checkedRows == rowCount ? 2 : 1;
}

int checkAllValue(int checkedRows, int rowCount)
{
    return checkedRows == rowCount ? 0 : 2;
}

RenameCheck checkNewName(const QString& folderName, const QString& newName)
{
    // Tested first, so a name of blanks alone is Empty; the rule below would make it
    // SpecialCharacters.
    if (newName.trimmed().isEmpty()) {
        return RenameCheck::Empty;
    }
    if (folderName == newName) {
        return RenameCheck::SameName;
    }
    // One allowed character that is no blank, or two such ends with
    // anything allowed (blanks too) between them.
    static const QRegularExpression rule(
        QStringLiteral("^(?:[^\\s<>:\"/\\\\|?*\\n\\r]|[^\\s<>:\"/\\\\|?*\\n\\r][^<>:\"/\\\\|?*\\n\\r]*"
                       "[^\\s<>:\"/\\\\|?*\\n\\r])$"));
    // "a b" passes; "a b " fails for its blank at the end and "a:b" for the colon.
    if (!rule.match(newName).hasMatch()) {
        return RenameCheck::SpecialCharacters;
    }
    return RenameCheck::Ok;
}

RenamedPaths renamedPaths(const QString& oldRootFile, const QString& newName)
{
    const QFileInfo root(QDir::fromNativeSeparators(oldRootFile));
    // Two steps up: for /p/Old/Old.nalo the first gives /p/Old, the second /p. The new name New
    // then gives /p/New and /p/New/New.nalo.
    const QString parent = QFileInfo(root.absolutePath()).absolutePath();
    RenamedPaths p;
    p.folder = QDir::toNativeSeparators(parent + QLatin1Char('/') + newName);
    p.rootFile = QDir::toNativeSeparators(parent + QLatin1Char('/') + newName + QLatin1Char('/') + newName +
                                          QStringLiteral(".nalo"));
    return p;
}

QStringList ownProjectEntries(const QString& rootFileName)
{
    return {rootFileName, QStringLiteral("data"), QStringLiteral(".demo")};
}

// Decides how much may go. A folder that holds anything foreign and lies outside the projects
// folder loses only the project's own entries: of A.nalo, data and notes.txt, the notes stay.
TrashPlan trashPlan(const QString& rootFile, const QStringList& folderEntries, const QString& projectsFolder)
{
    const QFileInfo root(QDir::fromNativeSeparators(rootFile));
    const QString folder = root.absolutePath();
    const QString folderName = QFileInfo(folder).fileName();
    const QStringList own = ownProjectEntries(root.fileName());
    bool onlyOwn = true;
    for (const QString& entry : folderEntries) {
        // "." and ".." would count as foreign, so the listing must come without them.
        if (!own.contains(entry)) {
            onlyOwn = false;
            break;
        }
    }
    // completeBaseName cuts only the last suffix, so v1.2.nalo matches a folder v1.2.
    const bool namedLikeProject = !folderName.isEmpty() && folderName == root.completeBaseName();
    const QString projects = QDir::cleanPath(QDir::fromNativeSeparators(projectsFolder));
    const bool inProjects = !projectsFolder.isEmpty() && QDir::cleanPath(QFileInfo(folder).absolutePath()) == projects;
    TrashPlan plan;
    if (namedLikeProject && (onlyOwn || inProjects)) {
        plan.wholeFolder = true;
        plan.paths << QDir::toNativeSeparators(folder);
        return plan;
    }
    for (const QString& entry : own) {
        if (folderEntries.contains(entry)) {
            plan.paths << QDir::toNativeSeparators(folder + QLatin1Char('/') + entry);
        }
    }
    return plan;
}

QSize openingSize(const QSize& saved, const QSize& available)
{
    // One dimension too large is enough to fall back to the minimum. The minimum holds even where
    // less room is available.
    if (!saved.isValid() || available.width() < saved.width() || available.height() < saved.height()) {
        return {kMinimumWidth, kMinimumHeight};
    }
    return saved.expandedTo(QSize(kMinimumWidth, kMinimumHeight));
}

QSize restoredSize()
{
    return {kMinimumWidth, kMinimumHeight};
}

bool inResizeGrip(int x, int y, const QSize& page)
{
    return x >= page.width() - kResizeGrip && x < page.width() && y >= page.height() - kResizeGrip &&
           y < page.height();
}

int centredOffset(int available, int window)
{
    return (available - window) / 2;
}

QString titleText(int major, int minor, int patch)
{
    return QStringLiteral("Nalo Scan ") +
           QStringLiteral("%1.%2.%3").arg(major, 0, 10, QLatin1Char(' ')).arg(minor, 0, 10, QLatin1Char(' '))
               .arg(patch, 0, 10, QLatin1Char(' ')) +
           QStringLiteral(" Tovani");
}

TabView tabView(Tab tab)
{
    TabView v;
    switch (tab) {
    case Tab::Home:
        v.homeContent = true;
        break;
    case Tab::Learn:
        v.learnPage = true;
        v.hideDeleteBar = true;
        break;
    case Tab::Contact:
        v.supportPage = true;
        v.hideDeleteBar = true;
        break;
    }
    return v;
}

// QT_TRANSLATE_NOOP only marks the text: the caller gets the source string and has to translate it
// in the StartPageWidget context. Other states give null.
const char* panelTip(ScannerPanelState state)
{
    switch (state) {
    case NotConnected:
        return QT_TRANSLATE_NOOP("StartPageWidget", "扫描仪未连接");
    case Connected:
        return QT_TRANSLATE_NOOP("StartPageWidget", "扫描仪已连接");
    case Connecting:
        return QT_TRANSLATE_NOOP("StartPageWidget", "扫描仪连接中");
    default:
        return nullptr;
    }
}

PanelView panelView(ScannerPanelState state, bool companion)
{
    PanelView v;
    v.tip = panelTip(state);
    switch (state) {
    case Connected:
        v.icon = ConnectIcon::Connected;
        v.deviceText = true;
        v.wayText = true;
        v.settingsButton = !companion;
        break;
    case Connecting:
        v.icon = ConnectIcon::Loading;
        v.waitLabel = true;
        break;
    default:
        v.icon = ConnectIcon::NotConnected;
        v.pleaseConnect = true;
        break;
    }
    return v;
}

// slowUsb may be null; it is cleared first and set only for USB with a speed read as 0. An unread
// speed gives plain USB, and a mode other than 0 and 1 an empty text.
QString connectionText(int connectMode, bool speedRead, int speedByte, bool* slowUsb)
{
    if (slowUsb != nullptr) {
        *slowUsb = false;
    }
    if (connectMode == 0) {
        if (!speedRead) {
            return QStringLiteral("USB");
        }
        if (speedByte == 0) {
            if (slowUsb != nullptr) {
                *slowUsb = true;
            }
            return QStringLiteral("USB2.0");
        }
        return QStringLiteral("USB3.0");
    }
    if (connectMode == 1) {
        return QStringLiteral("Wi-Fi");
    }
    return QString();
}

bool keepsCalibrationDate(int modelIndex)
{
    switch (modelIndex) {
    case 1: case 2: case 3: case 8: case 14: case 15: case 16: case 19: case 20: case 21: case 22: case 23:
        return true;
    default:
        return false;
    }
}

// Each model here is also in keepsCalibrationDate, but the lists are separate, so a new model has
// to be entered in each that applies.
bool hasCalibratedGyro(int modelIndex)
{
    switch (modelIndex) {
    case 3: case 15: case 16: case 19: case 21: case 22:
        return true;
    default:
        return false;
    }
}

QString calibrationDateText(const QString& deviceText)
{
    // Text after the first eight characters is ignored; a month of 13 makes the date invalid and
    // gives the dashes.
    const QDate date = QDate::fromString(deviceText.left(8), QStringLiteral("yyyyMMdd"));
    const QString text = date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    return text.isEmpty() ? QStringLiteral("--") : text;
}

bool gyroReminderDue(long long now, long long lastCalibration, long long ignoredAt)
{
    return now - lastCalibration > kGyroInterval && now - ignoredAt > kGyroInterval;
}

FirmwarePrompt firmwarePrompt(bool pageVisible, bool promptBusy, bool gyroDialogOpen, bool upgradeDialogShowing)
{
    // Drop wins over Defer: a prompt for a hidden page is not kept even when a dialog is open.
    if (!pageVisible || promptBusy) {
        return FirmwarePrompt::Drop;
    }
    if (gyroDialogOpen || upgradeDialogShowing) {
        return FirmwarePrompt::Defer;
    }
    return FirmwarePrompt::Show;
}

AccelerationChoice chooseAcceleration(const QStringList& supportedGpus, const QString& configuredGpu)
{
    AccelerationChoice c;
    // With no supported GPU, mode 0 is stored even over a configured one. Otherwise a configured
    // GPU leaves the choice at its defaults.
    if (supportedGpus.isEmpty()) {
        c.store = true;
        c.mode = 0;
        return c;
    }
    if (configuredGpu.isEmpty()) {
        c.store = true;
        c.mode = 1;
        c.gpuName = supportedGpus.first();
    }
    return c;
}

const char* accelerationText(int mode)
{
    return mode != 0 ? QT_TRANSLATE_NOOP("StartPageWidget", "GPU加速")
                     : QT_TRANSLATE_NOOP("StartPageWidget", "CPU加速");
}

QString tutorialFile(const QString& folder, const QString& language,
                     const std::function<bool(const QString&)>& exists)
{
    const QString own = QStringLiteral("%1/index-%2.html").arg(folder, language);
    // An empty function would throw when called, so it is tested first. The English page is
    // returned without asking exists.
    if (exists && exists(own)) {
        return own;
    }
    return QStringLiteral("%1/index-en_US.html").arg(folder);
}

QString unscannedNoticeHtml(const QStringList& names)
{
    if (names.isEmpty()) {
        return QString();
    }
    QStringList links;
    for (int i = 0; i < names.size(); ++i) {
        // The link target is the index in names, so a click has to be looked up in the same list.
        // Escaping keeps an ampersand or angle bracket in a name from being read as markup.
        links << QStringLiteral("<a href=\"%1\" style=\"color:#F07878;\">%2</a>").arg(i).arg(names.at(i).toHtmlEscaped());
    }
    return QCoreApplication::translate("StartPageWidget", "尚无扫描的工程（扫描后列入工程）：%1")
        .arg(links.join(QCoreApplication::translate("StartPageWidget", "、")));
}

int handOverImports(const QStringList& rootFiles, const std::function<void(const QString&)>& importDocument)
{
    QStringList handed;
    for (const QString& file : rootFiles) {
        // A list of a, an empty name, b and a again hands over a and b and returns 2.
        if (file.isEmpty() || handed.contains(file)) {
            continue;
        }
        handed << file;
        importDocument(file);
    }
    return handed.size();
}

} // namespace startpage
