// Live tracking of a hand-held scan through the scan facade at 640 x 400:
// the simulated scanner's default path (30 degrees per second around the
// object with tremor, 20 frames per second: about 1.5 degrees and 11 mm
// between frames) is registered frame by frame, and the poses stay on the
// true path. A short scan starts at every accuracy's depth size, and a
// marker-aligned scan lists the plate's markers.

#include "TrackPath.h"

#include "Scan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// A scan starts at the depth size of every scan accuracy (the engine needs a
// tracking configuration for each): a few frames go in and are registered.
TEST(ScanTrack, AScanStartsAtEveryAccuracysDepthSize)
{
    nl::setTrackingConfigFolder(NALOSCAN_DATA_DIR "/slam");
    const int sizes[][2] = {{320, 200}, {400, 300}, {640, 400}, {800, 600}, {1600, 1200}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        nltest::TempDir work;
        trackpath::PathOptions options;
        options.frames = 4;
        options.width = size[0];
        options.height = size[1];
        options.texture = false;
        trackpath::PathResult result;
        std::string why;
        ASSERT_TRUE(trackpath::runPaced(options, work.pathStd(), result, why)) << why;
        EXPECT_EQ(result.handed, options.frames);
        EXPECT_GT(result.stored, 0);
    }
}

// A marker-aligned scan of the plate with 40 markers: the engine's marker
// list holds the markers the frames saw, each once (scattered observations
// of one marker do not pile up as further markers).
TEST(ScanTrack, AMarkerScanListsEachMarkerOnce)
{
    nl::setTrackingConfigFolder(NALOSCAN_DATA_DIR "/slam");
    nltest::TempDir work;
    trackpath::PathOptions options;
    options.frames = 30;
    // 4:3 frames of a 16:10 camera: the depth camera's pixels are not square.
    options.width = 400;
    options.height = 300;
    options.texture = false;
    options.markers = 40;
    options.markerScan = true;
    trackpath::PathResult result;
    std::string why;
    ASSERT_TRUE(trackpath::runPaced(options, work.pathStd(), result, why)) << why;
    std::printf("[scantrack] marker scan: %d of %d frames registered, %d markers fused, %d after exit\n",
                result.stored, result.handed, result.fusedMarkers, result.markersAfterExit);
    EXPECT_GT(result.stored, 20);
    EXPECT_GE(result.fusedMarkers, 10);
    EXPECT_LE(result.fusedMarkers, options.markers);
    EXPECT_GE(result.markersAfterExit, result.fusedMarkers);
    EXPECT_LE(result.markersAfterExit, options.markers);
}

} // namespace
