// Desktop and interface actions: file manager, tutorial page, keep-awake,
// the save-succeeded box and widget helpers.
#include "NaloUtil.h"

#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NlImageTextButton.h"
#include "NlMessageBox.h"
#include "NlNormalButton.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

namespace {

// Limit in milliseconds for each blocking D-Bus call below; the calling thread stands still until
// the reply or this timeout comes.
constexpr int kDbusTimeoutMs = 3000;

// Cookie of the screen-saver inhibit while the system is kept awake.
bool g_awake = false;
// Means something only while g_awake is true; the flag, not a non-zero cookie, tells whether an
// inhibit is held.
quint32 g_awakeCookie = 0;

// Opens one of our own local files or folders with the desktop's handler.
void openLocal(const QString& path)
{
    // A relative path is resolved against the working folder first, since the URL needs a full
    // path. The result of openUrl is dropped, so a failure goes unnoticed by the caller.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// Asks the file manager of the session to show the items selected.
bool showItemsInFileManager(const QStringList& uris)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects two arguments, the URI list and a startup id; the id is sent even though
    // there is none, or the call would not match the method's signature.
    call << uris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDbusTimeoutMs);
    // A missing service or a timeout comes back as an error message, not as a reply, so both give
    // false and showInFolder falls back to opening the folder.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Only builds the message; the caller appends the arguments and sends it.
QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

// Calls are not counted: after two calls with true, one call with false releases the inhibit. A
// failed Inhibit leaves g_awake false, so the next call with true tries again.
void NaloUtil::keepSystemAwake(bool on)
{
    if (on == g_awake) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (on) {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << QStringLiteral("Scanning");
        const QDBusMessage reply = bus.call(call, QDBus::Block, kDbusTimeoutMs);
        // The argument list is tested before first(), which must not be called on an empty list.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            g_awakeCookie = reply.arguments().first().toUInt();
            g_awake = true;
        } else {
            NL_INFO << "keepSystemAwake: no screen-saver inhibit available";
        }
    } else {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        // The service finds the inhibit to release by this cookie. The reply is not looked at: the
        // state is cleared either way, so a later call with true asks for a new one.
        call << g_awakeCookie;
        bus.call(call, QDBus::Block, kDbusTimeoutMs);
        g_awake = false;
        g_awakeCookie = 0;
    }
}

// Bytes of installed memory, or 0.0 when sysconf cannot tell (it returns -1). The factors are
// widened before multiplying so that a narrow long cannot overflow: 4194304 pages of 4096 bytes
// give 17179869184.
double NaloUtil::totalPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0.0;
    }
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

// Qt sets this flag when the pointer enters and drops it on leaving; a widget that misses the
// leave event keeps its hover look. findChildren searches the whole subtree, so nested widgets are
// reset too.
void NaloUtil::clearUnderMouse(QWidget* widget)
{
    if (!widget) {
        return;
    }
    widget->setAttribute(Qt::WA_UnderMouse, false);
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->setAttribute(Qt::WA_UnderMouse, false);
    }
}

QString NaloUtil::connectTutorialPath()
{
    const QString pattern = QStringLiteral("%1/tutorial/connecttutorial/%2");
    const QString appDir = QCoreApplication::applicationDirPath();
    // Both values go into one arg() call, so a percent sign in the program's path is not taken for
    // a placeholder. Language de_DE gives connect-de_DE.html; without such a page the en_US one is
    // returned, unchecked.
    const QString page =
        pattern.arg(appDir, QStringLiteral("connect-") + LanguageMgr::currentLanguage() + QStringLiteral(".html"));
    if (QFileInfo::exists(page)) {
        return page;
    }
    return pattern.arg(appDir, QStringLiteral("connect-en_US.html"));
}

void NaloUtil::showConnectTutorial()
{
    openLocal(connectTutorialPath());
}

// Names that no longer exist are skipped. If none is left, or the file manager does not answer the
// request, the folder itself is opened with nothing selected.
void NaloUtil::showInFolder(const QString& folder, const QStringList& fileNames)
{
    const QFileInfo dir(folder);
    if (!dir.isDir()) {
        return;
    }
    const QDir base(dir.absoluteFilePath());
    QStringList uris;
    for (const QString& name : fileNames) {
        const QFileInfo item(base.filePath(name));
        if (item.exists()) {
            // The D-Bus method takes URIs, not paths, so special characters are percent-encoded:
            // "a b" becomes "a%20b".
            uris.append(QUrl::fromLocalFile(item.absoluteFilePath()).toString(QUrl::FullyEncoded));
        }
    }
    if (!uris.isEmpty() && showItemsInFileManager(uris)) {
        return;
    }
    openLocal(base.absolutePath());
}

void NaloUtil::openFolderOrFiles(const QString& folder, const QStringList& fileNames)
{
    if (fileNames.isEmpty()) {
        openLocal(folder);
    } else {
        showInFolder(folder, fileNames);
    }
}

// Prints depth first, each level 4 spaces further in. A negative indent counts as 0, because it is
// used as a string length.
void NaloUtil::dumpStructure(const QObject* object, int indent)
{
    if (!object) {
        return;
    }
    qDebug().noquote() << QStringLiteral("%1%2 : %3")
                              .arg(QString(qMax(indent, 0), QLatin1Char(' ')),
                                   QString::fromLatin1(object->metaObject()->className()), object->objectName());
    for (const QObject* child : object->children()) {
        dumpStructure(child, indent + 4);
    }
}

bool NaloUtil::companionFirmwareCheckEnabled()
{
    return false;
}

QString NaloUtil::unopenedLinkText(const QUrl& url)
{
    return QObject::tr("没有浏览器可以打开此链接，\n请将以下地址复制到浏览器中打开：") + QStringLiteral("\n")
           + url.toDisplayString();
}

// Returns true once the desktop has accepted the link. Otherwise it blocks in the message box and
// returns false, even if the user copied the address.
bool NaloUtil::openWebLink(const QUrl& url, QWidget* parent)
{
    NL_INFO << "Open " << url.toString();
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    NL_WARN << "link not opened (no browser): " << url.toString();
    NlMessageBox box(QObject::tr("无法打开链接"), unopenedLinkText(url), 2, 0, parent);
    // The buttons are children of the box on the stack and are destroyed with it. The 2 given for
    // this button is what exec() is compared with below.
    auto* copyButton = new NlNormalButton(QObject::tr("复制地址"), &box);
    box.addButtonWidget(copyButton, 2);
    auto* okButton = new NlNormalButton(QObject::tr("确定"), &box);
    box.addButtonWidget(okButton, 1);
    if (box.exec() == 2) {
        QGuiApplication::clipboard()->setText(url.toString());
    }
    return false;
}

void NaloUtil::showSaveSucceeded(const QString& folder, const QStringList& fileNames, const QString& message)
{
    NlMessageBox box(QObject::tr("保存成功"), QString(), message, 0, 0, 0, nullptr);
    auto* openButton = new NlImageTextButton(QObject::tr("打开文件夹"),
                                             QStringLiteral(":/res/icon/button/icon_export_file.svg"), &box);
    box.addButtonWidget(openButton, 2);
    auto* okButton = new NlNormalButton(QObject::tr("确定"), &box);
    box.addButtonWidget(okButton, 1);
    if (box.exec() == 2) {
        openFolderOrFiles(folder, fileNames);
    }
}

// The image format follows from the suffix of path; false also when the file cannot be written or
// the suffix is unknown.
bool NaloUtil::saveWidgetSnapshot(QWidget* widget, const QString& path)
{
    if (!widget) {
        return false;
    }
    return widget->grab().save(path);
}
