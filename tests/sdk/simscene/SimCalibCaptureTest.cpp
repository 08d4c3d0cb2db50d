// Calibration captures: the work-folder layout and sizes of the frames, the
// parameter files read back, and the perturbed scanner changed exactly as
// asked.

#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CameraParamFiles.h"

#include "CameraParamCodec.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace simcalibcapture {

constexpr double kCapturePi = 3.14159265358979323846;

// The type-16 scanner at a tenth of its resolution, for quick captures.
sim::CalibScanner smallScanner()
{
    sim::CalibScanner s = sim::makeType16Scanner();
    s.rig.depth = s.rig.depth.scaled(160, 120);
    s.rig.leftRaw = s.rig.leftRaw.scaled(160, 120);
    s.rig.rightRaw = s.rig.rightRaw.scaled(160, 120);
    s.rig.colour = s.rig.colour.scaled(160, 120);
    return s;
}

std::vector<std::uint8_t> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double rotationAngleDeg(const DIZ::Matrix4x4& m)
{
    const double c = std::clamp((m(0, 0) + m(1, 1) + m(2, 2) - 1.0) * 0.5, -1.0, 1.0);
    return std::acos(c) * 180.0 / kCapturePi;
}

} // namespace simcalibcapture

// A capture of two calibration poses and one check pose writes exactly the
// frames of the work-folder layout at their sizes; the second capture of a
// view (syncData) is the same picture with other noise.
TEST(SimCalibCapture, writesTheWorkFolderLayout)
{
    using namespace simcalibcapture;
    const sim::CalibScanner scanner = smallScanner();
    const sim::CalibRenderer renderer(scanner.rig, sim::makeSimBoard({}, 4.0));
    sim::CalibCapturePlan plan;
    for (double tilt : {0.0, 20.0}) {
        DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Rotation({0.0, 1.0, 0.0}, tilt * kCapturePi / 180.0) *
                              DIZ::Matrix4x4::Rotation({0.0, 0.0, 1.0}, kCapturePi);
        pose.SetTranslation({150.0, 80.0, 260.0});
        plan.imagePoses.push_back(pose);
    }
    plan.checkPoses.push_back(plan.imagePoses.front());
    nltest::TempDir dir;
    const fs::path root = fs::u8path(dir.pathStd()) / "SERIAL0000000000001";
    std::string error;
    ASSERT_TRUE(sim::writeCalibCapture(renderer, scanner.laserPlanes, root.u8string(), plan, &error)) << error;

    const std::uintmax_t grey = 160 * 120;
    std::map<std::string, std::uintmax_t> expected;
    for (const auto& [folder, count] : {std::make_pair(std::string("image"), 2), std::make_pair(std::string("check"), 1)}) {
        for (int n = 0; n < count; ++n) {
            const std::string i = std::to_string(n);
            for (const char* prefix : {"data", "syncData"}) {
                expected[folder + "/" + prefix + "L" + i + ".bin"] = grey;
                expected[folder + "/" + prefix + "R" + i + ".bin"] = grey;
                expected[folder + "/" + prefix + "-" + i + ".bin"] = 3 * grey;
            }
            for (int d = 0; d < 3; ++d) {
                const std::string laser =
                    "laserPlane/" + std::string(folder == "image" ? "imgD" : "chkD") + std::to_string(d) + "/data";
                expected[laser + "L" + i + ".bin"] = grey;
                expected[laser + "R" + i + ".bin"] = grey;
            }
        }
    }
    std::map<std::string, std::uintmax_t> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            found[fs::relative(entry.path(), root).generic_u8string()] = entry.file_size();
        }
    }
    EXPECT_EQ(found, expected);

    const auto data = readAll(root / "image" / "dataL0.bin");
    const auto sync = readAll(root / "image" / "syncDataL0.bin");
    ASSERT_EQ(data.size(), sync.size());
    double diff = 0.0;
    int lit = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        diff += std::abs(int(data[i]) - int(sync[i]));
        lit += data[i] > 100 ? 1 : 0;
    }
    EXPECT_GT(diff / double(data.size()), 1.0);  // other noise
    EXPECT_LT(diff / double(data.size()), 4.0);  // same picture
    EXPECT_GT(lit, int(grey / 10));              // the board is in it

    // A folder that cannot be created fails with the reason.
    std::ofstream(dir.fileStd("blocked")) << "x";
    EXPECT_FALSE(sim::writeCalibCapture(renderer, scanner.laserPlanes, dir.fileStd("blocked"), plan, &error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

// The parameter files of a scanner read back to its rig and, through the
// library's codec, to its laser planes (in rectified left coordinates).
TEST(SimCalibCapture, parameterFilesReadBack)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    nltest::TempDir dir;
    const std::string folder = dir.fileStd("currentparam");
    std::string error;
    ASSERT_TRUE(sim::writeCalibParams(scanner, folder, &error)) << error;
    for (const char* name : {"Pl.bin", "LC_RT.bin", "Distort.bin", "Q.bin", "mapparamL.bin", "mapparamR.bin",
                             "Prgb.bin", "camparam.yaml", "P.bin", "tovanExtra.bin"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::u8path(folder) / name)) << name;
    }
    sim::CameraRig back = sim::CameraRig::makeDefault();
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(folder, back, {}, &error)) << error;
    EXPECT_EQ(back.leftRaw, scanner.rig.leftRaw);
    EXPECT_EQ(back.rightRaw, scanner.rig.rightRaw);
    EXPECT_EQ(back.colour, scanner.rig.colour);
    EXPECT_NEAR(back.baseline, sim::kType16Baseline, 1e-9);
    const DIZ::Matrix4x4 a = sim::calibLeftToRight(back);
    const DIZ::Matrix4x4 b = sim::calibLeftToRight(scanner.rig);
    const DIZ::Matrix4x4 c = sim::calibLeftToColour(back);
    const DIZ::Matrix4x4 d = sim::calibLeftToColour(scanner.rig);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(a.GetValues()[i], b.GetValues()[i], 1e-9);
        EXPECT_NEAR(c.GetValues()[i], d.GetValues()[i], 1e-9);
    }

    KX::Calibration::ParamBytes bytes;
    ASSERT_TRUE(KX::Calibration::CameraParamCodec::readFile(folder + "/tovanExtra.bin", bytes));
    KX::Calibration::LaserPlaneFile laser;
    ASSERT_TRUE(KX::Calibration::CameraParamCodec::decodeLaser(bytes, laser, &error)) << error;
    ASSERT_EQ(laser.planes.size(), 21u);
    for (int dir3 = 0; dir3 < 3; ++dir3) {
        for (int i = 0; i < 7; ++i) {
            const sim::LaserPlane& truth = scanner.laserPlanes[std::size_t(dir3)][std::size_t(i)];
            const auto& p = laser.planes[std::size_t(dir3 * 7 + i)];
            EXPECT_TRUE(p.valid);
            // Points of the true plane, carried into rectified coordinates,
            // lie on the stored plane.
            const DIZ::Vector3 on = truth.normal * (-truth.offset);
            const DIZ::Vector3 side = truth.normal.Cross({0.0, 0.0, 1.0}).Normalized();
            for (const DIZ::Vector3& x : {on, on + side * 100.0, on + truth.normal.Cross(side) * 300.0}) {
                ASSERT_NEAR(truth.distance(x), 0.0, 1e-9);
                const DIZ::Vector3 r = scanner.rig.leftRectification.TransformPoint(x);
                EXPECT_NEAR(p.nx * r.x + p.ny * r.y + p.nz * r.z + p.d, 0.0, 1e-9);
            }
        }
    }
}

// The perturbed scanner: right camera turned 0.2 degrees about its x axis
// with 1 % longer focal lengths, baseline 6 % shorter, laser planes 0.5 mm
// away; the rest unchanged and the rectified pair still row-aligned.
TEST(SimCalibCapture, perturbedScannerChangedAsAsked)
{
    using namespace simcalibcapture;
    const sim::CalibScanner a = sim::makeType16Scanner();
    const sim::CalibScanner b = sim::perturbScanner(a);
    EXPECT_EQ(b.rig.leftRaw, a.rig.leftRaw);
    EXPECT_EQ(b.rig.colour, a.rig.colour);
    EXPECT_DOUBLE_EQ(b.rig.rightRaw.fx, a.rig.rightRaw.fx * 1.01);
    EXPECT_DOUBLE_EQ(b.rig.rightRaw.fy, a.rig.rightRaw.fy * 1.01);
    EXPECT_EQ(b.rig.rightRaw.cx, a.rig.rightRaw.cx);
    EXPECT_EQ(b.rig.rightRaw.distortion, a.rig.rightRaw.distortion);

    const DIZ::Matrix4x4 lrA = sim::calibLeftToRight(a.rig);
    const DIZ::Matrix4x4 lrB = sim::calibLeftToRight(b.rig);
    EXPECT_NEAR(lrB.GetTranslation().Length(), 0.94 * lrA.GetTranslation().Length(), 1e-9);
    // The turn, in right-camera coordinates: Rb Ra^T = Rx(0.2 degrees).
    DIZ::Matrix4x4 ra = lrA;
    DIZ::Matrix4x4 rb = lrB;
    ra.SetTranslation({});
    rb.SetTranslation({});
    const DIZ::Matrix4x4 turn = rb * ra.Transposed();
    EXPECT_NEAR(rotationAngleDeg(turn), 0.2, 1e-9);
    EXPECT_NEAR(turn(2, 1), std::sin(0.2 * kCapturePi / 180.0), 1e-12);
    EXPECT_EQ(sim::calibLeftToColour(b.rig), sim::calibLeftToColour(a.rig));

    // Any point: same rectified row in both cameras, depth from the new
    // baseline.
    const DIZ::Vector3 x(30.0, -40.0, 260.0);
    const DIZ::Vector3 l = b.rig.leftRectification.TransformPoint(x);
    const DIZ::Vector3 r = b.rig.rightRectification.TransformPoint(lrB.TransformPoint(x));
    EXPECT_NEAR(l.y / l.z, r.y / r.z, 1e-12);
    EXPECT_NEAR(l.x - r.x, b.rig.baseline, 1e-9);

    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 7; ++i) {
            const sim::LaserPlane& pa = a.laserPlanes[std::size_t(d)][std::size_t(i)];
            const sim::LaserPlane& pb = b.laserPlanes[std::size_t(d)][std::size_t(i)];
            EXPECT_EQ(pa.normal, pb.normal);
            EXPECT_NEAR(std::abs(pb.distance(pa.normal * (-pa.offset))), 0.5, 1e-12);
        }
    }
}

// The whole type-16 capture: 15 calibration sets, the 3 check-flag poses
// as check sets, and the working parameters of the scanner given for them
// (here an old calibration of a changed scanner).
TEST(SimCalibCapture, type16CaptureWithOldParameters)
{
    using namespace simcalibcapture;
    sim::Type16Capture capture;
    capture.truth = sim::perturbScanner(smallScanner());
    capture.paramScanner = smallScanner();
    capture.board = sim::makeSimBoard({}, 4.0);
    capture.options.sync = false;
    capture.options.laserFrames = false;
    nltest::TempDir dir;
    std::string error;
    ASSERT_TRUE(sim::writeType16Capture(capture, dir.pathStd(), &error)) << error;
    const fs::path root = fs::u8path(dir.pathStd());
    for (int n = 0; n < 15; ++n) {
        EXPECT_EQ(fs::file_size(root / "image" / ("dataL" + std::to_string(n) + ".bin")), 160u * 120u) << n;
        EXPECT_EQ(fs::file_size(root / "image" / ("data-" + std::to_string(n) + ".bin")), 3u * 160u * 120u) << n;
    }
    EXPECT_TRUE(fs::exists(root / "check" / "dataR2.bin"));
    EXPECT_FALSE(fs::exists(root / "check" / "dataR3.bin"));
    EXPECT_FALSE(fs::exists(root / "image" / "syncDataL0.bin"));
    sim::CameraRig back = sim::CameraRig::makeDefault();
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder((root / "currentparam").u8string(), back, {}, &error));
    EXPECT_EQ(back.rightRaw, capture.paramScanner.rig.rightRaw);
    EXPECT_NE(back.rightRaw, capture.truth.rig.rightRaw);
}
