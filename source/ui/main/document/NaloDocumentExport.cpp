// Export and save of a document's point cloud and meshes, export of a
// sub-project straight from its files, and the preview image of a
// sub-project.

#include "NaloDocument.h"

#include "IModelIOer.h"
#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"
#include "LogRecord.h"
#include "ModelFileSuffix.h"
#include "ModelSubProject.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <map>
#include <string>
#include <utility>

namespace {

// Code of a save that got no file path.
constexpr int kSaveEmptyPath = 0x3020000;

// Logged by both disk exports when their arguments are rejected, before anything is loaded or
// written.
const char* const kFromDiskFailed =
    "export model from disk failed : project node pointer is nullptr or save file full path is empty";

// The JPEG that goes with a textured mesh written to path: in the same
// folder, named after the mesh file.
QString texturePathFor(const QString& path)
{
    // completeBaseName() drops only the last suffix, so "/out/part.v2.obj" gives
    // "/out/part.v2.jpg". With baseName() it would be "/out/part.jpg", which "/out/part.v1.obj"
    // would claim as well.
    const QFileInfo info(path);
    return info.path() + "/" + info.completeBaseName() + ".jpg";
}

// Copies the texture image to target, replacing a file already there.
// True when target then holds a complete copy (also when source already is
// target).
bool copyTextureImage(const QString& source, const QString& target)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    // isFile() is false for an empty path and for a folder too, so a sub-project without a picture
    // ends here.
    if (!sourceInfo.isFile()) {
        NL_ERROR << "texture image does not exist: " << source;
        return false;
    }
    // Canonical paths resolve links and "..", so two spellings of one file compare equal. They are
    // empty for a file that does not exist, which is why the target's existence is tested first.
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath()) {
        return true; // nothing to copy; removing the target would lose the source
    }
    // QFile::copy() never overwrites, so an old target has to go first. From here on a failure
    // leaves neither the old image nor a new one at target.
    if (targetInfo.exists() && !QFile::remove(target)) {
        NL_ERROR << "cannot replace texture image: " << target;
        return false;
    }
    if (!QFile::copy(source, target)) {
        NL_ERROR << "copy texture image failed: " << source << " -> " << target;
        return false;
    }
    // A new QFileInfo is needed because targetInfo was made before the copy and may hold cached
    // values. Only the sizes are compared, not the contents.
    if (QFileInfo(target).size() != sourceInfo.size()) {
        NL_ERROR << "texture image copy is incomplete: " << target;
        // A truncated image must not stay behind, where it would look like a finished export.
        QFile::remove(target);
        return false;
    }
    return true;
}

// False only when the sub-project's scan mode is exactly "2" (such scans
// keep their coordinates on export).
bool moveToOriginFor(const std::shared_ptr<nl::ProjectNode>& node)
{
    std::string mode;
    // getProperty() answers 0 when it delivered a value. No node, or a node without a scan mode,
    // counts as "move", the same as a mode other than "2".
    if (!node || node->getProperty(nl::PropertyId::ScanMode, mode) != 0) {
        return true;
    }
    return mode != "2";
}

// Loads the scan sub-project into a scan facade of its own (never the scan
// workflow's, which may be scanning). None when the load fails. Properties
// the node does not answer are left out; the engine then uses its defaults.
std::shared_ptr<nl::IScan> loadScanForExport(const std::shared_ptr<nl::ScanSubProject>& sub)
{
    const std::string folder = sub->directory();
    // Pairs the engine's parameter name with the project property that feeds it. The two do not
    // always match in wording: "scan_texture" is filled from ColorType and "scanner_name" from
    // ScannerSn, so a new entry has to be looked up on both sides.
    static const std::pair<const char*, int> kKeys[] = {
        {"scan_mode", nl::PropertyId::ScanMode},       {"scan_object", nl::PropertyId::ScanObject},
        {"scan_texture", nl::PropertyId::ColorType},   {"depth_scale", nl::PropertyId::DepthScale},
        {"depth_width", nl::PropertyId::DepthWidth},   {"depth_height", nl::PropertyId::DepthHeight},
        {"ir_width", nl::PropertyId::IrWidth},         {"ir_height", nl::PropertyId::IrHeight},
        {"scan_step", nl::PropertyId::ScanStep},       {"scanner_name", nl::PropertyId::ScannerSn},
        {"param_index", nl::PropertyId::ParamIndex},
    };
    std::map<std::string, std::string> params;
    // The folder comes from the sub-project itself, not from a property, so it is set outside the
    // loop and is present even when no property answers.
    params["param_path"] = folder;
    for (const auto& key : kKeys) {
        std::string value;
        if (sub->getProperty(key.second, value) == 0) {
            // Only answered properties get an entry. An empty string stored for a missing one
            // would reach the engine as a value and hide its default.
            params[key.first] = value;
        } else {
            NL_WARN << "scan sub-project has no property " << key.first;
        }
    }
    std::shared_ptr<nl::IScan> scan = nl::createScan();
    // A zero code is the only success. On failure the half-loaded facade is dropped with the
    // shared pointer, and both disk exports stop on the null result.
    if (!scan || scan->loadSubProject(folder, params, false) != 0) {
        return nullptr;
    }
    return scan;
}

// The textured export of a loaded scan sub-project (shared by both disk
// exports). textureOut is the image written next to the mesh, or empty when
// the sub-project names none.
bool exportScanTextureMesh(const std::shared_ptr<nl::IModelIOer>& ioer, const std::shared_ptr<nl::IScan>& scan,
                           const std::shared_ptr<nl::ScanSubProject>& sub, const QString& path, int format,
                           bool moveToOrigin, QString& textureOut)
{
    // The step is used only in the log lines; the mesh is the final one at every step.
    const int step = sub->scanStep();
    std::shared_ptr<DIZ::TriMesh> mesh = scan->getFinalMesh();
    // Checked before the image is touched, so a sub-project without a mesh leaves no stray picture
    // in the export folder.
    if (!mesh || mesh->IsEmpty()) {
        NL_ERROR << "load scan project error, get texture Mesh return null. step: " << step;
        return false;
    }
    const QString picture = QString::fromStdString(sub->textureImagePath());
    QString reference;
    // Cleared first so that a path left in the caller's variable by an earlier export is not taken
    // for this one's image.
    textureOut.clear();
    if (picture.isEmpty()) {
        // No image to go with the mesh: write it without a texture reference.
        NL_ERROR << "load scan project error, getTexturePicturePath return empty. step: " << step;
    } else {
        const QString target = texturePathFor(path);
        // The image goes first: if it cannot be copied, no mesh is written that would refer to a
        // missing file.
        if (!copyTextureImage(picture, target)) {
            return false;
        }
        textureOut = target;
        // The reference is a bare file name, not a full path, so mesh and image can be moved
        // together. For "/out/part.obj" the image is "/out/part.jpg" and the reference "part.jpg".
        reference = QFileInfo(path).completeBaseName() + ".jpg";
    }
    // An empty reference stands for a mesh without texture. The writer's code is reduced to a bool
    // here; the exact cause is not passed on.
    return NaloDocument::exportTriMeshFile(ioer, mesh, path, format, reference, moveToOrigin) == nl::SUCCESS;
}

// The model writer of a document export; null (with the log line) when it
// cannot be made.
std::shared_ptr<nl::IModelIOer> createExporter()
{
    std::shared_ptr<nl::IModelIOer> ioer = nl::createModelIOer();
    if (!ioer) {
        NL_ERROR << "creat model export pointer failed";
    }
    return ioer;
}

} // namespace

// ---- Exports of the open document -----------------------------------------

bool NaloDocument::exportModel(ModelDataType type, QString path)
{
    NL_INFO << "export scan model";
    if (path.isEmpty()) {
        return false;
    }
    // The switch works on the numeric value: 1 is the point cloud, 2 the plain mesh, 3 the
    // textured mesh. exportModelFromDisk uses the same numbers for its type argument, so the two
    // have to change together.
    switch (static_cast<int>(type)) {
    case 1:
        return exportPointCloud(path);
    case 2:
        return exportTriMesh(path);
    case 3: {
        // The image path is of no use to this caller and is dropped; exportTextureMesh is the one
        // to call when it is needed.
        QString texture;
        return exportTextureMesh(path, texture);
    }
    default:
        NL_ERROR << "export data type is not support";
        return false;
    }
}

// The negation of moveToOriginFor for the open sub-project. The exports below negate it again to
// get their moveToOrigin argument, so a document without a project node has its models moved.
bool NaloDocument::exportKeepsCoordinates() const
{
    return !moveToOriginFor(projectNode());
}

// Takes the cloud now held by the document, edits included, and leaves the optional move and the
// writing to exportPointCloudFile. The document's undo state is not touched: an export is not a
// save.
bool NaloDocument::exportPointCloud(QString path)
{
    if (path.isEmpty()) {
        return false;
    }
    std::shared_ptr<nl::IModelIOer> ioer = createExporter();
    if (!ioer) {
        return false;
    }
    std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    if (!cloud) {
        NL_ERROR << "pointcloud data is null";
        return false;
    }
    // The file suffix alone chooses the format; the path is passed on unchanged.
    return exportPointCloudFile(ioer, cloud, path, suffixToFormat(path), !exportKeepsCoordinates()) == nl::SUCCESS;
}

// Works like exportPointCloud, but on the plain mesh. The textured mesh is a separate object with
// an export of its own.
bool NaloDocument::exportTriMesh(QString path)
{
    if (path.isEmpty()) {
        return false;
    }
    std::shared_ptr<nl::IModelIOer> ioer = createExporter();
    if (!ioer) {
        return false;
    }
    std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!mesh) {
        NL_ERROR << "trimesh data is null";
        return false;
    }
    // The empty string is the texture reference: this export names no image even if the document
    // has one.
    return exportTriMeshFile(ioer, mesh, path, suffixToFormat(path), QString(), !exportKeepsCoordinates()) ==
           nl::SUCCESS;
}

// Writes two files, the image and then the mesh that refers to it. texturePathOut is meaningful
// only when the result is true, since it is filled in before the copy is tried.
bool NaloDocument::exportTextureMesh(QString path, QString& texturePathOut)
{
    if (path.isEmpty()) {
        return false;
    }
    std::shared_ptr<nl::IModelIOer> ioer = createExporter();
    if (!ioer) {
        return false;
    }
    std::string texture;
    // One call delivers the mesh and, through texture, the path of its picture, so the two belong
    // together.
    std::shared_ptr<DIZ::TriMesh> mesh = texturedMesh(texture);
    if (!mesh) {
        NL_ERROR << "mesh texture data is null";
        return false;
    }
    const QString name = QFileInfo(path).completeBaseName();
    texturePathOut = texturePathFor(path);
    // Unlike the disk export, an empty picture path is a failure here: copyTextureImage finds no
    // such file and no mesh is written.
    if (!copyTextureImage(QString::fromStdString(texture), texturePathOut)) {
        return false;
    }
    // The reference is relative to the mesh file: "/out/part.obj" refers to "./part.jpg". It has
    // to stay in step with texturePathFor, which builds the name of the copied file from the same
    // base name.
    return exportTriMeshFile(ioer, mesh, path, suffixToFormat(path), "./" + name + ".jpg", !exportKeepsCoordinates()) ==
           nl::SUCCESS;
}

// ---- Exports straight from a sub-project's files --------------------------

bool NaloDocument::exportModelFromDisk(std::shared_ptr<nl::ProjectNode> node, int type, QString path)
{
    // Both arguments are tested before any loading. The remaining failures are told apart only by
    // the log, if at all, since the result is a bool.
    if (!node || path.isEmpty()) {
        NL_ERROR << kFromDiskFailed;
        return false;
    }
    const int format = suffixToFormat(path);
    std::shared_ptr<nl::IModelIOer> ioer = nl::createModelIOer();
    int code = nl::FAILED;

    // Node type 3 is a model sub-project, whose cloud and mesh lie in files that are imported
    // directly. Type 2 is a scan sub-project, which has to be loaded through the scan engine
    // below.
    if (node->type() == 3) {
        auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node);
        // The cast guards against a node whose type number and class disagree. A model sub-project
        // offers only the cloud (1) and the plain mesh (2) here, not the textured mesh (3).
        if (!model || (type != 1 && type != 2)) {
            return false;
        }
        const std::string file = type == 1 ? model->pointCloudPath() : model->meshPath();
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texture;
        const int imported = ioer->import(file, cloud, mesh, texture);
        // A texture that could not be read does no harm: the geometry is there, and neither export
        // below uses the texture.
        if (imported != nl::SUCCESS && imported != nl::TEXTURE_READ_FAILED) {
            return false;
        }
        // A file that held the other kind of object writes nothing: failure.
        if (type == 1 && cloud) {
            // Model sub-projects are always moved to the origin; the scan mode is not asked for
            // them.
            code = exportPointCloudFile(ioer, cloud, path, format, true);
        } else if (type == 2 && mesh) {
            code = exportTriMeshFile(ioer, mesh, path, format, QString(), true);
        }
        // code starts as FAILED and changes only when a writer ran, so an import that gave the
        // wrong kind of object ends as false.
        return code == nl::SUCCESS;
    }

    if (node->type() != 2) {
        return false;
    }
    auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    if (!sub) {
        return false;
    }
    // The load works on the sub-project's folder, so the result reflects what was saved there and
    // not unsaved edits of an open document.
    std::shared_ptr<nl::IScan> scan = loadScanForExport(sub);
    if (!scan) {
        return false;
    }
    // Read from the node's own property, not through exportKeepsCoordinates, because the exported
    // node need not be the one that is open.
    const bool moveToOrigin = moveToOriginFor(node);
    const int step = sub->scanStep();
    switch (type) {
    case 1: {
        std::shared_ptr<DIZ::PointCloud> cloud = scan->getFinalPointCloud();
        if (!cloud || cloud->IsEmpty()) {
            NL_ERROR << "load scan project error, getFinalPointCloud return null. step: ";
            return false;
        }
        code = exportPointCloudFile(ioer, cloud, path, format, moveToOrigin);
        break;
    }
    case 2: {
        // At step 4 the plain mesh export takes the colour mesh, at other steps the final mesh.
        // The textured export in case 3 does not make this choice.
        std::shared_ptr<DIZ::TriMesh> mesh = step == 4 ? scan->getColorMesh() : scan->getFinalMesh();
        if (!mesh || mesh->IsEmpty()) {
            NL_ERROR << "load scan project error, getFinalMesh return null. step: " << step;
            return false;
        }
        code = exportTriMeshFile(ioer, mesh, path, format, QString(), moveToOrigin);
        break;
    }
    case 3: {
        QString texture;
        // Returns at once because the helper has already turned the writer's code into a bool;
        // code would still be FAILED here.
        return exportScanTextureMesh(ioer, scan, sub, path, format, moveToOrigin, texture);
    }
    default:
        return false;
    }
    return code == nl::SUCCESS;
}

// The textured case of exportModelFromDisk for callers that need the image path. Both go through
// exportScanTextureMesh and so write the same files; only scan sub-projects are accepted.
bool NaloDocument::exportTextureMeshFromDisk(std::shared_ptr<nl::ProjectNode> node, QString path,
                                             QString& texturePathOut)
{
    // Casting a null pointer simply gives null, so the cast may stand before the check of node.
    // The check itself tests node before it asks for the type.
    auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    if (!node || path.isEmpty() || node->type() != 2 || !sub) {
        NL_ERROR << kFromDiskFailed;
        return false;
    }
    std::shared_ptr<nl::IModelIOer> ioer = nl::createModelIOer();
    std::shared_ptr<nl::IScan> scan = loadScanForExport(sub);
    if (!scan) {
        return false;
    }
    return exportScanTextureMesh(ioer, scan, sub, path, suffixToFormat(path), moveToOriginFor(node),
                                 texturePathOut);
}

// ---- File writers -----------------------------------------------------------

int NaloDocument::exportPointCloudFile(std::shared_ptr<nl::IModelIOer> ioer, std::shared_ptr<DIZ::PointCloud> cloud,
                                       QString path, int format, bool moveToOrigin)
{
    if (!ioer || !cloud) {
        return nl::FAILED;
    }
    std::shared_ptr<DIZ::PointCloud> target = cloud;
    // An empty cloud skips the move and goes to the writer as it is, so the writer's code decides
    // the outcome.
    if (moveToOrigin && !cloud->IsEmpty()) {
        // A moved copy: the caller's cloud may be shown or edited meanwhile.
        target = std::make_shared<DIZ::PointCloud>(*cloud);
        const int moved =
            nl::createPointCloudHandler()->moveBottomCenterTo(target, DIZ::Vector3(0.0, 0.0, 0.0));
        // The handler's own code is returned, not a general failure, and no file is written: a
        // cloud at the wrong place would look like a good export.
        if (moved != nl::SUCCESS) {
            NL_ERROR << "move point cloud to origin failed: " << moved;
            return moved;
        }
    }
    return ioer->exportPointCloud(target, path.toStdString(), format);
}

// The mesh counterpart of exportPointCloudFile, used by the document exports and the disk exports
// alike. Needs no open document: all input comes as arguments. An empty textureReference means
// that no image goes with the mesh.
int NaloDocument::exportTriMeshFile(std::shared_ptr<nl::IModelIOer> ioer, std::shared_ptr<DIZ::TriMesh> mesh,
                                    QString path, int format, QString textureReference, bool moveToOrigin)
{
    if (!ioer || !mesh) {
        return nl::FAILED;
    }
    std::shared_ptr<DIZ::TriMesh> target = mesh;
    if (moveToOrigin && !mesh->IsEmpty()) {
        // The move changes the vertices in place. On the shared mesh it would shift the model the
        // document shows and the one its undo steps hold, hence the copy.
        target = std::make_shared<DIZ::TriMesh>(*mesh);
        const int moved = nl::createTriMeshHandler()->moveBottomCenterTo(target, DIZ::Vector3(0.0, 0.0, 0.0));
        if (moved != nl::SUCCESS) {
            NL_ERROR << "move mesh to origin failed: " << moved;
            return moved;
        }
    }
    return ioer->exportTriMesh(target, path.toStdString(), format, textureReference.toStdString());
}

// Shared by the exports and by saveTriMesh, so that one suffix means one format in all of them.
// savePointCloud makes its own, narrower choice.
int NaloDocument::suffixToFormat(QString path)
{
    return nl::modelFileSuffixFromPath(path.toStdString());
}

// ---- Saving into the sub-project ------------------------------------------

int NaloDocument::saveTriMesh(QString path, QString texturePath)
{
    if (path.isEmpty()) {
        NL_WARN << "save model, mesh file path is empty";
        return kSaveEmptyPath;
    }
    bool clean = false;
    // The undo stack is read and changed on the document thread, since a save may run on another
    // one. clean is captured by reference, so this relies on the call returning only after the
    // lambda has run.
    runOnDocumentThread([this, &clean] { clean = m_meshUndoStack->isClean(); });
    // A clean stack means the mesh equals the saved one; the file is left alone and the save
    // counts as done.
    if (clean) {
        return nl::SUCCESS;
    }
    NL_INFO << "mesh change, save to : " << path;
    std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!mesh) {
        return nl::SUCCESS;
    }
    // Calls the writer directly and not exportTriMeshFile: a saved mesh has to keep its
    // coordinates, so it is never moved to the origin.
    const int code = nl::createModelIOer()->exportTriMesh(mesh, path.toStdString(), suffixToFormat(path),
                                                           texturePath.toStdString());
    if (code == nl::SUCCESS) {
        // Clearing makes the stack clean, so the next save without an edit writes nothing. It also
        // ends undo across the save. After a failed write the stack is kept, and the save can be
        // tried again.
        runOnDocumentThread([this] { m_meshUndoStack->clear(); });
    }
    return code;
}

int NaloDocument::savePointCloud(QString path)
{
    if (path.isEmpty()) {
        NL_WARN << "save model, point cloud file path is empty";
        return kSaveEmptyPath;
    }
    bool untouched = false;
    runOnDocumentThread([this, &untouched] {
        // Stricter than the test in saveTriMesh. count() includes undone commands: after one edit
        // and its undo the stack is clean, but the count is 1, and the cloud is written again.
        // Only a stack without commands skips the save.
        untouched = m_pointCloudUndoStack->isClean() && m_pointCloudUndoStack->count() == 0;
    });
    if (untouched) {
        return nl::SUCCESS;
    }
    NL_INFO << "point clound change, save to : " << path;
    std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    if (!cloud) {
        return nl::SUCCESS;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Only ply and obj are accepted for a saved cloud, in upper or lower case ("scan.PLY" passes).
    // The suffix is mapped here and not by suffixToFormat, so that other model formats are refused
    // before the writer runs.
    int format = -1;
    if (suffix == "ply") {
        format = nl::SUFFIX_PLY;
    } else if (suffix == "obj") {
        format = nl::SUFFIX_OBJ;
    } else {
        // Nothing written: the edits stay on the stack.
        NL_ERROR << "save point cloud, unsupported file suffix: " << path;
        return nl::UNKNOWN_FILE_SUFFIX;
    }
    const int code = nl::createModelIOer()->exportPointCloud(cloud, path.toStdString(), format);
    if (code == nl::SUCCESS) {
        // Done only after a successful write. With the commands gone the count is 0, which is what
        // the test at the top needs to skip the next save.
        runOnDocumentThread([this] { m_pointCloudUndoStack->clear(); });
    }
    return code;
}

// Hands an image already on disk to the open sub-project as its thumbnail. The capture itself has
// to be finished before this is called.
bool NaloDocument::saveScreenCapture(QString imagePath)
{
    NL_INFO << "screen capture file path: " << imagePath;
    std::shared_ptr<nl::ProjectNode> node = projectNode();
    if (!node || imagePath.isEmpty()) {
        NL_ERROR << "save screen capture failed : project node pointer is nullptr or screen capture file path is "
                    "empty";
        return false;
    }
    if (!QFileInfo(imagePath).isFile()) {
        NL_ERROR << "screen capture file is not exist!";
        return false;
    }
    const int type = node->type();
    // Node types 2, 4 and 5 share the scan sub-project class, while type 3 has its own. A node of
    // another type, or one whose cast gives null, is left as it is, and the answer is still true.
    if (type == 3) {
        if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
            model->setThumbnail(imagePath.toStdString());
        }
    } else if (type == 2 || type == 4 || type == 5) {
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
            scan->setThumbnail(imagePath.toStdString());
        }
    }
    return true;
}
