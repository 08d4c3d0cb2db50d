/*
 * Exports small hand-made models to PLY, OBJ and STL in a temporary folder, imports them again and
 * compares the geometry. The round trips are table driven: a case pairs a file name with a writer
 * and what the reader should find, and one loop does the checking. They also hold clouds and
 * meshes apart, since a cloud file must not import as a mesh nor a mesh file as a cloud. The
 * remaining tests cover damaged input, refused arguments and the format names.
 */
#include "ModelParser.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Searched for byte by byte in the exported files, binary ones included, so an exporter has to
// write it unbroken.
const char* const kComment = "created by daluvex 3D";

DIZ::PointCloud makeCloud()
{
    DIZ::PointCloud cloud(true, true);
    cloud.InsertPoint(DIZ::Vector3(1, 2, 3), DIZ::Vector3(0, 0, 1), DIZ::Color4(10, 20, 30));
    cloud.InsertPoint(DIZ::Vector3(-4, 5.5, 6), DIZ::Vector3(0, 1, 0), DIZ::Color4(40, 50, 60));
    cloud.InsertPoint(DIZ::Vector3(7, -8, 9.25), DIZ::Vector3(1, 0, 0), DIZ::Color4(70, 80, 90));
    return cloud;
}

// Two triangles share the edge 0-1, so the four vertices would become six if each triangle kept
// its own. By the right-hand rule the winding 0, 2, 1 faces -z and 0, 1, 3 faces -y.
DIZ::TriMesh makeMesh()
{
    DIZ::TriMesh mesh;
    mesh.InsertVertex(DIZ::Vector3(0, 0, 0));
    mesh.InsertVertex(DIZ::Vector3(10, 0, 0));
    mesh.InsertVertex(DIZ::Vector3(0, 10, 0));
    mesh.InsertVertex(DIZ::Vector3(0, 0, 10));
    mesh.InsertTriangle(0, 2, 1);
    mesh.InsertTriangle(0, 1, 3);
    mesh.UpdateNormal();
    return mesh;
}

// Binary mode keeps the length equal to the size on disk, which the truncation cases rely on when
// they cut bytes off the end. A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inserting a std::string writes its full length, zero bytes included, so cut pieces of binary
// models reach the disk intact.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(ModelParserTest, PointCloudRoundTrips)
{
    nltest::TempDir dir;
    const DIZ::PointCloud cloud = makeCloud();
    struct Case
    {
        const char* file;
        std::function<bool(const std::string&)> write;
        std::function<std::shared_ptr<DIZ::PointCloud>(const std::string&)> read;
        bool colours;
    };
    const Case cases[] = {
        {"binary.ply", [&](const std::string& p) {
             return AS::ModelParser::ExportPointCloud2Ply(&cloud, p, false, true, kComment);
         },
         &AS::ModelParser::ImportPointCloudPly, true},
        {"text.ply", [&](const std::string& p) {
             return AS::ModelParser::ExportPointCloud2Ply(&cloud, p, false, false, kComment);
         },
         &AS::ModelParser::ImportPointCloudPly, true},
        {"cloud.obj", [&](const std::string& p) {
             return AS::ModelParser::ExportPointCloud2Obj(&cloud, p, false, false, kComment);
         },
         &AS::ModelParser::ImportPointCloudObj, true},
        {"generic.PLY", [&](const std::string& p) {
             // The general exporter gets no format argument and has to go by the extension, here
             // in upper case. The matching general importer must accept the same name.
             return AS::ModelParser::ExportPointCloud(&cloud, p, false, kComment);
         },
         &AS::ModelParser::ImportPointCloud, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.fileStd(c.file);
        ASSERT_TRUE(c.write(path));
        EXPECT_NE(readFile(path).find(kComment), std::string::npos);
        EXPECT_FALSE(AS::ModelParser::IsMeshPly(path));
        EXPECT_FALSE(AS::ModelParser::IsMeshObj(path));
        const std::shared_ptr<DIZ::PointCloud> back = c.read(path);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetPointCount(), cloud.GetPointCount());
        EXPECT_TRUE(back->HasNormal());
        for (int i = 0; i < cloud.GetPointCount(); ++i) {
            EXPECT_NEAR(back->GetPointCoord(i).x, cloud.GetPointCoord(i).x, 1e-5);
            EXPECT_NEAR(back->GetPointCoord(i).y, cloud.GetPointCoord(i).y, 1e-5);
            EXPECT_NEAR(back->GetPointCoord(i).z, cloud.GetPointCoord(i).z, 1e-5);
            EXPECT_NEAR(back->GetPointNormal(i).z, cloud.GetPointNormal(i).z, 1e-5);
            if (c.colours) {
                // One step of slack for a channel that is rounded in the file: a green of 20 may
                // come back as 19 or 21.
                EXPECT_NEAR(back->GetPointColor(i).g, cloud.GetPointColor(i).g, 1);
            }
        }
        // Filled beforehand to show that a failed mesh import clears the texture name instead of
        // leaving the caller with an old one.
        std::string texture = "stale";
        EXPECT_EQ(AS::ModelParser::ImportTriMesh(path, texture), nullptr);
        EXPECT_TRUE(texture.empty());
    }
}

TEST(ModelParserTest, MeshRoundTripsWithTexture)
{
    nltest::TempDir dir;
    const DIZ::TriMesh mesh = makeMesh();
    writeFile(dir.fileStd("skin.png"), "not read here");
    struct Case
    {
        const char* file;
        std::function<bool(const std::string&)> write;
        // Null for STL, which has no such check here. The loop then also skips the vertex
        // comparison.
        bool (*isMesh)(const std::string&);
        const char* texture;  // expected file name, null: none
    };
    const Case cases[] = {
        {"mesh.ply",
         [&](const std::string&) {
             return AS::ModelParser::ExportTriMesh2Ply(&mesh, dir.fileStd("mesh.ply"), "skin.png", nullptr, false, true,
                                                     kComment);
         },
         &AS::ModelParser::IsMeshPly, "skin.png"},
        {"mesh.obj",
         [&](const std::string&) {
             // Takes a folder and a base name instead of a full path. "mesh" has to end up as
             // mesh.obj in that folder, because the loop reads the file back from there.
             return AS::ModelParser::ExportTriMesh2Obj(&mesh, dir.pathStd(), "mesh", "skin.png", nullptr, false, false,
                                                     kComment);
         },
         &AS::ModelParser::IsMeshObj, "skin.png"},
        {"escape.ply",
         [&](const std::string& p) {
             // The texture name climbs out of the model's folder. The mesh itself must still load,
             // but with no texture reported.
             return AS::ModelParser::ExportTriMesh2Ply(&mesh, p, "../../etc/escape.png", nullptr, false, false,
                                                     kComment);
         },
         &AS::ModelParser::IsMeshPly, nullptr},
        {"mesh.stl", [&](const std::string& p) {
             return AS::ModelParser::ExportTriMesh2Stl(&mesh, p, false, true, kComment);
         },
         nullptr, nullptr},
        {"generic.obj", [&](const std::string& p) {
             return AS::ModelParser::ExportTriMesh(&mesh, p, "", false, kComment);
         },
         &AS::ModelParser::IsMeshObj, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.fileStd(c.file);
        ASSERT_TRUE(c.write(path));
        EXPECT_NE(readFile(path).find(kComment), std::string::npos);
        if (c.isMesh != nullptr) {
            EXPECT_TRUE(c.isMesh(path));
        }
        EXPECT_EQ(AS::ModelParser::ImportPointCloud(path), nullptr);
        std::string texture = "stale";
        const std::shared_ptr<DIZ::TriMesh> back = AS::ModelParser::ImportTriMesh(path, texture);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetTriangleCount(), 2);
        if (c.isMesh != nullptr) {  // STL keeps three vertices per triangle
            ASSERT_EQ(back->GetVertexCount(), mesh.GetVertexCount());
            for (int v = 0; v < mesh.GetVertexCount(); ++v) {
                EXPECT_NEAR(back->GetVertexCoord(v).x, mesh.GetVertexCoord(v).x, 1e-5);
                EXPECT_NEAR(back->GetVertexCoord(v).z, mesh.GetVertexCoord(v).z, 1e-5);
            }
        }
        // The exporter was given a bare file name, while the importer returns it joined to the
        // model's folder.
        EXPECT_EQ(texture, c.texture == nullptr ? std::string() : dir.fileStd(c.texture));
    }
}

TEST(ModelParserTest, CorruptOrMissingFilesAndBadArgumentsFail)
{
    nltest::TempDir dir;
    const DIZ::PointCloud cloud = makeCloud();
    const DIZ::TriMesh mesh = makeMesh();
    // Complete models come first, so the cut copies below differ from a readable file only by the
    // missing end.
    ASSERT_TRUE(AS::ModelParser::ExportTriMesh2Ply(&mesh, dir.fileStd("whole.ply"), nullptr, nullptr, false, true, ""));
    ASSERT_TRUE(AS::ModelParser::ExportTriMesh2Stl(&mesh, dir.fileStd("whole.stl"), false, true, ""));
    const std::string ply = readFile(dir.fileStd("whole.ply"));
    const std::string stl = readFile(dir.fileStd("whole.stl"));
    writeFile(dir.fileStd("cut.ply"), ply.substr(0, ply.size() - 7));
    // A binary STL triangle takes 50 bytes, so losing 7 leaves the second triangle with 43 while
    // the header still counts two.
    writeFile(dir.fileStd("cut.stl"), stl.substr(0, stl.size() - 7));
    writeFile(dir.fileStd("empty.ply"), "");
    // A readable header that promises 99999999 vertices of one 4-byte float, close to 400 MB, with
    // two bytes of data behind it.
    writeFile(dir.fileStd("junk.ply"), "ply\nformat binary_little_endian 1.0\nelement vertex 99999999\n"
                                       "property float x\nend_header\n\x01\x02");
    // OBJ indices start at 1, so the face's first corner exists, but corners 2 and 3 point past
    // the single vertex.
    writeFile(dir.fileStd("junk.obj"), "v 0 0 0\nf 1 2 3\n");
    for (const char* name : {"cut.ply", "cut.stl", "empty.ply", "junk.ply", "junk.obj", "missing.ply", "missing.obj"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.fileStd(name);
        std::string texture = "stale";
        EXPECT_EQ(AS::ModelParser::ImportTriMesh(path, texture), nullptr);
        EXPECT_TRUE(texture.empty());
        EXPECT_EQ(AS::ModelParser::ImportPointCloud(path), nullptr);
        // The header of cut.ply still describes a mesh and junk.obj does have a face line, so
        // these checks cannot settle for finding a face declaration.
        EXPECT_FALSE(AS::ModelParser::IsMeshPly(path));
        EXPECT_FALSE(AS::ModelParser::IsMeshObj(path));
    }

    // Exporters do not create missing folders; they report failure.
    const std::string noFolder = dir.fileStd("no/such/folder/out");
    EXPECT_FALSE(AS::ModelParser::ExportPointCloud2Ply(nullptr, dir.fileStd("a.ply"), false, true, kComment));
    EXPECT_FALSE(AS::ModelParser::ExportPointCloud2Ply(&cloud, noFolder + ".ply", false, true, kComment));
    EXPECT_FALSE(AS::ModelParser::ExportPointCloud2Obj(&cloud, noFolder + ".obj", false, false, kComment));
    // The extension is known, but a point cloud cannot be exported as STL.
    EXPECT_FALSE(AS::ModelParser::ExportPointCloud(&cloud, dir.fileStd("a.stl"), false, kComment));
    EXPECT_FALSE(AS::ModelParser::ExportTriMesh2Ply(nullptr, dir.fileStd("a.ply"), nullptr, nullptr, false, true, ""));
    // OBJ export takes the folder separately, so here the folder argument itself names something
    // that does not exist.
    EXPECT_FALSE(
        AS::ModelParser::ExportTriMesh2Obj(&mesh, dir.fileStd("no/such"), "m", nullptr, nullptr, false, false, ""));
    // The fourth argument is true in the STL exports that succeed. With false the mesh and path
    // are still usable, yet the call must be refused.
    EXPECT_FALSE(AS::ModelParser::ExportTriMesh2Stl(&mesh, dir.fileStd("a.stl"), false, false, ""));
    EXPECT_FALSE(AS::ModelParser::ExportTriMesh(&mesh, dir.fileStd("a.fbx"), "", false, ""));
}

TEST(ModelParserTest, FormatNames)
{
    // The format is held as an int so that numbers outside the three formats can be passed. Those
    // give an empty name.
    const struct
    {
        int format;
        const char* name;
    } cases[] = {{AS::ModelParser::PLY, "ply"}, {AS::ModelParser::OBJ, "obj"}, {AS::ModelParser::STL, "stl"},
                 {3, ""}, {-1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(AS::ModelParser::FormatString(c.format), c.name) << c.format;
    }
}

} // namespace
