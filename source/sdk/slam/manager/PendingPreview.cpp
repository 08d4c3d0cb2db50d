/*
 * Merges frames into voxel sums on one worker thread, while callers only move the points and queue
 * them. A frame passes from add() through m_queue to run(), which takes it out under m_mutex, sums
 * it in with the mutex released and then counts it in m_applied. An extract request records the
 * value of m_queued it has to cover, and run() starts it once m_applied has reached that value.
 * m_busy marks the stretches in which the worker uses m_voxels without the mutex, so withVoxels()
 * waits for it to drop.
 */
#include "PendingPreview.h"

#include "VoxelAccumulator.h"

#include "Matrix4x4.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>
#include <chrono>

namespace AS {
namespace SLAM {

PendingPreview::PendingPreview(float voxelSize, bool withColor, std::size_t expectedVoxels)
    : m_voxels(std::make_unique<VoxelShards>(voxelSize, withColor, expectedVoxels))
{
    m_voxels->setMeansKept(false);  // read by extracts only
    // Started last, because run() uses the sums and the other members at once.
    m_thread = std::thread(&PendingPreview::run, this);
}

PendingPreview::~PendingPreview()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Callers may be blocked on m_done in add() or withVoxels(); both waits also end on m_stop.
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void PendingPreview::add(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose)
{
    std::unique_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_stop; });
        if (m_stop)
            return;
        // A finished job brings lists that already have capacity, so filling them need not
        // allocate when the new frame is no larger than the ones they held.
        if (!m_spare.empty()) {
            job = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (!job)
        job = std::make_unique<Job>();
    const int n = cloud.GetPointCount();
    job->frame = frameIndex;
    job->n = n;
    job->normals = cloud.HasNormal();
    for (int k = 0; k < (job->normals ? 6 : 3); ++k)
        job->lists[k].resize(static_cast<std::size_t>(n));
    const float* in[6] = {cloud.GetCoordXList()->data(), cloud.GetCoordYList()->data(),
                          cloud.GetCoordZList()->data(), job->normals ? cloud.GetNormalXList()->data() : nullptr,
                          job->normals ? cloud.GetNormalYList()->data() : nullptr,
                          job->normals ? cloud.GetNormalZList()->data() : nullptr};
    float* out[6] = {job->lists[0].data(), job->lists[1].data(), job->lists[2].data(),
                     job->lists[3].data(), job->lists[4].data(), job->lists[5].data()};
    // Done without the mutex, so the worker can go on summing while the points are moved.
    MovePoints(pose, n, in, out);
    // An empty colour list makes run() pass no colours, so a reused job must drop those of its
    // former frame.
    if (cloud.HasColor())
        job->colours.assign(cloud.GetColorList()->begin(), cloud.GetColorList()->begin() + n);
    else
        job->colours.clear();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_queue.push_back(std::move(job));
        ++m_queued;
    }
    m_wake.notify_all();
}

// The sums' settings are fixed when they are made: read from any thread.
float PendingPreview::voxelSize() const
{
    return m_voxels->voxelSize();
}

bool PendingPreview::withColor() const
{
    return m_voxels->withColor();
}

void PendingPreview::prefault()
{
    m_voxels->prefault();
}

void PendingPreview::requestExtract(double weightMax)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_outstanding)
            return;
        m_outstanding = true;
        m_requested = true;
        m_ready = false;
        // With 7 frames queued and 5 summed in, the extract waits until m_applied is 7. run()
        // tests the request before the queue, so an 8th frame queued meanwhile is summed in only
        // after the extract.
        m_requestAt = m_queued;
        m_weightMax = weightMax;
    }
    m_wake.notify_all();
}

bool PendingPreview::takeExtract(Extract& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_outstanding)
        return true;
    if (!m_ready)
        return false;
    out.cloud = std::move(m_result.cloud);
    out.qualities.swap(m_result.qualities);
    out.frames.swap(m_result.frames);
    out.ms = m_result.ms;
    m_result = Extract();
    m_ready = false;
    m_outstanding = false;
    return true;
}

void PendingPreview::withVoxels(const std::function<void(const VoxelShards&)>& f) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t upTo = m_queued;
    // The count alone is not enough: the worker may already be on a later frame or an extract. The
    // mutex stays held while f runs, which keeps the worker from starting another job; f must
    // therefore not call a method of this object that locks it.
    m_done.wait(lock, [&] { return (m_applied >= upTo && !m_busy) || m_stop; });
    f(*m_voxels);
}

void PendingPreview::extract(double weightMax, Extract& out)
{
    const auto start = std::chrono::steady_clock::now();
    out.cloud = std::make_shared<DIZ::PointCloud>();
    m_voxels->extract(*out.cloud, &m_counts, &out.frames);
    // A weightMax of 0 or less counts as 1, which keeps the division valid. With weightMax 4, a
    // voxel of 3 points gets 0.75 and one of 9 points is capped at 1.
    const double top = weightMax > 0.0 ? weightMax : 1.0;
    out.qualities.resize(m_counts.size());
    for (std::size_t i = 0; i < m_counts.size(); ++i)
        out.qualities[i] = static_cast<float>(std::min(1.0, static_cast<double>(m_counts[i]) / top));
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void PendingPreview::run()
{
    // The loops of this thread run beside the registration's.
    DIZ::OwnParallelPool pool;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const bool extractDue = m_requested && m_applied >= m_requestAt;
        if (!extractDue && m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        m_busy = true;
        if (extractDue) {
            // Dropped now so that the loop does not start the same extract twice; m_outstanding
            // stays set until takeExtract() and keeps new requests out.
            m_requested = false;
            const double weightMax = m_weightMax;
            lock.unlock();
            Extract result;
            extract(weightMax, result);
            lock.lock();
            m_result = std::move(result);
            m_ready = true;
        } else {
            std::unique_ptr<Job> job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            Job& j = *job;
            m_voxels->apply(j.n, j.lists[0].data(), j.lists[1].data(), j.lists[2].data(),
                            j.normals ? j.lists[3].data() : nullptr, j.normals ? j.lists[4].data() : nullptr,
                            j.normals ? j.lists[5].data() : nullptr, j.colours.empty() ? nullptr : j.colours.data(),
                            +1, j.frame);
            lock.lock();
            ++m_applied;
            if (m_spare.size() < kMaxQueued)
                m_spare.push_back(std::move(job));
        }
        m_busy = false;
        m_done.notify_all();
    }
}

} // namespace SLAM
} // namespace AS
