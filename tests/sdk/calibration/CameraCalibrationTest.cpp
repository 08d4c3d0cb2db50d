// Camera calibration over a work folder: parameter files, work-folder
// codes, the calibrations on rendered type-16 captures, the precision
// checks, and the whole-set replacement of camparam.
#include "CalibrationParams.h"
#include "CameraCalibration.h"
#include "CameraParamCodec.h"

#include "CalibCapture.h"
#include "CalibRig.h"
#include "CameraParamFiles.h"
#include "CameraParams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace KX::Calibration;

namespace {

using FolderBytes = std::map<std::string, std::vector<char>>;

// Drives CameraCalibration through work folders on disk and compares what it writes with the
// simulated scanner that produced the frames. A rendered capture is built once per scanner and
// linked into fresh temporary folders, next to a copied config and a written currentparam.
// setWorkDir takes up such a folder, a calibration writes its result to camparam, and a test that
// goes on from that result copies camparam over currentparam and calls setWorkDir again.
// Byte-for-byte snapshots of a folder show whether a failed or killed write has left camparam
// whole.
FolderBytes folderBytes(const fs::path& dir)
{
    FolderBytes out;
    std::error_code ec;
    // A missing folder gives an empty map, just like an empty one, so that a snapshot can be taken
    // at any stage without an exception from the iterator.
    if (!fs::exists(dir, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        // Keyed by the path relative to dir, so that snapshots of folders in different places can
        // be compared with each other.
        out[fs::relative(e.path(), dir).string()] =
            std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

fs::path shippedModelFolder()
{
    return fs::path(nltest::dataDir().toStdString()) / ".." / ".." / "data" / "config" / "calibration" / "0L1";
}

// Both files are the shipped ones, so the tests run with the shipped settings and react to changes
// in them. Overwriting lets the function be called on a folder that already has a config.
void copyConfig(const fs::path& a)
{
    fs::create_directories(a / "config");
    for (const char* name : {"calibration.json", "algo.json"})
        fs::copy_file(shippedModelFolder() / name, a / "config" / name, fs::copy_options::overwrite_existing);
}

// Cuts a block out of a 4 x 4 matrix from row 0 and column col0; col0 + cols must not exceed 4.
// With 3 rows and 4 columns it gives [R | T]: columns 0 to 2 are the rotation, column 3 the
// translation.
cv::Mat toMat(const DIZ::Matrix4x4& m, int rows, int cols, int col0 = 0)
{
    cv::Mat out(rows, cols, CV_64F);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.at<double>(r, c) = m(r, col0 + c);
    return out;
}

// Ra * Rb^T is the rotation left between the two, and the length of its Rodrigues vector is the
// angle in radians. Equal rotations give 0, and swapping the arguments changes only the direction
// of the vector, not its length.
double angleDeg(const cv::Mat& Ra, const cv::Mat& Rb)
{
    cv::Mat rv;
    cv::Rodrigues(Ra * Rb.t(), rv);
    return cv::norm(rv) * 180.0 / CV_PI;
}

// The board's measured points: the simulated board is printed 0.3 % over.
std::vector<Point3d> printedPoints(const sim::CalibBoard& board)
{
    std::vector<Point3d> out;
    for (const DIZ::Vector3& p : board.printedPoints())
        out.emplace_back(p.x, p.y, p.z);
    return out;
}

// A rendered type-16 capture in one work folder, shared by the tests of
// this file (rendering takes a while).
struct Type16Folder
{
    nltest::TempDir dir;
    fs::path a;
    sim::Type16Capture capture;

    // The order of the steps matters: the scanner is perturbed before paramScanner copies it, and
    // the board has to be in the capture before the frames are written. Failures are reported with
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow; a failed rendering is therefore reported here and the tests that use it still run.
    explicit Type16Folder(bool perturbed = false)
    {
        a = fs::path(dir.pathStd()) / "A1";
        capture.truth = sim::makeType16Scanner();
        if (perturbed) {
            // The changed scanner: infrared only.
            capture.truth = sim::perturbScanner(capture.truth);
            capture.options.colour = false;
            capture.options.sync = false;
        }
        capture.paramScanner = capture.truth;
        BoardDescription board;
        std::string why;
        std::ifstream in(shippedModelFolder() / "calibration.json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(parseBoardDescription(text, board, &why)) << why;
        capture.board = sim::makeCalibBoard(board, sim::kSimBoardPrintScale, "");
        capture.options.laserFrames = false;
        EXPECT_TRUE(sim::writeType16Capture(capture, a.string(), &why)) << why;
        copyConfig(a);
    }
};

// Built on the first call and kept until the program ends, so a test run on its own pays for the
// rendering too. The tests share this one object and must not change its files or its truth; a
// test that needs a wrong scanner works on a copy.
Type16Folder& type16()
{
    static Type16Folder folder;
    return folder;
}

Type16Folder& perturbedType16()
{
    static Type16Folder folder(true);
    return folder;
}

// A fresh work folder with the rendered frames of type16() linked in and
// the working parameters of scanner.
fs::path workFolder(const nltest::TempDir& dir, const sim::CalibScanner& scanner, Type16Folder& frames = type16())
{
    const fs::path a = fs::path(dir.pathStd()) / "A";
    fs::create_directories(a);
    // Links instead of copies: writing through them would change the shared capture for later
    // tests, and frames has to outlive the work folder. config and currentparam are real files,
    // because tests delete or replace them.
    fs::create_directory_symlink(frames.a / "image", a / "image");
    fs::create_directory_symlink(frames.a / "check", a / "check");
    copyConfig(a);
    std::string why;
    // scanner need not be the one that rendered the frames. Passing another one gives working
    // parameters that do not fit the images.
    EXPECT_TRUE(sim::writeCalibParams(scanner, (a / "currentparam").string(), &why)) << why;
    return a;
}

// Focal lengths may be off by 0.2 %, which is 3 px for a focal length of 1500 px, and the image
// centre by 2 px.
void expectCamera(const cv::Mat& K, const sim::CameraIntrinsics& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(K.at<double>(0, 0), want.fx, want.fx * 0.002);
    EXPECT_NEAR(K.at<double>(1, 1), want.fy, want.fy * 0.002);
    EXPECT_NEAR(K.at<double>(0, 2), want.cx, 2.0);
    EXPECT_NEAR(K.at<double>(1, 2), want.cy, 2.0);
}

// Largest pixel difference the two distortion models make over the image.
double distortionDifference(const cv::Mat& K, const cv::Mat& D, const sim::CameraIntrinsics& want)
{
    const cv::Mat Kw = (cv::Mat_<double>(3, 3) << want.fx, 0, want.cx, 0, want.fy, want.cy, 0, 0, 1);
    const cv::Mat Dw = (cv::Mat_<double>(1, 5) << want.distortion.k1, want.distortion.k2, want.distortion.p1,
                        want.distortion.p2, want.distortion.k3);
    std::vector<cv::Point3d> rays;
    // Samples every 80 px and stays 40 px off the borders: for an image of 1600 x 1200, u runs
    // from 40 to 1480 and v from 40 to 1080, which makes 19 * 14 = 266 rays.
    for (int v = 40; v < want.height - 40; v += 80)
        for (int u = 40; u < want.width - 40; u += 80)
            rays.emplace_back((u - want.cx) / want.fx, (v - want.cy) / want.fy, 1.0);
    std::vector<cv::Point2d> a, b;
    const cv::Mat zero = cv::Mat::zeros(3, 1, CV_64F);
    cv::projectPoints(rays, zero, zero, Kw, Dw, a);
    // The same rays through the solved camera, compared relative to its
    // own pinhole projection so that focal and centre errors drop out.
    cv::projectPoints(rays, zero, zero, K, D, b);
    std::vector<cv::Point2d> a0, b0;
    cv::projectPoints(rays, zero, zero, Kw, cv::Mat(), a0);
    cv::projectPoints(rays, zero, zero, K, cv::Mat(), b0);
    double worst = 0.0;
    // a - a0 is the shift the wanted lens gives a ray, b - b0 the shift of the solved lens. If
    // only the centre is off by 1 px, b and b0 move together and the difference stays 0.
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, cv::norm((a[i] - a0[i]) - (b[i] - b0[i])));
    return worst;
}

} // namespace

// Sends one parameter set round: the simulator writes it, the library loads and saves it, and then
// the scan side, the simulator and the library read the saved files. Nothing is solved here, so a
// difference comes from writing, reading or converting.
TEST(CameraCalibrationParams, FilesReadBackByTheScanSideAndTheSimulator)
{
    nltest::TempDir dir;
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const fs::path sim = fs::path(dir.pathStd()) / "sim";
    std::string why;
    ASSERT_TRUE(sim::writeCalibParams(scanner, sim.string(), &why)) << why;

    // The simulator's files through the library...
    CalibrationParams p;
    ASSERT_TRUE(CalibrationParams::load(sim.string(), p, &why)) << why;
    expectCamera(p.K1, scanner.rig.leftRaw, "left");
    EXPECT_NEAR(p.baseline(), sim::kType16Baseline, 1e-9);
    EXPECT_LT(angleDeg(p.Rlc, toMat(sim::calibLeftToColour(scanner.rig), 3, 3)), 1e-9);

    // ...written again by the library...
    const fs::path out = fs::path(dir.pathStd()) / "out";
    ASSERT_TRUE(p.save(out.string(), &why)) << why;
    for (const auto& [name, bytes] : folderBytes(out))
        EXPECT_LT(bytes.size(), kMaxParamFileSize) << name;
    for (const char* name : {"Pl.bin", "LC_RT.bin", "Distort.bin", "Q.bin", "camparamLR/Q.bin", "camparamLR/P.bin",
                             "mapparamL.bin", "mapparamR.bin", "Prgb.bin", "camparam.yaml", "tovanExtra.bin"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    // ...give the same numbers to the scan side, the simulator and the library.
    AS::CameraParams as;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(out.string(), as, &why)) << why;
    EXPECT_NEAR(as.getPLOrigin().K(0, 0), scanner.rig.leftRaw.fx, 1e-9);
    EXPECT_NEAR(as.getPLOrigin().D(0), scanner.rig.leftRaw.distortion.k1, 1e-12);
    EXPECT_NEAR(as.getPL().K(0, 0), scanner.rig.depth.fx, 1e-9);
    // Element (3, 2) of Q is the reciprocal of the baseline, so its inverse is compared as a
    // length. The check also fixes the sign, since a negative value would miss the limit.
    EXPECT_NEAR(1.0 / as.getQ()(3, 2), sim::kType16Baseline, 1e-9);
    EXPECT_NEAR(as.getStereoRT().T.norm(), sim::kType16Baseline, 1e-9);
    EXPECT_NEAR(as.getPRGB().K(0, 0), scanner.rig.colour.fx, 1e-9);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(as.getRT().matrix()(r, c), scanner.rig.depthToColour(r, c), 1e-9);
    sim::CameraRig back;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(out.string(), back, {}, &why)) << why;
    EXPECT_EQ(back.leftRaw, scanner.rig.leftRaw);
    EXPECT_EQ(back.colour, scanner.rig.colour);
    CalibrationParams again;
    ASSERT_TRUE(CalibrationParams::load(out.string(), again, &why)) << why;
    // Exactly 0, not nearly: another save and load must not lose a bit of the matrices.
    EXPECT_EQ(cv::norm(again.K2, p.K2), 0.0);
    EXPECT_EQ(cv::norm(again.Q, p.Q), 0.0);
    EXPECT_EQ(again.calibrationTime, p.calibrationTime);
    ASSERT_TRUE(again.hasLaser);
    EXPECT_EQ(again.laser.planes.size(), 21u);
}

TEST(CameraCalibrationParams, LaserFileRefusesDamage)
{
    LaserPlaneFile f;
    // 0.6 and 0.8 make a unit normal, as 0.36 + 0.64 = 1.
    f.planes[4].nx = 0.6;
    f.planes[4].nz = 0.8;
    f.planes[4].d = -250.0;
    f.planes[4].valid = true;
    const ParamBytes bytes = CameraParamCodec::encodeLaser(f);
    EXPECT_EQ(bytes.size(), 1024u);
    LaserPlaneFile back;
    ASSERT_TRUE(CameraParamCodec::decodeLaser(bytes, back));
    EXPECT_EQ(back.planes[4].d, -250.0);
    EXPECT_TRUE(back.planes[4].valid);
    EXPECT_FALSE(back.planes[3].valid);
    // Four copies with one kind of damage each: the last byte missing, the first byte changed, a
    // count far too high, and a NaN among the numbers. The right size alone must not be enough, as
    // three of them keep it.
    ParamBytes truncated(bytes.begin(), bytes.end() - 1), badMagic = bytes, hugeCount = bytes, nan = bytes;
    badMagic[0] = 'X';
    hugeCount[6] = 0xff; // directions
    const double q = std::nan("");
    // Copied byte by byte because the buffer holds plain bytes; it puts the NaN over bytes 16 to
    // 23.
    std::memcpy(&nan[16], &q, 8);
    for (const ParamBytes* b : {&truncated, &badMagic, &hugeCount, &nan}) {
        std::string why;
        EXPECT_FALSE(CameraParamCodec::decodeLaser(*b, back, &why));
        EXPECT_FALSE(why.empty());
    }
}

// Each round builds a new folder with a config and an empty currentparam, then changes one thing,
// so the returned code can be tied to it. Working parameters that are missing or damaged give a
// code of their own, while an unusable config or folder name fails outright.
TEST(CameraCalibrationWorkDir, CodesByFolderContent)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    struct Case
    {
        const char* what;
        int action; // 0 good, 1 empty currentparam, 2 truncated Pl.bin, 3 no calibration.json, 4 bad json, 5 no folder
        int code;
    };
    const Case cases[] = {
        {"working parameters", 0, kCalibOk},
        {"empty currentparam", 1, kCalibNoWorkingParams},
        {"truncated Pl.bin", 2, kCalibNoWorkingParams},
        {"no calibration.json", 3, kCalibFailed},
        {"calibration.json not JSON", 4, kCalibFailed},
        {"empty folder name", 5, kCalibFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nltest::TempDir dir;
        const fs::path a = fs::path(dir.pathStd()) / "A";
        copyConfig(a);
        fs::create_directories(a / "currentparam");
        std::string why;
        if (c.action != 1)
            ASSERT_TRUE(sim::writeCalibParams(scanner, (a / "currentparam").string(), &why)) << why;
        // The file is still there with 20 bytes, so the damage can be noticed only by its content
        // or size, not by its absence.
        if (c.action == 2)
            fs::resize_file(a / "currentparam" / "Pl.bin", 20);
        if (c.action == 3)
            fs::remove(a / "config" / "calibration.json");
        if (c.action == 4)
            std::ofstream(a / "config" / "calibration.json") << "{ \"board\": ";
        CameraCalibration cal;
        EXPECT_EQ(cal.setWorkDir(c.action == 5 ? std::string() : a.string(), 1600, 1200, false, false), c.code);
        const auto* target = dynamic_cast<const CircleCalibrationTargetInfo*>(cal.getTargetInfo());
        // After a failure there is no board, so the target has to be null and the checks on the
        // board's points below do not apply.
        if (c.code == kCalibFailed) {
            EXPECT_EQ(cal.getTargetInfo(), nullptr);
            continue;
        }
        // Code 1 still loads the board.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->targetType, 4);
        EXPECT_EQ(target->circles.size(), 5u);
        // Measured points: exactly one per board point.
        std::vector<Point3d> pts(144, Point3d(1.0, 2.0, 0.0));
        // The board has 144 points; one fewer is refused, since values could no longer be matched
        // to points by their index.
        EXPECT_EQ(cal.setMeasurementValues(std::vector<Point3d>(143)), kCalibFailed);
        EXPECT_EQ(cal.setMeasurementValues(pts), kCalibOk);
        // The right count is not enough: a single coordinate that is not a number makes the whole
        // list refused.
        pts[7] = Point3d(std::nan(""), 0.0, 0.0);
        EXPECT_EQ(cal.setMeasurementValues(pts), kCalibFailed);
    }
}

// Runs three stages on one folder: the left/right solve, the colour solve with the left camera
// held, and the precision checks. Between them camparam replaces currentparam and setWorkDir is
// called again, so that each stage starts from what the one before has written. Skipping that
// would test against the parameters written at the start, which are already the true ones.
TEST(CameraCalibrationSolve, RecoversTheRenderedRigAndPassesItsChecks)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    nltest::TempDir dir;
    const fs::path a = workFolder(dir, truth);
    CameraCalibration cal;
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    // The simulated board is larger than its nominal size. Without its measured points the
    // baseline would come out in the wrong scale and miss the limit of 0.1 % below.
    ASSERT_EQ(cal.setMeasurementValues(printedPoints(*type16().capture.board)), kCalibOk);

    std::vector<int> progress;
    ProgressFunction onProgress = [&progress](int p, int) { progress.push_back(p); };
    float errLR = -1.0f, errLC = -1.0f;
    int validLR = 0, validLC = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(cal.CalibrateCameraLR("serial", 15, 840, errLR, validLR, &onProgress, "data", nullptr), kCalibOk);
    // The time is printed for information only; nothing fails on a slow machine.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("left/right calibration of 15 sets: %.2f s, RMS %.4f px, %d sets\n", seconds, errLR, validLR);
    EXPECT_EQ(validLR, 15);
    EXPECT_LE(errLR, 0.3f);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Progress may repeat a value but must not go back, and the last report has to be 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    CalibrationParams got;
    std::string why;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), got, &why)) << why;
    expectCamera(got.K1, truth.rig.leftRaw, "left");
    expectCamera(got.K2, truth.rig.rightRaw, "right");
    EXPECT_LT(distortionDifference(got.K1, got.D1, truth.rig.leftRaw), 0.3);
    EXPECT_LT(distortionDifference(got.K2, got.D2, truth.rig.rightRaw), 0.3);
    const cv::Mat lr = toMat(sim::calibLeftToRight(truth.rig), 3, 4);
    EXPECT_NEAR(got.baseline(), cv::norm(lr.col(3)), cv::norm(lr.col(3)) * 0.001);
    EXPECT_LT(angleDeg(got.R, lr.colRange(0, 3)), 0.05);
    EXPECT_EQ(got.calibrationTime.size(), 14u);

    // The colour camera against the new left camera.
    fs::remove_all(a / "currentparam");
    fs::copy(a / "camparam", a / "currentparam", fs::copy_options::recursive);
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    ASSERT_EQ(cal.CalibrateCameraLCFixedLeft("serial", 15, 840, errLC, validLC, nullptr, "syncData", nullptr),
              kCalibOk);
    std::printf("colour calibration: RMS %.4f px, %d sets\n", errLC, validLC);
    EXPECT_LE(errLC, 1.0f);
    // Up to three of the 15 sets may drop out here, while the left/right solve above has to use
    // all of them.
    EXPECT_GE(validLC, 12);
    CalibrationParams withColour;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), withColour, &why)) << why;
    EXPECT_EQ(cv::norm(withColour.K1, got.K1), 0.0); // the left camera stayed
    expectCamera(withColour.Kc, truth.rig.colour, "colour");
    EXPECT_LT(distortionDifference(withColour.Kc, withColour.Dc, truth.rig.colour), 0.3);
    const cv::Mat lc = toMat(sim::calibLeftToColour(truth.rig), 3, 4);
    EXPECT_LT(angleDeg(withColour.Rlc, lc.colRange(0, 3)), 0.05);
    // The translation is compared as a vector, so its direction counts as well as its length; the
    // limit is half a millimetre.
    EXPECT_LT(cv::norm(withColour.Tlc - lc.col(3)), 0.5);

    // The precision checks on the new parameters pass.
    fs::remove_all(a / "currentparam");
    fs::copy(a / "camparam", a / "currentparam", fs::copy_options::recursive);
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    for (int i = 0; i < 2; ++i) {
        float alignLR = -1, maxLR = -1, alignLC = -1, maxLC = -1;
        ASSERT_EQ(cal.CalibrationCheckByIndex(i, alignLR, maxLR, alignLC, maxLC, "syncData", true, 0.05f, 0.05f),
                  kCalibOk);
        // The limits of 0.5 px and 3 px are the same ones that a focal length error of 1 % has to
        // exceed in the test with wrong parameters, so good and bad parameters are told apart at
        // the same line.
        EXPECT_LT(alignLR, 0.5f) << i;
        EXPECT_LT(alignLC, 3.0f) << i;
        EXPECT_GE(maxLR, alignLR);
    }
}

// One call solves all three cameras. It is held to the same error limits as the separate calls,
// but without camparam being copied to currentparam in between.
TEST(CameraCalibrationSolve, LeftRightColourInOneCall)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    nltest::TempDir dir;
    const fs::path a = workFolder(dir, truth);
    CameraCalibration cal;
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    ASSERT_EQ(cal.setMeasurementValues(printedPoints(*type16().capture.board)), kCalibOk);
    float errLR = -1, errLC = -1;
    int validLR = 0, validLC = 0;
    ASSERT_EQ(cal.CalibrateCameraLRC("serial", 15, 840, errLR, errLC, validLR, validLC, nullptr, "data", nullptr,
                                     nullptr),
              kCalibOk);
    EXPECT_LE(errLR, 0.3f);
    EXPECT_LE(errLC, 1.0f);
    CalibrationParams got;
    std::string why;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), got, &why)) << why;
    expectCamera(got.Kc, truth.rig.colour, "colour");
    const cv::Mat lc = toMat(sim::calibLeftToColour(truth.rig), 3, 4);
    EXPECT_LT(cv::norm(got.Tlc - lc.col(3)), 0.5);
}

TEST(CameraCalibrationSolve, NominalBoardPointsScaleTheBaseline)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    nltest::TempDir dir;
    const fs::path a = workFolder(dir, truth);
    CameraCalibration cal;
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    float err = 0;
    int valid = 0;
    // setMeasurementValues has not been called, so the solve works with the nominal points, which
    // are closer together than those on the rendered board.
    ASSERT_EQ(cal.CalibrateCameraLR("serial", 15, 840, err, valid, nullptr, "data", nullptr), kCalibOk);
    CalibrationParams got;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), got));
    // Images alone do not fix a scale, so the solved lengths shrink with the assumed board: at a
    // print scale of 1.003 the ratio is 1 / 1.003, about 0.997. The tolerance of 0.001 is narrow
    // enough to tell this from a ratio of 1.
    const double ratio = got.baseline() / cv::norm(toMat(sim::calibLeftToRight(truth.rig), 3, 4).col(3));
    EXPECT_NEAR(ratio, 1.0 / sim::kSimBoardPrintScale, 0.001);
}

TEST(CameraCalibrationSolve, UncalibratedUnitStartsFromTheNominalOptics)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    nltest::TempDir dir;
    const fs::path a = workFolder(dir, truth);
    fs::remove_all(a / "currentparam");
    CameraCalibration cal;
    // This code does not end the work: the board is loaded, measured points are accepted and the
    // left/right solve runs. Only what builds on existing parameters is refused, as the calls
    // below show.
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibNoWorkingParams);
    ASSERT_EQ(cal.setMeasurementValues(printedPoints(*type16().capture.board)), kCalibOk);
    float err = 0, alignLR = 0, maxLR = 0, alignLC = 0, maxLC = 0;
    int valid = 0;
    // The checks and the fixed-left colour solve need working parameters.
    EXPECT_EQ(cal.CalibrationCheckByIndex(0, alignLR, maxLR, alignLC, maxLC, "data", false, 0.05f, 0.05f),
              kCalibNoWorkingParams);
    EXPECT_EQ(cal.CalibrateCameraLCFixedLeft("s", 15, 840, err, valid, nullptr, "syncData", nullptr),
              kCalibNoWorkingParams);
    // A refused solve must not even create the folder, or a caller could take it for a result.
    EXPECT_FALSE(fs::exists(a / "camparam"));
    // The crude calibration on the first six sets.
    ASSERT_EQ(cal.CalibrateCameraLR("s", 6, 840, err, valid, nullptr, "data", nullptr), kCalibOk);
    EXPECT_EQ(valid, 6);
    EXPECT_LT(err, 0.5f);
    CalibrationParams got;
    std::string why;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), got, &why)) << why;
    // Six sets fix the camera less well than fifteen, so the focal length may be off by 1 % here,
    // 15 px at 1500 px, instead of the 0.2 % of expectCamera.
    EXPECT_NEAR(got.K1.at<double>(0, 0), truth.rig.leftRaw.fx, truth.rig.leftRaw.fx * 0.01);
    // The colour camera comes from the nominal optics until it is calibrated.
    EXPECT_TRUE(got.hasColour);
    // The tolerance of 1e-9 shows that this is the nominal number itself; a solved focal length
    // would not meet it.
    EXPECT_NEAR(got.Kc.at<double>(0, 0), 1380.0, 1e-9);
}

TEST(CameraCalibrationSolve, ChangedScannerFailsItsOldCheckAndRecalibrates)
{
    // Right camera turned 0.2 degrees, its focal length 1 % longer, the
    // baseline 6 % short; the working parameters are the unchanged scanner's.
    const sim::CalibScanner& changed = perturbedType16().capture.truth;
    nltest::TempDir dir;
    // The frames come from the changed scanner and the working parameters from the unchanged one,
    // so the first check has to report an error above the limit.
    const fs::path a = workFolder(dir, sim::makeType16Scanner(), perturbedType16());
    CameraCalibration cal;
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    ASSERT_EQ(cal.setMeasurementValues(printedPoints(*perturbedType16().capture.board)), kCalibOk);
    float alignLR = 0, maxLR = 0, alignLC = 0, maxLC = 0;
    ASSERT_EQ(cal.CalibrationCheck(3, alignLR, maxLR, alignLC, maxLC, "data", false), kCalibOk);
    // If the check passed here, the lower value at the end of the test would say nothing about the
    // new calibration.
    EXPECT_GT(alignLR, 0.5f);

    float err = 0;
    int valid = 0;
    ASSERT_EQ(cal.CalibrateCameraLR("s", 15, 840, err, valid, nullptr, "data", nullptr), kCalibOk);
    EXPECT_LE(err, 0.3f);
    CalibrationParams got;
    std::string why;
    ASSERT_TRUE(CalibrationParams::load((a / "camparam").string(), got, &why)) << why;
    expectCamera(got.K1, changed.rig.leftRaw, "left");
    expectCamera(got.K2, changed.rig.rightRaw, "right");
    const cv::Mat lr = toMat(sim::calibLeftToRight(changed.rig), 3, 4);
    EXPECT_NEAR(got.baseline(), cv::norm(lr.col(3)), cv::norm(lr.col(3)) * 0.001);
    EXPECT_LT(angleDeg(got.R, lr.colRange(0, 3)), 0.05);

    // The check measures with the working parameters, so the new set has to take their place, and
    // setWorkDir has to run again, before the result can improve.
    fs::remove_all(a / "currentparam");
    fs::copy(a / "camparam", a / "currentparam", fs::copy_options::recursive);
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    ASSERT_EQ(cal.CalibrationCheck(3, alignLR, maxLR, alignLC, maxLC, "data", false), kCalibOk);
    EXPECT_LT(alignLR, 0.5f);
}

TEST(CameraCalibrationSolve, FrameChecksBesideARunningCalibration)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    nltest::TempDir dir;
    const fs::path a = workFolder(dir, truth);
    CameraCalibration cal;
    ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
    // One rendered pair as the live frames deliver it (3 bytes per pixel).
    cv::Mat pair[2];
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(a / "image" / (i == 0 ? "dataL0.bin" : "dataR0.bin"), std::ios::binary);
        cv::Mat grey(1200, 1600, CV_8UC1);
        // The frame is one byte per pixel without a header. A file that is too short sets the
        // stream's fail state, which the next line catches before the image is used.
        in.read(reinterpret_cast<char*>(grey.data), 1600 * 1200);
        ASSERT_TRUE(bool(in));
        cv::cvtColor(grey, pair[i], cv::COLOR_GRAY2BGR);
    }
    std::vector<CheckFrameResult> first;
    // Taken before the solver starts: this result is the reference for the checks that run beside
    // it on the same object.
    ASSERT_EQ(cal.CalibrateCheckFrame(pair[0].data, pair[1].data, 1600, 1200, first), kCalibOk);
    ASSERT_FALSE(first.empty());

    // Atomic because both threads use it. code needs no such care: it is read only after join,
    // which puts the solver's write before the read.
    std::atomic<bool> calibrating{true};
    int code = -1;
    std::thread solver([&]() {
        float err = 0;
        int valid = 0;
        code = cal.CalibrateCameraLR("s", 15, 840, err, valid, nullptr, "data", nullptr);
        calibrating = false;
    });
    int checks = 0;
    // The second condition keeps the loop going if the solver ends early, so that at least two
    // results are compared in any case.
    while (calibrating || checks < 2) {
        std::vector<CheckFrameResult> out;
        ASSERT_EQ(cal.CalibrateCheckFrame(pair[0].data, pair[1].data, 1600, 1200, out), kCalibOk);
        ASSERT_EQ(out.size(), first.size());
        // The calibration changes nothing the frame check reads.
        EXPECT_EQ(out[0].distance, first[0].distance);
        EXPECT_EQ(out[0].points.size(), first[0].points.size());
        ++checks;
    }
    solver.join();
    EXPECT_EQ(code, kCalibOk);
    EXPECT_GE(checks, 2);
}

// The counterpart to the check of good parameters: the frames are the shared ones, but the working
// parameters carry one wrong camera, and the error of the pair that includes this camera has to
// exceed its limit.
TEST(CameraCalibrationChecks, FailOnAOnePercentFocalError)
{
    sim::CalibScanner wrong = type16().capture.truth;
    struct Case
    {
        const char* what;
        bool right; // else colour
    };
    for (const Case c : {Case{"right focal 1 % long", true}, Case{"colour focal 1 % long", false}}) {
        SCOPED_TRACE(c.what);
        // Starts again from the truth, else the second round would still carry the right camera's
        // error from the first.
        wrong = type16().capture.truth;
        // A reference into wrong, so scaling the focal lengths changes the scanner that workFolder
        // writes out.
        sim::CameraIntrinsics& k = c.right ? wrong.rig.rightRaw : wrong.rig.colour;
        k.fx *= 1.01;
        k.fy *= 1.01;
        nltest::TempDir dir;
        const fs::path a = workFolder(dir, wrong);
        CameraCalibration cal;
        ASSERT_EQ(cal.setWorkDir(a.string(), 1600, 1200, false, false), kCalibOk);
        float alignLR = -1, maxLR = -1, alignLC = -1, maxLC = -1;
        float sumLR = 0, sumLC = 0;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(cal.CalibrationCheckByIndex(i, alignLR, maxLR, alignLC, maxLC, "syncData", true, 0.05f, 0.05f),
                      kCalibOk);
            sumLR += alignLR;
            sumLC += alignLC;
        }
        std::printf("%s: left/right %.3f px, left/colour %.3f px\n", c.what, sumLR / 2, sumLC / 2);
        // The limit applies to the mean of both check sets: 0.4 and 0.7 px would give 0.55 and
        // still count as a failed check.
        if (c.right)
            EXPECT_GT(sumLR / 2, 0.5f);
        else
            EXPECT_GT(sumLC / 2, 3.0f);
        // Over all three check sets at once as well.
        ASSERT_EQ(cal.CalibrationCheck(3, alignLR, maxLR, alignLC, maxLC, "data", !c.right), kCalibOk);
        // The colour pair is evaluated only in the round with the wrong colour camera, as the last
        // argument of the call is !c.right.
        if (c.right)
            EXPECT_GT(alignLR, 0.5f);
        else
            EXPECT_GT(alignLC, 3.0f);
    }
}

// Each case must fail with its own code and leave camparam byte for byte as it was. The folder is
// built by hand instead of with workFolder, because single frames have to be damaged.
TEST(CameraCalibrationSolve, FailuresLeaveCamparamAsItWas)
{
    const sim::CalibScanner& truth = type16().capture.truth;
    struct Case
    {
        const char* what;
        int imageCount;
        int damage; // 0 none, 1 every left frame truncated, 2 no working parameters (fixed-left solve)
        std::string prefix;
        int code;
    };
    const Case cases[] = {
        {"two sets", 2, 0, "data", kCalibTooFewImages},
        {"no sets", 0, 0, "data", kCalibTooFewImages},
        {"unreadable frames", 15, 1, "data", kCalibTooFewImages},
        {"unknown prefix", 15, 0, "nothing", kCalibTooFewImages},
        {"prefix leaving the folder", 15, 0, "../data", kCalibFailed},
        {"fixed left without working parameters", 15, 2, "syncData", kCalibNoWorkingParams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nltest::TempDir dir;
        const fs::path a = fs::path(dir.pathStd()) / "A";
        fs::create_directories(a / "image");
        // One link per file, not one for the whole folder, so that a frame can be replaced here
        // without touching the shared capture.
        for (const auto& e : fs::directory_iterator(type16().a / "image")) {
            const std::string name = e.path().filename().string();
            // rfind from position 0 can match only at the start, which makes it a prefix test:
            // dataL0.bin is replaced by a short file, while a name such as syncDataL0.bin is still
            // linked.
            if (c.damage == 1 && name.rfind("dataL", 0) == 0)
                std::ofstream(a / "image" / name) << "short";
            else
                fs::create_symlink(e.path(), a / "image" / name);
        }
        copyConfig(a);
        std::string why;
        if (c.damage != 2)
            ASSERT_TRUE(sim::writeCalibParams(truth, (a / "currentparam").string(), &why)) << why;
        // A complete set is put in place first, so that a failing solve has something to destroy.
        // The snapshot has to follow this write.
        ASSERT_TRUE(sim::writeCalibParams(truth, (a / "camparam").string(), &why)) << why;
        const FolderBytes before = folderBytes(a / "camparam");
        CameraCalibration cal;
        // The return code is not checked, because the case without working parameters does not
        // give kCalibOk and the solve is to be called all the same.
        cal.setWorkDir(a.string(), 1600, 1200, false, false);
        float err = 0;
        int valid = -1;
        const int code = c.damage == 2 ? cal.CalibrateCameraLCFixedLeft("s", c.imageCount, 840, err, valid, nullptr,
                                                                         c.prefix, nullptr)
                                       : cal.CalibrateCameraLR("s", c.imageCount, 840, err, valid, nullptr, c.prefix,
                                                               nullptr);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(folderBytes(a / "camparam") == before);
        // An entry such as camparam.x beside the folder would be left over from an unfinished
        // replacement. The folder camparam itself has no dot in its name and does not match.
        for (const auto& e : fs::directory_iterator(a))
            EXPECT_EQ(e.path().filename().string().find("camparam."), std::string::npos) << e.path();
    }
}

// A child process replaces the same folder over and over with two sets in turn and is killed at a
// varying moment. Whatever the moment, the folder must then equal one of the two reference sets
// byte for byte, without a mix, a gap or a partly written file.
TEST(CameraCalibrationParams, AKilledReplacementLeavesTheOldSetOrTheNew)
{
    nltest::TempDir dir;
    const fs::path root(dir.pathStd());
    CalibrationParams sets[2];
    std::string why;
    ASSERT_TRUE(sim::writeCalibParams(sim::makeType16Scanner(), (root / "seed").string(), &why)) << why;
    ASSERT_TRUE(CalibrationParams::load((root / "seed").string(), sets[0], &why)) << why;
    sets[1] = sets[0];
    sets[1].K1 = sets[0].K1 * 1.01;
    // The scaling also changed the bottom right element, which has to be 1 in a camera matrix. It
    // is put back before rectify, which has to run after the change so that the derived values fit
    // the new camera.
    sets[1].K1.at<double>(2, 2) = 1.0;
    sets[1].rectify();
    sets[1].calibrationTime = "20250101000000";
    FolderBytes want[2];
    for (int i = 0; i < 2; ++i) {
        // The references are written with save into folders of their own, so the replaced folder
        // is compared with the result of a plain, undisturbed write.
        ASSERT_TRUE(sets[i].save((root / ("ref" + std::to_string(i))).string(), &why)) << why;
        want[i] = folderBytes(root / ("ref" + std::to_string(i)));
    }
    const fs::path target = root / "camparam";
    // A whole set is in place before the first child starts, so a kill before its first
    // replacement also finds one of the two sets.
    ASSERT_TRUE(replaceParamFolder(target.string(), sets[0], &why)) << why;
    // The fixed seed gives the same delays in every run, though where the child stands when it is
    // killed still depends on the system.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child does not return into the test framework and run
            // later tests a second time; only the signal stops it. Adding round changes which set
            // it writes first.
            for (int i = 0;; ++i)
                replaceParamFolder(target.string(), sets[(i + round) % 2], nullptr);
        }
        // Waits between 2000 and 21999 microseconds, so about 2 to 22 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Must come before the snapshot: kill only sends the signal, and the child could still be
        // changing the folder until it has ended. Waiting also removes the finished child from the
        // process table.
        waitpid(child, &status, 0);
        const FolderBytes now = folderBytes(target);
        EXPECT_TRUE(now == want[0] || now == want[1]) << "round " << round << ": " << now.size() << " files";
        // The next replacement cleans up what the killed one left.
        ASSERT_TRUE(replaceParamFolder(target.string(), sets[round % 2], &why)) << why;
        // The map holds every regular file below the folder, so a file left from the killed round
        // would show as an extra entry.
        EXPECT_TRUE(folderBytes(target) == want[round % 2]);
    }
}
