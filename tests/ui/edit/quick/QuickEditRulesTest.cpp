// What the one-click processing and texture pages decide without a display:
// the steps a document calls for, the device pitch floor, the bar's
// segments, the texture source and its mode, the batch fusion type, what a
// run does after a step, and the texts of the progress dialog.

#include "NaloDocument.h"
#include "QuickEditRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace qe = quickedit;

// Fusion needs a scan with its origin cloud. Meshing needs a point cloud, or a fusion that will
// make one, so the second row expects meshing although no cloud exists yet. Texture follows the
// colour flag.
TEST(QuickEditRulesTest, StepsFollowTheDocumentsData)
{
    struct Case
    {
        const char* name;
        // Filled by position with five plain bools, so a change in the order of the members would
        // shift the meaning of the rows without a compile error.
        qe::DocumentFacts facts;
        bool fusion, meshing, texture, apply;
    };
    // facts: document, scan, origin cloud, point cloud, colour model.
    const Case cases[] = {
        {"nothing open", {false, false, false, false, false}, false, false, false, false},
        {"scan with frames, not fused", {true, true, true, false, false}, true, true, false, true},
        {"colour scan with frames and a cloud", {true, true, true, true, true}, true, true, true, true},
        {"model with a cloud, no colour", {true, false, false, true, false}, false, true, false, true},
        {"colour model without a cloud", {true, false, false, false, true}, false, false, true, true},
        {"scan without frames but a cloud", {true, true, false, true, false}, false, true, false, true},
        {"nothing usable", {true, false, false, false, false}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qe::Steps steps = qe::stepsFor(c.facts);
        EXPECT_EQ(steps.fusion, c.fusion);
        EXPECT_EQ(steps.meshing, c.meshing);
        EXPECT_EQ(steps.texture, c.texture);
        // any() decides whether the page's button can be used, so it must be true as soon as a
        // single step is possible.
        EXPECT_EQ(steps.any(), c.apply);
    }
}

TEST(QuickEditRulesTest, DevicePitchFloor)
{
    const std::pair<int, double> floors[] = {
        {0, 0.1}, {1, 0.1}, {15, 0.1}, {20, 0.1}, {22, 0.1}, {2, 0.05}, {3, 0.05}, {8, 0.2},
        {9, 0.2}, {16, 0.2}, {14, 0.3}, {19, 0.3}, {4, 0.0}, {21, 0.0}, {-1, 0.0}, {99, 0.0},
    };
    // A floor of 0.0 means the pitch is not limited, which is also the answer for unknown models
    // such as -1 and 99. Exact comparison works because the values are plain constants.
    for (const auto& [model, floor] : floors) {
        EXPECT_EQ(qe::devicePitchFloor(model), floor) << "model " << model;
    }
    // A configured 0.05 on model 8 becomes 0.2; a larger pitch stays.
    EXPECT_EQ(qe::dotPitch(0.05, qe::devicePitchFloor(8)), 0.2);
    EXPECT_EQ(qe::dotPitch(0.5, qe::devicePitchFloor(8)), 0.5);
    EXPECT_EQ(qe::dotPitch(0.05, qe::devicePitchFloor(4)), 0.05);
    // A configured level below 1 gives way to the document's own.
    EXPECT_EQ(qe::meshLevel(0.5, 4.2), 4.2);
    // The boundary itself counts as configured: 1.0 is kept, and only a smaller level is replaced.
    EXPECT_EQ(qe::meshLevel(1.0, 4.2), 1.0);
    EXPECT_EQ(qe::meshLevel(6.5, 4.2), 6.5);
}

// A share is 100 divided by the number of steps in whole numbers, so three steps get 33 each and
// the bar ends at 99, not 100.
TEST(QuickEditRulesTest, ProgressSegments)
{
    EXPECT_EQ(qe::stepShare(1), 100);
    EXPECT_EQ(qe::stepShare(2), 50);
    EXPECT_EQ(qe::stepShare(3), 33);
    struct Case
    {
        // The number of finished steps, the running step's own reading from 0 to 100, the number
        // of steps in the run, and the expected position of the bar.
        int done, step, n, value;
    };
    const Case cases[] = {
        // Three steps: 0-33 fusion, 33-66 meshing, 66-99 texture.
        {0, 0, 3, 0}, {0, 100, 3, 33}, {1, 0, 3, 33}, {1, 50, 3, 49}, {1, 100, 3, 66},
        {2, 0, 3, 66}, {2, 100, 3, 99},
        // One step runs the whole bar; two split it in halves.
        {0, 0, 1, 0}, {0, 57, 1, 57}, {0, 100, 1, 100}, {1, 0, 2, 50}, {1, 100, 2, 100},
        // Readings out of range are held to the step.
        {0, 250, 3, 33}, {1, -5, 3, 33},
    };
    // For one step done and the next at 50 of three, the bar stands at 33 plus half of 33, cut
    // down to 16, which makes 49. A reading of 250 is held to 100 and gives 33; -5 is held to 0.
    for (const Case& c : cases) {
        EXPECT_EQ(qe::progress(c.done, c.step, c.n), c.value) << c.done << " done, step at " << c.step << " of " << c.n;
    }
}

// A mode packs two flags: unfold counts one and the vertex colour type counts two, so mode 3 has
// both and mode 2 has the colours alone.
TEST(QuickEditRulesTest, TextureSourceAndModeRoundTrip)
{
    struct Case
    {
        int mode;
        bool vertexColours;
        int unfold, texType;
    };
    const Case cases[] = {{0, false, 0, 0}, {1, false, 1, 0}, {2, true, 0, 1}, {3, true, 1, 1}};
    // The mode is static and shared with other tests, so it is put back after the loop. The EXPECT
    // checks in between do not leave the test early.
    const int before = NaloDocument::processingMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(qe::vertexColourSource(c.mode), c.vertexColours);
        EXPECT_EQ(qe::textureSourceText(c.mode), c.vertexColours ? QStringLiteral("网格顶点色") : QStringLiteral("彩色照片"));
        NaloDocument::setProcessingMode(c.mode);
        // Starting from -1, a flag that the call did not write would fail the comparison instead
        // of passing as 0.
        int unfold = -1;
        int texType = -1;
        NaloDocument::processingModeFlags(unfold, texType);
        EXPECT_EQ(unfold, c.unfold);
        EXPECT_EQ(texType, c.texType);
    }
    NaloDocument::setProcessingMode(before);

    // The texture page's buttons: id 2 the vertex colours, id 0 the photos.
    EXPECT_EQ(qe::textureModeForSource(2), 2);
    EXPECT_EQ(qe::textureModeForSource(0), 0);
    // An id that is neither button falls back to the photos.
    EXPECT_EQ(qe::textureModeForSource(-1), 0);
    EXPECT_EQ(qe::textureTypeForSource(2), 1);
    EXPECT_EQ(qe::textureTypeForSource(0), 0);
}

TEST(QuickEditRulesTest, BatchFusionTypeAndTips)
{
    // No stored fusion mode (0) is no fusion type: the fine fusion.
    EXPECT_EQ(qe::batchFuseType(0), 2);
    // Just 1 passes through as it is. Every other value tried, including the unknown 7, becomes 2.
    EXPECT_EQ(qe::batchFuseType(1), 1);
    EXPECT_EQ(qe::batchFuseType(2), 2);
    EXPECT_EQ(qe::batchFuseType(7), 2);

    // The warning needs both flags and fusion type 2; each line below takes one of these
    // conditions away.
    EXPECT_TRUE(qe::warnSmallPitch(true, 2, true));
    EXPECT_FALSE(qe::warnSmallPitch(true, 1, true));
    EXPECT_FALSE(qe::warnSmallPitch(true, 0, true));
    EXPECT_FALSE(qe::warnSmallPitch(false, 2, true));
    EXPECT_FALSE(qe::warnSmallPitch(true, 2, false));

    // The members stand in the order fusion, meshing, texture.
    const qe::Steps all{true, true, true};
    const qe::Steps meshOnly{false, true, false};
    const qe::Steps textureOnly{false, false, true};
    // This call and the next differ in the first flag alone, which is enough to decide whether a
    // full run asks. The two texture-only calls further down likewise differ just in the third
    // flag.
    EXPECT_TRUE(qe::overwrites(all, true, false, true, false));
    EXPECT_FALSE(qe::overwrites(all, false, false, true, false));
    EXPECT_TRUE(qe::overwrites(meshOnly, true, true, false, false));
    EXPECT_FALSE(qe::overwrites(meshOnly, true, false, false, true));
    EXPECT_TRUE(qe::overwrites(textureOnly, false, false, true, true));
    // A model's textured mesh is made anew from its sources: no notice.
    EXPECT_FALSE(qe::overwrites(textureOnly, false, false, false, true));
}

// A failure is shown and the run goes on if earlier data remains for the next step, and stops if
// none does. A cancel stops the run even when the step succeeded.
TEST(QuickEditRulesTest, WhatARunDoesAfterAStep)
{
    struct Case
    {
        const char* name;
        int step;
        // dataRemains tells whether a usable result is there after the step. It also separates a
        // quiet cancel from one that is shown: meshing that failed after a cancel and left no mesh
        // is still reported.
        bool succeeded, cancelled, dataRemains;
        bool showFailure, stop;
    };
    const Case cases[] = {
        {"fusion done", qe::kFusionStep, true, false, true, false, false},
        {"fusion failed, old cloud kept", qe::kFusionStep, false, false, true, true, false},
        {"fusion failed, no cloud", qe::kFusionStep, false, false, false, true, true},
        {"fusion cancelled", qe::kFusionStep, false, true, true, false, true},
        {"fusion done although cancelled", qe::kFusionStep, true, true, true, false, true},
        {"meshing failed, old mesh kept", qe::kMeshingStep, false, false, true, true, false},
        {"meshing failed, no mesh", qe::kMeshingStep, false, false, false, true, true},
        {"meshing failed after a cancel", qe::kMeshingStep, false, true, false, true, true},
        {"texture failed", qe::kTextureStep, false, false, true, true, false},
        {"texture cancelled", qe::kTextureStep, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qe::StepOutcome outcome = qe::afterStep(c.step, c.succeeded, c.cancelled, c.dataRemains);
        EXPECT_EQ(outcome.showFailure, c.showFailure);
        EXPECT_EQ(outcome.stop, c.stop);
    }

    // Whatever succeeded is saved, also when the run stopped early.
    qe::RunSummary summary;
    // A fresh summary has no successful step, so there is nothing to save.
    EXPECT_FALSE(summary.save());
    summary.succeeded = 1;
    summary.failedStep = qe::kMeshingStep;
    summary.stopped = true;
    // One success is enough, although the summary also names a failed step and says that the run
    // was stopped.
    EXPECT_TRUE(summary.save());
}

TEST(QuickEditRulesTest, StepTexts)
{
    const struct
    {
        int step;
        const char* name;
        const char* success;
        const char* failure;
    } steps[] = {
        {qe::kFusionStep, "点云融合", "点云融合成功", "点云融合失败"},
        {qe::kMeshingStep, "构网", "构网成功", "构网失败"},
        {qe::kTextureStep, "纹理贴图", "贴图生成成功", "贴图生成失败"},
    };
    for (const auto& s : steps) {
        // The table holds narrow literals, so they are decoded as UTF-8 before the comparison.
        EXPECT_EQ(qe::stepName(s.step), QString::fromUtf8(s.name));
        EXPECT_EQ(qe::successText(s.step), QString::fromUtf8(s.success));
        EXPECT_EQ(qe::failureText(s.step), QString::fromUtf8(s.failure));
    }
    EXPECT_EQ(qe::fusionDialogText(0.25), QStringLiteral("正在处理: 点云融合\r\n参数: 0.25 (mm)"));
    // The level appears as given, 5.5, while the edge length is rounded to two decimals, 0.1234 to
    // 0.12. The comparison is exact, so the \r\n line breaks are part of what is fixed here.
    EXPECT_EQ(qe::meshingDialogText(5.5, 0.1234), QStringLiteral("正在处理: 构网\r\n参数: 5.5\r\n(网格边长: 0.12 mm)"));
    EXPECT_EQ(qe::textureDialogText(QStringLiteral("彩色照片")), QStringLiteral("正在处理: 纹理贴图\r\n参数:彩色照片"));
}
