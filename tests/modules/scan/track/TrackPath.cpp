/*
 * Plays a synthetic hand-held scan into the scan facade and measures how far the stored poses
 * stray from the true path. runPaced writes the camera files, readies the scan, lets a render
 * thread fill a small queue and feeds the frames from the calling thread, each after the depth
 * record before it was released. Once the scan has exited, comparePoses opens its frame store and
 * finds each frame's true pose through its time stamp. The time stamp is the only link between a
 * stored frame and the path, so the formula that makes it and the one that reads it back must
 * change together.
 */
#include "TrackPath.h"

#include "IScan.h"
#include "Scan.h"
#include "ScanFrameData.h"

#include "FrameIndex.h"
#include "FrameStore.h"
#include "StoredFrameInfo.h"

#include "CameraParamFiles.h"
#include "SyntheticScan.h"

#include "ScanFrameRecords.h"

#include "Manager.h"
#include "MarkerFramework.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace trackpath {
namespace {

// Longest wait for the engine to take one frame (sanitizer builds are slow).
constexpr int kTakeTimeoutMs = 60000;

// Rendered frames handed from the render thread to the feeder, at most two
// waiting.
class FrameQueue
{
public:
    // False once closed.
    bool push(std::unique_ptr<sim::Frame> frame)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Blocks the renderer while two frames wait, which bounds the memory held in rendered
        // images. Closing also ends the wait, and the frame is then dropped.
        m_cv.wait(lock, [this] { return m_closed || m_frames.size() < 2; });
        if (m_closed)
            return false;
        m_frames.push_back(std::move(frame));
        m_cv.notify_all();
        return true;
    }
    // Null for a frame that could not be rendered.
    std::unique_ptr<sim::Frame> pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait does not look at m_closed, so the consumer must not pop more often than the
        // producer pushes. runPaced keeps to this with one push and at most one pop per frame
        // number.
        m_cv.wait(lock, [this] { return !m_frames.empty(); });
        std::unique_ptr<sim::Frame> f = std::move(m_frames.front());
        m_frames.pop_front();
        m_cv.notify_all();
        return f;
    }
    // Wakes a push that is blocked on a full queue, so that the render thread can end when the
    // feeder stops early.
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::unique_ptr<sim::Frame>> m_frames;
    bool m_closed = false;
};

std::string number(double v)
{
    // Nine significant digits keep small scales intact: 0.00012345 stays "0.00012345", where
    // std::to_string would cut it to "0.000123".
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// The depth record of a marker-aligned scan: the depth image followed by
// the left and right infrared images (8-bit, depth size).
nltest::ObservedFrame* depthWithInfrared(const sim::Frame& frame, std::int32_t stamp, std::function<void()> onRelease)
{
    const std::size_t depthBytes = frame.depth.data.size() * sizeof(frame.depth.data[0]);
    const std::size_t plane = frame.infrared.data.size();
    // One buffer holds all three images back to back. At 400 x 300 each infrared plane takes
    // 120000 bytes, so the left one starts at depthBytes and the right one at depthBytes + 120000.
    auto* made = new nltest::ObservedFrame(depthBytes + 2 * plane, std::move(onRelease));
    std::memcpy(made->data, frame.depth.data.data(), depthBytes);
    std::memcpy(made->data + depthBytes, frame.infrared.data.data(), plane);
    // A right image of another size is not copied, which keeps the read inside its data. The
    // length still counts its plane, so the layout stays the same.
    if (frame.infraredRight.data.size() == plane)
        std::memcpy(made->data + depthBytes + plane, frame.infraredRight.data.data(), plane);
    made->length = depthBytes + 2 * plane;
    made->width = frame.depth.width;
    made->height = frame.depth.height;
    made->kind = nl::ScanFrameData::KindDepth;
    made->timestamp = stamp;
    return made;
}

DIZ::Matrix4x4 relative(const DIZ::Matrix4x4& from, const DIZ::Matrix4x4& to)
{
    // A transform common to both poses cancels out: (T * a)^-1 * (T * b) equals a^-1 * b. Paths
    // given in different world frames can therefore be compared.
    return from.Inverse() * to;
}

} // namespace

// Takes its own copy because it sorts. An empty list gives zeros, which look like a perfect
// result, so callers should check the number of errors as well.
Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 3, 10 gives a median of 2.5 and a
    // maximum of 10.
    s.median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    s.max = values.back();
    return s;
}

Spread translationSpread(const PathResult& r)
{
    std::vector<double> v;
    for (const FrameError& e : r.errors)
        v.push_back(e.mm);
    return spreadOf(std::move(v));
}

Spread rotationSpread(const PathResult& r)
{
    std::vector<double> v;
    for (const FrameError& e : r.errors)
        v.push_back(e.deg);
    return spreadOf(std::move(v));
}

void poseDifference(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b, double& mm, double& deg)
{
    const DIZ::Matrix4x4 d = relative(a, b);
    mm = std::sqrt(d(0, 3) * d(0, 3) + d(1, 3) * d(1, 3) + d(2, 3) * d(2, 3));
    // The trace of a rotation matrix is 1 + 2 cos(angle): a quarter turn about one axis has trace
    // 1, so c is 0 and the angle 90 degrees. The clamp is needed because rounding can lift c just
    // above 1 for equal poses, and acos would then return NaN.
    const double c = std::max(-1.0, std::min(1.0, (d(0, 0) + d(1, 1) + d(2, 2) - 1.0) * 0.5));
    deg = std::acos(c) * 180.0 / M_PI;
}

ParamMap deviceProperties(const std::string& paramFolder, double depthScale, int width, int height, bool texture,
                          bool markerScan)
{
    ParamMap m;
    m["scan_mode"] = markerScan ? "1" : "0";
    m["non_rigid_size"] = "1";
    m["low_memory"] = "1";
    m["ir_width"] = std::to_string(width);
    m["ir_height"] = std::to_string(height);
    m["depth_width"] = std::to_string(width);
    m["depth_height"] = std::to_string(height);
    m["rgb_align_depth"] = "0";
    m["depth_zmax"] = "600";
    m["scan_accuracy"] = "1";
    m["scan_object"] = "0";
    m["scan_texture"] = texture ? "1" : "0";
    // The frames are the camera's own images: no sensor turn.
    m["rotate_state"] = "0";
    m["model_export"] = "0";
    m["scan_pattern"] = "0";
    m["param_path"] = paramFolder;
    m["depth_scale"] = number(depthScale);
    m["scanner_name"] = kSerial;
    m["support_gyro"] = "0";
    m["gyro_version"] = "0";
    m["rgb_width"] = std::to_string(width);
    m["rgb_height"] = std::to_string(height);
    return m;
}

ParamMap scanParameters(const ParamMap& device, const std::string& dataFolder, const std::string& name)
{
    // Works on a copy, so the device properties stay as they were given to initScan. The project
    // folder and name decide where the frame store ends up: runPaced later reads
    // dataFolder/scan1/cache.
    ParamMap m = device;
    m["project_path"] = dataFolder;
    m["project_name"] = name;
    m["param_index"] = "1";
    m["model_path"] = "";
    return m;
}

bool comparePoses(const std::string& cacheFolder, const std::function<bool(double, int&, DIZ::Matrix4x4&)>& truthAt,
                  PathResult& result, std::string& why)
{
    AS::SLAM::FrameStore store;
    std::string error;
    if (!store.open(cacheFolder, &error)) {
        why = "frame store " + cacheFolder + ": " + error;
        return false;
    }
    std::vector<AS::SLAM::FrameIndex> frames;
    store.getFrameIndices(frames, true, true);
    // Counts every listed frame, also those skipped below. A caller sees unmatched frames as
    // result.errors being shorter than result.stored.
    result.stored = static_cast<int>(frames.size());
    result.errors.clear();
    bool haveFirst = false;
    DIZ::Matrix4x4 firstEstimate;
    DIZ::Matrix4x4 firstTruth;
    for (const AS::SLAM::FrameIndex& f : frames) {
        AS::SLAM::StoredFrameInfo info;
        int index = 0;
        DIZ::Matrix4x4 truth;
        // The order matters: truthAt reads info.timestamp, which is filled only when getFrameInfo
        // has succeeded.
        if (!store.getFrameInfo(f.mFusionId, f.mFrameId, info) || !truthAt(info.timestamp, index, truth))
            continue;
        if (!haveFirst) {
            // Both paths are compared from the first registered frame on.
            firstEstimate = info.pose;
            firstTruth = truth;
            haveFirst = true;
        }
        FrameError e;
        e.index = index;
        // Each path is first expressed relative to its own starting pose, then the two are
        // compared. The first matched frame thus has an error of zero by construction, and later
        // errors show the drift since then.
        poseDifference(relative(firstTruth, truth), relative(firstEstimate, info.pose), e.mm, e.deg);
        result.errors.push_back(e);
        // Setting the variable to anything, even an empty text, prints one line per matched frame.
        if (std::getenv("TRACKPATH_VERBOSE"))
            std::printf("  frame %d/%d at %.3f s: path frame %d, error %.3f mm %.3f deg\n", f.mFusionId, f.mFrameId,
                        info.timestamp, index, e.mm, e.deg);
    }
    store.close();
    return true;
}

bool runPaced(const PathOptions& options, const std::string& workFolder, PathResult& result, std::string& why)
{
    // Clears what an earlier run left, since the mean steps below are summed up in place. The text
    // in why is not cleared: it must come in empty, because a non-empty why after the feeding loop
    // counts as a failure.
    result = PathResult();
    sim::SyntheticScan::Options o;
    o.depthWidth = options.width;
    o.depthHeight = options.height;
    o.colourWidth = options.width;
    o.colourHeight = options.height;
    o.frameCount = options.frames;
    o.frameRate = options.fps;
    o.render.infrared = options.markerScan;
    o.render.infraredRight = options.markerScan;
    o.render.colour = options.texture;
    o.orbit.angularSpeed *= options.speed;
    if (options.markers >= 0)
        o.scene.markerCount = options.markers;
    sim::SyntheticScan synthetic(o);

    namespace fs = std::filesystem;
    const std::string paramFolder = workFolder + "/camera";
    const std::string dataFolder = workFolder + "/data";
    std::error_code ec;
    fs::create_directories(paramFolder, ec);
    fs::create_directories(dataFolder, ec);
    std::string error;
    if (!sim::CameraParamFiles::writeLocalFolder(synthetic.rig(), paramFolder, kAccessKey, &error)) {
        why = "camera files: " + error;
        return false;
    }

    // Adds each step's share of the mean: 300 frames have 299 steps. With a single frame the loop
    // does not run, so there is no division by zero.
    for (int i = 1; i < options.frames; ++i) {
        double mm = 0.0;
        double deg = 0.0;
        poseDifference(synthetic.pose(i - 1), synthetic.pose(i), mm, deg);
        result.meanStepMm += mm / (options.frames - 1);
        result.meanStepDeg += deg / (options.frames - 1);
    }

    const ParamMap device = deviceProperties(paramFolder, synthetic.rig().depthScale, options.width, options.height,
                                             options.texture, options.markerScan);
    std::shared_ptr<nl::IScan> scan = nl::createScan();
    // Nobody is there to answer a notification, so its continuation is run at once.
    if (scan->initScan(device, [](nl::NotifyUser, std::function<void()> done) {
            if (done)
                done();
        }) != 0) {
        why = "initScan failed";
        return false;
    }
    const std::int32_t ready = scan->readyScan(dataFolder, scanParameters(device, dataFolder, "scan1"));
    if (ready != 0) {
        why = "readyScan failed: " + std::to_string(ready);
        scan->exitScan();
        return false;
    }

    // The frames are rendered one ahead on a thread of their own, so that
    // rendering and the engine's work overlap.
    FrameQueue rendered;
    // The thread uses rendered, synthetic and options by reference, so it must be joined before
    // any of them goes. The feeding loop leaves only by its end or a break, and both lead to the
    // close and join below.
    std::thread renderer([&] {
        for (int i = 0; i < options.frames; ++i) {
            auto f = std::make_unique<sim::Frame>();
            // A failed rendering is still pushed, as null. Skipping it would shift the later
            // frames against their numbers and leave the feeder waiting for one frame too many.
            if (!synthetic.frame(i, *f))
                f.reset();
            if (!rendered.push(std::move(f)))
                return;
        }
    });

    // Shared with the release callbacks, which hold it by value: a record released late, after a
    // timeout, still finds a live counter.
    auto counter = std::make_shared<nltest::ReleaseCounter>();
    const auto start = std::chrono::steady_clock::now();
    scan->startScan();
    for (int i = 0; i < options.frames; ++i) {
        const std::unique_ptr<sim::Frame> next = rendered.pop();
        if (!next) {
            why = "frame " + std::to_string(i) + " could not be rendered";
            break;
        }
        const sim::Frame& frame = *next;
        // Device time stamps (ms) of a stream at options.fps; 0 means none.
        const std::int32_t stamp = 1000 + static_cast<std::int32_t>(std::lround(i * 1000.0 / options.fps));
        // Only the depth record reports its release, so the pacing follows the depth stream alone.
        nltest::ObservedFrame* depth = options.markerScan
                                           ? depthWithInfrared(frame, stamp, [counter] { counter->add(); })
                                           : nltest::frameRecord(frame, false, stamp, [counter] { counter->add(); });
        nltest::ObservedFrame* colour = options.texture ? nltest::frameRecord(frame, true, stamp) : nullptr;
        scan->inputFrameBuffers(colour, depth);
        ++result.handed;
        // The counter runs over the whole scan: after frame i it must have reached i + 1. A frame
        // that times out has already been counted as handed.
        if (!counter->waitFor(i + 1, kTakeTimeoutMs)) {
            why = "the engine did not take frame " + std::to_string(i);
            break;
        }
    }
    // Must come before the join: after an early break the renderer may be blocked on a full queue
    // and would not end by itself.
    rendered.close();
    renderer.join();
    scan->stopScan();
    // Read between stop and exit, as the list of the running engine. Without a manager the count
    // stays 0. The cast relies on createScan returning an nl::Scan.
    if (const AS::SLAM::Manager* manager = static_cast<nl::Scan&>(*scan).processor().manager())
        result.fusedMarkers = static_cast<int>(manager->getAllFusedMarkers().size());
    // The exit registers what the engine still holds and stores it.
    scan->exitScan();
    nl::MarkerFramework kept;
    scan->getFusedMarkers(kept);
    result.markersAfterExit = static_cast<int>(kept.points.size());
    // Measured after the exit, so the time includes the work done in stopScan and exitScan.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    scan.reset();
    // A failure in the loop is reported only here, after the scan has been stopped, exited and
    // released.
    if (!why.empty())
        return false;

    const double fps = options.fps;
    const int count = options.frames;
    return comparePoses(
        dataFolder + "/scan1/cache",
        [&synthetic, fps, count](double seconds, int& index, DIZ::Matrix4x4& pose) {
            // Reverses the stamp formula: 1.150 s gives (1150 - 1000) * 20 / 1000 = 3. Rounding
            // absorbs small conversion errors, and a result outside the path counts as no match.
            index = static_cast<int>(std::lround((seconds * 1000.0 - 1000.0) * fps / 1000.0));
            if (index < 0 || index >= count)
                return false;
            pose = synthetic.pose(index);
            return true;
        },
        result, why);
}

} // namespace trackpath
