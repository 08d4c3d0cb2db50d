// The scan engine holder: which depth size a scanner's tracking
// configuration is read for, the check made when a scanner connects, and
// the notice the user gets when the configuration is missing.

#include "ScanManager.h"

#include "Scan.h"
#include "ScanCodes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kDepth = kx::Format::Depth;
constexpr std::int32_t kTriggered = kx::Format::DepthTriggered;
constexpr std::int32_t kInfrared = kx::Format::Infrared;
constexpr std::int32_t kPoints = kx::Format::PointsCrossLine;

TEST(ScanManagerTest, DepthSizeOfTheScannersTrackingConfiguration)
{
    const struct
    {
        const char* what;
        std::vector<StreamInfo> streams;
        bool found;
        int width;
        int height;
    } cases[] = {
        {"one depth stream", {{kDepth, 160, 100, 25.0f}, {kInfrared, 160, 100, 25.0f}}, true, 160, 100},
        {"640 wide preferred", {{kDepth, 1280, 800, 10.0f}, {kDepth, 640, 400, 15.0f}, {kDepth, 320, 200, 30.0f}},
         true, 640, 400},
        {"else the narrowest", {{kDepth, 1280, 800, 10.0f}, {kTriggered, 800, 500, 10.0f}}, true, 800, 500},
        {"points and infrared only", {{kPoints, 1600, 1000, 10.0f}, {kInfrared, 1600, 1000, 10.0f}}, false, 0, 0},
        {"laser scanner with a depth stream",
         {{kPoints, 1600, 1000, 10.0f}, {kInfrared, 1600, 1000, 10.0f}, {kDepth, 640, 400, 15.0f}}, true, 640, 400},
        {"nothing", {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        int width = 0;
        int height = 0;
        EXPECT_EQ(ScanManager::scanDepthSize(c.streams, width, height), c.found) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
    }
}

// The holder points the engine at the given folder; the check on connection
// finds the file there or reports it missing, and only a missing file makes
// a notice for the user.
TEST(ScanManagerTest, ConnectionCheckFindsOrReportsTheConfiguration)
{
    const std::string kept = nl::trackingConfigFolder();
    nltest::TempDir folder;
    const std::vector<StreamInfo> streams = {{kDepth, 640, 400, 15.0f}};
    {
        ScanManager manager(folder.pathStd());
        EXPECT_EQ(nl::trackingConfigFolder(), folder.pathStd());
        std::string file;
        EXPECT_EQ(manager.checkScannerTrackingConfig(streams, &file), nl::scancode::kTrackingConfigMissing);
        EXPECT_EQ(file, "slam_feature_general_640_400.cfg");
        const QString notice = ScanManager::trackingConfigNotice(nl::scancode::kTrackingConfigMissing,
                                                                 QString::fromStdString(file));
        EXPECT_TRUE(notice.contains(QStringLiteral("slam_feature_general_640_400.cfg"))) << notice.toStdString();

        std::ofstream(folder.fileStd("slam_feature_general_640_400.cfg")) << "previewVoxelSize 0.5\n";
        EXPECT_EQ(manager.checkScannerTrackingConfig(streams, &file), 0);
        EXPECT_EQ(file, "slam_feature_general_640_400.cfg");
        EXPECT_EQ(manager.checkScannerTrackingConfig({{kPoints, 1600, 1000, 10.0f}}, nullptr),
                  nl::scancode::kInvalidArgument);
    }
    EXPECT_TRUE(ScanManager::trackingConfigNotice(0, QStringLiteral("x.cfg")).isEmpty());
    EXPECT_TRUE(ScanManager::trackingConfigNotice(nl::scancode::kInvalidArgument, QString()).isEmpty());
    nl::setTrackingConfigFolder(kept);
}

} // namespace
