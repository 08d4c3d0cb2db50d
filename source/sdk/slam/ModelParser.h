#pragma once

#include <memory>
#include <string>

namespace DIZ {
class IPointCloud;
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace AS {

// Model files of the tracking library: PLY, OBJ and STL through the
// program's model readers and writers (nl::modelio), which document the
// formats and check every count against the bytes of the file.
//
// Importers return a new object owned by the caller, or null when the file
// cannot be read or holds the other kind of model (a mesh file asked for a
// point cloud and the reverse). Texture outputs receive the texture image
// the file names, resolved inside the model's folder (a reference that
// leads out of it gives an empty text).
//
// Exporters return false when there is nothing to write or the file cannot
// be written completely. Arguments named reserved have no effect; callers
// pass false / null. binary selects binary PLY (little endian) or binary
// STL; OBJ is text. comment goes into the file's header ("created by
// daluvex 3D" for the program's files): a PLY comment line, the first OBJ
// line, the STL header text.
class ModelParser
{
public:
    ModelParser() = delete;

    // File kinds, numbered as the export settings store them.
    enum Format
    {
        PLY = 0,
        OBJ = 1,
        STL = 2,
    };
    // "ply", "obj" or "stl"; empty for other values.
    static std::string FormatString(int format);

    static std::shared_ptr<DIZ::PointCloud> ImportPointCloudPly(const std::string& path);
    // Whether the PLY file reads as a mesh (it has triangles).
    static bool IsMeshPly(const std::string& path);
    static std::shared_ptr<DIZ::TriMesh> ImportTriMeshPly(const std::string& path, std::string& textureOut);

    static std::shared_ptr<DIZ::PointCloud> ImportPointCloudObj(const std::string& path);
    static bool IsMeshObj(const std::string& path);
    static std::shared_ptr<DIZ::TriMesh> ImportTriMeshObj(const std::string& path, std::string& textureOut);

    static std::shared_ptr<DIZ::TriMesh> ImportTriMeshStl(const std::string& path);

    // By the file's extension (ply or obj, any case).
    static std::shared_ptr<DIZ::PointCloud> ImportPointCloud(const std::string& path);
    // By the file's extension (ply, obj or stl, any case).
    static std::shared_ptr<DIZ::TriMesh> ImportTriMesh(const std::string& path, std::string& textureOut);

    static bool ExportPointCloud2Ply(const DIZ::IPointCloud* cloud, const std::string& path, bool reserved,
                                     bool binary, const std::string& comment);
    static bool ExportPointCloud2Obj(const DIZ::IPointCloud* cloud, const std::string& path, bool reserved,
                                     bool binary, const std::string& comment);
    // By the file's extension (ply binary, obj).
    static bool ExportPointCloud(const DIZ::IPointCloud* cloud, const std::string& path, bool reserved,
                                 const std::string& comment);

    // textureFile (null or empty: none) is written as the mesh's texture
    // reference exactly as given.
    static bool ExportTriMesh2Ply(const DIZ::TriMesh* mesh, const std::string& path, const char* textureFile,
                                  const char* reservedFile, bool reserved, bool binary,
                                  const std::string& comment);
    // Writes dir/name.obj, and with a texture also dir/name.mtl.
    static bool ExportTriMesh2Obj(const DIZ::TriMesh* mesh, const std::string& dir, const std::string& name,
                                  const char* textureFile, const char* reservedFile, bool reserved, bool binary,
                                  const std::string& comment);
    // Only binary STL is written: binary false is refused.
    static bool ExportTriMesh2Stl(const DIZ::TriMesh* mesh, const std::string& path, bool reserved, bool binary,
                                  const std::string& comment);
    // By the file's extension (ply binary, obj, stl binary).
    static bool ExportTriMesh(const DIZ::TriMesh* mesh, const std::string& path, const std::string& textureFile,
                              bool reserved, const std::string& comment);
};

} // namespace AS
