/*
 * Takes depth images or laser points from the caller, parses them on one thread, registers them
 * into the live model on the caller's thread and stores them on another. pushInput fills preload,
 * parserLoop turns its frames into ready ones, addOnePointCloudFromQueue hands one to
 * registerFrame, and writerLoop saves what was accepted. queueMutex guards the input queues,
 * writeMutex the store queue, trackMutex the tracker and fragments; trackMutex is taken before
 * either of the others. Undo moves fragments to a redo list, and redo rebuilds their clouds from
 * the store.
 */
#include "ManagerState.h"

#include "GlobalFusion.h"
#include "LogRecord.h"
#include "MarkPointUtils.h"
#include "ModelProcess.h"
#include "ParallelFor.h"
#include "PointFrameGrid.h"

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace AS {
namespace SLAM {

namespace {

// Frames closer in time than this are taken as this far apart (frames fed
// faster than a scanner delivers them, e.g. from a recording).
constexpr double kMinFrameInterval = 1.0 / 30.0;

double millisecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Counts from the first call, so values start near 0. The steady clock does not jump when the
// system time is set, which pushInput needs for timestamps that grow.
double secondsNow()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// Makes the points below the plane (camera coordinates, n . p + d with n
// towards the kept side) or within distance above it invalid.
void clipCloud(DIZ::PointCloud& cloud, const float plane[4], float distance)
{
    const int n = cloud.GetPointCount();
    for (int i = 0; i < n; ++i) {
        if (!cloud.IsPointValid(i))
            continue;
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        // The signed distance to the plane, given a normal of length 1. Points below it have a
        // negative value, so the one comparison removes them together with the band above the
        // plane: with distance 3, values of -10 and 2.9 go and 3.0 stays.
        const double s = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
        if (s < distance)
            cloud.SetPointInvalid(i);
    }
}

// The world plane in the camera coordinates of pose (camera to world).
void planeInCamera(const double world[4], const DIZ::Matrix4x4& pose, float out[4])
{
    double n[3];
    double d = world[3];
    for (int c = 0; c < 3; ++c) {
        n[c] = pose(0, c) * world[0] + pose(1, c) * world[1] + pose(2, c) * world[2];  // R^T n
        d += world[c] * pose(c, 3);
    }
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(n[c]);
    out[3] = static_cast<float>(d);
}

} // namespace

// ------------------------------------------------------------ clip plane

bool Manager::State::fitClipPlane(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose, float ratio)
{
    // Candidates: the lowest `ratio` share of the valid points (camera y
    // points down), sampled to at most 4000.
    std::vector<DIZ::Vector3> pts;
    const int n = cloud.GetPointCount();
    const int valid = cloud.GetValidPointCount();
    // Taking each step-th valid point spreads the sample over the whole image instead of its first
    // rows. With 9000 valid points the step is 2 and 4500 are taken.
    const int step = std::max(1, valid / 4000);
    int seen = 0;
    for (int i = 0; i < n; ++i) {
        if (!cloud.IsPointValid(i))
            continue;
        if (seen++ % step == 0)
            pts.push_back(cloud.GetPointCoord(i));
    }
    if (pts.size() < 50)
        return false;
    // Larger y is lower in the picture, so the sort puts the lowest points first and the resize
    // below keeps them. With 4000 samples and a ratio of 0.9, 3600 stay; at least three are kept
    // because a plane needs three.
    std::sort(pts.begin(), pts.end(), [](const DIZ::Vector3& a, const DIZ::Vector3& b) { return a.y > b.y; });
    const std::size_t keep = std::max<std::size_t>(3, static_cast<std::size_t>(pts.size() * double(ratio)));
    pts.resize(std::min(pts.size(), keep));

    // RANSAC with a fixed seed: the plane with the most points within 1 mm.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // A xorshift generator: its state must not be 0, or it would give 0 for good. The fixed seed
    // makes the same cloud give the same plane on each run.
    auto next = [&seed](std::size_t m) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % m);
    };
    double best[4] = {0, 0, 0, 0};
    std::size_t bestCount = 0;
    for (int it = 0; it < 200; ++it) {
        const DIZ::Vector3& a = pts[next(pts.size())];
        const DIZ::Vector3& b = pts[next(pts.size())];
        const DIZ::Vector3& c = pts[next(pts.size())];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        // The cross product of two edges of the triangle is the plane's normal, and its length is
        // twice the triangle's area.
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The same point may be drawn twice, or the three may lie on a line, which gives a length
        // near 0 and no usable normal. Written as a negation, the test also skips NaN.
        if (!(len > 1e-9))
            continue;
        nx /= len;
        ny /= len;
        nz /= len;
        double d = -(nx * a.x + ny * a.y + nz * a.z);
        // At the origin n . p + d is just d, so a positive d means that the normal points towards
        // the camera. clipCloud relies on this sign to tell which side to keep.
        if (d < 0.0) {  // the camera (origin) is on the kept side
            nx = -nx;
            ny = -ny;
            nz = -nz;
            d = -d;
        }
        std::size_t count = 0;
        for (const DIZ::Vector3& p : pts)
            if (std::abs(nx * p.x + ny * p.y + nz * p.z + d) < 1.0)
                ++count;
        if (count > bestCount) {
            bestCount = count;
            best[0] = nx;
            best[1] = ny;
            best[2] = nz;
            best[3] = d;
        }
    }
    // At least a fifth of the sampled points must lie on the plane: of 3600 points, 720 are enough
    // and 719 are not.
    if (bestCount * 5 < pts.size())
        return false;
    // To world: n_w = R n, d_w = d - n_w . t.
    double nw[3];
    for (int r = 0; r < 3; ++r)
        nw[r] = pose(r, 0) * best[0] + pose(r, 1) * best[1] + pose(r, 2) * best[2];
    clipPlane[0] = nw[0];
    clipPlane[1] = nw[1];
    clipPlane[2] = nw[2];
    // From p = R^T (p_w - t) follows n . p = n_w . p_w - n_w . t, so the offset loses n_w . t. The
    // normal was only rotated and keeps its length, so distances to the plane stay the same.
    clipPlane[3] = best[3] - (nw[0] * pose(0, 3) + nw[1] * pose(1, 3) + nw[2] * pose(2, 3));
    clipPlaneKnown = true;
    return true;
}

// ------------------------------------------------------------ threads

void Manager::State::startThreads()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopParser = false;
    }
    {
        std::lock_guard<std::mutex> lock(writeMutex);
        stopWriter = false;
    }
    parseThread = std::thread([this] { parserLoop(); });
    writeThread = std::thread([this] { writerLoop(); });
}

// The parser is stopped before the writer. Input still waiting is thrown away, but frames already
// handed over for storing are written, because writerLoop ends only when its queue is empty.
// Setting each flag under its mutex keeps a thread from missing the wake-up between testing its
// condition and going to sleep.
void Manager::State::stopThreads()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopParser = true;
        // A frame being parsed at this moment belongs to the old generation, so parserLoop drops
        // it instead of adding it to the cleared ready queue.
        ++inputGeneration;
        preload.clear();
        ready.clear();
    }
    queueCv.notify_all();
    if (parseThread.joinable())
        parseThread.join();
    {
        std::lock_guard<std::mutex> lock(writeMutex);
        stopWriter = true;
    }
    writeCv.notify_all();
    if (writeThread.joinable())
        writeThread.join();  // stores what is queued first
}

// One thread takes the frames in order, so ready keeps the order of input. The lock is released
// during the parse, which lets the caller add and take frames meanwhile.
void Manager::State::parserLoop()
{
    std::unique_lock<std::mutex> lock(queueMutex);
    for (;;) {
        queueCv.wait(lock, [this] { return stopParser || !preload.empty(); });
        if (stopParser)
            break;
        auto frame = std::make_unique<ParsedFrame>();
        frame->input = std::move(preload.front());
        preload.pop_front();
        // Reuses the buffers of a cloud that is done with. If there is none, the pointer stays
        // null and parseFrame makes a new cloud.
        if (!freeClouds.empty()) {
            frame->cloud = std::move(freeClouds.back());
            freeClouds.pop_back();
        }
        // Remembered before unlocking: dropInput may run during the parse, and the changed number
        // then shows that this result is no longer wanted.
        const std::uint64_t generation = inputGeneration;
        // While it is parsed, the frame is in neither queue. This count keeps it visible to
        // isProcessing, queuedFrames and addDepthFrameComplete, which would otherwise take the
        // input as finished too early.
        ++parsing;
        lock.unlock();
        const auto t0 = std::chrono::steady_clock::now();
        frame->ok = parseFrame(*frame);
        const double ms = millisecondsSince(t0);
        lock.lock();
        --parsing;
        parseMs += ms;
        ++parsedFrames;
        // Frames that failed to parse are queued as well, with ok false, so that registerFrame can
        // report the error to the caller.
        if (generation == inputGeneration && !stopParser)
            ready.push_back(std::move(frame));
        queueCv.notify_all();
    }
}

// Stores the frames in the order of their registration. A failed store is logged and the loop goes
// on; the frame stays in the live model but cannot be rebuilt from the store later.
void Manager::State::writerLoop()
{
    std::unique_lock<std::mutex> lock(writeMutex);
    for (;;) {
        writeCv.wait(lock, [this] { return stopWriter || !writes.empty(); });
        if (writes.empty())
            break;  // stopping, nothing left
        std::unique_ptr<WriteJob> job = std::move(writes.front());
        writes.pop_front();
        // Set under the same lock as the pop, so that waitStored cannot find an empty queue while
        // this job is still being written.
        writerBusy = true;
        lock.unlock();
        const bool ok = job->points
                            ? store.addPointFrame(job->info, job->pointCloud)
                            : store.addDepthFrame(job->info, job->depth.data(), job->width, job->height,
                                                  job->rgb.empty() ? nullptr : job->rgb.data(), job->rgbWidth,
                                                  job->rgbHeight, job->rgbChannels);
        if (!ok)
            NL_ERROR << "slam: frame " << job->info.fusionId << "/" << job->info.frameId
                     << " not stored: " << store.lastError();
        // Frees the image buffers before the lock is taken again, so that registerFrame does not
        // wait for it.
        job.reset();
        lock.lock();
        writerBusy = false;
        // Two kinds of waiters use this condition: waitStored, for everything to be written, and
        // registerFrame, for room in the queue.
        writeCv.notify_all();
    }
}

// Forgets the input that has not been registered. It does not wait for a parse under way; the new
// generation number makes parserLoop discard that result. Up to four clouds are kept for reuse,
// which bounds the memory held by spares.
void Manager::State::dropInput()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    ++inputGeneration;
    preload.clear();
    for (auto& f : ready)
        if (f->cloud && freeClouds.size() < 4)
            freeClouds.push_back(std::move(f->cloud));
    ready.clear();
    queueCv.notify_all();
}

// Returns when the queue is empty and no job is in the writer's hands. Callers that change stored
// frames use it first, because a frame still queued is not in the store yet. It does not tell
// whether storing succeeded.
void Manager::State::waitStored()
{
    std::unique_lock<std::mutex> lock(writeMutex);
    writeCv.wait(lock, [this] { return writes.empty() && !writerBusy; });
}

// After a normal registration the cloud has moved on to lastCloud and there is nothing to take
// back. The cloud is still here when the frame failed or the tracker asked to hold steady.
void Manager::State::recycle(std::unique_ptr<ParsedFrame> frame)
{
    if (!frame || !frame->cloud)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    if (freeClouds.size() < 4)
        freeClouds.push_back(std::move(frame->cloud));
}

// Hands out a copy, so callers can use it after the lock is released even if the camera sets
// change. For an unknown index, out is left as it was.
bool Manager::State::cameraOf(int index, CameraParams& out) const
{
    std::lock_guard<std::mutex> lock(cameraMutex);
    const auto it = cameras.find(index);
    if (it == cameras.end())
        return false;
    out = it->second;
    return true;
}

namespace {

// Two depth cameras project alike (frames are rectified: the distortion
// plays no part in tracking).
bool sameProjection(const CameraParams::Intrinsics& a, const CameraParams::Intrinsics& b)
{
    return a.width == b.width && a.height == b.height && a.K.isApprox(b.K);
}

} // namespace

// The tracker is made at the first frame that needs it and keeps that frame's depth camera. A
// later frame from a camera set with another projection is still tracked with the first camera,
// and a warning is logged. False means that the camera set is unknown.
bool Manager::State::ensureTracker(int cameraIndex)
{
    if (tracker) {
        if (cameraIndex != trackerCameraIndex) {
            CameraParams a;
            CameraParams b;
            if (cameraOf(cameraIndex, a) && cameraOf(trackerCameraIndex, b) && !sameProjection(a.getPL(), b.getPL()))
                NL_WARN << "slam: frame of camera set " << cameraIndex << " tracked with the depth camera of set "
                        << trackerCameraIndex;
        }
        return true;
    }
    CameraParams cam;
    if (!cameraOf(cameraIndex, cam))
        return false;
    const TrackerSettings ts = newTrackerSettings();
    tracker = takeTrackerAhead(cameraIndex);
    if (tracker)
        tracker->setSettings(ts);  // the settings may have changed since it was made
    else
        tracker = std::make_unique<Tracker>(cam.getPL(), ts);
    trackerCameraIndex = cameraIndex;
    // An origin cloud given before there was a tracker is handed over now, placed by lastPose, and
    // then released.
    if (pendingOrigin) {
        tracker->setOriginCloud(*pendingOrigin, &lastPose);
        pendingOrigin.reset();
    }
    return true;
}

TrackerSettings Manager::State::newTrackerSettings()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    TrackerSettings ts = trackerSettings;
    // The live parameter overrides the stored tracker setting. registerFrame makes the same
    // replacement for a running tracker, so a change takes effect in the middle of a scan.
    ts.icpMinInlierRatio = settings.live.value1;
    return ts;
}

// Waits for the work begun by prepareRegistration and puts its results into trackerAhead and
// pendingAhead. get() empties the future, so a second call returns at once. If the work threw,
// both slots stay as they were and the callers make the objects themselves, which costs time but
// not the frame.
void Manager::State::finishAhead()
{
    if (!ahead.valid())
        return;
    try {
        Ahead made = ahead.get();
        if (made.tracker)
            trackerAhead = std::move(made.tracker);
        if (made.pending)
            pendingAhead = std::move(made.pending);
    } catch (const std::exception& e) {
        NL_WARN << "slam: making the tracker ahead failed: " << e.what();
    }
}

std::unique_ptr<Tracker> Manager::State::takeTrackerAhead(int cameraIndex)
{
    finishAhead();
    std::unique_ptr<Tracker> made = std::move(trackerAhead);
    CameraParams cam;
    // The projection is compared as well as the index, because the camera set behind the same
    // index may have been replaced since. A tracker that does not fit is destroyed here, since it
    // was already moved out of its slot.
    if (!made || cameraIndex != trackerAheadCameraIndex || !cameraOf(cameraIndex, cam) ||
        !sameProjection(cam.getPL(), trackerAheadCamera))
        return nullptr;
    return made;
}

// Needs an existing tracker, whose model settings decide what fits. The preview made ahead is used
// only if voxel size and colour agree; otherwise it is dropped and a new one is made on the spot.
std::unique_ptr<PendingPreview> Manager::State::takePendingPreview()
{
    finishAhead();
    const LiveModel::Settings& ms = tracker->model().settings();
    std::unique_ptr<PendingPreview> made = std::move(pendingAhead);
    if (made && made->voxelSize() == ms.previewVoxelSize && made->withColor() == ms.withColor)
        return made;
    return std::make_unique<PendingPreview>(ms.previewVoxelSize, ms.withColor, LiveModel::kPreviewVoxels);
}

namespace {

// Work made ahead yields the processors to the threads that draw and scan
// now: its thread gets a lower priority (it ends with the work, so nothing
// else inherits it).
void yieldToForegroundThreads()
{
    // On Linux a thread id given as the process id changes the nice value of that thread alone. A
    // value of 10 is lower than the default priority of 0, and no special rights are needed for
    // lowering it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

} // namespace

// Builds the tracker and the first fragment's preview in the background, so that the first frame
// does not have to wait for them. Objects that exist already are not made again, and with an
// unknown camera the preview may still be prepared. ensureTracker and takePendingPreview collect
// the results.
void Manager::prepareRegistration(int cameraIndex)
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    // The future stays valid after the work has ended, until finishAhead collects it. A repeated
    // call is therefore ignored until then.
    if (d->ahead.valid())
        return;  // under way
    CameraParams cam;
    const bool tracker = !d->tracker && !d->trackerAhead && d->cameraOf(cameraIndex, cam);
    const TrackerSettings ts = d->newTrackerSettings();
    std::unique_ptr<PendingPreview> pending;
    if (!d->fragmentOpen && !d->pendingAhead) {
        // Sized as the tracker's model will be (its preview voxel, colours
        // kept); a fragment that opens with other settings makes its own.
        // Made here: its worker is not one of the ahead worker's.
        const float voxel = d->tracker ? d->tracker->model().settings().previewVoxelSize : ts.previewVoxelSize;
        const bool colour = d->tracker ? d->tracker->model().settings().withColor : LiveModel::Settings().withColor;
        pending = std::make_unique<PendingPreview>(voxel, colour, LiveModel::kPreviewVoxels);
    }
    if (!tracker && !pending)
        return;
    // The camera is noted here, under trackMutex, so that takeTrackerAhead can compare it later
    // without reading anything the worker writes.
    if (tracker) {
        d->trackerAheadCameraIndex = cameraIndex;
        d->trackerAheadCamera = cam.getPL();
    }
    // The worker gets copies of the camera and settings and owns the preview, so it needs no lock
    // on the manager's state. The future must be kept: the destructor of one returned by
    // std::async waits for the work to end.
    d->ahead = std::async(std::launch::async, [tracker, camera = cam.getPL(), ts,
                                               pending = std::move(pending)]() mutable {
        yieldToForegroundThreads();
        State::Ahead made;
        if (tracker) {
            made.tracker = std::make_unique<Tracker>(camera, ts);
            made.tracker->model().prefault();
        }
        if (pending) {
            pending->prefault();
            made.pending = std::move(pending);
        }
        return made;
    });
}

// ------------------------------------------------------------ parsing

namespace {

// The marker detector's reprojection matrix has one focal length (fx): its
// rows come out at (v - cy) Z / fx. The depth image places them at
// (v - cy) Z / fy; with pixels that are not square (fy != fx) the markers
// are brought to the depth camera's geometry, or every view would see the
// marker set stretched differently and no two views would agree.
void placeLikeDepth(std::vector<MarkerPoint>& markers, const CameraParams::Intrinsics& depth)
{
    const double fx = depth.K(0, 0);
    const double fy = depth.K(1, 1);
    if (!(fx > 0.0) || !(fy > 0.0) || fx == fy)
        return;
    // With fx = 600 and fy = 500, k is 1.2 and a marker at y = 10 moves to y = 12. Multiplying (v
    // - cy) Z / fx by fx / fy gives the depth image's (v - cy) Z / fy.
    const double k = fx / fy;
    for (MarkerPoint& m : markers) {
        m.y = static_cast<float>(m.y * k);
        // Normals take the inverse stretch.
        const double nx = m.nx;
        // Stretching a surface in y flattens its normals in y, hence the division by k. The length
        // changes with it and has to be brought back to 1.
        const double ny = m.ny / k;
        const double nz = m.nz;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0.0) {
            m.nx = static_cast<float>(nx / length);
            m.ny = static_cast<float>(ny / length);
            m.nz = static_cast<float>(nz / length);
        }
    }
}

} // namespace

// Turns one input frame into a grid cloud with normals, and finds the markers of depth frames. It
// runs on the parser thread without queueMutex, so it takes a copy of the settings first and works
// from that. False makes registerFrame report a preprocessing failure; finding no markers is not a
// failure.
bool Manager::State::parseFrame(ParsedFrame& frame)
{
    InputFrame& in = *frame.input;
    CameraParams cam;
    if (!cameraOf(in.info.cameraIndex, cam))
        return false;
    int su = 1;
    int sv = 1;
    float nearZ = 0.1f;
    float farZ = 1e10f;
    bool colour = false;
    int align = 0;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        su = strideU;
        sv = strideV;
        nearZ = depthMin;
        farZ = depthMax;
        colour = fuseColor;
        align = alignMode;
    }
    // The strides travel with the frame because the settings may change before it is registered.
    // refuseFrame later needs the same grid to rebuild the cloud.
    frame.strideU = su;
    frame.strideV = sv;
    frame.extra = DepthReconstructExtraParam();
    frame.extra.sensorRotate = -1;  // camera coordinates; poses carry the rotation
    frame.extra.strideU = su;
    frame.extra.strideV = sv;
    frame.extra.depthNear = nearZ;
    frame.extra.depthFar = farZ;
    frame.depthScale = cam.hasStreamParam() ? cam.getStreamParam().getDepthScale() : 0.1f;
    if (!frame.cloud)
        frame.cloud = std::make_unique<DIZ::PointCloud>();

    if (in.points) {
        if (!PointFrameGrid::Project(in.pointList, cam.getPL(), su, sv, nearZ, farZ, *frame.cloud))
            return false;
    } else {
        DepthReconstructTextureParam tex;
        // Colour needs the setting, an image and a colour camera calibration. If one is missing,
        // the frame is parsed without colour. tex.data points into the input frame's own buffer,
        // which stays in place during the call.
        if (colour && !in.rgb.empty() && cam.hasPRGB()) {
            tex.enabled = 1;
            tex.data = in.rgb.data();
            tex.dataSize = static_cast<std::uint32_t>(in.rgb.size());
            tex.width = in.rgbWidth;
            tex.height = in.rgbHeight;
            tex.channels = in.rgbChannels;
            tex.rt = cam.getRT();
            tex.prgb = cam.getPRGB();
        }
        if (!AiLookUtils::ParsePointCloud(in.depth.data(), &cam.getPL(), frame.depthScale, frame.extra, tex,
                                          *frame.cloud))
            return false;
        if (!tex.enabled)
            frame.cloud->SetHasColor(false);
    }
    // Normals are computed from neighbours in the grid, so this has to follow the projection for
    // both kinds of frame.
    if (!ModelProcess::ComputeNormalGrid(*frame.cloud, 3, true))
        return false;

    // Markers of a depth frame from its infrared pair.
    if (!in.points && align != AlignFeature && !in.infrared.empty()) {
        // The left image comes first and the right one directly after it, width * height bytes
        // each. The cv::Mat headers point into the buffer without copying it, so in.infrared must
        // not be resized while they are in use.
        const std::size_t plane = static_cast<std::size_t>(in.width) * in.height;
        cv::Mat left(in.height, in.width, CV_8UC1, in.infrared.data());
        cv::Mat right(in.height, in.width, CV_8UC1, in.infrared.data() + plane);
        std::vector<MarkerPoint> found;
        if (MarkPointUtils::CalcMarkPointsByRectifyImage(left, right, false, found, 0, -1, nullptr)) {
            // The detector gives y up and z towards the viewer; frames and
            // poses live in the depth camera's axes (y down, z forward).
            DIZ::Matrix4x4 toCamera = DIZ::Matrix4x4::Identity();
            toCamera(1, 1) = -1.0;
            toCamera(2, 2) = -1.0;
            for (MarkerPoint& m : found)
                m.transform(toCamera);
            placeLikeDepth(found, cam.getPL());
            in.markers = std::move(found);
        }
    }
    return true;
}

// ------------------------------------------------------------ fragments

void Manager::State::logStageTimes()
{
    StageTimes& t = stageTimes;
    double parse = 0.0;
    int parsed = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        parse = parseMs;
        parsed = parsedFrames;
        parseMs = 0.0;
        parsedFrames = 0;
    }
    if (t.frames > 0) {
        const double n = t.frames;
        NL_INFO << "slam: " << t.frames << " frames registered, ms per frame: parse "
                << (parsed > 0 ? parse / parsed : 0.0) << " (parser thread), prepare " << t.prepareMs / n
                << ", track " << t.trackMs / n << " (checks " << t.checkMs / n << ", render " << t.renderMs / n
                << ", align " << t.alignMs / n << ", fuse " << t.fuseMs / n << "), pending preview "
                << t.pendingMs / n << ", store hand-over " << t.storeMs / n << "; preview requests " << t.previews
                << ", ms each " << (t.previews > 0 ? t.previewMs / t.previews : 0.0);
    }
    t = StageTimes();
}

// After this, the next accepted frame opens a new fragment with its own fusionId. Callers hold
// trackMutex. The cache is only marked stale, so that several changes in a row cost one
// extraction; process, rollbackEnd or getPreviewCache then renews it.
void Manager::State::closeFragment()
{
    if (!fragmentOpen)
        return;
    logStageTimes();
    fragmentOpen = false;
    pending.reset();
    previewCacheStale = true;
    cacheDirty.store(true);
    pendDirty.store(true);
}

// Uses the tracker's model if there is one, otherwise a copy of the origin cloud that still waits
// for a tracker, and an empty cloud at the least. A new cloud is installed each time, so a
// renderer that holds the previous one is not disturbed.
void Manager::State::refreshPreviewCache()
{
    if (tracker)
        previewCache = tracker->model().extractPreview();
    else if (pendingOrigin)
        previewCache = std::make_shared<DIZ::PointCloud>(*pendingOrigin);
    else
        previewCache = std::make_shared<DIZ::PointCloud>();
    previewCacheStale = false;
}

// Ends the redo history once new frames are scanned, and removes the undone frames from the store.
void Manager::State::discardRedo()
{
    if (redo.empty())
        return;
    for (const Fragment& f : redo) {
        // Undoing a single frame leaves the rest of its fragment live under the same fusionId. If
        // frame 5 of fragment 7 was undone, removeFrames(7) would delete frames 1 to 4 as well, so
        // such a fragment is left in the store, its undone frames marked as rolled back.
        const bool stillLive = std::any_of(fragments.begin(), fragments.end(),
                                           [&](const Fragment& g) { return g.fusionId == f.fusionId; });
        if (!stillLive && !store.removeFrames(f.fusionId))
            NL_WARN << "slam: rolled back fragment " << f.fusionId << " not removed: " << store.lastError();
    }
    redo.clear();
}

// Rebuilds the camera cloud of a stored frame for recoverOneFragment. The stored frame supplies
// the pose and parse parameters, the LiveFrame the strides and how the normals were made. False
// means that the frame or its camera is not available or that a step failed.
bool Manager::State::refuseFrame(int fusionId, int frameId, const LiveFrame& live, DIZ::PointCloud& cloud,
                                 DIZ::Matrix4x4& pose)
{
    StoredFrameInfo info;
    if (!store.getFrameInfo(fusionId, frameId, info))
        return false;
    bool colour = false;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        colour = fuseColor;
    }
    if (live.points) {
        DIZ::PointCloud points;
        if (!store.getFramePointCloud(fusionId, frameId, false, 1, points, pose))
            return false;
        CameraParams cam;
        if (!cameraOf(info.cameraIndex, cam))
            return false;
        // The store holds a laser frame as bare points without a grid, so they are projected again
        // as parseFrame did, and the clip plane and sight normals are applied after that.
        std::vector<float> list;
        list.reserve(static_cast<std::size_t>(points.GetPointCount()) * 3);
        for (int i = 0; i < points.GetPointCount(); ++i) {
            const DIZ::Vector3 p = points.GetPointCoord(i);
            list.push_back(static_cast<float>(p.x));
            list.push_back(static_cast<float>(p.y));
            list.push_back(static_cast<float>(p.z));
        }
        if (!PointFrameGrid::Project(list, cam.getPL(), live.strideU, live.strideV, info.extra.depthNear,
                                     info.extra.depthFar, cloud))
            return false;
        if (!ModelProcess::ComputeNormalGrid(cloud, 3, true))
            return false;
        if (info.extra.clipPlaneOn)
            clipCloud(cloud, info.extra.clipPlane, info.extra.clipDistance);
        if (live.sightNormals)
            PointFrameGrid::FillSightNormals(cloud);
        return true;
    }
    // A depth frame is parsed again by the store. Its saved parameters are kept, and only the
    // strides come from the live record.
    DepthReconstructExtraParam extra = info.extra;
    extra.strideU = live.strideU;
    extra.strideV = live.strideV;
    return store.getFramePointCloud(fusionId, frameId, colour, extra, cloud, pose);
}

// ------------------------------------------------------------ registration

void Manager::State::registerFrame(ParsedFrame& frame)
{
    const auto tStart = std::chrono::steady_clock::now();
    InputFrame& in = *frame.input;
    lastMarkers.clear();
    if (!frame.ok || !frame.cloud) {
        lastError = RegDepthPreprocessFailed;
        lastCloud.reset();
        return;
    }
    if (!ensureTracker(in.info.cameraIndex)) {
        lastError = RegDepthPreprocessFailed;
        lastCloud.reset();
        return;
    }
    TrackingSettings ts;
    int align = AlignFeature;
    bool box = false;
    DIZ::Vector3 lo;
    DIZ::Vector3 hi;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        ts = settings;
        align = alignMode;
        box = hasBox;
        lo = boxMin;
        hi = boxMax;
    }
    // Changes the tracker's settings only if the live value differs, so an unchanged value costs
    // one comparison per frame.
    if (tracker->settings().icpMinInlierRatio != ts.live.value1) {
        TrackerSettings s = tracker->settings();
        s.icpMinInlierRatio = ts.live.value1;
        tracker->setSettings(s);
    }
    DIZ::PointCloud& cloud = *frame.cloud;
    // With neither frames nor an origin cloud there is nothing to register against, and lastPose
    // says nothing about the model. The steps below then avoid it or start the model anew.
    const bool modelEmpty = tracker->model().frameCount() == 0 && !tracker->model().hasOrigin();

    // Scan box, placed by the last accepted pose.
    if (box && !modelEmpty) {
        const int n = cloud.GetPointCount();
        for (int i = 0; i < n; ++i) {
            if (!cloud.IsPointValid(i))
                continue;
            // The box is in world coordinates while the cloud is still in camera coordinates. This
            // frame's pose is not known yet, so the borders are off by the motion since the last
            // accepted frame. Points exactly on a face stay.
            const DIZ::Vector3 w = lastPose.TransformPoint(cloud.GetPointCoord(i));
            if (w.x < lo.x || w.y < lo.y || w.z < lo.z || w.x > hi.x || w.y > hi.y || w.z > hi.z)
                cloud.SetPointInvalid(i);
        }
    }

    DIZ::Matrix4x4 guess = DIZ::Matrix4x4::Identity();
    const DIZ::Matrix4x4* guessPtr = nullptr;
    // The first frame of a scan fixes the direction of the world axes, taken from the sensor's
    // mounting if the camera set has it. Once a frame was accepted, worldOriented keeps this from
    // happening again, even if undo empties the model.
    if (modelEmpty && !worldOriented) {
        CameraParams cam;
        if (cameraOf(in.info.cameraIndex, cam) && cam.hasStreamParam())
            guess = cam.getStreamParam().getSensorRotateMatrix();
        guessPtr = &guess;
    }

    // Supporting plane: found once, then removed from every frame (placed
    // by the pose the frame is expected at).
    bool clip = false;
    float clipDist = 3.0f;
    float clipRatio = 0.9f;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        clip = clipOn;
        clipDist = static_cast<float>(clipDistance);
        clipRatio = settings.clipRatio;
    }
    if (clip) {
        const DIZ::Matrix4x4 expected = modelEmpty ? guess : lastPose;
        if (!clipPlaneKnown)
            fitClipPlane(cloud, expected, clipRatio);
        if (clipPlaneKnown) {
            // The plane is written into the frame's parameters, in camera coordinates, and goes to
            // the store with them. A later parse of the stored depth can then cut away the same
            // points.
            planeInCamera(clipPlane, expected, frame.extra.clipPlane);
            frame.extra.clipPlaneOn = 1;
            frame.extra.clipDistance = clipDist;
            clipCloud(cloud, frame.extra.clipPlane, clipDist);
            ModelProcess::ComputeNormalGrid(cloud, 3, true);  // as a parse with the plane gives them
        }
    }
    std::vector<int> matchedIds;
    bool markerPose = false;
    // A line scanner's point frame holds a few laser lines: too little
    // surface to register by geometry. It registers by its markers alone
    // and goes in at their pose; without usable markers it fails.
    if (in.points && align != AlignFeature) {
        const std::vector<MarkerPoint>& markers = in.markers;
        int minCount = 0;
        {
            std::lock_guard<std::mutex> lock(settingsMutex);
            minCount = markerMinCount;
        }
        MarkerRegResult mr;
        // Set beforehand, so that a frame refused without trying gives the same error as one the
        // registration refuses. With a minimum of 4 and 3 markers seen, registerFrame of the
        // markers is not called.
        mr.status = MarkerRegStatus::TooFewMarkers;
        // The last pose is a hint for matching. With an empty model it would be misleading, so
        // none is given.
        if (!markers.empty() && static_cast<int>(markers.size()) >= minCount)
            mr = markerRegistration.registerFrame(markerMap, markers, modelEmpty ? nullptr : &lastPose);
        if (mr.ok()) {
            guess = mr.pose;
            matchedIds = mr.matchedIds;
        } else if (mr.status == MarkerRegStatus::EmptyMap && modelEmpty) {
            // The first frame starts the marker map and the model where the
            // sensor's orientation puts it.
            if (!guessPtr)
                guess = lastPose;
        } else {
            // An empty map under a model that is not (a scan continued
            // from area frames) has nothing to register by either.
            lastError = mr.status == MarkerRegStatus::EmptyMap ? int(RegDepthTooFewMarkers) : mr.regDepthErrorCode();
            lastMarkers = markers;
            // The failed frame is still shown to the caller. It is a copy because the original
            // cloud stays with the frame and returns to the spare clouds through recycle.
            lastCloud = std::make_shared<DIZ::PointCloud>(cloud);
            return;
        }
        guessPtr = &guess;
        markerPose = true;
    } else if (align != AlignFeature) {
        // For area frames the markers are a help, not a condition: a matched pose becomes the
        // tracker's start value. Only in AlignMark, and once the model has content, does a failed
        // match end the registration; other modes go on with the geometry.
        const std::vector<MarkerPoint>& markers = in.markers;
        MarkerRegResult mr;
        if (!markers.empty())
            mr = markerRegistration.registerFrame(markerMap, markers, modelEmpty ? nullptr : &lastPose);
        if (!markers.empty() && mr.ok()) {
            guess = mr.pose;
            guessPtr = &guess;
            markerPose = true;
            matchedIds = mr.matchedIds;
        } else if (!markers.empty() && mr.status == MarkerRegStatus::EmptyMap) {
            // The frame starts the map where the tracker puts it; the first
            // frame of the scan also starts the model where it stands, even
            // when its geometry alone could not (a plane).
            if (modelEmpty && guessPtr)
                markerPose = true;
        } else if (align == AlignMark && !modelEmpty) {
            lastError = markers.empty() ? int(RegDepthTooFewMarkers) : mr.regDepthErrorCode();
            lastMarkers = markers;
            lastCloud = std::make_shared<DIZ::PointCloud>(cloud);
            return;
        }
    }

    // A laser frame placed by its markers: its points without a grid normal
    // (most of a line's) face its sensor, so that the live preview shows
    // them lit. The stored frame keeps its bare points, and a frame that
    // registers by its geometry keeps the normals its grid gives.
    if (in.points && markerPose)
        PointFrameGrid::FillSightNormals(cloud);
    const auto tTrack = std::chrono::steady_clock::now();
    // Laser frames placed by markers skip the geometric tracking altogether. Other frames are
    // tracked, starting from the guess if there is one.
    TrackResult r = in.points && markerPose ? tracker->addAtPose(cloud, in.timestamp, guess, true)
                                            : tracker->track(cloud, in.timestamp, guessPtr, nullptr);
    const double trackMs = millisecondsSince(tTrack);
    // The markers fixed the pose where the geometry cannot refine it (a
    // plane, or a shape the model does not hold yet): the frame goes in at
    // the markers' pose.
    if (markerPose && (r.code == RegDepthPlaneDetected || r.code == RegDepthFailed || r.code == RegDepthTrackingLost))
        r = tracker->addAtPose(cloud, in.timestamp, guess);
    lastError = r.code;
    lastMarkers = in.markers;
    if (r.code == RegDepthSuccess) {
        // A fragment is opened by its first accepted frame, so failed frames do not leave empty
        // fragments behind. The redo list is discarded first, because undone frames cannot be put
        // back once the scan has gone on.
        if (!fragmentOpen) {
            discardRedo();
            Fragment f;
            f.fusionId = nextFusionId++;
            fragments.push_back(f);
            fragmentOpen = true;
            pending = takePendingPreview();
        }
        Fragment& fragment = fragments.back();
        LiveFrame live;
        live.trackerIndex = r.frameIndex;
        live.fusionId = fragment.fusionId;
        live.frameId = nextFrameId++;
        live.strideU = frame.strideU;
        live.strideV = frame.strideV;
        live.points = in.points;
        live.sightNormals = in.points && markerPose;
        live.keyFrame = r.keyFrame;
        lastPose = r.pose;
        worldOriented = true;
        if (r.keyFrame)
            ++keyFrames;
        ++acceptedSinceQuery;
        if (!in.markers.empty()) {
            // The ids belong to the markers by position, so the list is usable only if both have
            // the same length. An empty list leaves the matching to the marker map.
            if (matchedIds.size() != in.markers.size())
                matchedIds.clear();
            live.markerIds = markerMap.addFrame(live.frameId, r.pose, in.markers, matchedIds);
            // As many as the store keeps of the frame's markers.
            if (live.markerIds.size() > static_cast<std::size_t>(FrameStore::kMaxMarkers))
                live.markerIds.resize(static_cast<std::size_t>(FrameStore::kMaxMarkers));
            markDirty.store(true);
        }
        fragment.frames.push_back(live);
        const auto tPending = std::chrono::steady_clock::now();
        if (pending)
            pending->add(live.trackerIndex, cloud, r.pose);
        pendDirty.store(true);
        const auto tStore = std::chrono::steady_clock::now();
        StageTimes& t = stageTimes;
        const Tracker::Statistics& stats = tracker->statistics();
        ++t.frames;
        t.prepareMs += std::chrono::duration<double, std::milli>(tTrack - tStart).count();
        t.trackMs += trackMs;
        t.checkMs += stats.lastCheckMs;
        t.renderMs += stats.lastRenderMs;
        t.alignMs += stats.lastAlignMs;
        t.fuseMs += stats.lastFuseMs;
        t.pendingMs += std::chrono::duration<double, std::milli>(tStore - tPending).count();

        // Hand the frame to the store writer (waits while it is far behind).
        auto job = std::make_unique<WriteJob>();
        // The job owns what it needs, since the writer works on it after this frame object is
        // gone.
        job->info.fusionId = live.fusionId;
        job->info.frameId = live.frameId;
        job->info.cameraIndex = in.info.cameraIndex;
        job->info.pose = r.pose;
        job->info.state = FrameIndex::kStateRegistered;
        job->info.flag = 1;
        job->info.keyFrame = r.keyFrame;
        job->info.timestamp = in.timestamp;
        job->info.depthScale = frame.depthScale;
        job->info.extra = frame.extra;
        job->info.markers = in.markers;
        if (job->info.markers.size() > static_cast<std::size_t>(FrameStore::kMaxMarkers))
            job->info.markers.resize(static_cast<std::size_t>(FrameStore::kMaxMarkers));
        job->points = in.points;
        // The points are stored as they came in, not from the cloud, which has already lost points
        // to the grid, box and plane.
        if (in.points) {
            const std::size_t n = in.pointList.size() / 3;
            job->pointCloud.Reserve(static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                job->pointCloud.InsertPoint(in.pointList[3 * i], in.pointList[3 * i + 1], in.pointList[3 * i + 2]);
        } else {
            // The images are moved, not copied, and the input frame is left without them. The
            // infrared pair is not stored; only the markers found in it are.
            job->depth = std::move(in.depth);
            job->width = in.width;
            job->height = in.height;
            job->rgb = std::move(in.rgb);
            job->rgbWidth = in.rgbWidth;
            job->rgbHeight = in.rgbHeight;
            job->rgbChannels = in.rgbChannels;
        }
        std::unique_lock<std::mutex> lock(writeMutex);
        const std::size_t limit = static_cast<std::size_t>(std::max(2, ts.limit));
        // Holds the scan back when the disk is slower than the sensor, which bounds the memory
        // taken by waiting images. trackMutex is held during the wait; that cannot block the
        // writer, because writerLoop does not take it. stopWriter ends the wait at shutdown.
        writeCv.wait(lock, [&] { return writes.size() < limit || stopWriter; });
        writes.push_back(std::move(job));
        writeCv.notify_all();
        t.storeMs += millisecondsSince(tStore);
    }
    // The previous result's buffers go back to the parser once the caller
    // has let go of that cloud.
    for (std::shared_ptr<DIZ::PointCloud>* old : {&lastCloud, &handedOut}) {
        // A count of 1 means that no one outside holds the cloud, so its buffers can be swapped
        // into a spare. If the caller still has it, only this reference is given up and the
        // caller's cloud is left alone.
        if (*old && old->use_count() == 1) {
            auto spare = std::make_unique<DIZ::PointCloud>();
            spare->Swap(**old);
            std::lock_guard<std::mutex> lock(queueMutex);
            if (freeClouds.size() < 4)
                freeClouds.push_back(std::move(spare));
        }
        old->reset();
    }
    if (r.code == RegDepthHoldSteady)
        lastCloud.reset();
    else
        lastCloud = std::shared_ptr<DIZ::PointCloud>(frame.cloud.release());
}

// ------------------------------------------------------------ frame input

void Manager::setImageInfo(int width, int height, int channels, int cameraIndex)
{
    (void)cameraIndex;  // the frame's own extra info names its camera set
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    // Negative sizes become 0. With a size of 0 the colour input is ignored, since
    // addDepthFrameToPreloadQueueEx then needs 0 bytes and skips it.
    d->imageWidth = std::max(0, width);
    d->imageHeight = std::max(0, height);
    d->imageChannels = (channels == 4) ? 4 : 3;
}

// Gives the frame its timestamp and queues it for the parser. Timestamps must grow strictly from
// frame to frame, and both branches see to that. Old frames are dropped when the queues are too
// long, so a slow consumer falls behind by a bounded number of frames.
void Manager::State::pushInput(std::unique_ptr<InputFrame> frame, int limit)
{
    State& s = *this;
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (frame->info.deviceTime > 0) {
        // The device's clock says when the frame was taken: the motion
        // between frames is timed by it, whenever the frames arrive.
        const double device = frame->info.deviceTime / 1000.0;
        frame->timestamp = device + s.deviceTimeOffset;
        if (s.lastTimestamp >= 0.0 && !(frame->timestamp > s.lastTimestamp)) {
            // If the device clock went back or repeated itself, the offset is moved so that this
            // frame comes one interval after the last. Last 5.000 and device 4.900 give an offset
            // of about 0.133 and a time of 5.033. The next frame at device 4.950 then gets 5.083,
            // so the real spacing is kept.
            s.deviceTimeOffset = s.lastTimestamp + kMinFrameInterval - device;
            frame->timestamp = s.lastTimestamp + kMinFrameInterval;
        }
    } else {
        const double now = secondsNow();
        frame->timestamp = s.lastTimestamp < 0.0 ? now : std::max(now, s.lastTimestamp + kMinFrameInterval);
    }
    s.lastTimestamp = frame->timestamp;
    s.preload.push_back(std::move(frame));
    const std::size_t cap = static_cast<std::size_t>(std::max(2, limit));
    while (s.preload.size() + s.ready.size() > cap) {
        // Frames in ready were entered before those in preload, so the oldest go first. A frame
        // being parsed is not counted here. The limit is at least 2, and more than one frame is
        // dropped only after it was lowered.
        if (!s.ready.empty())
            s.ready.pop_front();
        else
            s.preload.pop_front();
    }
    s.queueCv.notify_all();
}

// Copies one depth frame out of the caller's buffer and queues it. pixelCount counts 16-bit values
// and may include two infrared images after the depth. False means that nothing was queued: the
// manager is not ready or is closing, the camera is unknown or the buffer is too small.
bool Manager::addDepthFrameToPreloadQueueEx(const std::uint16_t* depth, std::size_t pixelCount,
                                            const std::uint8_t* rgb, std::size_t rgbBytes,
                                            const FrameExtraInfo& info)
{
    if (!d->initialized.load() || d->closing.load() || !depth)
        return false;
    CameraParams cam;
    if (!d->cameraOf(info.cameraIndex, cam))
        return false;
    const int w = cam.getPL().width;
    const int h = cam.getPL().height;
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    if (plane == 0 || pixelCount < plane)
        return false;
    // A stream whose depth images are a whole multiple of the depth
    // camera's size in both directions (the turntable's larger images) is
    // brought down to the camera's size: every factor-th depth value, the
    // infrared images averaged over the blocks. Read as images of the
    // camera's size they would give a scrambled frame.
    int factor = 1;
    if (cam.hasStreamParam()) {
        const int sw = cam.getStreamParam().getDepthWidth();
        const int sh = cam.getStreamParam().getDepthHeight();
        // Both directions must have the same whole factor. For a 640 x 480 camera, a 1280 x 960
        // stream gives 2, while 1280 x 480 leaves it at 1.
        if (sw > w && sw % w == 0 && sh == sw / w * h)
            factor = sw / w;
    }
    const std::size_t bigPlane = plane * static_cast<std::size_t>(factor) * factor;
    if (factor > 1 && pixelCount < bigPlane)
        return false;
    auto frame = std::make_unique<State::InputFrame>();
    frame->info = info;
    frame->width = w;
    frame->height = h;
    if (factor == 1) {
        frame->depth.assign(depth, depth + plane);
    } else {
        const int bigWidth = w * factor;
        frame->depth.resize(plane);
        for (int v = 0; v < h; ++v) {
            const std::uint16_t* row = depth + static_cast<std::size_t>(v) * factor * bigWidth;
            // Depth is sampled, not averaged: a mean across an edge would give a depth at which
            // there is no surface.
            for (int u = 0; u < w; ++u)
                frame->depth[static_cast<std::size_t>(v) * w + u] = row[static_cast<std::size_t>(u) * factor];
        }
    }
    // Two 8-bit infrared images of the depth size may follow the depth.
    if (pixelCount >= 2 * bigPlane) {
        const std::uint8_t* ir = reinterpret_cast<const std::uint8_t*>(depth + bigPlane);
        if (factor == 1) {
            frame->infrared.assign(ir, ir + 2 * plane);
        } else {
            const int bigWidth = w * factor;
            const int area = factor * factor;
            frame->infrared.resize(2 * plane);
            for (int image = 0; image < 2; ++image) {
                const std::uint8_t* big = ir + static_cast<std::size_t>(image) * bigPlane;
                std::uint8_t* small = frame->infrared.data() + static_cast<std::size_t>(image) * plane;
                for (int v = 0; v < h; ++v) {
                    for (int u = 0; u < w; ++u) {
                        int sum = 0;
                        for (int dv = 0; dv < factor; ++dv) {
                            const std::uint8_t* row =
                                big + (static_cast<std::size_t>(v) * factor + dv) * bigWidth + static_cast<std::size_t>(u) * factor;
                            for (int du = 0; du < factor; ++du)
                                sum += row[du];
                        }
                        // Adding half the area rounds to the nearest value: for a 2 x 2 block with
                        // sum 43, (43 + 2) / 4 is 11, where plain division gives 10.
                        small[static_cast<std::size_t>(v) * w + u] = static_cast<std::uint8_t>((sum + area / 2) / area);
                    }
                }
            }
        }
    }
    int limit = 60;
    {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        limit = d->settings.limit;
        const std::size_t need =
            static_cast<std::size_t>(d->imageWidth) * d->imageHeight * static_cast<std::size_t>(d->imageChannels);
        // A colour image that is missing or too small does not refuse the frame; it goes in
        // without colour. Extra bytes at the end are ignored.
        if (rgb && need > 0 && rgbBytes >= need) {
            frame->rgb.assign(rgb, rgb + need);
            frame->rgbWidth = d->imageWidth;
            frame->rgbHeight = d->imageHeight;
            frame->rgbChannels = d->imageChannels;
        }
    }
    d->pushInput(std::move(frame), limit);
    return true;
}

// Queues a laser frame, its points given as flat x, y, z triples, hence the test for a multiple of
// three. The markers come from the caller, so parseFrame does not look for them. These frames pass
// through the same queues as depth frames and stay in order with them.
bool Manager::addDepthFrameToAddQueue(const std::vector<float>& points, const std::vector<MarkerPoint>& markers,
                                      const FrameExtraInfo& info)
{
    if (!d->initialized.load() || d->closing.load() || points.size() % 3 != 0)
        return false;
    CameraParams cam;
    if (!d->cameraOf(info.cameraIndex, cam))
        return false;
    auto frame = std::make_unique<State::InputFrame>();
    frame->points = true;
    frame->info = info;
    frame->pointList = points;
    frame->markers = markers;
    d->pushInput(std::move(frame), getLimit());
    return true;
}

// Registers the oldest parsed frame on the calling thread. True means that a frame was taken, not
// that it was accepted; getLastRegistedPointCloud tells the outcome.
bool Manager::addOnePointCloudFromQueue()
{
    State::CallGuard guard(*d);
    std::unique_ptr<State::ParsedFrame> frame;
    {
        // queueMutex must be free again before registerFrame, which locks it itself to return
        // spare clouds; it is not recursive.
        std::lock_guard<std::mutex> lock(d->queueMutex);
        if (d->ready.empty())
            return false;
        frame = std::move(d->ready.front());
        d->ready.pop_front();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
        d->registerFrame(*frame);
    }
    d->recycle(std::move(frame));
    return true;
}

void Manager::process()
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (d->previewCacheStale)
        d->refreshPreviewCache();
}

// Covers the whole way from input to store. queuedFrames, in contrast, leaves out frames that are
// registered and waiting to be written.
bool Manager::isProcessing() const
{
    {
        std::lock_guard<std::mutex> lock(d->queueMutex);
        if (!d->preload.empty() || !d->ready.empty() || d->parsing > 0)
            return true;
    }
    std::lock_guard<std::mutex> lock(d->writeMutex);
    return !d->writes.empty() || d->writerBusy;
}

int Manager::queuedFrames() const
{
    std::lock_guard<std::mutex> lock(d->queueMutex);
    return static_cast<int>(d->preload.size() + d->ready.size()) + d->parsing;
}

void Manager::setRequestRender(bool)
{
}

std::shared_ptr<DIZ::PointCloud> Manager::getLastRegistedPointCloud(int& error, DIZ::Matrix4x4& pose,
                                                                    std::vector<MarkerPoint>& frameMarkers,
                                                                    int& count, void*)
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    error = d->lastError;
    pose = d->lastPose;
    frameMarkers = d->lastMarkers;
    count = d->acceptedSinceQuery;
    // The count covers the frames accepted since the previous call, so reading it starts it again
    // from 0.
    d->acceptedSinceQuery = 0;
    // The cloud is handed out once: a second call before the next frame returns null, while error,
    // pose and markers are still those of the last frame.
    std::shared_ptr<DIZ::PointCloud> cloud = std::move(d->lastCloud);
    d->lastCloud.reset();
    d->handedOut = cloud;  // its buffers are reused once the caller lets go
    return cloud;
}

// Finishes a scan in the order the data flows: wait for the parser, register what is ready, wait
// for the writer, then close the fragment. The wait also ends when the parser is stopped or the
// manager is closing, since the queue might not run empty then.
void Manager::addDepthFrameComplete()
{
    State::CallGuard guard(*d);
    {
        std::unique_lock<std::mutex> lock(d->queueMutex);
        d->queueCv.wait(lock, [this] {
            return (d->preload.empty() && d->parsing == 0) || d->stopParser || d->closing.load();
        });
    }
    while (!d->closing.load() && addOnePointCloudFromQueue()) {
    }
    d->waitStored();
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    d->closeFragment();
    d->refreshPreviewCache();
}

// Input not yet registered is dropped; frames already accepted stay in the model and are still
// stored.
void Manager::abort()
{
    d->dropInput();
    abortGlobalRegistrate();
    abortTexture();
}

// ------------------------------------------------------------ undo / redo

void Manager::rollbackStart()
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    d->closeFragment();
}

void Manager::rollbackEnd()
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (d->previewCacheStale)
        d->refreshPreviewCache();
}

// Undoes the last fragment, or with mode 1 just its last frame. A fragment of one frame is taken
// whole in either case, so that no empty fragment remains. Images stay in the store, marked as
// rolled back, because recoverOneFragment needs them. False means that there was nothing to undo.
bool Manager::rollbackOneFragment(int mode, void*)
{
    State::CallGuard guard(*d);
    // A frame still in the write queue has no stored state to change, so the queue is emptied
    // first.
    d->waitStored();
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    d->closeFragment();
    if (d->fragments.empty() || !d->tracker)
        return false;
    State::Fragment undone;
    State::Fragment& last = d->fragments.back();
    if (mode == 1 && last.frames.size() > 1) {
        // The undone frame keeps its fragment's id, which lets recoverOneFragment put it back into
        // that fragment.
        undone.fusionId = last.fusionId;
        undone.frames.push_back(last.frames.back());
        last.frames.pop_back();
    } else {
        undone = std::move(last);
        d->fragments.pop_back();
    }
    std::vector<int> indices;
    for (const State::LiveFrame& f : undone.frames) {
        indices.push_back(f.trackerIndex);
        d->markerMap.removeFrame(f.frameId);
        if (!d->store.setFrameState(f.fusionId, f.frameId, FrameIndex::kStateRolledBack))
            NL_WARN << "slam: rollback state of frame " << f.fusionId << "/" << f.frameId
                    << " not stored: " << d->store.lastError();
        if (f.keyFrame)
            --d->keyFrames;
    }
    d->tracker->removeFrames(indices);
    // The next frame is expected near the last one that remains, so lastPose goes back to that
    // frame's pose in the model.
    if (!d->fragments.empty() && !d->fragments.back().frames.empty())
        d->tracker->model().framePose(d->fragments.back().frames.back().trackerIndex, d->lastPose);
    d->redo.push_back(std::move(undone));
    d->refreshPreviewCache();
    d->cacheDirty.store(true);
    d->pendDirty.store(true);
    d->markDirty.store(true);
    NL_INFO << "slam: rolled back " << indices.size() << " frames";
    return true;
}

// Puts back what was undone last. Model clouds are not kept for undone frames, so refuseFrame
// rebuilds each from the store at its stored pose. A frame that cannot be rebuilt is logged and
// skipped, and the others are still recovered.
bool Manager::recoverOneFragment(void*)
{
    State::CallGuard guard(*d);
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (d->redo.empty() || !d->tracker)
        return false;
    d->closeFragment();
    State::Fragment fragment = std::move(d->redo.back());
    d->redo.pop_back();
    DIZ::PointCloud cloud;
    for (const State::LiveFrame& f : fragment.frames) {
        DIZ::Matrix4x4 pose;
        if (!d->refuseFrame(f.fusionId, f.frameId, f, cloud, pose) ||
            !d->tracker->model().addFrame(f.trackerIndex, cloud, pose)) {
            NL_WARN << "slam: frame " << f.fusionId << "/" << f.frameId << " could not be recovered";
            continue;
        }
        StoredFrameInfo info;
        if (d->store.getFrameInfo(f.fusionId, f.frameId, info) && !info.markers.empty()) {
            // With ids of equal number the markers return to their old entries in the map;
            // otherwise the empty list has them matched anew.
            const bool sameMarkers = f.markerIds.size() == info.markers.size();
            d->markerMap.addFrame(f.frameId, pose, info.markers, sameMarkers ? f.markerIds : std::vector<int>());
        }
        d->store.setFrameState(f.fusionId, f.frameId, FrameIndex::kStateRegistered);
        if (f.keyFrame)
            ++d->keyFrames;
        d->lastPose = pose;
    }
    // After a single-frame undo the fragment is still there, and the frame goes back to its end. A
    // fragment undone as a whole is appended as the last one again.
    if (!d->fragments.empty() && d->fragments.back().fusionId == fragment.fusionId) {
        auto& frames = d->fragments.back().frames;
        frames.insert(frames.end(), fragment.frames.begin(), fragment.frames.end());
    } else {
        d->fragments.push_back(std::move(fragment));
    }
    d->refreshPreviewCache();
    d->cacheDirty.store(true);
    d->pendDirty.store(true);
    d->markDirty.store(true);
    return true;
}

bool Manager::canRollbackOneFragment() const
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    return !d->fragments.empty();
}

bool Manager::canRecoverOneFragment() const
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    return !d->redo.empty();
}

// Starts over with an empty scan. Input is dropped and the writer waited for before anything is
// cleared; a job still queued would otherwise store its frame after removeAllFrames. The clip
// plane and world orientation are found again from the next frames, and known landmarks are put
// back into the marker map. Without an open store it succeeds after clearing the live state.
bool Manager::removeScanFrames()
{
    State::CallGuard guard(*d);
    d->dropInput();
    d->waitStored();
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (d->tracker)
        d->tracker->reset();
    d->pendingOrigin.reset();
    d->fragments.clear();
    d->redo.clear();
    d->fragmentOpen = false;
    d->clipPlaneKnown = false;
    d->keyFrames = 0;
    d->lastPose = DIZ::Matrix4x4::Identity();
    d->worldOriented = false;
    d->lastCloud.reset();
    d->lastError = 0;
    d->acceptedSinceQuery = 0;
    d->markerMap.clear();
    if (!d->landmarks.empty())
        d->markerMap.seed(d->landmarks);
    d->refreshPreviewCache();
    d->cacheDirty.store(true);
    d->pendDirty.store(true);
    d->markDirty.store(true);
    if (!d->store.isOpen())
        return true;
    return d->store.removeAllFrames();
}

// ------------------------------------------------------------ render data

std::shared_ptr<DIZ::PointCloud> Manager::State::reusablePreviewCloud() const
{
    for (const std::shared_ptr<DIZ::PointCloud>& c : previewClouds)
        if (c.use_count() == 1)
            return c;
    auto made = std::make_shared<DIZ::PointCloud>();
    // A few are kept: the renderer holds the last one or two it was given.
    if (previewClouds.size() < 3)
        previewClouds.push_back(made);
    return made;
}

// With pending, the model is extracted anew at each call into a reusable cloud, which costs time
// but shows the latest frame. Without it, the cached cloud is returned and renewed only when
// stale, so frames of the open fragment may be missing from it.
std::shared_ptr<DIZ::PointCloud> Manager::getPreviewCache(bool withPending) const
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (withPending) {
        if (d->tracker) {
            std::shared_ptr<DIZ::PointCloud> out = d->reusablePreviewCloud();
            d->tracker->model().extractPreview(*out);
            return out;
        }
        return d->pendingOrigin ? std::make_shared<DIZ::PointCloud>(*d->pendingOrigin)
                                : std::make_shared<DIZ::PointCloud>();
    }
    if (d->previewCacheStale)
        d->refreshPreviewCache();
    return d->previewCache;
}

std::shared_ptr<DIZ::PointCloud> Manager::getPendPreview(bool whole) const
{
    std::vector<float> qualities;
    std::vector<int> frames;
    return getPendPreview(qualities, frames, whole);
}

// Gives each preview point a quality from 0 to 1 and the frame recorded for its voxel. Without
// whole, the points come from the open fragment's voxels alone. With it, the model's points are
// returned, and those found in the open fragment get that fragment's values.
std::shared_ptr<DIZ::PointCloud> Manager::getPendPreview(std::vector<float>& qualities, std::vector<int>& frames,
                                                         bool whole) const
{
    qualities.clear();
    frames.clear();
    const double weightMax = getPreviewLaserWeightMax();
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    struct Timed
    {
        State::StageTimes& times;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Timed()
        {
            // Runs on each return path. It is declared after the lock and so destroyed before it,
            // which keeps the sums under trackMutex.
            times.previewMs += millisecondsSince(start);
            ++times.previews;
        }
    } timed{d->stageTimes};
    PendingPreview* pending = d->fragmentOpen ? d->pending.get() : nullptr;
    auto quality = [weightMax](std::uint32_t count) {
        // Quality grows with the voxel's count up to weightMax: with a maximum of 20, a count of 5
        // gives 0.25 and 30 gives 1.
        return static_cast<float>(std::min(1.0, static_cast<double>(count) / weightMax));
    };
    if (!whole) {
        if (!pending)
            return std::make_shared<DIZ::PointCloud>();
        std::shared_ptr<DIZ::PointCloud> out = d->reusablePreviewCloud();
        std::vector<std::uint32_t>& counts = d->previewCounts;
        pending->withVoxels([&](const VoxelShards& voxels) { voxels.extract(*out, &counts, &frames); });
        qualities.resize(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i)
            qualities[i] = quality(counts[i]);
        return out;
    }
    // Locks trackMutex a second time on this thread, which works because the mutex is recursive.
    std::shared_ptr<DIZ::PointCloud> all = getPreviewCache(true);
    const int n = all->GetPointCount();
    // Defaults for points outside the open fragment: full quality and no frame.
    qualities.assign(static_cast<std::size_t>(n), 1.0f);
    frames.assign(static_cast<std::size_t>(n), -1);
    if (pending) {
        pending->withVoxels([&](const VoxelShards& voxels) {
            const float scale = voxels.keyScale();
            // Each range writes only its own elements of qualities and frames, and both vectors
            // have their final size, so the loop needs no lock.
            DIZ::ParallelFor(0, n, [&](int first, int last) {
                for (int i = first; i < last; ++i) {
                    const DIZ::Vector3 p = all->GetPointCoord(i);
                    std::uint32_t count = 0;
                    std::int32_t frame = -1;
                    if (!voxels.find(PointVoxels<float>::Key(static_cast<float>(p.x), static_cast<float>(p.y),
                                                             static_cast<float>(p.z), scale),
                                     count, frame))
                        continue;
                    qualities[static_cast<std::size_t>(i)] = quality(count);
                    frames[static_cast<std::size_t>(i)] = frame;
                }
            }, 8192);
        });
    }
    return all;
}

// Asks for an extraction that takePendPreview collects later, so the drawing thread does not wait
// for it as it does with getPendPreview. Nothing happens when no fragment is open.
void Manager::requestPendPreview()
{
    const double weightMax = getPreviewLaserWeightMax();
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (d->fragmentOpen && d->pending)
        d->pending->requestExtract(weightMax);
}

// False means that no extract could be taken yet and the caller may ask again. True with a null
// cloud means that there is nothing to draw, for instance because the fragment was closed after
// the request.
bool Manager::takePendPreview(std::shared_ptr<DIZ::PointCloud>& cloud, std::vector<float>& qualities,
                              std::vector<int>& frames, double& ms)
{
    cloud.reset();
    qualities.clear();
    frames.clear();
    ms = 0.0;
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    if (!d->pending)
        return true;
    PendingPreview::Extract extract;
    if (!d->pending->takeExtract(extract))
        return false;
    if (extract.cloud) {
        cloud = std::move(extract.cloud);
        qualities.swap(extract.qualities);
        frames.swap(extract.frames);
        ms = extract.ms;
        d->stageTimes.previewMs += ms;
        ++d->stageTimes.previews;
    }
    return true;
}

std::shared_ptr<DIZ::PointCloud> Manager::getFusedPointCloud(bool withNormals, bool withColor) const
{
    // Asks for the version with pending, which is not the cached cloud; switching off normals or
    // colour below therefore leaves previewCache as it is.
    std::shared_ptr<DIZ::PointCloud> cloud = getPreviewCache(true);
    if (!cloud || cloud->GetPointCount() == 0)
        return nullptr;
    if (!withNormals)
        cloud->SetHasNormal(false);
    if (!withColor)
        cloud->SetHasColor(false);
    return cloud;
}

// The dirty flags are atomic, so a drawing thread can poll them without waiting for a registration
// that holds trackMutex. They stay set until a setter clears them.
bool Manager::isPreviewCacheRenderDirty() const
{
    return d->cacheDirty.load();
}

void Manager::setPreviewCacheRenderDirty(bool dirty)
{
    d->cacheDirty.store(dirty);
}

bool Manager::isPreviewPendRenderDirty() const
{
    return d->pendDirty.load();
}

void Manager::setPreviewPendRenderDirty(bool dirty)
{
    d->pendDirty.store(dirty);
}

bool Manager::isPreviewMarkRenderDirty() const
{
    return d->markDirty.load();
}

void Manager::setPreviewMarkRenderDirty(bool dirty)
{
    d->markDirty.store(dirty);
}

std::vector<MarkerPoint> Manager::getAllFusedMarkers() const
{
    return d->markerMap.getAllFusedMarkers();
}

std::vector<MarkerPoint> Manager::getFilterMarkers() const
{
    return d->markerMap.getFilterMarkers();
}

} // namespace SLAM
} // namespace AS
