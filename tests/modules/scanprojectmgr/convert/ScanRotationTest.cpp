// Re-orientation of a converted scan's models and the sensor rotation of a
// scanner family.

#include "OldProjectFixture.h"

#include "ConvertedScanRotation.h"
#include "FrameFileConversion.h"
#include "IModelIOer.h"

using namespace convtest;

namespace {

TEST(RotateTypeTest, FamiliesMapToTheirSensorRotation)
{
    // The leading digit counts as well as the letters: 2A5 gives 1 while 3A5 gives -1. A code
    // outside the known families, such as ZZZ, also gives -1, which stays distinct from 0.
    struct Case
    {
        const char* code;
        int rotation;
    } cases[] = {
        {"0A3", 0}, {"0A4", 0}, {"0A6", 0}, {"0AB", 0}, {"0A8", 0}, {"0A9", 0}, {"3A8", 0},
        {"0H1", 3}, {"0H3", 3}, {"1H1", 3}, {"2A5", 1}, {"0A7", 1}, {"0AA", 1}, {"3A5", -1},
        {"0K0", -1}, {"0L1", -1}, {"ZZZ", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nl::rotateTypeFromSerial(serialWithCode(c.code), true), c.rotation) << c.code;
    }
    // 0A3 gives 0 in the table above, so the -1 here comes from the false flag alone. An empty
    // serial gives -1 even with the flag set.
    EXPECT_EQ(nl::rotateTypeFromSerial(serialWithCode("0A3"), false), -1);
    EXPECT_EQ(nl::rotateTypeFromSerial("", true), -1);
}

TEST(SensorRotateMatrixTest, QuarterTurnsAboutTheViewingAxis)
{
    const DIZ::Vector3 x(1, 0, 0);
    EXPECT_EQ(AS::FrameFileConversion::SensorRotateMatrix(1).TransformPoint(x), DIZ::Vector3(0, 1, 0));
    // Code 3 turns the opposite way to code 1, so swapping the two would mirror the result. Codes
    // without a turn of their own (-1, 0 and 7) yield the identity.
    EXPECT_EQ(AS::FrameFileConversion::SensorRotateMatrix(3).TransformPoint(x), DIZ::Vector3(0, -1, 0));
    for (int code : {-1, 0, 7}) {
        EXPECT_EQ(AS::FrameFileConversion::SensorRotateMatrix(code), DIZ::Matrix4x4::Identity()) << code;
    }
}

// Prepares a folder with one readable cloud, one readable mesh and one unreadable file, and
// replaces the frame converter with a recorder, so each test can check both the rewritten models
// and the arguments passed on for the frames.
class RotateModelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_dir.pathStd();
        fs::create_directories(m_folder + "/cache");
        // Both points have y = 0 and differ in x and z, so a quarter turn about z shows up as x
        // moving into y while z stays.
        writeFile(m_folder + "/cloud.ply", plyText({{1, 0, 0}, {2, 0, 5}}));
        writeFile(m_folder + "/mesh.ply", quadPly());
        writeFile(m_folder + "/broken.ply", "ply\nnothing\n");
        AS::FrameFileConversion::SetFrameFolderConverter([this](const std::string& folder, int from, int to) {
            m_calls.push_back(fs::path(folder).filename().string() + " " + std::to_string(from) + " " +
                              std::to_string(to));
            return true;
        });
    }
    // The converter is shared by the whole process and its lambda holds this fixture's pointer, so
    // it must be cleared before the fixture is destroyed.
    void TearDown() override { AS::FrameFileConversion::SetFrameFolderConverter(nullptr); }

    bool rotate(int from, int to)
    {
        // Each list pairs a good model with one that can't be loaded: broken.ply doesn't parse and
        // absent.ply doesn't exist. Neither makes the call fail.
        return nl::rotateConvertedModels(m_folder, {"broken.ply", "cloud.ply"}, {"mesh.ply", "absent.ply"},
                                         m_points, m_meshes, from, to, "cache");
    }

    nltest::TempDir m_dir;
    std::string m_folder;
    std::vector<std::string> m_calls;
    // Stale entries, more than there are clouds, show that the results replace the old content
    // instead of being appended.
    std::vector<int> m_points{99, 99, 99};
    std::vector<std::pair<int, int>> m_meshes;
};

TEST_F(RotateModelsTest, UprightTargetsLeaveTheModelsButCountThem)
{
    const std::string cloud = readFile(m_folder + "/cloud.ply");
    const std::string broken = readFile(m_folder + "/broken.ply");
    EXPECT_TRUE(rotate(-1, 0));
    // Counts follow the order of the names passed in, and an unreadable file keeps its place with
    // zeros, so index i still belongs to name i.
    EXPECT_EQ(m_points, (std::vector<int>{0, 2}));
    EXPECT_EQ(m_meshes, (std::vector<std::pair<int, int>>{{4, 2}, {0, 0}}));
    EXPECT_EQ(readFile(m_folder + "/cloud.ply"), cloud);
    EXPECT_EQ(readFile(m_folder + "/broken.ply"), broken);
    EXPECT_EQ(m_calls, std::vector<std::string>{"cache -1 0"});
}

TEST_F(RotateModelsTest, OtherTargetsRewriteEveryReadableModel)
{
    const std::string broken = readFile(m_folder + "/broken.ply");
    EXPECT_TRUE(rotate(-1, 3));
    EXPECT_EQ(m_points, (std::vector<int>{0, 2}));
    EXPECT_EQ(m_calls, std::vector<std::string>{"cache -1 3"});
    EXPECT_EQ(readFile(m_folder + "/broken.ply"), broken);
    // The exact listing shows that rewriting leaves no extra files behind and that absent.ply
    // isn't created.
    EXPECT_EQ(entriesOf(m_folder), (std::vector<std::string>{"broken.ply", "cache", "cloud.ply", "mesh.ply"}));

    const auto ioer = nl::createModelIOer();
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string texture;
    ioer->import(m_folder + "/cloud.ply", cloud, mesh, texture);
    ASSERT_TRUE(cloud);
    ASSERT_EQ(cloud->GetPointCount(), 2);
    const DIZ::Vector3 first = cloud->GetPointCoord(0);
    const DIZ::Vector3 second = cloud->GetPointCoord(1);
    // Target 3 maps (x, 0, z) to (0, -x, z): (1, 0, 0) becomes (0, -1, 0) and (2, 0, 5) becomes
    // (0, -2, 5).
    EXPECT_NEAR(first.x, 0.0, 1e-6);
    EXPECT_NEAR(first.y, -1.0, 1e-6);
    EXPECT_NEAR(second.y, -2.0, 1e-6);
    EXPECT_NEAR(second.z, 5.0, 1e-6);
    ioer->import(m_folder + "/mesh.ply", cloud, mesh, texture);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
}

TEST_F(RotateModelsTest, EmptyListsOnlyConvertTheFrames)
{
    std::vector<int> points{1};
    std::vector<std::pair<int, int>> meshes{{1, 1}};
    EXPECT_TRUE(nl::rotateConvertedModels(m_folder, {}, {}, points, meshes, -1, 1, "cache"));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(meshes.empty());
    EXPECT_EQ(m_calls, std::vector<std::string>{"cache -1 1"});
}

TEST(FrameFileConversionTest, WithoutAConverterOrFolderNothingIsConverted)
{
    nltest::TempDir dir;
    AS::FrameFileConversion::SetFrameFolderConverter(nullptr);
    EXPECT_FALSE(AS::FrameFileConversion::ConvertFrameFilesBySensorRotateType(dir.pathStd(), -1, 3));
    bool called = false;
    // The unreachable return gives the lambda its bool result type; with the throw alone it would
    // be deduced as void.
    AS::FrameFileConversion::SetFrameFolderConverter([&](const std::string&, int, int) {
        called = true;
        throw std::runtime_error("bad frame");
        return true;
    });
    // A missing folder is refused before the converter runs. With an existing folder the converter
    // is called, and its exception comes back as false instead of reaching the caller.
    EXPECT_FALSE(AS::FrameFileConversion::ConvertFrameFilesBySensorRotateType(dir.pathStd() + "/none", -1, 3));
    EXPECT_FALSE(called);
    EXPECT_FALSE(AS::FrameFileConversion::ConvertFrameFilesBySensorRotateType(dir.pathStd(), -1, 3));
    EXPECT_TRUE(called);
    AS::FrameFileConversion::SetFrameFolderConverter(nullptr);
}

} // namespace
