// The laser scanner's calibration measured against the simulator: the 15
// poses of the calibration plan rendered at 1600 x 1200, every live pair
// through the frame check, the accepted sets stored, and the calibration,
// colour calibration and laser planes computed through the manager in the
// order of a calibration run; the result against the rendered truth.

#include "CalibTruthSupport.h"

#include "CalibResultCodes.h"
#include "CameraParams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <string>

using namespace calibtruth;

namespace {

// The number logged after `key` in the last log line that holds `line`;
// -1 when absent.
double loggedValue(const CalibLog& log, const std::string& line, const std::string& key)
{
    const std::string text = log.all();
    const std::size_t at = text.rfind(line);
    if (at == std::string::npos)
        return -1.0;
    const std::size_t end = text.find('\n', at);
    const std::size_t k = text.substr(at, end - at).find(key);
    return k == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + k + key.size(), nullptr);
}

KX::Calibration::CalibrationParams loadResult(const std::string& folder)
{
    KX::Calibration::CalibrationParams params;
    std::string why;
    EXPECT_TRUE(KX::Calibration::CalibrationParams::load(folder, params, &why)) << why;
    return params;
}

} // namespace

// Ground truth: each pose passes its frame check, the calibration through
// the manager meets the tolerances for all three cameras, the stereo and
// colour extrinsics and the 21 laser planes; the scan side reads the result
// files back to the same numbers, and the accuracy check passes on them.
TEST(CalibTruth, RenderedPlanCalibratesToTheTruth)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    const RenderedCapture& capture = truthCapture();
    ASSERT_EQ(run.init(capture.truth), nl::kCalibResultOk);

    const std::vector<int> codes = run.captureCalibration(capture);
    ASSERT_EQ(codes.size(), 15u);
    for (std::size_t n = 0; n < codes.size(); ++n)
        EXPECT_EQ(codes[n], 0) << "pose " << n;

    CalibLog log;
    std::string failed;
    // Measured on to the end when a step fails: the figures say where.
    EXPECT_TRUE(run.calibExec(15, &failed)) << failed;
    const double errorLR = loggedValue(log, "calibrationScannerIR,", "actual_bioCaliErrorLR:");
    const double errorLC = loggedValue(log, "calibrationScannerRGB,", "actual_bioCaliErrorLC:");
    std::printf("reprojection RMS: LR %.4f px, LC %.4f px\n", errorLR, errorLC);
    EXPECT_GE(errorLR, 0.0);
    EXPECT_LE(errorLR, 0.3);
    EXPECT_GE(errorLC, 0.0);
    EXPECT_LE(errorLC, 1.0);

    const std::string result = run.scannerDir() + "/camparam";
    const KX::Calibration::CalibrationParams found = loadResult(result);
    ASSERT_TRUE(found.hasColour);
    ASSERT_TRUE(found.hasLaser);
    const Deviation d = compare(found, capture.truth);
    std::printf("%s\n", describe(d).c_str());
    expectCalibrationTolerances(d);

    // The scan side's reader gives the same numbers.
    AS::CameraParams as;
    std::string why;
    ASSERT_TRUE(AS::CameraParams::LoadCameraParams(result, as, &why)) << why;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(as.getPLOrigin().K(r, c), found.K1.at<double>(r, c), 1e-9);
            EXPECT_NEAR(as.getPRGB().K(r, c), found.Kc.at<double>(r, c), 1e-9);
            EXPECT_NEAR(as.getStereoRT().R(r, c), found.R.at<double>(r, c), 1e-12);
        }
        EXPECT_NEAR(as.getStereoRT().T(r), found.T.at<double>(r), 1e-9);
    }
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(as.getPLOrigin().D(k), found.D1.at<double>(k), 1e-12);
        EXPECT_NEAR(as.getPRGB().D(k), found.Dc.at<double>(k), 1e-12);
    }
    EXPECT_NEAR(as.getPL().K(0, 0), found.P1.at<double>(0, 0), 1e-9);
    EXPECT_NEAR(std::abs(1.0 / as.getQ()(3, 2)), found.baseline(), 1e-6);

    // The accuracy check on the new calibration passes.
    ASSERT_TRUE(run.restoreWorkingParams(1));
    const CalibRun::CheckOutcome check = run.checkExec();
    EXPECT_TRUE(check.precision);
    EXPECT_TRUE(check.laser[0] && check.laser[1] && check.laser[2]);
    EXPECT_TRUE(check.dimension);
}

// The board's measured points matter: the nominal points (the board printed
// 0.3 % over) put the baseline 0.3 % short.
TEST(CalibTruth, NominalBoardPointsScaleTheBaseline)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    const RenderedCapture& capture = truthCapture();
    ASSERT_EQ(run.init(capture.truth, true, true), nl::kCalibResultOk);
    std::vector<int> all;
    for (int n = 0; n < 15; ++n)
        all.push_back(n);
    run.storeSets(capture, all);
    nl::ICalibrationMgr::ProgressFunction none;
    double error = 0.0;
    ASSERT_EQ(run.mgr().calibrateScannerIR(15, &none, error, false), nl::kCalibResultOk);
    const KX::Calibration::CalibrationParams found = loadResult(run.scannerDir() + "/camparam");
    const double ratio = found.baseline() / sim::kType16Baseline;
    std::printf("baseline with nominal points: %.4f mm (%.3f %%)\n", found.baseline(), (ratio - 1.0) * 100.0);
    EXPECT_NEAR(ratio, 1.0 / sim::kSimBoardPrintScale, 0.0008);
}
