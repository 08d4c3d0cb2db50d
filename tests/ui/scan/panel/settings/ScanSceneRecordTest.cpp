/*
 * Checks how a project's scan-scene settings are stored, read back and dropped when they belong to
 * another scanner. Key and text pairs go through storeScene into a project in a temporary folder,
 * the project is opened again from its file, and loadScene turns the record into a SceneChoice for
 * the device type it is given. Loading is not read-only: a record of another device type is also
 * rewritten in the project, and reset reports it. The last test covers importedScene, which works
 * on named item values and needs no project.
 */
#include "NaloProject.h"
#include "ScanSceneRecord.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace scansettings;

namespace {

constexpr int kOwn = 0x200000;
constexpr int kOther = 0xE0000;

struct ProjectFixture
{
    // Declared before the project, so on destruction the project is released first and its folder
    // is removed afterwards.
    QTemporaryDir dir;
    std::shared_ptr<nl::NaloProject> project;

    ProjectFixture()
    {
        // A fatal ASSERT cannot stand in a constructor, so a failed create is only recorded here
        // and the test body still runs.
        EXPECT_EQ(nl::NaloProject::create(dir.path().toStdString(), "scene", project), 0);
    }

    // Opens the project again from its files.
    std::shared_ptr<nl::NaloProject> reopen()
    {
        std::shared_ptr<nl::NaloProject> again;
        EXPECT_EQ(nl::NaloProject::open(project->filePath(), again), 0);
        return again;
    }
};

} // namespace

TEST(ScanSceneRecord, ChoicesSurviveSaveAndReopen)
{
    ProjectFixture f;
    ASSERT_TRUE(f.project);
    EXPECT_EQ(storeScene(nullptr, {{scenekey::kAccuracy, sceneInt(1)}}), -1);
    ASSERT_EQ(storeScene(f.project.get(), {{scenekey::kCamType, sceneInt(kOwn)},
                                            {scenekey::kAccuracy, sceneInt(2)},
                                            {scenekey::kAlignment, sceneInt(1)},
                                            {scenekey::kObject, sceneInt(8)},
                                            {scenekey::kPlaneRatio, sceneInt(75)},
                                            {scenekey::kClearPlane, sceneBool(true)},
                                            {scenekey::kDistanceLow, sceneInt(120)},
                                            {scenekey::kDistanceHigh, sceneInt(480)}}),
              0);

    auto again = f.reopen();
    ASSERT_TRUE(again);
    const SceneChoice choice = loadScene(*again, kOwn);
    EXPECT_FALSE(choice.reset);
    EXPECT_EQ(choice.accuracy, 2);
    EXPECT_EQ(choice.alignment, 1);
    EXPECT_EQ(choice.object, 8);
    EXPECT_EQ(choice.planeRatio, 75);
    EXPECT_TRUE(choice.clearPlane);
    EXPECT_EQ(choice.distanceLow, 120);
    EXPECT_EQ(choice.distanceHigh, 480);

    // A change after loading is written and read back the same way.
    ASSERT_EQ(storeScene(again.get(), {{scenekey::kObject, sceneInt(4)}}), 0);
    // The store above passes the object key alone and goes through the reopened instance. Reading
    // 4 instead of the earlier 8 from a further opening shows that the change reached the file.
    EXPECT_EQ(loadScene(*f.reopen(), kOwn).object, 4);
}

TEST(ScanSceneRecord, SceneOfAnotherDeviceKeepsOnlyItsDistances)
{
    struct Case
    {
        bool withDistances;
        int storedCamType; // -1: none stored
    };
    // The third case has distances but no device type: a record that does not say whose it is
    // counts as foreign, just like one stored with kOther.
    for (const Case c : {Case{true, kOther}, Case{false, kOther}, Case{true, -1}}) {
        SCOPED_TRACE(testing::Message() << c.withDistances << " " << c.storedCamType);
        ProjectFixture f;
        std::vector<std::pair<std::string, std::string>> values{{scenekey::kAccuracy, sceneInt(1)},
                                                                {scenekey::kAlignment, sceneInt(2)},
                                                                {scenekey::kObject, sceneInt(3)},
                                                                {scenekey::kPlaneRatio, sceneInt(40)},
                                                                {scenekey::kClearPlane, sceneBool(true)},
                                                                {scenekey::kColour, sceneBool(true)}};
        if (c.storedCamType >= 0) {
            values.emplace_back(scenekey::kCamType, sceneInt(c.storedCamType));
        }
        if (c.withDistances) {
            values.emplace_back(scenekey::kDistanceLow, sceneInt(150));
            values.emplace_back(scenekey::kDistanceHigh, sceneInt(350));
        }
        ASSERT_EQ(storeScene(f.project.get(), values), 0);

        auto again = f.reopen();
        const SceneChoice choice = loadScene(*again, kOwn);
        EXPECT_TRUE(choice.reset);
        EXPECT_EQ(choice.accuracy, -1);
        EXPECT_EQ(choice.alignment, -1);
        EXPECT_EQ(choice.object, -1);
        EXPECT_EQ(choice.planeRatio, kDefaultPlaneRatio);
        EXPECT_FALSE(choice.clearPlane);
        // The record left behind carries the caller's device type, so accuracy, alignment, object,
        // plane ratio, clear plane and colour must be gone from it. With distances three entries
        // remain, without them one.
        std::map<std::string, std::string> expected{{scenekey::kCamType, sceneInt(kOwn)}};
        if (c.withDistances) {
            expected[scenekey::kDistanceLow] = "150";
            expected[scenekey::kDistanceHigh] = "350";
        }
        // Read from the same instance loadScene worked on, so this covers the project in memory,
        // not its file.
        EXPECT_EQ(again->scanScene(), expected);
    }
}

TEST(ScanSceneRecord, ImportedRecordReadsItemData)
{
    const ImportedScene full = importedScene({{"scanAcc", 2}, {"scanMode", 1}, {"scanObject", 8}, {"hasColor", true},
                                              {"clearPlane", true}, {"hideSurfaceFactor", 130.0},
                                              {"scanningDistanceLow", 100}, {"scanningDistanceHigh", 400}});
    EXPECT_EQ(full.accuracy, 2);
    EXPECT_EQ(full.alignment, 1);
    EXPECT_EQ(full.object, 8);
    EXPECT_TRUE(full.colour);
    EXPECT_TRUE(full.clearPlane);
    // The ratio has an upper limit: 130.0 goes in and 100.0 comes out.
    EXPECT_EQ(full.planeRatio, 100.0);
    EXPECT_EQ(full.distanceLow, 100);
    EXPECT_EQ(full.distanceHigh, 400);
    // Absent items read as 0 or false here, whereas a reset SceneChoice marks its unset selections
    // with -1.
    const ImportedScene empty = importedScene({});
    EXPECT_EQ(empty.accuracy, 0);
    EXPECT_FALSE(empty.colour);
    EXPECT_EQ(empty.distanceHigh, 0);
}
