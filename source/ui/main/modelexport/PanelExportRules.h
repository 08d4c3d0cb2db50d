#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <string>

// What the model exports of the edit panel and the project panel name,
// write and check, as plain functions of the node, the chosen path and what
// exists on disk.
namespace panelexport {

// The kinds of model a single export writes.
enum class Kind
{
    PointCloud,
    Mesh,
    Texture,
};

// What a single export offers: the suffix of the proposed file name
// ("_pc.ply", "_mesh.ply", "_tex.ply") and the filter list of the save
// dialog.
QString defaultSuffix(Kind kind);
QString filter(Kind kind);
// The same for an export all: ".ply" and "ply (*.ply);;obj (*.obj)".
QString allDefaultSuffix();
QString allFilter();

// The node name as one file-name component: refused characters
// (\ / : * ? " < > |) and control characters dropped, leading dots and
// spaces trimmed; "model" when nothing is left.
QString safeFileStem(const QString& nodeName);

// The path the save dialog proposes: the last export folder (when one is
// known), then the node's name as one safe name with the suffix
// ("_pc.ply", ".ply", ...), a name that cannot leave that folder.
QString defaultPath(const QString& lastExportDir, const QString& nodeName, const QString& suffix);

// The path up to and including its last "/" (empty without one), and what
// follows it.
QString folderOf(const QString& path);
QString fileNameOf(const QString& path);
// What the box after a successful export says: the folder written to and,
// one a line below it, the names of the files written there (translated,
// context "ModelExport"). The folder is shown as given, in native
// separators.
QString exportedMessage(const QString& folder, const QStringList& fileNames);

// The suffix of the path's file name with its dot (".obj"): the text from
// its last "."; ".ply", the writers' own choice, when it has none.
QString suffixOf(const QString& path);

// The three files of an export all, named from the chosen path: base +
// "_pc", "_mesh" and "_tex" + suffix, where the suffix is that of the
// chosen file name (".ply" when it has none). While any of the three
// exists, one shared counter n = 1, 2, ... gives "_pc(n)", "_mesh(n)" and
// "_tex(n)". The chosen path itself is never one of them.
struct AllNames
{
    QString pointCloud;
    QString mesh;
    QString texture;
};
AllNames exportAllNames(const QString& chosenPath, const std::function<bool(const QString&)>& exists);

// Which of the three models an export all writes.
struct Plan
{
    bool pointCloud = false;
    bool mesh = false;
    bool texture = false;

    bool isEmpty() const { return !pointCloud && !mesh && !texture; }
    bool operator==(const Plan& o) const
    {
        return pointCloud == o.pointCloud && mesh == o.mesh && texture == o.texture;
    }
};

// From an open document: what it holds.
Plan planForDocument(bool hasPointCloud, bool hasTriMesh, bool hasTexturedMesh);
// A single export: its one kind.
Plan planOf(Kind kind);

// From the files of a closed sub-project. A scan (kind 2) by its step: the
// point cloud from 2, the mesh from 3, the textured mesh at 4. A model
// (kind 3) by its mesh flag (decimal text, not a number counts as 0): the
// point cloud, and the mesh too when the flag is not 0; nothing without the
// flag. Any other kind: nothing.
Plan planFromDisk(int nodeKind, int scanStep, bool meshFlagFound, const std::string& meshFlagText);

// What an export all wrote: every attempted file, and the written ones in
// order (a textured mesh lists its image after it). It succeeded only when
// something was attempted and nothing failed.
struct Outcome
{
    int attempted = 0;
    int failed = 0;
    QStringList written;

    void record(bool ok, const QStringList& paths);
    bool succeeded() const { return attempted > 0 && failed == 0; }
};

// A generous estimate of the bytes a model file takes: per vertex and per
// triangle, more for a text format (".obj", ".asc") than for a binary one.
quint64 estimatedModelBytes(qint64 vertices, qint64 triangles, const QString& suffix);

// Too little room: fewer free bytes than needed (unknown free space, -1,
// is left for the writers to report).
bool isShortOfSpace(qint64 freeBytes, quint64 neededBytes);

} // namespace panelexport
