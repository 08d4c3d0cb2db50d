// Import of PLY, OBJ and STL files and their textures.

#include "ModelIOerConcrete.h"

#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "Logger.h"
#include "ModelIOerLog.h"
#include "ObjReader.h"
#include "PlyReader.h"
#include "PointCloudNormal.h"
#include "PostProcessProgress.h"
#include "StlReader.h"
#include "UtilText.h"
#include "TextureColorizer.h"
#include "TextureReference.h"

#include "UtilPath.h"

#include <map>

namespace nl {

// Reads an STL file into a mesh, or returns null when the reader gives none. STL repeats the
// corner points for each triangle, so FuseVertex merges them; without it neighbouring triangles
// would share no vertices. The reader's error only reaches the log here, and import sees the
// failure as a missing mesh.
std::shared_ptr<DIZ::TriMesh> ModelIOerConcrete::readStl(const std::string& path)
{
    modelio::ModelReadResult r = modelio::StlReader::read(path);
    if (!r.mesh) {
        NL_MODELIOER_DEBUG << "STL not read: " << r.error;
        return nullptr;
    }
    r.mesh->FuseVertex();
    return r.mesh;
}

// Colours the mesh from the image. The path is a copy, so the clean-up below does not change the
// caller's string.
NlResult ModelIOerConcrete::applyTexture(DIZ::TriMesh& mesh, std::string texturePath)
{
    // Backslashes go first, because a doubled backslash turns into two slashes that the next step
    // folds into one.
    util::replaceAll(texturePath, "\\", "/");
    util::replaceAll(texturePath, "//", "/");
    util::replaceAll(texturePath, "\r", "");
    NL_MODELIOER_DEBUG << "Texture path :" << texturePath;
    int rows = 0;
    int cols = 0;
    const modelio::TextureColorizer::Result r = modelio::TextureColorizer::apply(mesh, texturePath, &rows, &cols);
    if (r == modelio::TextureColorizer::Result::ImageUnreadable) {
        NL_MODELIOER_DEBUG << "Unable to read the texture file: " << texturePath;
        return TEXTURE_READ_FAILED;
    }
    NL_MODELIOER_DEBUG << "Texture image size(H, W):" << rows << ", " << cols;
    // Missing texture coordinates are logged but still count as success; only an unreadable image
    // is an error.
    if (r == modelio::TextureColorizer::Result::NoTexcoords) {
        NL_MODELIOER_DEBUG << "the mesh has no texture coordinates; colours left as they were";
    }
    return SUCCESS;
}

NlResult ModelIOerConcrete::import(const std::string& path, std::shared_ptr<DIZ::PointCloud>& cloud,
                                   std::shared_ptr<DIZ::TriMesh>& mesh, std::string& texturePath)
{
    // The outputs are emptied first, so an early FAILED leaves nothing from a previous import
    // behind.
    texturePath.clear();
    cloud.reset();
    mesh.reset();
    PostProcessProgress::instance().start(3, 2);
    Logger::get("ModelIOer")->info("import{}", path);

    const std::string ext = util::lowerExtensionOf(path);
    modelio::ModelReadResult read;
    if (ext == "ply") {
        read = modelio::PlyReader::read(path);
    } else if (ext == "obj") {
        read = modelio::ObjReader::read(path);
    } else if (ext == "stl") {
        read.mesh = readStl(path);
    } else {
        read.error = "unknown file kind";
    }
    // A read error does not end the import by itself; the test for points or vertices below
    // decides that.
    if (!read.error.empty()) {
        NL_MODELIOER_DEBUG << "model not read: " << read.error;
    }
    if ((!read.cloud || read.cloud->GetPointCount() == 0) && (!read.mesh || read.mesh->GetVertexCount() == 0)) {
        NL_MODELIOER_DEBUG << "Failed to import model, file path: " << path;
        return FAILED;
    }

    // A cloud ends the import here, so the mesh and texture steps run only when the reader gave no
    // cloud.
    if (read.cloud) {
        if (!read.cloud->HasNormal()) {
            DIZ::PointCloudNormal::Compute(*read.cloud, nullptr, 9, false, nullptr);
        }
        cloud = read.cloud;
        PostProcessProgress::instance().finish();
        return SUCCESS;
    }

    DIZ::TriMesh& m = *read.mesh;
    if (!m.HasVertexNormal() || !m.HasTriangleNormal()) {
        m.UpdateNormal();
    }
    if (!DIZ::ComputeMeshTopology::IsTriMeshManifold(m)) {
        NL_MODELIOER_DEBUG << "Mesh is non-manifold";
        PostProcessProgress::instance().start(3, 3);
        std::map<int, int> vertexMap;
        // A failed repair is tolerated: the mesh is still delivered, and the normals are rebuilt
        // only after a repair that worked.
        if (DIZ::ConsolidateMesh::MakeTriMeshManifold(m, vertexMap, nullptr) == 0) {
            m.UpdateNormal();
        }
    }
    // The mesh is handed over before the texture is tried, so TEXTURE_READ_FAILED still comes with
    // a usable, untextured mesh.
    mesh = read.mesh;

    if (!read.textureReference.empty()) {
        // The name comes from the file: only an image inside the model's
        // folder is read (and later copied by exports).
        if (!modelio::TextureReference::resolveImported(path, read.textureReference, texturePath)) {
            NL_MODELIOER_WARN << "texture reference refused (not an image inside the model's folder): "
                              << read.textureReference;
            texturePath.clear();
            return TEXTURE_READ_FAILED;
        }
        const NlResult code = applyTexture(m, texturePath);
        if (code != SUCCESS) {
            return code;
        }
    } else {
        NL_MODELIOER_DEBUG << "no texture mesh";
    }
    PostProcessProgress::instance().finish();
    return SUCCESS;
}

} // namespace nl
