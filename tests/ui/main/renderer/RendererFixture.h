/*
 * Builds the fake surroundings in which a renderer test runs: data source, host services and view
 * container. A test fills one shared Data record, asks RendererSetup for a renderer, then drives
 * it and inspects what the container and host kept. Both renderer factories wrap that same record
 * in a new FakeSource, so a change made to it between calls is seen at the next read. Renderers
 * receive plain addresses of the setup's documents and host, so declare the setup first and let it
 * outlive them.
 */
#pragma once

#include "ModelEditRenderer.h"
#include "RecordingContainer.h"
#include "RenderSource.h"
#include "RendererHost.h"
#include "ScanEditRenderer.h"

#include "ModelDocument.h"
#include "NaloScanModelData.h"
#include "ScanDocument.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <QAction>
#include <QHash>

#include <functional>
#include <map>
#include <memory>

namespace rendertest {

// A cloud of n points; point i lies at (i, 10 i, 100 i).
inline std::shared_ptr<DIZ::PointCloud> cloudOf(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    // Sized first so that indexes 0 to n - 1 exist when written. With n = 0 the result is an empty
    // cloud, not null.
    cloud->Resize(n);
    for (int i = 0; i < n; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i, 10.0 * i, 100.0 * i));
    }
    return cloud;
}

// The data a renderer reads, set by the test.
struct FakeSource : RenderSource
{
    struct Data
    {
        std::shared_ptr<DIZ::PointCloud> pointCloud;
        std::shared_ptr<DIZ::TriMesh> triMesh;
        std::shared_ptr<DIZ::TriMesh> texturedMesh;
        std::string texturePath;
        std::set<int> detected;
        QHash<int, FrameDisplayState> states;
        bool colorModel = false;
        std::shared_ptr<DIZ::PointCloud> preview;
        std::shared_ptr<DIZ::PointCloud> framesCloud;
        std::shared_ptr<DIZ::PointCloud> playback;
        std::shared_ptr<DIZ::PointCloud> multiFrame;
        std::map<int, FrameEntry> frames;
        nl::MarkerFramework markers;
        int sourceType = 0;
    };
    // Shares the record instead of copying it, so the test keeps its own handle for later changes.
    explicit FakeSource(std::shared_ptr<Data> d) : data(std::move(d)) {}

    // A null cloud and one with no points both count as absent, though pointCloud() still hands
    // out the empty one.
    bool hasPointCloud() const override { return data->pointCloud && data->pointCloud->GetPointCount() > 0; }
    std::shared_ptr<DIZ::PointCloud> pointCloud() const override { return data->pointCloud; }
    // Only null counts as absent here: a mesh without vertices is still reported as present.
    bool hasTriMesh() const override { return data->triMesh != nullptr; }
    std::shared_ptr<DIZ::TriMesh> triMesh() const override { return data->triMesh; }
    std::shared_ptr<DIZ::TriMesh> texturedMesh(std::string& path) const override
    {
        // The path is written even when the textured mesh is null.
        path = data->texturePath;
        return data->texturedMesh;
    }
    std::set<int> detectResult() const override { return data->detected; }
    QHash<int, FrameDisplayState> displayStateHash() const override { return data->states; }
    bool isColorModel() const override { return data->colorModel; }
    bool hasOriginPointCloud() const override { return data->preview && data->preview->GetPointCount() > 0; }
    std::shared_ptr<DIZ::PointCloud> previewCacheCloud() const override { return data->preview; }
    bool hasFramesCloud() const override { return data->framesCloud && data->framesCloud->GetPointCount() > 0; }
    std::shared_ptr<DIZ::PointCloud> framesCloud() const override { return data->framesCloud; }
    // Unlike the checks for the other clouds, this one accepts an empty cloud as present.
    bool hasPlaybackCloud() const override { return data->playback != nullptr; }
    std::shared_ptr<DIZ::PointCloud> playbackCloud() const override { return data->playback; }
    std::shared_ptr<DIZ::PointCloud> multiFrameCloud() const override { return data->multiFrame; }
    FrameEntry framePointCloud(int index) override
    {
        const auto it = data->frames.find(index);
        // An index the test did not fill gets the base class's answer, and the lookup adds no
        // entry to the map.
        return it != data->frames.end() ? it->second : RenderSource::framePointCloud(index);
    }
    nl::MarkerFramework markerList() const override { return data->markers; }
    int sourceType() const override { return data->sourceType; }

    std::shared_ptr<Data> data;
};

// The main window's services: actions 320 and 321 registered (checked)
// unless a test removes them; calls counted.
struct FakeHost : IRendererHost
{
    FakeHost()
    {
        for (int id : {kShowShootingPositions, kLighting}) {
            // Owned by the owner object, so taking an entry out of the hash hides the action from
            // the renderer without deleting it.
            auto* a = new QAction(&owner);
            a->setCheckable(true);
            a->setChecked(true);
            actions[id] = a;
        }
    }
    // An id that is not registered gives null, which is how a test plays a missing action.
    QAction* action(int id) const override { return actions.value(id, nullptr); }
    void slotShowLighting(bool show) override { lighting.push_back(show); }
    void resetSelectionTool() override { ++resets; }

    QObject owner;
    QHash<int, QAction*> actions;
    // Holds the argument of each call in order, so both the number of calls and the last state can
    // be checked.
    std::vector<bool> lighting;
    int resets = 0;
};

// The recording container, keeping the points and triangles of the
// detection overlay and running a hook inside drawModel (where the real
// container runs a nested event loop).
class TracingContainer : public RecordingContainer
{
public:
    void drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor, bool lightOn,
                   QColor color, const QString& texturePath) override
    {
        ++drawDepth;
        // Stays 1 while draws follow one another; a draw started from within the hook raises it to
        // 2.
        maxDrawDepth = std::max(maxDrawDepth, drawDepth);
        // Recorded before the hook runs, so the hook already finds this draw in the container's
        // record.
        RecordingContainer::drawModel(name, model, showColor, lightOn, color, texturePath);
        if (insideDraw) {
            // Taken out and cleared before the call: a drawModel started by the hook then finds
            // none and cannot repeat it, and a hook set meanwhile is kept for the next draw.
            auto hook = std::move(insideDraw);
            insideDraw = nullptr;
            hook();
        }
        --drawDepth;
    }
    void drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& p, const QColor& color) override
    {
        // Replaced at each call, so only the latest overlay's points remain.
        points = p;
        RecordingContainer::drawResultPoints(name, p, color);
    }
    void drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& v,
                             const std::vector<unsigned>& i, const QColor& color) override
    {
        // Vertices and indices are stored together, so the indices always refer to the vertices of
        // the same call.
        vertices = v;
        indices = i;
        RecordingContainer::drawResultTriangles(name, v, i, color);
    }

    std::function<void()> insideDraw; // runs once, inside the next drawModel
    int drawDepth = 0;
    int maxDrawDepth = 0;
    std::vector<DIZ::Vector3> points;
    std::vector<DIZ::Vector3> vertices;
    std::vector<unsigned> indices;
};

// A model renderer and a scan renderer over fake data, bound to a tracing
// container, with the fake host.
struct RendererSetup
{
    // Created up front, so a test can fill it before or after making a renderer.
    std::shared_ptr<FakeSource::Data> data = std::make_shared<FakeSource::Data>();
    TracingContainer container;
    FakeHost host;
    ModelDocument modelDocument;
    ScanDocument scanDocument;

    // The caller picks the container; the setup's own is used only when its address is passed.
    std::unique_ptr<ModelEditRenderer> modelRenderer(IViewContainer* c)
    {
        auto r = std::make_unique<ModelEditRenderer>(&modelDocument, c, std::make_unique<FakeSource>(data));
        r->setHost(&host);
        return r;
    }
    std::unique_ptr<ScanEditRenderer> scanRenderer(IViewContainer* c)
    {
        auto r = std::make_unique<ScanEditRenderer>(&scanDocument, c, std::make_unique<FakeSource>(data));
        r->setHost(&host);
        return r;
    }
};

} // namespace rendertest
