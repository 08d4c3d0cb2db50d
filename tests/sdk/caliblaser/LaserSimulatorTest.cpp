// The laser library on frames of the simulated type-16 scanner (board print
// under the stripes, optical blur, lines at +-45 degrees and upright).

#include "CalibLaser.h"
#include "CalibrationParams.h"

#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "Matrix4x4.h"
#include "Vector3.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace wdalgo::calib_laser;
using KX::Calibration::CameraParamCodec;
using KX::Calibration::LaserPlane;
using KX::Calibration::LaserPlaneFile;

namespace {

LaserPlaneFile readPlanes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const KX::Calibration::ParamBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LaserPlaneFile file;
    EXPECT_TRUE(CameraParamCodec::decodeLaser(bytes, file)) << path;
    return file;
}

// Check pairs of the scanner's check-flag poses (200, 250 and 300 mm,
// level) rendered with `truth`, under working parameters of `working`.
void writeCheckCapture(const sim::CalibScanner& truth, const sim::CalibScanner& working,
                       std::shared_ptr<const sim::CalibBoard> board, const std::string& root)
{
    sim::CalibRenderer renderer(truth.rig, board);
    sim::CalibCapturePlan plan;
    plan.options.colour = false;
    plan.options.sync = false;
    for (const sim::CalibPoseTarget& step : sim::type16CalibrationSteps())
        if (step.check)
            plan.checkPoses.push_back(sim::stepBoardPose(renderer, step));
    std::string error;
    ASSERT_TRUE(sim::writeCalibParams(working, root + "/currentparam", &error)) << error;
    ASSERT_TRUE(sim::writeCalibCapture(renderer, truth.laserPlanes, root, plan, &error)) << error;
}

// The simulated scanner's laser fans, aimed at the middle of the stereo
// pair's common view at 250 mm (so that both cameras see every line at the
// check poses) and numbered left to right in the image, as the library
// numbers lines: plane i turned (i - 3) * 5 degrees about the line
// direction, which runs at 45, 135 and 90 degrees in the image.
sim::LaserPlaneSet stereoAimedPlanes(double baseline)
{
    const double deg = 3.14159265358979323846 / 180.0;
    const DIZ::Vector3 emitter(40.0, 12.0, 0.0);
    const DIZ::Vector3 aim = (DIZ::Vector3(0.5 * baseline, 0.0, 250.0) - emitter).Normalized();
    const double lineAngles[3] = {45.0, 135.0, 90.0};
    sim::LaserPlaneSet set;
    for (int d = 0; d < 3; ++d) {
        const DIZ::Vector3 a(std::cos(lineAngles[d] * deg), std::sin(lineAngles[d] * deg), 0.0);
        for (int i = 0; i < 7; ++i) {
            const DIZ::Vector3 v = DIZ::Matrix4x4::Rotation(a, (i - 3) * 5.0 * deg).TransformVector(aim);
            sim::LaserPlane p;
            p.normal = a.Cross(v).Normalized();
            p.offset = -p.normal.Dot(emitter);
            set[std::size_t(d)].push_back(p);
        }
    }
    return set;
}

} // namespace

TEST(LaserSimulatorTest, PlanesOfTheSimulatedScannerComeBackAndMovedPlanesFailTheCheck)
{
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    sim::Type16Capture capture;
    capture.truth = sim::makeType16Scanner();
    capture.truth.laserPlanes = stereoAimedPlanes(sim::kType16Baseline);
    capture.paramScanner = capture.truth;
    capture.board = sim::makeSimBoard();
    capture.options.colour = false;
    capture.options.sync = false;
    std::string error;
    ASSERT_TRUE(sim::writeType16Capture(capture, root, &error)) << error;
    // The working parameters hold the true planes (depth-camera coordinates).
    const LaserPlaneFile truth = readPlanes(root + "/currentparam/tovanExtra.bin");

    CalibLaser laser;
    ASSERT_EQ(laser.setWorkDir(root, "data", LaserCalibParam(), true), kLaserOk);
    for (int d = 0; d < 3; ++d) {
        LaserPlaneCaliResult result;
        const auto start = std::chrono::steady_clock::now();
        const int code = laser.calibrateLaserPlane("serial", 15, d, 7, "data", result);
        for (std::size_t k = 0; k < result.fitPoints.size(); ++k) {
            std::string counts;
            for (std::int32_t c : result.fitPoints[k])
                counts += " " + std::to_string(c);
            std::printf("direction %d line %zu:%s\n", d, k, counts.c_str());
        }
        ASSERT_EQ(code, kLaserOk) << d;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const LaserPlaneFile found = readPlanes(root + "/camparam/tovanExtra.bin");
        double worstAngle = 0.0, worstOffset = 0.0;
        for (int k = 0; k < 7; ++k) {
            const LaserPlane& t = truth.planes[std::size_t(d * 7 + k)];
            const LaserPlane& p = found.planes[std::size_t(d * 7 + k)];
            ASSERT_TRUE(p.valid);
            const double dot = t.nx * p.nx + t.ny * p.ny + t.nz * p.nz;
            const double angle = std::acos(std::min(1.0, std::abs(dot))) * 180.0 / 3.14159265358979323846;
            const double offset = std::abs(p.d - (dot < 0.0 ? -t.d : t.d));
            worstAngle = std::max(worstAngle, angle);
            worstOffset = std::max(worstOffset, offset);
            EXPECT_LT(angle, 0.1) << d << "/" << k;
            EXPECT_LT(offset, 0.1) << d << "/" << k;
        }
        std::string flags;
        for (bool ok : result.imageSucceeded)
            flags += ok ? '+' : '-';
        std::printf("simulated direction %d: sets %s, worst normal %.4f deg, worst offset %.4f mm, %.2f s\n", d,
                    flags.c_str(), worstAngle, worstOffset, seconds);

        // The check pair at 250 mm against the calibrated planes.
        std::vector<LaserPlaneCheckResult> values;
        ASSERT_EQ(laser.calibrateLaserPlaneCheckByIndex(1, d, values, true, "chk"), kLaserOk) << d;
        ASSERT_EQ(values.size(), 7u);
        for (const LaserPlaneCheckResult& v : values)
            EXPECT_LT(v.value, 0.1) << d << "/" << v.lineId;
    }

    // The same scanner with its planes moved 0.5 mm: the check against the
    // old planes fails on every line.
    nltest::TempDir movedDir;
    sim::ScannerPerturbation onlyLaser;
    onlyLaser.rightTurnDegrees = 0.0;
    onlyLaser.rightFocalScale = 1.0;
    onlyLaser.baselineScale = 1.0;
    onlyLaser.laserShift = 0.5;
    writeCheckCapture(sim::perturbScanner(capture.truth, onlyLaser), capture.truth, capture.board,
                      movedDir.pathStd());
    CalibLaser moved;
    ASSERT_EQ(moved.setWorkDir(movedDir.pathStd(), "data", LaserCalibParam(), true), kLaserOk);
    for (int d = 0; d < 3; ++d) {
        std::vector<LaserPlaneCheckResult> values;
        ASSERT_EQ(moved.calibrateLaserPlaneCheckByIndex(1, d, values, false, "chk"), kLaserOk) << d;
        ASSERT_EQ(values.size(), 7u);
        for (const LaserPlaneCheckResult& v : values)
            EXPECT_GT(v.value, 0.2) << d << "/" << v.lineId;
    }
}
