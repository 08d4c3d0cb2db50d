#pragma once

#include "DocumentTypes.h"
#include "RendererManager.h"
#include "ViewClickParam.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IFrameHost;
class IViewContainer;
class NaloDocument;
class NaloProjectManager;
class NaloRenderer;
class QHBoxLayout;

namespace cv {
class Mat;
}
namespace DIZ {
class Matrix4x4;
} // namespace DIZ

namespace nl {
class IAlignFuser;
class ModelSubProject;
class ProjectNode;
} // namespace nl

// What the work frame is built with; the defaults are the program's.
struct NaloFrameServices
{
    IFrameHost* host = nullptr; // null: defaultFrameHost()
    // Makes one view container; its widget() becomes a child of parent.
    // Empty: ASGLWidgetContainer.
    std::function<IViewContainer*(bool antiAliasing, QWidget* parent)> makeContainer;
    // Empty: nl::createAlignFuser.
    std::function<std::shared_ptr<nl::IAlignFuser>()> makeAligner;
};

// The central widget of the main window: the five 3-D views, the four
// renderer managers, the work mode and alignment kind with the view layout
// they call for, the main view's document, the alignment displays, point
// picking and merge. One per process (instance()). The views are reached
// through IViewContainer only.
//
// Threads: GUI thread only.
class NaloFrame : public QWidget
{
    Q_OBJECT

public:
    enum WorkMode {
        WORK_MODE_NONE = 0,
        WORK_MODE_SCAN = 1,
        WORK_MODE_EDIT = 2,
        WORK_MODE_ALIGNMENT = 3,
        WORK_MODE_GLOBAL_MARKER = 4,
    };
    Q_ENUM(WorkMode)
    enum AlignMode {
        Align_MODE_NONE = -1,
        Align_MODE_FEATURE = 0,
        Align_MODE_MARKER = 1,
    };
    Q_ENUM(AlignMode)

    using Services = NaloFrameServices;

    explicit NaloFrame(QWidget* parent = nullptr, NaloFrameServices services = NaloFrameServices());
    ~NaloFrame() override;

    static NaloFrame* instance();

    // ---- views
    IViewContainer* mainView() const { return m_views[kMain]; }
    IViewContainer* featureView() const { return m_views[kFeature]; }
    IViewContainer* upperMarkView() const { return m_views[kUpper]; }
    IViewContainer* lowerMarkView() const { return m_views[kLower]; }
    IViewContainer* markResultView() const { return m_views[kResult]; }
    RendererManager& mainRenderers() { return m_mainRenderers; }
    RendererManager& featureRenderers() { return m_featureRenderers; }
    RendererManager& markRenderers() { return m_markRenderers; }
    RendererManager& markResultRenderers() { return m_markResultRenderers; }

    // ---- work modes and layout
    WorkMode workMode() const { return m_workMode; }
    AlignMode alignMode() const { return m_alignMode; }
    void setWorkMode(WorkMode mode);
    void setAlignViewMode(AlignMode mode);
    void updateViewLayout();
    void applyWorkModeLayout();
    void setLightDirectionButtonVisible(bool visible);

    // ---- settings of all five views
    void homeAllViews();
    void recoveryViewAll();
    void setShowWireframe(int mode);
    void setShowBackColor(bool on);
    void setBoundingBoxVisible(bool visible);
    void setCenterBallVisible(bool visible);
    void setGridVisible(bool visible);
    void setProjectionMode(bool orthographic);
    // ---- settings of the main view
    void setModelColorMask(int type);
    void setModelMaterialMask(int type);
    int modelColorMask() const;
    int modelMaterialMask() const;

    // ---- the main view's document
    // The renderer of the current document, bound to the main view; null
    // without current document.
    NaloRenderer* currentRenderer();
    NaloRenderer* rendererOfDocument(NaloDocument* document);
    NaloRenderer* rendererOfNode(const std::shared_ptr<nl::ProjectNode>& node) const;
    void activateRenderer(NaloRenderer* renderer);
    void clearMainView();
    bool disPlayEditModel(const std::shared_ptr<nl::ProjectNode>& node);
    bool disPlayGlobalMarkerModel(const std::shared_ptr<nl::ProjectNode>& node);
    void setMarkerGeodeVisible(bool visible);
    // Shows or hides the geode of the shown type of every renderer bound to
    // the main view, keep left as it is; then redraws the main view.
    void setRendererGeodesVisible(bool visible, const NaloRenderer* keep = nullptr);
    void clearFrameHighlight();
    void chooseScanSubProject(int projType, std::shared_ptr<nl::ProjectNode> node);
    // Writes the main view's picture of the current document as a PNG.
    bool captureCurrentView(const QString& path);

    // ---- alignment displays, picking, merge
    bool disPlayFeatureAlignModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show,
                                  bool showVertexColor);
    bool disPlayMarkAlignModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show,
                               bool showVertexColor);
    bool disPlayMarkModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show);
    IViewContainer* freeMarkView();
    void setMarkViewsVisible(int count);
    void restartMarkPicking();
    void updateMarkResultView();
    bool hasPickedAlignPoints();
    bool alignPointsMatch();
    void clearSelections();
    // 0 on success, 1 for fewer than two usable nodes, else the aligner's code.
    std::uint32_t alignModels(const QList<std::shared_ptr<nl::ProjectNode>>& nodes);
    // As alignModels, then the merged model as a new sub-project in newNode;
    // a sub-project that could not be made is a failure (newNode null).
    std::uint32_t mergeModels(const QList<std::shared_ptr<nl::ProjectNode>>& nodes,
                              std::shared_ptr<nl::ModelSubProject>& newNode);

    QColor firstPickColor() const { return m_firstPickColor; }
    QColor secondPickColor() const { return m_secondPickColor; }

    // Code of a merge whose new sub-project could not be made.
    static constexpr std::uint32_t kMergeNodeFailed = 0x3050000;

signals:
    void sigSelectBegin(int type);
    void sigSelectEnd();
    void sigRenderChanged(ModelDataType modelDataType);
    void signalModelSelectedChanged(uint count);
    void sigChooseScanSubProject(int projType, std::shared_ptr<nl::ProjectNode> node);
    void signalAlignPointsChanged();
    void sigWorkModeChanging(NaloFrame::WorkMode mode, NaloFrame::WorkMode newMode);
    void sigWorkModeChanged(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode mode);
    void signalCloseModel(QString name, QString uid);
    void sigDisplayEditModel();
    void sigFrameClicked(int frameID);

public slots:
    IViewContainer* createScene(const QString& name, const QColor& color = QColor(), bool isAntiAliasing = true);
    void slotAlignPointPicked();
    void slotProjectChanged(std::shared_ptr<nl::ProjectNode> project);
    void slotClickSelectorClicked(ViewClickParam param);
    void slotClickSelectorDbClicked(ViewClickParam param);
    void slotClickSelectorEnter(ViewClickParam param);
    void slotClickSelectorLeave(ViewClickParam param);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum ViewIndex { kMain = 0, kFeature, kUpper, kLower, kResult };

    NaloProjectManager* projectManager() const;
    NaloDocument* documentOf(const std::shared_ptr<nl::ProjectNode>& node) const;
    void setViewVisible(IViewContainer* view, bool visible);
    // A frame's colour picture (rows x cols, 3 bytes per pixel, red first)
    // in a modal viewer, turned as the scanning device's series asks.
    void showFramePicture(const cv::Mat& picture);
    NaloRenderer* showNodeInMainView(NaloProjectManager* manager, const std::shared_ptr<nl::ProjectNode>& node,
                                     bool& shown);
    void startPicking(NaloRenderer* renderer);
    void showAlignCloud(RendererManager& renderers, IViewContainer* view, NaloDocument* document,
                        const QColor& color, bool show, bool showVertexColor);
    void rememberMatrix(NaloRenderer* renderer, const DIZ::Matrix4x4& matrix);
    void setMarkViewTitle(IViewContainer* view, int index, const QString& name, bool show);
    // The clouds and picked point lists of the nodes with an open document,
    // and the positions in nodes they came from.
    struct AlignInput;
    AlignInput gatherAlignInput(const QList<std::shared_ptr<nl::ProjectNode>>& nodes);
    std::uint32_t runAlignment(const AlignInput& input, std::shared_ptr<nl::IAlignFuser>& aligner,
                               std::vector<DIZ::Matrix4x4>& matrices);

    Services m_services;
    IFrameHost* m_host = nullptr;
    QHBoxLayout* m_layout = nullptr;
    WorkMode m_workMode = WORK_MODE_NONE;
    RendererManager m_mainRenderers;
    std::array<IViewContainer*, 5> m_views{};
    AlignMode m_alignMode = Align_MODE_FEATURE;
    RendererManager m_featureRenderers;
    RendererManager m_markResultRenderers;
    RendererManager m_markRenderers;
    // The last alignment matrix (16 values) of each marker result renderer.
    std::map<const QObject*, std::vector<double>> m_alignMatrices;
    // Title index of the upper and lower picking views.
    std::array<int, 2> m_markTitleIndex{{0, 1}};
    QColor m_firstPickColor{QStringLiteral("#BB4EE6")};
    QColor m_secondPickColor{QStringLiteral("#66CC52")};
};
