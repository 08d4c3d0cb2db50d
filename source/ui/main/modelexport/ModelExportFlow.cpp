/*
 * Runs the export of a model from the save dialog to the closing notice, either one kind or all
 * planned kinds at once. Both exports follow the same path: check the source, ask for a file until
 * the room suffices or the user cancels, check the source again, then write under a progress
 * dialog and report. Writing goes through a Writer taken from the source beforehand, and results
 * come back through shared pointers the task holds as well. Two replaceable functions stand in for
 * the save dialog and the success box in tests.
 */
#include "ModelExportFlow.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "ModelExportSource.h"
#include "NaloUtil.h"
#include "ScanPanelDeviceRules.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <memory>
#include <utility>

namespace modelexport {

namespace {

// Has to equal the context literal in the QT_TRANSLATE_NOOP calls below. That macro only marks the
// text for extraction; the lookup uses this constant, and a mismatch would leave the texts
// untranslated.
const char* const kContext = "ModelExport";

QString text(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

QString exportTitle()
{
    return text(QT_TRANSLATE_NOOP("ModelExport", "导出模型"));
}

QString progressText()
{
    return text(QT_TRANSLATE_NOOP("ModelExport", "处理中……"));
}

// The prompt a test put in place of the save dialog (GUI thread only).
SavePathPrompt& savePathPrompt()
{
    // Empty until a test sets it, and an empty std::function tests as false, which is how
    // askSavePath falls back to the Qt dialog.
    static SavePathPrompt prompt;
    return prompt;
}

// The notice a test put in place of the success box (GUI thread only).
SavedNotice& savedNotice()
{
    static SavedNotice notice;
    return notice;
}

QString askSavePath(QWidget* parent, const QString& path, const QString& filter)
{
    if (const SavePathPrompt& prompt = savePathPrompt()) {
        return prompt(parent, exportTitle(), path, filter);
    }
    return QFileDialog::getSaveFileName(parent, exportTitle(), path, filter);
}

void showShortOfSpace(QWidget* parent)
{
    CommonDialog warning(0, 1, text(QT_TRANSLATE_NOOP("ModelExport", "空间不足")),
                         text(QT_TRANSLATE_NOOP("ModelExport", "当前路径空间不足，请选择其他路径导出")), QString(),
                         text(QT_TRANSLATE_NOOP("ModelExport", "确定")), QString(), parent);
    warning.setWindowFlag(Qt::Window, true);
    warning.exec();
}

void showExportFailed()
{
    CommonDialog dialog(0, 3, text(QT_TRANSLATE_NOOP("ModelExport", "保存失败")),
                        text(QT_TRANSLATE_NOOP("ModelExport", "模型保存失败")), QString(),
                        text(QT_TRANSLATE_NOOP("ModelExport", "确定")), QString(), nullptr);
    dialog.setWindowFlag(Qt::Window, true);
    dialog.exec();
}

// Remembers the chosen folder and lists the written files by name.
void showExportSucceeded(const QString& chosenPath, const QStringList& writtenPaths)
{
    const QString folder = panelexport::folderOf(chosenPath);
    // Stored before the notice branches, so the folder is remembered with a test notice in place
    // too. It is reached only after a successful export.
    NaloUtil::setLastExportDir(folder);
    QStringList names;
    for (const QString& path : writtenPaths) {
        names << panelexport::fileNameOf(path);
    }
    const QString message = panelexport::exportedMessage(folder, names);
    if (const SavedNotice& notice = savedNotice()) {
        notice(folder, names, message);
        return;
    }
    NaloUtil::showSaveSucceeded(folder, names, message);
}

} // namespace

void setSavePathPrompt(SavePathPrompt prompt)
{
    savePathPrompt() = std::move(prompt);
}

void setSavedNotice(SavedNotice notice)
{
    savedNotice() = std::move(notice);
}

qint64 freeBytesFor(const QString& path)
{
    // Shared with the task, so the number lives as long as either side needs it. It starts at -1
    // and keeps that value when the query throws.
    auto freeBytes = std::make_shared<qint64>(-1);
    NaloUtil::runAndWait([path, freeBytes]() {
        NL_INFO << "thread begin";
        try {
            *freeBytes = scandevice::freeDiskBytes(path);
        } catch (const std::exception& e) {
            // Unknown room: the writers report a full volume themselves.
            NL_ERROR << "free space of " << path << " unknown: " << e.what();
        }
        NL_INFO << "thread end";
        return 0;
    });
    return *freeBytes;
}

QString chooseExportFile(QWidget* parent, const QString& defaultPath, const QString& filter,
                         const std::function<quint64(const QString& chosen)>& neededBytes)
{
    // Ends when the user cancels, when no size function was given, or when the room suffices. Each
    // new round offers defaultPath again, not the path just turned down.
    for (;;) {
        const QString chosen = askSavePath(parent, defaultPath, filter);
        if (chosen.isEmpty() || !neededBytes) {
            return chosen;
        }
        // Worked out anew for each choice, because both callers derive the size from the suffix of
        // the chosen path.
        const quint64 needed = neededBytes(chosen);
        if (!panelexport::isShortOfSpace(freeBytesFor(chosen), needed)) {
            return chosen;
        }
        NL_WARN << "export: too little space for " << needed << " bytes at " << chosen;
        showShortOfSpace(parent);
    }
}

void exportSingle(QWidget* parent, const ModelExportSource& source, panelexport::Kind kind, SpaceCheck check)
{
    if (!source.isAvailable()) {
        return;
    }
    const QString first =
        panelexport::defaultPath(NaloUtil::lastExportDir(), source.name(), panelexport::defaultSuffix(kind));
    std::function<quint64(const QString&)> needed;
    // Without the check needed stays empty, and chooseExportFile then returns the first choice
    // without querying the disk.
    if (check == SpaceCheck::Check) {
        // Holding source by reference is fine because the function is called only inside
        // chooseExportFile, while this call is still running.
        needed = [&source, kind](const QString& chosen) {
            return source.bytesToWrite(panelexport::planOf(kind), panelexport::suffixOf(chosen));
        };
    }
    const QString path = chooseExportFile(parent, first, panelexport::filter(kind), needed);
    // The document may have been closed while the dialogs were up.
    if (path.isEmpty() || !source.isAvailable()) {
        return;
    }
    // Taken on this side and copied into the task, so the task works without touching source.
    const ModelExportSource::Writer writer = source.writer();
    // The writer fills in the path of an image file it wrote beside the model; the task and this
    // function share the string.
    auto image = std::make_shared<QString>();
    const bool ok = NaloUtil::runWithLoopDialog(
        exportTitle(), progressText(),
        [writer, kind, path, image](CommonLoopProcessDialog*) { return writer.write(kind, path, *image); });
    if (!ok) {
        showExportFailed();
        return;
    }
    QStringList written{path};
    // The image is listed in the notice only for a texture export, and only if a path was
    // reported.
    if (kind == panelexport::Kind::Texture && !image->isEmpty()) {
        written << *image;
    }
    showExportSucceeded(path, written);
}

void exportAll(QWidget* parent, const ModelExportSource& source)
{
    if (!source.isAvailable()) {
        return;
    }
    // Fixed before the dialog opens, so the space estimate and the steps written later rest on the
    // same plan.
    const panelexport::Plan plan = source.plan();
    const QString first =
        panelexport::defaultPath(NaloUtil::lastExportDir(), source.name(), panelexport::allDefaultSuffix());
    const QString chosen =
        chooseExportFile(parent, first, panelexport::allFilter(), [&source, &plan](const QString& path) {
            return source.bytesToWrite(plan, panelexport::suffixOf(path));
        });
    if (chosen.isEmpty() || !source.isAvailable()) {
        return;
    }
    // One chosen path yields a file name for each kind. The callback lets the naming rule ask
    // which files already exist on disk.
    const panelexport::AllNames names =
        panelexport::exportAllNames(chosen, [](const QString& p) { return QFileInfo::exists(p); });

    const ModelExportSource::Writer writer = source.writer();
    auto outcome = std::make_shared<panelexport::Outcome>();
    const bool finished = NaloUtil::runWithLoopDialog(
        exportTitle(), progressText(), [writer, plan, names, outcome](CommonLoopProcessDialog*) {
            // Pairs each kind with its plan flag and file name, so that one loop can write them in
            // a fixed order: point cloud, mesh, texture.
            struct Step
            {
                bool planned;
                panelexport::Kind kind;
                QString path;
            };
            const Step steps[] = {
                {plan.pointCloud, panelexport::Kind::PointCloud, names.pointCloud},
                {plan.mesh, panelexport::Kind::Mesh, names.mesh},
                {plan.texture, panelexport::Kind::Texture, names.texture},
            };
            for (const Step& step : steps) {
                if (!step.planned) {
                    continue;
                }
                // Fresh for each step, so an image path from one kind is not listed again with the
                // next.
                QString image;
                const bool ok = writer.write(step.kind, step.path, image);
                QStringList paths{step.path};
                if (!image.isEmpty()) {
                    paths << image;
                }
                // A failed step is recorded and the loop goes on: if the mesh fails, a planned
                // texture is still attempted.
                outcome->record(ok, paths);
            }
            return outcome->succeeded();
        });
    // Any kind that failed (or a task that did not finish) fails the
    // export; the files written stay.
    if (!finished || !outcome->succeeded()) {
        showExportFailed();
        return;
    }
    // The chosen path supplies the folder, while the file names come from the outcome, as the
    // written files are named by exportAllNames.
    showExportSucceeded(chosen, outcome->written);
}

} // namespace modelexport
