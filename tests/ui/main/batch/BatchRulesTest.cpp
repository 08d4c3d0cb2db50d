// The batch processing's plain rules: steps by type, pitch and level, the
// overwrite question, the result view, texts and export names.
#include "BatchRules.h"

#include "TestSupport.h"
#include "UiLanguage.h"
#include "UtilConfine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <vector>

namespace batchrules_test {

using namespace batchrules;

// Each row is checked first with everything the step needs, so that only the type decides, and
// then with one need withdrawn at a time. Quick processing runs all three steps, the other known
// types one each, and the unknown type 7 none.
TEST(BatchRulesTest, StepsRunByTypeAndWhatTheModelHolds)
{
    struct Case
    {
        int type;
        bool fusion;  // a scan with origin points
        bool meshing; // with a point cloud
        bool texture; // with a mesh that can be textured
    };
    const Case cases[] = {
        {QuickProcessing, true, true, true},
        {Fusion, true, false, false},
        {Meshing, false, true, false},
        {Texture, false, false, true},
        {7, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fusionRuns(c.type, true, true), c.fusion) << c.type;
        EXPECT_EQ(meshingRuns(c.type, true), c.meshing) << c.type;
        EXPECT_EQ(textureRuns(c.type, true, true), c.texture) << c.type;
        // Without what the step needs, no type runs it.
        EXPECT_FALSE(fusionRuns(c.type, false, true)) << c.type; // a model sub-project
        EXPECT_FALSE(fusionRuns(c.type, true, false)) << c.type; // no origin points
        EXPECT_FALSE(meshingRuns(c.type, false)) << c.type;
        EXPECT_FALSE(textureRuns(c.type, false, true)) << c.type;
        EXPECT_FALSE(textureRuns(c.type, true, false)) << c.type;
    }
}

// The smallest pitch is a lower bound: a request of 0.005 against 0.01 gives 0.01 and sets
// adjusted, while 0.5 is kept. A request equal to the bound is not an adjustment. A smallest pitch
// of 0.0 sets no bound, so 0.3 stays 0.3.
TEST(BatchRulesTest, PitchIsRaisedToTheModelsSmallest)
{
    struct Case
    {
        double requested, smallest, pitch;
        bool adjusted;
    };
    const Case cases[] = {
        {0.005, 0.01, 0.01, true}, {0.0, 0.01, 0.01, true},  {0.01, 0.01, 0.01, false},
        {0.5, 0.01, 0.5, false},   {0.05, 0.2, 0.2, true},   {0.3, 0.0, 0.3, false},
    };
    for (const Case& c : cases) {
        const PitchChoice p = pitchFor(c.requested, c.smallest);
        EXPECT_DOUBLE_EQ(p.pitch, c.pitch) << c.requested << " / " << c.smallest;
        EXPECT_EQ(p.adjusted, c.adjusted) << c.requested << " / " << c.smallest;
    }
    // A stored fusion mode of 0 (none stored) fuses fine.
    EXPECT_EQ(fusionType(0), 2);
    // Negative modes are treated like 0, and only 1 and 2 pass through unchanged here.
    EXPECT_EQ(fusionType(-1), 2);
    EXPECT_EQ(fusionType(1), 1);
    EXPECT_EQ(fusionType(2), 2);
}

// Two separate rules meet here: a request above the maximum is cut to it and reported as overflow,
// and a request of practically zero is replaced by the recommended level and reported as
// recalculated. No row sets both flags.
TEST(BatchRulesTest, LevelIsCappedOrRecalculated)
{
    struct Case
    {
        double requested, maximum, recommended, level;
        bool overflow, recalculated;
    };
    // The last two rows fix the border of "not set": 1e-6 still counts as zero and yields the
    // recommended 4.5, while 2e-6 is taken literally. In the row with -1.0 the recommended 8.0
    // exceeds the maximum 6.0, so the result is 6.0, but overflow stays false because the request
    // itself was not too large.
    const Case cases[] = {
        {9.0, 6.0, 3.0, 6.0, true, false},   // above the maximum
        {6.0, 6.0, 3.0, 6.0, false, false},  // at it
        {5.0, 6.0, 3.0, 5.0, false, false},
        {0.0, 6.0, 3.0, 3.0, false, true},   // the model's own level
        {-1.0, 6.0, 8.0, 6.0, false, true},  // its own level capped, no overflow
        {1e-6, 7.0, 4.5, 4.5, false, true},
        {2e-6, 7.0, 4.5, 2e-6, false, false},
    };
    for (const Case& c : cases) {
        const LevelChoice l = levelFor(c.requested, c.maximum, c.recommended);
        EXPECT_DOUBLE_EQ(l.level, c.level) << c.requested;
        EXPECT_EQ(l.overflow, c.overflow) << c.requested;
        EXPECT_EQ(l.recalculated, c.recalculated) << c.requested;
    }
}

// A model counts as edited when the chosen type would overwrite results it already holds. For
// scans the step decides, for model sub-projects the two flags do.
TEST(BatchRulesTest, EditedModelsByTypeAndKind)
{
    struct Case
    {
        int type;
        // Filled in braces as kind, scan step and two flags. Kind 2 is a scan, 3 a model
        // sub-project and 4 a marker set.
        NodeFacts facts;
        bool edited;
    };
    // For scans the border moves with the type: step 2 is enough for Fusion and for
    // QuickProcessing, which starts with the fusion, Meshing needs 3 and Texture 4. One step less
    // gives false for each of the three single types. For kind 3 the first flag decides for
    // Meshing and QuickProcessing, Texture also needs the second, and Fusion ignores both.
    const Case cases[] = {
        {Fusion, {2, 1, false, false}, false},
        {Fusion, {2, 2, false, false}, true},
        {QuickProcessing, {2, 2, false, false}, true},
        {Meshing, {2, 2, false, false}, false},
        {Meshing, {2, 3, false, false}, true},
        {Texture, {2, 3, false, false}, false},
        {Texture, {2, 4, false, false}, true},
        // Model sub-projects: what the type would overwrite.
        {Meshing, {3, 0, true, false}, true},
        {QuickProcessing, {3, 0, true, false}, true},
        {Meshing, {3, 0, false, false}, false},
        {Fusion, {3, 0, true, true}, false},
        {Texture, {3, 0, true, false}, false},
        {Texture, {3, 0, true, true}, true},
        // Marker sets never; an unknown type counts any scan with results.
        {Meshing, {4, 4, false, false}, false},
        {9, {2, 1, false, false}, true},
    };
    for (const Case& c : cases) {
        // The message carries type, kind and step, as the rows have no names and the loop goes on
        // after a failed one.
        EXPECT_EQ(isEdited(c.type, c.facts), c.edited)
            << "type " << c.type << " kind " << c.facts.kind << " step " << c.facts.scanStep;
    }
}

// The arguments are the number of models that ran and the number that failed. The export is
// offered only when at least one model succeeded.
TEST(BatchRulesTest, ResultViewAfterTheLastModel)
{
    // Zero of zero must be told apart from "all failed", although the two numbers are equal here
    // as well.
    const ResultView none = resultView(0, 0);
    EXPECT_EQ(none.kind, ResultKind::NoneRan);
    EXPECT_EQ(none.text, QStringLiteral("处理失败"));
    EXPECT_FALSE(none.exportVisible);

    // The count appears in the text only when every model failed: 3 of 3 gives the sentence with 3
    // in it.
    const ResultView failed = resultView(3, 3);
    EXPECT_EQ(failed.kind, ResultKind::AllFailed);
    EXPECT_EQ(failed.text, QStringLiteral("所有模型已处理完成, 有3项处理失败"));
    EXPECT_FALSE(failed.exportVisible);

    // Some failures: the success view, no count.
    for (int failures : {0, 2}) {
        // With 9 models, 0 and 2 failures give the same view, so the user does not read the number
        // of failures from this text.
        const ResultView some = resultView(9, failures);
        EXPECT_EQ(some.kind, ResultKind::Succeeded);
        EXPECT_EQ(some.text, QStringLiteral("所有模型已处理完成"));
        EXPECT_TRUE(some.exportVisible);
    }
}

// The three numbers belong to fusion, meshing and texture in this order, and the stage picks one
// of them. The values 0 and 3 match no step and yield 0, so an unknown stage shows no progress.
TEST(BatchRulesTest, ProgressFollowsTheStage)
{
    EXPECT_EQ(progressOfStage(0, 10, 20, 30), 0);
    EXPECT_EQ(progressOfStage(FusionStep, 10, 20, 30), 10);
    EXPECT_EQ(progressOfStage(MeshingStep, 10, 20, 30), 20);
    EXPECT_EQ(progressOfStage(TextureStep, 10, 20, 30), 30);
    EXPECT_EQ(progressOfStage(3, 10, 20, 30), 0);
}

TEST(BatchRulesTest, TextsOfTheDialog)
{
    EXPECT_EQ(pitchDetail(0.5), QStringLiteral("点距: 0.50 (mm)"));
    // Both numbers are rounded to two decimals: 0.449 is shown as 0.45.
    EXPECT_EQ(meshingDetail(3.0, 0.449), QStringLiteral("质量: 3.00 (网格边长: 0.45mm)"));
    EXPECT_EQ(rowText(QStringLiteral("scan1"), MeshingStep, true), QStringLiteral("scan1: 构网成功"));
    EXPECT_EQ(rowText(QStringLiteral("scan1"), TextureStep, false), QStringLiteral("scan1: 贴图生成失败"));
    // The first argument picks the sentence: 1 names the smallest pitch, 2 the largest meshing
    // level. These numbers are not padded, so 7.0 reads "7", unlike the two fixed decimals of the
    // detail texts.
    EXPECT_EQ(warningText(1, 0.01), QStringLiteral("该模型允许处理的点距最小参数为0.01"));
    EXPECT_EQ(warningText(2, 7.0), QStringLiteral("该模型允许处理的构网最大参数为7"));
    EXPECT_EQ(exportProgressText(QStringLiteral("scan1"), FusionStep, 1, 3),
              QStringLiteral("当前导出：scan1 点云模型 (1/3)"));
    EXPECT_EQ(stepTitle(TextureStep), QStringLiteral("贴 图"));
    EXPECT_EQ(typeTitle(Meshing), QStringLiteral("构网"));
    // An unknown type has an empty title and not a fallback text.
    EXPECT_TRUE(typeTitle(4).isEmpty());

    ASSERT_TRUE(nltest::useEnglish(true));
    // The texts are built while English is active and kept as plain strings, so switching the
    // language back afterwards does not change them.
    const QStringList english = {
        resultView(0, 0).text,  resultView(2, 2).text,        resultView(2, 0).text,
        pitchDetail(1.0),       meshingDetail(3.0, 0.5),      rowText(QStringLiteral("a"), FusionStep, false),
        rowText(QStringLiteral("a"), TextureStep, true),      warningText(1, 0.2),
        warningText(2, 6.0),    exportProgressText(QStringLiteral("a"), MeshingStep, 2, 2),
        typeTitle(QuickProcessing), typeTitle(Fusion),       typeTitle(Texture),
        stepTitle(TextureStep),
    };
    // The language is process-wide for these texts. It is put back before the checks, because
    // other tests compare with the Chinese wording.
    nltest::useEnglish(false);
    for (const QString& text : english) {
        // A text without a translation would come back in its Chinese source wording, so a single
        // Han character reveals it.
        EXPECT_FALSE(nltest::hasHan(text)) << text.toStdString();
    }
}

// The name is made of the cleaned node name, a tag for the step, a counter if the name is taken,
// and the suffix. Whether a name is taken is asked through a callback, so no files have to be
// created.
TEST(BatchRulesTest, ExportNamesAreSafeUniqueAndInsideTheFolder)
{
    nltest::TempDir dir;
    // The folder is passed with its closing slash, and the callback receives the full path, folder
    // and name joined.
    const QString folder = dir.path() + QLatin1Char('/');
    QSet<QString> existing;
    // Captures the set by reference, so the paths added below count as taken in the next call.
    const auto exists = [&existing](const QString& path) { return existing.contains(path); };

    EXPECT_EQ(exportFileName(folder, QStringLiteral("scan1"), FusionStep, QStringLiteral(".ply"), exists),
              QStringLiteral("scan1_pc.ply"));
    existing << folder + QStringLiteral("scan1_pc.ply");
    EXPECT_EQ(exportFileName(folder, QStringLiteral("scan1"), FusionStep, QStringLiteral(".ply"), exists),
              QStringLiteral("scan1_pc-1.ply"));
    // The counter takes the first free number: with the plain name and "-1" both taken, the next
    // is "-2".
    existing << folder + QStringLiteral("scan1_pc-1.ply");
    EXPECT_EQ(exportFileName(folder, QStringLiteral("scan1"), FusionStep, QStringLiteral(".ply"), exists),
              QStringLiteral("scan1_pc-2.ply"));
    // Each kind counts on its own.
    EXPECT_EQ(exportFileName(folder, QStringLiteral("scan1"), MeshingStep, QStringLiteral(".obj"), exists),
              QStringLiteral("scan1_mesh.obj"));

    // Names of imported projects become one file-name component.
    struct Case
    {
        const char* node;
        const char* file;
    };
    // In "../../etc/evil" the slashes go and the leading dots go, which leaves "etcevil". For ".."
    // and the empty name nothing is left, and "model" takes their place. Control characters such
    // as the tab are dropped too, while inner spaces and Chinese characters stay.
    const Case cases[] = {
        {"../../etc/evil", "etcevil_tex.ply"},
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij_tex.ply"},
        {"..", "model_tex.ply"},
        {".hidden", "hidden_tex.ply"},
        {"", "model_tex.ply"},
        {"tab\there", "tabhere_tex.ply"},
        {"扫描 1", "扫描 1_tex.ply"},
    };
    for (const Case& c : cases) {
        const QString name =
            exportFileName(folder, QString::fromUtf8(c.node), TextureStep, QStringLiteral(".ply"), exists);
        EXPECT_EQ(name, QString::fromUtf8(c.file)) << c.node;
        // Checks the joined path as well as the text, so a name that leads out of the folder fails
        // even if a row's expectation were wrong.
        EXPECT_TRUE(util::isPathInside(dir.pathStd(), (folder + name).toStdString())) << c.node;
    }
    // Only 1 selects .obj; the other values, the unknown 5 included, fall back to .ply.
    EXPECT_EQ(exportSuffix(1), QStringLiteral(".obj"));
    EXPECT_EQ(exportSuffix(0), QStringLiteral(".ply"));
    EXPECT_EQ(exportSuffix(5), QStringLiteral(".ply"));
}

// Space is short below a fixed floor of 1 MiB or below what the files need, whichever is larger.
// One byte under the floor is short even for 10 bytes of output, and 10 MiB free is short for 20
// MiB but not for 2 MiB.
TEST(BatchRulesTest, ShortOfSpace)
{
    const qint64 mib = 1024 * 1024;
    struct Case
    {
        // Signed, because -1 stands for a free space that could not be found out. That case does
        // not stop the export.
        qint64 free;
        quint64 needed;
        // False means there is nothing to write, and then even a full disk with 0 bytes free is
        // not short.
        bool anything;
        bool shortOfSpace;
    };
    const Case cases[] = {
        {-1, 100, true, false},                // unknown: the writers report
        {mib - 1, 10, true, true},             // below 1 MiB
        {10 * mib, 20 * mib, true, true},      // below what the files take
        {10 * mib, 2 * mib, true, false},
        {0, 0, false, false},                  // nothing to write
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isShortOfSpace(c.free, c.needed, c.anything), c.shortOfSpace) << c.free << " " << c.needed;
    }
}

} // namespace batchrules_test
