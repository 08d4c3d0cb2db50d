/*
 * Saves a picture of a widget as a PNG named by time and reports how it went. The caller passes
 * folder, time and prompts to save, which builds the path, makes the folder, writes the image and
 * then calls the notice that fits, if it is set. configuredFolder and defaultPrompts supply the
 * program's usual arguments.
 */
#include "Screenshot.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace screenshot {

namespace {

// The translation context of this file's texts.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(Screenshot)
};

} // namespace

QString timeStamp(const QDateTime& when)
{
    // The month comes first and hours run to 23, so 14:07:09 ends the stamp as 140709.
    return when.toString(QStringLiteral("MMddyyyyhhmmss"));
}

QString filePath(const QString& folder, const QDateTime& when)
{
    // Both values go into one arg call, so a folder name that contains %2 is not itself filled in.
    return QDir::toNativeSeparators(QStringLiteral("%1/%2.png").arg(folder, timeStamp(when)));
}

QString configuredFolder()
{
    return NaloScanConfig::getScreenshotPath(
        QDir::toNativeSeparators(QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0)));
}

Prompts defaultPrompts()
{
    Prompts p;
    p.showSaved = [](const QString& folder, const QString& name, const QString& text) {
        NaloUtil::showSaveSucceeded(folder, QStringList{name}, text);
    };
    p.showError = [](const QString& title, const QString& text) {
        CommonDialog dialog(0, 1, title, text, QString(), Text::tr("确定"), QString(), nullptr);
        dialog.exec();
    };
    return p;
}

QString save(QWidget* widget, const QString& folder, const QDateTime& when, const Prompts& prompts)
{
    const QString path = filePath(folder, when);
    const QFileInfo info(path);
    // mkpath also succeeds for a folder that exists; if it fails, no snapshot is tried.
    const bool written = QDir().mkpath(info.absolutePath()) && NaloUtil::saveWidgetSnapshot(widget, path);
    if (!written) {
        NL_WARN << "Failed to save screenshot to " << path;
        if (prompts.showError) {
            prompts.showError(Text::tr("保存失败"), Text::tr("截图无法保存到 %1").arg(QDir::toNativeSeparators(folder)));
        }
        return QString();
    }
    NL_INFO << "Screenshot saved to " << path;
    if (prompts.showSaved) {
        prompts.showSaved(info.absolutePath(), info.fileName(), Text::tr("截图已保存"));
    }
    return path;
}

} // namespace screenshot
