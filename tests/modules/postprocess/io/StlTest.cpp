/*
 * Checks the binary STL writer against the reader, and the reader alone on ASCII text and damaged
 * data. STL stores three positions for each triangle and no shared vertices, so a mesh comes back
 * with more vertices than it had. The tests therefore compare corner positions, or fuse the
 * vertices before counting them. Telling the two formats apart gets cases of its own, since a
 * binary header may also begin with "solid".
 */
#include "ModelIoTestShapes.h"

#include "StlReader.h"
#include "StlWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using nl::modelio::ModelReadResult;
using nl::modelio::StlReader;
using nl::modelio::StlWriter;

namespace {

// The positions of every triangle's corners, for comparing meshes whose
// vertices are numbered differently.
std::vector<DIZ::Vector3f> cornerPositions(const DIZ::TriMesh& mesh)
{
    // The corners are listed in triangle order, so two lists are equal only if the triangles, and
    // the corners within each, also come in the same order.
    std::vector<DIZ::Vector3f> out;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            out.push_back((*mesh.GetVertexList())[mesh.GetTriangle(t)[k]]);
        }
    }
    return out;
}

// The second facet has upper-case keywords and four corners, so it must be split in two. This is
// an array and not a pointer so that sizeof gives the length of the text, plus one for the closing
// zero.
const char kAsciiQuad[] = "solid quad\n"
                          "  facet normal 0 0 1\n    outer loop\n"
                          "      vertex 0 0 0\n      vertex 1 0 0\n      vertex 1 1 0\n"
                          "    endloop\n  endfacet\n"
                          "  FACET NORMAL 0 0 1\n    OUTER LOOP\n"
                          "      VERTEX 0 0 0\n      VERTEX 1 1 0\n      VERTEX 0 1 0\n      VERTEX -1 1 0\n"
                          "    ENDLOOP\n  ENDFACET\n"
                          "endsolid quad\n";

} // namespace

TEST(StlFormat, BinaryRoundTripKeepsTrianglesAndTheHeaderText)
{
    nltest::TempDir dir;
    DIZ::TriMesh mesh = iotest::makeCube(false, false, false);
    // Fills in the triangle normals before writing, so the ones read back can be compared exactly
    // with these.
    mesh.UpdateNormal();
    const std::string path = dir.fileStd("cube.stl");
    std::string error;
    ASSERT_TRUE(StlWriter::writeTriMesh(mesh, path, "created by daluvex 3D", &error)) << error;
    const std::string bytes = iotest::bytesOf(path);
    // An 80-byte header and a 4-byte count make 84, and each triangle takes 50: twelve floats and
    // two attribute bytes. Twelve triangles give 684 bytes.
    ASSERT_EQ(bytes.size(), 84u + 50u * 12u);
    EXPECT_EQ(std::string(bytes.data(), 21), "created by daluvex 3D");
    // The text is 21 characters long, so the byte at index 21 is the first one after it and must
    // be zero.
    EXPECT_EQ(bytes[21], '\0');

    const ModelReadResult r = StlReader::read(path);
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_EQ(r.mesh->GetVertexCount(), 36);
    ASSERT_TRUE(r.mesh->HasTriangleNormal());
    EXPECT_EQ(*r.mesh->GetTriangleNormalList(), *mesh.GetTriangleNormalList());
    EXPECT_EQ(cornerPositions(*r.mesh), cornerPositions(mesh));
    // Fused, the soup is the cube again.
    r.mesh->FuseVertex();
    EXPECT_EQ(r.mesh->GetVertexCount(), 8);
    EXPECT_EQ(r.mesh->GetTriangleCount(), 12);
    // Fusing may renumber the vertices but must leave each triangle's corners in place and in
    // order.
    EXPECT_EQ(cornerPositions(*r.mesh), cornerPositions(mesh));
}

TEST(StlFormat, WriterComputesMissingNormalsAndAvoidsTheAsciiMarker)
{
    nltest::TempDir dir;
    const DIZ::TriMesh mesh = iotest::makeCube(false, false, false);
    const std::string path = dir.fileStd("n.stl");
    ASSERT_TRUE(StlWriter::writeTriMesh(mesh, path, "solid but binary"));
    // The writer is expected to put a space before "solid", so the file does not open like an
    // ASCII one. Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(iotest::bytesOf(path).rfind(" solid", 0), 0u);
    const ModelReadResult r = StlReader::read(path);
    ASSERT_TRUE(r.mesh) << r.error;
    DIZ::TriMesh expected = mesh;
    expected.UpdateNormal();
    for (int t = 0; t < 12; ++t) {
        const DIZ::Vector3 d = r.mesh->GetTriangleNormal(t) - expected.GetTriangleNormal(t);
        // The normals are worked out separately on the two sides here, hence a tolerance where the
        // round trip above asks for equality.
        EXPECT_LT(d.Length(), 1e-6) << t;
    }
}

TEST(StlFormat, ReadsAsciiWithPolygonsAndAnyCase)
{
    // Leaves out the zero that closes the array, which is not part of the text.
    const ModelReadResult r = StlReader::readFromMemory(kAsciiQuad, sizeof(kAsciiQuad) - 1);
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_EQ(r.mesh->GetTriangleCount(), 3);
    EXPECT_EQ(r.mesh->GetVertexCount(), 9);
    r.mesh->FuseVertex();
    // One triangle and a quad split in two give nine corners at five distinct places, as (0, 0, 0)
    // belongs to all three triangles.
    EXPECT_EQ(r.mesh->GetVertexCount(), 5);
    EXPECT_EQ(r.mesh->GetTriangleCount(), 3);
}

TEST(StlFormat, BinaryWhoseHeaderStartsWithSolid)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("s.stl");
    ASSERT_TRUE(StlWriter::writeTriMesh(iotest::makeCube(false, false, false), path, "x"));
    std::string bytes = iotest::bytesOf(path);
    // The word is patched into the finished bytes because the writer would not start a header with
    // it. The length stays at 684.
    std::memcpy(&bytes[0], "solid", 5);
    EXPECT_EQ(StlReader::readFromMemory(bytes.data(), bytes.size()).mesh->GetTriangleCount(), 12);
    // Trailing bytes after the triangles are tolerated.
    bytes += "trailer";
    const ModelReadResult r = StlReader::readFromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_EQ(r.mesh->GetTriangleCount(), 12);
}

TEST(StlFormat, BadFilesGiveErrors)
{
    std::string zeroTriangles(84, '\0');
    std::string hugeCount(84 + 50, '\0');
    // The count sits at bytes 80 to 83. With every bit set it is 4294967295, while the data has
    // room for one triangle.
    hugeCount[80] = hugeCount[81] = hugeCount[82] = hugeCount[83] = '\xff';
    const std::string quad = kAsciiQuad;
    struct Case
    {
        const char* name;
        std::string data;
    };
    // The searches are case-sensitive, so "endloop" is found in the first facet and that text
    // stops after its third vertex. The case without endsolid keeps both facets whole and lacks
    // just the closing line.
    const Case cases[] = {
        {"empty", ""},
        {"short", "abc"},
        {"zero triangles", zeroTriangles},
        {"count beyond the data", hugeCount},
        {"ascii without endsolid", quad.substr(0, quad.find("endsolid"))},
        {"ascii cut inside a facet", quad.substr(0, quad.find("endloop"))},
        {"ascii bad number", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\nendloop\nendfacet\nendsolid\n"},
        {"ascii unknown line", "solid a\nfacet normal 0 0 1\nhello\nendfacet\nendsolid\n"},
        {"ascii vertex outside facet", "solid a\nvertex 0 0 0\nendsolid\n"},
        {"ascii no triangles", "solid a\nendsolid a\n"},
    };
    for (const Case& c : cases) {
        const ModelReadResult r = StlReader::readFromMemory(c.data.data(), c.data.size());
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

TEST(StlFormat, EveryTruncationOfABinaryFileFails)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("t.stl");
    ASSERT_TRUE(StlWriter::writeTriMesh(iotest::makeCube(false, false, false), path, "t"));
    const std::string bytes = iotest::bytesOf(path);
    // Cuts between triangles count too: 634 bytes hold eleven whole triangles, but the header
    // still promises twelve.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(StlReader::readFromMemory(bytes.data(), n).ok()) << n;
    }
}
