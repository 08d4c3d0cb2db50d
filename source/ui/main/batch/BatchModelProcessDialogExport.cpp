// The export of all processed models of a finished batch.
#include "BatchModelProcessDialog.h"

#include "BatchExportType.h"
#include "BatchRules.h"
#include "CommonProcessDialog.h"
#include "LogRecord.h"
#include "ModelExportFlow.h"
#include "ModelExportSource.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "AppContext.h"
#include "PanelExportRules.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

// Runs the export in a fixed order: ask for type and folder, check the space, write the files,
// report the outcome. The space check and the writing both start from liveResults() and admit a
// part only if its step succeeded and the document still holds its data. The writing itself runs
// in a task that works from copied jobs, not from the dialog's results, and hands progress texts
// back through queued calls. The prompts are one static object shared by all dialogs, which
// replaces the interactive questions where a member is set.
BatchModelProcessDialog::ExportPrompts& exportPrompts()
{
    static BatchModelProcessDialog::ExportPrompts prompts;
    return prompts;
}

// One model to write: what its successes and data allow, and its writer.
struct ExportJob
{
    // Base for the file names and the progress text of this model.
    QString name;
    bool pointCloud = false;
    bool mesh = false;
    bool texture = false;
    // Copied out of the ModelExportSource, which lives only for one pass of the collecting loop,
    // so the task needs neither the source nor the result entry.
    ModelExportSource::Writer writer;
};

} // namespace

void BatchModelProcessDialog::setExportPrompts(ExportPrompts prompts)
{
    // Replaces all three members together, so a member left empty in the new set returns to the
    // dialog's own question.
    exportPrompts() = std::move(prompts);
}

std::vector<BatchModelProcessDialog::Result> BatchModelProcessDialog::liveResults() const
{
    std::vector<Result> live;
    for (const Result& r : m_results) {
        // The QPointer turns null once the document is destroyed. m_results itself stays as it is,
        // so that exportModels can tell from the sizes that a document was lost.
        if (r.document) {
            live.push_back(r);
        }
    }
    return live;
}

void BatchModelProcessDialog::slotExportModel()
{
    if (appctx::currentProjectManager() == nullptr) {
        return;
    }
    const ExportPrompts& prompts = exportPrompts();
    const int type = prompts.chooseType ? prompts.chooseType() : batchexport::askExportType();
    if (type < 0) {
        return;
    }
    const QString suffix = batchrules::exportSuffix(type);
    const QString caption = tr("导出模型");
    const QString folder =
        prompts.chooseFolder
            ? prompts.chooseFolder(this, caption, NaloUtil::lastExportDir())
            : QFileDialog::getExistingDirectory(this, caption, NaloUtil::lastExportDir(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        return;
    }
    if (!hasEnoughSpace(folder, suffix)) {
        NlMessageBox::warning(nullptr, tr("空间不足"), tr("当前路径空间不足，请选择其他路径导出"), QMessageBox::Ok);
        return;
    }
    // Remembered only after the space check, so a cancelled choice or a folder that is too full
    // does not become the next starting folder.
    NaloUtil::setLastExportDir(folder);
    // The task joins folder and file name directly, so the separator must be there: "D:/out"
    // becomes "D:/out/", while "D:/" stays unchanged.
    const QString target = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList fileNames;
    if (exportModels(target, suffix, fileNames)) {
        const QString message = panelexport::exportedMessage(target, fileNames);
        if (prompts.savedNotice) {
            prompts.savedNotice(target, fileNames, message);
        } else {
            NaloUtil::showSaveSucceeded(target, fileNames, message);
        }
    } else {
        NlMessageBox::information(nullptr, tr("保存失败"), tr("模型保存失败"), QMessageBox::Ok);
    }
}

bool BatchModelProcessDialog::hasEnoughSpace(const QString& folder, const QString& suffix)
{
    // What the export writes (not the sub-projects with their frame
    // caches), against the room of the chosen folder's volume.
    quint64 needed = 0;
    // Tells a batch with no part to write from one whose parts add up to few bytes; both go into
    // the space rule.
    bool anything = false;
    for (const Result& r : liveResults()) {
        const ModelExportSource source(r.document.data());
        const panelexport::Plan held = source.plan();
        // A step bit and held data are both required: with fusion and meshing succeeded and a
        // document holding all three parts, the texture is not counted. exportModels applies the
        // same conditions, so change both together.
        panelexport::Plan plan;
        plan.pointCloud = (r.steps & batchrules::FusionStep) != 0 && held.pointCloud;
        plan.mesh = (r.steps & batchrules::MeshingStep) != 0 && held.mesh;
        plan.texture = (r.steps & batchrules::TextureStep) != 0 && held.texture;
        anything = anything || !plan.isEmpty();
        needed += source.bytesToWrite(plan, suffix);
    }
    const qint64 free = modelexport::freeBytesFor(folder);
    const bool shortOfSpace = batchrules::isShortOfSpace(free, needed, anything);
    if (shortOfSpace) {
        NL_WARN << "[Batch process] too little space at " << folder << ": " << free << " free, " << needed
                << " needed";
    }
    return !shortOfSpace;
}

bool BatchModelProcessDialog::exportModels(const QString& folder, const QString& suffix, QStringList& fileNames)
{
    NL_INFO << "[Batch process] start export models";
    // Everything the task reads is taken here, on the GUI thread.
    std::vector<ExportJob> jobs;
    for (const Result& r : liveResults()) {
        const ModelExportSource source(r.document.data());
        const panelexport::Plan held = source.plan();
        ExportJob job;
        job.name = r.name;
        job.pointCloud = (r.steps & batchrules::FusionStep) != 0 && held.pointCloud;
        job.mesh = (r.steps & batchrules::MeshingStep) != 0 && held.mesh;
        job.texture = (r.steps & batchrules::TextureStep) != 0 && held.texture;
        job.writer = source.writer();
        jobs.push_back(job);
    }
    // Only a batch without results ends here as a success. If results exist but all their
    // documents are closed, the task runs over no jobs and the lost documents make the export
    // fail.
    if (jobs.empty() && m_results.empty()) {
        return true;
    }
    // A result whose document was closed meanwhile cannot be written.
    const bool lostDocument = jobs.size() != m_results.size();

    // Shared because the lambda captures by copy: the task appends to the same list that is read
    // after asyncProcessing returns.
    auto written = std::make_shared<QStringList>();
    QPointer<BatchModelProcessDialog> self(this);
    const bool ok = NaloUtil::asyncProcessing(
        tr("导出全部模型"), tr("处理中……"),
        [jobs, folder, suffix, written, self](CommonProcessDialog* progress) {
            const int count = static_cast<int>(jobs.size());
            QPointer<CommonProcessDialog> shown(progress);
            bool ok = true;
            int index = 0;
            for (const ExportJob& job : jobs) {
                ++index;
                // Counts the model being started, in whole percent: three models give 33, 66 and
                // 100. The division is reached only with at least one job, so count is not zero
                // here.
                const int percent = index * 100 / count;
                progress->setProgressFunc([percent] { return percent; });
                struct Part
                {
                    batchrules::Step step;
                    panelexport::Kind kind;
                    bool wanted;
                };
                const Part parts[] = {
                    {batchrules::FusionStep, panelexport::Kind::PointCloud, job.pointCloud},
                    {batchrules::MeshingStep, panelexport::Kind::Mesh, job.mesh},
                    {batchrules::TextureStep, panelexport::Kind::Texture, job.texture},
                };
                for (const Part& part : parts) {
                    // Built before the part is checked, so the text also passes through parts that
                    // are then skipped.
                    const QString text = batchrules::exportProgressText(job.name, part.step, index, count);
                    if (self) {
                        // Queued to the dialog's thread, since widgets may only be touched there.
                        // The progress dialog may be gone by the time the call is delivered, hence
                        // the check of shown inside.
                        QMetaObject::invokeMethod(
                            self.data(),
                            [shown, text] {
                                if (shown) {
                                    shown->setText(text, true);
                                }
                            },
                            Qt::QueuedConnection);
                    }
                    // After the first failure ok stays false, so the remaining parts of all models
                    // are passed over without writing.
                    if (!part.wanted || !ok) {
                        continue;
                    }
                    // Chosen right before each write, so the existence test also sees files
                    // written earlier in this run, for example by another model of the same name.
                    const QString name = batchrules::exportFileName(
                        folder, job.name, part.step, suffix, [](const QString& p) { return QFileInfo::exists(p); });
                    if (name.isEmpty()) {
                        NL_ERROR << "[Batch process] no safe file name for " << job.name;
                        ok = false;
                        continue;
                    }
                    QString image;
                    if (!job.writer.write(part.kind, folder + name, image)) {
                        NL_ERROR << "[Batch process] export failed: " << folder + name;
                        ok = false;
                        continue;
                    }
                    *written << name;
                    // A writer that reports an image path adds a second entry. Only its file name
                    // is kept, as the list holds names without the folder.
                    if (!image.isEmpty()) {
                        *written << QFileInfo(image).fileName();
                    }
                }
            }
            return ok;
        },
        this);
    // Filled on failure too, with the files written up to then.
    fileNames << *written;
    // With three results and one closed document, two models are written and the export still
    // counts as failed.
    return ok && !lostDocument;
}
