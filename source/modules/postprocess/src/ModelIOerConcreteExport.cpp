// Export of point clouds and meshes.

#include "ModelIOerConcrete.h"

#include "IModelExport.h"
#include "Logger.h"
#include "ModelIOerLog.h"
#include "ObjWriter.h"
#include "PlyWriter.h"
#include "PostProcessProgress.h"
#include "StlWriter.h"
#include "TextureReference.h"

namespace nl {

namespace {

// Point clouds and meshes both take their PLY options from here, so encoding and comment stay the
// same; point clouds pass an empty texture.
modelio::PlyWriteOptions plyOptions(const std::string& texture)
{
    modelio::PlyWriteOptions o;
    o.encoding = modelio::PlyEncoding::BinaryLittleEndian;
    o.comment = ModelIOerConcrete::kComment;
    o.textureFile = texture;
    return o;
}

// The texture reference for a PLY or OBJ model in directory (an image
// outside it is copied beside the model first).
std::string textureReference(const std::string& directory, const std::string& baseName,
                             const std::string& texturePath)
{
    std::string reference;
    std::string copied;
    // A failed copy is only logged. The reference goes back as prepareForExport left it, and the
    // caller still writes the model.
    if (!modelio::TextureReference::prepareForExport(directory, baseName, texturePath, reference, &copied)) {
        NL_MODELIOER_WARN << "texture " << texturePath << " could not be copied beside the model";
    } else if (!copied.empty()) {
        NL_MODELIOER_DEBUG << "texture copied to " << copied;
    }
    return reference;
}

} // namespace

NlResult ModelIOerConcrete::exportPointCloud(std::shared_ptr<DIZ::IPointCloud> cloud, const std::string& path,
                                             int suffix)
{
    const std::shared_ptr<IModelExport> exporter = getModelExportPtr();
    if (!cloud) {
        return FAILED;
    }
    // Null when the cloud is some other IPointCloud implementation. Only the ASC branch needs the
    // concrete type; PLY and OBJ write through the interface.
    const std::shared_ptr<DIZ::PointCloud> pc = std::dynamic_pointer_cast<DIZ::PointCloud>(cloud);
    std::string directory;
    std::string baseName;
    splitPath(path, directory, baseName);
    PostProcessProgress::instance().start(3, 2);

    bool ok = false;
    std::string error;
    // The case numbers are the ModelFileSuffix values, so changing that enum means changing both
    // switches in step.
    switch (suffix) {
    case 0:
        ok = modelio::PlyWriter::writePointCloud(*cloud, path, plyOptions(std::string()), &error);
        break;
    case 1:
        ok = modelio::ObjWriter::writePointCloud(*cloud, path, kComment, &error);
        break;
    case 2:
        NL_MODELIOER_DEBUG << "Point cloud files cannot be exported in *.stl format.";
        return POINT_CLOUD_STL_UNSUPPORTED;
    // Nothing is written for an FBX point cloud: ok stays false and the shared failure path below
    // picks the result.
    case 3:
        ok = false;
        break;
    case 4:
        // The null test must come first, since pc is dereferenced right after it. An empty cloud
        // is refused as well.
        if (!pc || pc->GetPointCount() == 0) {
            NL_MODELIOER_DEBUG << "Point cloud files cannot be exported in *.asc format.";
            ok = false;
        } else {
            ok = exporter->exportAsc(pc.get(), directory, baseName);
        }
        break;
    // glTF (5) and 3MF (6) land here too, as they are handled for meshes only.
    default:
        NL_MODELIOER_DEBUG << "Unknown file suffix: " << suffix;
        return UNKNOWN_FILE_SUFFIX;
    }
    // Only the modelio writers are given error; an ASC failure shows in ok alone.
    if (!error.empty()) {
        NL_MODELIOER_WARN << "export failed: " << error;
    }
    PostProcessProgress::instance().finish();
    if (ok) {
        return SUCCESS;
    }
    // The drive is queried only after a failure. A SUCCESS from the check means there is enough
    // space, not that the export worked, so it is turned into FAILED.
    return checkDiskSpace(path) == DISK_SPACE_LOW ? DISK_SPACE_LOW : FAILED;
}

// Picks a writer by suffix and folds its outcome into one result code. PLY and OBJ get a prepared
// texture reference, FBX and glTF get texturePath as it came, and STL and 3MF ignore the texture.
// An STL export may update the caller's mesh.
NlResult ModelIOerConcrete::exportTriMesh(std::shared_ptr<DIZ::TriMesh> mesh, const std::string& path, int suffix,
                                          std::string texturePath)
{
    if (!mesh) {
        return FAILED;
    }
    const std::shared_ptr<IModelExport> exporter = getModelExportPtr();
    std::string directory;
    std::string baseName;
    splitPath(path, directory, baseName);
    Logger::get("ModelIOer")->info("exportTriMesh{}", path);
    PostProcessProgress::instance().start(3, 2);

    bool ok = false;
    std::string error;
    switch (suffix) {
    case 0: {
        // A bare name such as "model.ply" has an empty directory; "." then names the current
        // folder for the texture step.
        const std::string reference =
            textureReference(directory.empty() ? std::string(".") : directory, baseName, texturePath);
        ok = modelio::PlyWriter::writeTriMesh(*mesh, path, plyOptions(reference), &error);
        break;
    }
    case 1: {
        NL_MODELIOER_DEBUG << "obj dir: " << directory << "filename: " << baseName;
        const std::string reference =
            textureReference(directory.empty() ? std::string(".") : directory, baseName, texturePath);
        // The OBJ writer takes folder and base name instead of the full path, and here directory
        // may still be empty; the "." was for the texture step only.
        ok = modelio::ObjWriter::writeTriMesh(*mesh, directory, baseName, reference, kComment, &error);
        break;
    }
    case 2:
        // Triangle normals are computed only when missing. The mesh is shared, so the caller sees
        // the updated normals afterwards.
        if (!mesh->HasTriangleNormal()) {
            mesh->UpdateNormal();
        }
        ok = modelio::StlWriter::writeTriMesh(*mesh, path, kComment, &error);
        break;
    case 3:
        ok = exporter->exportFbx(mesh.get(), directory, baseName, texturePath);
        break;
    case 5:
        ok = exporter->exportGltf(mesh.get(), directory, baseName, texturePath);
        break;
    case 6:
        ok = exporter->export3mf(mesh.get(), directory, baseName);
        break;
    // ASC (4) ends here, since it is written for point clouds only.
    default:
        NL_MODELIOER_DEBUG << "Unknown file suffix: " << suffix;
        return UNKNOWN_FILE_SUFFIX;
    }
    if (!error.empty()) {
        NL_MODELIOER_WARN << "export failed: " << error;
    }
    PostProcessProgress::instance().finish();
    if (ok) {
        return SUCCESS;
    }
    // As for point clouds, low space replaces FAILED only once a write has failed; a successful
    // export never queries the drive.
    return checkDiskSpace(path) == DISK_SPACE_LOW ? DISK_SPACE_LOW : FAILED;
}

} // namespace nl
