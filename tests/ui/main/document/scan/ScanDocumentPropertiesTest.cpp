// The scan document's bookkeeping on the sub-project's properties: the
// recorded step, the point-pitch limits, the meshing-level limit and the
// texture offer, on a sub-project whose properties can hold any text.

#include "FakeScanSubProject.h"
#include "ScanProjectFixture.h"

#include "AlgoParameters.h"
#include "NaloScanConfig.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>
#include <string>

namespace {

namespace pid = nl::PropertyId;

// Serials of 17 characters with the model code at 13.
std::string serialWithModel(const std::string& code)
{
    // Thirteen leading characters put the three-character code at indices 13 to 15, and the
    // closing "1" brings the length to 17; the tables below show that a serial of 16 characters is
    // read as having no code.
    return "TST2024010001" + code + "1";
}

// Loads the document on a fake sub-project seeded with the properties of a real scan project, so a
// test can store any text, erase a property or count the writes, while the data files still come
// from the real folder.
class documentscan_Properties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/project", m_project, why)) << why;
        std::map<int, std::string> properties;
        // Each of these must read successfully from the real project or the setup stops. An id
        // outside the list, such as the recommended pitch, starts out missing in the fake.
        for (int id : {pid::SourceType, pid::DepthWidth, pid::DepthHeight, pid::IrWidth, pid::IrHeight,
                       pid::ColorType, pid::ScanMode, pid::ScanObject, pid::DepthScale, pid::ScannerSn,
                       pid::ScanPattern, pid::RotateState, pid::ParamIndex}) {
            std::string value;
            ASSERT_EQ(m_project.sub->getProperty(id, value), 0);
            properties[id] = value;
        }
        // Set before the load, which then has to bring in a point cloud; the tests start from step
        // 2 whatever step the real project recorded.
        properties[pid::ScanStep] = "2";
        m_sub = std::make_shared<FakeScanSubProject>(m_project.subFolder, properties);
        ASSERT_TRUE(m_document.load(m_sub));
        ASSERT_TRUE(m_document.hasPointCloud());
        // Drops the writes counted during the load, so a test sees only its own.
        m_sub->writes.clear();
    }

    // Members are destroyed in reverse order, so the document goes first and the folder object
    // last, after everything that works on its files.
    nltest::TempDir m_dir;
    scanfixture::ScanProject m_project;
    std::shared_ptr<FakeScanSubProject> m_sub;
    ScanDocument m_document;
};

TEST_F(documentscan_Properties, StepOnlyRises)
{
    struct Case
    {
        const char* stored;  // nullptr: the property is missing
        int step;
        const char* expected;
    };
    // A lower number is replaced (2 becomes 3) and an equal or higher one is kept, as is any
    // number when the step is -1. Text that is no number gives way to the step, but an empty or
    // missing property stays as it is.
    const Case cases[] = {
        {"3", 2, "3"}, {"2", 3, "3"}, {"1", 4, "4"}, {"4", 4, "4"}, {"3", -1, "3"},
        {"", 3, ""},   {"x", 3, "3"}, {nullptr, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored ") + (c.stored ? c.stored : "(missing)") + ", step " + std::to_string(c.step));
        if (c.stored) {
            m_sub->setProperty(pid::ScanStep, c.stored);
        } else {
            m_sub->erase(pid::ScanStep);
        }
        m_sub->writes.clear();
        m_document.updateStepProperties(c.step);
        EXPECT_EQ(m_sub->has(pid::ScanStep), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(m_sub->text(pid::ScanStep), c.expected);
        }
        // The null test comes first because a std::string can't be built from nullptr; the rows
        // with stored text also have an expected text.
        if (c.stored && std::string(c.stored) == c.expected) {
            EXPECT_EQ(m_sub->writes[pid::ScanStep], 0) << "an unchanged step is not written";
        }
    }
}

TEST_F(documentscan_Properties, DataSettersRecordCountsAndFileNames)
{
    const std::shared_ptr<DIZ::PointCloud> cloud = m_document.pointCloud();
    // Erased so that the name "fuse.ply" checked below can only come from the setter.
    m_sub->erase(pid::FuseFile);
    std::vector<int> changed;
    QObject::connect(&m_document, &NaloDocument::signalDataChanged,
                     [&changed](ModelDataType type) { changed.push_back(type); });
    m_document.setPointCloudWithStep(cloud, 2);
    EXPECT_EQ(m_sub->text(pid::PointCount), std::to_string(cloud->GetPointCount()));
    EXPECT_EQ(m_sub->text(pid::FuseFile), "fuse.ply");
    EXPECT_FALSE(m_sub->has(pid::TextureFile));
    // Comparing the whole vector also proves that the setter signals exactly once.
    EXPECT_EQ(changed, std::vector<int>{ModelData::PointCloud});

    // A mesh: its counts, the mesh file by the colour flag, step 3.
    auto mesh = std::make_shared<DIZ::TriMesh>();
    // The second pass runs on the same document, so the mesh file name must follow the colour
    // property as it is now, going from the rgb name back to the plain one. The mesh is empty,
    // hence both counts "0".
    for (const char* colour : {"1", "0"}) {
        SCOPED_TRACE(std::string("colour ") + colour);
        m_sub->setProperty(pid::ColorType, colour);
        m_document.setTriMesh(mesh);
        EXPECT_EQ(m_document.triMesh(), mesh);
        EXPECT_EQ(m_sub->text(pid::FaceCount), "0");
        EXPECT_EQ(m_sub->text(pid::VertexCount), "0");
        EXPECT_EQ(m_sub->text(pid::MeshFile), std::string(colour) == "1" ? "fuse_mesh_rgb.ply" : "fuse_mesh.ply");
        EXPECT_EQ(m_sub->text(pid::ScanStep), "3");
        ASSERT_FALSE(changed.empty());
        // Only the last signal is checked; others may come before it.
        EXPECT_EQ(changed.back(), ModelData::TriMesh);
    }
    // Step 4 without a textured mesh names no texture file.
    m_document.setTriMeshWithStep(mesh, 4, "ignored.jpg");
    EXPECT_FALSE(m_sub->has(pid::TextureFile));
    // The step still rises from 3 to 4 although the texture name was ignored.
    EXPECT_EQ(m_sub->text(pid::ScanStep), "4");
}

TEST_F(documentscan_Properties, PointPitchLimits)
{
    // Read from the configuration instead of being written as a number, so the rows that expect it
    // follow the configured value.
    const double lineMinimum = static_cast<double>(NaloScanConfig::readAlgoParameters().minPointPitch);
    struct Case
    {
        std::string serial;
        const char* patterns;
        double minimum;
    };
    // For 0L1 the pattern list decides: "0" and "0,4" keep 0.05, while a list with 2 or 3 in it
    // takes the configured minimum, and in "0,2" one such entry is enough. The 16-character serial
    // does end in 0A6, yet it gets 0.1 and not 0.02.
    const Case cases[] = {
        {serialWithModel("0A6"), "0", 0.02},
        {serialWithModel("0A7"), "0", 0.3},
        {serialWithModel("0A8"), "0", 0.1},
        {serialWithModel("0L1"), "0", 0.05},
        {serialWithModel("0L1"), "0,4", 0.05},
        {serialWithModel("0L1"), "0,2", lineMinimum},
        {serialWithModel("0L1"), "3", lineMinimum},
        {"TST20240100010A6", "0", 0.1},  // 16 characters: no model code
        {"", "0", 0.1},
    };
    m_sub->setProperty(pid::RecommendPointPitch, "0.35");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial + " / " + c.patterns);
        m_sub->setProperty(pid::ScannerSn, c.serial);
        m_sub->setProperty(pid::ScanPattern, c.patterns);
        double recommended = 0.0;
        double minimum = 0.0;
        m_document.pointPitchLimits(recommended, minimum);
        EXPECT_DOUBLE_EQ(minimum, c.minimum);
        // The recommended pitch stays at 0.35 in every row: scanner and pattern move only the
        // minimum. The tolerance covers the rounding of 0.35 to a float.
        EXPECT_NEAR(recommended, 0.35, 1e-6);
    }

    // The recommended pitch: the property, the loaded value when it is
    // missing, and 0 (logged, nothing thrown) when it is no float.
    m_sub->setProperty(pid::ScannerSn, serialWithModel("0A6"));
    struct Recommended
    {
        const char* text;  // nullptr: missing
        double expected;
        bool logged;
    };
    // An empty text counts as missing and is not logged. "1e99" is a number but beyond the range
    // of a float, so it ends like "abc", with 0 and a log line.
    const Recommended texts[] = {
        {"0.25", 0.25, false},
        {nullptr, m_document.recommendedPointPitch(), false},
        {"abc", 0.0, true},
        {"", m_document.recommendedPointPitch(), false},
        {"1e99", 0.0, true},
    };
    for (const Recommended& r : texts) {
        SCOPED_TRACE(r.text ? r.text : "(missing)");
        if (r.text) {
            m_sub->setProperty(pid::RecommendPointPitch, r.text);
        } else {
            m_sub->erase(pid::RecommendPointPitch);
        }
        // The capture is shared, so without this the message logged for "abc" would still be found
        // in the row after it.
        nltest::LogCapture::instance().clear();
        // No row expects -1, so an output that the call leaves unset shows up as a failure.
        double recommended = -1.0;
        double minimum = -1.0;
        EXPECT_NO_THROW(m_document.pointPitchLimits(recommended, minimum));
        EXPECT_NEAR(recommended, r.expected, 1e-6);
        EXPECT_DOUBLE_EQ(minimum, 0.02);
        EXPECT_EQ(nltest::LogCapture::instance().contains("recommended point pitch property is no number"), r.logged);
    }
}

TEST_F(documentscan_Properties, PointPitchBelowDeviceLimit)
{
    struct Case
    {
        const char* model;
        double pitch;
        bool below;
    };
    // The comparison is strict: 0.2 is not below a limit of 0.2, nor 0.08 below 0.08. With a limit
    // of 0, as for the unknown code ZZZ, no positive pitch is below.
    const Case cases[] = {
        {"0A3", 0.1, true},   {"0A3", 0.2, false},  // index 0: 0.2
        {"0A4", 0.19, true},                         // index 1
        {"0A8", 0.1, true},   {"3A8", 0.1, true},    // indices 15 and 22
        {"0A6", 0.1, false},  {"0A6", 0.05, true},   // index 2: 0.08
        {"0AB", 0.079, true}, {"0AB", 0.08, false},  // index 3
        {"0A7", 0.01, false}, {"ZZZ", 0.01, false},  // other indices: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.pitch));
        m_sub->setProperty(pid::ScannerSn, serialWithModel(c.model));
        EXPECT_EQ(m_document.isPointPitchBelowDeviceLimit(c.pitch), c.below);
    }
}

TEST_F(documentscan_Properties, MeshingLevelLimit)
{
    struct Case
    {
        const char* object;
        std::string serial;
        double limit;
    };
    // Model 0L1 gives 8 for both objects tried. Otherwise the object decides: 3, 5 and 6 give 7,
    // while 0, 4 and the unreadable "x" give 6. The last serial is one character short, so its 0L1
    // is not recognised and object 5 gives 7.
    const Case cases[] = {
        {"0", serialWithModel("0A8"), 6.0}, {"4", serialWithModel("0A8"), 6.0}, {"3", serialWithModel("0A8"), 7.0},
        {"5", serialWithModel("0A8"), 7.0}, {"6", serialWithModel("0A8"), 7.0}, {"x", serialWithModel("0A8"), 6.0},
        {"4", serialWithModel("0L1"), 8.0}, {"5", serialWithModel("0L1"), 8.0}, {"5", "TST20240100010L1", 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.serial);
        m_sub->setProperty(pid::ScanObject, c.object);
        m_sub->setProperty(pid::ScannerSn, c.serial);
        EXPECT_EQ(m_document.meshingLevelLimit(), c.limit);
        double level = 0.0;
        double maxLevel = 0.0;
        // The maximum handed out with the level has to be the same limit.
        m_document.meshingLevel(level, maxLevel);
        EXPECT_EQ(maxLevel, c.limit);
    }
}

TEST_F(documentscan_Properties, TextureNeedsColourAndAMesh)
{
    struct Case
    {
        const char* colour;  // nullptr: missing
        const char* step;
        bool can;
    };
    // The colour property is read as a number: "2" counts as colour, while "yes" and a missing
    // property do not. The step must be at least 3.
    const Case cases[] = {
        {"1", "3", true}, {"1", "4", true}, {"1", "2", false}, {"0", "4", false},
        {nullptr, "4", false}, {"yes", "4", false}, {"2", "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour ? c.colour : "(missing)") + " step " + c.step);
        if (c.colour) {
            m_sub->setProperty(pid::ColorType, c.colour);
        } else {
            m_sub->erase(pid::ColorType);
        }
        // Written straight to the sub-project, since the document's own step update would not go
        // back from 4 to 2.
        m_sub->setProperty(pid::ScanStep, c.step);
        EXPECT_EQ(m_document.canTexture(), c.can);
    }
}

TEST_F(documentscan_Properties, ScanModeAndModified)
{
    const struct
    {
        const char* text;
        // The text must match exactly: " 2" gives mode 0, although common number parsers would
        // skip the space, and so does the out-of-range "3".
        int mode;
    } modes[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"", 0}, {" 2", 0}};
    for (const auto& m : modes) {
        m_sub->setProperty(pid::ScanMode, m.text);
        EXPECT_EQ(m_document.scanMode(), m.mode) << m.text;
    }
    // The result is 0.01 for each choice tried, including 7.
    for (int choice : {1, 2, 7}) {
        EXPECT_EQ(m_document.minFusePointPitch(choice), 0.01);
    }

    m_sub->setModified(false);
    EXPECT_FALSE(m_document.isModified());
    m_sub->setModified(true);
    EXPECT_TRUE(m_document.isModified());
    // Cleared before the reset, so the last check would notice if resetting the frame data marked
    // the document as modified.
    m_sub->setModified(false);
    m_document.resetFrameData();
    EXPECT_FALSE(m_document.isFrameDataModified());
    EXPECT_EQ(m_document.frameEditMode(), 0);
    EXPECT_FALSE(m_document.isModified());
}

} // namespace
