/*
 * Answers, for one export source, what it can write, under which name and at what size, and hands
 * out the object that does the writing. When a document was given, plan, bytesToWrite and the
 * writer ask that document; only without one do they turn to the node's recorded properties and
 * files. Those three first ask isAvailable, so a document closed in the meantime gives an empty
 * plan, 0 bytes and a writer that refuses, rather than a silent switch to the files on disk.
 */
#include "ModelExportSource.h"

#include "DocumentTypes.h"
#include "NaloDocument.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include <QFileInfo>

#include <string>
#include <utility>

namespace {

// One property of a node as text; false when the node does not hold it.
bool propertyOf(const std::shared_ptr<nl::ProjectNode>& node, int id, std::string& value)
{
    // Cleared first, so a failed lookup leaves no text from an earlier one; getProperty signals
    // success with 0.
    value.clear();
    return node && node->getProperty(id, value) == 0;
}

// A property the node lacks and text that is not a whole number both give 0, so a count nobody
// recorded adds nothing to an estimate.
qint64 propertyNumber(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string text;
    return propertyOf(node, id, text) ? QString::fromStdString(text).toLongLong() : 0;
}

quint64 fileBytes(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() ? static_cast<quint64>(info.size()) : 0;
}

} // namespace

ModelExportSource::ModelExportSource(NaloDocument* document)
    : m_node(document != nullptr ? document->projectNode() : nullptr)
    , m_document(document)
    , m_documentAlive(document)
{
}

ModelExportSource::ModelExportSource(std::shared_ptr<nl::ProjectNode> node, NaloDocument* openDocument)
    : m_node(std::move(node))
    , m_document(openDocument)
    , m_documentAlive(openDocument)
{
}

QString ModelExportSource::name() const
{
    // The node is asked first because it is held by shared pointer and outlives a closed document;
    // the document's own name is used only without a node and while the document still exists.
    if (m_node) {
        return QString::fromStdString(m_node->name());
    }
    return isAvailable() && m_document != nullptr ? m_document->name() : QString();
}

bool ModelExportSource::isAvailable() const
{
    // m_document is never reset, so it keeps telling that a document was given, while the QPointer
    // turns null when that document is destroyed. Testing the node first would make a closed
    // document's source look available, since m_node is still set.
    if (m_document != nullptr) {
        return !m_documentAlive.isNull();
    }
    return m_node != nullptr;
}

panelexport::Plan ModelExportSource::plan() const
{
    if (!isAvailable()) {
        return panelexport::Plan();
    }
    if (m_document != nullptr) {
        std::string image;
        return panelexport::planForDocument(m_document->hasPointCloud(), m_document->hasTriMesh(),
                                            m_document->texturedMesh(image) != nullptr);
    }
    // Stays 0 for a node that is no scan; planFromDisk looks at the step only for kind 2 and at
    // the flag only for kind 3.
    int step = 0;
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(m_node)) {
        step = scan->scanStep();
    }
    std::string flag;
    const bool found = m_node->type() == 3 && propertyOf(m_node, nl::PropertyId::ModelType, flag);
    return panelexport::planFromDisk(m_node->type(), step, found, flag);
}

quint64 ModelExportSource::bytesToWrite(const panelexport::Plan& plan, const QString& suffix) const
{
    if (!isAvailable()) {
        return 0;
    }
    quint64 bytes = 0;
    if (m_document != nullptr) {
        if (plan.pointCloud) {
            bytes += panelexport::estimatedModelBytes(m_document->pointCount(), 0, suffix);
        }
        if (plan.mesh) {
            bytes += panelexport::estimatedModelBytes(m_document->vertexCount(), m_document->triangleCount(), suffix);
        }
        if (plan.texture) {
            std::string image;
            const std::shared_ptr<DIZ::TriMesh> textured = m_document->texturedMesh(image);
            if (textured) {
                bytes +=
                    panelexport::estimatedModelBytes(textured->GetVertexCount(), textured->GetTriangleCount(), suffix);
            }
            bytes += fileBytes(QString::fromStdString(image));
        }
        return bytes;
    }
    // A closed sub-project: the counts it records.
    const qint64 points = propertyNumber(m_node, nl::PropertyId::PointCount);
    const qint64 vertices = propertyNumber(m_node, nl::PropertyId::VertexCount);
    const qint64 faces = propertyNumber(m_node, nl::PropertyId::FaceCount);
    if (plan.pointCloud) {
        bytes += panelexport::estimatedModelBytes(points, 0, suffix);
    }
    if (plan.mesh) {
        bytes += panelexport::estimatedModelBytes(vertices, faces, suffix);
    }
    if (plan.texture) {
        // The textured mesh is a file of its own with the same recorded counts, so a plan with
        // both kinds counts the geometry twice: 1000 vertices and 2000 faces as ".ply" give 80000
        // + 80000 bytes, plus the image.
        bytes += panelexport::estimatedModelBytes(vertices, faces, suffix);
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(m_node)) {
            bytes += fileBytes(QString::fromStdString(scan->textureImagePath()));
        }
    }
    return bytes;
}

ModelExportSource::Writer ModelExportSource::writer() const
{
    // Both pointers stay null for an unavailable source, which makes write return false.
    Writer w;
    if (isAvailable()) {
        w.document = m_document;
        w.node = m_node;
    }
    return w;
}

bool ModelExportSource::Writer::write(panelexport::Kind kind, const QString& path, QString& image) const
{
    // Emptied up front, so a point cloud, a plain mesh or a refused write cannot hand back the
    // image of an earlier call.
    image.clear();
    if (document == nullptr && !node) {
        return false;
    }
    switch (kind) {
    case panelexport::Kind::PointCloud:
        return document != nullptr ? document->exportModel(ModelData::PointCloud, path)
                                   : NaloDocument::exportModelFromDisk(node, 1, path);
    case panelexport::Kind::Mesh:
        return document != nullptr ? document->exportModel(ModelData::TriMesh, path)
                                   : NaloDocument::exportModelFromDisk(node, 2, path);
    case panelexport::Kind::Texture:
        return document != nullptr ? document->exportTextureMesh(path, image)
                                   : NaloDocument::exportTextureMeshFromDisk(node, path, image);
    }
    return false;
}
