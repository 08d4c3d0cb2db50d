/*
 * Draws the views of a scan document into its container: the first activation picks what to show
 * from the data the source has, later ones repeat the type already set. Control runs from onActive
 * through render, which stops the refresh timer, calls the draw method for the type and then notes
 * that type as last rendered. Geodes are made on first use and kept by name; an empty name means
 * there is none. drawFrames puts placed but mostly empty geodes into m_frameGeodes, and the next
 * preview-cache draw or slotRefreshFrame gives them their points.
 */
#include "ScanEditRenderer.h"

#include "IViewContainer.h"
#include "LogRecord.h"
#include "NaloScanModelData.h"
#include "RenderSource.h"
#include "RendererHost.h"
#include "ScanDocument.h"

#include "MarkPool.h"
#include "MarkerRecords.h"
#include "PointCloud.h"

#include <QDebug>
#include <QTimer>

namespace {

const QColor kFrameColor(0, 255, 0, 255);
const QColor kPlaybackColor(0, 0, 255, 255);

// Source types of scans that show their markers on a first activation.
bool showsMarkersFirst(int sourceType)
{
    return sourceType == 6 || sourceType == 7;
}

} // namespace

ScanEditRenderer::ScanEditRenderer(ScanDocument* document, IViewContainer* container,
                                   std::unique_ptr<RenderSource> source)
    : NaloRenderer(document, container, std::move(source)), m_scanDocument(document),
      m_refreshTimer(new QTimer(this))
{
    connect(m_refreshTimer, &QTimer::timeout, this, &ScanEditRenderer::slotRefreshFrame);
}

ScanEditRenderer::~ScanEditRenderer()
{
    qDebug() << "~ScanEditRenderer end";
}

// With a type set, the next onActive renders the preview cache directly and skips the choice made
// on a first activation.
void ScanEditRenderer::resetModelDataType()
{
    m_modelDataType = ModelData::PreviewCache;
}

// The request is narrowed by the current type: with visible true and a mesh as m_modelDataType the
// container still gets false. The request is not remembered, so it has to be made again after a
// change of type.
void ScanEditRenderer::setPyramidsVisible(bool visible)
{
    if (m_container != nullptr) {
        m_container->showPyramids(visible && (m_modelDataType == ModelData::PreviewCache ||
                                              m_modelDataType == ModelData::Frames));
    }
}

void ScanEditRenderer::onActive(bool on)
{
    if (m_container == nullptr || !on) {
        return;
    }
    // The value -1 marks that nothing has been chosen yet, so the choice below runs again until
    // one activation finds something to draw.
    if (static_cast<int>(m_modelDataType) != -1) {
        render(m_modelDataType);
    } else {
        std::string texturePath;
        ModelDataType chosen = static_cast<ModelDataType>(-1);
        // The order decides: a scan with both a mesh and a point cloud opens on the mesh.
        // texturePath is there because the getter needs it; only the returned mesh counts here.
        if (source().texturedMesh(texturePath)) {
            chosen = ModelData::TextureMesh;
        } else if (source().hasTriMesh()) {
            chosen = ModelData::TriMesh;
        } else if (source().hasPointCloud()) {
            chosen = ModelData::PointCloud;
        } else if (source().hasOriginPointCloud()) {
            chosen = ModelData::PreviewCache;
        } else if (!source().markerList().points.empty()) {
            // Markers alone open the marker view just for source types 6 and 7. For another type,
            // say 3, chosen stays -1: nothing is drawn, no error is logged, and the next
            // activation chooses again.
            if (showsMarkersFirst(source().sourceType())) {
                chosen = ModelData::Markers;
            }
        } else {
            NL_ERROR << "Document has no data";
        }
        if (static_cast<int>(chosen) != -1) {
            // Recorded after the draw: a pyramid request made inside the
            // preview-cache draw still sees no type and leaves them hidden.
            render(chosen);
            m_modelDataType = chosen;
        }
    }
    if (m_container != nullptr) {
        m_container->home();
    }
}

void ScanEditRenderer::render(ModelDataType type)
{
    if (m_container == nullptr) {
        return;
    }
    NL_INFO << "timer stop";
    // A refresh still waiting on the timer would otherwise redraw the frames view over the type
    // asked for.
    m_refreshTimer->stop();
    runBusy([this, type]() {
        switch (static_cast<int>(type)) {
        case ModelData::PreviewCache: drawPreviewCache(); break;
        case ModelData::PointCloud:
        case ModelData::TriMesh:
        case ModelData::TextureMesh: renderModelType(type); break;
        case ModelData::Frames: slotRefreshFrame(); break;
        case ModelData::Markers: drawMarkers(); break;
        default:
            NL_WARN << "Unsurport model datat type in ScanRender, modelDataType=" << static_cast<int>(type);
            break;
        }
    });
    // Set after the draw because drawPreviewCache compares with the type drawn before; set
    // earlier, even a first preview-cache draw would look like a repeat.
    m_lastRenderedType = type;
}

void ScanEditRenderer::drawPreviewCache()
{
    if (!source().hasOriginPointCloud()) {
        NL_WARN << "Document has no preview cache data";
        return;
    }
    auto data = std::make_shared<NaloScanModelData>(source().previewCacheCloud(), nullptr);
    if (m_previewCacheGeode.isEmpty()) {
        m_previewCacheGeode = newGeodeName();
        m_container->addGeode(m_previewCacheGeode);
    }
    const QColor color = m_color;
    // Point cloud followed by preview cache takes drawModel; a second preview-cache render in a
    // row takes drawModelWithQuality.
    if (m_lastRenderedType != ModelData::PreviewCache) {
        // First draw, or after another type: through the container's worker.
        m_container->drawModel(m_previewCacheGeode, data, m_showVertexColor, true, color, QString());
    } else {
        m_container->drawModelWithQuality(m_previewCacheGeode, data, m_showVertexColor, true, color, QString(), {});
    }
    if (m_container == nullptr) {
        return;
    }
    // This can show the pyramids but not hide them: an unchecked action leaves them as they are,
    // whereas slotRefreshFrame passes on both states.
    if (actionChecked(IRendererHost::kShowShootingPositions)) {
        setPyramidsVisible(true);
    }
    drawFrameGeodes();
    m_container->requestRedraw();
    // Cleared last, so the early returns above leave the flag as it was.
    m_dirty[ModelData::PreviewCache] = false;
}

void ScanEditRenderer::drawMarkers()
{
    const nl::MarkerFramework markers = source().markerList();
    const nl::MarkRecord record = markRecordOf(markers);
    if (m_markerGeode.isEmpty()) {
        m_markerGeode = newGeodeName();
        m_container->addGeode(m_markerGeode);
    }
    // The reset has to come before drawMarks; the other way round it would take away the marks
    // just drawn.
    m_container->resetMarks();
    m_container->drawMarks(m_markerGeode, record, true, true);
    m_container->requestRedraw();
}

// Serves as the timer's slot and as the Frames case of render, where this runBusy is nested inside
// render's. A direct call leaves m_lastRenderedType unchanged.
void ScanEditRenderer::slotRefreshFrame()
{
    NL_INFO << "timer stop";
    m_refreshTimer->stop();
    if (m_container == nullptr) {
        return;
    }
    runBusy([this]() {
        // A playback cloud takes the place of the frames-view cloud: with both present, the
        // frames-view geode is hidden.
        if (!source().hasFramesCloud() || source().hasPlaybackCloud()) {
            m_container->showGeode(m_framesViewGeode, false);
        } else {
            auto data = std::make_shared<NaloScanModelData>(source().framesCloud(), nullptr);
            if (m_framesViewGeode.isEmpty()) {
                m_framesViewGeode = newGeodeName();
                m_container->addGeode(m_framesViewGeode);
            }
            // With the flag off the geode is hidden without a redraw; it gets current data on the
            // first refresh after the flag is on again.
            if (m_frameFlag) {
                m_container->drawModelWithQuality(m_framesViewGeode, data, m_showVertexColor, true, m_color,
                                                  QString(), {});
            }
            m_container->showGeode(m_framesViewGeode, m_frameFlag);
        }
        drawFrameGeodes();
        drawPlaybackCloud();
        drawMultiFrameCloud();
        setPyramidsVisible(actionChecked(IRendererHost::kShowShootingPositions));
        m_container->requestRedraw();
    });
}

// The preview-cache draw calls this too, so frame geodes get their points in both views. A frame
// without a cloud is passed over and keeps its geode.
void ScanEditRenderer::drawFrameGeodes()
{
    for (const auto& entry : m_frameGeodes) {
        const FrameEntry frame = source().framePointCloud(entry.first);
        if (!frame.cloud) {
            continue;
        }
        auto data = std::make_shared<NaloScanModelData>(frame.cloud, nullptr);
        m_container->drawModelWithQuality(entry.second, data, false, true, kFrameColor, QString(), {});
    }
}

void ScanEditRenderer::drawPlaybackCloud()
{
    const std::shared_ptr<DIZ::PointCloud> cloud = source().playbackCloud();
    if (!cloud) {
        m_container->removeGeode(m_playbackGeode, true);
        // Without clearing the name, the next playback cloud would be drawn to a geode that was
        // already removed.
        m_playbackGeode.clear();
        return;
    }
    if (m_playbackGeode.isEmpty()) {
        m_playbackGeode = newGeodeName();
        m_container->addGeode(m_playbackGeode);
    }
    if (m_frameFlag) {
        auto data = std::make_shared<NaloScanModelData>(cloud, nullptr);
        // Both conditions are needed: a scan without colour ignores m_showVertexColor.
        const bool colors = source().isColorModel() && m_showVertexColor;
        m_container->drawModelWithQuality(m_playbackGeode, data, colors, true, kPlaybackColor, QString(), {});
        m_container->showGeode(m_playbackGeode, true);
    } else {
        m_container->showGeode(m_playbackGeode, false);
    }
}

void ScanEditRenderer::drawMultiFrameCloud()
{
    const std::shared_ptr<DIZ::PointCloud> cloud = source().multiFrameCloud();
    if (!cloud) {
        m_container->removeGeode(m_multiFrameGeode, true);
        m_multiFrameGeode.clear();
        return;
    }
    if (m_multiFrameGeode.isEmpty()) {
        m_multiFrameGeode = newGeodeName();
        m_container->addGeode(m_multiFrameGeode);
        m_container->setGeodeColorMask(m_multiFrameGeode, 1);
        m_container->setGeodeMaterialMask(m_multiFrameGeode, 1);
        // Done only when the geode is made, so later refreshes do not take the current geode back
        // from another one chosen since.
        setCurrentGeode(m_multiFrameGeode);
    }
    auto data = std::make_shared<NaloScanModelData>(cloud, nullptr);
    m_container->drawModelWithQuality(m_multiFrameGeode, data, false, true, kFrameColor, QString(), {});
}

// A call with {3} and then one with {3, 4} clears the highlight, skips 3 and highlights 4 alone.
// An index repeated within one list is skipped the same way, its geode being in the map by then.
void ScanEditRenderer::drawFrames(const QList<int>& frameIndices, bool homeOnLast, int homeFlag)
{
    if (m_container == nullptr) {
        return;
    }
    m_container->clearPyramidHighlight();
    const QList<FrameEntry> records = source().framePointClouds(frameIndices);
    for (int i = 0; i < frameIndices.size() && i < records.size(); ++i) {
        const int index = frameIndices.at(i);
        const FrameEntry& record = records.at(i);
        if (!record.cloud || m_frameGeodes.count(index) != 0) {
            continue;
        }
        const QString name = newGeodeName();
        m_frameGeodes[index] = name;
        m_container->addGeode(name);
        m_container->setGeodeColorMask(name, 1);
        m_container->setGeodeMaterialMask(name, 1);
        m_container->setGeodeMatrix(name, record.pose);
        m_container->highlightPyramid(index);
    }
    // The last index asked for counts, not the last geode made: for {2, 7} where 7 has no cloud, 2
    // gets its geode but the camera stays. A last frame that had its geode before is homed on
    // again.
    if (homeOnLast && !m_frameGeodes.empty() && !frameIndices.isEmpty()) {
        const auto last = m_frameGeodes.find(frameIndices.last());
        if (last != m_frameGeodes.end()) {
            // The camera is fitted to the geode's points: homed on a geode
            // still empty, it would be placed from the pose alone and look
            // past the frame (replay shows next to nothing).
            const FrameEntry frame = source().framePointCloud(last->first);
            if (frame.cloud) {
                auto data = std::make_shared<NaloScanModelData>(frame.cloud, nullptr);
                m_container->drawModelWithQuality(last->second, data, false, true, kFrameColor, QString(), {});
            }
            m_container->homeCamByGeode(last->second, homeFlag != 0);
        }
    }
}

// An empty string tells the caller that the frame has no geode.
QString ScanEditRenderer::frameGeodeName(int frameIndex) const
{
    const auto it = m_frameGeodes.find(frameIndex);
    return it != m_frameGeodes.end() ? it->second : QString();
}

void ScanEditRenderer::removeFrameGeodes(const QList<int>& frameIndices)
{
    if (m_container == nullptr) {
        return;
    }
    for (int index : frameIndices) {
        const auto it = m_frameGeodes.find(index);
        if (it == m_frameGeodes.end()) {
            continue;
        }
        // The pose given by drawFrames is reset while the name still leads to a geode, so this
        // must come before the removal.
        m_container->resetGeodeMatrix(it->second);
        m_container->removeGeode(it->second, false);
        m_frameGeodes.erase(it);
    }
}

// Takes away the per-frame geodes and the multi-frame one; the frames-view and playback geodes
// stay, and the pyramid highlight is not touched.
void ScanEditRenderer::clearFrameGeodes()
{
    if (m_container == nullptr) {
        return;
    }
    for (const auto& entry : m_frameGeodes) {
        m_container->resetGeodeMatrix(entry.second);
        m_container->removeGeode(entry.second, false);
    }
    m_frameGeodes.clear();
    m_container->removeGeode(m_multiFrameGeode, true);
    m_multiFrameGeode.clear();
}
