// Live tracking of a hand-held scan through the scan facade at 640 x 400:
// the simulated scanner's default path (30 degrees per second around the
// object with tremor, 20 frames per second: about 1.5 degrees and 11 mm
// between frames) is registered frame by frame, and the poses stay on the
// true path.

#include "TrackPath.h"

#include "Scan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ScanTrack, EveryFrameOfTheDefaultHandHeldPathIsRegistered)
{
    nl::setTrackingConfigFolder(NALOSCAN_DATA_DIR "/slam");
    nltest::TempDir work;
    trackpath::PathOptions options;  // 300 frames, 640 x 400, default speed
    // Tracking is by geometry: without the colour images the sanitizer build
    // renders and parses half as much (the benchmark scans with them).
    options.texture = false;
    trackpath::PathResult result;
    std::string why;
    ASSERT_TRUE(trackpath::runPaced(options, work.pathStd(), result, why)) << why;

    const trackpath::Spread mm = trackpath::translationSpread(result);
    const trackpath::Spread deg = trackpath::rotationSpread(result);
    std::printf("[scantrack] path %.1f mm %.2f deg per frame; %d of %d frames registered in %.1f s; pose error "
                "median %.2f mm %.3f deg, max %.2f mm %.3f deg\n",
                result.meanStepMm, result.meanStepDeg, result.stored, result.handed, result.seconds, mm.median,
                deg.median, mm.max, deg.max);
    EXPECT_EQ(result.handed, options.frames);
    EXPECT_EQ(result.stored, options.frames);
    ASSERT_EQ(static_cast<int>(result.errors.size()), result.stored) << "frames not matched to the path";
    // Wrong poses are not accepted: the path drifts by little over 15
    // seconds of scanning.
    EXPECT_LT(mm.median, 2.0);
    EXPECT_LT(mm.max, 5.0);
    EXPECT_LT(deg.median, 0.3);
    EXPECT_LT(deg.max, 1.0);
}

} // namespace
