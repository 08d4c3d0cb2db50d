/*
 * Exports small meshes and a one-point cloud into temporary folders and checks what lands on disk.
 * makeCube builds the input, readWithAssimp loads a written model back and flattens it to a list
 * of triangle corners, and expectCornersMatch compares that list with the source by index, so
 * triangle and corner order are tested too. The FBX layout test instead goes through the raw bytes
 * with walkRecords, which checks offsets and sizes that a comparison of corners does not show. The
 * last test covers refused exports, which must return false and leave no file in the folder.
 */
#include "FbxFile.h"
#include "IModelExport.h"

#include "TestSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A cube with vertex normals, vertex colours and per-corner texture
// coordinates that differ between the triangles of a vertex.
DIZ::TriMesh makeCube(bool withColor, bool withTexcoord)
{
    DIZ::TriMesh mesh(true, withColor, false);
    // Bits 0, 1 and 2 of i pick the sign of x, y and z: vertex 5 (binary 101) lies at (10.25,
    // -20.5, 5.125). The three half sizes differ, so swapped axes would show in the comparison.
    for (int i = 0; i < 8; ++i) {
        const DIZ::Vector3 p((i & 1) ? 10.25 : -10.25, (i & 2) ? 20.5 : -20.5, (i & 4) ? 5.125 : -5.125);
        // The colour terms stay within a byte up to the last vertex: i = 7 gives 210, 60 and 124.
        mesh.InsertVertex(p, p.Normalized(),
                          DIZ::Color4(std::uint8_t(30 * i), std::uint8_t(200 - 20 * i), std::uint8_t(17 * i + 5)));
    }
    // Two triangles per side, in the order low z, high z, low y, high y, low x, high x, all wound
    // counter-clockwise seen from outside.
    static const int kTris[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                     {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& t : kTris) {
        mesh.InsertTriangle(t[0], t[1], t[2]);
    }
    if (withTexcoord) {
        mesh.SetHasTriangleTexCoord(true);
        // Vertex 0 is the first corner of triangles 0, 4 and 8 and gets u = 0.05, 0.33 and 0.61
        // there, so a writer that keeps one coordinate per vertex fails the comparison. The values
        // stay within 0 to 1: the last corner has u = 0.84 and v = 0.20.
        for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) {
                mesh.SetTriangleTexcoord(t, k, DIZ::Vector3(0.05 + 0.07 * t + 0.01 * k, 0.9 - 0.06 * t - 0.02 * k, 0));
            }
        }
    }
    return mesh;
}

// One corner of a triangle as imported; color and uv keep their defaults when the mesh has none.
struct Corner
{
    aiVector3D pos;
    aiColor4D color;
    aiVector3D uv;
};

// What is kept of an imported file: three corners per triangle, in the order of the file. read
// stays false when the import failed, which tells that apart from an empty model.
struct ReadBack
{
    bool read = false;
    std::vector<Corner> corners;
    bool hasColor = false;
    bool hasUv = false;
    std::string texture;
};

ReadBack readWithAssimp(const std::string& path)
{
    ReadBack rb;
    // The importer owns the scene and frees it on return, so everything needed is copied into the
    // result.
    Assimp::Importer importer;
    // Pre-transforming bakes the node transforms into the vertices, so positions compare directly
    // with the source mesh without a walk through the node tree.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    EXPECT_NE(scene, nullptr) << path << ": " << importer.GetErrorString();
    if (scene == nullptr) {
        return rb;
    }
    rb.read = true;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        rb.hasColor = mesh->HasVertexColors(0);
        rb.hasUv = mesh->HasTextureCoords(0);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            EXPECT_EQ(mesh->mFaces[f].mNumIndices, 3u);
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                // Going through the index makes the result independent of whether the file shares
                // vertices between triangles or repeats them.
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
        // The path is taken as stored in the material, not resolved against the model's folder; it
        // stays empty without a diffuse texture.
        if (scene->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) {
            rb.texture = tex.C_Str();
        }
    }
    return rb;
}

// The corners Assimp found are ours, triangle by triangle.
void expectCornersMatch(const DIZ::TriMesh& mesh, const ReadBack& rb, bool colors, bool uvs)
{
    // A failed ASSERT leaves only this helper, not the calling test. Both must come before the
    // loop, which indexes the corners by the triangle count of the source.
    ASSERT_TRUE(rb.read);
    ASSERT_EQ(rb.corners.size(), 3u * mesh.GetTriangleCount());
    EXPECT_EQ(rb.hasColor, colors);
    EXPECT_EQ(rb.hasUv, uvs);
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            // Corner k of triangle t lies at 3t + k: corner 1 of triangle 2 is entry 7.
            const Corner& c = rb.corners[3 * t + k];
            const int v = mesh.GetTriangle(t)[k];
            const DIZ::Vector3 p = mesh.GetVertexCoord(v);
            EXPECT_NEAR(c.pos.x, p.x, 1e-4) << t << "/" << k;
            EXPECT_NEAR(c.pos.y, p.y, 1e-4) << t << "/" << k;
            EXPECT_NEAR(c.pos.z, p.z, 1e-4) << t << "/" << k;
            if (colors) {
                const DIZ::Color4 col = mesh.GetVertexColor(v);
                // Assimp gives colours from 0 to 1. Scaled back to bytes, 0.51 allows for rounding
                // by half a step but not for a value one step off.
                EXPECT_NEAR(c.color.r * 255.0f, col.r, 0.51f) << t << "/" << k;
                EXPECT_NEAR(c.color.g * 255.0f, col.g, 0.51f) << t << "/" << k;
                EXPECT_NEAR(c.color.b * 255.0f, col.b, 0.51f) << t << "/" << k;
            }
            if (uvs) {
                const DIZ::Vector3 uv = mesh.GetTriangleTexcoord(t, k);
                // Also catches a v axis written upside down: the first corner has v = 0.9, which
                // would come back as 0.1.
                EXPECT_NEAR(c.uv.x, uv.x, 1e-6) << t << "/" << k;
                EXPECT_NEAR(c.uv.y, uv.y, 1e-6) << t << "/" << k;
            }
        }
    }
}

// The explicit size keeps the zero bytes that binary files contain.
std::string bytesOf(const std::string& path)
{
    const QByteArray data = nltest::readAll(QString::fromStdString(path));
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// memcpy allows any offset, aligned or not. It takes the bytes in the host's order, which fits the
// little-endian numbers of FBX on little-endian machines.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Walks the node records as strict readers do: every record ends exactly
// at its end offset; a record with children ends with a 13-byte null
// record; property sizes add up. Returns false with a message on the
// first violation.
bool walkRecords(const std::string& b, std::size_t& pos, std::size_t limit, std::string& why, int depth)
{
    // 13 bytes are the fixed head of a record: end offset, property count and property bytes at 4
    // each, then one byte for the name's length. A null record has the same size.
    while (pos + 13 <= limit) {
        // End offsets count from the start of the file, so nested calls work on the same buffer
        // and not on a slice of it.
        const std::uint32_t end = u32(b, pos);
        if (end == 0) {
            // null record: end of this list
            for (int i = 0; i < 13; ++i) {
                if (b[pos + i] != 0) {
                    why = "bad null record";
                    return false;
                }
            }
            // Leaves pos just behind the list: for a nested list that must be the end of the
            // parent record, for the top list it is where the footer starts.
            pos += 13;
            return true;
        }
        const std::uint32_t numProps = u32(b, pos + 4);
        const std::uint32_t propBytes = u32(b, pos + 8);
        const std::size_t nameLen = static_cast<unsigned char>(b[pos + 12]);
        std::size_t p = pos + 13 + nameLen;
        const std::size_t propsEnd = p + propBytes;
        for (std::uint32_t i = 0; i < numProps; ++i) {
            const char type = b[p++];
            switch (type) {
            case 'C': p += 1; break;
            case 'Y': p += 2; break;
            case 'I': case 'F': p += 4; break;
            case 'L': case 'D': p += 8; break;
            // A 4-byte length, then that many bytes: a string of 5 characters takes 9 bytes after
            // its type.
            case 'S': case 'R': p += 4 + u32(b, p); break;
            case 'd': case 'l': case 'i': case 'f': case 'b': {
                // An array starts with three numbers: element count, encoding and stored byte
                // length. Only encoding 0 is raw, so only there must the length equal count times
                // element size, as 24 for three doubles; an encoded array is skipped by its stored
                // length.
                const std::uint32_t encoding = u32(b, p + 4);
                const std::uint32_t len = u32(b, p + 8);
                const std::uint32_t count = u32(b, p);
                const std::uint32_t elem = (type == 'd' || type == 'l') ? 8 : (type == 'b' ? 1 : 4);
                if (encoding == 0 && len != count * elem) {
                    why = "array length mismatch";
                    return false;
                }
                p += 12 + len;
                break;
            }
            default:
                // Without a known size the next property cannot be found, so the walk ends here.
                why = std::string("unknown property type ") + type;
                return false;
            }
        }
        if (p != propsEnd) {
            why = "property bytes do not add up in " + b.substr(pos + 13, nameLen);
            return false;
        }
        // Bytes left after the properties are the child list. The call moves p behind it, and the
        // depth above 0 makes its null record compulsory.
        if (p < end) {
            if (!walkRecords(b, p, end, why, depth + 1)) {
                return false;
            }
        }
        // Also catches properties that run past the end of the record, where p is already greater
        // than end.
        if (p != end) {
            why = "record " + b.substr(pos + 13, nameLen) + " does not end at its end offset";
            return false;
        }
        pos = end;
    }
    // Reached when fewer than 13 bytes are left and no null record was met; only the top list may
    // end that way.
    if (depth > 0) {
        why = "nested list without null record";
        return false;
    }
    return true;
}

} // namespace

TEST(ModelExportFbx, ColouredAndTexturedMeshesReadBackByAssimp)
{
    nltest::TempDir dir;
    const auto exporter = nl::getModelExportPtr();
    DIZ::TriMesh colored = makeCube(true, false);
    ASSERT_TRUE(exporter->exportFbx(&colored, dir.pathStd(), "colored", ""));
    expectCornersMatch(colored, readWithAssimp(dir.fileStd("colored.fbx")), true, false);

    // A few bytes of text serve as the picture, as only the path stored in the model is compared.
    nltest::writeAll(dir.file("textured.jpg"), "image");
    DIZ::TriMesh textured = makeCube(true, true);
    ASSERT_TRUE(exporter->exportFbx(&textured, dir.pathStd(), "textured", "./textured.jpg"));
    const ReadBack rb = readWithAssimp(dir.fileStd("textured.fbx"));
    expectCornersMatch(textured, rb, true, true);
    EXPECT_EQ(rb.texture, "./textured.jpg");
}

TEST(ModelExportFbx, RecordsFollowTheBinaryLayout)
{
    nltest::TempDir dir;
    DIZ::TriMesh mesh = makeCube(true, true);
    nltest::writeAll(dir.file("t.jpg"), "image");
    ASSERT_TRUE(nl::getModelExportPtr()->exportFbx(&mesh, dir.pathStd(), "t", "t.jpg"));
    const std::string b = bytesOf(dir.fileStd("t.fbx"));
    // The footer checks reach back 16 + 120 + 4 = 140 bytes from the end, so a shorter file must
    // stop the test here.
    ASSERT_GT(b.size(), 200u);
    // The length is given because the signature contains zero bytes, at which a plain literal
    // would be cut.
    EXPECT_EQ(b.substr(0, 23), std::string("Kaydara FBX Binary  \0\x1a\0", 23));
    // Up to this version record offsets have 32 bits, as walkRecords reads them; from 7500 on they
    // have 64.
    EXPECT_EQ(u32(b, 23), 7400u);
    // The records start behind the 23-byte signature and the 4-byte version.
    std::size_t pos = 27;
    std::string why;
    ASSERT_TRUE(walkRecords(b, pos, b.size(), why, 0)) << why;
    // Footer: id, padding to 16, version, 120 zeros, closing magic.
    EXPECT_EQ(b.substr(pos, 4), std::string("\xfa\xbc\xab\x09", 4));
    // The tail is addressed from the end because the padding before it varies with the length of
    // the records.
    EXPECT_EQ(b.substr(b.size() - 16, 4), std::string("\xf8\x5a\x8c\x6a", 4));
    EXPECT_EQ(u32(b, b.size() - 16 - 120 - 4), 7400u);
    EXPECT_EQ((b.size() - 16 - 120 - 4) % 16, 0u);
    EXPECT_NE(b.find("RelativeFilename"), std::string::npos);
}

TEST(ModelExportFbx, TextureOutsideTheFolderIsCopiedBesideTheModel)
{
    nltest::TempDir dir;
    // The folder must exist before the export, which refuses a missing one.
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    nltest::writeAll(dir.file("elsewhere.jpg"), "pixels");
    DIZ::TriMesh mesh = makeCube(false, true);
    ASSERT_TRUE(nl::getModelExportPtr()->exportFbx(&mesh, dir.fileStd("out"), "scan", dir.fileStd("elsewhere.jpg")));
    // The copy takes the model's base name, so elsewhere.jpg becomes scan.jpg, and the model
    // refers to it by that bare name.
    EXPECT_EQ(nltest::readAll(dir.file("out/scan.jpg")), QByteArray("pixels"));
    EXPECT_EQ(readWithAssimp(dir.fileStd("out/scan.fbx")).texture, "scan.jpg");
}

TEST(ModelExportGltf, ColouredAndTexturedMeshesReadBackByAssimp)
{
    nltest::TempDir dir;
    const auto exporter = nl::getModelExportPtr();
    DIZ::TriMesh colored = makeCube(true, false);
    ASSERT_TRUE(exporter->exportGltf(&colored, dir.pathStd(), "colored", ""));
    // The .gltf is JSON that refers to its binary data in this second file.
    EXPECT_TRUE(QFileInfo::exists(dir.file("colored.bin")));
    expectCornersMatch(colored, readWithAssimp(dir.fileStd("colored.gltf")), true, false);

    nltest::writeAll(dir.file("textured.jpg"), "image");
    DIZ::TriMesh textured = makeCube(true, true);
    ASSERT_TRUE(exporter->exportGltf(&textured, dir.pathStd(), "textured", "textured.jpg"));
    const ReadBack rb = readWithAssimp(dir.fileStd("textured.gltf"));
    expectCornersMatch(textured, rb, true, true);
    EXPECT_EQ(rb.texture, "textured.jpg");
}

TEST(ModelExport3mf, MeshIsWrittenAndReadBack)
{
    nltest::TempDir dir;
    // Both rounds write cube.3mf, so the second also replaces an existing file. Only positions are
    // compared here, not colours or texture coordinates.
    for (bool textured : {false, true}) {
        DIZ::TriMesh mesh = makeCube(true, textured);
        ASSERT_TRUE(nl::getModelExportPtr()->export3mf(&mesh, dir.pathStd(), "cube"));
        const ReadBack rb = readWithAssimp(dir.fileStd("cube.3mf"));
        ASSERT_TRUE(rb.read);
        ASSERT_EQ(rb.corners.size(), 36u);
        for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) {
                const DIZ::Vector3 p = mesh.GetVertexCoord(mesh.GetTriangle(t)[k]);
                EXPECT_NEAR(rb.corners[3 * t + k].pos.x, p.x, 1e-4);
                EXPECT_NEAR(rb.corners[3 * t + k].pos.y, p.y, 1e-4);
                EXPECT_NEAR(rb.corners[3 * t + k].pos.z, p.z, 1e-4);
            }
        }
    }
}

TEST(ModelExportAsc, WritesTheCloudUnderTheBaseName)
{
    nltest::TempDir dir;
    DIZ::PointCloud cloud(true);
    cloud.InsertPoint(DIZ::Vector3(1, 2, 3), DIZ::Vector3(0, 0, 1));
    ASSERT_TRUE(nl::getModelExportPtr()->exportAsc(&cloud, dir.pathStd(), "pts"));
    // One line per point, position before normal, with whole numbers written without decimals.
    EXPECT_EQ(nltest::readAll(dir.file("pts.asc")), QByteArray("1 2 3 0 0 1\n"));
}

TEST(ModelExport, RefusesMissingObjectsAndNames)
{
    nltest::TempDir dir;
    const auto exporter = nl::getModelExportPtr();
    DIZ::TriMesh mesh = makeCube(false, false);
    // Default-built objects hold no triangles or points and must be refused like null.
    DIZ::TriMesh empty;
    DIZ::PointCloud cloud;
    EXPECT_FALSE(exporter->exportFbx(nullptr, dir.pathStd(), "a", ""));
    EXPECT_FALSE(exporter->exportFbx(&empty, dir.pathStd(), "a", ""));
    EXPECT_FALSE(exporter->exportFbx(&mesh, dir.pathStd(), "", ""));
    EXPECT_FALSE(exporter->exportGltf(nullptr, dir.pathStd(), "a", ""));
    EXPECT_FALSE(exporter->export3mf(&empty, dir.pathStd(), "a"));
    EXPECT_FALSE(exporter->exportAsc(&cloud, dir.pathStd(), "a"));
    EXPECT_FALSE(exporter->exportAsc(nullptr, dir.pathStd(), "a"));
    // A missing target folder is an error; the exporter does not create it.
    EXPECT_FALSE(exporter->exportFbx(&mesh, dir.fileStd("missing/folder"), "a", ""));
    EXPECT_FALSE(exporter->exportGltf(&mesh, dir.fileStd("missing/folder"), "a", ""));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
