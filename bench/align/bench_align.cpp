// Feature alignment and merge of two colour scans of one object (300
// synthetic frames of 640 x 400 each, from orbits that start 60 degrees
// apart, recorded and fused by the real scan engine), as the alignment
// panel's "generate model" runs them: the shape alignment of the two fused
// clouds and their merge. Prints the seconds of each and the error of the
// second scan's pose against the truth (from the known camera paths: a scan
// keeps the coordinates its first registered frame was given, so scan ->
// scene = true pose of that frame x registered pose^-1): the largest
// displacement of its points and the rotation angle. Goals: 10 s for both
// steps, 0.5 mm, 0.2 degrees. Asserts no time; the exit code is not 0 only
// when a scan or a step failed.
//
// Run from a Release build: bench_align [frames=300] [width=640] [height=400]

#include "../support/BenchProgram.h"
#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "ScanToScene.h"
#include "SyntheticScanRecorder.h"

#include "IAlignFuser.h"
#include "NaloProject.h"
#include "ScanSubProject.h"
#include "UtilProcessStart.h"

#include "IScan.h"
#include "SyntheticScan.h"


#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records two synthetic orbits one after the other into sub-projects of one project, fuses each
// into a cloud, and then times the feature alignment and the merge on those two clouds. main needs
// both the fused cloud from recordAndFuse and the true pose from scanToScene for each scan before
// it calls the fuser. The pose found and the true one are each reduced to a transform from scan
// 2's coordinates into scan 1's, which lets largestDisplacement and rotationDegrees compare them
// directly.
constexpr double kFrameRate = 25.0;
constexpr double kPointPitch = 0.5;
// One entry per scan. The clouds, toScene and the recording loop in main are sized for two, so a
// further angle would only make a synthetic scan that is not recorded.
constexpr double kStartAngles[2] = {0.0, 60.0};
constexpr double kGoalSeconds = 10.0;
constexpr double kGoalMm = 0.5;
constexpr double kGoalDegrees = 0.2;
constexpr double kPi = 3.14159265358979323846;

// Records and fuses one scan into sub; cloud is the fused cloud.
bool recordAndFuse(nl::NaloProject& project, nl::ScanSubProject& sub, const std::string& paramFolder,
                   sim::SyntheticScan& synthetic, int frames, int width, int height,
                   std::shared_ptr<DIZ::PointCloud>& cloud, int& registered, std::string& why)
{
    const std::string depthScale = scanfixture::number(synthetic.rig().depthScale);
    scanfixture::ParamMap device = scanfixture::deviceProperties(paramFolder, depthScale, width, height);
    device["scan_texture"] = "1";
    std::shared_ptr<nl::IScan> scan =
        scanfixture::startScanEngine(device, project.directory() + "/data", sub.guid(), why);
    if (!scan) {
        return false;
    }
    bool ok = scanfixture::recordRegistered(*scan, synthetic, frames, kFrameRate, registered, why);
    if (ok) {
        const int code = scan->startFuse(kPointPitch, 0);
        bool reached = false;
        // A start code other than 0 skips the wait. Inside the wait, reached latches: once the
        // progress has been seen at 100 it counts as done even if a later reading is lower, and
        // from then on only scan_step has to become "2".
        ok = code == 0 && scanfixture::waitUntil(
                              [&] {
                                  reached = reached || scan->getFuseProgress(false) >= 100;
                                  return reached && scanfixture::scanParam(*scan, "scan_step") == "2";
                              },
                              600000);
        if (!ok) {
            why = "the fusion did not finish (code " + std::to_string(code) + ")";
        }
    }
    if (ok) {
        // Taken while the engine still runs; the shared pointer hands the cloud to the caller
        // before exitScan below.
        cloud = scan->getFinalPointCloud();
        ok = cloud && cloud->GetPointCount() > 0;
        if (!ok) {
            why = "the fusion gave no cloud";
        }
    }
    // Reached after a failed recording or fusion as well, so an engine that was started is told to
    // exit on each return from here on.
    scan->exitScan();
    return ok;
}

double rotationDegrees(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    // d is the rotation left over between the two poses. The trace of a rotation matrix is 1 + 2
    // cos(angle), so 0.2 degrees gives a trace of about 2.9999878 and c of about 0.9999939.
    // Rounding can push c just past 1 for nearly equal poses, and acos would then return NaN; the
    // clamp prevents that.
    const DIZ::Matrix4x4 d = a * b.AffineInverse();
    const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / kPi;
}

double largestDisplacement(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    double worst = 0.0;
    // Tests a sample of the cloud: 1,000,000 points give a step of 50 and 20,000 tested points.
    // Below 20,000 points the division gives 0, and the max keeps the step at 1, without which the
    // loop would not advance. The result is the largest value of the sample, so a point between
    // the steps may lie slightly higher.
    const int step = std::max(1, cloud.GetPointCount() / 20000);
    for (int i = 0; i < cloud.GetPointCount(); i += step) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        worst = std::max(worst, (a.TransformPoint(p) - b.TransformPoint(p)).Length());
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // Line buffering shows each finished line at once even when the output goes to a pipe or a
    // file. It has to be set before the first output to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int width = argc > 2 ? std::atoi(argv[2]) : 640;
    const int height = argc > 3 ? std::atoi(argv[3]) : 400;
    // atoi returns 0 for text that is not a number, so such arguments end here too.
    if (frames < 5 || width < 16 || height < 16) {
        std::fprintf(stderr, "usage: bench_align [frames>=5] [width>=16] [height>=16]\n");
        return 2;
    }
    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QCoreApplication app(argc, argv);
    benchui::logWarningsOnly();
    scanfixture::configureEngine();

    QTemporaryDir work;
    std::string why;
    std::vector<sim::SyntheticScan::Options> options;
    std::vector<std::unique_ptr<sim::SyntheticScan>> synthetic;
    for (double start : kStartAngles) {
        sim::SyntheticScan::Options o = scanfixture::orbitOptions(width, height, frames, kFrameRate);
        o.orbit.startAngle = start;
        synthetic.push_back(std::make_unique<sim::SyntheticScan>(o));
        // hardware_concurrency may return 0 when the count is unknown; the max then still gives
        // two threads.
        synthetic.back()->setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    }
    std::string paramFolder;
    std::shared_ptr<nl::NaloProject> project;
    // The rig of the first scan serves for the whole project, because the two option sets differ
    // only in the start angle.
    if (!scanfixture::createTemplateProject(work.path().toStdString() + "/p", synthetic[0]->rig(), "align",
                                            paramFolder, project, why)) {
        std::fprintf(stderr, "project: %s\n", why.c_str());
        return 1;
    }
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds(2);
    DIZ::Matrix4x4 toScene[2];
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<nl::ScanSubProject> sub;
        int code = project->createScanSubProject("scan " + std::to_string(i + 1), nullptr, sub);
        if (code != 0 || !sub || project->save() != 0) {
            std::fprintf(stderr, "cannot make scan %d\n", i + 1);
            return 1;
        }
        int registered = 0;
        const auto start = std::chrono::steady_clock::now();
        // scanToScene works from the sub-project's folder, so it comes second and is skipped when
        // the recording failed. The seconds printed below start before both calls and therefore
        // cover the recording, the fusion and this lookup.
        if (!recordAndFuse(*project, *sub, paramFolder, *synthetic[i], frames, width, height, clouds[i], registered,
                           why) ||
            !scanfixture::scanToScene(sub->directory(), *synthetic[i], std::min(frames, 30), toScene[i], why)) {
            std::fprintf(stderr, "scan %d: %s\n", i + 1, why.c_str());
            return 1;
        }
        std::printf("scan %d: %d of %d frames at %dx%d registered, fused at %.1f mm to %d points in %.1f s\n", i + 1,
                    registered, frames, width, height, kPointPitch, clouds[i]->GetPointCount(),
                    benchui::secondsSince(start));
    }
    // Both matrices lead from a scan to the scene, so this takes a point of scan 2 to the scene
    // and from there back into scan 1's coordinates.
    const DIZ::Matrix4x4 truth = toScene[0].AffineInverse() * toScene[1];

    std::shared_ptr<nl::IAlignFuser> fuser = nl::createAlignFuser();
    std::vector<DIZ::Matrix4x4> transforms;
    auto start = std::chrono::steady_clock::now();
    const int aligned = fuser->alignByFeatures(clouds, transforms, nullptr, true);
    const double alignSeconds = benchui::secondsSince(start);
    std::shared_ptr<DIZ::PointCloud> merged;
    int mergedCode = -1;
    double mergeSeconds = 0.0;
    // The merge needs one transform per cloud, so it is left out when the alignment failed or
    // returned another number of them.
    if (aligned == 0 && transforms.size() == 2) {
        start = std::chrono::steady_clock::now();
        mergedCode = fuser->merge(clouds, transforms, merged, 0.0, 1);
        mergeSeconds = benchui::secondsSince(start);
    }

    std::printf("feature align and merge of two %dx%d scans of %d frames (goals: %.0f s, %.1f mm, %.1f degrees)\n",
                width, height, frames, kGoalSeconds, kGoalMm, kGoalDegrees);
    if (aligned != 0 || transforms.size() != 2) {
        std::printf("align     FAILED (code 0x%X) after %.2f s\n", static_cast<unsigned>(aligned), alignSeconds);
        return 1;
    }
    // Dividing out the first transform makes the result independent of the common frame the fuser
    // chose: it stays comparable with truth even when transforms[0] is not the identity.
    const DIZ::Matrix4x4 found = transforms[0].AffineInverse() * transforms[1];
    // Both transforms expect scan 2's coordinates, hence the second cloud and not the first or the
    // merged one.
    const double mm = largestDisplacement(*clouds[1], found, truth);
    const double degrees = rotationDegrees(found, truth);
    std::printf("align     %8.2f s\n", alignSeconds);
    // A failed merge does not stop the report, since the pose error depends on the alignment
    // alone; merged may be null then and counts as 0 points.
    std::printf("merge     %8.2f s  %s (%d points)\n", mergeSeconds, mergedCode == 0 ? "ok" : "FAILED",
                merged ? merged->GetPointCount() : 0);
    std::printf("total     %8.2f s  %s\n", alignSeconds + mergeSeconds,
                alignSeconds + mergeSeconds <= kGoalSeconds ? "met" : "missed");
    std::printf("error     %8.3f mm (largest displacement of scan 2's points)  %s\n", mm,
                mm <= kGoalMm ? "met" : "missed");
    std::printf("rotation  %8.3f degrees  %s\n", degrees, degrees <= kGoalDegrees ? "met" : "missed");
    project->close(false);
    return mergedCode == 0 ? 0 : 1;
}
