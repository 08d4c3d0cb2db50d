#pragma once

#include "ViewDisplayState.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NaloScanModelData;
class QWidget;

namespace DIZ {
class Matrix4x4;
struct Vector3;
} // namespace DIZ

namespace nl {
struct PyramidInfo;
struct MarkRecord;
} // namespace nl

// The drawing interface of one 3-D view as the work frame, the renderers and
// the live-scan render resources use it. ASGLWidgetContainer implements it
// over a real view; tests use a recording stand-in.
//
// Threads: every operation runs on the GUI thread, except these, which any
// thread may call: drawModelWithQuality (a point cloud is converted on the
// view's fill worker, anything else on the calling thread, and the result is
// handed over), clearGeode, requestRedraw, the mark drawings
// (drawMarks, drawMarksWithNormals, drawMarksWithoutNormals), drawPyramids
// and cubeFilterPoints (the view hands marks and pyramids over to its GUI
// thread and keeps a guarded copy of the crop-box points).
class IViewContainer
{
public:
    virtual ~IViewContainer() = default;

    // The widget to place in a layout; null for stand-ins without one.
    virtual QWidget* widget() = 0;

    // --- title, frame and overlays
    virtual void setModelName(const QString& name) = 0;
    virtual void setModelIndex(int index) = 0;
    virtual void showModelTitle(bool show) = 0;
    virtual void setTitleColor(const QColor& color) = 0;
    virtual void setSelectedFrame(bool selected) = 0;
    virtual void showAlignGuide(bool show) = 0;
    virtual void setContextMenuEnabled(bool enabled) = 0;
    virtual void setCameraSceneState(bool nearCamera) = 0;
    virtual void setDepthViewActive(bool active) = 0;
    virtual void setLightDirectionButtonVisible(bool visible) = 0;
    virtual void setManipulatorFlag(bool on) = 0;
    virtual void setQualityMaximum(int maximum) = 0;

    // --- geode registry
    virtual void addGeode(const QString& name) = 0;
    virtual bool hasGeode(const QString& name) const = 0;
    virtual void removeGeode(const QString& name, bool redraw) = 0;
    virtual void showGeode(const QString& name, bool visible) = 0;
    virtual void hideAllGeodes() = 0;
    virtual void setCurrentGeode(const QString& name) = 0;
    virtual QString currentGeode() const = 0;
    virtual void clearAll() = 0;
    virtual void clearGeode(const QString& name) = 0;
    // The geode's drawings asked for so far that have not landed in the view
    // yet are dropped; what the geode shows stays.
    virtual void dropPendingDraws(const QString& name) = 0;

    // --- model drawing
    virtual void drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                           bool lightOn, QColor color, const QString& texturePath) = 0;
    virtual void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                                      bool lightOn, QColor color, const QString& texturePath,
                                      const std::vector<float>& qualities) = 0;
    virtual void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                                      bool lightOn, int colorType, const QString& texturePath,
                                      const std::vector<float>& qualities) = 0;
    virtual void updateModelPart(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                 const std::vector<int>& indices) = 0;
    virtual void drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& points,
                                  const QColor& color) = 0;
    virtual void drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& vertices,
                                     const std::vector<unsigned>& indices, const QColor& color) = 0;

    // --- scan marks and labelled spheres
    virtual void drawMarks(const QString& name, const nl::MarkRecord& record, bool showIds, bool depthTest) = 0;
    virtual void drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                      const std::vector<DIZ::Vector3>& normals, int kind) = 0;
    virtual void drawMarksWithoutNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                         bool depthTest) = 0;
    virtual void clearCurrentMarks() = 0;
    virtual void resetMarks() = 0;
    virtual void showMarks(bool visible) = 0;
    virtual void drawLabelSpheres(const std::vector<DIZ::Vector3>& positions, QColor color,
                                  const DIZ::Matrix4x4& transform) = 0;
    virtual void clearLabelSpheres() = 0;

    // --- frame pyramids
    virtual void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) = 0;
    virtual void addPyramid(const nl::PyramidInfo& pyramid) = 0;
    virtual void removePyramid(int frameId) = 0;
    virtual void highlightPyramid(int frameId) = 0;
    virtual void clearPyramidHighlight() = 0;
    virtual void showPyramids(bool visible) = 0;

    // --- per-geode settings (names that are not registered are ignored)
    virtual void setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix) = 0;
    virtual void resetGeodeMatrix(const QString& name) = 0;
    virtual void setGeodeDepthTest(const QString& name, bool on) = 0;
    // Has the geode's drawing with the depth test set so made ready before
    // setGeodeDepthTest switches it, so that the switch costs no paint.
    virtual void prepareGeodeDepthTest(const QString& name, bool on) = 0;
    virtual bool setGeodeLightColor(const QString& name, const QColor& color) = 0;
    virtual bool setGeodeLightOn(const QString& name, bool on) = 0;
    virtual bool setGeodeColor(const QString& name, const QColor& color) = 0;
    virtual void setGeodeColorMask(const QString& name, int value) = 0;
    virtual void setGeodeMaterialMask(const QString& name, int value) = 0;
    virtual bool setGeodePointSize(const QString& name, float size) = 0;
    virtual bool setGeodePointSizeUniform(const QString& name, float size) = 0;
    virtual void setGeodePointStyle(const QString& name, int size, bool sprite) = 0;
    virtual void setGeodeRenderBin(const QString& name, int bin) = 0;
    virtual bool setGeodeShowVertexColor(const QString& name, bool show) = 0;

    // --- display settings: the stored state first, then the operations
    virtual ViewDisplayState displayState() const = 0;
    virtual void setDisplayState(const ViewDisplayState& state) = 0;
    virtual void setBoundingBoxVisible(bool visible) = 0;
    virtual void updateBoundingBox() = 0;
    virtual void setGridVisible(bool visible, const QString& name) = 0;
    virtual void setShowBackColor(bool on) = 0;
    virtual void setDisplayMode(int mode) = 0;
    virtual void setModelColorMask(int type) = 0;
    virtual void setModelMaterialMask(int type) = 0;
    virtual void setCenterBallVisible(bool visible) = 0;
    virtual void setCaptureOverlayVisible(bool visible) = 0;
    virtual void setRedrawEnabled(bool enabled) = 0;
    virtual void requestRedraw() = 0;

    // --- camera
    virtual void home() = 0;
    virtual void recoveryView() = 0;
    virtual void setProjectionMode(bool orthographic) = 0;
    virtual bool isOrthographic() const = 0;
    virtual void homeByScene() = 0;
    virtual void homeCamByGeode(const QString& name, bool deferred) = 0;
    virtual void homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold,
                                  int distanceStep, float blend, bool apply, int maxDistance,
                                  const QString& name) = 0;
    virtual void homeByPointCloudAndMarker(int mode, std::shared_ptr<NaloScanModelData> model,
                                           const std::vector<DIZ::Vector3>& markers, float threshold, float blend,
                                           bool apply, int maxDistance) = 0;
    // Frames the camera on the marker points the view holds (its marker
    // group); without markers the camera stays as it is. apply false only
    // computes the home position.
    virtual void homeByMarkers(float threshold, int distanceStep, float blend, bool apply, int maxDistance) = 0;
    virtual void rotateHalfPi() = 0;
    virtual void transCam() = 0;
    virtual void transCam(const DIZ::Matrix4x4& pose) = 0;
    virtual void setViewFocus() = 0;

    // --- crop box and render box
    virtual std::vector<DIZ::Vector3> cubeFilterPoints() = 0;
    virtual void updateCubeFilter() = 0;
    virtual void setCubeFilterVisible(bool visible) = 0;
    virtual void setDraggerHandleEvents(bool on) = 0;
    virtual void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel) = 0;
    virtual void clearRenderBox() = 0;

    // --- selection
    virtual int selectorType() const = 0;
    virtual void clearSelector() = 0;
    virtual void setSelectorPenetrate(bool on) = 0;
    virtual void setSelectorOption(unsigned option) = 0;
    virtual void setSelectorOption2(unsigned option) = 0;
    virtual unsigned selectorOption() const = 0;
    virtual std::shared_ptr<NaloScanModelData> selectionResult() = 0;
    virtual std::set<std::uint32_t> selectedIndexSet() = 0;
    virtual std::vector<DIZ::Vector3> selectedPoints() = 0;
    // The selection's model and its index set from one reading of the
    // selection (a plane clip converts its kept part when it is read). May
    // be called from a worker while the GUI thread waits in a modal dialog.
    virtual std::shared_ptr<NaloScanModelData> selectionWithIndices(std::set<std::uint32_t>& indices)
    {
        indices = selectedIndexSet();
        return selectionResult();
    }
    // Starts the view's selection tool of the type (nl::SelectorType) with
    // the caller's parameters, passed on unchanged.
    virtual void setSelector(int type, const QVariantMap& parameters) = 0;
    // Gives the current tool an empty result: clears what it selected.
    virtual void clearSelectionResult() = 0;
    virtual void selectAll() = 0;
    virtual void invertSelection() = 0;

    // --- screenshot: false when nothing was written
    virtual bool screenCapture(const std::string& path) = 0;
};
