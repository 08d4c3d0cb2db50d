// The main view's document: the current renderer, showing a node for
// editing, emptying the view, and the reactions to the frame pyramids.
#include "NaloFrame.h"

#include "AppContext.h"
#include "FrameHost.h"
#include "FrameRules.h"
#include "IViewContainer.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanGlobal.h"
#include "NlDialog.h"
#include "PictureViewerWidget.h"
#include "ProjectNode.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QTransform>

#include <opencv2/core.hpp>
#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace {

// Both this value and the two below are plain ints: the click slot compares them with the
// renderer's modelDataType() cast to int, and the marker view casts kMarkersType back for load().
constexpr int kPreviewCacheType = 0;
constexpr int kFramesType = 4;
constexpr int kMarkersType = 5;

QString framePictureTip()
{
    return NaloFrame::tr("双击查看拍照图像");
}

} // namespace

// Not a mere lookup: the first call for a document makes its renderer through the renderer
// manager. Null comes back when there is no project manager, no current document, or a document of
// a kind without renderer.
NaloRenderer* NaloFrame::currentRenderer()
{
    NaloProjectManager* manager = projectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (document == nullptr) {
        return nullptr;
    }
    NaloRenderer* renderer = m_mainRenderers.renderer(document);
    if (renderer != nullptr) {
        // Bound again on each call, so a renderer made by this very request already has the main
        // view when the caller gets it.
        renderer->setContainer(m_views[kMain]);
    }
    return renderer;
}

// False stands for a failed capture as well as for having no current renderer.
bool NaloFrame::captureCurrentView(const QString& path)
{
    NaloRenderer* renderer = currentRenderer();
    return renderer != nullptr && renderer->screenCapture(path, -1);
}

// Makes the renderer on the first request like currentRenderer(), but leaves its container alone;
// the caller binds it to a view.
NaloRenderer* NaloFrame::rendererOfDocument(NaloDocument* document)
{
    return m_mainRenderers.renderer(document);
}

// Only searches the renderers already made, so null may simply mean that the node's document was
// never shown.
NaloRenderer* NaloFrame::rendererOfNode(const std::shared_ptr<nl::ProjectNode>& node) const
{
    return m_mainRenderers.rendererOfNode(node);
}

// Leaves at most one of the main view's renderers active. The others are switched off before the
// given one is switched on; null switches all of them off.
void NaloFrame::activateRenderer(NaloRenderer* renderer)
{
    for (NaloRenderer* other : m_mainRenderers.renderers()) {
        if (other != renderer) {
            other->active(false);
        }
    }
    if (renderer != nullptr) {
        renderer->active(true);
    }
}

// Empties the screen only: the renderers stay in their manager, inactive, and showing a node again
// reuses them.
void NaloFrame::clearMainView()
{
    IViewContainer* view = m_views[kMain];
    if (view == nullptr) {
        return;
    }
    for (NaloRenderer* renderer : m_mainRenderers.renderers()) {
        if (renderer->isActive()) {
            renderer->active(false);
        }
    }
    view->clearAll();
    view->requestRedraw();
}

// Makes the node current in its manager and gives back its document, bound
// to the main view through its renderer; null (logged) when the node's
// document is not open: the manager keeps its former current document for
// such a node, which is not this node's document on screen.
NaloRenderer* NaloFrame::showNodeInMainView(NaloProjectManager* manager, const std::shared_ptr<nl::ProjectNode>& node,
                                            bool& shown)
{
    // Kept apart from the returned pointer, because a document without renderer counts as shown
    // although null is returned. Callers must test this flag for success, not the pointer.
    shown = false;
    if (manager != nullptr) {
        manager->setCurrentNode(node);
    }
    NaloDocument* document =
        manager != nullptr && manager->findDocument(node) != nullptr ? manager->currentDocument() : nullptr;
    if (document == nullptr) {
        NL_ERROR << "can't found document, please load document first.";
        return nullptr;
    }
    shown = true;
    document->clearSelectedDisplayState();
    NaloRenderer* renderer = rendererOfDocument(document);
    if (renderer != nullptr) {
        renderer->setContainer(m_views[kMain]);
    }
    return renderer;
}

bool NaloFrame::disPlayEditModel(const std::shared_ptr<nl::ProjectNode>& node)
{
    NL_INFO << "disPlayEditModel start." << (node ? node->name() : std::string());
    bool shown = false;
    NaloRenderer* renderer = showNodeInMainView(projectManager(), node, shown);
    if (!shown) {
        return false;
    }
    // A null renderer is passed on deliberately: it turns the former document's renderer off, and
    // the call still reports success.
    activateRenderer(renderer);
    emit sigDisplayEditModel();
    return true;
}

bool NaloFrame::disPlayGlobalMarkerModel(const std::shared_ptr<nl::ProjectNode>& node)
{
    NL_INFO << "disPlayEditModel start." << (node ? node->name() : std::string());
    bool shown = false;
    // The node is looked up in the host's global marker manager, not in projectManager(), yet its
    // renderer comes from the same main-view set. Activating it therefore also deactivates the
    // project's renderers.
    NaloRenderer* renderer =
        showNodeInMainView(m_host != nullptr ? m_host->globalMarkerProjectManager() : nullptr, node, shown);
    if (!shown) {
        return false;
    }
    // Unlike disPlayEditModel, a document without renderer leaves the active renderer as it is;
    // the signal is still sent.
    if (renderer != nullptr) {
        renderer->load(static_cast<ModelDataType>(kMarkersType), true, false);
        activateRenderer(renderer);
    }
    emit sigDisplayEditModel();
    return true;
}

// Touches active renderers only, each through its own container; the main view is then redrawn
// once for all of them.
void NaloFrame::setMarkerGeodeVisible(bool visible)
{
    IViewContainer* view = m_views[kMain];
    if (view == nullptr) {
        return;
    }
    for (NaloRenderer* renderer : m_mainRenderers.renderers()) {
        if (renderer->isActive() && renderer->container() != nullptr) {
            renderer->container()->showGeode(renderer->markerGeode(), visible);
        }
    }
    view->requestRedraw();
}

// Covers inactive renderers too, unlike setMarkerGeodeVisible. The renderer passed as keep stays
// as it is; null for keep spares none.
void NaloFrame::setRendererGeodesVisible(bool visible, const NaloRenderer* keep)
{
    IViewContainer* view = m_views[kMain];
    if (view == nullptr) {
        return;
    }
    for (NaloRenderer* renderer : m_mainRenderers.renderers()) {
        const QString geode = renderer->shownGeode();
        if (renderer != keep && renderer->container() != nullptr && !geode.isEmpty()) {
            renderer->container()->showGeode(geode, visible);
        }
    }
    view->requestRedraw();
}

void NaloFrame::clearFrameHighlight()
{
    // The cast gives null both without a current renderer and for one of another kind; the tooltip
    // is hidden in either case.
    if (auto* scan = qobject_cast<ScanEditRenderer*>(currentRenderer())) {
        scan->clearFrameGeodes();
        scan->clearContainerSelection();
    }
    QToolTip::hideText();
}

void NaloFrame::slotClickSelectorEnter(ViewClickParam param)
{
    if (param.drawType != 0) {
        return;
    }
    NaloProjectManager* manager = projectManager();
    auto* document = qobject_cast<ScanDocument*>(manager != nullptr ? manager->currentDocument() : nullptr);
    if (document == nullptr) {
        return;
    }
    setCursor(Qt::PointingHandCursor);
    // The hand cursor appears for any camera pose of a scan, but the tip only for a selected one
    // in a color model, where a double click can open a picture.
    if (document->isCameraPoseSelected(param.majorId) && document->isColorModel()) {
        QToolTip::showText(QCursor::pos(), framePictureTip());
        QCoreApplication::processEvents();
    }
}

void NaloFrame::slotClickSelectorLeave(ViewClickParam param)
{
    if (param.drawType != 0) {
        return;
    }
    // Needs no document check, so the cursor and tip are reset even if the document went away
    // while the pointer was over the pose.
    setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
}

void NaloFrame::slotClickSelectorClicked(ViewClickParam param)
{
    if (param.drawType != 0) {
        return;
    }
    NaloProjectManager* manager = projectManager();
    auto* document = qobject_cast<ScanDocument*>(manager != nullptr ? manager->currentDocument() : nullptr);
    // A pose that is already selected is left alone, so clicking it again neither redraws its
    // frame nor repeats sigFrameClicked.
    if (document == nullptr || document->isCameraPoseSelected(param.majorId)) {
        return;
    }
    if (document->isColorModel()) {
        QToolTip::showText(QCursor::pos(), framePictureTip());
        QCoreApplication::processEvents();
    }
    // Looked up only now because processEvents() may have run other handlers; the manager and
    // document pointers from above are not used past that point.
    auto* renderer = qobject_cast<ScanEditRenderer*>(currentRenderer());
    if (renderer == nullptr) {
        return;
    }
    // For majorId 7, type 0 replaces the frame geodes with frame 7 and queues a render, type 4
    // emits sigFrameClicked(7), and other types do nothing more.
    const int type = static_cast<int>(renderer->modelDataType());
    if (type == kPreviewCacheType) {
        renderer->clearFrameGeodes();
        renderer->drawFrames(QList<int>{param.majorId}, false, 0);
        // Rebuild the shown type after the frame geode.
        QPointer<ScanEditRenderer> guarded(renderer);
        // Runs once control is back in the event loop. The guard covers a renderer deleted
        // meanwhile, the context object cancels the call if the frame goes, and the type is read
        // when the timer fires, not now.
        QTimer::singleShot(0, this, [guarded] {
            if (guarded) {
                guarded->render(guarded->modelDataType());
            }
        });
    } else if (type == kFramesType) {
        emit sigFrameClicked(param.majorId);
    }
}

void NaloFrame::slotClickSelectorDbClicked(ViewClickParam param)
{
    if (param.drawType != 0) {
        return;
    }
    NaloProjectManager* manager = projectManager();
    auto* document = manager != nullptr ? qobject_cast<ScanDocument*>(manager->currentDocument()) : nullptr;
    if (document == nullptr) {
        return;
    }
    // A frame without picture makes the double click do nothing.
    cv::Mat picture;
    // The type check protects showFramePicture, which reads the buffer as three 8-bit channels per
    // pixel; another layout would be misread.
    if (document->frameRGB(param.majorId, picture) && !picture.empty() && picture.type() == CV_8UC3) {
        showFramePicture(picture);
    }
}

void NaloFrame::showFramePicture(const cv::Mat& picture)
{
    NaloProjectManager* manager = projectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    QWidget* parent = appctx::mainWindow() != nullptr ? appctx::mainWindow() : this;
    NlDialog dialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint);
    auto* viewer = new PictureViewerWidget(&dialog);
    viewer->setObjectName(QStringLiteral("framePictureViewer"));
    viewer->setFixedSize(900, 562);
    // The image borrows the picture's buffer, which the caller keeps alive during this call. The
    // row step is passed because rows need not be 4-byte aligned: 1001 columns take 3003 bytes
    // when packed, where QImage would otherwise assume 3004.
    const QImage image(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step),
                       QImage::Format_RGB888);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Stays 0 when there is no document or node, and framePictureTurn then decides for series 0.
    int series = 0;
    if (document != nullptr && document->projectNode()) {
        std::string serial;
        document->projectNode()->getProperty(nl::PropertyId::ScannerSn, serial);
        series = NaloScanGlobal::deviceSeriesFromSerial(QString::fromStdString(serial));
    }
    // The turn is in degrees and 0 skips the resampling. A quarter turn swaps the sides, so 1280 x
    // 1024 becomes 1024 x 1280.
    if (const int turn = framerules::framePictureTurn(series)) {
        pixmap = pixmap.transformed(QTransform().rotate(turn), Qt::SmoothTransformation);
    }
    viewer->setPixmap(pixmap);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewer);
    // The height is the viewer's 562 plus the 24 of the title bar set below; change the three
    // together.
    dialog.setFixedSize(900, 586);
    dialog.setTitleHeight(24);
    dialog.setBorderRadius(4);
    dialog.setContentLayout(layout);
    // Blocks in a nested event loop until the dialog closes; the viewer is its child and goes with
    // it.
    dialog.exec();
}
