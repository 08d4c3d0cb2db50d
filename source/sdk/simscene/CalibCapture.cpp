/*
 * Turns board poses into a folder of raw frames and the parameter files that go with them.
 * writeType16Capture drives a full run: it derives the poses from the step plan, writes the
 * parameter files, then calls writeCalibCapture. That function creates the folder tree first and
 * lets parallel workers call renderSet for each pose. The workers read the same renderer, planes
 * and job list, and share one FirstError, through which a failed write stops the others.
 */
#include "CalibCapture.h"

#include "CameraParamFiles.h"
#include "CameraRigParamSet.h"
#include "SimRandom.h"

#include "CameraParamCodec.h"

#include "ParallelFor.h"
#include "UtilFile.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace sim {

namespace {

namespace fs = std::filesystem;

// The result is false in every case, so a caller can store the reason and leave in one statement;
// a null error drops the text.
bool captureError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

// One pose's frames: where they go and how their noise is drawn.
struct SetJob
{
    DIZ::Matrix4x4 pose;
    int index = 0;
    bool check = false;
};

// Keeps the text of the first failure among workers running at once. The mutex orders competing
// set() calls, while the atomic flag lets the loops poll failed() without locking.
class FirstError
{
public:
    void set(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed) {
            m_failed = true;
            m_text = text;
        }
        // Raised after the text is stored, and later calls leave the text alone, so text() can be
        // read without the lock once failed() has returned true.
        m_flag.store(true);
    }
    bool failed() const { return m_flag.load(); }
    const std::string& text() const { return m_text; }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_flag{false};
    bool m_failed = false;
    std::string m_text;
};

bool writeImage(const fs::path& path, const GreyImage& image, FirstError& errors)
{
    const std::size_t size = image.data.size();
    if (util::writeFileBytes(path.u8string(), reinterpret_cast<const char*>(image.data.data()), size) != size) {
        errors.set("cannot write " + path.u8string());
        return false;
    }
    return true;
}

void renderSet(const CalibRenderer& renderer, const LaserPlaneSet& planes, const fs::path& root, const SetJob& job,
               const CalibCaptureOptions& options, FirstError& errors)
{
    const fs::path imageFolder = root / (job.check ? "check" : "image");
    const std::string n = std::to_string(job.index);
    // The seed comes from the pose's number and kind, so the thread count has no influence on it.
    // The 1 or 2 keeps image pose 0 and check pose 0 apart, as both have index 0.
    const std::uint64_t setSeed = rnd::hash(options.seed, std::uint64_t(job.index), job.check ? 2 : 1);
    CalibRenderer::Coverage coverage;
    GreyImage image;
    const struct
    {
        CalibCamera camera;
        const char* suffix;
    } views[3] = {{CalibCamera::Left, "L"}, {CalibCamera::Right, "R"}, {CalibCamera::Colour, "-"}};
    for (const auto& view : views) {
        if (errors.failed()) {
            return;
        }
        if (view.camera == CalibCamera::Colour && !options.colour) {
            continue;
        }
        // Coverage is computed once per view and composed twice: the sync frame has the same
        // geometry and differs in its seed alone.
        renderer.renderCoverage(view.camera, job.pose, options.board, coverage, 1);
        renderer.compose(view.camera, coverage, options.board, rnd::hash(setSeed, 0), image);
        if (!writeImage(imageFolder / ("data" + std::string(view.suffix) + n + ".bin"), image, errors)) {
            return;
        }
        if (options.sync) {
            renderer.compose(view.camera, coverage, options.board, rnd::hash(setSeed, 1), image);
            if (!writeImage(imageFolder / ("syncData" + std::string(view.suffix) + n + ".bin"), image, errors)) {
                return;
            }
        }
    }
    if (!options.laserFrames) {
        return;
    }
    for (int d = 0; d < kLaserDirections; ++d) {
        const fs::path folder = root / "laserPlane" / ((job.check ? "chkD" : "imgD") + std::to_string(d));
        for (CalibCamera camera : {CalibCamera::Left, CalibCamera::Right}) {
            if (errors.failed()) {
                return;
            }
            // Seeds 0 and 1 belong to the two board frames, so direction d takes 2 + d: 2 for the
            // first direction, 3 for the second.
            renderer.renderLaser(camera, job.pose, planes[std::size_t(d)], options.laser,
                                 rnd::hash(setSeed, 2 + std::uint64_t(d)), image, 1);
            const char* side = camera == CalibCamera::Left ? "L" : "R";
            if (!writeImage(folder / ("data" + std::string(side) + n + ".bin"), image, errors)) {
                return;
            }
        }
    }
}

} // namespace

bool writeCalibCapture(const CalibRenderer& renderer, const LaserPlaneSet& planes, const std::string& folder,
                       const CalibCapturePlan& plan, std::string* error)
{
    const fs::path root = fs::u8path(folder);
    std::vector<fs::path> folders = {root / "image", root / "check"};
    for (int d = 0; d < kLaserDirections; ++d) {
        folders.push_back(root / "laserPlane" / ("imgD" + std::to_string(d)));
        folders.push_back(root / "laserPlane" / ("chkD" + std::to_string(d)));
    }
    // The folders have to exist before the workers start, since renderSet makes none itself. The
    // laser folders are made even when laserFrames is off.
    for (const fs::path& f : folders) {
        std::error_code ec;
        fs::create_directories(f, ec);
        if (ec) {
            return captureError(error, "cannot create folder " + f.u8string());
        }
    }
    std::vector<SetJob> jobs;
    for (std::size_t i = 0; i < plan.imagePoses.size(); ++i) {
        jobs.push_back({plan.imagePoses[i], int(i), false});
    }
    for (std::size_t i = 0; i < plan.checkPoses.size(); ++i) {
        jobs.push_back({plan.checkPoses[i], int(i), true});
    }
    FirstError errors;
    DIZ::ParallelFor(
        0, int(jobs.size()),
        [&](int first, int last) {
            for (int i = first; i < last && !errors.failed(); ++i) {
                renderSet(renderer, planes, root, jobs[std::size_t(i)], plan.options, errors);
            }
        },
        1, plan.options.threads);
    if (errors.failed()) {
        return captureError(error, errors.text());
    }
    return true;
}

bool calibParamFiles(const CalibScanner& scanner, std::map<std::string, std::vector<std::uint8_t>>& files,
                     std::string* error)
{
    namespace K = KX::Calibration;
    const CameraRig& rig = scanner.rig;
    std::string why;
    if (!rig.isValid(&why)) {
        return captureError(error, "invalid rig: " + why);
    }
    // This assignment discards whatever the map held, so the entries added below have to come
    // after it. An invalid rig returns earlier and leaves the caller's map untouched.
    files = CameraParamFiles::binaryFiles(rig);
    const std::string text = CameraParamFiles::calibrationText(rig);
    files[K::ParamFileNames::kCamparamYaml] = std::vector<std::uint8_t>(text.begin(), text.end());

    files[K::ParamFileNames::kP] = K::CameraParamCodec::encodeP(toParamSet(rig));

    // The laser planes in rectified left (depth camera) coordinates.
    K::LaserPlaneFile laser;
    laser.directions = kLaserDirections;
    laser.lines = kLaserPlanesPerDirection;
    // Plane i of direction d has the fixed slot d * kLaserPlanesPerDirection + i. A direction with
    // fewer planes leaves default slots behind instead of shifting the next direction, and surplus
    // planes are dropped.
    laser.planes.assign(std::size_t(kLaserDirections * kLaserPlanesPerDirection), K::LaserPlane());
    for (int d = 0; d < kLaserDirections; ++d) {
        const auto& planes = scanner.laserPlanes[std::size_t(d)];
        for (int i = 0; i < kLaserPlanesPerDirection && i < int(planes.size()); ++i) {
            // transformPlane takes -offset * normal as a point of the plane, which holds for unit
            // normals only.
            const LaserPlane p = transformPlane(planes[std::size_t(i)], rig.leftRectification);
            K::LaserPlane& out = laser.planes[std::size_t(d * kLaserPlanesPerDirection + i)];
            out.nx = p.normal.x;
            out.ny = p.normal.y;
            out.nz = p.normal.z;
            out.d = p.offset;
            out.valid = true;
        }
    }
    files[K::ParamFileNames::kTovanExtra] = K::CameraParamCodec::encodeLaser(laser);
    return true;
}

bool writeCalibParams(const CalibScanner& scanner, const std::string& folder, std::string* error)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    if (!calibParamFiles(scanner, files, error)) {
        return false;
    }
    const fs::path root = fs::u8path(folder);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        return captureError(error, "cannot create folder " + root.u8string());
    }
    // Files are replaced one at a time in name order; a failure midway leaves the earlier ones new
    // and the later ones as they were.
    for (const auto& [name, bytes] : files) {
        const fs::path path = root / name;
        if (!util::writeFileAtomic(path.u8string(), reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
            return captureError(error, "cannot write " + path.u8string());
        }
    }
    return true;
}

bool writeType16Capture(const Type16Capture& capture, const std::string& folder, std::string* error)
{
    if (!capture.board) {
        return captureError(error, "no board");
    }
    std::string why;
    // This covers the rig that renders; the rig of paramScanner is checked in calibParamFiles.
    if (!capture.truth.rig.isValid(&why)) {
        return captureError(error, "invalid rig: " + why);
    }
    CalibRenderer renderer(capture.truth.rig, capture.board);
    CalibCapturePlan plan;
    plan.options = capture.options;
    for (const CalibPoseTarget& step : type16CalibrationSteps()) {
        // Frames are numbered by position in this list, not by step.index: "kev3_1_1" has index 10
        // but comes fourth, so its left frame is dataL3.bin. A check-flag step enters both lists
        // with the same pose.
        plan.imagePoses.push_back(stepBoardPose(renderer, step, capture.placement));
        if (step.check) {
            plan.checkPoses.push_back(plan.imagePoses.back());
        }
    }
    if (!writeCalibParams(capture.paramScanner, folder + "/currentparam", error)) {
        return false;
    }
    return writeCalibCapture(renderer, capture.truth.laserPlanes, folder, plan, error);
}

} // namespace sim
