/*
 * Holds the decisions behind an export: default and non-clashing file names, which parts of a
 * model to write, the tally of results and the disk space needed. The file system is reached just
 * through the exists and isDir functions passed in, so the rules run without touching a disk.
 * Paths are split at "/" alone, so callers must pass them with that separator.
 */
#include "PanelExportRules.h"

#include "NameRules.h"

namespace panelexport {

// Leading dots and spaces and trailing white space go after the refused characters, since removing
// those can expose them. " ..a.b " becomes "a.b"; a name with nothing left becomes "model".
QString safeFileStem(const QString& nodeName)
{
    QString stem;
    for (const QChar c : nodeName) {
        if (!namerules::isRefusedCharacter(c) && c.category() != QChar::Other_Control) {
            stem.append(c);
        }
    }
    int first = 0;
    while (first < stem.size() && (stem[first] == QLatin1Char('.') || stem[first].isSpace())) {
        ++first;
    }
    stem = stem.mid(first).trimmed();
    return stem.isEmpty() ? QStringLiteral("model") : stem;
}

QString defaultPath(const QString& lastExportDir, const QString& nodeName, const QString& suffix)
{
    const QString name = safeFileStem(nodeName) + suffix;
    if (lastExportDir.isEmpty()) {
        return name;
    }
    return lastExportDir.endsWith(QLatin1Char('/')) ? lastExportDir + name : lastExportDir + QLatin1Char('/') + name;
}

// Keeps the final "/", so folderOf plus fileNameOf gives the path back; empty when the path has no
// "/".
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/a/part.stl" gives "/a/part_pc.stl", "/a/part_mesh.stl" and "/a/part_tex.stl". If one of them
// exists, all three move on to the same counter, as in "part_pc(1).stl", so a set stays
// recognisable. The loop ends once exists denies all three.
AllNames exportAllNames(const QString& chosenPath, const std::function<bool(const QString&)>& exists)
{
    const QString name = fileNameOf(chosenPath);
    // Searched in the file name, so a dot in a folder name is not taken for a suffix.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = chosenPath;
    QString suffix = QStringLiteral(".ply");
    if (dot >= 0 && dot + 1 < name.size()) {
        suffix = name.mid(dot);
        base.chop(suffix.size());
    } else if (dot >= 0) {
        base.chop(1); // a name ending in "." has no suffix
    }

    AllNames names{base + QStringLiteral("_pc") + suffix, base + QStringLiteral("_mesh") + suffix,
                   base + QStringLiteral("_tex") + suffix};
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

// For a scan the step decides: step 3 plans point cloud and mesh but no texture. A model needs its
// mesh flag to be found; then the point cloud is planned, and the mesh if the flag is a non-zero
// integer. Other kinds get the plan as constructed.
Plan planFromDisk(int nodeKind, int scanStep, bool meshFlagFound, const std::string& meshFlagText)
{
    Plan plan;
    if (nodeKind == 2) {
        plan.pointCloud = scanStep >= 2;
        plan.mesh = scanStep > 2;
        plan.texture = scanStep > 3;
    } else if (nodeKind == 3 && meshFlagFound) {
        bool ok = false;
        const int flag = QString::fromStdString(meshFlagText).trimmed().toInt(&ok, 10);
        plan.pointCloud = true;
        plan.mesh = ok && flag != 0;
    }
    return plan;
}

// A failed attempt counts in both attempted and failed, and its paths are dropped.
void Outcome::record(bool ok, const QStringList& paths)
{
    ++attempted;
    if (ok) {
        written << paths;
    } else {
        ++failed;
    }
}

// Finds the nearest folder that exists, as the chosen one may not be there yet: for "/a/b/x.ply"
// it tries "/a/b/", "/a/", then "/". Empty when none does.
QString spaceCheckFolder(const QString& chosenPath, const std::function<bool(const QString&)>& isDir)
{
    QString folder = folderOf(chosenPath);
    while (!folder.isEmpty()) {
        if (isDir(folder)) {
            return folder;
        }
        // One level up: drop the last component and keep its "/".
        QString up = folder;
        up.chop(1);
        const QString parent = folderOf(up);
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return QString();
}

// 1000 vertices and 2000 triangles give 48000 + 32000 = 80000 bytes in binary, 128000 + 128000 =
// 256000 as text. The suffix includes its dot, and negative counts are taken as 0.
quint64 estimatedModelBytes(qint64 vertices, qint64 triangles, const QString& suffix)
{
    const QString s = suffix.toLower();
    const bool text = s == QLatin1String(".obj") || s == QLatin1String(".asc");
    // Binary: position, normal, colour and texture coordinates with room to
    // spare; text: the same written as decimals.
    const quint64 perVertex = text ? 128 : 48;
    const quint64 perTriangle = text ? 64 : 16;
    const quint64 v = vertices > 0 ? static_cast<quint64>(vertices) : 0;
    const quint64 t = triangles > 0 ? static_cast<quint64>(triangles) : 0;
    return v * perVertex + t * perTriangle;
}

// A negative free size does not count as short; the sign is tested before the cast to unsigned.
bool isShortOfSpace(qint64 freeBytes, quint64 neededBytes)
{
    return freeBytes >= 0 && static_cast<quint64>(freeBytes) < neededBytes;
}

} // namespace panelexport
