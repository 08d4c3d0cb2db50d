#pragma once

#include "IModelIOer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nl {

// The model importer and exporter.
//
// Export by nl::ModelFileSuffix: PLY (binary, little endian), OBJ (with
// its material library when a texture is given) and STL (binary) through
// the model file library, each with the header comment "created by
// daluvex 3D"; FBX, glTF and 3MF meshes and ASC point clouds through the
// model exporter (getModelExportPtr). A texture given for a mesh is
// referenced relative to the model; an image outside the model's folder is
// copied beside it first.
//
// Import of PLY, OBJ and STL (suffix compared without regard to case):
// files with faces give a mesh, others a point cloud; STL vertices are
// fused. A mesh's texture, named inside the file, is looked for only
// inside the model's folder and turned into vertex colours; its path comes
// back in the texture output.
//
// When a write fails, the free space of the target's drive tells a full
// disk (DISK_SPACE_LOW, below 50 MiB) from other failures (FAILED). The
// free-space query is injectable for tests.
class ModelIOerConcrete final : public IModelIOer
{
public:
    // Bytes free on the volume that holds a folder (the folder exists).
    using DiskFreeProbe = std::function<std::int64_t(const std::string& folder)>;

    static constexpr std::int64_t kLowDiskSpaceBytes = 52428800; // 50 MiB
    static constexpr const char* kComment = "created by daluvex 3D";

    // Without a probe, util::diskFreeBytes answers.
    explicit ModelIOerConcrete(DiskFreeProbe diskFree = DiskFreeProbe());

    NlResult exportPointCloud(std::shared_ptr<DIZ::IPointCloud> cloud, const std::string& path,
                              int suffix) override;
    NlResult exportTriMesh(std::shared_ptr<DIZ::TriMesh> mesh, const std::string& path, int suffix,
                           std::string texturePath) override;
    NlResult import(const std::string& path, std::shared_ptr<DIZ::PointCloud>& cloud,
                    std::shared_ptr<DIZ::TriMesh>& mesh, std::string& texturePath) override;
    // "ply", "obj" or "stl" for suffixes 0 to 2; empty for the others.
    void suffixName(int suffix, std::string& name) override;

    // DISK_SPACE_LOW when the drive that would hold path has less than
    // kLowDiskSpaceBytes free, else SUCCESS. The probe is asked about the
    // nearest existing folder on the way up from the path's folder.
    NlResult checkDiskSpace(const std::string& path) const;

    // The directory (text before the last '/' or '\'; empty when there is
    // none) and the base name (the file name up to its last '.', the whole
    // file name without a '.') of an export path.
    static void splitPath(const std::string& path, std::string& directory, std::string& baseName);

    // Colours the mesh's vertices from the texture image at texturePath
    // (backslashes, doubled slashes and carriage returns cleaned first).
    // TEXTURE_READ_FAILED when the image cannot be read (mesh unchanged).
    static NlResult applyTexture(DIZ::TriMesh& mesh, std::string texturePath);

    // The STL file as a mesh with fused vertices; null when it cannot be
    // read.
    static std::shared_ptr<DIZ::TriMesh> readStl(const std::string& path);

private:
    DiskFreeProbe m_diskFree;
};

} // namespace nl
