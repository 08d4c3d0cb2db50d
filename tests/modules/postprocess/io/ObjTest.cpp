/*
 * Tests the OBJ writer and reader against each other, then the reader alone on small hand-written
 * texts. The round trips write a mesh or cloud into a temporary folder, read it back and compare
 * exact values. The remaining tests cover the face syntax, the choice of a texture name from a
 * material library, the folder rules for that library, and malformed input. A read result carries
 * either a mesh or a cloud, a texture reference, and an error text.
 */
#include "ModelIoTestShapes.h"

#include "ObjReader.h"
#include "ObjWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>

using nl::modelio::ModelReadResult;
using nl::modelio::ObjReader;
using nl::modelio::ObjWriter;

TEST(ObjFormat, TexturedMeshRoundTripWithMaterialLibrary)
{
    nltest::TempDir dir;
    const DIZ::TriMesh mesh = iotest::makeCube(true, true, true);
    std::string error;
    ASSERT_TRUE(ObjWriter::writeTriMesh(mesh, dir.pathStd(), "scan", "./scan.jpg", "created by daluvex 3D", &error))
        << error;
    const std::string obj = iotest::bytesOf(dir.fileStd("scan.obj"));
    const std::string mtl = iotest::bytesOf(dir.fileStd("scan.mtl"));
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // the comment followed by the library line.
    EXPECT_EQ(obj.rfind("# created by daluvex 3D\nmtllib scan.mtl\n", 0), 0u);
    // The newlines on both sides make this match a whole line, not part of a longer one.
    EXPECT_NE(mtl.find("\nmap_Kd ./scan.jpg\n"), std::string::npos);

    const ModelReadResult r = ObjReader::read(dir.fileStd("scan.obj"));
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_EQ(r.textureReference, "./scan.jpg");
    iotest::expectSameMesh(mesh, *r.mesh, true, true, true);
}

TEST(ObjFormat, MeshWithoutTextureWritesNoMaterial)
{
    nltest::TempDir dir;
    const DIZ::TriMesh mesh = iotest::makeCube(false, false, false);
    ASSERT_TRUE(ObjWriter::writeTriMesh(mesh, dir.pathStd(), "plain", "", ""));
    // An empty texture name must suppress the library file itself, not just the reference to it.
    EXPECT_FALSE(QFileInfo::exists(dir.file("plain.mtl")));
    const ModelReadResult r = ObjReader::read(dir.fileStd("plain.obj"));
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_TRUE(r.textureReference.empty());
    // With all three flags false this compares vertices and triangles only, so the absence of
    // colours and texture coordinates is checked separately below.
    iotest::expectSameMesh(mesh, *r.mesh, false, false, false);
    EXPECT_FALSE(r.mesh->HasVertexColor());
    EXPECT_FALSE(r.mesh->HasTriangleTexCoord());
}

TEST(ObjFormat, PointCloudRoundTrip)
{
    nltest::TempDir dir;
    // The second pass overwrites the first file, so nothing of the plain cloud may remain in the
    // one with normals and colours.
    for (bool attributes : {false, true}) {
        const DIZ::PointCloud cloud = iotest::makeCloud(40, attributes, attributes);
        const std::string path = dir.fileStd("cloud.obj");
        ASSERT_TRUE(ObjWriter::writePointCloud(cloud, path, "created by daluvex 3D"));
        const ModelReadResult r = ObjReader::read(path);
        // A file with vertices but no faces comes back as a cloud rather than a mesh.
        ASSERT_TRUE(r.cloud) << r.error;
        iotest::expectSameCloud(cloud, *r.cloud);
    }
}

TEST(ObjFormat, ReadsRelativeIdsPolygonsAndCornerForms)
{
    // Negative ids count back from the latest entry: with four vertices, -4 is the first and -1
    // the last. The three faces cover full corners, corners without a texture coordinate, and a
    // face with too few corners.
    const std::string text = "# test\n"
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "vn 0 0 1\n"
                             "g group\ns off\nusemtl m\n"
                             "f -4/-4/-1 -3/-3/-1 -2/-2/-1 -1/-1/-1\n"
                             "f 1//1 3//1 4//1\n"
                             "f 1 2\n";
    const ModelReadResult r = ObjReader::readFromMemory(text.data(), text.size());
    ASSERT_TRUE(r.mesh) << r.error;
    // The quad gives two triangles, the second face one, and the two-corner face none, without
    // making the read fail.
    ASSERT_EQ(r.mesh->GetTriangleCount(), 3);
    // The quad is split as a fan around its first corner, so its second half is 0, 2, 3, the same
    // vertices that the explicit face names as 1, 3, 4.
    EXPECT_EQ(r.mesh->GetTriangle(1), DIZ::Triangle(0, 2, 3));
    EXPECT_EQ(r.mesh->GetTriangle(2), DIZ::Triangle(0, 2, 3));
    // Corner 1 of that triangle is the quad's third corner, whose texture coordinate is (1, 1).
    EXPECT_EQ(r.mesh->GetTriangleTexcoord(1, 1), DIZ::Vector3(1, 1, 0));
    // This face names no texture coordinates, so its corners read as zero although the mesh has
    // them elsewhere.
    EXPECT_EQ(r.mesh->GetTriangleTexcoord(2, 1), DIZ::Vector3(0, 0, 0));
    EXPECT_EQ(r.mesh->GetVertexNormal(3), DIZ::Vector3(0, 0, 1));
}

TEST(ObjFormat, MaterialTextureNames)
{
    struct Case
    {
        const char* mtl;
        const char* material;
        const char* expected;
    };
    // A named material selects its own map; an empty or unknown name falls back to the first one.
    // The keyword matches in any case, options are skipped with their arguments, and a file name
    // keeps its inner spaces but loses trailing blanks and the carriage return. A material without
    // a map gives an empty name.
    const Case cases[] = {
        {"newmtl a\nmap_Kd a.jpg\nnewmtl b\nmap_Kd b.jpg\n", "b", "b.jpg"},
        {"newmtl a\nmap_Kd a.jpg\nnewmtl b\nmap_Kd b.jpg\n", "", "a.jpg"},
        {"newmtl a\nmap_Kd a.jpg\n", "unknown", "a.jpg"},
        {"newmtl a\r\nMAP_KD -s 1 1 1 -o 0.5 -clamp on -imfchan r my tex.png \r\n", "a", "my tex.png"},
        {"newmtl a\nmap_Kd -bm 0.2 x.jpg\n", "a", "x.jpg"},
        {"newmtl a\nKd 1 1 1\n", "a", ""},
    };
    for (const Case& c : cases) {
        const std::string mtl = c.mtl;
        EXPECT_EQ(ObjReader::textureFromMtl(mtl.data(), mtl.size(), c.material), c.expected) << c.mtl;
    }
}

TEST(ObjFormat, MaterialLibraryFolderAndConfinement)
{
    nltest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("model/mat"));
    const std::string modelDir = dir.fileStd("model");
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // A library in a subfolder names its image relative to itself.
    iotest::writeBytes(modelDir + "/mat/lib.mtl", "newmtl m\nmap_Kd ../img/tex.jpg\n");
    iotest::writeBytes(modelDir + "/a.obj", "mtllib mat/lib.mtl\nusemtl m\n" + faces);
    // The result is relative to the model's folder: mat/ joined with ../img/tex.jpg becomes
    // img/tex.jpg. The image is never created, so the reference does not depend on its existence.
    EXPECT_EQ(ObjReader::read(modelDir + "/a.obj").textureReference, "img/tex.jpg");
    // A library outside the model's folder is not read.
    iotest::writeBytes(dir.fileStd("outside.mtl"), "newmtl m\nmap_Kd secret.jpg\n");
    // The library does exist and names a texture, so an empty reference below shows that it was
    // refused, not that it was absent. The mesh must still load.
    iotest::writeBytes(modelDir + "/b.obj", "mtllib ../outside.mtl\n" + faces);
    const ModelReadResult b = ObjReader::read(modelDir + "/b.obj");
    ASSERT_TRUE(b.mesh) << b.error;
    EXPECT_TRUE(b.textureReference.empty());
    // A missing library leaves the mesh without texture.
    iotest::writeBytes(modelDir + "/c.obj", "mtllib none.mtl\n" + faces);
    const ModelReadResult c = ObjReader::read(modelDir + "/c.obj");
    ASSERT_TRUE(c.mesh) << c.error;
    EXPECT_TRUE(c.textureReference.empty());
}

TEST(ObjFormat, BadFilesGiveErrors)
{
    struct Case
    {
        const char* name;
        const char* data;
    };
    // Most face cases use three valid vertices and a single defect, so the error can only come
    // from that. For example, -4 with three vertices points one before the first, and 2/2 asks for
    // a second texture coordinate where one exists.
    const Case cases[] = {
        {"empty", ""},
        {"no vertices", "# nothing\nvn 0 0 1\n"},
        {"short vertex", "v 1 2\n"},
        {"bad number", "v 1 2 x\n"},
        {"bad normal", "v 0 0 0\nvn 0 0\n"},
        {"id zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"},
        {"id past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"},
        {"relative id before the start", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n"},
        {"texcoord past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n"},
        {"normal past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n"},
        {"id beyond int", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n"},
        {"garbage corner", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3x\n"},
    };
    for (const Case& c : cases) {
        const std::string data = c.data;
        const ModelReadResult r = ObjReader::readFromMemory(data.data(), data.size());
        // A rejected file must also say why, so an empty error text counts as a failure too.
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}
