#pragma once

#include "PanelExportRules.h"

#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

class NaloDocument;
class QObject;

namespace nl {
class ProjectNode;
} // namespace nl

// What a model export writes from: an open document (its data as it is
// now, unsaved edits included) or, for a sub-project whose document is
// closed, the sub-project's files. Made and asked on the GUI thread. The
// writer it hands out runs on the export's worker while the modal progress
// dialog keeps the document open, and writes the document's own data: no
// copy of a cloud or mesh is made here.
class ModelExportSource
{
public:
    // The open document (the edit panel's current document).
    explicit ModelExportSource(NaloDocument* document);
    // A project panel row: the node's open document (null when it is
    // closed; the node's files are then written).
    ModelExportSource(std::shared_ptr<nl::ProjectNode> node, NaloDocument* openDocument);

    // The name the proposed file names start with: the node's.
    QString name() const;
    // False once the document it was made with has been closed, and for a
    // source of neither document nor node.
    bool isAvailable() const;
    // What an export all writes.
    panelexport::Plan plan() const;
    // The bytes the files of plan take in the format of suffix, estimated
    // from the counts of the data (the texture image's own size added).
    quint64 bytesToWrite(const panelexport::Plan& plan, const QString& suffix) const;

    // Writes the models on the worker: plain pointers taken on the GUI
    // thread, so that the worker reads nothing the GUI thread changes.
    struct Writer
    {
        NaloDocument* document = nullptr;
        std::shared_ptr<nl::ProjectNode> node;

        // One kind to path; image receives the texture image written with
        // a textured mesh (empty when there is none).
        bool write(panelexport::Kind kind, const QString& path, QString& image) const;
    };
    Writer writer() const;

private:
    std::shared_ptr<nl::ProjectNode> m_node;
    NaloDocument* m_document = nullptr;
    QPointer<QObject> m_documentAlive;
};
