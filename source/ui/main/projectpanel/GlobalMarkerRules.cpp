/*
 * Decides what the global-marker page may offer, name, export and delete, without touching its
 * widgets. The functions keep no state between calls: callers pass in scanner state, names or
 * paths and get back a decision or a text. The file checks only read from disk, so the copying or
 * removing is left to the caller. Message texts are kept as source strings and translated when
 * they are asked for.
 */
#include "GlobalMarkerRules.h"

#include "FrameMarkerDatasets.h"
#include "NameRules.h"
#include "UtilConfine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <string>

namespace globalmarker {

bool isMarkerIncapableSeries(int series)
{
    return series == 0x10000 || series == 0x60000 || series == 0x80000;
}

bool newSetEnabled(bool connected, int series)
{
    return connected && !isMarkerIncapableSeries(series);
}

MenuState menuState(bool connected, int series, int source)
{
    MenuState state;
    state.useFramework = connected && !isMarkerIncapableSeries(series);
    // Builds on useFramework, so continuing is never offered where scanning with the framework is
    // not. An unknown model makes the difference: connected, series 0 and source 7 give
    // useFramework true but goOnScan false.
    state.goOnScan = state.useFramework && series != 0 && source == kMarkerScanSource;
    return state;
}

QString proposedExportName(const QString& setName)
{
    QString base;
    for (const QChar c : setName) {
        base += (namerules::isRefusedCharacter(c) || c.category() == QChar::Other_Control) ? QChar('_') : c;
    }
    // Runs after the replacement, so an underscore put in for a refused character ends the
    // stripping.
    while (base.startsWith(QLatin1Char('.'))) {
        base.remove(0, 1);
    }
    if (base.isEmpty()) {
        base = QStringLiteral("framework");
    }
    QString name = base + QStringLiteral(".mkf");
    // The length includes the four characters of ".mkf", so a base of two or more gets the prefix:
    // "ab" gives "ab.mkf", six characters, and becomes "frameab.mkf", while "a" stays "a.mkf". The
    // fallback "framework" already begins with "frame".
    if (name.size() >= 6 && !name.startsWith(QStringLiteral("frame"))) {
        name.prepend(QStringLiteral("frame"));
    }
    return name;
}

QString freeName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    if (!taken(name)) {
        return name;
    }
    // Each number is appended to the original name, not to the last candidate: with "set" and
    // "set(2)" taken the result is "set(3)". The loop has no upper limit and relies on taken()
    // returning false at some point.
    for (int k = 2;; ++k) {
        const QString candidate = QStringLiteral("%1(%2)").arg(name).arg(k);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

QString exportSourceFile(const QString& setFolder)
{
    // The order of the list is the precedence. A directory bearing one of these names is passed
    // over.
    for (const char* file : {kFrameworkFile, kFusedFrameworkFile}) {
        const QString path = setFolder + QLatin1Char('/') + QLatin1String(file);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

bool isPlainId(const QString& guid)
{
    // Compiled once and reused. An id in braces, as QUuid::toString() writes it by default, does
    // not match.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(guid).hasMatch();
}

bool isRemovableSetFolder(const QString& dataFolder, const QString& guid, const QString& folder)
{
    // An empty data folder would make the expected path "/<guid>", directly under the root, so it
    // is refused before any path is built.
    if (dataFolder.isEmpty() || !isPlainId(guid)) {
        return false;
    }
    const QString expected = QDir::cleanPath(dataFolder + QLatin1Char('/') + guid);
    // cleanPath() works on the text alone, folding doubled slashes and ".." without looking at the
    // disk. A link could still lead elsewhere, hence the second check.
    return QDir::cleanPath(folder) == expected
           && util::isPathInside(dataFolder.toStdString(), folder.toStdString());
}

bool isFrameworkFile(const QString& path, QString* why)
{
    AS::FrameMarkerDatasets framework;
    std::string reason;
    // The import serves only as a test; the loaded framework is discarded on return. On success
    // why is left untouched.
    if (framework.Import(QFile::encodeName(path).toStdString(), &reason)) {
        return true;
    }
    if (why != nullptr) {
        *why = QString::fromStdString(reason);
    }
    return false;
}

const char* messageText(Message message)
{
    switch (message) {
    case Message::ImportRefused:
        return QT_TRANSLATE_NOOP("GlobalMarkerPage", "以下文件不是有效的框架点文件，导入失败：%1");
    case Message::ExportFailed:
        return QT_TRANSLATE_NOOP("GlobalMarkerPage", "框架点文件无法写入，导出失败：%1");
    case Message::ExportMissing:
        return QT_TRANSLATE_NOOP("GlobalMarkerPage", "该全局标记点没有框架点文件，导出失败");
    case Message::MoveFailed:
        return QT_TRANSLATE_NOOP("GlobalMarkerPage", "全局标记点复制到全局标记点库时出错，移动失败");
    case Message::ImportFailed:
        return QT_TRANSLATE_NOOP("GlobalMarkerPage", "框架点文件无法复制到全局标记点库，导入失败：%1");
    }
    return "";
}

QString message(Message which, const QString& argument)
{
    // Translated before the argument goes in, because the lookup key is the source text with its
    // "%1". Texts without a placeholder skip arg(), which would otherwise log a warning.
    const QString translated = text(messageText(which));
    return translated.contains(QStringLiteral("%1")) ? translated.arg(argument) : translated;
}

QString text(const char* source)
{
    // Returns the source text itself when no translation is installed for it.
    return QCoreApplication::translate(kContext, source);
}

} // namespace globalmarker
