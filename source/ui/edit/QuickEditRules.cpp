/*
 * Turns facts about the current document, configured values and device numbers into the decisions
 * and texts of one-click processing. The functions keep no state and work from their arguments,
 * apart from the translation lookups. A run takes its steps from stepsFor and its parameters from
 * the pitch and level functions; progress then maps a step's own percentage onto the whole bar,
 * and afterStep decides whether the run goes on. The dialog texts take their step titles from
 * stepName, so a step has one name in all of them.
 */
#include "QuickEditRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace quickedit {

namespace {

const QString kQuickNewLine = QStringLiteral("\r\n");

} // namespace

Steps stepsFor(const DocumentFacts& facts)
{
    Steps steps;
    if (!facts.hasDocument) {
        return steps;
    }
    steps.meshing = facts.hasPointCloud;
    if (facts.isScan && facts.hasOriginCloud) {
        steps.fusion = true;
        // Meshing is switched on even when no point cloud exists yet, because the fusion before it
        // is expected to supply one.
        steps.meshing = true;
    }
    steps.texture = facts.isColorModel;
    return steps;
}

double devicePitchFloor(int modelIndex)
{
    switch (modelIndex) {
    case 0:
    case 1:
    case 15:
    case 20:
    case 22:
        return 0.1;
    case 2:
    case 3:
        return 0.05;
    case 8:
    case 9:
    case 16:
        return 0.2;
    case 14:
    case 19:
        return 0.3;
    default:
        return 0.0;
    }
}

double dotPitch(double configured, double floor)
{
    // A configured 0.05 with a floor of 0.2 gives 0.2, while a floor of 0 leaves a positive pitch
    // as it is.
    return std::max(configured, floor);
}

double meshLevel(double configured, double recommended)
{
    return configured < kLowestConfiguredLevel ? recommended : configured;
}

int stepShare(int stepCount)
{
    // The cast truncates, so three steps get 33 each and a full run ends at 99, not 100.
    return stepCount > 0 ? static_cast<int>(100.0 / stepCount) : 0;
}

int progress(int stepsDone, int stepProgress, int stepCount)
{
    if (stepCount <= 0) {
        return 0;
    }
    // Clamped so that a step cannot run into the next one's share. With two steps, one done and
    // the second at 50, the result is 50 * 1 + 50 / 2 = 75.
    const int step = std::clamp(stepProgress, 0, 100);
    return stepShare(stepCount) * stepsDone + step / stepCount;
}

bool vertexColourSource(int textureMode)
{
    return textureMode == 2 || textureMode == 3;
}

int textureModeForSource(int buttonId)
{
    // Any id other than 2 gives 0, including the -1 that QButtonGroup reports when no button is
    // checked.
    return buttonId == 2 ? 2 : 0;
}

int textureTypeForSource(int buttonId)
{
    return buttonId == 2 ? 1 : 0;
}

int batchFuseType(int storedMode)
{
    return storedMode == 1 || storedMode == 2 ? storedMode : kQuickFusionType;
}

bool warnSmallPitch(bool fusionStep, int storedMode, bool belowDeviceLimit)
{
    return fusionStep && storedMode == 2 && belowDeviceLimit;
}

bool overwrites(const Steps& steps, bool hasPointCloud, bool hasMesh, bool isScan, bool hasTexturedMesh)
{
    // A textured mesh counts for scan documents only; elsewhere the texture step alone does not
    // make this true.
    return (steps.fusion && hasPointCloud) || (steps.meshing && hasMesh)
           || (isScan && steps.texture && hasTexturedMesh);
}

StepOutcome afterStep(int step, bool succeeded, bool cancelled, bool dataRemains)
{
    StepOutcome outcome;
    // A failed fusion without a cancel shows its message, yet the run goes on to meshing if an
    // older point cloud remains. A cancelled fusion shows nothing and stops the run.
    outcome.showFailure = !succeeded && (!cancelled || step == kMeshingStep);
    outcome.stop = cancelled || (!succeeded && !dataRemains);
    return outcome;
}

QString stepName(int step)
{
    switch (step) {
    case kFusionStep:
        return QCoreApplication::translate("QuickEditPage", "点云融合");
    case kMeshingStep:
        return QCoreApplication::translate("QuickEditPage", "构网");
    case kTextureStep:
        return QCoreApplication::translate("QuickEditPage", "纹理贴图");
    default:
        return QString();
    }
}

QString successText(int step)
{
    switch (step) {
    case kFusionStep:
        return QCoreApplication::translate("QuickEditPage", "点云融合成功");
    case kMeshingStep:
        return QCoreApplication::translate("QuickEditPage", "构网成功");
    case kTextureStep:
        return QCoreApplication::translate("QuickEditPage", "贴图生成成功");
    default:
        return QString();
    }
}

QString failureText(int step)
{
    switch (step) {
    case kFusionStep:
        return QCoreApplication::translate("QuickEditPage", "点云融合失败");
    case kMeshingStep:
        return QCoreApplication::translate("QuickEditPage", "构网失败");
    case kTextureStep:
        return QCoreApplication::translate("QuickEditPage", "贴图生成失败");
    default:
        return QString();
    }
}

QString textureSourceText(int textureMode)
{
    return vertexColourSource(textureMode) ? QCoreApplication::translate("QuickEditPage", "网格顶点色") : QCoreApplication::translate("QuickEditPage", "彩色照片");
}

QString fusionDialogText(double pitch)
{
    return QCoreApplication::translate("QuickEditPage", "正在处理") + QStringLiteral(": ") + stepName(kFusionStep) + kQuickNewLine + QCoreApplication::translate("QuickEditPage", "参数")
           + QStringLiteral(": ") + QString::number(pitch, 'g', 6) + QStringLiteral(" (mm)");
}

QString meshingDialogText(double level, double edgeLength)
{
    return QCoreApplication::translate("QuickEditPage", "正在处理") + QStringLiteral(": ") + stepName(kMeshingStep) + kQuickNewLine + QCoreApplication::translate("QuickEditPage", "参数")
           + QStringLiteral(": ") + QString::number(level, 'g', 6) + kQuickNewLine + QStringLiteral("(")
           + QCoreApplication::translate("QuickEditPage", "网格边长") + QStringLiteral(": ") + QString::number(edgeLength, 'f', 2) + QStringLiteral(" mm)");
}

QString textureDialogText(const QString& sourceText)
{
    return QCoreApplication::translate("QuickEditPage", "正在处理") + QStringLiteral(": ") + stepName(kTextureStep) + kQuickNewLine + QCoreApplication::translate("QuickEditPage", "参数")
           + QStringLiteral(":") + sourceText;
}

} // namespace quickedit
