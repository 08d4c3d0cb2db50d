#pragma once

#include "Color4.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace DIZ {
class Matrix4x4;
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

class VoxelShards;

// The open fragment's frames merged on their own (the pending preview): the
// voxel sums of its frames with each voxel's point count and newest frame.
// Summing a frame in and extracting the preview run on a worker thread of
// this object (with worker threads of its own for its loops), so that
// neither holds up the registration of the next frame.
//
// add() queues a frame (its points moved into the world first, on the
// caller's thread); requestExtract() asks for the preview of every frame
// queued so far and takeExtract() hands it over once it is ready.
// withVoxels() reads the sums on the caller's thread once every queued
// frame is in. The destructor drops what is still queued and joins the
// worker. Every operation may be called from any thread.
class PendingPreview
{
public:
    PendingPreview(float voxelSize, bool withColor, std::size_t expectedVoxels);
    ~PendingPreview();
    PendingPreview(const PendingPreview&) = delete;
    PendingPreview& operator=(const PendingPreview&) = delete;

    // Brings in the pages of the sums' tables now (VoxelShards::prefault),
    // so that a preview made before its fragment takes the first frame
    // without the page faults of fresh tables. Any thread, any time.
    void prefault();

    float voxelSize() const;
    bool withColor() const;

    // Queues the frame's points (and normals and colours when it has them)
    // moved by pose. Waits while kMaxQueued frames wait already.
    void add(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose);
    static constexpr std::size_t kMaxQueued = 4;

    // An extract: the points in ascending voxel-key order, each with its
    // quality (its voxel's point count / weightMax, at most 1) and its
    // voxel's newest frame; ms is the time the extract took.
    struct Extract
    {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::vector<float> qualities;
        std::vector<std::int32_t> frames;
        double ms = 0.0;
    };
    // Asks for the extract of every frame queued so far. While one is asked
    // for and not taken yet, a new request is ignored.
    void requestExtract(double weightMax);
    // No request outstanding: true, out untouched. The extract asked for
    // is ready: true and out holds it. Still being made: false.
    bool takeExtract(Extract& out);

    // Runs f on the sums, on the caller's thread, once every frame queued
    // before the call is in.
    void withVoxels(const std::function<void(const VoxelShards&)>& f) const;

private:
    struct Job
    {
        int frame = -1;
        int n = 0;
        std::vector<float> lists[6];  // x, y, z and, with normals, nx, ny, nz
        bool normals = false;
        std::vector<DIZ::Color4> colours;
    };
    void run();
    void extract(double weightMax, Extract& out);

    std::unique_ptr<VoxelShards> m_voxels;
    mutable std::mutex m_mutex;  // the queue, the request and the result
    std::condition_variable m_wake;           // to the worker
    mutable std::condition_variable m_done;   // from the worker
    std::deque<std::unique_ptr<Job>> m_queue;
    std::vector<std::unique_ptr<Job>> m_spare;  // jobs done, their lists kept for reuse
    bool m_busy = false;                         // the worker is on a job or an extract
    bool m_requested = false;                    // an extract is asked for and not started
    std::uint64_t m_queued = 0;                  // frames queued so far
    std::uint64_t m_applied = 0;                 // frames summed in so far
    std::uint64_t m_requestAt = 0;               // frames the extract asked for must hold
    bool m_outstanding = false;                  // asked for and not taken
    double m_weightMax = 1.0;
    bool m_ready = false;
    Extract m_result;
    std::vector<std::uint32_t> m_counts;  // the voxels' point counts of an extract (reused)
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace SLAM
} // namespace AS
