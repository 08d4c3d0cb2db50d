/*
 * Checks how a scan is set up: the lookup tables, the creation of the tracking manager, the camera
 * and marker parameters, and the paths that prepare a new scan or reopen a stored one. The fixture
 * gives the processor a factory that builds a RecordingManager and keeps a plain pointer to it, so
 * a test sets processor fields, calls a set-up method and then reads what the fake recorded.
 * Several tests run a table of rows through one processor, so a row has to reset what the row
 * before left. Some settings are static and outlive a test, and several tests end by resetting one
 * of them.
 */
#include "Processor.h"

#include "Model.h"
#include "RecordingManager.h"

#include "CameraParamFiles.h"
#include "CameraRig.h"
#include "DeviceAccess.h"
#include "FileUtils.h"
#include "FrameMarkerDatasets.h"
#include "MarkPointUtils.h"
#include "ModelParser.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

using setuptest::RecordingManager;

namespace {

// Builds a serial number with the given code at a fixed place, so that the rows of a device table
// differ in the code alone.
std::string serialFor(const std::string& code)
{
    return "SN00000000000" + code + "0001";
}

// Point i lies at (i, 2i, 1), so 3 points give (0, 0, 1), (1, 2, 1) and (2, 4, 1). A normal is
// passed for each point even when normals is false. Tests use the point count as a mark that tells
// which cloud arrived.
std::shared_ptr<DIZ::PointCloud> makeCloud(int count, bool normals = false)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(normals);
    for (int i = 0; i < count; ++i)
        cloud->InsertPoint(DIZ::Vector3(i, 2.0 * i, 1.0), DIZ::Vector3(0.0, 0.0, 1.0));
    return cloud;
}

// Lays the vertices on the parabola y = x * x, so no three of them are in line and no triangle is
// degenerate. Neighbouring triples form a strip: 5 vertices give 3 triangles, and fewer than 3
// vertices give none.
std::shared_ptr<DIZ::TriMesh> makeMesh(int vertices)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    for (int i = 0; i < vertices; ++i)
        mesh->InsertVertex(DIZ::Vector3(i, i * i, 1.0));
    for (int i = 0; i + 2 < vertices; ++i)
        mesh->InsertTriangle(i, i + 1, i + 2);
    return mesh;
}

bool fileExists(const std::string& path)
{
    return AS::FileUtils::IsFileExists(path);
}

// Binary mode keeps the bytes as given, with no newline translation, which matters for the camera
// file that one test patches. An existing file is replaced, but a missing folder is not created.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so a test that looks for a text in the
// result fails at its check instead of throwing.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A device parameter folder as the device layer leaves it.
void writeDeviceFolder(const std::string& folder, int width = 160, int height = 100,
                       const std::string& key = nl::deviceAccessKey())
{
    // The default size matches the frame sizes of the fixture; the second size pair is twice that,
    // 320 x 200 for 160 x 100.
    const sim::CameraRig rig = sim::CameraRig::makeDefault(width, height, 2 * width, 2 * height);
    // A failed ASSERT_TRUE leaves only this helper, not the calling test, which goes on with its
    // next line.
    ASSERT_TRUE(sim::CameraParamFiles::writeLocalFolder(rig, folder, key));
}

// A processor whose managers are recording fakes.
class setupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AS::SLAM::Manager::SetConfigFolder(std::string(NALOSCAN_DATA_DIR) + "/slam");
        // The lambda reads the fixture's fields each time a manager is asked for, so a test has to
        // set initResult, previewCache or projectPreview before the call under test, and may
        // change them between calls. The fake is handed over as a raw pointer; last only observes
        // it.
        processor.setManagerFactory([this]() {
            auto* fake = new RecordingManager();
            fake->initResult = initResult;
            fake->previewCache = previewCache;
            fake->projectPreview = projectPreview;
            last = fake;
            return fake;
        });
        // Tests expect the cache folder below this path. The frame sizes set next end up in the
        // name of the configuration file, as in slam_mark_body_160_100.cfg.
        processor.m_projectPath = dir.pathStd();
        processor.m_depthWidth = 160;
        processor.m_depthHeight = 100;
        processor.m_irWidth = 160;
        processor.m_irHeight = 100;
        // The log capture is one shared instance, so lines of an earlier test would otherwise
        // count here.
        nltest::LogCapture::instance().clear();
    }

    // Declared before the processor and so destroyed after it: the folder object outlives the
    // processor that works in it.
    nltest::TempDir dir;
    nl::Processor processor;
    // The manager built last. This pointer does not own it, so it must not be read once the
    // processor has released that manager.
    RecordingManager* last = nullptr;
    bool initResult = true;
    std::shared_ptr<DIZ::PointCloud> previewCache;
    std::shared_ptr<DIZ::PointCloud> projectPreview;
};

// Numbers are given as text, because the processor converts them itself; with depth_zmax erased,
// prepareScan throws std::invalid_argument. The empty model_path stands for a scan without an
// origin model.
std::map<std::string, std::string> prepareMap(const std::string& projectPath, const std::string& paramPath)
{
    return {{"project_path", projectPath}, {"project_name", "scan1"},  {"param_path", paramPath},
            {"scan_accuracy", "1"},        {"depth_zmax", "1000"},      {"scan_mode", "0"},
            {"scan_object", "0"},          {"scan_texture", "0"},       {"low_memory", "0"},
            {"depth_width", "160"},        {"depth_height", "100"},     {"ir_width", "160"},
            {"ir_height", "100"},          {"scanner_name", ""},        {"depth_scale", "0.1"},
            {"model_path", ""}};
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

TEST(setupTables, NamesOfTheConfigurationFile)
{
    // Registration modes have names of their own for 0 to 2 only, scan objects for 0 to 8. The
    // rows 9 and -1 pin that a value outside the table gives "default" instead of failing. The
    // names reappear in the configuration file names expected further down.
    const struct {
        int value;
        const char* mode;
        const char* object;
    } rows[] = {{0, "feature", "general"}, {1, "mark", "face"},    {2, "mix", "head"},
                {3, "default", "body"},    {4, "default", "dark"}, {5, "default", "large"},
                {6, "default", "body_large"}, {7, "default", "tovan_dark"}, {8, "default", "tovan_reflect"},
                {9, "default", "default"}, {-1, "default", "default"}};
    for (const auto& row : rows) {
        EXPECT_EQ(nl::Processor::registrationModeName(row.value), row.mode) << row.value;
        EXPECT_EQ(nl::Processor::scanObjectName(row.value), row.object) << row.value;
    }
}

TEST(setupTables, DeviceClassAndSensorRotation)
{
    // A rotation of -1 means none. Code "0A6", for example, is device class 1 and has rotation 3
    // with the switch on and 0 with it off. "ZZZ" stands for an unknown code, which gives class 0
    // and no rotation. The index column is used in the failure messages alone.
    const struct {
        const char* code;
        int index;
        int deviceClass;
        int rotateOn;
        int rotateOff;
    } rows[] = {
        {"0A3", 0, 0, 3, 0},   {"0A6", 2, 1, 3, 0},   {"0AB", 3, 1, 3, 0},   {"3A5", 4, 0, -1, -1},
        {"1A4", 5, 0, -1, -1}, {"2A5", 8, 0, 0, 1},   {"0D1", 10, 0, -1, -1}, {"0A7", 14, 2, 0, 1},
        {"0K0", 17, 0, -1, -1}, {"1A8", 18, 0, -1, -1}, {"0AA", 19, 2, 0, 1}, {"0M1", 20, 3, 3, 0},
        {"0L1", 23, 5, 5, 4},  {"ZZZ", 24, 0, -1, -1},
    };
    for (const auto& row : rows) {
        const std::string serial = serialFor(row.code);
        EXPECT_EQ(nl::Processor::deviceClassFromScanner(serial), row.deviceClass) << row.index;
        for (bool on : {true, false}) {
            nl::Processor::setGlobalRotationSwitch(on);
            const int expected = on ? row.rotateOn : row.rotateOff;
            EXPECT_EQ(nl::Processor::sensorRotateForScanner(serial, true), expected) << row.index << " " << on;
            // With false as second argument the answer is -1, whatever the switch says.
            EXPECT_EQ(nl::Processor::sensorRotateForScanner(serial, false), -1) << row.index;
            // Rotated exactly for the rotation the switch on gives.
            EXPECT_EQ(nl::Processor::isSensorRotated(serial, row.rotateOn), row.rotateOn != -1) << row.index;
            // Codes without a rotation have -1 in both columns, and the check above has already
            // covered that value.
            if (row.rotateOn != -1) {
                EXPECT_FALSE(nl::Processor::isSensorRotated(serial, row.rotateOff)) << row.index;
            }
        }
    }
    // An empty serial has no code to look up: the rotation stays -1, but isSensorRotated for
    // rotation 3 follows the switch itself.
    for (bool on : {true, false}) {
        nl::Processor::setGlobalRotationSwitch(on);
        EXPECT_EQ(nl::Processor::sensorRotateForScanner("", true), -1);
        EXPECT_EQ(nl::Processor::isSensorRotated("", 3), on);
    }
    // The switch is static, so leaving it on could change the rotation seen by tests that run
    // later in the same process.
    nl::Processor::setGlobalRotationSwitch(false);
}

TEST(setupTables, ScanPatternFromText)
{
    // Only the leading number counts: "3,1,2" gives 3 and "12abc" gives 12. An empty text means
    // pattern 0, but an empty first field does not, since ",5" has to throw.
    const struct {
        const char* text;
        int value;
    } rows[] = {{"", 0}, {"4", 4}, {"3,1,2", 3}, {"12abc", 12}, {" 7,x", 7}};
    for (const auto& row : rows)
        EXPECT_EQ(nl::Processor::scanPatternFromText(row.text), row.value) << row.text;
    for (const char* bad : {"abc", ",5", "x,1"})
        EXPECT_THROW(nl::Processor::scanPatternFromText(bad), std::invalid_argument) << bad;
}

TEST(setupTables, ParseFloatReadsThePointUnderAnyLocale)
{
    // Reading stops at the first character that cannot belong to the number, so "1.2.3" gives 1.2.
    // Unlike scanPatternFromText, an empty text throws, and a value too large for a float, 1e999,
    // raises out_of_range rather than giving infinity.
    const struct {
        const char* text;
        float value;
    } rows[] = {{"0.1", 0.1f}, {"-0.5", -0.5f}, {".5", 0.5f}, {"2", 2.0f}, {"1.2.3", 1.2f}, {"-1.25", -1.25f}};
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(nl::Processor::parseFloat(row.text), row.value) << row.text;
    EXPECT_THROW(nl::Processor::parseFloat("abc"), std::invalid_argument);
    EXPECT_THROW(nl::Processor::parseFloat(""), std::invalid_argument);
    EXPECT_THROW(nl::Processor::parseFloat("1e999"), std::out_of_range);
}

TEST(setupTables, ParseFloatUnderADecimalCommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // Locale names differ between systems, so the first installed one is taken. A setlocale call
    // that fails changes nothing, which lets the skip below return without restoring.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // These are EXPECT checks, not ASSERT, so that a failure does not leave the test before the
    // locale is restored. The comma and the point both have to be read as the decimal separator
    // here.
    EXPECT_FLOAT_EQ(nl::Processor::parseFloat("0,1"), 0.1f);
    EXPECT_FLOAT_EQ(nl::Processor::parseFloat("0.1"), 0.1f);
    EXPECT_FLOAT_EQ(nl::Processor::parseFloat("-2,5"), -2.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// ---------------------------------------------------------------------------
// createSLAM

TEST_F(setupFixture, CreateSlamLoadsConfigurationAndPointInputTextsInOrder)
{
    // The file name comes from align mode 1 (mark), scan object 3 (body) and the frame size. Input
    // mode 1 adds five preview texts and pattern 4 adds the boundary text at the end, so the row
    // with both expects 1 + 5 + 1 = 7 loads.
    const struct {
        int inputMode;
        int pattern;
        std::vector<std::string> loads;
    } rows[] = {
        {0, 0, {"slam_mark_body_160_100.cfg"}},
        {0, 4, {"slam_mark_body_160_100.cfg", "\n globalDeleteBoundarySize 0  \n"}},
        {1, 0,
         {"slam_mark_body_160_100.cfg", "\n customPreview 1  \n", "\n previewExtractWeight 1.200000 \n",
          "\n previewLaserWeightMax 30 \n", "\n previewInterval 0.300000 \n", "\n previewLineIntervalScale 4 \n"}},
        {1, 4,
         {"slam_mark_body_160_100.cfg", "\n customPreview 1  \n", "\n previewExtractWeight 1.200000 \n",
          "\n previewLaserWeightMax 30 \n", "\n previewInterval 0.300000 \n", "\n previewLineIntervalScale 4 \n",
          "\n globalDeleteBoundarySize 0  \n"}},
    };
    for (const auto& row : rows) {
        processor.m_inputMode = row.inputMode;
        processor.m_scanPattern = row.pattern;
        processor.m_alignMode = 1;
        processor.m_scanObject = 3;
        processor.m_markerRegistMode = 2;
        ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
        ASSERT_EQ(processor.manager(), last);
        EXPECT_EQ(last->parameterLoads(), row.loads) << row.inputMode << " " << row.pattern;

        // The call order of the set-up.
        const std::vector<std::string> calls = last->calls();
        // Gives the position of the first call with that name, or calls.size() when it was never
        // made.
        auto at = [&calls](const std::string& name) {
            return std::find(calls.begin(), calls.end(), name) - calls.begin();
        };
        const std::vector<std::string> order = {"setMarkerRegistMode", "loadParamParser", "init",
                                                "setCameraParams:0",   "setAlignMode:1",  "setCustomFrameLandmarks",
                                                "loadProjectByPath"};
        // A name that was never called would sit at the end position and pass the first check as a
        // late call; the second check rules that out. The first name of the list needs no such
        // check, since lying before another position proves it was called.
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i];
            EXPECT_LT(at(order[i + 1]), static_cast<long>(calls.size())) << order[i + 1];
        }
        if (row.loads.size() > 1) {
            EXPECT_LT(at("loadParamText"), at("init"));
        }
        // Marker mode 2 reaches the manager as 0, together with an empty landmark list: the count
        // is 0, not the -1 of a call that never came.
        EXPECT_EQ(last->markerRegistMode, 0);
        EXPECT_EQ(last->landmarkCount, 0);
        EXPECT_EQ(last->loadFolder, dir.pathStd() + "/cache");
    }
}

TEST_F(setupFixture, CreateSlamReplacesTheManagerAndDropsOneThatFailedInit)
{
    // Gives the second creation a manager to replace.
    ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
    RecordingManager* first = last;
    ASSERT_NE(first, nullptr);
    // The next creation completes the intake of the old manager before
    // releasing it; a failed init leaves no manager behind.
    initResult = false;
    // The factory copies initResult into the new fake, so this init answers false. Afterwards only
    // the processor is asked, not last, because the fake behind that pointer has been dropped.
    EXPECT_FALSE(processor.createSLAM(false, nullptr, false, nullptr, false));
    EXPECT_FALSE(processor.hasManager());
    EXPECT_EQ(processor.manager(), nullptr);
}

TEST_F(setupFixture, CreateSlamHandsOverCameraSets)
{
    // Pending sets go over in ascending index order and are used up; the
    // processor's own set is not handed over then.
    AS::CameraParams set;
    processor.m_pendingCameraParams = {{2, set}, {0, set}, {1, set}};
    // 7 is a marker value: the pending path must leave the count alone, while the creation without
    // pending sets below changes it to 1.
    processor.m_cameraParamSetCount = 7;
    ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
    EXPECT_EQ(last->cameraIndexes(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(processor.m_pendingCameraParams.empty());
    EXPECT_EQ(processor.m_cameraParamSetCount, 7);

    // Without pending sets the processor's own set goes over as set 0, with
    // a stream record for the current sizes.
    processor.m_sensorRotate = 3;
    ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
    EXPECT_EQ(last->cameraIndexes(), (std::vector<int>{0}));
    EXPECT_EQ(processor.m_cameraParamSetCount, 1);
    ASSERT_TRUE(processor.m_cameraParams.hasStreamParam());
    const AS::CameraStreamParam& stream = processor.m_cameraParams.getStreamParam();
    EXPECT_EQ(stream.getDepthWidth(), 160);
    // The expected clip radius is half the depth width, 160 / 2 = 80.
    EXPECT_EQ(stream.getDepthClipRadius(), 80);
    EXPECT_EQ(stream.getSensorRotate(), 3);
    EXPECT_FLOAT_EQ(stream.getDepthScale(), nl::Processor::processDepthScale());
}

TEST_F(setupFixture, CreateSlamLandmarksByMarkerMode)
{
    AS::FrameMarkerDatasets datasets;
    for (int i = 0; i < 2; ++i) {
        AS::FrameMarker marker;
        marker.weight = 0.5f;
        marker.tag = 7;
        marker.position[0] = 10.0 * (i + 1);
        marker.normal[2] = 1.0;
        datasets.markers.push_back(marker);
    }
    const std::string mkf = dir.fileStd("marker_framework.mkf");
    AS::MarkerPoint known;
    known.x = 1.0f;
    known.attribute0 = 1.0f;
    known.attribute1 = 3.0f;

    // With align mode 1, marker mode 2 hands over an empty list, mode 1 the custom landmarks and
    // mode 0 the markers of the project's file. Mode 0 without that file hands over nothing, and
    // neither does align mode 0. Marker mode 2 is passed to the manager as 0, modes 0 and 1
    // unchanged.
    const struct {
        int alignMode;
        int markerMode;
        bool withFile;
        int expectedMode;
        int expectedCount; // -1: no landmarks handed over
    } rows[] = {{1, 2, false, 0, 0}, {1, 1, false, 1, 1}, {1, 0, true, 0, 2},
                {1, 0, false, 0, -1}, {0, 1, false, 1, -1}};
    for (const auto& row : rows) {
        nltest::LogCapture::instance().clear();
        // The file one row exports must be gone before the next, or the row without a file would
        // still find two markers.
        AS::FileUtils::RemoveFilesEx(mkf, false, true);
        if (row.withFile) {
            ASSERT_TRUE(datasets.Export(mkf));
        }
        processor.setCustomLandmarks(row.markerMode == 1 ? std::vector<AS::MarkerPoint>{known}
                                                         : std::vector<AS::MarkerPoint>{});
        processor.m_alignMode = row.alignMode;
        processor.m_markerRegistMode = row.markerMode;
        ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
        EXPECT_EQ(last->markerRegistMode, row.expectedMode) << row.markerMode;
        EXPECT_EQ(last->landmarkCount, row.expectedCount) << row.alignMode << " " << row.markerMode;
        if (row.expectedCount == 2) {
            // The second marker, i = 1, sits at 10 * (1 + 1) = 20. Its weight 0.5 arrives in
            // attribute0 and its tag 7 in attribute1.
            EXPECT_FLOAT_EQ(last->landmarks[1].x, 20.0f);
            EXPECT_FLOAT_EQ(last->landmarks[1].nz, 1.0f);
            EXPECT_FLOAT_EQ(last->landmarks[1].attribute0, 0.5f);
            EXPECT_FLOAT_EQ(last->landmarks[1].attribute1, 7.0f);
            EXPECT_EQ(processor.m_markerDatasets.markers.size(), 2u);
        }
        // A missing marker file is only logged: createSLAM above has still returned true.
        EXPECT_EQ(nltest::LogCapture::instance().contains("creat slam ImportMarkers from project failed!"),
                  row.alignMode == 1 && row.markerMode == 0 && !row.withFile);
    }
}

TEST_F(setupFixture, CreateSlamOriginModel)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    cloud->InsertPoint(DIZ::Vector3(1.0, 2.0, 3.0), DIZ::Vector3(0.0, 0.0, 1.0));
    for (const char* name : {"model.PLY", "model.ply"})
        ASSERT_TRUE(AS::ModelParser::ExportPointCloud2Ply(cloud.get(), dir.fileStd(name), false, true, "x"));
    writeText(dir.fileStd("model.stl"), "solid x\nendsolid x\n");

    // Flipping negates y and z and keeps x, so (1, 2, 3) becomes (1, -2, -3). The ending is
    // accepted in upper and lower case. A .stl path loads no origin cloud, yet still counts as a
    // given model path.
    const struct {
        const char* file; // null: no path
        bool flip;
        bool loads;
        double y, z;
    } rows[] = {{"model.PLY", true, true, -2.0, -3.0},
                {"model.ply", false, true, 2.0, 3.0},
                {"model.stl", false, false, 0, 0},
                {"", false, false, 0, 0}};
    for (const auto& row : rows) {
        // Cleared so that a true value afterwards comes from this call and not from the row
        // before.
        processor.m_engineReady = false;
        // The row without a model passes an empty string, not a null pointer.
        const std::string path = row.file[0] ? dir.fileStd(row.file) : std::string();
        ASSERT_TRUE(processor.createSLAM(true, path.c_str(), row.flip, nullptr, true));
        EXPECT_FALSE(processor.m_loadThread.joinable()) << row.file;
        EXPECT_TRUE(processor.m_engineReady.load()) << row.file;
        // A model path keeps the cache from seeding the live model.
        EXPECT_EQ(last->loadFlag, !row.file[0]) << row.file;
        ASSERT_EQ(last->origin != nullptr, row.loads) << row.file;
        if (row.loads) {
            ASSERT_EQ(last->origin->GetPointCount(), 1);
            const DIZ::Vector3 p = last->origin->GetPointCoord(0);
            EXPECT_DOUBLE_EQ(p.x, 1.0);
            EXPECT_DOUBLE_EQ(p.y, row.y);
            EXPECT_DOUBLE_EQ(p.z, row.z);
        }
    }

    // A given origin cloud is used at once; no loader thread runs.
    processor.m_engineReady = false;
    ASSERT_TRUE(processor.createSLAM(false, dir.fileStd("model.ply").c_str(), false, cloud, true));
    EXPECT_FALSE(processor.m_loadThread.joinable());
    EXPECT_TRUE(processor.m_engineReady.load());
    // The path names a loadable file as well, so comparing the pointers shows that the given cloud
    // wins over it.
    EXPECT_EQ(last->origin, cloud);
    EXPECT_FALSE(last->loadFlag);
}

TEST_F(setupFixture, CreateSlamPreviewBoundsStep)
{
    // Point 3 x step lies at x = 100 and must count; point 1 at x = -100
    // counts only with step 1.
    const struct {
        int count;
        int step;
    } rows[] = {{1000, 1}, {1001, 10}, {11000, 11}, {10999, 10}};
    // The rows fit a step of 1 up to 1000 points and, above that, the larger of 10 and count /
    // 1000 in whole numbers: 1001 gives max(10, 1) = 10, 10999 gives 10 and 11000 gives 11.
    for (const auto& row : rows) {
        auto cloud = std::make_shared<DIZ::PointCloud>();
        cloud->Resize(row.count);
        // For 11000 points the probe is point 33, which a step of 10 would skip; for 10999 points
        // it is point 30, which a step of 11 would skip.
        cloud->SetPointCoord(3 * row.step, 100.0f, 0.0f, 0.0f);
        cloud->SetPointCoord(1, -100.0f, 0.0f, 0.0f);
        previewCache = cloud;
        ASSERT_TRUE(processor.createSLAM(false, nullptr, false, nullptr, false));
        EXPECT_DOUBLE_EQ(processor.m_previewMax.x, 100.0) << row.count;
        EXPECT_DOUBLE_EQ(processor.m_previewMin.x, row.step == 1 ? -100.0 : 0.0) << row.count;
    }
}

// ---------------------------------------------------------------------------
// createProjectSLAM

TEST_F(setupFixture, CreateProjectSlamReadsTheListedProject)
{
    const std::string folder = dir.fileStd("other");
    // The param_index of 2 below counts the stored sets: set 0 lies in param, without a number,
    // and set 1 in param1.
    writeDeviceFolder(folder + "/param");
    writeDeviceFolder(folder + "/param1");
    nl::ListedSubProject project{folder,
                                 {{"scan_mode", "2"},
                                  {"scan_object", "4"},
                                  {"depth_width", "160"},
                                  {"depth_height", "100"},
                                  {"scan_texture", "1"},
                                  {"param_index", "2"},
                                  {"scanner_name", ""}}};
    // The processor's own scan object decides the file name: 0 gives "general", although the
    // project lists 4, which the name table calls "dark".
    processor.m_scanObject = 0;
    // The caller owns the returned manager, so it is wrapped at once. The cast below holds because
    // the fixture's factory builds nothing but RecordingManager.
    std::unique_ptr<AS::SLAM::Manager> slam(processor.createProjectSLAM(project));
    ASSERT_TRUE(slam);
    auto* fake = static_cast<RecordingManager*>(slam.get());
    EXPECT_EQ(fake->parameterLoads(), std::vector<std::string>{"slam_mark_general_160_100.cfg"});
    EXPECT_EQ(fake->initFolder, folder);
    EXPECT_EQ(fake->cameraIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(fake->loadFolder, folder + "/cache");

    // Missing keys raise the standard conversion error.
    project.params.erase("depth_width");
    EXPECT_THROW(processor.createProjectSLAM(project), std::invalid_argument);
    // A failed init gives no manager.
    project.params["depth_width"] = "160";
    initResult = false;
    EXPECT_EQ(processor.createProjectSLAM(project), nullptr);
}

// ---------------------------------------------------------------------------
// Camera files and marker set-up

TEST_F(setupFixture, CopyCameraFilesGoesOnPastMissingFiles)
{
    const std::string source = dir.fileStd("device");
    AS::FileUtils::MakeDir(source);
    writeText(source + "/Pl.bin", "pl-bytes");
    writeText(source + "/camparam.bin", "cam-bytes");
    // The target folder project/param is not created by the test, so the copy has to make it.
    processor.copyCameraFiles(source, dir.fileStd("project"), "param");
    EXPECT_EQ(readText(dir.fileStd("project/param/Pl.bin")), "pl-bytes");
    EXPECT_EQ(readText(dir.fileStd("project/param/camparam.bin")), "cam-bytes");
    EXPECT_FALSE(fileExists(dir.fileStd("project/param/Q.bin")));
    // Two files exist and the message is expected 7 times, so the copy must carry on after each
    // failure instead of stopping at the first.
    EXPECT_EQ(nltest::LogCapture::instance().count("Failed to copy the camera file!"), 7);
}

TEST_F(setupFixture, SetMarkerParametersUsesTheDeviceKeyAndLogsThresholdFailures)
{
    // The camera files decide the result: a folder written with a different key, or one without
    // files, gives false. A bad threshold is only logged and the result stays true.
    const struct {
        const char* name;
        bool writeFolder;
        std::string key;
        double minAb;
        bool expected;
        bool thresholdLog;
    } rows[] = {{"device key", true, nl::deviceAccessKey(), 0.5, true, false},
                {"other key", true, "0123456789abcdef", 0.5, false, false},
                {"no file", false, "", 0.5, false, false},
                {"bad threshold", true, nl::deviceAccessKey(), -1.0, true, true}};
    int n = 0;
    for (const auto& row : rows) {
        // Each row gets its own folder, so files written for one row cannot help the "no file"
        // row.
        const std::string folder = dir.fileStd("device" + std::to_string(n++));
        AS::FileUtils::MakeDir(folder);
        if (row.writeFolder)
            writeDeviceFolder(folder, 160, 100, row.key);
        nltest::LogCapture::instance().clear();
        processor.m_cameraParamDir = folder;
        processor.m_markerParams = MarkerDetectionParams();
        processor.m_markerParams.minAb = row.minAb;
        if (row.writeFolder) {
            // Loading succeeds for the "other key" row too, so the failure expected there comes
            // from setMarkerParameters itself.
            ASSERT_TRUE(processor.loadCameraParams(folder, processor.m_cameraParams, nullptr));
        }
        EXPECT_EQ(processor.setMarkerParameters(), row.expected) << row.name;
        EXPECT_EQ(nltest::LogCapture::instance().contains("markPoint setCamparam error!"), !row.expected)
            << row.name;
        EXPECT_EQ(nltest::LogCapture::instance().contains("setMarkerThreshold failed!"), row.thresholdLog)
            << row.name;
    }
    // The detector settings are static and would otherwise stay in force for later tests.
    AS::MarkPointUtils::ResetSettings();
}

TEST_F(setupFixture, SetMarkerParametersEpipolarDirectionFollowsTheStereoBaseline)
{
    // One disc seen 10 pixels apart along a row: it pairs up only when the
    // detector takes rows as epipolar lines.
    cv::Mat left(100, 160, CV_8UC1, cv::Scalar(0));
    cv::Mat right(100, 160, CV_8UC1, cv::Scalar(0));
    cv::circle(left, cv::Point(90, 50), 6, cv::Scalar(255), cv::FILLED);
    cv::circle(right, cv::Point(80, 50), 6, cv::Scalar(255), cv::FILLED);

    // The rows fit the rule that rows are epipolar lines when |tx| > |ty|: 0.05 against 0.002 is,
    // 0.001 against 0.06 is not, and neither is the tie of 0.03 against 0.03. The last row shows
    // that a negative tx counts by its magnitude.
    const struct {
        double tx, ty;
        bool horizontal;
    } rows[] = {{0.05, -0.002, true}, {0.001, -0.06, false}, {0.03, 0.03, false}, {-90.0, 0.0, true}};
    const std::string folder = dir.fileStd("device");
    writeDeviceFolder(folder);
    for (const auto& row : rows) {
        std::string rt = readText(folder + "/LC_RT.bin");
        // The file holds twelve doubles, 12 * 8 = 96 bytes. Checking the size first keeps the
        // write at offset 72 inside the string.
        ASSERT_EQ(rt.size(), 96u);
        const double t[3] = {row.tx, row.ty, 0.0};
        // Nine doubles come first, so the translation starts at 9 * 8 = 72, and its three doubles,
        // 24 bytes, end exactly at 96. Copying bytes avoids treating the character buffer as an
        // array of double.
        std::memcpy(&rt[72], t, sizeof(t));
        writeText(folder + "/LC_RT.bin", rt);
        // The changed file has to be loaded again here, so that the folder and the loaded
        // parameters both carry the row's translation when setMarkerParameters runs.
        ASSERT_TRUE(processor.loadCameraParams(folder, processor.m_cameraParams, nullptr));
        processor.m_cameraParamDir = folder;
        processor.m_markerParams = MarkerDetectionParams();
        processor.m_markerParams.diameter = 100.0; // the disc is about 108 mm wide at its depth
        ASSERT_TRUE(processor.setMarkerParameters());
        std::vector<AS::MarkerPoint> markers;
        ASSERT_TRUE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(left, right, false, markers, 0, -1, nullptr));
        EXPECT_EQ(markers.size(), row.horizontal ? 1u : 0u) << row.tx << " " << row.ty;
    }
    AS::MarkPointUtils::ResetSettings();
}

// ---------------------------------------------------------------------------
// Camera parameter sets

TEST_F(setupFixture, AddCameraParamsReusesAnEqualSet)
{
    const std::string deviceA = dir.fileStd("deviceA");
    const std::string deviceB = dir.fileStd("deviceB");
    writeDeviceFolder(deviceA, 160, 100);
    writeDeviceFolder(deviceB, 320, 200);
    // The fake is put in place directly, without createSLAM, so it holds no set yet and the camera
    // calls checked below come from addCameraParams alone.
    processor.m_pSLAM = std::make_unique<RecordingManager>();
    auto* fake = static_cast<RecordingManager*>(processor.m_pSLAM.get());
    processor.m_depthScale = 0.1f;
    processor.m_projectPath = dir.fileStd("project");

    // Set numbers and folder numbers differ by one: set 1 is copied to param0 and set 2 to param1.
    // The last row goes back to set 1 without using up a number, so the next index stays 3.
    const struct {
        const std::string* folder;
        bool added;
        int current;
        int next;
        const char* copiedTo;
    } rows[] = {{&deviceA, true, 1, 2, "project/param0"},
                {&deviceA, false, 1, 2, nullptr},
                {&deviceB, true, 2, 3, "project/param1"},
                {&deviceA, false, 1, 3, nullptr}};
    for (const auto& row : rows) {
        processor.m_cameraParamDir = *row.folder;
        EXPECT_EQ(processor.addCameraParams(*row.folder), row.added) << *row.folder;
        EXPECT_EQ(processor.m_currentCameraIndex, row.current);
        EXPECT_EQ(processor.m_nextCameraIndex, row.next);
        EXPECT_TRUE(fileExists(*row.folder + "/Stream.bin"));
        if (row.copiedTo) {
            EXPECT_TRUE(fileExists(dir.fileStd(std::string(row.copiedTo) + "/Pl.bin"))) << row.copiedTo;
        }
    }
    // Four calls lead to two hand-overs; the repeated ones only switch the current index.
    EXPECT_EQ(fake->cameraIndexes(), (std::vector<int>{1, 2}));

    // A folder that cannot be loaded adds nothing.
    processor.m_cameraParamDir = dir.fileStd("missing");
    EXPECT_FALSE(processor.addCameraParams(dir.fileStd("missing")));
    EXPECT_EQ(processor.m_nextCameraIndex, 3);
}

TEST_F(setupFixture, WriteStreamParamsWithoutAManager)
{
    const std::string device = dir.fileStd("device");
    writeDeviceFolder(device);
    processor.m_cameraParamDir = device;
    // Idle: nothing is written.
    processor.writeStreamParams(2, 320, 200, 320, 200);
    EXPECT_FALSE(fileExists(device + "/Stream.bin"));
    EXPECT_EQ(processor.m_depthWidth, 160);

    // Outside the idle state the new sizes go both to Stream.bin and to the loaded camera
    // parameters, so the checks read the two separately.
    processor.m_workState = 1;
    processor.writeStreamParams(2, 320, 200, 320, 200);
    EXPECT_EQ(processor.m_scanAccuracy, 2);
    AS::CameraStreamParam written;
    ASSERT_TRUE(AS::CameraStreamParam::read(device + "/Stream.bin", written));
    EXPECT_EQ(written.getDepthWidth(), 320);
    EXPECT_EQ(written.getIrHeight(), 200);
    EXPECT_GT(written.getDepthScale(), 0.0f);
    ASSERT_TRUE(processor.m_cameraParams.hasStreamParam());
    EXPECT_EQ(processor.m_cameraParams.getStreamParam().getDepthHeight(), 200);
    // Back to idle before the fixture destroys the processor.
    processor.m_workState = 0;
}

// ---------------------------------------------------------------------------
// Initialisation and preparation

TEST_F(setupFixture, InitScanReadsTheDeviceMapOnce)
{
    const std::string device = dir.fileStd("device");
    writeDeviceFolder(device);
    std::map<std::string, std::string> params = {
        {"depth_scale", "0.05"}, {"param_path", device},  {"rgb_align_depth", "1"}, {"depth_width", "160"},
        {"depth_height", "100"}, {"ir_width", "160"},     {"ir_height", "100"},     {"rgb_width", "320"},
        {"rgb_height", "200"},   {"support_gyro", "0"},   {"gyro_version", "0"},    {"scanner_name", ""},
        {"scan_mode", "1"},      {"scan_pattern", "4,1"}};
    // Without depth_zmax the map cannot be read; the processor stays
    // uninitialised so that a corrected call is not a duplicate.
    EXPECT_THROW(processor.initScan(params, nullptr, nullptr), std::invalid_argument);
    EXPECT_FALSE(processor.m_initialised.load());

    params["depth_zmax"] = "1500";
    EXPECT_TRUE(processor.initScan(params, nullptr, nullptr));
    EXPECT_TRUE(processor.m_initialised.load());
    EXPECT_TRUE(processor.m_running.load());
    EXPECT_EQ(processor.m_depthZmax, 1500);
    // The first number of the list "4,1" is the pattern; the scan_mode of 1 becomes the align
    // mode.
    EXPECT_EQ(processor.m_scanPattern, 4);
    EXPECT_EQ(processor.m_alignMode, 1);
    EXPECT_FLOAT_EQ(nl::Processor::processDepthScale(), 0.05f);
    EXPECT_TRUE(fileExists(device + "/Stream.bin"));
    EXPECT_TRUE(processor.m_cameraParams.isLoaded());

    // The second call answers true like the first but takes over nothing: 1500 stays although the
    // map now says 10.
    params["depth_zmax"] = "10";
    EXPECT_TRUE(processor.initScan(params, nullptr, nullptr));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("duplicate init"));
    EXPECT_EQ(processor.m_depthZmax, 1500);
    processor.exit();
    // The depth scale belongs to the process, not to this processor. Left at 0.05 it would break
    // the test that reopens a cached scan and expects the scale to stay at 0.1.
    nl::Processor::setProcessDepthScale(0.1f);
    AS::MarkPointUtils::ResetSettings();
}

TEST(setupPrepare, PrepareScanOnAProjectFolderWithTheRealManager)
{
    // The fixture is not used here, so the configuration folder has to be set by hand. No factory
    // is set either, which leaves the processor to build the real manager.
    AS::SLAM::Manager::SetConfigFolder(std::string(NALOSCAN_DATA_DIR) + "/slam");
    nltest::TempDir dir;
    const std::string device = dir.fileStd("device");
    writeDeviceFolder(device);
    nl::Processor processor;
    const auto params = prepareMap(dir.fileStd("project"), device);

    nl::Model* model = processor.prepareScan(params, nullptr);
    ASSERT_NE(model, nullptr);
    // The scan folder is the project path with the project name below it, here project/scan1.
    EXPECT_EQ(model->m_dir, dir.fileStd("project") + "/scan1");
    EXPECT_EQ(processor.m_projectPath, model->m_dir);
    EXPECT_EQ(model->m_params, params);
    EXPECT_EQ(model->m_frameWidth, 160);
    // 2 is the state after a successful preparation; the failure tests check that it is not
    // reached.
    EXPECT_EQ(processor.workState(), 2);
    EXPECT_TRUE(processor.hasManager());
    EXPECT_TRUE(processor.m_cameraParams.isLoaded());
    // writeDeviceFolder leaves no Stream.bin, as the idle check of the stream test shows, so that
    // file has to come from the preparation itself.
    for (const char* name : {"Pl.bin", "Q.bin", "LC_RT.bin", "Prgb.bin", "camparam.bin", "Stream.bin"})
        EXPECT_TRUE(fileExists(model->m_dir + "/param/" + name)) << name;
    EXPECT_EQ(processor.m_pixelCount, 160 * 100);
}

TEST_F(setupFixture, PrepareScanFailsCleanly)
{
    const std::string device = dir.fileStd("device");
    writeDeviceFolder(device);
    auto params = prepareMap(dir.fileStd("project"), device);

    // A missing number raises the standard error with the mutex released.
    auto missing = params;
    missing.erase("depth_zmax");
    EXPECT_THROW(processor.prepareScan(missing, nullptr), std::invalid_argument);
    EXPECT_NE(processor.workState(), 2);
    bool locked = false;
    // The lock is tried from another thread because try_lock is undefined for a thread that
    // already holds a std::mutex, and a recursive mutex would answer true to its owner. The join
    // makes sure that locked has been written before it is checked.
    std::thread([&] {
        locked = processor.m_slamMutex.try_lock();
        if (locked)
            processor.m_slamMutex.unlock();
    }).join();
    EXPECT_TRUE(locked);

    // No usable manager: no model, no ready state.
    initResult = false;
    EXPECT_EQ(processor.prepareScan(params, nullptr), nullptr);
    EXPECT_NE(processor.workState(), 2);
    EXPECT_FALSE(processor.hasManager());

    // The same map then works on the same processor, so neither failure may leave anything behind
    // that blocks a new try.
    initResult = true;
    EXPECT_NE(processor.prepareScan(params, nullptr), nullptr);
    EXPECT_EQ(processor.workState(), 2);
}

// The pattern of the new scan decides what the engine takes: point frames
// of the laser-line patterns, depth images otherwise, whatever the scan
// before left.
TEST_F(setupFixture, PrepareScanTakesTheInputOfItsPattern)
{
    const std::string device = dir.fileStd("device");
    writeDeviceFolder(device);
    // The value before is the opposite of the expected one in each row, so a leftover from the
    // last scan cannot pass. In a list the first number decides: "2,1" counts as 2 and gives 1,
    // "4,1" counts as 4 and gives 0.
    const struct {
        const char* pattern;  // nullptr: no pattern given
        int before;
        int expected;
    } rows[] = {{"0", 1, 0}, {"1", 0, 1}, {"2,1", 0, 1}, {"3", 0, 1}, {"4,1", 1, 0}, {nullptr, 1, 0}};
    for (const auto& row : rows) {
        auto params = prepareMap(dir.fileStd("project"), device);
        if (row.pattern != nullptr)
            params["scan_pattern"] = row.pattern;
        // Cleared so that the row without a pattern does not inherit the 4 of the row before.
        processor.m_scanPattern = 0;
        processor.m_inputMode = row.before;
        ASSERT_NE(processor.prepareScan(params, nullptr), nullptr) << (row.pattern ? row.pattern : "none");
        EXPECT_EQ(processor.inputMode(), row.expected) << (row.pattern ? row.pattern : "none");
        ASSERT_NE(last, nullptr);
        // Checks the value that reached the manager, not only the processor's field; -1 would mean
        // that the init with an input mode was never called.
        EXPECT_EQ(last->initInputMode, row.expected) << (row.pattern ? row.pattern : "none");
    }
}

// ---------------------------------------------------------------------------
// Loading a stored sub-project

TEST_F(setupFixture, LoadSubProjectStages)
{
    const std::string folder = dir.fileStd("sub");
    AS::FileUtils::MakeDir(folder);
    const std::string comment = "created by daluvex 3D";
    // The temporary cloud lives until the end of the full expression, so the raw pointer stays
    // valid during the export. A failed ASSERT_TRUE leaves only the lambda, not the test.
    auto writeCloud = [&](const char* name, int count) {
        ASSERT_TRUE(AS::ModelParser::ExportPointCloud2Ply(makeCloud(count).get(), folder + "/" + name, false, true,
                                                          comment));
    };
    auto writeMesh = [&](const char* name, int vertices) {
        ASSERT_TRUE(AS::ModelParser::ExportTriMesh2Ply(makeMesh(vertices).get(), folder + "/" + name, nullptr,
                                                       nullptr, false, true, comment));
    };
    // The counts tell the sources apart. Meshes of 3, 4 and 5 vertices are the plain, rgb and tex
    // files; clouds of 5, 7 and 9 points are the stored preview, the fused cloud and the preview
    // built by the manager.
    writeCloud("fuse.ply", 7);
    writeMesh("fuse_mesh.ply", 3);
    writeMesh("fuse_mesh_rgb.ply", 4);
    writeMesh("fuse_mesh_tex.ply", 5);
    projectPreview = makeCloud(9);

    enum Preview { Present, Missing, Empty };
    // The stages build on each other: step 1 seeds the preview, step 2 adds the fused cloud, step
    // 3 adds a mesh (the rgb one when textured) and step 4 takes the tex mesh in its place. With
    // texture, steps 3 and 4 also leave the rgb mesh with its 4 vertices as result mesh A.
    const struct {
        int step;
        bool texture;
        Preview preview;
        int originPoints; // 0: none
        int finalCloud;
        int finalMesh;
        int meshA;
    } rows[] = {{0, false, Present, 0, 0, 0, 0}, {1, false, Present, 5, 0, 0, 0}, {1, false, Missing, 9, 0, 0, 0},
                {1, false, Empty, 9, 0, 0, 0},   {2, false, Present, 5, 7, 0, 0}, {3, false, Present, 5, 7, 3, 0},
                {3, true, Present, 5, 7, 4, 4},  {4, false, Present, 5, 7, 5, 0}, {4, true, Present, 5, 7, 5, 4}};
    for (const auto& row : rows) {
        const std::string preview = folder + "/raw_preview.ply";
        // A preview left by the row before would turn a Missing row into a Present one, since
        // loading writes this file back when it is missing or empty.
        AS::FileUtils::RemoveFilesEx(preview, false, true);
        if (row.preview == Present)
            writeCloud("raw_preview.ply", 5);
        else if (row.preview == Empty)
            writeText(preview, "");
        const std::map<std::string, std::string> params = {
            {"depth_scale", "0.1"},  {"depth_width", "160"},    {"depth_height", "100"}, {"ir_width", "160"},
            {"ir_height", "100"},    {"scanner_name", ""},      {"scan_mode", "0"},      {"scan_object", "0"},
            {"scan_texture", row.texture ? "1" : "0"},          {"low_memory", "1"},     {"non_rigid_size", "1"},
            {"param_index", "0"},    {"scan_step", std::to_string(row.step)}};
        nl::Model* model = processor.loadSubProject(folder, params, nullptr, false);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->m_dir, folder);
        EXPECT_EQ(processor.m_scanStep, row.step);
        const std::string what = std::to_string(row.step) + (row.texture ? " tex" : "") + " preview " +
                                 std::to_string(row.preview);
        EXPECT_EQ(last->origin ? last->origin->GetPointCount() : 0, row.originPoints) << what;
        EXPECT_EQ(last->finalCloud ? last->finalCloud->GetPointCount() : 0, row.finalCloud) << what;
        EXPECT_EQ(last->finalMesh ? last->finalMesh->GetVertexCount() : 0, row.finalMesh) << what;
        const auto meshA = processor.resultMeshA();
        EXPECT_EQ(meshA ? meshA->GetVertexCount() : 0, row.meshA) << what;
        if (row.step >= 1) {
            ASSERT_TRUE(processor.previewCacheCloud()) << what;
            EXPECT_EQ(processor.previewCacheCloud()->GetPointCount(), row.originPoints) << what;
            // In the Missing and Empty rows the text can only come from a file written during the
            // load, which is then read back to count its 9 points.
            const std::string written = readText(preview);
            EXPECT_NE(written.find(comment), std::string::npos) << what;
            if (row.preview != Present) {
                auto reread = AS::ModelParser::ImportPointCloudPly(preview);
                ASSERT_TRUE(reread);
                EXPECT_EQ(reread->GetPointCount(), 9) << what;
            }
        }
        // One processor serves all rows. Mesh A left by the textured step 3, for example, would
        // fail the row after it, which expects none.
        processor.m_resultMeshA.reset();
        processor.m_previewCacheCloud.reset();
    }
}

TEST_F(setupFixture, ReadyScanFromCacheRebuildsThePreviewAndReusesTheDeviceSet)
{
    const std::string folder = dir.fileStd("project/scan1");
    const std::string device = dir.fileStd("device");
    // Both folders are written with the same default rig, which is what makes the device's set
    // equal to the stored one.
    writeDeviceFolder(folder + "/param");
    writeDeviceFolder(device);
    processor.m_cameraParamDir = device;
    // Set before the call, because the factory copies it into the fake when the manager is built.
    projectPreview = makeCloud(6);
    const std::map<std::string, std::string> params = {
        {"depth_scale", "0"},    {"depth_width", "160"}, {"depth_height", "100"}, {"ir_width", "160"},
        {"ir_height", "100"},    {"scanner_name", ""},   {"scan_mode", "1"},      {"scan_object", "7"},
        {"scan_texture", "0"},   {"scan_accuracy", "2"}, {"param_index", "1"},    {"model_path", ""},
        {"project_path", dir.fileStd("project")}};

    // No usable manager: no model and no ready state.
    initResult = false;
    EXPECT_EQ(processor.readyScanFromCache(folder, params, nullptr), nullptr);
    EXPECT_NE(processor.workState(), 2);

    initResult = true;
    nl::Model* model = processor.readyScanFromCache(folder, params, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_dir, folder);
    EXPECT_EQ(processor.workState(), 2);
    // The name follows from the map: scan_mode 1 gives "mark", scan_object 7 gives "tovan_dark",
    // and the depth size adds 160_100.
    EXPECT_EQ(last->parameterLoads(), std::vector<std::string>{"slam_mark_tovan_dark_160_100.cfg"});
    EXPECT_EQ(processor.m_cameraParamSetCount, 1);
    // The stored set goes over as set 0; the connected device's equal set
    // is reused, not added.
    EXPECT_EQ(last->cameraIndexes(), std::vector<int>{0});
    EXPECT_EQ(processor.m_currentCameraIndex, 0);
    // A depth scale of 0 keeps the process-wide one.
    EXPECT_FLOAT_EQ(nl::Processor::processDepthScale(), 0.1f);
    // The missing preview is built by the manager, written and seeded.
    ASSERT_TRUE(last->origin);
    EXPECT_EQ(last->origin->GetPointCount(), 6);
    EXPECT_NE(readText(folder + "/raw_preview.ply").find("created by daluvex 3D"), std::string::npos);
}

TEST_F(setupFixture, ExportMarkerFrameworkWritesTheDatasets)
{
    AS::FrameMarkerDatasets datasets;
    // Kind and the second marker's tag get values of their own, so the comparison after reading
    // back covers the header value and the marker list.
    datasets.kind = 3;
    datasets.markers.resize(2);
    datasets.markers[1].tag = 5;
    const std::string path = dir.fileStd("marker_framework.mkf");
    EXPECT_TRUE(processor.exportMarkerFramework(path, datasets));
    AS::FrameMarkerDatasets back;
    ASSERT_TRUE(back.Import(path));
    EXPECT_EQ(back.kind, 3u);
    EXPECT_EQ(back.markers, datasets.markers);
    // The parent folders do not exist and the export is not expected to create them, so it has to
    // report the failure.
    EXPECT_FALSE(processor.exportMarkerFramework(dir.fileStd("no/such/folder/x.mkf"), datasets));
}
