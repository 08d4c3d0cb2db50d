#pragma once

#include "DocumentTypes.h"
#include "Matrix4x4.h"
#include "NaloDocument.h"

#include <QColor>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class IRendererHost;
class IViewContainer;
class NaloScanModelData;
class RenderSource;

namespace DIZ {
struct Vector3;
} // namespace DIZ

// The base of the renderers: turns the data of one opened document into
// named geodes of one view container and keeps them in step with the
// document. It keeps the geode names (a fresh uuid text each, empty while
// the geode does not exist), what is shown and what must be drawn again,
// activation, the detection overlay, the selection tools and the frame
// pyramids; ModelEditRenderer and ScanEditRenderer decide what each data
// type draws.
//
// Threads: GUI thread only. A model draw waits for the container's worker
// in a nested event loop; document signals that arrive during such a call
// are held and handled in order once the outermost call has returned, and
// a document destroyed meanwhile reads as empty from then on.
class NaloRenderer : public QObject
{
    Q_OBJECT

public:
    // source: how the document's data are read (null: the document itself).
    NaloRenderer(NaloDocument* document, IViewContainer* container, std::unique_ptr<RenderSource> source = nullptr);
    ~NaloRenderer() override;

    NaloDocument* document() const { return m_document; }
    IViewContainer* container() const { return m_container; }
    ModelDataType modelDataType() const { return m_modelDataType; }
    // Main-window services (action states, light control, selection record).
    void setHost(IRendererHost* host) { m_host = host; }
    IRendererHost* host() const { return m_host; }

    void setContainer(IViewContainer* container);
    // Switches the shown type. endSelection: the user switched the display
    // mode; homeCamera: frame the view afterwards.
    void load(ModelDataType type, bool endSelection, bool homeCamera);
    void setShowVertexColor(bool show);
    bool showVertexColor() const { return m_showVertexColor; }
    void applyVertexColor(ModelDataType type);
    void setColor(const QColor& color);
    void setMatrix(const DIZ::Matrix4x4& matrix);
    void setCurrentGeode(const QString& name);
    void clearGeodes();
    bool screenCapture(const QString& path, int value);
    void setFocus();

    // ---- selection tools
    void beginSelect(int selectorType, const QVariantMap& parameters);
    void endSelect();
    void clearSelection();
    void clearSelectionResult();
    void selectAll();
    void invertSelection();
    int selectorType() const;
    int selectorOption() const;
    std::shared_ptr<NaloScanModelData> selectionResult() const;
    std::set<int> selectedIndexSet() const;
    std::vector<DIZ::Vector3> pickedPoints() const;
    void setSelectorOption(int option);
    void setBrushSize(int size);
    void setPenetrate(bool on);

    // ---- pyramids of a scan's frames
    void showFramePyramids();
    void addFramePyramid(int frameIndex);
    void removeFramePyramid(int frameIndex);
    void selectFramePyramids(const QList<int>& frameIndices);
    void clearContainerSelection();
    void clearPyramids();

    // ---- geode names (empty: not made)
    QString previewCacheGeode() const { return m_previewCacheGeode; }
    QString framesViewGeode() const { return m_framesViewGeode; }
    QString pointCloudGeode() const { return m_pointCloudGeode; }
    QString meshGeode() const { return m_meshGeode; }
    QString texturedMeshGeode() const { return m_texturedMeshGeode; }
    QString overlayGeode() const { return m_overlayGeode; }
    QString playbackGeode() const { return m_playbackGeode; }
    QString multiFrameGeode() const { return m_multiFrameGeode; }
    QString markerGeode() const { return m_markerGeode; }
    // The geode of the type shown now (empty when not made).
    QString shownGeode() const;
    bool isDirty(int type) const { return type >= 0 && type < 4 && m_dirty[static_cast<std::size_t>(type)]; }

    virtual void resetModelDataType() = 0;
    virtual void setPyramidsVisible(bool visible);
    // Draws the geode of one data type again now, hiding nothing.
    virtual void render(ModelDataType type) = 0;
    // Rewrites only the given vertices of the type's geode.
    virtual void partialUpdate(ModelDataType type, std::vector<int> indices);

signals:
    void sigSelectBegin(int selectorType);
    void sigSelectEnd();
    void sigRenderChanged(ModelDataType type);
    void signalModelSelectedChanged(uint count);

public slots:
    void active(bool on);
    bool isActive() const { return m_active; }
    void slotModelChanged(ModelDataType type);
    void slotModelChangedByIndexs(ModelDataType type, std::vector<int> indices);
    void slotDataDetected(ModelDataType type, DetectType detect);

protected:
    // What the renderer draws when it becomes active (the flag still holds
    // the old value while this runs).
    virtual void onActive(bool on) = 0;
    // The drawing of types 1, 2 and 3 that both renderers share.
    void renderModelType(ModelDataType type);
    // Runs work while the renderer counts as busy; document signals arriving
    // meanwhile wait until the outermost busy call has returned.
    void runBusy(const std::function<void()>& work);
    bool isBusy() const { return m_busyDepth > 0; }
    // Hands a new uuid text.
    static QString newGeodeName();
    // The geode of a model type (preview cache, point cloud, mesh, textured
    // mesh); null for the other types.
    const QString* modelGeode(ModelDataType type) const;
    RenderSource& source() const { return *m_source; }
    bool actionChecked(int id) const;

    QPointer<NaloDocument> m_document;
    IViewContainer* m_container = nullptr;
    IRendererHost* m_host = nullptr;
    std::unique_ptr<RenderSource> m_source;
    bool m_active = false;
    bool m_showVertexColor = true;
    QString m_previewCacheGeode;
    QString m_framesViewGeode;
    QString m_pointCloudGeode;
    QString m_meshGeode;
    QString m_texturedMeshGeode;
    QString m_overlayGeode;
    std::unordered_map<int, QString> m_frameGeodes;
    QString m_playbackGeode;
    QString m_multiFrameGeode;
    QString m_markerGeode;
    ModelDataType m_modelDataType = static_cast<ModelDataType>(-1);
    QMutex m_mutex;
    std::array<bool, 4> m_dirty{{true, true, true, true}};
    QColor m_color;
    std::unique_ptr<DIZ::Matrix4x4> m_pointCloudMatrix;

private:
    // Queues a document notice while busy; false when it may run now.
    bool deferWhileBusy(std::function<void()> notice);
    void connectSelectionSignal();
    void drawDetectionOverlay(ModelDataType type);

    int m_busyDepth = 0;
    std::vector<std::function<void()>> m_pendingNotices;
    QMetaObject::Connection m_selectionConnection;
};
