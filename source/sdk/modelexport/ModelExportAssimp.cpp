// glTF 2 and 3MF through Assimp's exporters.

#include "AssimpSceneBuilder.h"
#include "LogRecord.h"
#include "ModelExport.h"
#include "TextureReference.h"

#include <assimp/Exporter.hpp>

namespace nl {

bool ModelExport::exportWithAssimp(DIZ::TriMesh* mesh, const std::string& directory, const std::string& baseName,
                                   const std::string& texturePath, const char* formatId, const char* suffix)
{
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || baseName.empty() || !mesh->CheckConsistency()) {
        NL_WARN << "model export " << formatId << ": no mesh, an empty or inconsistent mesh, or no file name";
        return false;
    }
    std::string reference;
    if (!texturePath.empty()) {
        std::string copied;
        if (!modelio::TextureReference::prepareForExport(directory, baseName, texturePath, reference, &copied)) {
            NL_WARN << "model export: the texture " << texturePath << " could not be copied beside the model";
        }
    }
    const std::unique_ptr<aiScene> scene = AssimpSceneBuilder::build(*mesh, baseName, reference);
    const std::string path = targetPath(directory, baseName, suffix);
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), formatId, path) != aiReturn_SUCCESS) {
        NL_WARN << "model export " << formatId << " failed: " << exporter.GetErrorString();
        return false;
    }
    return true;
}

} // namespace nl
