// A scanner knocked out of its calibration (right camera turned 0.2 degrees
// and its focal length 1 % longer, baseline 6 % short, laser planes moved
// 0.5 mm): the checks on the old parameters fail and say by how much; the
// calibration on its own frames finds the changed scanner and the checks
// pass again.

#include "CalibTruthSupport.h"

#include "CalibResultCodes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calibtruth;

TEST(CalibTruth, PerturbedRigFailsTheOldChecksAndRecalibrates)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    const RenderedCapture& capture = perturbedCapture();
    // The unit still carries the calibration of the unchanged scanner.
    const sim::CalibScanner old = sim::makeType16Scanner();
    ASSERT_EQ(run.init(old), nl::kCalibResultOk);
    const std::vector<int> codes = run.captureCalibration(capture);
    for (std::size_t n = 0; n < codes.size(); ++n)
        EXPECT_EQ(codes[n], 0) << "pose " << n;
    const auto oldResult = folderBytes(run.scannerDir() + "/camparam");

    {
        CalibLog log;
        const CalibRun::CheckOutcome before = run.checkExec();
        EXPECT_FALSE(before.precision);
        EXPECT_FALSE(before.laser[0]);
        EXPECT_FALSE(before.laser[1]);
        EXPECT_FALSE(before.laser[2]);
        EXPECT_FALSE(before.dimension);
        // The errors are logged with their sizes.
        EXPECT_TRUE(log.contains("LRAlignError:")) << log.all();
        EXPECT_TRUE(log.contains("dis1:")) << log.all();
        // Checks never touch the result folder.
        EXPECT_TRUE(folderBytes(run.scannerDir() + "/camparam") == oldResult);
    }

    std::string failed;
    EXPECT_TRUE(run.calibExec(15, &failed)) << failed;
    KX::Calibration::CalibrationParams found;
    std::string why;
    ASSERT_TRUE(KX::Calibration::CalibrationParams::load(run.scannerDir() + "/camparam", found, &why)) << why;
    const Deviation d = compare(found, capture.truth);
    std::printf("perturbed rig: %s\n", describe(d).c_str());
    expectCalibrationTolerances(d);

    ASSERT_TRUE(run.restoreWorkingParams(1));
    const CalibRun::CheckOutcome after = run.checkExec();
    EXPECT_TRUE(after.precision);
    EXPECT_TRUE(after.laser[0] && after.laser[1] && after.laser[2]);
    EXPECT_TRUE(after.dimension);
}
