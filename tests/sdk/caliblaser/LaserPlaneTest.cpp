/*
 * Tests the laser library on raw left and right infrared frames that the tests write to disk
 * themselves, so the planes behind each stripe are known. Most tests follow one path: save camera
 * parameters, write frame pairs under laserPlane, call setWorkDir, then calibrate or check a
 * direction and compare codes, files and distances with the truth. Working parameters sit in
 * currentparam and calibrated planes in camparam. The fixture tests share one rendered folder, and
 * only a successful calibration changes it. The remaining tests build a folder of their own, feed
 * single pixel rows, or need no files at all.
 */
#include "CalibLaser.h"
#include "CalibrationParams.h"
#include "LaserRender.h"
#include "LaserStripe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace wdalgo::calib_laser;
using KX::Calibration::CalibrationParams;
using KX::Calibration::CameraParamCodec;
using KX::Calibration::LaserPlane;
using KX::Calibration::LaserPlaneFile;
namespace fs = std::filesystem;

namespace {

const double kPi = 3.14159265358979323846;

// Builds the name of one raw frame: sub "imgD", direction 2, side 'L' and n 0 give
// root/laserPlane/imgD2/dataL0.bin. The file name starts with "data" in the check folders too;
// only the folder name differs.
std::string framePath(const std::string& root, const std::string& sub, int direction, char side, int n)
{
    return root + "/laserPlane/" + sub + std::to_string(direction) + "/data" + side + std::to_string(n) + ".bin";
}

// Writes the rendered pair of one pose.
void writePair(const std::string& root, const std::string& sub, int direction, int n,
               const CalibrationParams& cam, const std::vector<lasertest::TruePlane>& planes,
               const lasertest::BoardPose& pose)
{
    // Succeeds when the folder already exists, so the later pairs of a direction can repeat the
    // call.
    fs::create_directories(root + "/laserPlane/" + sub + std::to_string(direction));
    // Gives every frame its own noise. Direction 2, set 14 of imgD uses 2140 and 2141, while chkD
    // starts at 2500 for that direction, so the ranges stay apart as long as a direction has fewer
    // than 50 image sets.
    const unsigned seed = unsigned(1000 * direction + 10 * n + (sub == "chkD" ? 500 : 0));
    // A failed ASSERT leaves only this helper: it marks the test as failed, but the caller carries
    // on with the next pair.
    ASSERT_TRUE(lasertest::writeFrame(framePath(root, sub, direction, 'L', n),
                                      lasertest::renderLaserFrame(cam, false, planes, pose, seed)));
    ASSERT_TRUE(lasertest::writeFrame(framePath(root, sub, direction, 'R', n),
                                      lasertest::renderLaserFrame(cam, true, planes, pose, seed + 1)));
}

LaserPlaneFile truePlaneFile()
{
    LaserPlaneFile file;
    for (int d = 0; d < 3; ++d) {
        const auto planes = lasertest::makePlanes(d);
        for (int k = 0; k < 7; ++k) {
            LaserPlane& p = file.planes[std::size_t(d * 7 + k)];
            p.nx = planes[std::size_t(k)].n[0];
            p.ny = planes[std::size_t(k)].n[1];
            p.nz = planes[std::size_t(k)].n[2];
            p.d = planes[std::size_t(k)].d;
            p.valid = true;
        }
    }
    return file;
}

// Angle between two plane normals without regard to their sign, since n and -n span the same
// plane. The cap at 1.0 keeps rounding from pushing acos out of its domain, which would give NaN.
double angleDegrees(const cv::Vec3d& a, const cv::Vec3d& b)
{
    return std::acos(std::min(1.0, std::abs(a.dot(b)) / (cv::norm(a) * cv::norm(b)))) * 180.0 / kPi;
}

// Reads a whole file as raw bytes. A file that can't be opened gives an empty vector, so a missing
// file compares equal to another missing one.
std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A work folder with the rig's working parameters (true planes) and
// results folder (no planes yet), the 15 plan poses of every direction and
// three check pairs per direction: planes as calibrated, moved +0.5 mm and
// -0.5 mm along their normals.
class LaserPlaneFixture : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, because rendering all the pairs for each test
    // would be slow. Tests must therefore leave the frames and currentparam as they found them.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<nltest::TempDir>();
        s_root = s_dir->pathStd();
        s_cam = lasertest::makeRig();
        ASSERT_TRUE(s_cam.save(s_root + "/camparam"));
        // The planes go into a copy, so s_cam and the camparam folder saved above stay without
        // them. The calibration test relies on this when it expects directions not yet calibrated
        // to be invalid.
        CalibrationParams working = s_cam;
        working.laser = truePlaneFile();
        working.hasLaser = true;
        ASSERT_TRUE(working.save(s_root + "/currentparam"));
        const auto poses = lasertest::planPoses();
        for (int d = 0; d < 3; ++d) {
            const auto planes = lasertest::makePlanes(d);
            // The image set number is the index into planPoses(): sets 0 to 2 are the level board
            // at 200, 250 and 300 mm, and the tilted poses follow.
            for (int n = 0; n < int(poses.size()); ++n)
                writePair(s_root, "imgD", d, n, s_cam, planes, poses[std::size_t(n)]);
            // A slightly tilted pose that isn't among the plan poses, so the check doesn't just
            // repeat a view used for the fit.
            const lasertest::BoardPose checkPose{250.0, 5.0, -3.0};
            writePair(s_root, "chkD", d, 0, s_cam, planes, checkPose);
            // A shift of 0.5 lowers d by 0.5. A point on the moved plane has n . X + d = 0.5 in
            // the unmoved equation, so its signed distance to the working plane is +0.5 mm.
            writePair(s_root, "chkD", d, 1, s_cam, lasertest::makePlanes(d, 0.5), checkPose);
            writePair(s_root, "chkD", d, 2, s_cam, lasertest::makePlanes(d, -0.5), checkPose);
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // Held by pointer so that the folder object is made in SetUpTestSuite and destroyed in
    // TearDownTestSuite, not during static initialisation.
    static std::unique_ptr<nltest::TempDir> s_dir;
    static std::string s_root;
    static CalibrationParams s_cam;
};

std::unique_ptr<nltest::TempDir> LaserPlaneFixture::s_dir;
std::string LaserPlaneFixture::s_root;
CalibrationParams LaserPlaneFixture::s_cam;

} // namespace

// Pins the defaults at their byte offsets and not by field name, so that inserting, reordering or
// resizing a field fails here even if the code still compiles. Bytes 1 to 3, 46 and 47 aren't
// compared.
TEST(LaserCalibParamTest, DefaultRecordHoldsTheEngineValues)
{
    const LaserCalibParam param;
    unsigned char bytes[56];
    std::memcpy(bytes, &param, sizeof bytes);
    std::int32_t i = 0;
    float f[8];
    EXPECT_EQ(bytes[0], 0);
    std::memcpy(&i, bytes + 4, 4);
    EXPECT_EQ(i, 60);
    // Eight floats fill bytes 8 to 39, which puts the next integer at offset 40.
    std::memcpy(f, bytes + 8, sizeof f);
    const float expected[8] = {15.0f, 180.0f, 430.0f, -2.0f, 2.0f, 40.0f, 230.0f, 370.0f};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(f[k], expected[k]) << k;
    std::memcpy(&i, bytes + 40, 4);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(bytes[44], 1);
    EXPECT_EQ(bytes[45], 0);
    for (int k = 48; k < 56; ++k)
        EXPECT_EQ(bytes[k], 0) << k;

    CalibLaser laser;
    EXPECT_EQ(laser.setWorkDir("/tmp/x", "data", param, true), kLaserOk);
    // Each refusal starts again from the accepted record, so just one thing is wrong at a time.
    LaserCalibParam bad = param;
    bad.layoutVersion = 1;
    EXPECT_EQ(laser.setWorkDir("/tmp/x", "data", bad, true), kLaserBadArgument);
    bad = param;
    // 500 is greater than every float default compared above.
    bad.minDepth = 500.0f;
    EXPECT_EQ(laser.setWorkDir("/tmp/x", "data", bad, true), kLaserBadArgument);
    EXPECT_EQ(laser.setWorkDir("", "data", param, true), kLaserBadArgument);
    EXPECT_EQ(laser.setWorkDir("/tmp/x", "../data", param, true), kLaserBadArgument);
}

// Gaussian stripes (integrated over the pixel, as a sensor sees them) at
// sub-pixel positions, with noise: the centre error stays small.
TEST(LaserStripeTest, PeakFinderIsSubPixelAccurate)
{
    struct Case
    {
        const char* name;
        double sigma;
        double amplitude;
        double noise;
        bool gaussian;
        double maxRms;
        double maxError;
    };
    const Case cases[] = {
        {"narrow, Gaussian fit", 0.6, 200.0, 2.0, true, 0.05, 0.15},
        {"narrow, no noise", 0.7, 200.0, 0.0, true, 0.02, 0.04},
        {"wide, Gaussian fit", 1.5, 150.0, 2.0, true, 0.05, 0.15},
        {"dim", 0.8, 90.0, 2.0, true, 0.08, 0.25},
        {"saturated", 0.8, 600.0, 2.0, true, 0.08, 0.2},
        {"centre of gravity", 0.8, 200.0, 2.0, false, 0.08, 0.2},
    };
    LaserCalibParam param;
    // The fixed seed makes the noise repeatable. The generator runs on from case to case, so
    // adding or reordering rows changes the noise of the rows after them.
    cv::RNG rng(7);
    for (const Case& c : cases) {
        param.gaussianPeak = c.gaussian;
        double sumSq = 0.0, worst = 0.0;
        int n = 0;
        for (int step = 0; step < 40; ++step) {
            // Forty steps of 0.025 sweep the centre across one pixel, from 100.013 to 100.988. The
            // extra 0.013 keeps it off exact pixel centres and edges, where symmetry could hide an
            // error.
            const double centre = 100.0 + step * 0.025 + 0.013;
            std::vector<std::uint8_t> row(200);
            // Turns a distance in pixels into the argument of erf for a Gaussian of this sigma.
            const double k = 1.0 / (std::sqrt(2.0) * c.sigma);
            for (int x = 0; x < 200; ++x) {
                // Integrates the Gaussian from x - 0.5 to x + 0.5, so whole numbers are pixel
                // centres. Dividing by erf(0.5 * k) makes a pixel centred on the stripe receive
                // exactly the amplitude, on top of a background of 12.
                const double v = 0.5 * (std::erf((x + 0.5 - centre) * k) - std::erf((x - 0.5 - centre) * k)) /
                                     std::erf(0.5 * k) * c.amplitude +
                                 12.0 + rng.gaussian(c.noise);
                // Clamping must come before the cast: the saturated case reaches about 612, which
                // would wrap to 100 in eight bits. With the centre near a pixel's middle, both
                // neighbours also pass 255 (about 314), so the top is flat over three pixels.
                row[std::size_t(x)] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
            const auto peaks = findStripePeaks(row.data(), 200, param);
            // Must stop the test here, since peaks[0] is read next.
            ASSERT_EQ(peaks.size(), 1u) << c.name << " at " << centre;
            const double e = peaks[0] - centre;
            sumSq += e * e;
            worst = std::max(worst, std::abs(e));
            ++n;
        }
        // The RMS limits the typical error over the sweep, and the maximum below catches a single
        // bad sub-pixel position that the average would hide.
        EXPECT_LT(std::sqrt(sumSq / n), c.maxRms) << c.name;
        EXPECT_LT(worst, c.maxError) << c.name;
    }
}

TEST(LaserStripeTest, PeakFinderRejectsWhatIsNoStripe)
{
    const LaserCalibParam param;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> bright; // (first column, width) at 200
        int brightLevel;
        std::size_t expected;
    };
    // The last row shows that a wide patch is dropped on its own: columns 20 to 59 give no peak,
    // while the stripe at 120 is still found.
    const Case cases[] = {
        {"below threshold", {{50, 2}}, 50, 0},
        {"wider than a stripe", {{50, 30}}, 200, 0},
        {"two stripes", {{40, 2}, {120, 2}}, 200, 2},
        {"stripe beside a wide patch", {{20, 40}, {120, 2}}, 200, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> row(200, 10);
        for (const auto& [first, width] : c.bright)
            for (int x = first; x < first + width; ++x)
                row[std::size_t(x)] = std::uint8_t(c.brightLevel);
        const auto peaks = findStripePeaks(row.data(), 200, param);
        EXPECT_EQ(peaks.size(), c.expected) << c.name;
        // Peaks must come strictly from left to right. With no peak or one peak the loop doesn't
        // run.
        for (std::size_t i = 1; i < peaks.size(); ++i)
            EXPECT_LT(peaks[i - 1], peaks[i]) << c.name;
    }
}

// The laser library on the 15 plan poses of every direction: the planes come
// back within hundredths of a degree and of a millimetre, the result file
// keeps the directions calibrated before, and the check on the calibrated
// planes passes for the right pair and fails for planes moved 0.5 mm.
TEST_F(LaserPlaneFixture, CalibrationRecoversThePlanesOfEveryDirection)
{
    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(s_root, "data", LaserCalibParam(), true), kLaserOk);
    // The order of directions matters: each pass adds its planes to the same result file, and the
    // checks below expect those after d to be still invalid.
    for (int d = 0; d < 3; ++d) {
        LaserPlaneCaliResult result;
        // The time is only printed, not tested, so a slow machine can't fail the test.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(laser.calibrateLaserPlane("serial", 15, d, 7, "data", result), kLaserOk) << d;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(result.imageSucceeded.size(), 15u);
        int succeeded = 0;
        for (bool ok : result.imageSucceeded)
            succeeded += ok ? 1 : 0;
        // Every set counts, also those where one camera sees only some of
        // the lines (direction 2, set 3: six lines in the right image).
        EXPECT_EQ(succeeded, 15) << d;
        ASSERT_EQ(result.fitPoints.size(), 7u);

        LaserPlaneFile file;
        ASSERT_TRUE(CameraParamCodec::decodeLaser(fileBytes(s_root + "/camparam/tovanExtra.bin"), file));
        const auto truth = lasertest::makePlanes(d);
        double worstAngle = 0.0, worstOffset = 0.0;
        for (int k = 0; k < 7; ++k) {
            const auto& counts = result.fitPoints[std::size_t(k)];
            // The length depends on the number of image sets passed in, here 15. The check also
            // guards the indexed reads below.
            ASSERT_EQ(counts.size(), 4u + 15u);
            EXPECT_GT(counts[0], 5000) << d << "/" << k;
            EXPECT_LE(counts[0], counts[1]);
            EXPECT_GE(counts[2], 12);
            const LaserPlane& p = file.planes[std::size_t(d * 7 + k)];
            ASSERT_TRUE(p.valid);
            const double angle = angleDegrees(cv::Vec3d(p.nx, p.ny, p.nz), truth[std::size_t(k)].n);
            const double offset = std::abs(p.d - truth[std::size_t(k)].d);
            worstAngle = std::max(worstAngle, angle);
            worstOffset = std::max(worstOffset, offset);
            EXPECT_LT(angle, 0.05) << d << "/" << k;
            EXPECT_LT(offset, 0.05) << d << "/" << k;
            EXPECT_LT(p.rms, 0.1);
        }
        std::string flags;
        for (bool ok : result.imageSucceeded)
            flags += ok ? '+' : '-';
        std::printf("direction %d: sets %s, worst normal %.5f deg, worst offset %.5f mm, %.2f s\n", d,
                    flags.c_str(), worstAngle, worstOffset, seconds);
        // Directions calibrated before stay in the file.
        for (int e = 0; e <= d; ++e)
            EXPECT_TRUE(file.planes[std::size_t(e * 7)].valid) << e;
        for (int e = d + 1; e < 3; ++e)
            EXPECT_FALSE(file.planes[std::size_t(e * 7)].valid) << e;

        for (int set = 0; set < 3; ++set) {
            std::vector<LaserPlaneCheckResult> values;
            // With true the distances are taken to the planes just written to camparam, so this
            // must follow the calibration of the same direction.
            ASSERT_EQ(laser.calibrateLaserPlaneCheckByIndex(set, d, values, true, "chk"), kLaserOk) << set;
            ASSERT_EQ(values.size(), 7u);
            for (const LaserPlaneCheckResult& v : values) {
                // Sets 1 and 2 are shifted in opposite directions, yet both must exceed 0.3, so
                // value has to act as a magnitude and not as a signed distance.
                if (set == 0)
                    EXPECT_LT(v.value, 0.1) << d << "/" << v.lineId;
                else
                    EXPECT_GT(v.value, 0.3) << d << "/" << v.lineId << " set " << set;
            }
        }
    }
}

// The check against the working planes, one table row per check pair.
TEST_F(LaserPlaneFixture, CheckMeasuresTheDistanceToTheWorkingPlanes)
{
    struct Case
    {
        int set;
        double shift;
    };
    // The shifts repeat those the fixture rendered into sets 0, 1 and 2 of chkD; change both
    // together.
    const Case cases[] = {{0, 0.0}, {1, 0.5}, {2, -0.5}};
    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(s_root, "data", LaserCalibParam(), false), kLaserOk);
    for (int d = 0; d < 3; ++d) {
        for (const Case& c : cases) {
            std::vector<LaserPlaneCheckResult> values;
            // Passing false measures against currentparam, which holds the true planes, so the
            // outcome doesn't depend on whether the calibration test ran first.
            ASSERT_EQ(laser.calibrateLaserPlaneCheckByIndex(c.set, d, values, false, "chk"), kLaserOk);
            ASSERT_EQ(values.size(), 7u);
            for (const LaserPlaneCheckResult& v : values) {
                EXPECT_GT(v.pointCount, 500);
                // The exact comparison is fine because the shift is a literal from the table and
                // never computed.
                if (c.shift == 0.0) {
                    EXPECT_LT(v.value, 0.05) << d << "/" << v.lineId;
                } else {
                    EXPECT_GT(v.value, 0.2) << d << "/" << v.lineId;
                    // Points of planes moved along +n lie on the +n side.
                    EXPECT_NEAR(v.meanDistance, c.shift, 0.05) << d << "/" << v.lineId;
                }
            }
        }
    }
}

// Uses a folder that holds chkD2 but no imgD2, so the result code shows which of the two a prefix
// reads from.
TEST_F(LaserPlaneFixture, ChkPrefixReadsTheCheckFolders)
{
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    fs::copy(s_root + "/currentparam", root + "/currentparam", fs::copy_options::recursive);
    fs::create_directories(root + "/laserPlane/chkD2");
    for (char side : {'L', 'R'})
        fs::copy_file(framePath(s_root, "chkD", 2, side, 0), framePath(root, "chkD", 2, side, 0));

    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(root, "data", LaserCalibParam(), true), kLaserOk);
    std::vector<LaserPlaneCheckResult> values;
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(0, 2, values, false, "chk"), kLaserOk);
    EXPECT_EQ(values.size(), 7u);
    // The "data" prefix looks for image sets, and there are none here. The seven values left by
    // the call before must also be cleared on failure.
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(0, 2, values, false, "data"), kLaserFrameMissing);
    EXPECT_TRUE(values.empty());
}

// Three sets are too few for a fit. The call still reports counts for all seven lines but must not
// touch the result file.
TEST_F(LaserPlaneFixture, TooFewImageSetsLeaveTheResultsAlone)
{
    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(s_root, "data", LaserCalibParam(), true), kLaserOk);
    // Taken at run time because the file may or may not already hold planes from the calibration
    // test; either way only a change counts as a failure.
    const auto before = fileBytes(s_root + "/camparam/tovanExtra.bin");
    LaserPlaneCaliResult result;
    EXPECT_EQ(laser.calibrateLaserPlane("serial", 3, 1, 7, "data", result), kLaserFitFailed);
    EXPECT_EQ(result.fitPoints.size(), 7u);
    EXPECT_EQ(fileBytes(s_root + "/camparam/tovanExtra.bin"), before);
}

// Refusals: a code other than 0 and no result file.
TEST(LaserPlaneRefusalTest, BadInputGivesACodeAndWritesNothing)
{
    const CalibrationParams cam = lasertest::makeRig();
    // One byte per pixel: 1600 * 1200 = 1,920,000 bytes.
    const int frameBytes = cam.irSize.area();
    enum Setup
    {
        Complete,
        MissingRight,
        ShortFrame,
        NoParams,
        Blank,
    };
    struct Case
    {
        const char* name;
        Setup setup;
        int direction;
        int lines;
        int count;
        const char* prefix;
        int expected;
    };
    // Sets count from 0. The Complete rows hold the same stripeless frames as Blank but expect
    // kLaserBadArgument, so a bad argument must win over a failed fit; direction 3 must also win
    // over its missing folder.
    const Case cases[] = {
        {"right frame of set 2 missing", MissingRight, 0, 7, 4, "data", kLaserFrameMissing},
        {"set 1 one row short", ShortFrame, 0, 7, 4, "data", kLaserFrameSize},
        {"no working parameters", NoParams, 0, 7, 4, "data", kLaserNoCameraParams},
        {"frames without stripes", Blank, 0, 7, 4, "data", kLaserFitFailed},
        {"direction 3", Complete, 3, 7, 4, "data", kLaserBadArgument},
        {"eight lines", Complete, 0, 8, 4, "data", kLaserBadArgument},
        {"no image sets", Complete, 0, 7, 0, "data", kLaserBadArgument},
        {"prefix with a path", Complete, 0, 7, 4, "../data", kLaserBadArgument},
    };
    for (const Case& c : cases) {
        // A new folder for every case, so no file from an earlier row can satisfy or spoil the
        // next.
        nltest::TempDir dir;
        const std::string root = dir.pathStd();
        if (c.setup != NoParams)
            ASSERT_TRUE(cam.save(root + "/currentparam"));
        fs::create_directories(root + "/laserPlane/imgD0");
        // A uniform level of 10 contains no stripe. The parentheses matter: braces would make a
        // vector of two elements.
        const std::vector<char> dark(std::size_t(frameBytes), 10);
        for (int n = 0; n < 4; ++n) {
            for (char side : {'L', 'R'}) {
                if (c.setup == MissingRight && n == 2 && side == 'R')
                    continue;
                // Dropping 1600 bytes removes exactly one image row.
                const std::size_t size =
                    c.setup == ShortFrame && n == 1 ? std::size_t(frameBytes - 1600) : std::size_t(frameBytes);
                // The temporary stream closes at the end of the statement, so the frame is fully
                // on disk before the library reads it.
                std::ofstream(framePath(root, "imgD", 0, side, n), std::ios::binary).write(dark.data(),
                                                                                          std::streamsize(size));
            }
        }
        CalibLaser laser;
        // Succeeds even without currentparam; the missing parameters are reported only by the
        // calibration call.
        ASSERT_EQ(laser.setWorkDir(root, "data", LaserCalibParam(), true), kLaserOk);
        LaserPlaneCaliResult result;
        EXPECT_EQ(laser.calibrateLaserPlane("serial", c.count, c.direction, c.lines, c.prefix, result), c.expected)
            << c.name;
        EXPECT_FALSE(fs::exists(root + "/camparam/tovanExtra.bin")) << c.name;
        // A failed fit still reports on every set, each marked as not usable.
        if (c.setup == Blank) {
            ASSERT_EQ(result.imageSucceeded.size(), 4u);
            for (bool ok : result.imageSucceeded)
                EXPECT_FALSE(ok);
        }
    }

    // Without setWorkDir, otherwise valid arguments must be refused by both calls.
    CalibLaser unconfigured;
    LaserPlaneCaliResult result;
    EXPECT_EQ(unconfigured.calibrateLaserPlane("serial", 4, 0, 7, "data", result), kLaserNotConfigured);
    std::vector<LaserPlaneCheckResult> values;
    EXPECT_EQ(unconfigured.calibrateLaserPlaneCheckByIndex(0, 0, values, false, "chk"), kLaserNotConfigured);
}

TEST(LaserPlaneRefusalTest, CheckRefusesWithoutPlanesOrStripes)
{
    const CalibrationParams cam = lasertest::makeRig();
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    ASSERT_TRUE(cam.save(root + "/currentparam")); // no planes
    // Planes go only into camparam, so the last-but-one argument of the check decides whether
    // planes are found.
    CalibrationParams withPlanes = cam;
    withPlanes.laser = truePlaneFile();
    withPlanes.hasLaser = true;
    ASSERT_TRUE(withPlanes.save(root + "/camparam"));
    fs::create_directories(root + "/laserPlane/chkD1");
    const std::vector<char> dark(std::size_t(cam.irSize.area()), 10);
    for (char side : {'L', 'R'})
        std::ofstream(framePath(root, "chkD", 1, side, 0), std::ios::binary)
            .write(dark.data(), std::streamsize(dark.size()));

    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(root, "data", LaserCalibParam(), true), kLaserOk);
    std::vector<LaserPlaneCheckResult> values;
    // The frames are blank as well, so this also fixes the order of the refusals: missing planes
    // are reported before missing stripes.
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(0, 1, values, false, "chk"), kLaserNoPlanes);
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(0, 1, values, true, "chk"), kLaserStripesNotFound);
    // Only pair 0 was written, so index 1 is valid but has no files, while -1 is refused as an
    // argument.
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(1, 1, values, true, "chk"), kLaserFrameMissing);
    EXPECT_EQ(laser.calibrateLaserPlaneCheckByIndex(-1, 1, values, true, "chk"), kLaserBadArgument);
    EXPECT_TRUE(values.empty());
}

// A stray eighth stripe in one camera makes the lines of a set ambiguous:
// the set takes no part (and nothing is read out of range).
TEST(LaserPlaneRefusalTest, ExtraStripeMakesASetUnusable)
{
    const CalibrationParams cam = lasertest::makeRig();
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    ASSERT_TRUE(cam.save(root + "/currentparam"));
    fs::create_directories(root + "/laserPlane/imgD2");
    const auto planes = lasertest::makePlanes(2);
    auto withStray = planes;
    withStray.push_back(lasertest::makePlanes(2, 12.0)[6]);
    const auto poses = lasertest::planPoses();
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(lasertest::writeFrame(framePath(root, "imgD", 2, 'L', n),
                                          lasertest::renderLaserFrame(cam, false, planes, poses[std::size_t(n)], 1)));
        // Only the right image of set 1 gets the stray; its left image keeps seven stripes.
        ASSERT_TRUE(lasertest::writeFrame(framePath(root, "imgD", 2, 'R', n),
                                          lasertest::renderLaserFrame(cam, true, n == 1 ? withStray : planes,
                                                                      poses[std::size_t(n)], 2)));
    }
    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(root, "data", LaserCalibParam(), true), kLaserOk);
    LaserPlaneCaliResult result;
    // Dropping set 1 leaves three usable sets, too few for a fit, as in
    // TooFewImageSetsLeaveTheResultsAlone. The flags must still show the other three as good.
    EXPECT_EQ(laser.calibrateLaserPlane("serial", 4, 2, 7, "data", result), kLaserFitFailed);
    EXPECT_EQ(result.imageSucceeded, (std::vector<bool>{true, false, true, true}));
    EXPECT_FALSE(fs::exists(root + "/camparam/tovanExtra.bin"));
}
