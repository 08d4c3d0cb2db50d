/*
 * Covers the way from a texture name in a model file to colours on its vertices, and the plain
 * text point writer. TextureReference tidies names as text, confines imported ones to the model's
 * folder and, on export, picks the name to write, copying an image from outside when needed.
 * TextureColorizer turns texture coordinates into pixels and gives the vertices their colours. The
 * tests build real folders, links and images in a temporary directory, because the results depend
 * on what exists on disk.
 */
#include "ModelIoTestShapes.h"

#include "AscWriter.h"
#include "TextureColorizer.h"
#include "TextureReference.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QFile>

#include <string>

using nl::modelio::TextureColorizer;
using nl::modelio::TextureReference;

TEST(TextureReferenceTest, Normalize)
{
    // Backslashes become slashes, doubled ones collapse, and ".." cancels the folder before it.
    // With no folder left to cancel, ".." is kept in a relative path but dropped at the root, so
    // "a/../../up.jpg" gives "../up.jpg" and "/../x.jpg" gives "/x.jpg".
    const std::pair<const char*, const char*> cases[] = {
        {"./m.jpg", "m.jpg"},
        {" tex\\sub\\\\m.jpg\r", "tex/sub/m.jpg"},
        {"a/./b/../c.png", "a/c.png"},
        {"../up.jpg", "../up.jpg"},
        {"a/../../up.jpg", "../up.jpg"},
        {"/abs//x.jpg", "/abs/x.jpg"},
        {"/../x.jpg", "/x.jpg"},
        {"C:\\scans\\x.jpg", "C:/scans/x.jpg"},
        {"", ""},
        {"a/ /", "a"},        // folding leaves a trailing space: normalised again
        {"x y / ", "x y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextureReference::normalize(c.first), c.second) << c.first;
        // A name already normalised must come out unchanged, so it does no harm to normalise
        // twice.
        EXPECT_EQ(TextureReference::normalize(c.second), c.second) << c.first;
    }
}

TEST(TextureReferenceTest, ImportedNamesStayInsideTheModelFolder)
{
    nltest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("model/tex"));
    // The model file itself is never created here; its path serves to name the folder.
    const std::string model = dir.fileStd("model/m.obj");
    const std::string folder = dir.fileStd("model");
    iotest::writeBytes(folder + "/tex/a.jpg", "x");
    iotest::writeBytes(folder + "/beside.png", "x");
    // This image exists but lies one level above the model, so a refusal cannot be put down to a
    // missing file.
    iotest::writeBytes(dir.fileStd("secret.jpg"), "x");
    iotest::writeBytes(folder + "/notes.txt", "x");
    // The link's own path lies inside the folder and its target outside, so comparing path texts
    // would not be enough to refuse it.
    ASSERT_TRUE(QFile::link(dir.file("secret.jpg"), dir.file("model/link.jpg")));

    struct Case
    {
        const char* reference;
        const char* expected; // relative to the model folder; null: refused
    };
    // A reference that leads out of the folder gets a second chance by its bare file name:
    // "/somewhere/else/beside.png" becomes the beside.png next to the model. If there is none, as
    // for "/etc/secret.jpg", it is refused.
    const Case cases[] = {
        {"tex/a.jpg", "tex/a.jpg"},
        {".\\tex\\a.jpg", "tex/a.jpg"},
        {"missing.jpg", "missing.jpg"},   // confined, read fails later
        {"../secret.jpg", nullptr},       // leaves the folder, nothing of that name beside
        {"../model/beside.png", "beside.png"},
        {"/somewhere/else/beside.png", "beside.png"},
        {"C:\\scans\\beside.png", "beside.png"},
        {"/etc/secret.jpg", nullptr},
        {"link.jpg", nullptr},            // a link out of the folder
        {"notes.txt", nullptr},           // no image
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The marker text shows that a refusal leaves the caller's string alone.
        std::string resolved = "untouched";
        const bool ok = TextureReference::resolveImported(model, c.reference, resolved);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << c.reference;
            EXPECT_EQ(resolved, "untouched") << c.reference;
        } else {
            EXPECT_TRUE(ok) << c.reference;
            EXPECT_EQ(resolved, folder + "/" + c.expected) << c.reference;
        }
    }
}

TEST(TextureReferenceTest, ExportReferencesAndCopies)
{
    nltest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    const std::string out = dir.fileStd("out");
    iotest::writeBytes(out + "/m.jpg", "inside");
    iotest::writeBytes(dir.fileStd("src.PNG"), "outside");
    std::string ref;
    std::string copied;

    // No texture is a valid state: the call succeeds and the reference stays empty.
    EXPECT_TRUE(TextureReference::prepareForExport(out, "m", "", ref));
    EXPECT_EQ(ref, "");
    EXPECT_TRUE(TextureReference::prepareForExport(out, "m", "./m.jpg", ref));
    // A relative reference is kept as written, even with its "./", while the absolute path to the
    // same file below is shortened to be relative to the output folder.
    EXPECT_EQ(ref, "./m.jpg");
    EXPECT_TRUE(TextureReference::prepareForExport(out, "m", out + "/m.jpg", ref));
    EXPECT_EQ(ref, "m.jpg");
    EXPECT_TRUE(TextureReference::prepareForExport(out, "m", "gone.jpg", ref));
    // The file does not exist, yet the export goes on and the name is kept.
    EXPECT_EQ(ref, "gone.jpg");
    EXPECT_TRUE(TextureReference::prepareForExport(out, "model", dir.fileStd("src.PNG"), ref, &copied));
    // The copy takes the given base name and the source's extension in lower case, so src.PNG
    // becomes model.png.
    EXPECT_EQ(ref, "model.png");
    EXPECT_EQ(copied, out + "/model.png");
    EXPECT_EQ(iotest::bytesOf(copied), "outside");
    // The two parts are simply joined; the "./" is not folded away.
    EXPECT_EQ(TextureReference::absoluteTexturePath(out, "./m.jpg"), out + "/./m.jpg");
}

TEST(TextureColorizerTest, PixelLookupStaysInsideTheImage)
{
    struct Case
    {
        double u, v;
        int rows, cols;
        bool inside;
        int row, col;
    };
    // Image rows count from the top and v from the bottom. In the first case the column is 0.5 *
    // 200 = 100 and the row 99 - 0.25 * 100 = 74. A coordinate of exactly 1 would land one past
    // the edge and is held to the last pixel. Not-a-number fails every comparison, so the range
    // check has to turn it down as well, and an empty image has no pixel to give.
    const Case cases[] = {
        {0.5, 0.25, 100, 200, true, 74, 100},
        {0.0, 0.0, 100, 200, true, 99, 0},
        {1.0, 1.0, 100, 200, true, 0, 199},   // the corner that would fall outside
        {1.0, 0.0, 100, 200, true, 99, 199},
        {0.0, 1.0, 1, 1, true, 0, 0},
        {0.999999, 0.999999, 100, 200, true, 0, 199},
        {-0.01, 0.5, 100, 200, false, 0, 0},
        {0.5, 1.01, 100, 200, false, 0, 0},
        {std::nan(""), 0.5, 100, 200, false, 0, 0},
        {0.5, 0.5, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // No pixel has a negative index, so a lookup that reports success without setting the
        // outputs is caught.
        int row = -5;
        int col = -5;
        const bool inside = TextureColorizer::pixelFor(c.u, c.v, c.rows, c.cols, row, col);
        EXPECT_EQ(inside, c.inside) << c.u << "," << c.v;
        if (c.inside) {
            EXPECT_EQ(row, c.row) << c.u << "," << c.v;
            EXPECT_EQ(col, c.col) << c.u << "," << c.v;
        }
    }
}

TEST(TextureColorizerTest, ColoursVerticesFromTheImageFile)
{
    nltest::TempDir dir;
    // 2 x 2 image: top row red, green; bottom row blue, white.
    cv::Mat img(2, 2, CV_8UC3);
    // OpenCV keeps the channels as blue, green, red, so this is red.
    img.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);
    img.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 255, 0);
    img.at<cv::Vec3b>(1, 0) = cv::Vec3b(255, 0, 0);
    img.at<cv::Vec3b>(1, 1) = cv::Vec3b(255, 255, 255);
    // PNG is lossless, which lets the colours be compared exactly after the trip through the file.
    const std::string path = dir.fileStd("t.png");
    ASSERT_TRUE(cv::imwrite(path, img));

    DIZ::TriMesh mesh;
    for (int i = 0; i < 4; ++i) {
        mesh.InsertVertex(DIZ::Vector3(i, 0, 0));
    }
    // The two triangles share vertices 1 and 2, so each of these gets two texture coordinates but
    // can hold one colour.
    mesh.InsertTriangle(0, 1, 2);
    mesh.InsertTriangle(2, 1, 3);
    mesh.SetHasTriangleTexCoord(true);
    // Triangle 0: u = v = 1 (top right), u = 0 v = 1 (top left), bottom left.
    mesh.SetTriangleTexcoord(0, 0, DIZ::Vector3(1, 1, 0));
    mesh.SetTriangleTexcoord(0, 1, DIZ::Vector3(0, 1, 0));
    mesh.SetTriangleTexcoord(0, 2, DIZ::Vector3(0, 0, 0));
    // Triangle 1: vertex 2 again (bottom right wins as the last corner),
    // vertex 1 again (outside: black), vertex 3 bottom right.
    mesh.SetTriangleTexcoord(1, 0, DIZ::Vector3(1, 0, 0));
    // u = 2 lies outside the image. The corner still counts, so black replaces the red that vertex
    // 1 got from the first triangle.
    mesh.SetTriangleTexcoord(1, 1, DIZ::Vector3(2, 0.5, 0));
    // In a 2 x 2 image this is column 1 (0.75 * 2 = 1.5, cut to 1) and the bottom row, the white
    // pixel.
    mesh.SetTriangleTexcoord(1, 2, DIZ::Vector3(0.75, 0.25, 0));

    int rows = 0;
    int cols = 0;
    ASSERT_EQ(TextureColorizer::apply(mesh, path, &rows, &cols), TextureColorizer::Result::Colored);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 2);
    ASSERT_TRUE(mesh.HasVertexColor());
    EXPECT_EQ(mesh.GetVertexColor(0), DIZ::Color4(0, 255, 0));
    EXPECT_EQ(mesh.GetVertexColor(1), DIZ::Color4(0, 0, 0));
    EXPECT_EQ(mesh.GetVertexColor(2), DIZ::Color4(255, 255, 255));
    EXPECT_EQ(mesh.GetVertexColor(3), DIZ::Color4(255, 255, 255));

    DIZ::TriMesh untouched = mesh;
    EXPECT_EQ(TextureColorizer::apply(untouched, dir.fileStd("missing.png"), &rows, &cols),
              TextureColorizer::Result::ImageUnreadable);
    // The variable still held 2 from the successful call, so a failed one must reset it.
    EXPECT_EQ(rows, 0);
    // The data opens with the JPEG marker but holds no picture: a file that exists and cannot be
    // decoded gives the same result as a missing one.
    iotest::writeBytes(dir.fileStd("broken.jpg"), "\xff\xd8\xff not really");
    EXPECT_EQ(TextureColorizer::apply(untouched, dir.fileStd("broken.jpg")), TextureColorizer::Result::ImageUnreadable);
    DIZ::TriMesh bare = iotest::makeCube(false, false, false);
    // The image is readable here, so the result depends on the mesh alone, which must not gain a
    // colour list either.
    EXPECT_EQ(TextureColorizer::apply(bare, path), TextureColorizer::Result::NoTexcoords);
    EXPECT_FALSE(bare.HasVertexColor());
}

TEST(AscFormat, WritesOnePointPerLine)
{
    nltest::TempDir dir;
    DIZ::PointCloud cloud(true, true);
    // The third value is a float on purpose: it must print as 0.1, without the extra digits it has
    // as a double.
    cloud.InsertPoint(DIZ::Vector3(1.5, -2, 0.1f), DIZ::Vector3(0, 0, 1), DIZ::Color4(1, 2, 3));
    cloud.InsertPoint(DIZ::Vector3(1e-7f, 3e8f, -0.0), DIZ::Vector3(1, 0, 0));
    const std::string path = dir.fileStd("c.asc");
    ASSERT_TRUE(nl::modelio::AscWriter::writePointCloud(cloud, path));
    // Position and normal are written, while the colour of the first point appears nowhere. Very
    // small and large values use exponents, and negative zero keeps its sign.
    EXPECT_EQ(iotest::bytesOf(path), "1.5 -2 0.1 0 0 1\n1e-07 3e+08 -0 1 0 0\n");
    DIZ::PointCloud plain;
    plain.InsertPoint(2, 3, 4);
    ASSERT_TRUE(nl::modelio::AscWriter::writePointCloud(plain, path));
    // Without normals a line has just three columns, and the longer text of the first write is
    // gone.
    EXPECT_EQ(iotest::bytesOf(path), "2 3 4\n");
}
