/*
 * Answers questions about recorded frames, mostly by passing them on to the store. Registered
 * frames reach the store through a writer thread's queue, so methods that count, list or edit
 * frames first call waitStored and then see what was queued before. The density methods wrap the
 * store in a StoreFusionSource and let GlobalFusion work out a spacing from it. Counts kept by
 * live tracking are read under trackMutex instead.
 */
#include "ManagerState.h"

#include "GlobalFusion.h"
#include "StoreFusionSource.h"

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <cmath>

namespace AS {
namespace SLAM {

// With an open store the count comes from its valid frames, a negative result being taken as 0.
// Without one, the frames of the live fragments are summed, and validity flags play no part.
unsigned int Manager::getFrameValidCount() const
{
    d->waitStored();
    if (d->store.isOpen())
        return static_cast<unsigned int>(std::max(0, d->store.validFrameCount()));
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    std::size_t n = 0;
    for (const auto& f : d->fragments)
        n += f.frames.size();
    return static_cast<unsigned int>(n);
}

double Manager::getDepthFrameDensity() const
{
    if (!d->store.isOpen())
        return 0.0;
    d->waitStored();
    StoreFusionSource source(d->store, false);
    if (source.count() == 0)
        return 0.0;
    return GlobalFusion::recommendDensity(source);
}

// The strides are copied under the lock and the lock is released before the slow density estimate.
// The factor is the geometric mean of both strides: 2 and 8 give sqrt(16) = 4.
double Manager::getInputFrameDensity() const
{
    int su = 1;
    int sv = 1;
    {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        su = d->strideU;
        sv = d->strideV;
    }
    return getDepthFrameDensity() * std::sqrt(static_cast<double>(su) * sv);
}

int Manager::getKeyFrameCount() const
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    return d->keyFrames;
}

double Manager::getRecommendDensity() const
{
    return getLiveParam(2) * getDepthFrameDensity();
}

// Takes the larger of the measured spacing and the minimum, then moves up to the next candidate.
// Spacing 0.35, minimum 0.2 and candidates 1.0, 0.5, 0.3 give 0.5; if no candidate is large
// enough, 0.35 itself is returned.
double Manager::getRecommendDensity(double minimum, const std::vector<double>& candidates, float hint) const
{
    double spacing = 0.0;
    if (d->store.isOpen()) {
        d->waitStored();
        StoreFusionSource source(d->store, false);
        // A hint of 3.7 gives 3 samples; 0.4, a negative value or NaN gives 1.
        const int samples = std::max(1, static_cast<int>(std::isfinite(hint) ? hint : 1.0f));
        spacing = source.count() > 0 ? GlobalFusion::recommendDensity(source, samples) : 0.0;
    }
    double value = std::max(spacing, std::isfinite(minimum) ? minimum : 0.0);
    std::vector<double> sorted;
    for (double c : candidates)
        if (std::isfinite(c))
            sorted.push_back(c);
    std::sort(sorted.begin(), sorted.end());
    for (double c : sorted) {
        if (c >= value) {
            value = c;
            break;
        }
    }
    return value;
}

// ------------------------------------------------------------ stored frames

void Manager::getFrameIndices(std::vector<FrameIndex>& list, bool usableOnly, bool registeredOnly) const
{
    d->waitStored();
    d->store.getFrameIndices(list, usableOnly, registeredOnly);
}

// The single-frame getters do not call waitStored, so a frame that was just registered may still
// be in the write queue.
bool Manager::getFramePointCloud(int fusionId, int frameId, bool withColor, int mode, DIZ::PointCloud& cloud,
                                 DIZ::Matrix4x4& pose) const
{
    return d->store.getFramePointCloud(fusionId, frameId, withColor, mode, cloud, pose);
}

bool Manager::getFramePointCloud(int fusionId, int frameId, bool withColor, const DepthReconstructExtraParam& extra,
                                 DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose) const
{
    return d->store.getFramePointCloud(fusionId, frameId, withColor, extra, cloud, pose);
}

bool Manager::getFramePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const
{
    return d->store.getFramePose(fusionId, frameId, pose);
}

bool Manager::getFrameRGB(int fusionId, int frameId, cv::Mat& out, bool bgr) const
{
    return d->store.getFrameRGB(fusionId, frameId, out, bgr);
}

bool Manager::setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark)
{
    d->waitStored();
    return d->store.setFrameValidFlag(fusionId, frameId, valid, mark);
}

bool Manager::removeFramePointByGrids(int fusionId, int frameId, const std::vector<GridCoord>& coords)
{
    d->waitStored();
    return d->store.removeFramePointByGrids(fusionId, frameId, coords);
}

bool Manager::processFrameByInvalidVoxels(int fusionId, int frameId, const std::unordered_set<std::uint64_t>& keys,
                                          float voxelSize)
{
    d->waitStored();
    return d->store.processFrameByInvalidVoxels(fusionId, frameId, keys, voxelSize);
}

bool Manager::processFramesByInvalidVoxels(const std::unordered_set<std::uint64_t>& keys, float voxelSize)
{
    d->waitStored();
    return d->store.processFramesByInvalidVoxels(keys, voxelSize);
}

} // namespace SLAM
} // namespace AS
