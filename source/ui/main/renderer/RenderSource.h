#pragma once

#include "FrameDisplayState.h"
#include "FrameEntry.h"
#include "MarkerFramework.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <set>
#include <string>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

class NaloDocument;
class ScanDocument;

// What a renderer reads of its document: the model data, the detection
// result, the frames' display states and, for a scan, its preview cache,
// frame clouds and markers. DocumentRenderSource reads an opened document;
// tests stand in with data of their own. Every getter answers "nothing"
// once the document is gone.
class RenderSource
{
public:
    virtual ~RenderSource() = default;

    virtual bool hasPointCloud() const = 0;
    virtual std::shared_ptr<DIZ::PointCloud> pointCloud() const = 0;
    virtual bool hasTriMesh() const = 0;
    virtual std::shared_ptr<DIZ::TriMesh> triMesh() const = 0;
    // Null when there is no textured mesh; texturePath is set otherwise.
    virtual std::shared_ptr<DIZ::TriMesh> texturedMesh(std::string& texturePath) const = 0;
    virtual std::set<int> detectResult() const = 0;
    virtual QHash<int, FrameDisplayState> displayStateHash() const = 0;
    virtual bool isColorModel() const = 0;

    // ---- scan documents only (other documents have none of these)
    virtual bool hasOriginPointCloud() const { return false; }
    virtual std::shared_ptr<DIZ::PointCloud> previewCacheCloud() const { return {}; }
    virtual bool hasFramesCloud() const { return false; }
    virtual std::shared_ptr<DIZ::PointCloud> framesCloud() const { return {}; }
    virtual bool hasPlaybackCloud() const { return false; }
    virtual std::shared_ptr<DIZ::PointCloud> playbackCloud() const { return {}; }
    virtual std::shared_ptr<DIZ::PointCloud> multiFrameCloud() const { return {}; }
    // The frame's record (no cloud when it has no data).
    virtual FrameEntry framePointCloud(int frameIndex);
    // One record per index, in list order.
    virtual QList<FrameEntry> framePointClouds(const QList<int>& frameIndices);
    virtual nl::MarkerFramework markerList() const { return {}; }
    // The scan's source type (sub-project property SourceType, 0 when it is
    // missing or not a number).
    virtual int sourceType() const { return 0; }
};

// The source over an opened NaloDocument (scan getters for a ScanDocument).
class DocumentRenderSource : public RenderSource
{
public:
    explicit DocumentRenderSource(NaloDocument* document);

    bool hasPointCloud() const override;
    std::shared_ptr<DIZ::PointCloud> pointCloud() const override;
    bool hasTriMesh() const override;
    std::shared_ptr<DIZ::TriMesh> triMesh() const override;
    std::shared_ptr<DIZ::TriMesh> texturedMesh(std::string& texturePath) const override;
    std::set<int> detectResult() const override;
    QHash<int, FrameDisplayState> displayStateHash() const override;
    bool isColorModel() const override;

    bool hasOriginPointCloud() const override;
    std::shared_ptr<DIZ::PointCloud> previewCacheCloud() const override;
    bool hasFramesCloud() const override;
    std::shared_ptr<DIZ::PointCloud> framesCloud() const override;
    bool hasPlaybackCloud() const override;
    std::shared_ptr<DIZ::PointCloud> playbackCloud() const override;
    std::shared_ptr<DIZ::PointCloud> multiFrameCloud() const override;
    FrameEntry framePointCloud(int frameIndex) override;
    QList<FrameEntry> framePointClouds(const QList<int>& frameIndices) override;
    nl::MarkerFramework markerList() const override;
    int sourceType() const override;

private:
    ScanDocument* scan() const;

    QPointer<NaloDocument> m_document;
};
