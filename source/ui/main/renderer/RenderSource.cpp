/*
 * Reads everything the renderers draw from one document and answers with null, false or an empty
 * container when there is nothing to read. General data come straight from the document after a
 * null test, while preview, frame, playback and marker data go through scan(), which yields null
 * unless the document is a scan. Callers can therefore ask for anything at any time and need to
 * test only the result.
 */
#include "RenderSource.h"

#include "NaloDocument.h"
#include "NaloUtil.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"

#include "PointCloud.h"
#include "TriMesh.h"

// The fallback entry carries just the requested index, so a caller can still tell which frame had
// no data.
FrameEntry RenderSource::framePointCloud(int frameIndex)
{
    FrameEntry entry;
    entry.position = frameIndex;
    return entry;
}

// Gives one record per requested index in the same order, repeats included: 4, 2, 4 returns three
// records.
QList<FrameEntry> RenderSource::framePointClouds(const QList<int>& frameIndices)
{
    QList<FrameEntry> records;
    for (int index : frameIndices) {
        records.append(framePointCloud(index));
    }
    return records;
}

DocumentRenderSource::DocumentRenderSource(NaloDocument* document) : m_document(document) {}

// Both the document type and the actual class have to match. The test is repeated on each call and
// its result is not stored, so a document that has gone away is noticed the next time.
ScanDocument* DocumentRenderSource::scan() const
{
    return m_document && m_document->documentType() == 0 ? qobject_cast<ScanDocument*>(m_document.data()) : nullptr;
}

bool DocumentRenderSource::hasPointCloud() const
{
    return m_document && m_document->hasPointCloud();
}

std::shared_ptr<DIZ::PointCloud> DocumentRenderSource::pointCloud() const
{
    return m_document ? m_document->pointCloud() : nullptr;
}

bool DocumentRenderSource::hasTriMesh() const
{
    return m_document && m_document->hasTriMesh();
}

std::shared_ptr<DIZ::TriMesh> DocumentRenderSource::triMesh() const
{
    return m_document ? m_document->triMesh() : nullptr;
}

std::shared_ptr<DIZ::TriMesh> DocumentRenderSource::texturedMesh(std::string& texturePath) const
{
    // texturePath is left as the caller passed it when there is no document, so it means something
    // only together with a mesh.
    return m_document ? m_document->texturedMesh(texturePath) : nullptr;
}

std::set<int> DocumentRenderSource::detectResult() const
{
    std::set<int> out;
    if (m_document) {
        // The document fills the set passed to it; without a document the set stays empty and the
        // renderer draws no overlay.
        m_document->detectResult(out);
    }
    return out;
}

QHash<int, FrameDisplayState> DocumentRenderSource::displayStateHash() const
{
    return m_document ? m_document->displayStateHash() : QHash<int, FrameDisplayState>();
}

bool DocumentRenderSource::isColorModel() const
{
    // Without a document the answer is false, which selects the white pyramid pictures.
    return m_document && m_document->isColorModel();
}

bool DocumentRenderSource::hasOriginPointCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr && s->hasOriginPointCloud();
}

std::shared_ptr<DIZ::PointCloud> DocumentRenderSource::previewCacheCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr ? s->previewCacheCloud() : nullptr;
}

bool DocumentRenderSource::hasFramesCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr && s->hasFramesCloud();
}

std::shared_ptr<DIZ::PointCloud> DocumentRenderSource::framesCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr ? s->framesCloud() : nullptr;
}

bool DocumentRenderSource::hasPlaybackCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr && s->hasPlaybackCloud();
}

std::shared_ptr<DIZ::PointCloud> DocumentRenderSource::playbackCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr ? s->playbackCloud() : nullptr;
}

std::shared_ptr<DIZ::PointCloud> DocumentRenderSource::multiFrameCloud() const
{
    ScanDocument* s = scan();
    return s != nullptr ? s->frameCloudHolder() : nullptr;
}

FrameEntry DocumentRenderSource::framePointCloud(int frameIndex)
{
    ScanDocument* s = scan();
    // A document that is not a scan gets the base class entry, so the index is still filled in.
    return s != nullptr ? s->framePointCloud(frameIndex) : RenderSource::framePointCloud(frameIndex);
}

QList<FrameEntry> DocumentRenderSource::framePointClouds(const QList<int>& frameIndices)
{
    ScanDocument* s = scan();
    return s != nullptr ? s->framePointClouds(frameIndices) : RenderSource::framePointClouds(frameIndices);
}

nl::MarkerFramework DocumentRenderSource::markerList() const
{
    ScanDocument* s = scan();
    return s != nullptr ? s->markerList() : nl::MarkerFramework();
}

int DocumentRenderSource::sourceType() const
{
    const std::shared_ptr<nl::ProjectNode> node = m_document ? m_document->projectNode() : nullptr;
    std::string text;
    // A return value other than 0 from getProperty counts as failure and leaves the text unused.
    // The result 0 thus stands for a missing node, an unreadable property and a stored 0 alike.
    if (!node || node->getProperty(nl::PropertyId::SourceType, text) != 0) {
        return 0;
    }
    return NaloUtil::toInt(text);
}
