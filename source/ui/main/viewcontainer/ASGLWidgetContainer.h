#pragma once

#include "IViewContainer.h"
#include "ViewClickParam.h"
#include "ViewContainerRules.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QCheckBox;
class QGridLayout;
class QMenu;
class QMovie;
class GuideTip;
class IViewContainerHost;
class StartMenuItem;

namespace osg {
class Geode;
}
namespace nl {
class ASGLWidget;
class ISelectorHolder;
} // namespace nl
namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

struct ASGLWidgetContainerRegistry;

// The widget around one 3-D view and the only drawing interface the rest of
// the user interface uses: a registry of named geodes, model drawing, display
// presets, camera, crop box, render box, selection and screenshots, and the
// overlay controls over the view (model title, alignment guide, light
// handle, near/far camera switch).
//
// Threads: the registry changes on the GUI thread only. drawModel converts
// on a worker behind a waiting dialog; drawModelWithQuality called off the
// GUI thread leaves a point cloud to the view's fill worker (newest only per
// geode) and converts anything else there, the mark drawings convert there;
// the geometry is handed to the view, and the registry bookkeeping follows
// on the GUI thread once it is in. clearGeode from another thread cancels
// the fills asked for before it.
class ASGLWidgetContainer : public QWidget, public IViewContainer
{
    Q_OBJECT

public:
    explicit ASGLWidgetContainer(QWidget* parent = nullptr, bool pointSmooth = false);
    ~ASGLWidgetContainer() override;

    nl::ASGLWidget* glWidget() const { return m_glWidget; }
    QWidget* widget() override { return this; }

    // The scan manager's state (1 previewing, 2 scanning hide the grid); 0
    // until a source is installed.
    static void setScanStateSource(std::function<int()> source);
    // The main window's side of every container (null: none).
    static void setHost(IViewContainerHost* host);
    // Lets the light handle's first-use tip appear again (once per run).
    static void resetLightTipPending();
    // The clock the light handle's double press is measured by, in
    // milliseconds; a steady clock unless tests install another (null resets).
    static void setPressClock(std::function<std::int64_t()> clock);

    // Builds the context menu as a right click opens it, without running it
    // (the caller owns the menu; it is a child of the container).
    QMenu* buildContextMenu();
    QMenu* viewMenu() const { return m_viewMenu; }
    const QList<QAction*>& viewMenuActions() const { return m_viewMenuActions; }
    QLabel* lightDirectionLabel() const { return m_lightDirectionLabel; }
    bool isLightAdjusting() const { return m_lightAdjusting; }
    bool isLightDragging() const { return m_lightDragging; }
    // The view picks the point under pos among the drawn models and rotates
    // about it from then on (Alt+left press on the view).
    void pickRotationCenter(const QPoint& pos);
    // Whether the view takes mouse and key input (off while a dialog that
    // asks about the model is open).
    void setEventFilterMode(bool enabled);

    // --- title, frame and overlays
    void setModelName(const QString& name) override { m_modelName = name; }
    void setModelIndex(int index) override { m_modelIndex = index; }
    QString modelName() const { return m_modelName; }
    void setModelTitle(const QString& text);
    QString modelTitle() const { return m_modelTitleLabel.text(); }
    void showModelTitle(bool show) override;
    void setTitleColor(const QColor& color) override;
    void setSelectedFrame(bool selected) override;
    void showAlignGuide(bool show) override;
    void setContextMenuEnabled(bool enabled) override { m_contextMenuEnabled = enabled; }
    bool isContextMenuEnabled() const { return m_contextMenuEnabled; }
    void setCameraSceneState(bool nearCamera) override;
    void setDepthViewActive(bool active) override;
    void setLightDirectionButtonVisible(bool visible) override;
    std::vector<float> lightDirection() const { return m_lightDirection; }
    void setManipulatorFlag(bool on) override;
    bool manipulatorFlag() const { return m_manipulatorFlag; }
    void setQualityMaximum(int maximum) override;

    // --- geode registry (GUI thread)
    osg::Geode* getGeode(const QString& name, bool create);
    QStringList geodeNames() const;
    bool isPointCloudGeode(const QString& name) const;
    bool isMeshGeode(const QString& name) const;
    std::shared_ptr<DIZ::PointCloud> pointCloudOf(const QString& name) const;
    std::shared_ptr<DIZ::TriMesh> triMeshOf(const QString& name) const;
    void addGeode(const QString& name) override;
    bool hasGeode(const QString& name) const override;
    void removeGeode(const QString& name, bool redraw) override;
    void showGeode(const QString& name, bool visible) override;
    void hideAllGeodes() override;
    void setCurrentGeode(const QString& name) override;
    QString currentGeode() const override { return m_currentGeode; }
    void clearAll() override;
    void clearGeode(const QString& name) override;
    void dropPendingDraws(const QString& name) override;

    // --- model drawing
    void drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor, bool lightOn,
                   QColor color, const QString& texturePath) override;
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, QColor color, const QString& texturePath,
                              const std::vector<float>& qualities) override;
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, int colorType, const QString& texturePath,
                              const std::vector<float>& qualities) override;
    void updateModelPart(const QString& name, std::shared_ptr<NaloScanModelData> model,
                         const std::vector<int>& indices) override;
    void drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& points,
                          const QColor& color) override;
    void drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& vertices,
                             const std::vector<unsigned>& indices, const QColor& color) override;

    // --- scan marks and labelled spheres
    void drawMarks(const QString& name, const nl::MarkRecord& record, bool showIds, bool depthTest) override;
    void drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                              const std::vector<DIZ::Vector3>& normals, int kind) override;
    void drawMarksWithoutNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                 bool depthTest) override;
    void clearCurrentMarks() override;
    void resetMarks() override;
    void showMarks(bool visible) override;
    void drawLabelSpheres(const std::vector<DIZ::Vector3>& positions, QColor color,
                          const DIZ::Matrix4x4& transform) override;
    void clearLabelSpheres() override;
    int labelSphereCount() const;

    // --- frame pyramids
    void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) override;
    void addPyramid(const nl::PyramidInfo& pyramid) override;
    void removePyramid(int frameId) override;
    void highlightPyramid(int frameId) override;
    void clearPyramidHighlight() override;
    void showPyramids(bool visible) override;

    // --- per-geode settings
    void setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix) override;
    void resetGeodeMatrix(const QString& name) override;
    void setGeodeDepthTest(const QString& name, bool on) override;
    void prepareGeodeDepthTest(const QString& name, bool on) override;
    bool setGeodeLightColor(const QString& name, const QColor& color) override;
    bool setGeodeLightOn(const QString& name, bool on) override;
    bool setGeodeColor(const QString& name, const QColor& color) override;
    void setGeodeColorMask(const QString& name, int value) override;
    void setGeodeMaterialMask(const QString& name, int value) override;
    bool setGeodePointSize(const QString& name, float size) override;
    bool setGeodePointSizeUniform(const QString& name, float size) override;
    void setGeodePointStyle(const QString& name, int size, bool sprite) override;
    void setGeodeRenderBin(const QString& name, int bin) override;
    bool setGeodeShowVertexColor(const QString& name, bool show) override;

    // --- display settings
    ViewDisplayState displayState() const override { return m_display; }
    void setDisplayState(const ViewDisplayState& state) override { m_display = state; }
    void setBoundingBoxVisible(bool visible) override;
    void updateBoundingBox() override;
    void setGridVisible(bool visible, const QString& name) override;
    void setShowBackColor(bool on) override;
    void setDisplayMode(int mode) override;
    void setModelColorMask(int type) override;
    void setModelMaterialMask(int type) override;
    void setCenterBallVisible(bool visible) override;
    void setCaptureOverlayVisible(bool visible) override;
    void setRedrawEnabled(bool enabled) override;
    void requestRedraw() override;

    // --- camera
    void home() override;
    void recoveryView() override;
    void setProjectionMode(bool orthographic) override;
    bool isOrthographic() const override;
    void homeByScene() override;
    void homeCamByGeode(const QString& name, bool deferred) override;
    void homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold, int distanceStep,
                          float blend, bool apply, int maxDistance, const QString& name) override;
    void homeByPointCloudAndMarker(int mode, std::shared_ptr<NaloScanModelData> model,
                                   const std::vector<DIZ::Vector3>& markers, float threshold, float blend,
                                   bool apply, int maxDistance) override;
    void homeByMarkers(float threshold, int distanceStep, float blend, bool apply, int maxDistance) override;
    void rotateHalfPi() override;
    void transCam() override;
    void transCam(const DIZ::Matrix4x4& pose) override;
    void setViewFocus() override;
    // The view's camera-to-world matrix (its manipulator's), 16 numbers in
    // the 3-D view's order: elements 0-2, 4-6 and 8-10 the camera's x, y and
    // z axes (z pointing away from the viewing direction), 12-14 the eye.
    // The identity without a view.
    void cameraMatrix(std::array<double, 16>& matrix) const;
    // Places the camera by such a matrix; does not redraw (requestRedraw).
    void setCameraMatrix(const std::array<double, 16>& matrix);
    // The models' bounding box in world coordinates: lower corner x, y, z,
    // then upper corner x, y, z. Without models (or view) the empty box:
    // +3.4028235e38 below, -3.4028235e38 above on every axis.
    std::array<float, 6> modelBoundingBox() const;

    // --- crop box and render box
    std::vector<DIZ::Vector3> cubeFilterPoints() override;
    void updateCubeFilter() override;
    void setCubeFilterVisible(bool visible) override;
    void setDraggerHandleEvents(bool on) override;
    void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel) override;
    void clearRenderBox() override;
    viewrules::RenderBox renderBox() const;

    // --- selection
    int selectorType() const override;
    void clearSelector() override;
    void setSelectorPenetrate(bool on) override;
    void setSelectorOption(unsigned option) override;
    void setSelectorOption2(unsigned option) override;
    unsigned selectorOption() const override;
    std::shared_ptr<NaloScanModelData> selectionResult() override;
    std::set<std::uint32_t> selectedIndexSet() override;
    std::vector<DIZ::Vector3> selectedPoints() override;
    std::shared_ptr<NaloScanModelData> selectionWithIndices(std::set<std::uint32_t>& indices) override;
    void setSelector(int type, const QVariantMap& parameters) override;
    void clearSelectionResult() override;
    void selectAll() override;
    void invertSelection() override;

    // --- screenshot of the whole container (view and visible overlays)
    // Writes nothing (false) while the view cannot draw: hidden, or its
    // drawing held (updates off here or above, as while the window closes).
    // Such a picture shows no model and would replace a good thumbnail.
    bool screenCapture(const std::string& path) override;
    bool viewCanDraw() const;

signals:
    // First thing in the destructor, on the GUI thread, while every part of
    // the container still works: whoever draws into it from other threads
    // lets go here (direct connections only).
    void signalEnding();
    void sigPickID(QString id);
    void signalAlignPointPicked();
    void signalAlignPointsChanged();
    void signalModelSelectedChanged(uint value);
    void signalCloseModel(QString name, QString key);
    void sigChangeCursor(bool on);
    void sigShotcutTipForSelectDrawLine(bool a, bool b);
    void sigClickSelectorClicked(ViewClickParam param);
    void sigClickSelectorDbClicked(ViewClickParam param);
    void sigClickSelectorEnter(ViewClickParam param);
    void sigClickSelectorLeave(ViewClickParam param);
    void sigCameraSceneSwitchBtnClicked(bool nearCamera);

public slots:
    void slotCameraSceneSwitchBtnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class DrawnKind { None, PointCloud, Mesh };

    void buildOverlays();
    void buildCameraScenePanel();
    void connectView();
    void retranslate();
    void buildViewMenu();
    void retranslateViewMenu();
    void highlightViewMenuRow(const QPoint& pos);
    int sidePanelWidth() const;
    void placeLightHandle();
    void showLightTipOnce(const QPoint& centre);
    void storeLightDirection();
    QString titleText() const;
    void placeOverlays();
    // Runs fn with the named geode (created when missing). On the GUI thread
    // at once; from another thread with the geode the GUI thread published,
    // or, for a name not drawn yet, later on the GUI thread.
    void withGeode(const QString& name, std::function<void(osg::Geode*)> fn);
    // The model's geometry into the geode through the view's worker-safe
    // fills; a record with a mesh draws the mesh only. Any thread.
    DrawnKind convertModel(const QString& name, osg::Geode* geode, const NaloScanModelData& model, bool showColor,
                           bool lightOn, const viewrules::Rgba& colour, const QString& texturePath,
                           const std::vector<float>& qualities);
    void recordDrawn(const QString& name, osg::Geode* geode, const NaloScanModelData& model, DrawnKind kind);
    void applyDisplayAfterLiveDraw();
    void applyLightingDirection();
    void forgetName(const QString& name);

    QGridLayout* m_layout = nullptr;
    nl::ASGLWidget* m_glWidget = nullptr;
    std::unique_ptr<ASGLWidgetContainerRegistry> m_registry;
    QString m_currentGeode;
    QWidget* m_titleBar = nullptr;
    QLabel m_modelTitleLabel;
    QColor m_titleColor;
    std::shared_ptr<nl::ISelectorHolder> m_selectorHolder;
    QString m_modelName;
    QString m_modelKey;
    int m_modelIndex = 0;
    bool m_selectorPenetrate = true;
    unsigned m_selectorOption = 0;
    unsigned m_selectorOption2 = 0;
    ViewDisplayState m_display;
    QLabel m_alignGuideLabel;
    QMovie* m_alignGuideMovie = nullptr;
    bool m_glChecked = false;
    bool m_contextMenuEnabled = true;
    bool m_manipulatorFlag = false;
    bool m_lightAdjusting = false;
    bool m_lightDragging = false;
    QLabel* m_lightDirectionLabel = nullptr;
    QPoint m_dragStartHandlePos;
    QPoint m_dragStartMousePos;
    std::int64_t m_lastPressTick = 0;
    bool m_doubleClicked = false;
    GuideTip* m_lightGuideTip = nullptr;
    bool m_lightGuideTipShown = false;
    QMenu* m_viewMenu = nullptr;
    QList<QAction*> m_viewMenuActions;
    QList<StartMenuItem*> m_viewMenuRows;
    std::vector<float> m_lightDirection{viewrules::kDefaultLightX, viewrules::kDefaultLightY};
    QWidget* m_cameraSceneWidget = nullptr;
    QCheckBox* m_cameraSceneSwitch = nullptr;
    QLabel* m_cameraSceneLabel = nullptr;
    mutable std::mutex m_renderBoxLock;
    viewrules::RenderBox m_renderBox;
};
