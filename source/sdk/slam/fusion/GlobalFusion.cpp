/*
 * Fuses the frames of a source into one thinned point cloud. run() settles the pitch, optionally
 * refines the poses over key frames, and integrates each usable frame either into a TSDF volume or
 * into point voxels. The samples of both are joined, thinned, given missing normals and freed of
 * isolated points before they reach the output. The abort flag is tested between and inside the
 * phases, and progress only rises during a run. The source is read on the calling thread first and
 * by FrameReadAhead during integration, never by both at once.
 */
#include "GlobalFusion.h"

#include "AiLookUtils.h"
#include "DIZWrapper.h"
#include "FusionFrame.h"
#include "FusionFrameSource.h"
#include "KdTree.h"
#include "LogRecord.h"
#include "ModelProcess.h"
#include "PitchResampler.h"
#include "PointCloud.h"
#include "PointVoxelFusion.h"
#include "PoseGraphRefiner.h"
#include "StageClock.h"
#include "TsdfVolume.h"

#include "ParallelFor.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>

namespace AS {
namespace SLAM {

namespace {

// Smallest pitch (millimetres): the automatic mode picks no less, a given
// pitch below it is refused (the volume would need far too much memory).
constexpr double kMinPitch = 0.05;

// Depth frame -> organised cloud in sensor coordinates (colours when asked
// and available). False when the frame's depth cannot be parsed.
bool parseDepthFrame(const FusionFrame& f, bool withColour, DIZ::PointCloud& cloud)
{
    DepthReconstructExtraParam extra;
    DepthReconstructTextureParam tex;
    // hasColour() has matched the byte count with width, height and channels, so the pointer and
    // sizes given here fit together. tex only borrows the pixels of f.
    if (withColour && f.hasColour()) {
        tex.enabled = 1;
        tex.data = f.colour.data();
        tex.dataSize = std::uint32_t(f.colour.size());
        tex.width = f.colourWidth;
        tex.height = f.colourHeight;
        tex.channels = f.colourChannels;
        tex.maxSide = std::max(f.colourWidth, f.colourHeight);
        tex.rt = f.depthToColour;
        tex.prgb = f.colourIntrinsics;
    }
    return AiLookUtils::ParsePointCloud(f.depth.data(), &f.depthIntrinsics, f.depthScale, extra, tex, cloud);
}

// Reorders v. For an even count it gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
// An empty list gives 0, which recommendDensity passes on as no estimate.
double median(std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Frame i reads its pose correction from the key frame nearest to it.
int nearestKey(const std::vector<int>& keys, int i)
{
    // keys must be ascending and not empty; the result is an index into keys, not a frame number.
    // With keys 0, 10, 20, frame 15 lies 5 from both neighbours and the earlier one wins, index 1;
    // frame 16 gives index 2. Frames past the last key use the last.
    const auto it = std::lower_bound(keys.begin(), keys.end(), i);
    if (it == keys.end())
        return int(keys.size()) - 1;
    const int hi = int(it - keys.begin());
    if (hi == 0 || *it == i)
        return hi;
    return (i - keys[std::size_t(hi - 1)] <= *it - i) ? hi - 1 : hi;
}

// Normals for the points that came without one: point frames often carry
// none (a laser line gives no direction across it), so their cells have a
// zero normal. Such a point takes the direction of least spread of its
// nearest neighbours in the fused cloud, turned to the side its sensors saw
// it from (sight: the unit direction towards them, zero where the point has
// its own normal). Where the neighbours lie along a line, the sight
// direction without its part along the line; with fewer than three
// neighbours, the sight direction itself.
// False when aborted (the cloud then keeps the normals it had).
bool estimateMissingNormals(DIZ::PointCloud& cloud, const std::vector<DIZ::Vector3>& sight, double pitch,
                            int threads, const std::atomic<bool>& abort)
{
    const int n = cloud.GetPointCount();
    // Without one sight direction per point there is nothing to go by, and the cloud stays as it
    // is. That is not an abort, hence true.
    if (n == 0 || sight.size() != std::size_t(n))
        return true;
    std::vector<int> todo;
    for (int i = 0; i < n; ++i)
        if (sight[std::size_t(i)].LengthSquared() > 0.0 && cloud.GetPointNormal(i).LengthSquared() == 0.0)
            todo.push_back(i);
    if (todo.empty())
        return true;
    cloud.SetHasNormal(true);
    DIZ::KdTree tree;
    tree.Build(cloud);
    constexpr int kNeighbours = 16;
    // Squared, because the search returns squared distances. A pitch of 0.5 mm reaches 2 mm, so
    // the limit is 4.
    const double reach2 = (4.0 * pitch) * (4.0 * pitch);
    // Workers write only their own slots here and read only coordinates from the cloud, so they
    // need no lock, and an abort leaves the cloud's normals untouched.
    std::vector<DIZ::Vector3> normals(todo.size());
    DIZ::ParallelFor(
        0, int(todo.size()),
        [&](int first, int last) {
            std::vector<int> idx;
            std::vector<float> d2;
            std::vector<Eigen::Vector3d> near;
            for (int t = first; t < last; ++t) {
                if ((t & 255) == 0 && abort.load(std::memory_order_relaxed))
                    return;
                const int i = todo[std::size_t(t)];
                const DIZ::Vector3 view = sight[std::size_t(i)];
                const Eigen::Vector3d s(view.x, view.y, view.z);
                // The point is in the tree itself, so it comes back as one of its own neighbours
                // and counts towards the three needed below.
                tree.SearchKnn(cloud.GetPointCoord(i), kNeighbours, idx, &d2);
                Eigen::Vector3d mean = Eigen::Vector3d::Zero();
                near.clear();
                for (std::size_t k = 0; k < idx.size(); ++k) {
                    // The distances are taken to be in ascending order, so the first one too far
                    // ends the list.
                    if (d2[k] > reach2)
                        break;
                    const DIZ::Vector3 q = cloud.GetPointCoord(idx[k]);
                    near.emplace_back(q.x, q.y, q.z);
                    mean += near.back();
                }
                Eigen::Vector3d normal = s;
                if (near.size() >= 3) {
                    mean /= double(near.size());
                    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
                    // Not divided by the count: only the directions and the ratio of the spreads
                    // are used, and neither depends on the scale.
                    for (const Eigen::Vector3d& q : near)
                        cov += (q - mean) * (q - mean).transpose();
                    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(cov);
                    const Eigen::Vector3d values = eig.eigenvalues();  // ascending
                    if (eig.info() == Eigen::Success && values(2) > 0.0) {
                        // The middle spread tells a surface from a line. Spreads of 0.001, 0.3 and
                        // 1 are a surface and the direction of the smallest is the normal; with
                        // 0.001, 0.02 and 1 the middle one is below 0.05 and the points count as a
                        // line.
                        if (values(1) >= 0.05 * values(2)) {
                            normal = eig.eigenvectors().col(0);
                        } else {
                            const Eigen::Vector3d along = eig.eigenvectors().col(2);
                            const Eigen::Vector3d across = s - s.dot(along) * along;
                            // When the sensor looked along the line itself almost nothing remains,
                            // and the plain sight direction is kept.
                            if (across.squaredNorm() > 1e-12)
                                normal = across;
                        }
                    }
                }
                // An eigenvector's sign is arbitrary, so the normal is turned to the side of the
                // sensors.
                if (normal.dot(s) < 0.0)
                    normal = -normal;
                const double len = normal.norm();
                if (len > 0.0 && std::isfinite(len))
                    normal /= len;
                else
                    normal = s;
                normals[std::size_t(t)] = DIZ::Vector3(normal.x(), normal.y(), normal.z());
            }
        },
        256, threads);
    // After an abort some workers returned early and their slots are still unset, so none are
    // copied.
    if (abort.load())
        return false;
    for (std::size_t t = 0; t < todo.size(); ++t)
        cloud.SetPointNormal(todo[t], normals[t]);
    return true;
}

// Reads the frames 0 .. count - 1 of a source in turn on a thread of its
// own (with worker threads of its own for the loops of the reading), at
// most two frames ahead of the one taken last.
class FrameReadAhead
{
public:
    FrameReadAhead(FusionFrameSource& source, int count)
        : m_source(source), m_count(count), m_thread([this] { run(); })
    {
    }
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;
    // Stops after the frame being read (if any) and waits for the thread.
    ~FrameReadAhead()
    {
        {
            // Set under the lock, so that the reader cannot test the flag, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next frame in turn, into out (whose buffers go back to the reader
    // for a later frame); what the source's frame() returned for it.
    bool take(FusionFrame& out)
    {
        // Waits until the reader has filled the slot. It must be called at most count times, since
        // nothing fills the slot after the last frame and the wait would not end.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full; });
        std::swap(out, m_slot);
        m_full = false;
        const bool read = m_slotRead;
        lock.unlock();
        m_changed.notify_all();
        return read;
    }

private:
    void run()
    {
        const DIZ::OwnParallelPool pool;
        FusionFrame frame;
        for (int i = 0; i < m_count; ++i) {
            bool read = false;
            {
                DIZ::StageTimer reading("fusion frame reading");
                // Read without the lock, so that take() can collect the slot meanwhile. While
                // frame 5 is being integrated, frame 6 can lie in the slot and frame 7 in the
                // local frame, waiting for the slot to empty.
                read = m_source.frame(i, frame);
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_full || m_stop; });
            if (m_stop)
                return;
            std::swap(frame, m_slot);
            // A frame that could not be read still fills the slot, which keeps the calls of take()
            // in step with the frame numbers.
            m_slotRead = read;
            m_full = true;
            lock.unlock();
            m_changed.notify_all();
        }
    }

    FusionFrameSource& m_source;
    const int m_count;
    // Guards m_slot, m_slotRead, m_full and m_stop. One condition variable serves both directions:
    // slot filled, and slot emptied or stop.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    FusionFrame m_slot;
    bool m_slotRead = false;
    bool m_full = false;
    bool m_stop = false;
    std::thread m_thread;  // last: starts once the members above are made
};

} // namespace

GlobalFusion::GlobalFusion() = default;

GlobalFusion::GlobalFusion(const Settings& settings) : m_settings(settings) {}

// Raises the progress and never lowers it: at 40, a call with 35 changes nothing. When another
// thread changes the value in between, the exchange reloads cur and the loop compares again.
void GlobalFusion::setProgress(int value)
{
    value = std::max(0, std::min(100, value));
    int cur = m_progress.load();
    while (value > cur && !m_progress.compare_exchange_weak(cur, value)) {
    }
}

// Common exit for failures: notes the reason, empties out and returns false, so that callers can
// return its result directly.
bool GlobalFusion::fail(const std::string& why, DIZ::PointCloud& out)
{
    m_error = why;
    out.Clear();
    out.ClearGrid();
    NL_WARN << "fusion failed: " << why;
    return false;
}

// Works through the phases in a fixed order, and each failure leaves through fail(). out gets
// points only at the very end, and m_usedPitch and m_poses describe the latest run.
bool GlobalFusion::run(FusionFrameSource& source, DIZ::PointCloud& out)
{
    // Sets the progress to 100 on each way out, failures included, so 100 means finished and not
    // successful.
    struct Finish
    {
        GlobalFusion* self;
        ~Finish() { self->m_progress.store(100); }
    } finish{this};
    // Requests made before this point are dropped; only an abort during the run counts.
    m_abort.store(false);
    m_progress.store(0);
    m_error.clear();
    m_usedPitch = 0.0f;
    m_poses.clear();

    const Settings s = m_settings;
    const int n = source.count();
    if (n <= 0)
        return fail("no frames", out);

    double pitch = s.pitch;
    if (s.pitchMode == PitchAuto) {
        const double rec = recommendDensity(source);
        // A given pitch acts as an upper bound on the estimate: 0.4 estimated and 0.5 given use
        // 0.4. An estimate of 0.02 is raised to 0.05. Without an estimate the given pitch stays
        // and has to pass the test below.
        if (rec > 0.0)
            pitch = std::max(kMinPitch, std::isfinite(pitch) && pitch > 0.0 ? std::min(rec, pitch) : rec);
    }
    if (!std::isfinite(pitch) || !(pitch >= kMinPitch))
        return fail("invalid point pitch", out);
    m_usedPitch = float(pitch);
    // Any unknown type falls back to Tsdf.
    const int type = (s.fuseType == Voxel || s.fuseType == TsdfStrict) ? s.fuseType : Tsdf;
    const int threads = std::max(0, s.threadCount);
    NL_INFO << "fusion of " << n << " frames, type " << type << ", pitch " << pitch;

    FusionFrame frame;
    DIZ::PointCloud cloud(false, false, false, true);
    auto phaseStart = std::chrono::steady_clock::now();
    const auto lap = [&phaseStart](const char* what) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - phaseStart).count();
        NL_DEBUG << "fusion " << what << ": " << seconds << " s";
        DIZ::StageClock::add(std::string("fusion ") + what, seconds);
        phaseStart = now;
    };

    // Pose refinement over the key frames.
    std::vector<int> keys;
    std::vector<DIZ::Matrix4x4> corrections;
    int integrateFrom = 0;
    if (s.optimizePoses && n >= 2) {
        // 25 frames with a step of 10 give the keys 0, 10, 20 and 24; the last frame is added so
        // that the end of the scan is held too.
        const int step = std::max(1, s.keyFrameStep);
        for (int i = 0; i < n; i += step)
            keys.push_back(i);
        if (keys.back() != n - 1)
            keys.push_back(n - 1);
        PoseGraphRefiner::Settings rs;
        // The sampling follows the pitch but has a floor: a pitch of 0.5 gives 1.5 and a distance
        // of 3, a pitch of 1 gives 2 and 4.
        rs.sampleVoxel = std::max(1.5, 2.0 * pitch);
        rs.maxDistance = 2.0 * rs.sampleVoxel;
        rs.iterations = 50;
        PoseGraphRefiner refiner(rs);
        // used, before and the refiner's frames grow together, so that index k means the same key
        // frame in all three even when some keys are left out.
        std::vector<int> used;
        std::vector<DIZ::Matrix4x4> before;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (aborted())
                return fail("aborted", out);
            if (!source.frame(keys[k], frame))
                continue;
            const DIZ::PointCloud* c = &frame.cloud;
            if (!frame.isPointFrame && frame.hasDepth()) {
                if (!parseDepthFrame(frame, false, cloud))
                    continue;
                c = &cloud;
            }
            refiner.addFrame(*c, frame.pose);
            used.push_back(keys[k]);
            before.push_back(frame.pose);
            setProgress(int(10.0 * (k + 1) / keys.size()));
        }
        std::vector<DIZ::Matrix4x4> after;
        if (used.size() >= 2 &&
            refiner.run(after, &m_abort, [this](double f) { setProgress(10 + int(10.0 * f)); })) {
            // nearestKey() returns an index into keys that is also used for corrections, so keys
            // must shrink to the frames the refiner really got.
            keys = used;
            // The motion in world coordinates that takes the old pose to the refined one.
            // Multiplied from the left it gives the key frame its refined pose, since after x
            // before^-1 x before = after, and it moves neighbouring frames along with it.
            for (std::size_t k = 0; k < used.size(); ++k)
                corrections.push_back(after[k] * before[k].AffineInverse());
        } else if (aborted()) {
            return fail("aborted", out);
        } else {
            // No solution is not a failure: corrections stays empty and the frames keep their own
            // poses.
            NL_WARN << "pose refinement skipped: too few key frames or no solution";
            keys.clear();
        }
        integrateFrom = 20;
        lap("pose refinement");
    }

    // Integration.
    const float trunc = float(std::max(1.0f, s.truncationFactor) * pitch);
    // Both are created because one source may mix depth frames and point frames; their samples are
    // joined after the loop.
    TsdfVolume volume(float(pitch), trunc, s.colour);
    PointVoxelFusion voxels(float(pitch), s.colour);
    std::vector<float> depthMm;
    std::vector<DIZ::Color4> colours;
    int volumeFrames = 0, anyColour = 0, skipped = 0;
    // One pose per frame of the source; the identity stays for frames that are skipped here.
    m_poses.assign(std::size_t(n), DIZ::Matrix4x4::Identity());
    // The frames are read on a thread of their own while the ones before
    // are integrated: decoding and parsing a stored frame costs about as
    // much as integrating it.
    FrameReadAhead reader(source, n);
    // The source now belongs to the reader's thread, so this loop must not call it and has to take
    // exactly one frame per turn, or i and the frame would drift apart. On an early return the
    // reader's destructor waits for the thread.
    for (int i = 0; i < n; ++i) {
        const bool read = reader.take(frame);
        if (aborted())
            return fail("aborted", out);
        if (!read) {
            ++skipped;
            continue;
        }
        DIZ::Matrix4x4 pose = frame.pose;
        if (!corrections.empty())
            pose = corrections[std::size_t(nearestKey(keys, i))] * pose;
        if (!pose.IsRigid(1e-3)) {
            ++skipped;
            continue;
        }
        m_poses[std::size_t(i)] = pose;
        const bool depthFrame = !frame.isPointFrame && frame.hasDepth();
        if (depthFrame && type != Voxel) {
            const int w = frame.depthIntrinsics.width, h = frame.depthIntrinsics.height;
            // Depth values become millimetres, 6000 at a scale of 0.1 being 600, and 0 remains no
            // depth. view only borrows this buffer, which is filled anew for the next frame.
            depthMm.resize(std::size_t(w) * h);
            for (std::size_t p = 0; p < depthMm.size(); ++p)
                depthMm[p] = frame.depth[p] > 0 ? frame.depth[p] * frame.depthScale : 0.0f;
            TsdfVolume::DepthView view;
            view.depth = depthMm.data();
            view.width = w;
            view.height = h;
            view.fx = frame.depthIntrinsics.K(0, 0);
            view.fy = frame.depthIntrinsics.K(1, 1);
            view.cx = frame.depthIntrinsics.K(0, 2);
            view.cy = frame.depthIntrinsics.K(1, 2);
            // Colours that come with the depth pixels are preferred, as they save parsing the
            // frame again.
            if (s.colour && frame.hasDepthColours()) {
                view.colours = frame.depthColours.data();
                anyColour = 1;
            } else if (s.colour && frame.hasColour() && parseDepthFrame(frame, true, cloud) && cloud.HasColor() &&
                       cloud.GetPointCount() == w * h) {
                // The volume looks colours up by depth pixel, which is why the cloud must have
                // exactly w x h points.
                colours = *cloud.GetColorList();
                view.colours = colours.data();
                anyColour = 1;
            }
            if (!volume.integrate(view, pose.GetValues(), &m_abort, threads))
                return fail("aborted", out);
            ++volumeFrames;
        } else {
            const DIZ::PointCloud* c = &frame.cloud;
            if (depthFrame) {
                if (!parseDepthFrame(frame, s.colour, cloud)) {
                    ++skipped;
                    continue;
                }
                // Parsing gave no colours, but the frame may bring its own; they fit only when
                // there is one for each point.
                if (s.colour && !cloud.HasColor() && frame.hasDepthColours() &&
                    std::size_t(cloud.GetPointCount()) == frame.depthColours.size()) {
                    cloud.SetHasColor(true);
                    *cloud.GetColorList() = frame.depthColours;
                }
                // The normals are computed from the organised grid, so this has to happen before
                // the points are spread over the cells.
                ModelProcess::ComputeNormalGrid(cloud, 2, true);
                c = &cloud;
            }
            if (c->HasColor() && s.colour)
                anyColour = 1;
            voxels.addFrame(*c, pose.GetValues());
        }
        // Integration fills the range up to 85. After 50 of 100 frames it shows 42, or 52 when
        // refinement took the first 20.
        setProgress(integrateFrom + int((85.0 - integrateFrom) * (i + 1) / n));
    }
    if (volumeFrames == 0 && voxels.frameCount() == 0)
        return fail("no usable frame", out);
    if (skipped > 0)
        NL_WARN << "fusion skipped " << skipped << " unreadable frames";

    lap("integration");
    // Surface sample, thinned to the pitch.
    DIZ::PointCloud dense(true, s.colour && anyColour, false, false);
    // Per dense point: towards its sensors where it came without a normal.
    std::vector<DIZ::Vector3> sight;
    if (volumeFrames > 0) {
        // Only the strict type asks for the configured frame count, and for at least 1.
        const float minWeight = type == TsdfStrict ? float(std::max(1, s.extractPointFrameCount)) : 1.0f;
        if (!volume.extract(dense, minWeight, &m_abort, threads))
            return fail("aborted", out);
        NL_DEBUG << "fusion volume: " << volume.blockCount() << " blocks, " << volume.memoryBytes() / 1048576
                 << " MiB, " << dense.GetPointCount() << " surface points";
    }
    setProgress(90);
    lap("extraction");
    if (voxels.frameCount() > 0) {
        DIZ::PointCloud cells;
        std::vector<DIZ::Vector3> cellSight;
        if (!voxels.extract(cells, s.extractPointFrameCount, s.extractCredibleRatio, &m_abort, &cellSight))
            return fail("aborted", out);
        const int base = dense.GetPointCount();
        // sight runs parallel to dense. Volume points come first and get a zero vector, which
        // later means nothing to estimate. With 1000 volume points and 200 cells, cell 0 is point
        // 1000.
        sight.assign(std::size_t(base), DIZ::Vector3());
        sight.insert(sight.end(), cellSight.begin(), cellSight.end());
        dense.SetHasNormal(true);
        if (cells.HasColor())
            dense.SetHasColor(true);
        dense.Resize(base + cells.GetPointCount());
        for (int k = 0; k < cells.GetPointCount(); ++k) {
            dense.SetPointCoord(base + k, cells.GetPointCoord(k));
            if (cells.HasNormal())
                dense.SetPointNormal(base + k, cells.GetPointNormal(k));
            if (cells.HasColor())
                dense.SetPointColor(base + k, cells.GetPointColor(k));
        }
    }
    if (!(s.colour && anyColour))
        dense.SetHasColor(false);

    std::vector<int> kept;
    // Neighbouring points are thinned to the factor times the pitch: 0.8 at 0.5 mm gives 0.4 mm.
    // The factor is held at 0.05 or more, so the spacing cannot become zero.
    if (!PitchResampler::select(dense, std::max(0.05f, s.resampleFactor) * pitch, kept, &m_abort))
        return fail("aborted", out);
    DIZ::PointCloud result;
    PitchResampler::copyPoints(dense, kept, result);
    // Frees the full sample, which can be far larger than the result, before the remaining steps.
    dense = DIZ::PointCloud();
    setProgress(95);
    lap("thinning");
    if (aborted())
        return fail("aborted", out);
    // kept holds the index in dense of each result point, so picking by it keeps the directions
    // parallel to result. This has to come before the isolation removal, which takes points out
    // and would break that match.
    if (!sight.empty()) {
        std::vector<DIZ::Vector3> keptSight;
        keptSight.reserve(kept.size());
        for (const int k : kept)
            keptSight.push_back(sight[std::size_t(k)]);
        if (!estimateMissingNormals(result, keptSight, pitch, threads, m_abort))
            return fail("aborted", out);
        lap("normals");
    }

    if (s.removeIsolation && result.GetPointCount() > 10 && s.isolationRatio > 0.0) {
        std::vector<int> removed;
        // A failure here costs only the cleaning; the cloud is still delivered.
        if (!DIZWrapper::RemoveIsolation(result, nullptr, &removed, s.isolationRatio, 10, 180.0, 0.5))
            NL_WARN << "fusion: isolation removal left out";
        else
            NL_DEBUG << "fusion: " << removed.size() << " isolated points removed";
    }
    if (aborted())
        return fail("aborted", out);
    lap("isolation removal");
    if (result.GetPointCount() == 0)
        return fail("no surface", out);
    // Reached only on success.
    out.Swap(result);
    NL_INFO << "fusion done: " << out.GetPointCount() << " points";
    return true;
}

// Mean distance from a point to its nearest neighbour, over a regular sample of the cloud; 0 when
// it cannot be measured.
double GlobalFusion::density(const DIZ::PointCloud& cloud, int sampleCount)
{
    if (cloud.GetValidPointCount() < 2 || sampleCount < 1)
        return 0.0;
    DIZ::KdTree tree;
    tree.Build(cloud);
    const int n = cloud.GetPointCount();
    // sampleCount is a target and not a limit: 10000 points at 500 give a step of 20, but 999
    // points give a step of 1 and all are used.
    const int step = std::max(1, n / sampleCount);
    double sum = 0.0;
    int used = 0;
    std::vector<int> idx;
    std::vector<float> d2;
    for (int i = 0; i < n; i += step) {
        if (!cloud.IsPointValid(i))
            continue;
        if (tree.SearchKnn(cloud.GetPointCoord(i), 2, idx, &d2) < 2)
            continue;
        // Entry 0 is the point itself at distance 0, entry 1 its nearest neighbour.
        sum += std::sqrt(double(d2[1]));
        ++used;
    }
    return used > 0 ? sum / used : 0.0;
}

// Estimates the point spacing of some frames spread over the scan and returns their median, so
// that single odd frames matter little. Unreadable frames add nothing, and 0 means no estimate.
double GlobalFusion::recommendDensity(FusionFrameSource& source, int sampleFrames)
{
    const int n = source.count();
    if (n <= 0 || sampleFrames < 1)
        return 0.0;
    std::vector<double> perFrame;
    FusionFrame f;
    const int take = std::min(n, sampleFrames);
    for (int k = 0; k < take; ++k) {
        // The middle of each of take equal parts: 100 frames and 4 samples give 12, 37, 62 and 87.
        // The product is formed in 64 bits so that it cannot overflow.
        const int i = int((std::int64_t(k) * 2 + 1) * n / (2 * take));
        if (!source.frame(i, f))
            continue;
        if (!f.isPointFrame && f.hasDepth()) {
            std::vector<double> z;
            z.reserve(f.depth.size() / 16 + 1);
            for (std::size_t p = 0; p < f.depth.size(); p += 16)
                if (f.depth[p] > 0)
                    z.push_back(f.depth[p] * double(f.depthScale));
            // Neighbouring pixels lie depth / focal length apart, so 600 mm at 1200 pixels is 0.5
            // mm. The smaller focal length gives the wider spacing, and hasDepth() has made sure
            // that it is positive.
            const double fx = std::min(f.depthIntrinsics.K(0, 0), f.depthIntrinsics.K(1, 1));
            if (!z.empty())
                perFrame.push_back(median(z) / fx);
        } else {
            const double d = density(f.cloud, 500);
            if (d > 0.0)
                perFrame.push_back(d);
        }
    }
    return median(perFrame);
}

// Fixed cost per key frame plus parts that grow with the square of density / pitch. For 100 key
// frames, density equal to pitch and a volume type this is 100 x 0.0263 + 0.7 = 3.33; optimising
// adds 100 / 5 x 0.36 = 7.2.
float GlobalFusion::estimateOptimizeAndIntegrateTime(int keyFrames, float density, float pitch, int type,
                                                     bool optimise)
{
    // Written as negated comparisons so that NaN also gives 0.
    if (keyFrames <= 0 || !(density > 0.0f) || !(pitch > 0.0f))
        return 0.0f;
    const bool volumeType = type != Voxel;
    const double a = volumeType ? 0.013 : 0.06;
    const double b = volumeType ? 0.0133 : 0.0;
    const double c = 0.7;
    const double r2 = double(density) / pitch * (double(density) / pitch);
    double t = keyFrames * (a + b * r2) + c * r2;
    if (optimise)
        t += keyFrames / 5.0 * 0.36;
    return float(t);
}

} // namespace SLAM
} // namespace AS
