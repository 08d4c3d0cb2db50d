#pragma once

#include "DocumentTypes.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>

class IRendererHost;
class NaloDocument;
class NaloRenderer;

namespace nl {
class ProjectNode;
} // namespace nl

// Gives every opened document its renderer for one group of views: the
// renderer is made on the first request and lives until its document is
// destroyed, removeRenderer is called for the document, or the manager
// goes. Renderers leave through deleteLater, so one that is still on the
// call stack (a signal it emitted) is never deleted under its own feet.
// GUI thread only.
class RendererManager : public QObject
{
    Q_OBJECT

public:
    RendererManager();
    ~RendererManager() override;

    // Main-window services for the renderers made from now on.
    void setHost(IRendererHost* host) { m_host = host; }

    // The document's renderer, made on the first request; null (now and
    // later) for a document of a kind without renderer.
    NaloRenderer* renderer(NaloDocument* document);
    // The renderer whose document belongs to the same node object; the
    // first one in key order.
    NaloRenderer* rendererOfNode(const std::shared_ptr<nl::ProjectNode>& node) const;
    // The renderers in key order (documents without renderer left out).
    QList<NaloRenderer*> renderers() const;
    bool hasActiveRenderer() const;
    bool contains(NaloDocument* document) const { return m_renderers.count(document) != 0; }
    // Takes the document's renderer out: selection cleared and ended,
    // deactivated, dropped. Nothing for a document without entry.
    void removeRenderer(NaloDocument* document);
    void clear();

signals:
    void sigSelectBegin(int type);
    void sigSelectEnd();
    void sigRenderChanged(ModelDataType modelDataType);

private:
    NaloRenderer* createRenderer(NaloDocument* document);
    void forgetDocument(QObject* document);
    void drop(NaloRenderer* renderer);

    std::map<NaloDocument*, NaloRenderer*> m_renderers;
    IRendererHost* m_host = nullptr;
};
