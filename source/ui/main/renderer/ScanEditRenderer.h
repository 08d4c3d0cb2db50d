#pragma once

#include "NaloRenderer.h"

#include <QList>

class QTimer;
class ScanDocument;

// The renderer of a scan document: besides point cloud, mesh and textured
// mesh it draws the preview cache, the frames view (frames-view cloud, one
// geode per frame, playback and multi-frame clouds) and the markers, and
// shows the frame pyramids only with the preview cache or the frames view.
class ScanEditRenderer : public NaloRenderer
{
    Q_OBJECT

public:
    ScanEditRenderer(ScanDocument* document, IViewContainer* container,
                     std::unique_ptr<RenderSource> source = nullptr);
    ~ScanEditRenderer() override;

    void resetModelDataType() override;
    void setPyramidsVisible(bool visible) override;
    void render(ModelDataType type) override;

    // Makes empty geodes for the frames not shown yet, placed at their poses,
    // and selects their pyramids; the points follow on the next refresh,
    // except for the geode the camera is homed on, which gets them first.
    void drawFrames(const QList<int>& frameIndices, bool homeOnLast, int homeFlag);
    QString frameGeodeName(int frameIndex) const;
    void removeFrameGeodes(const QList<int>& frameIndices);
    void clearFrameGeodes();
    void setFrameFlag(bool on) { m_frameFlag = on; }
    bool frameFlag() const { return m_frameFlag; }
    ModelDataType lastRenderedType() const { return m_lastRenderedType; }

public slots:
    void slotDocLoaded() {}
    void slotRefreshFrame();

protected:
    void onActive(bool on) override;

private:
    void drawPreviewCache();
    void drawMarkers();
    void drawFrameGeodes();
    void drawPlaybackCloud();
    void drawMultiFrameCloud();

    ScanDocument* m_scanDocument = nullptr;
    bool m_frameFlag = true;
    ModelDataType m_lastRenderedType = static_cast<ModelDataType>(-1);
    QTimer* m_refreshTimer = nullptr;
};
