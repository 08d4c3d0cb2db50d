#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class IViewContainer;
class NaloScanModelData;

namespace DIZ {
class Matrix4x4;
struct Vector3;
} // namespace DIZ

namespace nl {
class Logger;
struct MarkRecord;
struct PyramidInfo;
} // namespace nl

// The one object through which the live scan draws into the main 3-D view.
// It names the six live geodes, keeps a ring of at most 11 temporary preview
// geodes and passes every request on to the bound view container with the
// geode's name and the fixed settings of its layer. Geometry, marks and
// pyramids live in the container's view; nothing is owned here.
//
// Without a bound container every operation (except cubeFilterPoints,
// drawPyramids, releaseSceneContainer and rotateNormalByPose) writes one
// information line "[line N]ScanRenderRes::<operation>, m_scene is nullptr"
// to the logger "ScanRenderRes" and does nothing.
//
// Threads: the scan states call in from the GUI thread and from the scan
// engine's thread. Container operations that may run on any thread (the
// model and mark drawings, drawPyramids, clearGeode, requestRedraw,
// cubeFilterPoints) are called on the caller's thread; every other one
// (registry, geode settings, camera) runs on the GUI thread: at once when
// called there, else queued to it in call order; of the per-record camera
// and render-box updates (calcPointsAABB, the homeBy... follows except
// homeByScene, transCam with a pose) only the newest of each kind that is
// still waiting runs, at its own place in that order, so a GUI thread that
// falls behind the engine builds no backlog of them. The preview ring is under
// a mutex. Binding, clearing and releasing (GUI thread) wait until calls in
// flight on other threads have left the container, so after
// releaseSceneContainer no other thread is inside the old container. A bound
// view container that ends (its widget an ASGLWidgetContainer) releases
// itself the same way at the start of its destructor.
// The object lives on the GUI thread.
class ScanRenderRes : public QObject
{
    Q_OBJECT

public:
    // The live layers, in the order initViewData makes them.
    enum class Layer { Sum, Cur, CurMark, SumMark, TmpMark, Pnd };
    static constexpr int kLayerCount = 6;
    static constexpr int kPreviewCapacity = 11;

    ScanRenderRes();
    ~ScanRenderRes() override;

    ScanRenderRes(const ScanRenderRes&) = delete;
    ScanRenderRes& operator=(const ScanRenderRes&) = delete;

    // The geode name of a live layer; empty before the first binding.
    QString layerName(Layer layer) const;
    // The preview ring's names, oldest first.
    QStringList previewNames() const;
    bool showVertexColor() const { return m_showVertexColor.load(); }

    // --- binding (GUI thread)
    void updateSceneContainer(IViewContainer* scene);
    void clearSceneContainer(IViewContainer* scene);
    void releaseSceneContainer();
    void initViewData();
    // What the live layers and the preview ring asked the bound view to draw
    // and has not landed there yet is dropped; what the view shows stays.
    void dropPendingDraws();

    // --- point clouds (colour codes as the container's drawing maps them)
    void drawModelCur(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn, int colorCode);
    void drawModelPnd(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn, int colorCode);
    void drawModelSum(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn, int colorCode);
    void drawModelCacheLast(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn,
                            int colorCode);
    void drawModelPndWithQuality(std::shared_ptr<NaloScanModelData> model, const std::vector<float>& quality,
                                 bool lightOn, int colorCode);
    void drawModelSumWithQuality(std::shared_ptr<NaloScanModelData> model, const std::vector<float>& quality,
                                 bool lightOn, int colorCode);

    // --- markers
    void drawMarksCurMarkWithNormal(const std::vector<DIZ::Vector3>& points, const std::vector<DIZ::Vector3>& normals);
    void drawMarksCurMarkWithoutNormal(const std::vector<DIZ::Vector3>& points);
    void drawMarksSumMarkWithNormal(const std::vector<DIZ::Vector3>& points, const std::vector<DIZ::Vector3>& normals);
    void drawMarksTmpMarkWithNormal(const std::vector<DIZ::Vector3>& points, const std::vector<DIZ::Vector3>& normals);
    void drawMarksSumMark(const nl::MarkRecord& markers);
    void showMarks(bool show);
    void resetMarks();

    // --- showing and hiding
    void showGeodeCur(bool show);
    void showGeodeCurMark(bool show);
    void showGeodePnd(bool show);
    void showGeodeSum(bool show);
    void showGeodeSumMark(bool show);
    void showGeodeTmpMark(bool show);
    void showGeodeCacheLast(bool show);
    void showGeodeCache(bool show);

    // --- emptying
    void clearPCGeodeCur();
    void clearPCGeodeCurMark();
    void clearPCGeodePnd();
    void clearPCGeodeSum();
    void clearPCGeodeSumMark();
    void clearPCGeodeTmpMark();
    void clearGeodeCache();
    void clearRenderBox();

    // --- display settings
    void setCurGeoShowInfo(bool depthTest, int pointSize);
    // The current frame's drawing with the depth test set so is made ready
    // for a later setCurGeoShowInfo that switches to it.
    void prepareCurGeoDepthTest(bool depthTest);
    void updateShowVertexColor(bool show);
    void updateBoundingBox();
    void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, bool parallel, int step);
    std::vector<DIZ::Vector3> cubeFilterPoints();

    // --- camera
    void home();
    void homeByScene();
    void homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold, int distanceStep,
                          float blend, bool apply, int maxDistance);
    void homeByCurrentPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold,
                                 int distanceStep, float blend, bool apply, int maxDistance);
    void homeByPointCloudAndMarkers(int mode, std::shared_ptr<NaloScanModelData> model,
                                    const std::vector<DIZ::Vector3>& markers, float threshold, float blend,
                                    bool apply, int maxDistance);
    void homeByMakerPoints(float threshold, int distanceStep, float blend, bool apply, int maxDistance);
    void roateCamHalfOfPI();
    void transCam();
    void transCam(const DIZ::Matrix4x4& pose);

    // --- other
    void requestRedraw();
    bool screenCapture(const std::string& path);
    // Readies the next preview geode (the ring's newest); the caller draws it
    // with drawModelCacheLast and shows it with showGeodeCacheLast.
    void addTempPointCloudPreview(std::shared_ptr<NaloScanModelData> model);
    // Replaces the view's pyramids by one disabled pyramid per pose, ids from
    // 0 in list order, with the colour pictures while vertex colours are
    // shown, else the white ones. Callers redraw.
    void drawPyramids(const QVector<DIZ::Matrix4x4>& poses);
    // The direction made unit length (when it has a length) and turned by the
    // rotation of the pose.
    static DIZ::Vector3 rotateNormalByPose(const DIZ::Vector3& direction, const DIZ::Matrix4x4& pose);
    // The live pyramid records drawPyramids hands to the view; pictures under
    // appDir + "/res/pic".
    static std::vector<nl::PyramidInfo> livePyramids(const QVector<DIZ::Matrix4x4>& poses, bool colourPictures,
                                                     const std::string& appDir);

signals:
    void signalRequestRedraw();

public slots:
    void slotRequestRedraw();

private:
    // The newest name of the preview ring; false while it is empty.
    bool newestPreview(QString& name) const;
    using SceneCall = std::function<void(IViewContainer&)>;

    // With a bound container: true; else logs the line for op and line.
    bool sceneBound(const char* op, int line) const;
    void logNoScene(const char* op, int line) const;
    // A container operation that any thread may call: runs here, with the
    // container held against rebinding; logs without a container.
    void callHere(const char* op, int line, const SceneCall& call);
    // A container operation for the GUI thread: runs now on the GUI thread,
    // else queued to it; logs without a container at call time.
    void callOnGui(const char* op, int line, SceneCall call);
    void runWithScene(const SceneCall& call);
    // The per-record updates of which only the newest waiting one runs.
    enum class Newest { RenderBox, Follow, CameraPose };
    // Like callOnGui, but a call still waiting for the GUI thread is
    // superseded by a newer one of the same kind.
    void callOnGuiNewest(const char* op, int line, Newest kind, SceneCall call);
    QString nameOf(Layer layer) const;
    void drawCloud(const char* op, int line, const QString& name, std::shared_ptr<NaloScanModelData> model,
                   bool useVertexColor, bool lightOn, int colorCode, const std::vector<float>& quality);
    void makeGeodes();
    // Releases the binding when the bound container's widget ends.
    void watchEnding(IViewContainer* scene);
    void forgetEnding(IViewContainer* scene);

    std::shared_ptr<nl::Logger> m_logger;
    // Guards m_scene and m_names: shared while a container call is in flight,
    // exclusive while binding.
    mutable std::shared_mutex m_sceneMutex;
    IViewContainer* m_scene = nullptr;
    std::array<QString, kLayerCount> m_names;
    // The preview ring: oldest at the front, newest at the back.
    mutable std::mutex m_ringMutex;
    std::deque<QString> m_preview;
    std::atomic<bool> m_showVertexColor{false};
    // The waiting newest call of each kind (a LatestHandOver).
    struct NewestCalls;
    std::unique_ptr<NewestCalls> m_newest;
    QMetaObject::Connection m_endingWatch;
};
