/*
 * Turns node names, chosen paths, counts and flags into file names, plans and size estimates,
 * without writing a file itself. Before the save dialog, defaultPath cleans the node name and
 * joins it to the last folder; after it, exportAllNames splits the chosen path into base and
 * suffix and derives three names that do not exist yet. A Plan says which kinds to write, and an
 * Outcome collects what came of them. Paths are split at "/" only, so callers must pass Qt's
 * separators.
 */
#include "PanelExportRules.h"

#include "NameRules.h"
#include "UtilConfine.h"

#include <QCoreApplication>
#include <QDir>

#include <string>

namespace panelexport {

QString defaultSuffix(Kind kind)
{
    switch (kind) {
    case Kind::PointCloud:
        return QStringLiteral("_pc.ply");
    case Kind::Mesh:
        return QStringLiteral("_mesh.ply");
    case Kind::Texture:
        return QStringLiteral("_tex.ply");
    }
    return QString();
}

QString filter(Kind kind)
{
    switch (kind) {
    case Kind::PointCloud:
        return QStringLiteral("ply (*.ply);;obj (*.obj);;asc (*.asc)");
    case Kind::Mesh:
        return QStringLiteral("ply (*.ply);;obj (*.obj);;stl (*.stl);;fbx (*.fbx);;gltf (*.gltf);;3mf (*.3mf)");
    case Kind::Texture:
        return QStringLiteral("ply (*.ply);;obj (*.obj);;fbx (*.fbx);;gltf (*.gltf)");
    }
    return QString();
}

QString allDefaultSuffix()
{
    return QStringLiteral(".ply");
}

QString allFilter()
{
    return QStringLiteral("ply (*.ply);;obj (*.obj)");
}

QString safeFileStem(const QString& nodeName)
{
    QString stem;
    // Refused characters go before the leading dots are trimmed, because dropping them can bring
    // dots to the front: "/..cup" becomes "..cup" and then "cup".
    for (const QChar c : nodeName) {
        if (!namerules::isRefusedCharacter(c) && c.category() != QChar::Other_Control) {
            stem.append(c);
        }
    }
    int first = 0;
    while (first < stem.size() && (stem[first] == QLatin1Char('.') || stem[first].isSpace())) {
        ++first;
    }
    // The end loses white space only; a dot at the end stays, and the suffix follows it.
    stem = stem.mid(first).trimmed();
    return stem.isEmpty() ? QStringLiteral("model") : stem;
}

QString defaultPath(const QString& lastExportDir, const QString& nodeName, const QString& suffix)
{
    const QString name = safeFileStem(nodeName) + suffix;
    if (lastExportDir.isEmpty()) {
        return name;
    }
    // The name stays one component inside the folder; were it ever refused,
    // the dialog proposes the bare name rather than a path elsewhere.
    std::string confined;
    // Only the verdict matters here; the proposed path is built below from the unconverted
    // strings, and confined is not used.
    if (!util::confinePath(lastExportDir.toStdString(), name.toStdString(), confined)) {
        return name;
    }
    return lastExportDir.endsWith(QLatin1Char('/')) ? lastExportDir + name : lastExportDir + QLatin1Char('/') + name;
}

QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString exportedMessage(const QString& folder, const QStringList& fileNames)
{
    // Both values go into one arg call, which replaces them in a single pass, so a folder name
    // containing "%2" is not filled with the file list.
    return QCoreApplication::translate("ModelExport", "已导出到 %1\n%2")
        .arg(QDir::toNativeSeparators(folder), fileNames.join(QLatin1Char('\n')));
}

QString suffixOf(const QString& path)
{
    // The dot is sought in the file name alone, so "v1.2/cup" gives ".ply" and not ".2/cup".
    const QString name = fileNameOf(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot + 1 < name.size() ? name.mid(dot) : QStringLiteral(".ply");
}

AllNames exportAllNames(const QString& chosenPath, const std::function<bool(const QString&)>& exists)
{
    const QString name = fileNameOf(chosenPath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = suffixOf(chosenPath);
    QString base = chosenPath;
    // Only a suffix really present is cut off. "out/cup.obj" gives the base "out/cup", whereas the
    // ".ply" that suffixOf supplies for "out/cup" is not in the path and must not be chopped from
    // it.
    if (dot >= 0 && dot + 1 < name.size()) {
        base.chop(suffix.size());
    } else if (dot >= 0) {
        base.chop(1); // a name ending in "." has no suffix
    }

    AllNames names{base + QStringLiteral("_pc") + suffix, base + QStringLiteral("_mesh") + suffix,
                   base + QStringLiteral("_tex") + suffix};
    // One name in use moves all three on together: if only "out/cup_mesh.obj" exists, the result
    // is "cup_pc(1).obj", "cup_mesh(1).obj" and "cup_tex(1).obj". Kinds that will not be written
    // count too, and the loop ends only when exists denies all three.
    for (int n = 1; exists(names.pointCloud) || exists(names.mesh) || exists(names.texture); ++n) {
        const QString counter = QStringLiteral("(%1)").arg(n);
        names =
            AllNames{base + QStringLiteral("_pc") + counter + suffix, base + QStringLiteral("_mesh") + counter + suffix,
                     base + QStringLiteral("_tex") + counter + suffix};
    }
    return names;
}

Plan planForDocument(bool hasPointCloud, bool hasTriMesh, bool hasTexturedMesh)
{
    Plan plan;
    plan.pointCloud = hasPointCloud;
    plan.mesh = hasTriMesh;
    plan.texture = hasTexturedMesh;
    return plan;
}

Plan planOf(Kind kind)
{
    Plan plan;
    plan.pointCloud = kind == Kind::PointCloud;
    plan.mesh = kind == Kind::Mesh;
    plan.texture = kind == Kind::Texture;
    return plan;
}

Plan planFromDisk(int nodeKind, int scanStep, bool meshFlagFound, const std::string& meshFlagText)
{
    Plan plan;
    if (nodeKind == 2) {
        plan.pointCloud = scanStep >= 2;
        plan.mesh = scanStep > 2;
        plan.texture = scanStep > 3;
    } else if (nodeKind == 3 && meshFlagFound) {
        bool ok = false;
        // With the flag text "1" or " 2 " the mesh is planned; "0" and "abc" leave the point cloud
        // alone, the latter because ok is false.
        const int flag = QString::fromStdString(meshFlagText).trimmed().toInt(&ok, 10);
        plan.pointCloud = true;
        plan.mesh = ok && flag != 0;
    }
    return plan;
}

void Outcome::record(bool ok, const QStringList& paths)
{
    ++attempted;
    if (ok) {
        // The paths of a failed attempt are not recorded; it shows only in the counter.
        written << paths;
    } else {
        ++failed;
    }
}

quint64 estimatedModelBytes(qint64 vertices, qint64 triangles, const QString& suffix)
{
    // Lowered first, so ".OBJ" gets the text rates as well.
    const QString s = suffix.toLower();
    const bool text = s == QLatin1String(".obj") || s == QLatin1String(".asc");
    // Binary: position, normal, colour and texture coordinates with room to
    // spare; text: the same written as decimals.
    const quint64 perVertex = text ? 128 : 48;
    const quint64 perTriangle = text ? 64 : 16;
    // A negative count is taken as 0, since the cast would turn it into a huge number. With 1000
    // vertices and 2000 triangles the result is 80000 bytes for ".ply" and 256000 for ".obj".
    const quint64 v = vertices > 0 ? static_cast<quint64>(vertices) : 0;
    const quint64 t = triangles > 0 ? static_cast<quint64>(triangles) : 0;
    return v * perVertex + t * perTriangle;
}

bool isShortOfSpace(qint64 freeBytes, quint64 neededBytes)
{
    // The sign is tested before the cast, which would turn -1 into the largest value. Exactly as
    // many free bytes as needed is enough.
    return freeBytes >= 0 && static_cast<quint64>(freeBytes) < neededBytes;
}

} // namespace panelexport
