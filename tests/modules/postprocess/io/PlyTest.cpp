/*
 * Holds the PLY writer and reader to each other: clouds and meshes from the iotest shapes are
 * written to a temporary folder, read back and compared, in text and in both binary byte orders.
 * Texts built by hand go straight to the reader's memory entry, for layouts the round trips do not
 * produce and for input that must be refused. A successful read yields either a cloud or a mesh,
 * so the pointer is asserted before it is followed. A failed read has to say so through ok() and
 * leave an error text.
 */
#include "ModelIoTestShapes.h"

#include "PlyReader.h"
#include "PlyWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using nl::modelio::PlyEncoding;
using nl::modelio::PlyReader;
using nl::modelio::PlyWriteOptions;
using nl::modelio::PlyWriter;

namespace {

// Both byte orders are listed so that a swap missing on just one side, writing or reading, shows
// up as wrong values.
const PlyEncoding kEncodings[] = {PlyEncoding::Ascii, PlyEncoding::BinaryLittleEndian,
                                  PlyEncoding::BinaryBigEndian};

// The comment text set here is searched for word for word in the point cloud test, so the two must
// change together. Without a second argument the texture name stays empty.
PlyWriteOptions options(PlyEncoding e, const std::string& texture = {})
{
    PlyWriteOptions o;
    o.encoding = e;
    o.comment = "created by daluvex 3D";
    o.textureFile = texture;
    return o;
}

} // namespace

TEST(PlyFormat, PointCloudRoundTripKeepsEveryAttributeInEveryEncoding)
{
    nltest::TempDir dir;
    for (PlyEncoding e : kEncodings) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << "encoding " << int(e) << " alpha " << alpha);
            const DIZ::PointCloud cloud = iotest::makeCloud(50, true, true, alpha);
            // The same file is written again for each of the six combinations of encoding and
            // alpha, so the writer must replace what an earlier round left.
            const std::string path = dir.fileStd("cloud.ply");
            std::string error;
            ASSERT_TRUE(PlyWriter::writePointCloud(cloud, path, options(e), &error)) << error;
            const std::string bytes = iotest::bytesOf(path);
            // The line breaks on both sides pin the comment to a header line of its own. The
            // header is text in the binary encodings too, so one search serves all three.
            EXPECT_NE(bytes.find("\ncomment created by daluvex 3D\n"), std::string::npos);
            // This has to be checked in the bytes: a face element with a count of zero also reads
            // back as a cloud, so the reader would not reveal it.
            EXPECT_EQ(bytes.find("element face"), std::string::npos);

            const nl::modelio::ModelReadResult r = PlyReader::read(path);
            ASSERT_TRUE(r.cloud) << r.error;
            EXPECT_FALSE(r.mesh);
            iotest::expectSameCloud(cloud, *r.cloud);
        }
    }
}

TEST(PlyFormat, PointCloudWithoutOptionalAttributes)
{
    nltest::TempDir dir;
    const DIZ::PointCloud cloud = iotest::makeCloud(7, false, false);
    const std::string path = dir.fileStd("plain.ply");
    // No error pointer is passed here, so the writer has to work without one.
    ASSERT_TRUE(PlyWriter::writePointCloud(cloud, path, options(PlyEncoding::BinaryLittleEndian)));
    const nl::modelio::ModelReadResult r = PlyReader::read(path);
    ASSERT_TRUE(r.cloud) << r.error;
    iotest::expectSameCloud(cloud, *r.cloud);
}

TEST(PlyFormat, MeshRoundTripKeepsEveryAttributeAndTheTextureName)
{
    nltest::TempDir dir;
    DIZ::TriMesh mesh = iotest::makeCube(true, true, true, true);
    mesh.SetHasVertexTexCoord(true);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        // Eighths and sixteenths are exact in binary floating point, so the lists can be compared
        // for equality below without a tolerance. Vertex 3, for example, gets (0.375, 0.8125).
        mesh.SetVertexTexcoord(v, DIZ::Vector3(v / 8.0, 1.0 - v / 16.0, 0));
    }
    for (PlyEncoding e : kEncodings) {
        SCOPED_TRACE(testing::Message() << "encoding " << int(e));
        const std::string path = dir.fileStd("mesh.ply");
        // The name has a leading "./" and a space inside. Both must survive, so the reader may
        // neither tidy the path nor stop at the first blank.
        ASSERT_TRUE(PlyWriter::writeTriMesh(mesh, path, options(e, "./mesh tex.jpg")));
        EXPECT_NE(iotest::bytesOf(path).find("\ncomment TextureFile ./mesh tex.jpg\n"), std::string::npos);

        const nl::modelio::ModelReadResult r = PlyReader::read(path);
        ASSERT_TRUE(r.mesh) << r.error;
        EXPECT_FALSE(r.cloud);
        EXPECT_EQ(r.textureReference, "./mesh tex.jpg");
        iotest::expectSameMesh(mesh, *r.mesh, true, true, true, true);
        ASSERT_TRUE(r.mesh->HasVertexTexCoord());
        EXPECT_EQ(*mesh.GetVertexTexcoordList(), *r.mesh->GetVertexTexcoordList());
    }
}

TEST(PlyFormat, HeaderTextsCannotBreakTheHeader)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("m.ply");
    // Written as it stands, the line break would start a new header line declaring 99 faces. The
    // text read back shows what is expected instead: the break turned into a space, the name kept
    // on one line.
    PlyWriteOptions o = options(PlyEncoding::Ascii, "a.jpg\nelement face 99");
    // The same for the comment, where a raw line break would let end_header close the header
    // before the elements are declared.
    o.comment = "line\r\nend_header";
    ASSERT_TRUE(PlyWriter::writeTriMesh(iotest::makeCube(false, false, false), path, o));
    const nl::modelio::ModelReadResult r = PlyReader::read(path);
    ASSERT_TRUE(r.mesh) << r.error;
    // Two triangles on each of six sides make 12, so neither the 99 faces nor the early end took
    // effect.
    EXPECT_EQ(r.mesh->GetTriangleCount(), 12);
    EXPECT_EQ(r.textureReference, "a.jpg element face 99");
}

// Each vertex row holds seven numbers: x, y, z, the quality to be skipped (9) and three colours.
// The face row is a count of 4 with four indices, then a count of 8 with four u v pairs. Skipped
// values still have to be consumed, or the ones after them would shift.
TEST(PlyFormat, ReadsPolygonsOtherPropertyNamesAndFloatColours)
{
    // A quad with per-corner texture coordinates and float colours, the face
    // element before nothing else, extra elements and properties skipped.
    const std::string text =
        "ply\r\nformat ascii 1.0\r\ncomment made elsewhere\r\ncomment texturefile  tex/a b.png \r\n"
        "obj_info ignored\r\n"
        "element vertex 4\r\nproperty double x\r\nproperty double y\r\nproperty double z\r\n"
        "property float quality\r\nproperty float r\r\nproperty float g\r\nproperty float b\r\n"
        "element face 1\r\nproperty list uchar uint vertex_index\r\nproperty list uchar float texcoord\r\n"
        "element edge 1\r\nproperty int vertex1\r\nproperty int vertex2\r\nend_header\r\n"
        "0 0 0 9 1 0 0\r\n1 0 0 9 0 1 0\r\n1 1 0 9 0 0 1\r\n0 1 0 9 0.5 0.5 0.5\r\n"
        "4 0 1 2 3 8 0 0 1 0 1 1 0 1\r\n0 1\r\n";
    const nl::modelio::ModelReadResult r = PlyReader::readFromMemory(text.data(), text.size());
    ASSERT_TRUE(r.mesh) << r.error;
    // The keyword is in lower case here, and the blanks around the name are dropped while the one
    // inside it stays.
    EXPECT_EQ(r.textureReference, "tex/a b.png");
    ASSERT_EQ(r.mesh->GetVertexCount(), 4);
    ASSERT_EQ(r.mesh->GetTriangleCount(), 2);
    // The quad is cut as a fan from its first corner, giving (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(r.mesh->GetTriangle(1), DIZ::Triangle(0, 2, 3));
    EXPECT_EQ(r.mesh->GetVertexColor(0), DIZ::Color4(255, 0, 0));
    // Float colours run from 0 to 1 and are scaled to 255: 0.5 gives 127.5, which must round up to
    // 128 and not be cut to 127.
    EXPECT_EQ(r.mesh->GetVertexColor(3), DIZ::Color4(128, 128, 128));
    EXPECT_FALSE(r.mesh->HasVertexNormal());
    ASSERT_TRUE(r.mesh->HasTriangleTexCoord());
    // Texture coordinates follow the fan. Corners 1 and 2 of the second triangle are corners 2 and
    // 3 of the quad, whose pairs are (1, 1) and (0, 1).
    EXPECT_EQ(r.mesh->GetTriangleTexcoord(1, 1), DIZ::Vector3(1, 1, 0));
    EXPECT_EQ(r.mesh->GetTriangleTexcoord(1, 2), DIZ::Vector3(0, 1, 0));
}

TEST(PlyFormat, FaceElementWithoutFacesGivesAPointCloud)
{
    // The count of faces decides the result, not the mere presence of a face element in the
    // header.
    const std::string text = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 0\nproperty list uchar int vertex_indices\n"
                             "end_header\n1 2 3\n4 5 6\n";
    const nl::modelio::ModelReadResult r = PlyReader::readFromMemory(text.data(), text.size());
    ASSERT_TRUE(r.cloud) << r.error;
    EXPECT_EQ(r.cloud->GetPointCount(), 2);
}

TEST(PlyFormat, BadFilesGiveErrors)
{
    // A valid header for three vertices and one triangle. The cases that start with it differ in
    // the body alone, so their failure cannot come from the header.
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // A billion vertices of three 4-byte floats would need 12 GB, while the case built on this
    // supplies 24 bytes, enough for two.
    const std::string binHead = "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\n"
                                "property float x\nproperty float y\nproperty float z\nend_header\n";
    struct Case
    {
        // The name is there for the failure message, as several of the inputs look much alike.
        const char* name;
        std::string data;
    };
    // Some cases sit right at a limit. With three vertices, index 3 is the first one too large.
    // 9999999999 does not fit a 32-bit int. In the huge list, 36 zero bytes make three complete
    // vertices, and the little-endian count after them is 2147483647 with no indices behind it. A
    // well-formed file with zero vertices also counts as an error.
    const Case cases[] = {
        {"empty", ""},
        {"not ply", "plx\nformat ascii 1.0\nend_header\n"},
        {"no end_header", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"},
        {"no format", "ply\nelement vertex 0\nend_header\n"},
        {"unknown format", "ply\nformat binary_middle_endian 1.0\nend_header\n"},
        {"unknown type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\nend_header\n"},
        {"float list count", "ply\nformat ascii 1.0\nelement face 1\nproperty list float int v\nend_header\n"},
        {"property first", "ply\nformat ascii 1.0\nproperty float x\nend_header\n"},
        {"negative count", "ply\nformat ascii 1.0\nelement vertex -1\nproperty float x\nend_header\n"},
        {"no vertex element", "ply\nformat ascii 1.0\nelement point 1\nproperty float x\nend_header\n1\n"},
        {"no z", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n1 2\n"},
        {"no vertices", "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
                        "property float z\nend_header\n"},
        {"ascii short", head + "0 0 0\n1 0 0\n"},
        {"ascii bad number", head + "0 0 0\n1 0 x\n0 1 0\n3 0 1 2\n"},
        {"index too large", head + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"},
        {"negative index", head + "0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n"},
        {"negative list length", head + "0 0 0\n1 0 0\n0 1 0\n-3 0 1 2\n"},
        {"list longer than data", head + "0 0 0\n1 0 0\n0 1 0\n200 0 1 2\n"},
        {"list length not an integer", head + "0 0 0\n1 0 0\n0 1 0\n1.11111e30 0 1 2\n"},
        {"index not an integer", head + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2.5\n"},
        {"huge binary count", binHead + std::string(24, '\0')},
        {"huge count beyond int", "ply\nformat binary_little_endian 1.0\nelement vertex 9999999999\n"
                                  "property float x\nproperty float y\nproperty float z\nend_header\n"},
        {"huge list", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                      "property float y\nproperty float z\nelement face 1\nproperty list uint int vertex_indices\n"
                      "end_header\n" + std::string(36, '\0') + std::string("\xff\xff\xff\x7f", 4)},
    };
    for (const Case& c : cases) {
        const nl::modelio::ModelReadResult r = PlyReader::readFromMemory(c.data.data(), c.data.size());
        // These are expectations, not assertions, so one bad case does not hide the ones after it.
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

// Text encoding is left out because a text that lost just its final line break can still hold
// every number. In a binary body each byte belongs to a value.
TEST(PlyFormat, EveryTruncationOfABinaryMeshFails)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("t.ply");
    for (PlyEncoding e : {PlyEncoding::BinaryLittleEndian, PlyEncoding::BinaryBigEndian}) {
        ASSERT_TRUE(PlyWriter::writeTriMesh(iotest::makeCube(true, true, true, true), path, options(e, "t.jpg")));
        const std::string bytes = iotest::bytesOf(path);
        // The lengths run from nothing to one byte short of the whole, so cuts inside the header,
        // between elements and inside a value are all met.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const nl::modelio::ModelReadResult r = PlyReader::readFromMemory(bytes.data(), n);
            EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes";
        }
        // The complete data must still read, which shows that the failures above come from the
        // cut.
        EXPECT_TRUE(PlyReader::readFromMemory(bytes.data(), bytes.size()).ok());
    }
}

TEST(PlyFormat, MissingFileAndUnwritablePath)
{
    nltest::TempDir dir;
    EXPECT_FALSE(PlyReader::read(dir.fileStd("none.ply")).ok());
    std::string error;
    // The folders in this path do not exist, and the writer is expected to report that and not to
    // create them.
    EXPECT_FALSE(PlyWriter::writePointCloud(iotest::makeCloud(3, false, false), dir.fileStd("no/such/dir/a.ply"),
                                            options(PlyEncoding::Ascii), &error));
    EXPECT_FALSE(error.empty());
}
