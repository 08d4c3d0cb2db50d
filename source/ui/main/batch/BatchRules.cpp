/*
 * Makes the decisions of a batch run and keeps no state between calls. The gate functions combine
 * the processing type with what a model holds, while pitchFor and levelFor fit requested values to
 * the model's limits and flag what they changed. Others turn steps, counts and values into
 * translated texts, or settle the name, suffix and space for an export. Steps are bit values (1,
 * 2, 4) while types run from 0 to 3, so the two must not be swapped.
 */
#include "BatchRules.h"

#include "PanelExportRules.h"
#include "UtilConfine.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

namespace batchrules {

namespace {

const char* const kContext = "BatchModelProcessDialog";

// The context used here must equal the one in the QT_TRANSLATE_NOOP marks at the call sites; the
// marks are needed because lupdate cannot extract a string passed as a variable.
QString text(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

bool runsStep(int type, Step step)
{
    switch (type) {
    case QuickProcessing:
        return true;
    case Fusion:
        return step == FusionStep;
    case Meshing:
        return step == MeshingStep;
    case Texture:
        return step == TextureStep;
    default:
        return false;
    }
}

} // namespace

bool fusionRuns(int type, bool isScanDocument, bool hasOriginPoints)
{
    return runsStep(type, FusionStep) && isScanDocument && hasOriginPoints;
}

bool meshingRuns(int type, bool hasPointCloud)
{
    return runsStep(type, MeshingStep) && hasPointCloud;
}

bool textureRuns(int type, bool hasTriMesh, bool canTexture)
{
    return runsStep(type, TextureStep) && hasTriMesh && canTexture;
}

int fusionType(int requested)
{
    return requested > 0 ? requested : 2;
}

PitchChoice pitchFor(double requested, double smallest)
{
    PitchChoice choice;
    // Strictly greater, so a request equal to the limit is not adjusted: smallest 0.25 turns a
    // request of 0.1 into 0.25 with adjusted set, but leaves 0.25 unflagged.
    choice.adjusted = smallest > requested;
    choice.pitch = choice.adjusted ? smallest : requested;
    return choice;
}

LevelChoice levelFor(double requested, double maximum, double recommended)
{
    LevelChoice choice;
    if (requested <= 1e-6) {
        choice.recalculated = true;
        // Capping the recommendation here keeps overflow false for it: requested 0, maximum 8 and
        // recommended 10 give level 8 without overflow, while an explicit request of 9 gives level
        // 8 with overflow.
        requested = std::min(recommended, maximum);
    }
    choice.level = std::min(maximum, requested);
    choice.overflow = requested > maximum;
    return choice;
}

bool isEdited(int type, const NodeFacts& facts)
{
    if (facts.kind == 2) {
        // The threshold is the scan step the type starts from, and only a scan beyond it has a
        // result to lose: for meshing it is 2, so a fused scan (2) is not edited but a meshed one
        // (3) is.
        int threshold = 0;
        switch (type) {
        case QuickProcessing:
        case Fusion:
            threshold = 1;
            break;
        case Meshing:
            threshold = 2;
            break;
        case Texture:
            threshold = 3;
            break;
        default:
            break;
        }
        return facts.scanStep > threshold;
    }
    if (facts.kind == 3) {
        switch (type) {
        case QuickProcessing:
        case Meshing:
            return facts.modelHasMesh;
        case Texture:
            return facts.modelHasTexture;
        default:
            return false;
        }
    }
    return false;
}

ResultView resultView(int rows, int failures)
{
    ResultView view;
    const QString done = text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "所有模型已处理完成"));
    // Has to come before the failure test: with 0 rows and 0 failures, failures >= rows would hold
    // as well and give AllFailed.
    if (rows <= 0) {
        view.kind = ResultKind::NoneRan;
        view.text = text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "处理失败"));
    } else if (failures >= rows) {
        view.kind = ResultKind::AllFailed;
        view.text = done + QStringLiteral(", ") +
                    text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "有%1项处理失败")).arg(failures);
    } else {
        // Reached with partial failures too: 2 failures in 3 rows still allow the export, and the
        // text does not mention them.
        view.kind = ResultKind::Succeeded;
        view.text = done;
        view.exportVisible = true;
    }
    return view;
}

int progressOfStage(int stage, int fuseProgress, int postProcessProgress, int textureProgress)
{
    // The stage is compared with the Step bits, so 0 or 3 matches none of them and yields 0.
    switch (stage) {
    case FusionStep:
        return fuseProgress;
    case MeshingStep:
        return postProcessProgress;
    case TextureStep:
        return textureProgress;
    default:
        return 0;
    }
}

QString typeTitle(int type)
{
    switch (type) {
    case QuickProcessing:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "一键处理"));
    case Fusion:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点云融合"));
    case Meshing:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "构网"));
    case Texture:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "纹理贴图"));
    default:
        return QString();
    }
}

QString stepTitle(Step step)
{
    switch (step) {
    case FusionStep:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点云融合"));
    case MeshingStep:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "构网"));
    case TextureStep:
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "贴 图"));
    }
    return QString();
}

QString pitchDetail(double pitch)
{
    return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点距")) + QStringLiteral(": ") +
           QString::number(pitch, 'f', 2) + QStringLiteral(" (mm)");
}

QString meshingDetail(double level, double edgeLength)
{
    return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "质量")) + QStringLiteral(": ") +
           QString::number(level, 'f', 2) + QStringLiteral(" (") +
           text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "网格边长")) + QStringLiteral(": ") +
           QString::number(edgeLength, 'f', 2) + QStringLiteral("mm)");
}

QString rowText(const QString& modelName, Step step, bool ok)
{
    QString result;
    switch (step) {
    case FusionStep:
        result = ok ? text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点云融合成功"))
                    : text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点云融合失败"));
        break;
    case MeshingStep:
        result = ok ? text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "构网成功"))
                    : text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "构网失败"));
        break;
    case TextureStep:
        result = ok ? text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "贴图生成成功"))
                    : text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "贴图生成失败"));
        break;
    }
    return modelName + QStringLiteral(": ") + result;
}

QString warningText(int kind, double value)
{
    // Fifteen significant digits survive the trip through a double, and 'g' drops trailing zeros,
    // so 0.1 prints as "0.1" without the stray digits that 17 would show.
    const QString shortest = QString::number(value, 'g', 15);
    if (kind == 2) {
        return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "该模型允许处理的构网最大参数为%1")).arg(shortest);
    }
    return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "该模型允许处理的点距最小参数为%1")).arg(shortest);
}

QString exportProgressText(const QString& modelName, Step step, int index, int count)
{
    QString kind;
    switch (step) {
    case FusionStep:
        kind = text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "点云"));
        break;
    case MeshingStep:
        kind = text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "网 格"));
        break;
    case TextureStep:
        kind = text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "贴 图"));
        break;
    }
    // Both values go in through one two-argument arg call, so a "%2" inside a model name is not
    // taken for a placeholder. The counter is filled in its own string, out of reach of the name.
    return text(QT_TRANSLATE_NOOP("BatchModelProcessDialog", "当前导出：%1 %2模型")).arg(modelName, kind) +
           QStringLiteral(" (%1/%2)").arg(index).arg(count);
}

QString exportTag(Step step)
{
    switch (step) {
    case FusionStep:
        return QStringLiteral("_pc");
    case MeshingStep:
        return QStringLiteral("_mesh");
    case TextureStep:
        return QStringLiteral("_tex");
    }
    return QString();
}

QString exportFileName(const QString& folder, const QString& nodeName, Step step, const QString& suffix,
                       const std::function<bool(const QString& path)>& exists)
{
    const QString base = panelexport::safeFileStem(nodeName) + exportTag(step);
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString name = base + suffix;
    // The plain name is tried first: with scan1_pc.ply and scan1_pc-1.ply present, the result is
    // scan1_pc-2.ply. The loop ends only when exists returns false, so the callback must do so for
    // some name.
    for (int n = 1; exists(dir + name); ++n) {
        name = base + QStringLiteral("-%1").arg(n) + suffix;
    }
    // The stem is one component already; the confinement makes sure that
    // what is written lies inside the chosen folder.
    std::string confined;
    // Only the verdict is used: the confined path is dropped, and the caller gets the bare name
    // without the folder.
    if (!util::confinePath(folder.toStdString(), name.toStdString(), confined)) {
        return QString();
    }
    return name;
}

QString exportSuffix(int selectedType)
{
    return selectedType == 1 ? QStringLiteral(".obj") : QStringLiteral(".ply");
}

bool isShortOfSpace(qint64 freeBytes, quint64 neededBytes, bool anythingToWrite)
{
    // A negative size has to leave before the cast below, which would turn -1 into the largest
    // quint64.
    if (!anythingToWrite || freeBytes < 0) {
        return false;
    }
    const quint64 free = static_cast<quint64>(freeBytes);
    // The 1 MiB floor applies however small the export is: 500 KiB free is too little even for a
    // 10 KiB file.
    return free < neededBytes || free < 1024ull * 1024ull;
}

} // namespace batchrules
