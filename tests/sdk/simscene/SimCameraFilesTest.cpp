// Camera parameter files: layouts, round trip through the device copy, and
// depth reprojected with the downloaded files lying on the true surface.

#include "SimTestScenes.h"

#include "CameraParamFiles.h"
#include "CameraRig.h"
#include "Renderer.h"
#include "Trajectory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// The access key, shared by the XOR in download() and by the calls that read or write a local
// folder. Both sides must use the same bytes or the calibration text does not come back.
const std::string kKey = "0123456789abcdef";

// A rig with every field away from its default.
sim::CameraRig unusualRig()
{
    sim::CameraRig rig = sim::CameraRig::makeDefault(320, 200, 640, 400);
    // Left and right get different coefficients, focal lengths and rotations, so files that swap
    // the two cameras cannot pass the round trip.
    rig.leftRaw.distortion = {-0.11, 0.07, 0.001, -0.0005, 0.002};
    rig.rightRaw.distortion = {-0.09, 0.05, -0.001, 0.0003, 0.0};
    rig.leftRaw.fx = 301.5;
    rig.rightRaw.cy = 101.25;
    rig.leftRectification = DIZ::Matrix4x4::Rotation({0.2, 1.0, 0.1}, 0.004);
    rig.rightRectification = DIZ::Matrix4x4::Rotation({0.1, 1.0, -0.3}, -0.006);
    rig.colour.distortion = {0.05, -0.02, 0.0, 0.0, 0.0};
    rig.projectorPosition = DIZ::Vector3(44.0, 1.5, -2.0);
    // Depth per raw unit: a raw value of 5000 at this scale is a depth of 250.
    rig.depthScale = 0.05;
    rig.calibrationTime = "20231130080910";
    return rig;
}

// The baseline alone is compared within a few units in the last place; the other fields go through
// ==. Also used to show that a refused decode left its output as it was.
void expectSameRig(const sim::CameraRig& a, const sim::CameraRig& b)
{
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.leftRaw, b.leftRaw);
    EXPECT_EQ(a.rightRaw, b.rightRaw);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_DOUBLE_EQ(a.baseline, b.baseline);
    EXPECT_EQ(a.leftRectification, b.leftRectification);
    EXPECT_EQ(a.rightRectification, b.rightRectification);
    EXPECT_EQ(a.depthToColour, b.depthToColour);
    EXPECT_EQ(a.projectorPosition, b.projectorPosition);
    EXPECT_EQ(a.depthScale, b.depthScale);
    EXPECT_EQ(a.calibrationTime, b.calibrationTime);
}

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps the bytes
// from being translated.
std::vector<char> readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The folder must exist already, since a stream does not create it.
void writeBytes(const fs::path& p, const std::vector<char>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// What the device layer does at connect: the binary files copied, Q.bin
// out of camparamLR, the calibration text combined with the access key.
void download(const fs::path& deviceRoot, const fs::path& local)
{
    // Must come before the copies, because copy_file does not create the target folder.
    fs::create_directories(local);
    const fs::path dev = deviceRoot / "data" / "camparam";
    for (const char* name : {"LC_RT.bin", "Distort.bin", "Pl.bin", "mapparamL.bin", "mapparamR.bin", "Prgb.bin"}) {
        // This overload throws when a source is missing, so the device files must be written
        // before download() is called.
        fs::copy_file(dev / name, local / name, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(dev / "camparamLR" / "Q.bin", local / "Q.bin", fs::copy_options::overwrite_existing);
    std::vector<char> text = readBytes(dev / "camparam.yaml");
    // The key repeats along the text: byte 17 is combined with key byte 17 % 16 = 1. XOR undoes
    // itself, so the same step with the same key restores the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = char(text[i] ^ kKey[i % kKey.size()]);
    }
    writeBytes(local / "camparam.bin", text);
}

} // namespace

TEST(SimCameraFiles, DeviceFilesHaveTheDocumentedLayout)
{
    const sim::CameraRig rig = unusualRig();
    const auto files = sim::CameraParamFiles::deviceFiles(rig);
    // The sizes follow from packed fields: Pl.bin is two 16-bit sizes and four doubles, 4 + 32 =
    // 36, LC_RT.bin twelve doubles, Q.bin a 4x4 matrix of doubles, 16 * 8 = 128.
    const std::pair<const char*, std::size_t> expected[] = {
        {"/data/camparam/Pl.bin", 36},        {"/data/camparam/LC_RT.bin", 96},
        {"/data/camparam/Distort.bin", 80},   {"/data/camparam/camparamLR/Q.bin", 128},
        {"/data/camparam/mapparamL.bin", 284}, {"/data/camparam/mapparamR.bin", 284},
        {"/data/camparam/Prgb.bin", 172}};
    // The seven files of fixed size and the YAML text, whose length varies and is checked
    // separately.
    ASSERT_EQ(files.size(), 8u);
    for (const auto& [path, size] : expected) {
        // Asserted first because at() throws for a path that is not there.
        ASSERT_EQ(files.count(path), 1u) << path;
        EXPECT_EQ(files.at(path).size(), size) << path;
    }
    const auto& pl = files.at("/data/camparam/Pl.bin");
    // Low byte first: 320 is stored as 64 and 1, and 64 + 1 * 256 = 320.
    EXPECT_EQ(pl[0] | (pl[1] << 8), 320);  // calibration width and height first
    EXPECT_EQ(pl[2] | (pl[3] << 8), 200);
    double fx = 0.0;
    // The double starts at byte 4, off its natural alignment, so it is copied out rather than read
    // through a cast pointer.
    std::memcpy(&fx, pl.data() + 4, 8);
    EXPECT_EQ(fx, rig.depth.fx);

    // LC_RT: the stereo translation runs along x (the epipolar direction).
    const auto& rt = files.at("/data/camparam/LC_RT.bin");
    double t[3];
    // The translation is the last three of the twelve doubles, after nine of 8 bytes each: 9 * 8 =
    // 72.
    std::memcpy(t, rt.data() + 72, 24);
    // Negative because a point's x is smaller in the right camera than in the left. The tolerance
    // leaves room for the small rectifying rotations, which tip the translation slightly off the x
    // axis.
    EXPECT_NEAR(t[0], -rig.baseline, 1.0);
    EXPECT_LT(std::fabs(t[1]), std::fabs(t[0]));

    const auto& yamlBytes = files.at("/data/camparam/camparam.yaml");
    EXPECT_LT(yamlBytes.size(), 102400u);
    const std::string yaml(yamlBytes.begin(), yamlBytes.end());
    // The newlines on both sides require a complete, unindented line, and the quotes keep the
    // digits a YAML string instead of a number.
    EXPECT_NE(yaml.find("\nlastTime: \"20231130080910\"\n"), std::string::npos) << yaml.substr(0, 200);

    // Q reprojects a disparity to the depth f * b / d.
    const DIZ::Matrix4x4 q = rig.q();
    const double d = 20.0;
    // The homogeneous divisor. Only its ratio to q(2, 3) counts, so a Q scaled as a whole would
    // give the same depth.
    const double w = q(3, 2) * d + q(3, 3);
    EXPECT_NEAR((q(2, 3)) / w, rig.depth.fx * rig.baseline / d, 1e-9);
}

TEST(SimCameraFiles, RoundTripThroughTheDownloadedCopy)
{
    nltest::TempDir dir;
    const fs::path root = fs::u8path(dir.pathStd()) / "device";
    const fs::path local = fs::u8path(dir.pathStd()) / "param";
    const sim::CameraRig rig = unusualRig();
    std::string error;
    ASSERT_TRUE(sim::CameraParamFiles::writeDeviceFiles(rig, root.u8string(), &error)) << error;
    download(root, local);

    sim::CameraRig back;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(local.u8string(), back, kKey, &error)) << error;
    expectSameRig(back, rig);

    // The local copy written directly reads back the same.
    const fs::path direct = fs::u8path(dir.pathStd()) / "direct";
    ASSERT_TRUE(sim::CameraParamFiles::writeLocalFolder(rig, direct.u8string(), kKey, &error)) << error;
    // Equal bytes show that writeLocalFolder combines text and key exactly as download() does.
    EXPECT_EQ(readBytes(direct / "camparam.bin"), readBytes(local / "camparam.bin"));
    sim::CameraRig again;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(direct.u8string(), again, kKey, &error)) << error;
    expectSameRig(again, rig);

    // Without the key, the binary files alone give the geometry.
    sim::CameraRig geometryOnly;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(local.u8string(), geometryOnly, {}, &error)) << error;
    EXPECT_EQ(geometryOnly.depth, rig.depth);
    EXPECT_EQ(geometryOnly.colour, rig.colour);
    EXPECT_EQ(geometryOnly.depthToColour, rig.depthToColour);
}

TEST(SimCameraFiles, BadFilesAreRefused)
{
    const sim::CameraRig rig = unusualRig();
    const auto good = sim::CameraParamFiles::binaryFiles(rig);
    // Each case spoils one thing. Zero width clears both bytes, since 320 is 64 + 256 and clearing
    // one would leave a nonzero width. The Q case zeroes the fifteenth of sixteen doubles, the
    // term that multiplies the disparity.
    struct Case
    {
        const char* name;
        std::function<void(std::map<std::string, std::vector<std::uint8_t>>&)> spoil;
    } cases[] = {
        {"missing Prgb", [](auto& f) { f.erase("Prgb.bin"); }},
        {"short Pl", [](auto& f) { f["Pl.bin"].pop_back(); }},
        {"long Q", [](auto& f) { f["Q.bin"].push_back(0); }},
        {"zero width", [](auto& f) { f["Pl.bin"][0] = f["Pl.bin"][1] = 0; }},
        {"NaN in colour extrinsics",
         [](auto& f) {
             const double nan = std::nan("");
             // The file keeps its length, so a size check cannot catch this; the value itself has
             // to be tested.
             std::memcpy(f["Prgb.bin"].data() + 148, &nan, 8);
         }},
        {"baseline zero (Q)", [](auto& f) { std::memset(f["Q.bin"].data() + 8 * 14, 0, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up.
        auto files = good;
        c.spoil(files);
        sim::CameraRig out = sim::CameraRig::makeDefault();
        // Kept to check that decoding is all or nothing: on failure no compared field of the
        // output may have changed.
        const sim::CameraRig before = out;
        std::string error;
        EXPECT_FALSE(sim::CameraParamFiles::decodeBinaryFiles(files, out, &error));
        EXPECT_FALSE(error.empty());
        expectSameRig(out, before);
    }

    const std::string text = sim::CameraParamFiles::calibrationText(rig);
    // Empty, malformed, cut off before a required key, and complete but with one key renamed to
    // another of equal length.
    const std::string badTexts[] = {"", "not: [yaml", text.substr(0, text.find("Mrgb")),
                                    std::string(text).replace(text.find("lastTime"), 8, "lostTime")};
    for (const std::string& t : badTexts) {
        sim::CameraRig out;
        std::string error;
        EXPECT_FALSE(sim::CameraParamFiles::parseCalibrationText(t, out, &error));
        EXPECT_FALSE(error.empty());
    }
    // A downloaded copy may carry trailing zero bytes.
    sim::CameraRig out;
    // The count constructor puts real zero bytes into the string. The comparison below also shows
    // that the text alone restores every compared field.
    EXPECT_TRUE(sim::CameraParamFiles::parseCalibrationText(text + std::string(100, '\0'), out));
    expectSameRig(out, rig);

    nltest::TempDir dir;
    sim::CameraRig none;
    std::string error;
    EXPECT_FALSE(sim::CameraParamFiles::readLocalFolder(dir.pathStd(), none, kKey, &error));
    EXPECT_NE(error.find("Pl.bin"), std::string::npos);
    sim::CameraRig invalid = rig;
    invalid.depthScale = 0.0;
    EXPECT_FALSE(sim::CameraParamFiles::writeDeviceFiles(invalid, dir.pathStd(), &error));
    // The rig has to be checked before anything is created, so a refused write leaves no partial
    // folder behind.
    EXPECT_TRUE(fs::is_empty(fs::u8path(dir.pathStd())));
}

TEST(SimCameraFiles, DepthReprojectedWithDownloadedFilesLiesOnTheSurface)
{
    nltest::TempDir dir;
    const fs::path root = fs::u8path(dir.pathStd()) / "device";
    const fs::path local = fs::u8path(dir.pathStd()) / "param";
    const sim::CameraRig rig = sim::CameraRig::makeDefault(320, 200, 640, 400);
    ASSERT_TRUE(sim::CameraParamFiles::writeDeviceFiles(rig, root.u8string()));
    download(root, local);
    sim::CameraRig read;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(local.u8string(), read, kKey));

    auto scene = sim::Scene::makeBuiltIn();
    // Ground truth: distances are measured to the same mesh that is rendered.
    const MeshDistance distance(scene->mesh(), 2.0);
    sim::Renderer renderer(scene);
    const sim::Trajectory path;
    sim::RenderSettings s;  // default noise: well under a millimetre
    s.colour = false;
    s.infrared = false;
    for (double t : {0.0, 2.5}) {
        SCOPED_TRACE(t);
        const DIZ::Matrix4x4 pose = path.poseAt(t);
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, pose, s, frame));
        int points = 0;
        double worst = 0.0;
        // Every second pixel each way, at most 160 * 100 = 16000 samples of a 320 x 200 image.
        for (int y = 0; y < frame.depth.height; y += 2) {
            for (int x = 0; x < frame.depth.width; x += 2) {
                const int v = frame.depth.at(x, y);
                // Zero means no measurement; unprojected, it would land on the camera itself.
                if (v == 0) {
                    continue;
                }
                // Rendered with the original rig but unprojected with the one read back, so an
                // error in the files shows as distance from the surface.
                const Vector3 pc = read.depth.unproject(x, y, v * read.depthScale);
                worst = std::max(worst, distance.distance(pose.TransformPoint(pc)));
                ++points;
            }
        }
        // Without this an empty depth image would pass, as the worst distance would stay 0.
        EXPECT_GT(points, 5000);
        EXPECT_LT(worst, 1.0);
    }
}
