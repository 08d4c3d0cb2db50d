// The state base: registration result texts, the engine's parameters copied
// into a sub-project, the device limits by series, the shot poses and the
// scene helpers before the states are bound to a view.

#include "ScanStateBase.h"

#include "NaloProject.h"
#include "ScanManager.h"
#include "ScanSubProject.h"

#include "RecordingScan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Codes that have no name, here -1 and 12 at the ends and the gap at 4, must give an empty text,
// so a caller can tell them from a named result by testing for emptiness.
TEST(ScanManagerStateBaseTest, RegistrationCodeTexts)
{
    const std::map<int, std::string> cases = {
        {-1, ""},
        {0, "ScanRegErrorCode::OK"},
        {3, "ScanRegErrorCode::EXCEPTION"},
        {4, ""},
        {5, "ScanRegErrorCode::UNSTEADY"},
        {8, "ScanRegErrorCode::NOT_MATCH"},
        {11, "ScanRegErrorCode::FEW_MARK"},
        {12, ""},
    };
    for (const auto& c : cases) {
        // The code is streamed after the check because all cases share this line; without it a
        // failure would not show which entry broke.
        EXPECT_EQ(scanRegErrorCodeText(c.first), c.second) << c.first;
    }
}

TEST(ScanManagerStateBaseTest, EngineParametersBecomeProperties)
{
    auto scan = std::make_shared<nltest::RecordingScan>();
    scan->setParams({{"depth_width", "640"},   {"depth_height", "400"},        {"rgb_width", "1280"},
                     {"rgb_height", "720"},    {"scan_accuracy", "1"},         {"depth_scale", "0.125"},
                     {"ir_width", "640"},      {"ir_height", "400"},           {"scan_mode", "0"},
                     {"scan_object", "0"},     {"scan_texture", "1"},          {"point_pitch", "0.3"},
                     {"recommend_point_pitch", "0.25"}, {"scanner_name", "SN1"}, {"param_index", "1"},
                     {"scan_pattern", "2"},    {"low_memory", "1"}});
    // The null second argument is the manager: copying the parameters must work from the engine
    // alone.
    ScanStateBase state(scan, nullptr);
    // A stale entry of the map is replaced by the engine's value.
    std::map<int, std::string> properties = {{0x30000011, "OLD"}};
    state.saveScanParamsToNode(properties);
    // Seventeen parameters go in and sixteen entries come out. The stale 0x30000011 entry is
    // overwritten under its own key, so it adds nothing to the count.
    EXPECT_EQ(properties.size(), 16u);
    EXPECT_EQ(properties.at(0x30000007), "640");
    EXPECT_EQ(properties.at(0x30000010), "0.125");
    EXPECT_EQ(properties.at(0x30000028), "0.25");
    EXPECT_EQ(properties.at(0x30000011), "SN1");
    EXPECT_EQ(properties.at(0x30000012), "2");
    EXPECT_EQ(properties.count(0x3000001d), 0u);
}

TEST(ScanManagerStateBaseTest, DeviceLimitsBySeries)
{
    // Declared before the project so that it is destroyed after it; the project's folder has to
    // outlive the project.
    nltest::TempDir folder;
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(folder.pathStd(), "limits", project), 0);
    const struct
    {
        const char* serial;
        double pitchMin;
        const char* meshMax;
    } cases[] = {
        {"TST20240100010A61", 0.02, "6"}, // 0x30000
        {"TST20240100010A71", 0.1, "7"},  // 0x40000
        {"TST20240100011M21", 0.02, "7"}, // 0xE0000
        {"TST20240100010A81", 0.1, "6"},  // another series
    };
    for (const auto& c : cases) {
        std::shared_ptr<nl::ScanSubProject> sub;
        ASSERT_EQ(project->createScanSubProject(c.serial, nullptr, sub), 0);
        // writeDeviceLimits receives only the serial and finds its target through this global, so
        // the sub-project has to be made current before the call.
        ScanManager::setCurrentScanSubProject(sub);
        writeDeviceLimits(c.serial);
        // The result code of getProperty is ignored. A property that was not written leaves the
        // text empty, and std::stod then throws on the two pitch checks instead of comparing a
        // wrong number.
        const auto property = [&](int id) {
            std::string text;
            sub->getProperty(id, text);
            return text;
        };
        // The store keeps the pitch range as numbers.
        EXPECT_DOUBLE_EQ(std::stod(property(0x30000017)), c.pitchMin) << c.serial;
        EXPECT_DOUBLE_EQ(std::stod(property(0x30000018)), 2.0) << c.serial;
        EXPECT_EQ(property(0x30000019), "1") << c.serial;
        EXPECT_EQ(property(0x3000001a), c.meshMax) << c.serial;
        EXPECT_FALSE(property(0x30000016).empty()) << c.serial;
    }
    // Without a current scan sub-project nothing is written anywhere.
    std::shared_ptr<nl::ScanSubProject> untouched;
    ASSERT_EQ(project->createScanSubProject("untouched", nullptr, untouched), 0);
    ScanManager::setCurrentScanSubProject(nullptr);
    // This serial gave 0.1 and "7" in the loop above, so an empty property here comes from the
    // missing current sub-project and not from an unknown series.
    writeDeviceLimits("TST20240100010A71");
    std::string text;
    untouched->getProperty(0x30000016, text);
    EXPECT_TRUE(text.empty());
}

TEST(ScanManagerStateBaseTest, ShotPosesSkipFramesWithoutPose)
{
    auto scan = std::make_shared<nltest::RecordingScan>();
    std::map<int, nl::FrameListInfo> frames;
    // Keys are inserted out of order, but the map iterates 1, 4, 7. The frame ids are 10, 40 and
    // 70, so a lookup by key instead of frame id would find no pose.
    for (int key : {4, 1, 7}) {
        nl::FrameListInfo info;
        info.frameId = key * 10;
        frames.emplace(key, info);
    }
    scan->setValidFrames(frames);
    DIZ::Matrix4x4 first = DIZ::Matrix4x4::Identity();
    // The x translation carries the frame's key, which lets the checks below tell the poses apart.
    first(0, 3) = 1.0;
    DIZ::Matrix4x4 last = DIZ::Matrix4x4::Identity();
    last(0, 3) = 7.0;
    scan->setFramePose(10, first);
    scan->setFramePose(70, last);
    ScanStateBase state(scan, nullptr);
    const QVector<DIZ::Matrix4x4> poses = state.shotPoses();
    // Three frames are valid but frame 40 has no pose, so two remain. This is an ASSERT because
    // the next lines index the vector.
    ASSERT_EQ(poses.size(), 2);
    EXPECT_EQ(poses[0](0, 3), 1.0);
    // The pose of key 7 moves up to index 1: the result is packed in key order, with no
    // placeholder for the skipped frame.
    EXPECT_EQ(poses[1](0, 3), 7.0);
}

// Before the states are bound to a view the helpers do nothing (they log),
// and the shot-position switch is still kept.
TEST(ScanManagerStateBaseTest, SceneHelpersBeforeInitDoNothing)
{
    auto scan = std::make_shared<nltest::RecordingScan>();
    ScanStateBase state(scan, nullptr);
    state.clearSceneContainer();
    state.updateSceneContainer();
    state.releaseSceneContainer();
    state.setRenderColor(true);
    state.showShotPositions(true, true);
    EXPECT_TRUE(state.isShowingShotPositions());
    // The scene helpers must not reach the engine either, so the recorder has to stay empty after
    // all five calls.
    EXPECT_TRUE(scan->calls().empty());
}

} // namespace
