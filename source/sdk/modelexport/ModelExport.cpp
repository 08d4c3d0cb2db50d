/*
 * Entry points for exporting a mesh or point cloud to a file. Each one refuses unusable input
 * before anything is written, builds the target path and hands the data to a format writer,
 * turning a failure into a logged warning and a false result. FBX and ASC are driven from here,
 * while glTF and 3MF share exportWithAssimp, which does its own input checks.
 */
#include "ModelExport.h"

#include "AscWriter.h"
#include "FbxMeshWriter.h"
#include "LogRecord.h"
#include "ObjWriter.h"
#include "TextureReference.h"

#include <filesystem>
#include <system_error>

namespace nl {

namespace {

bool meshUsable(const DIZ::TriMesh* mesh, const std::string& baseName, const char* kind)
{
    // The null test has to come first, as the vertex count is read through the pointer.
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || baseName.empty()) {
        NL_WARN << "model export " << kind << ": no mesh, an empty mesh or no file name";
        return false;
    }
    if (!mesh->CheckConsistency()) {
        NL_WARN << "model export " << kind << ": inconsistent mesh";
        return false;
    }
    return true;
}

// The texture reference for a model in directory, copying an image that
// lies elsewhere beside it.
std::string textureFor(const std::string& directory, const std::string& baseName, const std::string& texturePath)
{
    std::string reference;
    std::string copied;
    // A failed copy is only logged: the export goes on with whatever reference the call left.
    if (!modelio::TextureReference::prepareForExport(directory, baseName, texturePath, reference, &copied)) {
        NL_WARN << "model export: the texture " << texturePath << " could not be copied beside the model";
    } else if (!copied.empty()) {
        NL_INFO << "model export: texture copied to " << copied;
    }
    return reference;
}

} // namespace

std::shared_ptr<IModelExport> getModelExportPtr()
{
    return std::make_shared<ModelExport>();
}

// Callers that already have a full file name pass an empty suffix.
std::string ModelExport::targetPath(const std::string& directory, const std::string& baseName, const char* suffix)
{
    return modelio::ObjWriter::filePath(directory, baseName, suffix);
}

bool ModelExport::exportFbx(DIZ::TriMesh* mesh, std::string directory, std::string baseName, std::string texturePath)
{
    if (!meshUsable(mesh, baseName, "fbx")) {
        return false;
    }
    // Comes after the mesh check, so a refused mesh leaves no copied image behind.
    const std::string reference = textureFor(directory, baseName, texturePath);
    std::string absolute;
    if (!reference.empty()) {
        std::error_code ec;
        // With the error code, a failure does not throw and the plain reference is used instead.
        // Normalising works on the text alone: /a/b/../t.png becomes /a/t.png.
        const std::filesystem::path p = std::filesystem::absolute(
            std::filesystem::u8path(modelio::TextureReference::absoluteTexturePath(directory, reference)), ec);
        absolute = ec ? reference : p.lexically_normal().u8string();
    }
    const std::string path = targetPath(directory, baseName, ".fbx");
    std::string error;
    if (!FbxMeshWriter::write(*mesh, path, baseName, reference, absolute, &error)) {
        NL_WARN << "model export fbx failed: " << error;
        return false;
    }
    return true;
}

bool ModelExport::exportGltf(DIZ::TriMesh* mesh, std::string directory, std::string baseName,
                             std::string texturePath)
{
    // The last argument is false because glTF output is no zip archive to check.
    return exportWithAssimp(mesh, directory, baseName, texturePath, "gltf2", ".gltf", false);
}

// The empty texture path makes exportWithAssimp skip the texture step, so no image is copied.
bool ModelExport::export3mf(DIZ::TriMesh* mesh, std::string directory, std::string baseName)
{
    // Assimp's 3MF writer ignores failed writes (a full disk gives a cut
    // archive and "success").
    return exportWithAssimp(mesh, directory, baseName, std::string(), "3mf", ".3mf", true);
}

bool ModelExport::exportAsc(DIZ::PointCloud* cloud, std::string directory, std::string baseName)
{
    if (cloud == nullptr || cloud->GetPointCount() == 0 || baseName.empty()) {
        NL_WARN << "model export asc: no point cloud, an empty one or no file name";
        return false;
    }
    std::string error;
    if (!modelio::AscWriter::writePointCloud(*cloud, targetPath(directory, baseName, ".asc"), &error)) {
        NL_WARN << "model export asc failed: " << error;
        return false;
    }
    return true;
}

} // namespace nl
