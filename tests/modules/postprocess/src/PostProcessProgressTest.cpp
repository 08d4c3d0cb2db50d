/*
 * Checks the progress percentage of post-processing, the choice of a file kind from a target path,
 * and the result code's life as a Qt meta type. The progress tests drive one process-wide record
 * and read back a percentage made of stage, sub-stage and the library's own fraction. That
 * fraction is shared as well, so a case arranges the record first and sets the fraction last. The
 * path and result tests share no state with them.
 */
#include "ModelFileSuffix.h"
#include "NlResult.h"
#include "PostProcessProgress.h"

#include "ApiProgress.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace {

using nl::PostProcessProgress;

TEST(PostProcessProgress, ValueFollowsStagesSubStagesAndLibraryFraction)
{
    PostProcessProgress& p = PostProcessProgress::instance();
    ASSERT_TRUE(DIZ::IsApiProgressEnabled()); // the record switches it on

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        double apiFraction;
        double expectedPercent;
    };
    // Each stage covers an equal share of 100, and sub-stages divide the current stage. Sub-stage
    // 2 of 4 at 0.5 gives 1/4 + 0.5/4 = 0.375 of a stage; in stage 1 of 2 that reads 18.75. After
    // setStages(4) the old sub-stages no longer count, so half of stage 1 reads 0.5/4 = 12.5.
    const Case cases[] = {
        {"one stage: the library's fraction", [&] { nl::resetPostProcessProgress(); }, 0.4, 40.0},
        {"stage 2 of 3 starts at a third", [&] { p.start(3, 2); }, 0.0, 100.0 / 3.0},
        {"stage 2 of 3 rises to two thirds", [&] { p.start(3, 2); }, 1.0, 200.0 / 3.0},
        {"finish reads 100 whatever the library says", [&] { p.start(3, 1); p.finish(); }, 0.2, 100.0},
        {"sub-stage 2 of 4 half done, stage 1 of 2",
         [&] { p.start(2, 1); p.setSubStages(4); p.setSubStage(2); }, 0.5, 100.0 * (0.25 + 0.125) / 2.0},
        {"sub-stage past the count reads a full stage, not more",
         [&] { p.start(2, 1); p.setSubStages(4); p.setSubStage(5); }, 0.9, 50.0},
        {"a single sub-stage counts as none", [&] { p.start(2, 2); p.setSubStages(1); p.setSubStage(7); }, 0.5,
         75.0},
        {"setStages drops the sub-stages", [&] { p.start(1, 1); p.setSubStages(4); p.setSubStage(3);
                                                 p.setStages(4); p.setStage(1); }, 0.5, 12.5},
        {"stage count 0 counts as one stage", [&] { p.start(0, 1); }, 0.5, 50.0},
    };
    for (const Case& c : cases) {
        c.setUp();
        // The fraction follows the setup because start and the stage setters put it back to 0; set
        // earlier, it would be lost.
        DIZ::SetApiProgress(c.apiFraction);
        EXPECT_NEAR(nl::postProcessProgress(), c.expectedPercent, 1e-9) << c.name;
    }
}

TEST(PostProcessProgress, StageChangesResetTheLibraryFraction)
{
    PostProcessProgress& p = PostProcessProgress::instance();
    const std::function<void()> steps[] = {
        [&] { p.start(2, 1); },
        [&] { p.setStage(2); },
        [&] { p.setSubStage(1); },
    };
    for (const auto& step : steps) {
        // Raised again before each step, so that the reset made by the previous step cannot pass
        // for this one's.
        DIZ::SetApiProgress(0.7);
        step();
        EXPECT_EQ(DIZ::GetApiProgress(), 0.0);
    }
    // start and setStages clear the sub-stage count; setStage keeps it.
    p.start(2, 1);
    EXPECT_EQ(p.subStageCount(), 0u);
    p.setSubStages(3);
    p.setStage(2);
    EXPECT_EQ(p.subStageCount(), 3u);
    p.setStages(5);
    EXPECT_EQ(p.subStageCount(), 0u);
    EXPECT_EQ(p.stageCount(), 5u);
}

TEST(ModelFileSuffix, KindFromTargetPathSuffix)
{
    struct Case
    {
        const char* path;
        int kind;
    };
    // The text after the last dot decides, in any mix of case. An unknown suffix, none at all, or
    // a dot that belongs to a directory name gives PLY; both slash and backslash end a directory
    // name.
    const Case cases[] = {
        {"/a/b/model.ply", nl::SUFFIX_PLY}, {"/a/b/MODEL.PLY", nl::SUFFIX_PLY},  {"x.obj", nl::SUFFIX_OBJ},
        {"x.Stl", nl::SUFFIX_STL},          {"x.fbx", nl::SUFFIX_FBX},          {"x.asc", nl::SUFFIX_ASC},
        {"scene.Gltf", nl::SUFFIX_GLTF},    {"print.3MF", nl::SUFFIX_3MF},      {"x.glb", nl::SUFFIX_PLY},
        {"x.tar.obj", nl::SUFFIX_OBJ},      {"no_suffix", nl::SUFFIX_PLY},      {"", nl::SUFFIX_PLY},
        {"dir.stl/file", nl::SUFFIX_PLY},   {"dir.stl\\file", nl::SUFFIX_PLY},  {"x.objx", nl::SUFFIX_PLY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nl::modelFileSuffixFromPath(c.path), c.kind) << c.path;
    }
}

TEST(NlResult, TravelsAsNamedQtMetaType)
{
    const int id = nl::registerNlResultMetaType();
    // Looking the type up by its name must give the registered id, as queued signals and slots
    // find their argument types by name.
    EXPECT_EQ(QMetaType::type("nl::NlResult"), id);
    const QVariant v = QVariant::fromValue(nl::TARGET_POINT_COUNT_TOO_LARGE);
    EXPECT_EQ(v.userType(), id);
    EXPECT_EQ(v.value<nl::NlResult>(), nl::TARGET_POINT_COUNT_TOO_LARGE);
    EXPECT_EQ(static_cast<int>(v.value<nl::NlResult>()), 0x3050002);
}

} // namespace
