/*
 * Keeps a map from document address to renderer and fills it on request, choosing the renderer
 * class by document type. A null result is stored as well, so iterating code has to skip null
 * values. An entry leaves when its document is destroyed, on explicit removal or on clear, and
 * each of these hands the renderer to one routine that unbinds it from its view and defers its
 * deletion. Renderer signals are passed on, so listeners connect to the manager once.
 */
#include "RendererManager.h"

#include "ModelDocument.h"
#include "ModelEditRenderer.h"
#include "NaloDocument.h"
#include "NaloRenderer.h"
#include "RenderSource.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"

#include <QDebug>

RendererManager::RendererManager() : QObject(nullptr) {}

RendererManager::~RendererManager()
{
    clear();
    qDebug() << "~RendererManager end";
}

NaloRenderer* RendererManager::renderer(NaloDocument* document)
{
    if (document == nullptr) {
        return nullptr;
    }
    auto it = m_renderers.find(document);
    if (it == m_renderers.end()) {
        // The key is only an address: compare, never dereference, once the
        // document is going.
        connect(document, &QObject::destroyed, this, &RendererManager::forgetDocument);
        // Stored even when null, so creation is tried once per document. The connection above
        // covers null entries too: a later document at the same address must not find a stale one.
        it = m_renderers.emplace(document, createRenderer(document)).first;
    }
    return it->second;
}

NaloRenderer* RendererManager::createRenderer(NaloDocument* document)
{
    NaloRenderer* created = nullptr;
    // The type number and the real class must agree; type 0 on an object that is not a
    // ScanDocument gives no renderer.
    switch (document->documentType()) {
    case 0:
        if (auto* scan = qobject_cast<ScanDocument*>(document)) {
            created = new ScanEditRenderer(scan, nullptr);
        }
        break;
    case 1:
        if (auto* model = qobject_cast<ModelDocument*>(document)) {
            created = new ModelEditRenderer(model, nullptr);
        }
        break;
    default:
        break;
    }
    if (created == nullptr) {
        return nullptr;
    }
    created->setHost(m_host);
    connect(created, &NaloRenderer::sigSelectBegin, this, &RendererManager::sigSelectBegin);
    connect(created, &NaloRenderer::sigSelectEnd, this, &RendererManager::sigSelectEnd);
    connect(created, &NaloRenderer::sigRenderChanged, this, &RendererManager::sigRenderChanged);
    return created;
}

void RendererManager::drop(NaloRenderer* renderer)
{
    if (renderer == nullptr) {
        return;
    }
    // Its geodes leave the view now: the view may be gone by the time the
    // renderer is.
    renderer->setContainer(nullptr);
    renderer->deleteLater();
}

// By the time destroyed is emitted only the QObject part is left, so the map's key type cannot be
// recovered by a cast. Hence the linear search comparing base addresses.
void RendererManager::forgetDocument(QObject* document)
{
    for (auto it = m_renderers.begin(); it != m_renderers.end(); ++it) {
        if (static_cast<QObject*>(it->first) == document) {
            NaloRenderer* gone = it->second;
            m_renderers.erase(it);
            drop(gone);
            return;
        }
    }
}

NaloRenderer* RendererManager::rendererOfNode(const std::shared_ptr<nl::ProjectNode>& node) const
{
    if (!node) {
        return nullptr;
    }
    for (const auto& entry : m_renderers) {
        // Dereferencing the key is valid because entries go as soon as their document is
        // destroyed.
        if (entry.second != nullptr && entry.first->projectNode() == node) {
            return entry.second;
        }
    }
    return nullptr;
}

QList<NaloRenderer*> RendererManager::renderers() const
{
    QList<NaloRenderer*> out;
    for (const auto& entry : m_renderers) {
        if (entry.second != nullptr) {
            out.append(entry.second);
        }
    }
    return out;
}

bool RendererManager::hasActiveRenderer() const
{
    for (const auto& entry : m_renderers) {
        if (entry.second != nullptr && entry.second->isActive()) {
            return true;
        }
    }
    return false;
}

void RendererManager::removeRenderer(NaloDocument* document)
{
    const auto it = m_renderers.find(document);
    if (it == m_renderers.end()) {
        return;
    }
    NaloRenderer* gone = it->second;
    m_renderers.erase(it);
    // Without this, asking for the same document's renderer again would add a second connection.
    disconnect(document, &QObject::destroyed, this, &RendererManager::forgetDocument);
    if (gone != nullptr) {
        // Selection and activity end while the renderer still has its container; drop() takes that
        // away.
        gone->clearSelection();
        gone->endSelect();
        gone->active(false);
        drop(gone);
    }
}

void RendererManager::clear()
{
    for (const auto& entry : m_renderers) {
        disconnect(entry.first, &QObject::destroyed, this, &RendererManager::forgetDocument);
        drop(entry.second);
    }
    m_renderers.clear();
}
