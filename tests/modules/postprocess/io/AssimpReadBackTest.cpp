// Our PLY, OBJ and STL files read by an independent reader (Assimp): the
// triangles, corner positions, colours, texture coordinates and texture
// name it finds must be ours.

#include "ModelIoTestShapes.h"

#include "ObjWriter.h"
#include "PlyWriter.h"
#include "StlWriter.h"

#include "TestSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One triangle corner as Assimp delivers it. Colour and texture coordinate keep their default
// values when the imported mesh has none, so the flags in ReadBack must be checked before either
// is used.
struct Corner
{
    aiVector3D pos;
    aiColor4D color;
    aiVector3D uv;
};

// Flat copy of an imported scene, which stays valid after the importer is gone.
struct ReadBack
{
    std::vector<Corner> corners; // 3 per triangle, in file order
    // Both flags are overwritten for each mesh of the scene, so after a read they describe the
    // last one.
    bool hasColor = false;
    bool hasUv = false;
    std::string texture;
};

// Walks every face of every mesh and resolves its indices into corners, so the result no longer
// depends on how Assimp shares or splits vertices. A failed import is recorded as a test failure
// and gives an empty ReadBack.
ReadBack readWithAssimp(const std::string& path)
{
    ReadBack rb;
    Assimp::Importer importer;
    // The importer owns the scene and frees it on destruction, so everything needed is copied out
    // before returning.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    // ASSERT_NE would not compile here, because gtest's fatal assertions need a function returning
    // void; hence the separate null check.
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (scene == nullptr) {
        return rb;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        rb.hasColor = mesh->HasVertexColors(0);
        rb.hasUv = mesh->HasTextureCoords(0);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            EXPECT_EQ(mesh->mFaces[f].mNumIndices, 3u);
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                const unsigned v = mesh->mFaces[f].mIndices[k];
                Corner c;
                c.pos = mesh->mVertices[v];
                if (rb.hasColor) {
                    c.color = mesh->mColors[0][v];
                }
                if (rb.hasUv) {
                    c.uv = mesh->mTextureCoords[0][v];
                }
                rb.corners.push_back(c);
            }
        }
        aiString tex;
        // The name stays as it was when a material has no diffuse texture, so an untextured file
        // leaves it empty.
        if (scene->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) {
            rb.texture = tex.C_Str();
        }
    }
    return rb;
}

// Compares corner by corner in file order, so a writer that reorders triangles or rotates their
// corners fails even if the shape is the same.
void expectCornersMatch(const DIZ::TriMesh& mesh, const ReadBack& rb, bool colors, bool uvs)
{
    // Must be fatal: the loop below indexes rb.corners without a bounds check. The cube's 12
    // triangles need 36 corners. It ends only this helper, not the calling test.
    ASSERT_EQ(rb.corners.size(), 3u * mesh.GetTriangleCount());
    EXPECT_EQ(rb.hasColor, colors);
    EXPECT_EQ(rb.hasUv, uvs);
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Corner& c = rb.corners[3 * t + k];
            const int v = mesh.GetTriangle(t)[k];
            const DIZ::Vector3 p = mesh.GetVertexCoord(v);
            // Exact comparison after narrowing to float; the cube's coordinates, such as 10.25 and
            // 5.125, fit a float without rounding.
            EXPECT_EQ(c.pos, aiVector3D(float(p.x), float(p.y), float(p.z))) << t << "/" << k;
            if (colors) {
                const DIZ::Color4 col = mesh.GetVertexColor(v);
                // Assimp holds colours as floats from 0 to 1. Scaled back to 0 to 255, the
                // tolerance absorbs conversion error, while a value one whole step off still
                // fails.
                EXPECT_NEAR(c.color.r * 255.0f, col.r, 0.51f);
                EXPECT_NEAR(c.color.g * 255.0f, col.g, 0.51f);
                EXPECT_NEAR(c.color.b * 255.0f, col.b, 0.51f);
            }
            if (uvs) {
                const DIZ::Vector3 uv = mesh.GetTriangleTexcoord(t, k);
                EXPECT_FLOAT_EQ(c.uv.x, float(uv.x)) << t << "/" << k;
                EXPECT_FLOAT_EQ(c.uv.y, float(uv.y)) << t << "/" << k;
            }
        }
    }
}

} // namespace

TEST(AssimpReadBack, PlyColouredAndTexturedMeshes)
{
    nltest::TempDir dir;
    const DIZ::TriMesh colored = iotest::makeCube(true, true, false);
    // Assimp gives a PLY vertex one texture coordinate (it does not split
    // vertices at seams of the per-corner list), so the texture coordinates
    // here agree at every vertex.
    DIZ::TriMesh textured = iotest::makeCube(true, false, true);
    for (int t = 0; t < textured.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const int v = textured.GetTriangle(t)[k];
            // Each vertex gets its own pair, so mixed-up vertices show: vertex 0 has (0.05, 0.9)
            // and vertex 7 has (0.75, 0.2).
            textured.SetTriangleTexcoord(t, k, DIZ::Vector3(0.1 * v + 0.05, 0.9 - 0.1 * v, 0));
        }
    }
    for (auto e : {nl::modelio::PlyEncoding::Ascii, nl::modelio::PlyEncoding::BinaryLittleEndian,
                   nl::modelio::PlyEncoding::BinaryBigEndian}) {
        SCOPED_TRACE(int(e));
        // Created anew in each pass, so the coloured mesh is written before any texture name is
        // set.
        nl::modelio::PlyWriteOptions o;
        o.encoding = e;
        o.comment = "created by daluvex 3D";
        ASSERT_TRUE(nl::modelio::PlyWriter::writeTriMesh(colored, dir.fileStd("c.ply"), o));
        expectCornersMatch(colored, readWithAssimp(dir.fileStd("c.ply")), true, false);
        o.textureFile = "c.jpg";
        ASSERT_TRUE(nl::modelio::PlyWriter::writeTriMesh(textured, dir.fileStd("t.ply"), o));
        const ReadBack rb = readWithAssimp(dir.fileStd("t.ply"));
        expectCornersMatch(textured, rb, false, true);
        EXPECT_EQ(rb.texture, "c.jpg");
    }
}

TEST(AssimpReadBack, ObjColouredAndTexturedMeshes)
{
    nltest::TempDir dir;
    const DIZ::TriMesh colored = iotest::makeCube(true, true, false);
    const DIZ::TriMesh textured = iotest::makeCube(true, true, true);
    ASSERT_TRUE(nl::modelio::ObjWriter::writeTriMesh(colored, dir.pathStd(), "c", "", "created by daluvex 3D"));
    expectCornersMatch(colored, readWithAssimp(dir.fileStd("c.obj")), true, false);
    ASSERT_TRUE(nl::modelio::ObjWriter::writeTriMesh(textured, dir.pathStd(), "t", "./t.jpg", "created by daluvex 3D"));
    const ReadBack rb = readWithAssimp(dir.fileStd("t.obj"));
    // The cube's texture coordinates differ between triangles sharing a vertex, so this passes
    // only if they survive per corner.
    expectCornersMatch(textured, rb, true, true);
    EXPECT_EQ(rb.texture, "./t.jpg");
}

TEST(AssimpReadBack, StlMesh)
{
    nltest::TempDir dir;
    DIZ::TriMesh mesh = iotest::makeCube(true, true, true);
    ASSERT_TRUE(nl::modelio::StlWriter::writeTriMesh(mesh, dir.fileStd("m.stl"), "created by daluvex 3D"));
    // The mesh has colours and texture coordinates, yet neither may appear in the result; only
    // positions and triangle order are compared.
    expectCornersMatch(mesh, readWithAssimp(dir.fileStd("m.stl")), false, false);
}
