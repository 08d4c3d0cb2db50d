#pragma once

#include "Selector/ISelectionView.h"
#include "Selector/ISelectorHolder.h"
#include "Selector/SelectorType.h"

#include "LatestHandOver.h"

#include <QOpenGLWidget>

#include <osg/BoundingBox>
#include <osg/BoundingSphere>
#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace osg {
class Camera;
class Geode;
class Geometry;
class Group;
class Image;
class Material;
class MatrixTransform;
class Node;
class Program;
class Texture2D;
} // namespace osg
namespace osgText {
class Font;
}
namespace osgViewer {
class GraphicsWindowEmbedded;
class Viewer;
} // namespace osgViewer
namespace DIZ {
class Matrix4x4;
class PointCloud;
class TriMesh;
struct Vector3;
} // namespace DIZ

namespace nl {

class ASGLManipulator;
class BoxDragger;
class MeshPlane;
class EventFilter;
class FrameFinalDrawCallback;
class FrameInitialDrawCallback;
class FillWorker;
struct ModelArrays;

// The 3-D view: an OpenGL widget that embeds a single-threaded
// OpenSceneGraph viewer and owns the scene graph of one view.
//
// Scene: root "root_node" > model group (rotation by pi/2 about +X, the only
// model transform) > model geodes, each directly or under one wrapper
// transform; beside the model group the HUD camera and the light-sphere
// geode. The viewer draws only inside paintGL, with the scene lock held.
//
// Threads: the scene graph changes on the GUI thread only. The geode fills
// may be called from a worker: the worker converts the model into detached
// arrays and the GUI thread installs them (LatestHandOver: only the newest
// hand-over of a geode is installed, none for a geode taken out of the scene
// meanwhile). fillPointCloudGeodeOnWorker leaves the converting to the
// view's own fill worker instead. A fill, a clear or a removal of a geode on
// the GUI thread cancels the geode's fills asked for before it, waiting,
// converting or handed over, so what was cleared never comes back. Workers
// ask for a paint with requestUpdate.
//
// Live clouds (those filled on the fill worker) are thinned to an even
// stride so that a paint takes about kLivePaintTargetMs at the cost per
// point the view measures around its own paints, each keeping at least
// kLiveCloudMinPoints points; the points of every other geode are always
// drawn whole. Where drawing is cheap nothing is thinned.
class ASGLWidget : public QOpenGLWidget, public ISelectionView
{
    Q_OBJECT

public:
    struct ClickSelectorParam
    {
        int majorId = 0;
        int drawType = 0;
    };

    ASGLWidget(QWidget* parent, bool smoothPoints, std::string resourceDir);
    ~ASGLWidget() override;

    // --- frame loop and repaint
    // Asks for a paint from any thread. Requests coalesce: while one is on
    // its way to the GUI thread, further ones add nothing (a live scan asks
    // several times a record).
    bool requestUpdate() override;
    void setUpdateEnabled(bool enabled) { m_updateEnabled = enabled; }
    bool isInitialized() const { return m_initialized; }
    std::shared_ptr<ISelectorHolder> selectorHolder() const { return m_selectorHolder; }
    osg::Camera* hudCamera();
    osgViewer::Viewer* viewer() const;
    osg::Group* rootNode() const;
    osg::MatrixTransform* modelGroup() const;
    const std::vector<osg::ref_ptr<osg::Node>>& nodeList() const { return m_nodeList; }
    osg::Geode* pointSpriteGeode() const;
    osg::Geode* lightSphereGeode() const;
    osg::ref_ptr<osg::Texture2D> discSpriteTexture() const;
    osgText::Font* textFont() const;
    // The depth pass draws the scene a second time; it runs only in the next
    // paint after requestDepthImage. depthImage() then holds the window depth
    // of that paint (rows from the bottom up), at the size of the viewport;
    // null before the first request.
    void requestDepthImage() override;
    osg::Image* depthImage() const;
    osg::Camera* depthCamera() const;
    std::recursive_mutex& sceneLock() const { return m_sceneLock; }
    const std::string& resourceDir() const { return m_resourceDir; }
    // The viewport, projection and window size resizeGL gives the viewer for
    // a widget of width x height logical pixels at the given pixel ratio.
    void applyViewportSize(int width, int height, double devicePixelRatio);

    // --- notifications of the selection tools
    void onPointPicked(SelectorType type, int, void*);
    void onSelectionChanged(SelectorType type, unsigned value);
    void onChangeCursor(bool on) { emit sigChangeCursor(on); }
    void onShotcutTip(bool a, bool b) { emit sigShotcutTipForSelectDrawLine(a, b); }

    // --- the services its selectors use (ISelectionView)
    osg::Group* selectionModelGroup() const override;
    osgViewer::Viewer* selectionViewer() const override { return viewer(); }
    int selectionPixelRatio() const override { return devicePixelRatio(); }
    void takeKeyboardFocus() override { setFocus(Qt::OtherFocusReason); }
    void setManipulatorToolMode(bool on) override;
    SelectionDepth currentDepth() const override;
    osg::ref_ptr<osg::Geode> addSelectionNode() override;
    void removeSelectionNode(osg::Node* node) override;
    void drawSelectionPolylines(osg::Geode* geode, const std::vector<std::vector<DIZ::Vector3>>& polylines,
                                int lineWidth, const osg::Vec4f& colour) override;
    void setSelectionGeometryColor(osg::Geometry* geometry, const osg::Vec4f& colour) override;
    osg::ref_ptr<osg::Geode> createPointMarker(const osg::Vec3f& position, const osg::Vec3f& normal, float size,
                                               const std::string& label) override;
    void setPointMarkerColor(osg::Geode* marker, const osg::Vec4f& colour) override;
    void setPointMarkerLabel(osg::Geode* marker, const std::string& label) override;
    void notifyPointPicked(SelectorType type, int index, const DIZ::Vector3& point) override;
    void notifyPointRemoved(SelectorType, int, const DIZ::Vector3&) override {}
    void notifyCountChanged(SelectorType type, unsigned count) override { onSelectionChanged(type, count); }
    void notifyDrawingState(bool first, bool second) override { onShotcutTip(first, second); }
    void notifyHover(bool over) override { onChangeCursor(over); }
    void notifyClicked(osg::Node* node) override;
    void notifyDoubleClicked(osg::Node* node) override;
    void notifyClickHover(bool entered, osg::Node* node) override;

    // --- shader programs
    void createShaderPrograms();
    osg::ref_ptr<osg::Program> createProgram(const std::string& vertexFile, const std::string& fragmentFile,
                                             const std::string& geometryFile) const;
    osg::Program* pointCloudProgram() const;
    osg::Program* meshProgram() const;
    osg::Program* textureMeshProgram() const;

    // --- display states. Setters taking a node accept the geometry or the
    // model geode (its drawable 0); they return false when the uniform is
    // missing there.
    void setupPointCloudState(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& lightColor);
    void setupMeshState(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& lightColor);
    void setupTextureMeshState(osg::ref_ptr<osg::Geometry> geometry);
    void addLightSphereDrawable(const osg::Vec3f& centre);
    bool setBackColor(osg::ref_ptr<osg::Node> node, const osg::Vec4f& colour);
    bool setLightColor(osg::ref_ptr<osg::Node> node, const osg::Vec4f& colour);
    bool setLightOn(osg::ref_ptr<osg::Node> node, bool on);
    bool setHasColorNeedLight(osg::ref_ptr<osg::Node> node, bool on);
    bool setShowVertexColor(osg::ref_ptr<osg::Node> node, bool on);
    bool setShowWireframe(osg::ref_ptr<osg::Node> node, int mode);
    bool setPointSize(osg::ref_ptr<osg::Node> node, float size);
    bool setMaterial(osg::ref_ptr<osg::Node> node, const std::vector<osg::Vec4f>& material);
    void setModelColorMask(osg::ref_ptr<osg::Node> geode, bool on);
    void setModelMaterialMask(osg::ref_ptr<osg::Node> geode, bool on);
    void setPointStyle(osg::ref_ptr<osg::Node> node, int size, osg::ref_ptr<osg::Texture2D> sprite);
    void setRenderBin(osg::ref_ptr<osg::Node> node, int bin);
    void setDepthTest(osg::ref_ptr<osg::Node> node, bool on);
    // Until the geode is switched to the depth test set so (setDepthTest) or
    // leaves the scene, each paint that shows it with vertices also draws its
    // first vertices unseen (a scissor box of no pixels) with that depth test
    // and the geode's other state as it is then. A software renderer compiles
    // a drawing state the first time it is used, which costs that paint tens
    // of milliseconds: this way the state is ready when the switch comes.
    // GUI thread.
    void prepareDepthTest(osg::ref_ptr<osg::Geode> geode, bool on);
    void setModelColor(const osg::Vec4f& colour);
    void setModelMaterial(const std::vector<osg::Vec4f>& material);
    // 0 faces only, 1 edges only, 2 faces and edges.
    void setWireframe(int mode);
    void setShowBackColor(bool on);
    void applyModelColor(osg::ref_ptr<osg::Node> geode, const osg::Vec4f& colour);
    void setBackgroundColor(const osg::Vec4f& colour);
    osg::Vec4f backgroundColor() const { return m_backgroundColor; }
    void setLightVector(const osg::Vec3f& v) { m_lightVector = v; }

    // --- model geodes
    osg::ref_ptr<osg::Geode> createModelGeode() const;
    void updatePointCloudGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                               bool showColor, bool lightOn, const float* colour);
    void updatePointCloudGeodeWithQuality(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                          bool lightOn, const std::vector<float>& quality);
    void updateTriMeshGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::TriMesh> mesh,
                            osg::ref_ptr<osg::Texture2D> texture, unsigned polygonMode, bool showColor,
                            const float* colour);
    // Any thread: the cloud is held (never changed by its owner while held)
    // and converted on the view's fill worker; of the fills of a geode that
    // wait there only the newest is converted. The arrays are installed on
    // the GUI thread in the order asked for, then `installed` runs there.
    // With quality values (one a point) the cloud is coloured by them.
    void fillPointCloudGeodeOnWorker(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                     bool showColor, bool lightOn, const float* colour, std::vector<float> quality,
                                     std::function<void()> installed);
    // The paint time the live clouds are thinned for.
    static constexpr double kLivePaintTargetMs = 40.0;
    // However dear a paint, a live cloud keeps at least this many of its
    // points (view::liveCloudStride).
    static constexpr std::size_t kLiveCloudMinPoints = 20000;
    // A paint that drew pointsDrawn points (livePointsDrawn of them from live
    // clouds) in ms, up to the end of the frame; paintGL notes its own.
    void notePaintCost(double ms, std::size_t pointsDrawn, std::size_t livePointsDrawn);
    // Milliseconds per point of the last paints noted, the dearest of them
    // (a cost that grows, with new clouds or a new look, is followed at
    // once; one that falls, after a few paints); 0 before any.
    double paintCostPerPoint() const;
    static osg::ref_ptr<osg::Texture2D> loadTextureImage(const std::string& path);
    static void setGeometryColor(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& colour);
    void setQualityMaximum(int q) { m_qualityMaximum = q; }
    int qualityMaximum() const { return m_qualityMaximum; }

    // --- node registry and transforms
    osg::ref_ptr<osg::Geode> addNode();
    void removeNode(osg::ref_ptr<osg::Node> node);
    void clearModelGroup();
    void clearGeodeVertices(osg::ref_ptr<osg::Geode> geode);
    // As above, cancelling only the fills asked for up to fillTicket (a clear
    // asked for on another thread, with lastFillTicket taken there).
    void clearGeodeVertices(osg::ref_ptr<osg::Geode> geode, std::uint64_t fillTicket);
    // The geode's fills and mark drawings asked for so far that have not
    // been installed yet (waiting, converting or handed over) are dropped;
    // what the geode shows stays. GUI thread.
    void dropPendingDraws(const osg::Geode* geode);
    std::uint64_t lastFillTicket() const;
    void setGeodeMatrix(osg::ref_ptr<osg::Geode> geode, const DIZ::Matrix4x4& matrix);
    void resetGeodeMatrix(osg::ref_ptr<osg::Geode> geode);
    void onClickSelectorClicked(osg::ref_ptr<osg::Node> node);
    void onClickSelectorDbClicked(osg::ref_ptr<osg::Node> node);
    void onClickSelectorHover(bool enter, osg::ref_ptr<osg::Node> node);

    // --- vertex refresh
    void refreshPointCloudVertices(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                   const std::vector<int>& points);
    void refreshTriMeshVertices(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::TriMesh> mesh,
                                const std::vector<int>& triangles);

    // --- camera
    virtual void computeHomePosition(bool useBoundingBox, float distanceFactor, osg::ref_ptr<osg::Node> node);
    void computeHomePosition(float eyeDistance, osg::ref_ptr<osg::Node> node);
    bool getRenderSceneCenterAndDistance(osg::Vec3f& centre, float& distance, bool useBoundingBox);
    void home();
    void homeCamByGeode(osg::ref_ptr<osg::Node> node, bool afterNextFrame);
    void homeCamByGeodeNow(osg::ref_ptr<osg::Node> node);
    float resetEye2DestDistance();
    void invalidateEye2DestDistance();
    float eye2DestDistance() const { return m_eye2DestDistance; }
    void recoveryView();
    void setProjectionMode(bool orthographic);
    bool isOrthographic() const { return m_orthographic; }
    osg::BoundingBox sceneBoundingBox() const;
    osg::Matrixd cameraMatrix();
    osg::Vec3d cameraCenter();
    bool isHomePending() const { return m_homePending; }
    bool isScanWorkMode() const { return m_scanWorkMode; }

    // --- live-scan camera follow
    void homeOnSphere(const osg::BoundingSphere* sphere, bool useBoundingBox, bool apply);
    void computeHomePositionByPointCloud(int mode, std::shared_ptr<DIZ::PointCloud> cloud, float threshold,
                                         int distanceStep, float blend, bool apply, int maxDistance,
                                         osg::ref_ptr<osg::Node> node);
    void computeHomePositionByPointCloudAndMarkers(int mode, std::shared_ptr<DIZ::PointCloud> cloud,
                                                   const std::vector<DIZ::Vector3>& markers, float threshold,
                                                   float blend, bool apply, int maxDistance);
    void computeHomePositionByCloudMean(std::shared_ptr<DIZ::PointCloud> cloud, osg::ref_ptr<osg::Node> node,
                                        float threshold, float blend, bool apply);
    float homeDistance() const { return m_homeDistance; }
    osg::Vec3f homeCenter() const { return m_homeCenter; }
    float retractionRatio() const { return m_retractionRatio; }

    // --- manipulator, event filter, picking
    ASGLManipulator* manipulator();
    EventFilter* setEventFilterMode(bool enabled);
    void pickRotationCenter(const QPoint& screenPoint,
                            const std::map<std::string, osg::ref_ptr<osg::Geode>>& cloudGeodes,
                            const std::map<std::string, osg::ref_ptr<osg::Geode>>& meshGeodes,
                            const std::map<std::string, std::shared_ptr<DIZ::PointCloud>>& clouds);
    // Nearest vertex per pixel, -1 where none; row 0 is the top row. The
    // depth image holds the window depth of that vertex (1 where none).
    bool buildVertexIndexMap(osg::ref_ptr<osg::Geode> geode, std::vector<std::vector<int>>& indexImage,
                             std::vector<std::vector<float>>* depthImage = nullptr);
    // x, y in window pixels, origin bottom left; the hit in world coordinates.
    bool pickMeshPoint(float x, float y, osg::Vec3d& worldPoint);
    void setCameraMatrix(const osg::Matrixd& matrix);
    void setHomeDistanceFactor(float factor) { m_homeDistanceFactor = factor; }
    float homeDistanceFactor() const { return m_homeDistanceFactor; }
    // The same factor under the name the calibration's pose view uses: the
    // home position multiplies it into the tangent of half the frustum's
    // narrower opening before fitting the scene's sphere (distance = radius
    // / sin(atan2(factor * tangent, 1))), so a larger factor brings the
    // camera closer; 1.0 by default. A factor that is not a positive finite
    // number is refused with a log line and the factor in use stays.
    void setHomeFitFactor(float factor);

    // --- light and light sphere. w runs from the left (0) to the right (1)
    // of the light control, h from its top (0) to its bottom (1).
    void setLightDirection(float w, float h);
    void moveLightSphere(float w, float h);
    void setLightSphereVisible(bool visible);
    // x, y in GL window pixels, origin bottom left.
    void calculateLightSpherePosition(int x, int y);
    void setPixelScale(int widgetWidth);
    void setLightSphereOffset(int offset) { m_lightSphereOffset = offset; }
    osg::Vec3f computeLightPosition(float w, float h);
    osg::Vec3f lightPosition() const { return m_lightVector; }

    // --- view cube and centre ball
    void setBoxDraggerVisible(bool visible);
    BoxDragger* boxDragger() const { return m_boxDragger; }
    osg::ref_ptr<osg::Geode> createAxisGeode(const osg::Vec3f& origin, float length, float lineWidth,
                                             float coneRadius);
    osg::ref_ptr<osg::Geode> addArrow(osg::ref_ptr<osg::Geode>& out, osg::ref_ptr<osg::Geode> geode,
                                      const osg::Vec3f& origin, const osg::Vec3f& direction, float length,
                                      int lineWidth, float coneRadius, const osg::Vec4f& colour);
    void setCenterBallVisible(bool visible);
    bool isCenterBallVisible() const { return m_centerBallVisible; }
    osg::Camera* centerBallCamera();
    osg::Geode* centerBallGeode() const;
    bool updateCenterBallViewport();
    bool updateCenterBallView();
    osg::ref_ptr<osg::Geode> addCircle(osg::ref_ptr<osg::Geode>& out, osg::ref_ptr<osg::Geode> geode,
                                       const osg::Vec3f& centre, float radius, const osg::Vec3f& axis,
                                       const osg::Vec4f& colour);

    // --- ground grid. The anchor: a drawn model's geode to sit the grid
    // under, or null for the whole model group.
    void setGridVisible(bool visible, osg::ref_ptr<osg::Geode> anchor);
    void adjustMeshPlane(osg::ref_ptr<osg::Geode> anchor);
    MeshPlane* meshPlane() const { return m_meshPlane; }

    // --- crop box and bounding-box outline (GUI thread, except
    // cubeFilterPoints). The crop box is a wire box fitted around the models
    // with a move-and-scale handle; showing it refits it, and installs the
    // pick handler that routes presses on the handle. Its corners, in model
    // coordinates as the box is drawn (after the user's moves and scales,
    // through the model group's current matrix), are kept in a copy that any
    // thread may read. An empty model group gives no box and no corners.
    void setCubeFilterVisible(bool visible);
    void updateCubeFilter();
    std::vector<std::vector<float>> cubeFilterPoints();
    void setDraggerHandleEvents(bool on);
    class CubeFilter* cubeFilter() const { return m_cubeFilter; }
    class PickModelHandler* cubeFilterHandler() const { return m_cubeFilterHandler; }
    // The pink outline of the models' world box, rebuilt on every show.
    void setBoundingBoxVisible(bool visible);
    void updateBoundingBoxGeode(osg::ref_ptr<osg::Geode> geode, osg::ref_ptr<osg::Node> node);
    void addBoundingBoxDrawable(osg::ref_ptr<osg::Geode> geode, const osg::Vec3f& min, const osg::Vec3f& max);
    osg::Geode* boundingBoxGeode() const { return m_boundingBoxGeode.get(); }
    // (end crop box)

    // --- labelled markers, mark pool, overlay geometry and outlines
    // Labelled marker points under the marker group, each under its own
    // transform; GUI thread.
    void addSphereGeode(osg::ref_ptr<class SphereGeode>& out, const osg::Vec3f& position, const osg::Vec4f& colour,
                        std::string label, const osg::Matrixd& matrix);
    void removeSphereGeode(osg::ref_ptr<SphereGeode> marker);
    osg::Group* markerGroup() const;
    // Scan marks. The three drawings may be called from any thread: from
    // another thread the marks go to the GUI thread with a queued call, only
    // the newest pending drawing of a geode is drawn, and none for a geode
    // taken out of the scene meanwhile. A geode's drawing replaces the
    // glyphs of its previous one. clearMarks, resetMarks and setMarksVisible
    // called from another thread are queued in order with the drawings.
    void drawMarks(osg::ref_ptr<osg::Geode> geode, const struct MarkRecord& record, bool showIds, bool depthTest);
    void drawMarksWithNormal(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                             const std::vector<DIZ::Vector3>& normals, int kind);
    void drawMarksWithoutNormal(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                                bool depthTest);
    void clearMarks();
    void resetMarks();
    void setMarksVisible(bool visible);
    class MarkPool* markPool() const { return m_markPool.get(); }
    // Detected faces (triangles of the vertex list) and points drawn in
    // opaque red in front of coplanar model surfaces; GUI thread.
    void drawDetectedFaces(osg::ref_ptr<osg::Geode> geode, const std::vector<osg::Vec3f>& vertices,
                           const std::vector<unsigned>& indices, const osg::Vec4f& colour);
    void drawDetectedPoints(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                            const osg::Vec4f& colour);
    // Closed line loops, one per curve, added to the geode; GUI thread.
    void drawPolylines(osg::ref_ptr<osg::Geode> geode, const std::vector<std::vector<DIZ::Vector3>>& curves,
                       int width, const osg::Vec4f& colour);
    void drawPolyline(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& curve, int width,
                      const osg::Vec4f& colour);
    // (end markers)

    // --- pyramid layer (camera pyramids of a scan's frames). drawPyramids
    // replaces every pyramid and may be called from any thread: from another
    // thread the list goes to the GUI thread with a queued call, and only the
    // newest pending list is drawn. The others run on the GUI thread and do
    // nothing before the first drawPyramids.
    void drawPyramids(const std::vector<struct PyramidInfo>& list);
    void addPyramid(const struct PyramidInfo& info);
    void removePyramid(int id);
    void selectPyramid(int id);
    void resetPyramidStates();
    void setPyramidsVisible(bool visible);
    void hoverPyramid(osg::ref_ptr<osg::Node> drawable);
    void unhoverPyramid(osg::ref_ptr<osg::Node> drawable);
    void selectPickedPyramid(osg::ref_ptr<osg::Node> drawable);
    class PyramidLayer* pyramidLayer() const { return m_pyramidLayer.get(); }
    // (end pyramids)

    // Called by the draw callbacks of the main camera.
    void updateLightScale();
    void runPendingHome();

signals:
    void signalAlignPointPicked();
    void signalAlignPointsChanged();
    void signalModelSelectedChanged(uint value);
    void sigChangeCursor(bool on);
    void sigShotcutTipForSelectDrawLine(bool a, bool b);
    void sigClickSelectorClicked(nl::ASGLWidget::ClickSelectorParam param);
    void sigClickSelectorDbClicked(nl::ASGLWidget::ClickSelectorParam param);
    void sigClickSelectorEnter(nl::ASGLWidget::ClickSelectorParam param);
    void sigClickSelectorLeave(nl::ASGLWidget::ClickSelectorParam param);

public slots:
    void slotEnterScanWorkMode(bool on) { m_scanWorkMode = on; }
    void slotViewRetractionRatioChanged();

protected:
    bool event(QEvent* event) override;
    // No repaint: the view shows no focus (see event()).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void setUpScene();
    void createPointSpriteGeode();
    void createDepthCamera();
    void lightSphereStep();
    // Drawable 0 of a geode as a geometry, or the node itself when it is one.
    static osg::Geometry* modelGeometry(osg::Node* node);
    osg::BoundingSphere sceneSphere(osg::Node* node, bool hidePointSprite) const;
    // The node a home is computed for (the model group when node is empty)
    // and the view's camera; null after one log line when the view has no
    // camera or manipulator.
    osg::Node* homeTarget(const osg::ref_ptr<osg::Node>& node, osg::Camera*& camera);
    bool fitDistanceFor(float radius, float k, bool rewriteOrtho, float& distance);
    // Converted arrays on their way to a geode: the fill's ticket and what
    // runs on the GUI thread once they are in.
    struct ArrayFill
    {
        std::shared_ptr<ModelArrays> arrays;
        std::uint64_t ticket = 0;
        std::function<void()> installed;
    };
    void installArrays(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays);
    // A fill converted on the calling thread.
    void handOver(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays);
    void handOverFill(osg::ref_ptr<osg::Geode> geode, ArrayFill fill);
    // The user value "isShowColor" of the geode's geometry, the arrays left as they are.
    void setShowColorValue(osg::ref_ptr<osg::Geode> geode, bool showColor);
    // Cancels the geode's fills up to the ticket and drops their hand-overs.
    void cancelFills(const osg::Geode* geode, std::uint64_t upTo);
    // The stride of a live cloud of that many points for the geode (worker).
    int liveStrideFor(const osg::Geode* geode, std::size_t points, std::uint64_t ticket);
    // Forgets the geode's live cloud when its fill's ticket is at most upTo.
    void forgetLiveCloud(const osg::Geode* geode, std::uint64_t upTo);
    double paintCostPerPointLocked() const;
    // Points in the point-cloud geodes a paint draws (those in sight), all
    // and live; both 0 while there is no live cloud.
    void countDrawnPoints(std::size_t& all, std::size_t& live) const;
    void applyHome(const osg::Vec3d& eye, const osg::Vec3d& centre);
    osg::Vec3f eyeSpaceModelCentre() const;
    void applyLightToModels();
    void placeLightSphere(float w, float h);
    void addCenterBallCircles(osg::ref_ptr<osg::Geode> geode);
    void resizeOverlays(double devicePixelRatio);
    void followStep(const osg::Vec3f& centre, float distance, float threshold, float blend, bool apply);

    mutable std::recursive_mutex m_sceneLock;
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> m_graphicsWindow;
    osg::ref_ptr<osg::Group> m_root;
    osg::ref_ptr<osg::MatrixTransform> m_modelGroup;
    osg::ref_ptr<osg::Camera> m_hudCamera;
    osg::ref_ptr<osgText::Font> m_textFont;
    osg::ref_ptr<ASGLManipulator> m_manipulator;
    std::vector<osg::ref_ptr<osg::Node>> m_nodeList;
    EventFilter* m_eventFilter = nullptr;
    osg::Vec4f m_backgroundColor{53.0f / 255.0f, 53.0f / 255.0f, 53.0f / 255.0f, 0.0f};
    float m_fieldOfView = 30.0f;
    int m_pointSize = 2;
    float m_homeDistanceFactor = 1.0f;
    float m_zNear = 1.0f;
    float m_zFar = 1000.0f;
    bool m_initialized = false;
    bool m_orthographic = false;
    bool m_autoHome = false;
    std::shared_ptr<ISelectorHolder> m_selectorHolder;
    float m_homeDistance = 0.0f;
    osg::Vec3f m_homeCenter;
    osg::ref_ptr<osg::Geode> m_pointSpriteGeode;
    osg::ref_ptr<osg::Texture2D> m_discSpriteTexture;
    osg::ref_ptr<osg::Program> m_pointCloudProgram;
    osg::ref_ptr<osg::Program> m_meshProgram;
    osg::ref_ptr<osg::Program> m_textureMeshProgram;
    osg::ref_ptr<osg::Material> m_material;
    std::atomic<bool> m_updateEnabled{true};
    // A requested paint is queued to the GUI thread (requestUpdate).
    std::atomic<bool> m_updateQueued{false};
    osg::ref_ptr<osg::Group> m_markerGroup;
    osg::ref_ptr<osg::Camera> m_depthCamera;
    bool m_defaultFboPending = true;
    osg::ref_ptr<osg::Image> m_depthImage;
    // The matrices the last depth pass drew with (currentDepth).
    bool m_depthDrawn = false;
    osg::Matrixd m_depthViewMatrix;
    osg::Matrixd m_depthProjectionMatrix;
    std::string m_resourceDir;
    float m_eye2DestDistance = 0.0f;
    bool m_homePending = false;
    FrameFinalDrawCallback* m_finalDrawCallback = nullptr;
    FrameInitialDrawCallback* m_initialDrawCallback = nullptr;
    osg::Vec3f m_lightVector;
    osg::ref_ptr<osg::Geode> m_lightSphereGeode;
    float m_lightW = 0.0f;
    float m_lightH = 0.0f;
    osg::Vec3f m_eyeSpaceModelCenter;
    float m_pixelScale = 1.0f;
    int m_lightSphereOffset = 200;
    BoxDragger* m_boxDragger = nullptr;
    MeshPlane* m_meshPlane = nullptr;
    osg::ref_ptr<osg::Camera> m_centerBallCamera;
    osg::ref_ptr<osg::Geode> m_centerBallGeode;
    bool m_centerBallVisible = false;
    bool m_scanWorkMode = false;
    bool m_smoothPoints = false;
    float m_retractionRatio = 1.0f;
    osg::BoundingSphere m_lastHomeSphere{osg::Vec3f(0.0f, 0.0f, 1.0f), 1.0f};
    std::atomic<int> m_qualityMaximum{30};
    // crop box and outline members
    void refreshCubeFilterCorners();
    class CubeFilter* m_cubeFilter = nullptr;               // "root_node" keeps it
    class PickModelHandler* m_cubeFilterHandler = nullptr;  // the viewer's handler list keeps it
    osg::ref_ptr<osg::Geode> m_boundingBoxGeode;
    std::mutex m_cubeCornersLock;
    std::vector<std::vector<float>> m_cubeCorners;
    // (end crop box members)
    // marker, mark pool and outline members
    void setUpMarks();
    struct MarkDrawing;
    void postMarks(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<const MarkDrawing> drawing);
    void applyMarks(osg::Geode* geode, const MarkDrawing& drawing);
    std::shared_ptr<MarkPool> m_markPool;
    LatestHandOver<const osg::Geode*, std::shared_ptr<const MarkDrawing>> m_markHandOvers;
    // (end marker members)
    // pyramid layer members
    void applyPyramids(const std::vector<struct PyramidInfo>& list);
    std::shared_ptr<class PyramidLayer> m_pyramidLayer;
    // One target: the pyramid list.
    LatestHandOver<int, std::shared_ptr<const std::vector<struct PyramidInfo>>> m_pyramidHandOvers;
    // (end pyramid members)
    // Newest pending hand-over per geode (worker fills).
    LatestHandOver<const osg::Geode*, ArrayFill> m_arrayHandOvers;
    std::unique_ptr<FillWorker> m_fillWorker;
    // The next paint runs the depth pass (requestDepthImage).
    bool m_depthPassWanted = false;
    // The depth tests asked for by prepareDepthTest; the unseen geodes of a
    // paint, taken out of the scene after it.
    std::vector<std::pair<osg::ref_ptr<osg::Geode>, bool>> m_depthTestsToPrepare;
    std::vector<std::pair<osg::ref_ptr<osg::Group>, osg::ref_ptr<osg::Geode>>> attachStatePreparations();
    // The viewer has drawn its first frame.
    bool m_viewerStarted = false;
    void drawFrame();
    // The last paints' cost, the points of other geodes in the last paint
    // measured and the point count of each live cloud (fill worker fills).
    struct PaintCost
    {
        double ms = 0.0;
        std::size_t points = 0;
    };
    mutable std::mutex m_liveLock;
    PaintCost m_paintCosts[8];
    std::size_t m_paintCostNext = 0;
    std::size_t m_otherPointsDrawn = 0;
    struct LiveCloud
    {
        std::size_t points = 0;
        std::uint64_t ticket = 0;
    };
    std::map<const osg::Geode*, LiveCloud> m_liveClouds;
};

} // namespace nl

Q_DECLARE_METATYPE(nl::ASGLWidget::ClickSelectorParam)
