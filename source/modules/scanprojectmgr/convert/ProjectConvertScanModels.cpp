// Preview and model files of an old scan: of the scan's own files and the
// "model..." files saved later by editing, the newer generation arrives
// under the scan's names.

#include "ProjectConvertImpl.h"

#include "ProjectFileHelpers.h"
#include "ProjectResult.h"
#include "Util.h"

#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;

namespace nl {

namespace {

bool endsWith(const std::string& text, const std::string& ending)
{
    // The size test comes first because the subtraction is unsigned: with a text shorter than the
    // ending it would wrap to a huge position.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The texture picture of a textured mesh model: its name with the last three
// characters replaced by "jpg".
std::string texturePictureOf(const std::string& name)
{
    // "model_1_mesh_tex.ply" gives "model_1_mesh_tex.jpg". The name must have at least three
    // characters; the caller passes only names that end in "mesh_tex.ply".
    return name.substr(0, name.size() - 3) + "jpg";
}

} // namespace

// Works through the kinds of file one after another. An early return leaves the files copied up to
// then in the sub-project folder; nothing is rolled back here.
int ProjectConvertImpl::convertScanModelFiles(const std::string& oldFolder, const std::string& subFolder)
{
    auto oldPath = [&](const std::string& name) { return util::joinPath(oldFolder, name); };
    auto subPath = [&](const std::string& name) { return util::joinPath(subFolder, name); };

    // 1. The preview keeps its bytes under the name the store reads.
    if (util::fileExists(oldPath("preview.jpg"))) {
        // A picture already present under the target name ends the conversion instead of being
        // written over. The model files below follow the same rule wherever the old folder has the
        // scan's own file.
        if (util::fileExists(subPath("preview.png"))) {
            return ProjectResult::TargetExists;
        }
        copyFileChecked(oldPath("preview.jpg"), subPath("preview.png"));
    }

    // 2, 3.
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    // Taken without asking whether "fuse.ply" exists; the value is used only in step 5, inside the
    // branch that has found the file.
    const std::int64_t fuseTime = fileModifiedSeconds(oldPath("fuse.ply"));

    // 4. Classify the old folder's own files (a listing failure throws).
    std::string pointCloudModel;
    std::string meshModel;
    std::string rgbMeshModel;
    std::string texMeshModel;
    std::int64_t modelTime = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(oldFolder))) {
        if (!entry.is_regular_file() || entry.is_symlink()) {
            continue;
        }
        const std::string name = entry.path().filename().u8string();
        // A name shorter than five characters is compared as it is, so "mod" counts as different
        // and is skipped.
        if (name.compare(0, 5, "model") != 0) {
            continue;
        }
        // The final else takes whatever is left as the point cloud, so each other kind needs its
        // own test before it. Without this one, "model_1_mesh_rgb.ply" would be taken for a point
        // cloud.
        if (endsWith(name, "mesh_rgb.ply")) {
            rgbMeshModel = name;
        } else if (endsWith(name, "mesh_tex.ply")) {
            texMeshModel = name;
        } else if (endsWith(name, "mesh_tex.jpg")) {
            // a texture picture
        } else if (endsWith(name, "mesh.ply")) {
            meshModel = name;
        } else if (endsWith(name, ".kxprj")) {
            // a root file
        } else {
            pointCloudModel = name;
            modelTime = fileModifiedSeconds(oldPath(name));
        }
    }

    // 5. Point cloud.
    if (util::fileExists(oldPath("fuse.ply"))) {
        if (util::fileExists(subPath("fuse.ply"))) {
            return ProjectResult::TargetExists;
        }
        // Only a strictly later model replaces the scan's file: with fuse time 100 and model time
        // 160 the model is copied, with 100 and 100 "fuse.ply" stays the source.
        const bool modelNewer = !pointCloudModel.empty() && fuseTime < modelTime;
        copyFileChecked(oldPath(modelNewer ? pointCloudModel : "fuse.ply"), subPath("fuse.ply"));
    } else if (!pointCloudModel.empty()) {
        copyFileChecked(oldPath(pointCloudModel), subPath("fuse.ply"));
    }

    // 6.
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }

    // 7. Mesh and coloured mesh.
    const std::pair<const char*, const std::string*> meshKinds[] = {{"fuse_mesh.ply", &meshModel},
                                                                    {"fuse_mesh_rgb.ply", &rgbMeshModel}};
    // Both kinds follow the same steps; the table holds pointers to the names found in step 4, and
    // an empty name means that no such model was saved.
    for (const auto& kind : meshKinds) {
        const std::string fused = kind.first;
        const std::string& model = *kind.second;
        if (util::fileExists(oldPath(fused))) {
            if (util::fileExists(subPath(fused))) {
                return ProjectResult::TargetExists;
            }
            const bool modelNewer = !model.empty() && fileModifiedSeconds(oldPath(fused)) < modelTime;
            copyFileChecked(oldPath(modelNewer ? model : fused), subPath(fused));
        } else if (!model.empty()) {
            copyFileChecked(oldPath(model), subPath(fused));
        }
    }

    // 8. Textured mesh with its picture.
    const std::string texMesh = "fuse_mesh_tex.ply";
    const std::string texPicture = "fuse_mesh_tex.jpg";
    // Mesh and picture are chosen together by this one flag, so a mesh never arrives with the
    // picture of the other generation.
    bool copyModelPair = false;
    if (util::fileExists(oldPath(texMesh))) {
        if (util::fileExists(subPath(texMesh))) {
            return ProjectResult::TargetExists;
        }
        copyModelPair = !texMeshModel.empty() && fileModifiedSeconds(oldPath(texMesh)) < modelTime;
        if (!copyModelPair) {
            copyFileChecked(oldPath(texMesh), subPath(texMesh));
            copyFileChecked(oldPath(texPicture), subPath(texPicture));
        }
    } else {
        copyModelPair = !texMeshModel.empty();
    }
    if (copyModelPair) {
        copyFileChecked(oldPath(texMeshModel), subPath(texMesh));
        // The picture's name is derived from the chosen mesh, since the classification keeps no
        // name for it.
        copyFileChecked(oldPath(texturePictureOf(texMeshModel)), subPath(texPicture));
    }

    // 9.
    return ProjectResult::Ok;
}

} // namespace nl
