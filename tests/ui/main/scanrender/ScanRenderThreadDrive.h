#pragma once

#include "ScanRenderRes.h"

#include "IViewContainer.h"
#include "Matrix4x4.h"
#include "NaloScanModelData.h"
#include "PointCloud.h"
#include "Vector3.h"

#include <QCoreApplication>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace scanrendertest {

// What one render record of the scan engine draws through res, in the
// engine's order: the accumulated cloud, the pending cloud with its quality,
// the render box, the current frame, a new preview, the marks, the pyramids
// of the frames so far and a redraw; the current frame is emptied again.
struct LiveRecord
{
    std::shared_ptr<NaloScanModelData> model;
    std::vector<float> quality;  // one value a point
    std::vector<DIZ::Vector3> marks{{0, 0, 1}, {1, 0, 1}};
    QVector<DIZ::Matrix4x4> poses;

    explicit LiveRecord(std::shared_ptr<NaloScanModelData> m) : model(std::move(m)), poses(3)
    {
        const int points = model && model->pointCloud ? model->pointCloud->GetPointCount() : 0;
        quality.assign(static_cast<std::size_t>(points), 0.25f);
        for (DIZ::Matrix4x4& pose : poses) {
            pose.InitIdentityTransform();
        }
    }

    void drawInto(ScanRenderRes& res) const
    {
        res.showGeodeSum(true);
        res.drawModelSum(model, true, true, 0);
        res.showGeodePnd(true);
        res.drawModelPndWithQuality(model, quality, true, 0);
        res.calcPointsAABB(model, true, 1);
        res.showGeodeCur(true);
        res.drawModelCur(model, true, true, 4);
        res.addTempPointCloudPreview(model);
        res.showGeodeCacheLast(true);
        res.drawModelCacheLast(model, true, true, 1);
        res.drawMarksCurMarkWithNormal(marks, marks);
        res.drawPyramids(poses);
        res.requestRedraw();
        res.clearPCGeodeCur();
    }
};

// Drives res the way the scan engine's thread does while the calling thread
// (the GUI thread) keeps clearing and rebinding the view, as state changes
// do. The worker makes `records` render records' worth of calls; it never
// runs more than a few records ahead of the GUI thread's clears, so the two
// overlap on every run. Ends when the worker has made every call; then the
// calls queued to the GUI thread are delivered. Returns the GUI thread's
// rounds. Usable with any container (the recording one, a real one under
// ThreadSanitizer).
inline int driveFromWorkerWhileGuiClears(ScanRenderRes& res, IViewContainer& view,
                                         std::shared_ptr<NaloScanModelData> model, int records)
{
    res.updateSceneContainer(&view);
    std::atomic<int> guiRounds{0};
    std::atomic<bool> workerDone{false};
    const LiveRecord record(std::move(model));

    std::thread worker([&] {
        for (int i = 0; i < records; ++i) {
            while (guiRounds.load() < i / 4) {
                std::this_thread::yield();
            }
            record.drawInto(res);
        }
        workerDone.store(true);
    });

    while (!workerDone.load()) {
        const int round = guiRounds.load();
        if (round % 5 == 4) {
            res.updateSceneContainer(&view);
        } else {
            res.clearSceneContainer(&view);
        }
        res.clearGeodeCache();
        res.showGeodeCache(false);
        res.updateShowVertexColor(round % 2 == 0);
        QCoreApplication::processEvents();
        guiRounds.store(round + 1);
    }
    worker.join();
    QCoreApplication::processEvents();
    return guiRounds.load();
}

} // namespace scanrendertest
