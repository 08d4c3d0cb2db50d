/*
 * Answers the render passes' questions to the tracking manager straight from public fields, so a
 * test sets a field, runs a pass and checks what went out. The pending preview can be fetched in
 * one call through getPendPreview, or asked for with requestPendPreview and collected later with
 * takePendPreview; both ways hand out the same cloud and qualities, and counters show which was
 * used. The dirty flags are shared with the caller, which reads them and writes them back through
 * the setters. Nothing here locks, so passes and test code must not touch an instance at the same
 * time.
 */
#pragma once

#include "Manager.h"

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace nltest {

// A tracking manager whose render-side state is scripted by the test: the
// preview clouds, the last registered frame, the markers, the dirty flags
// and the final results. Records which preview queries were made.
class FakeRenderManager : public AS::SLAM::Manager
{
public:
    // Scripted state.
    std::shared_ptr<DIZ::PointCloud> previewCache = std::make_shared<DIZ::PointCloud>();
    // Starts as null, unlike previewCache, which starts as an empty cloud. The pointer itself is
    // handed out, so a test can check identity and not just content.
    std::shared_ptr<DIZ::PointCloud> pending;
    // Its length also sets the length of the frames list: three qualities give frames {0, 0, 0}.
    std::vector<float> pendingQualities;
    std::shared_ptr<DIZ::PointCloud> lastCloud;
    int lastError = 0;
    int lastCount = 0;
    DIZ::Matrix4x4 lastPose = DIZ::Matrix4x4::Identity();
    std::vector<AS::MarkerPoint> lastMarkers;
    std::vector<AS::MarkerPoint> fused;
    std::vector<AS::MarkerPoint> filter;
    // Fetching a cloud leaves these flags as they are; clearing them is up to the caller.
    bool cacheDirty = false;
    bool pendDirty = false;
    bool markDirty = false;
    int registMode = 0;
    int modeWord = 0;
    std::shared_ptr<DIZ::PointCloud> finalCloud;
    std::shared_ptr<DIZ::TriMesh> finalMesh;

    // Recorded calls.
    int pendingCostMs = 0;     // how long taking the pending preview takes
    int pendWholeCalls = 0;    // getPendPreview(bool)
    int pendQualityCalls = 0;  // getPendPreview(qualities, frames, bool)
    bool pendQualityWhole = false;
    int lastRegisteredCalls = 0;
    int pendRequests = 0;     // requestPendPreview
    bool pendRequested = false;
    bool pendReady = true;    // a request is ready when taken

    std::shared_ptr<DIZ::PointCloud> getPreviewCache(bool) const override { return previewCache; }
    std::shared_ptr<DIZ::PointCloud> getPendPreview(bool) const override
    {
        // The base method is const, so counting needs the cast. It is well defined as long as the
        // object itself was not created const.
        ++const_cast<FakeRenderManager*>(this)->pendWholeCalls;
        // Sleeping inside the call makes the cost show up in a caller's own timing of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(pendingCostMs));
        return pending;
    }
    std::shared_ptr<DIZ::PointCloud> getPendPreview(std::vector<float>& qualities, std::vector<int>& frames,
                                                    bool whole) const override
    {
        auto* self = const_cast<FakeRenderManager*>(this);
        ++self->pendQualityCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(pendingCostMs));
        self->pendQualityWhole = whole;
        qualities = pendingQualities;
        frames.assign(pendingQualities.size(), 0);
        return pending;
    }
    void requestPendPreview() override
    {
        // Repeated requests raise the count but leave one request open, so a test can see whether
        // the caller asked twice.
        ++pendRequests;
        pendRequested = true;
    }
    bool takePendPreview(std::shared_ptr<DIZ::PointCloud>& cloud, std::vector<float>& qualities,
                         std::vector<int>& frames, double& ms) override
    {
        // The outputs are emptied before any return, so a caller that gets false sees no data from
        // an earlier take.
        cloud.reset();
        qualities.clear();
        frames.clear();
        ms = 0.0;
        // True with a null cloud means no request is open; false below means one is open but still
        // being made.
        if (!pendRequested)
            return true;
        if (!pendReady)
            return false;
        pendRequested = false;
        cloud = pending;
        qualities = pendingQualities;
        frames.assign(pendingQualities.size(), 0);
        // The cost is reported and not slept here, because the work counts as done elsewhere.
        ms = pendingCostMs;
        return true;
    }
    std::shared_ptr<DIZ::PointCloud> getLastRegistedPointCloud(int& error, DIZ::Matrix4x4& pose,
                                                               std::vector<AS::MarkerPoint>& frameMarkers,
                                                               int& count, void*) override
    {
        ++lastRegisteredCalls;
        error = lastError;
        pose = lastPose;
        frameMarkers = lastMarkers;
        count = lastCount;
        // Hands out the manager's own cloud and not a copy, so a caller that moved its points in
        // place would change this one too.
        return lastCloud;
    }
    std::vector<AS::MarkerPoint> getAllFusedMarkers() const override { return fused; }
    std::vector<AS::MarkerPoint> getFilterMarkers() const override { return filter; }
    bool isPreviewCacheRenderDirty() const override { return cacheDirty; }
    void setPreviewCacheRenderDirty(bool dirty) override { cacheDirty = dirty; }
    bool isPreviewPendRenderDirty() const override { return pendDirty; }
    void setPreviewPendRenderDirty(bool dirty) override { pendDirty = dirty; }
    bool isPreviewMarkRenderDirty() const override { return markDirty; }
    void setPreviewMarkRenderDirty(bool dirty) override { markDirty = dirty; }
    int getMarkerRegistMode() const override { return registMode; }
    int getMarkerModeWord() const override { return modeWord; }
    std::shared_ptr<DIZ::PointCloud> getFinalPointCloud() const override { return finalCloud; }
    std::shared_ptr<DIZ::TriMesh> getFinalMesh() const override { return finalMesh; }
};

// A cloud of n points along the x axis (x = 1 .. n), y 2 and z 3.
inline std::shared_ptr<DIZ::PointCloud> lineCloud(int n)
{
    // For n = 3 the points are (1,2,3), (2,2,3) and (3,2,3); n of zero or less gives an empty
    // cloud, not null.
    auto cloud = std::make_shared<DIZ::PointCloud>();
    for (int i = 0; i < n; ++i)
        cloud->InsertPoint(float(i + 1), 2.0f, 3.0f);
    return cloud;
}

} // namespace nltest
