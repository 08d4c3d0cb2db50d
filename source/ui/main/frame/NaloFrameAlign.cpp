// Alignment displays, point picking in the two picking views, alignment
// and merge of the models the alignment panel chose.
#include "NaloFrame.h"

#include "FrameRules.h"
#include "IAlignFuser.h"
#include "IViewContainer.h"
#include "LogRecord.h"
#include "Matrix4x4.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "Vector3.h"

#include <QMetaObject>
#include <QThread>
#include <QVariantMap>

#include <utility>

namespace {

// Cast to ModelDataType wherever this code loads a renderer, so the feature view, the result view
// and the two picking views all load the same kind of data.
constexpr int kPointCloudType = 1;
constexpr int kPaintPointSelector = 2;
constexpr int kModelNodeKind = 3;

// Accepts a null node and gives an empty name, so the display methods can log before documentOf
// has checked the node.
std::string nodeName(const std::shared_ptr<nl::ProjectNode>& node)
{
    return node ? node->name() : std::string();
}

// Alignment and merge may run on a worker while the GUI thread waits in a
// modal dialog; the renderers and views are read and changed on the GUI
// thread only. wait: the caller needs the outcome (the GUI thread's event
// loop must be running, as it is behind the dialog).
template <typename Work>
void onGuiThread(QObject* owner, Work work, bool wait)
{
    // Work already on the owner's thread is run directly. A blocking queued call to the thread it
    // is made from would deadlock, and alignModels and mergeModels can be called on either thread.
    if (QThread::currentThread() == owner->thread()) {
        work();
        return;
    }
    // With wait, the caller's stack outlives the work, so the lambda may capture locals by
    // reference. Without wait, the caller may have returned before the work runs, so everything it
    // needs must be captured by value.
    QMetaObject::invokeMethod(owner, std::move(work), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace

// Only the nodes with an open document take part; nodes[i] is the node
// clouds[i] came from, so matrices and sources stay with their node when
// one is skipped.
struct NaloFrame::AlignInput
{
    QList<std::shared_ptr<nl::ProjectNode>> nodes;
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds;
    // Filled only for nodes that have a renderer in m_markRenderers, so its length can differ from
    // that of nodes and clouds.
    std::vector<std::vector<DIZ::Vector3>> points;
};

// Null for a null node, without a project manager, or when the manager finds no document. Callers
// test this one result instead of the three causes.
NaloDocument* NaloFrame::documentOf(const std::shared_ptr<nl::ProjectNode>& node) const
{
    NaloProjectManager* manager = projectManager();
    return manager != nullptr && node ? manager->findDocument(node) : nullptr;
}

// ---- displays -------------------------------------------------------------------

bool NaloFrame::disPlayFeatureAlignModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show,
                                         bool showVertexColor)
{
    NL_INFO << "disPlayFeatureAlignModel start." << nodeName(node);
    NaloDocument* document = documentOf(node);
    if (document == nullptr) {
        NL_ERROR << "can't found document, please load document first.";
        return false;
    }
    showAlignCloud(m_featureRenderers, m_views[kFeature], document, color, show, showVertexColor);
    return true;
}

bool NaloFrame::disPlayMarkAlignModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show,
                                      bool showVertexColor)
{
    NL_INFO << "disPlayMarkAlignModel start." << nodeName(node) << " show: " << (show ? "true" : "false");
    NaloDocument* document = documentOf(node);
    if (document == nullptr) {
        NL_ERROR << "can't found document, please load document first.";
        return false;
    }
    if (show) {
        // The guide goes before the cloud is loaded. showAlignCloud sets it once more at its end,
        // from whether a renderer of the result view is active.
        m_views[kResult]->showAlignGuide(false);
    }
    showAlignCloud(m_markResultRenderers, m_views[kResult], document, color, show, showVertexColor);
    return true;
}

// The document's cloud in one colour in an alignment view; the view's guide
// shows while none of its renderers is active.
void NaloFrame::showAlignCloud(RendererManager& renderers, IViewContainer* view, NaloDocument* document,
                               const QColor& color, bool show, bool showVertexColor)
{
    // Without a renderer for the document only the guide below is brought up to date.
    if (NaloRenderer* renderer = renderers.renderer(document)) {
        renderer->setContainer(view);
        renderer->load(static_cast<ModelDataType>(kPointCloudType), true, false);
        renderer->setShowVertexColor(false);
        renderer->setColor(color);
        if (show) {
            // Showing goes through inactive first, so a renderer that is already active is
            // switched off and on again with the new colour instead of just being told to stay
            // active.
            renderer->active(false);
        }
        // Vertex colour is off while the single colour is set; the caller's choice is put on only
        // afterwards, just before the final active state.
        renderer->setShowVertexColor(showVertexColor);
        renderer->active(show);
    }
    view->showAlignGuide(!renderers.hasActiveRenderer());
}

// The picking colour follows the view the renderer is bound to, so the container must be set
// before this call. The upper view gives the first colour, any other container the second. The
// components are passed as fractions from 0 to 1: for #BB4EE6 red is 187/255, about 0.73, and
// green 78/255, about 0.31.
void NaloFrame::startPicking(NaloRenderer* renderer)
{
    const QColor color = renderer->container() == m_views[kUpper] ? m_firstPickColor : m_secondPickColor;
    QVariantMap parameters;
    parameters.insert(QStringLiteral("red"), color.redF());
    parameters.insert(QStringLiteral("green"), color.greenF());
    parameters.insert(QStringLiteral("blue"), color.blueF());
    parameters.insert(QStringLiteral("alpha"), color.alphaF());
    renderer->beginSelect(kPaintPointSelector, parameters);
}

void NaloFrame::setMarkViewTitle(IViewContainer* view, int index, const QString& name, bool show)
{
    if (view == m_views[kUpper] || view == m_views[kLower]) {
        // Remembered for the picking views only, slot 0 for the upper and slot 1 for the lower.
        // updateMarkResultView reads it to choose the label colour, so titles of these views
        // should be changed through this method.
        m_markTitleIndex[view == m_views[kUpper] ? 0 : 1] = index;
    }
    view->setModelIndex(index);
    view->setModelName(name);
    view->showModelTitle(show);
}

// Showing binds the model to a free picking view and starts picking on it; hiding ends the picking
// and drops the renderer from m_markRenderers, which frees its view for the next model. False
// means only that no document was found; true is also returned when there is no renderer to show.
bool NaloFrame::disPlayMarkModel(const std::shared_ptr<nl::ProjectNode>& node, const QColor& color, bool show)
{
    NL_INFO << "disPlayMarkModel start." << nodeName(node);
    NaloDocument* document = documentOf(node);
    if (document == nullptr) {
        NL_ERROR << "can't found document, please load document first.";
        return false;
    }
    NaloRenderer* renderer = m_markRenderers.renderer(document);
    if (renderer == nullptr) {
        return true;
    }
    // A renderer that already has a view keeps it. freeMarkView gives null when both views are
    // taken, which is why the view is tested before each use below.
    if (renderer->container() == nullptr) {
        renderer->setContainer(freeMarkView());
    }
    renderer->load(static_cast<ModelDataType>(kPointCloudType), true, false);
    renderer->setShowVertexColor(false);
    renderer->setColor(color);
    IViewContainer* view = renderer->container();
    if (show) {
        if (view != nullptr) {
            view->setTitleColor(color);
        }
        renderer->active(false);
        renderer->active(true);
        startPicking(renderer);
        if (view != nullptr) {
            // Index 0 goes to a model that is alone in m_markRenderers, otherwise 1. With A shown
            // first and B second, A is titled 0 in the upper view and B 1 in the lower.
            const int index = m_markRenderers.renderers().size() == 1 ? 0 : 1;
            setMarkViewTitle(view, index, QString::fromStdString(node->name()), true);
        }
        return true;
    }
    // The renderer is switched off, its selection cleared and its picking ended while it is still
    // registered; after removeRenderer it is not touched again.
    renderer->active(false);
    renderer->clearSelection();
    renderer->endSelect();
    if (view != nullptr) {
        setMarkViewTitle(view, 1, QString(), false);
    }
    m_markRenderers.removeRenderer(document);
    // Read after the removal, so the first entry is a model that stays. It takes over index 0
    // whichever view it is in: if A leaves the upper view, B remains in the lower one but is now
    // titled 0.
    const QList<NaloRenderer*> rest = m_markRenderers.renderers();
    if (!rest.isEmpty() && rest.first()->container() != nullptr) {
        IViewContainer* first = rest.first()->container();
        setMarkViewTitle(first, 0, QString::fromStdString(rest.first()->document() != nullptr
                                                              ? nodeName(rest.first()->document()->projectNode())
                                                              : std::string()),
                         true);
    }
    return true;
}

// Occupancy is worked out from the containers of the registered renderers and stored nowhere, so
// removing a renderer is enough to free its view. The upper view is preferred; null means both are
// in use.
IViewContainer* NaloFrame::freeMarkView()
{
    bool upperUsed = false;
    bool lowerUsed = false;
    for (NaloRenderer* renderer : m_markRenderers.renderers()) {
        upperUsed = upperUsed || renderer->container() == m_views[kUpper];
        lowerUsed = lowerUsed || renderer->container() == m_views[kLower];
    }
    if (!upperUsed) {
        return m_views[kUpper];
    }
    return lowerUsed ? nullptr : m_views[kLower];
}

// Only whether count is above zero matters: both picking views appear or vanish together, and the
// result view's selected frame goes with them. Outside marker mode the layout is left alone.
void NaloFrame::setMarkViewsVisible(int count)
{
    if (m_alignMode != Align_MODE_MARKER) {
        return;
    }
    const bool visible = count > 0;
    setViewVisible(m_views[kUpper], visible);
    setViewVisible(m_views[kLower], visible);
    m_views[kResult]->setSelectedFrame(visible);
}

void NaloFrame::restartMarkPicking()
{
    if (m_alignMode != Align_MODE_MARKER) {
        return;
    }
    for (NaloRenderer* renderer : m_markRenderers.renderers()) {
        // Renderers that already hold picked points are skipped, so picking begins only where
        // nothing has been picked yet.
        if (renderer->pickedPoints().empty()) {
            startPicking(renderer);
        }
    }
}

// Rebuilds the labels from nothing on each call: the old spheres are cleared, then each picking
// renderer's points are drawn with the matrix last applied to the same document in the result
// view.
void NaloFrame::updateMarkResultView()
{
    IViewContainer* result = m_views[kResult];
    result->clearLabelSpheres();
    for (NaloRenderer* renderer : m_markRenderers.renderers()) {
        const std::vector<DIZ::Vector3> points = renderer->pickedPoints();
        DIZ::Matrix4x4 matrix;
        matrix.InitIdentityTransform();
        // m_alignMatrices is keyed by the renderers of the result view, not by the picking
        // renderers, so the way there is through the shared document. A document with no
        // remembered matrix keeps the identity, and its labels are drawn at the picked positions.
        NaloRenderer* shown = m_markResultRenderers.renderer(renderer->document());
        const auto last = m_alignMatrices.find(shown);
        if (last != m_alignMatrices.end()) {
            matrix.InitArray(last->second);
        }
        IViewContainer* view = renderer->container();
        // The colour goes by the title index, not by the view, so a model left alone in the lower
        // view with index 0 gets its labels in the first colour.
        const bool first = (view == m_views[kUpper] && m_markTitleIndex[0] == 0) ||
                           (view == m_views[kLower] && m_markTitleIndex[1] == 0);
        result->drawLabelSpheres(points, first ? m_firstPickColor : m_secondPickColor, matrix);
    }
    result->requestRedraw();
}

bool NaloFrame::hasPickedAlignPoints()
{
    for (NaloRenderer* renderer : m_markRenderers.renderers()) {
        if (renderer->container() != nullptr && !renderer->container()->selectedPoints().empty()) {
            return true;
        }
    }
    return false;
}

// Compares counts only, not which points belong together: 3 and 3 match, 3 and 2 do not, and
// neither do 0 and 0.
bool NaloFrame::alignPointsMatch()
{
    if (m_views[kUpper] == nullptr || m_views[kLower] == nullptr) {
        return false;
    }
    const std::size_t upper = m_views[kUpper]->selectedPoints().size();
    return upper != 0 && upper == m_views[kLower]->selectedPoints().size();
}

void NaloFrame::clearSelections()
{
    for (NaloRenderer* renderer : m_markRenderers.renderers()) {
        renderer->clearSelection();
    }
}

void NaloFrame::rememberMatrix(NaloRenderer* renderer, const DIZ::Matrix4x4& matrix)
{
    // Connected only when the renderer has no entry yet, so repeated alignments do not pile up
    // handlers. The handler erases the entry on destruction; otherwise a later renderer at the
    // same address would inherit an old matrix.
    if (m_alignMatrices.find(renderer) == m_alignMatrices.end()) {
        connect(renderer, &QObject::destroyed, this, [this](QObject* gone) { m_alignMatrices.erase(gone); });
    }
    const double* v = matrix.GetValues();
    m_alignMatrices[renderer] = std::vector<double>(v, v + 16);
}

// ---- alignment and merge --------------------------------------------------------------

NaloFrame::AlignInput NaloFrame::gatherAlignInput(const QList<std::shared_ptr<nl::ProjectNode>>& nodes)
{
    // Reads documents and renderers, so it must run on the GUI thread; both callers go through
    // onGuiThread and wait for it.
    AlignInput input;
    for (const std::shared_ptr<nl::ProjectNode>& node : nodes) {
        NaloDocument* document = documentOf(node);
        if (document == nullptr) {
            NL_WARN << "align: no open document for " << nodeName(node) << ", skipped";
            continue;
        }
        input.nodes.append(node);
        // The input shares ownership of the cloud, so the object stays alive for the aligner while
        // the work goes on outside the GUI thread.
        input.clouds.push_back(document->pointCloud());
        if (NaloRenderer* picking = m_markRenderers.rendererOfNode(node)) {
            input.points.push_back(picking->pickedPoints());
            std::string listed;
            for (const DIZ::Vector3& p : input.points.back()) {
                listed += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
            }
            NL_INFO << "align: points picked on " << nodeName(node) << ":" << listed;
        }
    }
    return input;
}

// Runs on the caller's thread and touches no view. The aligner is handed back because mergeModels
// goes on to merge with the same object.
std::uint32_t NaloFrame::runAlignment(const AlignInput& input, std::shared_ptr<nl::IAlignFuser>& aligner,
                                      std::vector<DIZ::Matrix4x4>& matrices)
{
    aligner = m_services.makeAligner ? m_services.makeAligner() : nl::createAlignFuser();
    if (!aligner) {
        return nl::FAILED;
    }
    // Any mode other than Align_MODE_FEATURE, Align_MODE_NONE included, aligns by the picked
    // points.
    const int code = m_alignMode != Align_MODE_FEATURE
                         ? aligner->alignByMarkers(input.clouds, input.points, matrices)
                         : aligner->alignByFeatures(input.clouds, matrices, nullptr, true);
    if (code != 0) {
        NL_ERROR << "align feature failed: " << code;
    }
    // The cast keeps zero as zero and any other code, negative ones too, non-zero, so callers can
    // test for success with != 0.
    return static_cast<std::uint32_t>(code);
}

std::uint32_t NaloFrame::alignModels(const QList<std::shared_ptr<nl::ProjectNode>>& nodes)
{
    if (nodes.size() < 2) {
        return 1;
    }
    AlignInput input;
    onGuiThread(this, [this, &input, &nodes]() { input = gatherAlignInput(nodes); }, true);
    std::shared_ptr<nl::IAlignFuser> aligner;
    std::vector<DIZ::Matrix4x4> matrices;
    const std::uint32_t code = runAlignment(input, aligner, matrices);
    // On failure the views are not touched and keep their earlier matrices.
    if (code != 0) {
        return code;
    }
    // The views follow on the GUI thread; the renderers are looked up there,
    // so one that went meanwhile is simply not moved.
    const bool marker = m_alignMode != Align_MODE_FEATURE;
    // Copied because the update below is not waited for: on a worker, input may be gone before the
    // lambda runs.
    const QList<std::shared_ptr<nl::ProjectNode>> placed = input.nodes;
    onGuiThread(
        this,
        [this, marker, placed, matrices]() {
            RendererManager& shown = marker ? m_markResultRenderers : m_featureRenderers;
            // Bounded by both lists, so matrices without a node, or nodes without a matrix, are
            // passed over.
            for (std::size_t i = 0; i < matrices.size() && i < static_cast<std::size_t>(placed.size()); ++i) {
                if (NaloRenderer* renderer = shown.rendererOfNode(placed[static_cast<int>(i)])) {
                    renderer->setMatrix(matrices[i]);
                    rememberMatrix(renderer, matrices[i]);
                }
            }
            if (marker) {
                // Comes after the loop because the labels are placed with the matrices that
                // rememberMatrix has just stored.
                updateMarkResultView();
            }
        },
        false);
    // From a worker thread this can return before the views have moved; on the GUI thread they
    // have moved already.
    return 0;
}

std::uint32_t NaloFrame::mergeModels(const QList<std::shared_ptr<nl::ProjectNode>>& nodes,
                                     std::shared_ptr<nl::ModelSubProject>& newNode)
{
    // Cleared first and set only at the very end, so every failing return leaves the caller with
    // null.
    newNode.reset();
    if (nodes.size() < 2) {
        return 1;
    }
    NaloProjectManager* manager = projectManager();
    const QString name = framerules::mergeModelName(manager != nullptr ? manager->nodeNames() : QStringList());
    AlignInput input;
    onGuiThread(this, [this, &input, &nodes]() { input = gatherAlignInput(nodes); }, true);
    std::shared_ptr<nl::IAlignFuser> aligner;
    std::vector<DIZ::Matrix4x4> matrices;
    std::uint32_t code = runAlignment(input, aligner, matrices);
    if (code != 0) {
        return code;
    }
    const bool feature = m_alignMode == Align_MODE_FEATURE;
    std::shared_ptr<DIZ::PointCloud> merged;
    code = static_cast<std::uint32_t>(aligner->merge(input.clouds, matrices, merged, 0.0, feature ? 1 : 0));
    if (code != 0) {
        return code;
    }
    std::shared_ptr<nl::ModelSubProject> created =
        manager != nullptr ? manager->createModelSubProject(name, merged) : nullptr;
    if (!created) {
        NL_ERROR << "merge: the model sub-project " << name << " could not be made";
        return kMergeNodeFailed;
    }
    created->setProperty(nl::PropertyId::SourceType, "3");

    std::vector<std::string> sources;
    std::vector<std::vector<double>> poses;
    auto valuesOf = [](const DIZ::Matrix4x4& m) {
        const double* v = m.GetValues();
        return std::vector<double>(v, v + 16);
    };
    // Merges of merges are flattened: a model that was itself merged is replaced by its own
    // sources. With A plain and B merged from C and D with poses P1 and P2, the sources become A,
    // C, D and the poses MA, P1*MB, P2*MB, where MA and MB are the new matrices of A and B.
    for (std::size_t t = 0; t < matrices.size() && t < static_cast<std::size_t>(input.nodes.size()); ++t) {
        const std::shared_ptr<nl::ProjectNode>& node = input.nodes[static_cast<int>(t)];
        std::vector<std::string> ownSources;
        std::vector<std::vector<double>> ownPoses;
        // A model node that reports no merge sources is treated like any other node and listed by
        // its own guid.
        if (node->type() == kModelNodeKind) {
            if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
                model->mergeSources(ownSources, ownPoses);
            }
        }
        if (!ownSources.empty()) {
            sources.insert(sources.end(), ownSources.begin(), ownSources.end());
            for (const std::vector<double>& pose : ownPoses) {
                DIZ::Matrix4x4 composed;
                composed.InitArray(pose);
                // The stored pose is the left operand and the new matrix the right one; the order
                // matters, since matrix products do not commute.
                composed *= matrices[t];
                poses.push_back(valuesOf(composed));
            }
        } else {
            // One source and one pose are added together, so that sources[i] and poses[i] describe
            // the same node.
            sources.push_back(node->guid());
            poses.push_back(valuesOf(matrices[t]));
        }
    }
    created->setMergeSources(sources, poses);
    created->setProperty(nl::PropertyId::ModelColorType, merged && merged->HasColor() ? "1" : "0");
    // Handed out after the sources and properties are set, so the caller receives a node with its
    // merge data in place.
    newNode = created;
    return 0;
}
