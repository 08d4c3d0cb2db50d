/*
 * Checks the export and import of point clouds and meshes by writing real files into a temporary
 * folder per test, then reading them back or searching their bytes. Export is told the format by a
 * number, while import goes by the file's extension. The small textured grid and the four-pixel
 * image belong together: their texture coordinates and colours are chosen so that the colour of
 * each checked vertex can be worked out by hand. Free disk space comes from a function passed to
 * the constructor, so a full disk can be played without filling one.
 */
#include "ModelIOerConcrete.h"
#include "UtilText.h"
#include "NlResult.h"
#include "PostProcessFixtures.h"

#include "ObjReader.h"
#include "PlyReader.h"
#include "PlyWriter.h"
#include "StlReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <string>

using nl::ModelIOerConcrete;

namespace {

// The size is passed along because model files can contain zero bytes, at which a string built
// from the bare pointer would end.
std::string text(const std::string& path)
{
    const QByteArray b = nltest::readAll(QString::fromStdString(path));
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// A 3 x 3 grid with per-corner texture coordinates u = x / 2, v = y / 2,
// so its corners reach u or v = 1.
std::shared_ptr<DIZ::TriMesh> texturedGrid()
{
    auto mesh = pptest::gridMesh(3, false, false);
    mesh->SetHasTriangleTexCoord(true);
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const DIZ::Vector3 p = mesh->GetVertexCoord(mesh->GetTriangle(t)[k]);
            // The coordinates depend on the vertex position alone, so triangles that share a
            // vertex agree on it and the texture has no seams. The middle vertex (1, 1) gets (0.5,
            // 0.5).
            mesh->SetTriangleTexcoord(t, k, DIZ::Vector3(p.x / 2.0, p.y / 2.0, 0));
        }
    }
    return mesh;
}

// 2 x 2 image: top row red, green; bottom row blue, white.
void writeImage(const QString& path)
{
    // QImage::save picks the file format from the extension. The test that compares colours uses
    // PNG, which keeps them exactly; JPEG would alter them. A failed save ends only this helper,
    // not the test that called it.
    QImage img(2, 2, QImage::Format_RGB888);
    img.setPixelColor(0, 0, Qt::red);
    img.setPixelColor(1, 0, Qt::green);
    img.setPixelColor(0, 1, Qt::blue);
    img.setPixelColor(1, 1, Qt::white);
    ASSERT_TRUE(img.save(path));
}

} // namespace

TEST(ModelIOer, FactoryAndSuffixNames)
{
    const auto ioer = nl::createModelIOer();
    ASSERT_TRUE(ioer);
    // The name starts as "old", so the empty results prove that an unknown number clears it.
    // Numbers 3 and 6 have no name here although exportTriMesh accepts both.
    const std::pair<int, const char*> cases[] = {{0, "ply"}, {1, "obj"}, {2, "stl"}, {3, ""}, {6, ""}, {-1, ""}};
    for (const auto& c : cases) {
        std::string name = "old";
        ioer->suffixName(c.first, name);
        EXPECT_EQ(name, c.second) << c.first;
    }
}

TEST(ModelIOer, SplitPath)
{
    struct Case
    {
        const char* path;
        const char* dir;
        const char* base;
    };
    // Both kinds of slash separate folders, and only the last dot starts the extension, so
    // m.v2.fbx keeps m.v2. Both outputs start as "x" to show that they are overwritten even when a
    // part is empty.
    const Case cases[] = {
        {"/d/m.obj", "/d", "m"},       {"d\\sub/m.v2.fbx", "d\\sub", "m.v2"}, {"m.gltf", "", "m"},
        {"/d/noext", "/d", "noext"},   {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string dir = "x";
        std::string base = "x";
        ModelIOerConcrete::splitPath(c.path, dir, base);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
    }
    std::string s = "a\\\\b//c\r";
    // The order matters: the two backslashes first become two slashes, giving a//b//c, and only
    // then can the next step shorten both pairs. Shortening first would leave a//b.
    util::replaceAll(s, "\\", "/");
    util::replaceAll(s, "//", "/");
    util::replaceAll(s, "\r", "");
    EXPECT_EQ(s, "a/b/c");
}

TEST(ModelIOer, PointCloudExportBySuffix)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    const std::shared_ptr<DIZ::PointCloud> cloud = pptest::sphereCloud(30);
    struct Case
    {
        int suffix;
        const char* file;
        nl::NlResult expected;
        bool written;
    };
    // Numbers 5 and 6 are known for meshes but not for clouds, so they count as unknown here,
    // while 3 is a plain failure. In the rows that fail, no file may be left behind.
    const Case cases[] = {
        {0, "c.ply", nl::SUCCESS, true},
        {1, "c.obj", nl::SUCCESS, true},
        {2, "c.stl", nl::POINT_CLOUD_STL_UNSUPPORTED, false},
        {3, "c.fbx", nl::FAILED, false},
        {4, "c.asc", nl::SUCCESS, true},
        {5, "c.gltf", nl::UNKNOWN_FILE_SUFFIX, false},
        {6, "c.3mf", nl::UNKNOWN_FILE_SUFFIX, false},
        {9, "c.xyz", nl::UNKNOWN_FILE_SUFFIX, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ioer.exportPointCloud(cloud, dir.fileStd(c.file), c.suffix), c.expected) << c.suffix;
        EXPECT_EQ(QFileInfo::exists(dir.file(c.file)), c.written) << c.suffix;
    }
    EXPECT_NE(text(dir.fileStd("c.ply")).find("\ncomment created by daluvex 3D\n"), std::string::npos);
    // rfind with start position 0 can match only at the very beginning, so the comment has to be
    // the first line of the OBJ file.
    EXPECT_EQ(text(dir.fileStd("c.obj")).rfind("# created by daluvex 3D\n", 0), 0u);
    const nl::modelio::ModelReadResult ply = nl::modelio::PlyReader::read(dir.fileStd("c.ply"));
    ASSERT_TRUE(ply.cloud) << ply.error;
    // Compared without a tolerance: x coordinates and colours must come through the PLY file
    // unchanged.
    EXPECT_EQ(*ply.cloud->GetCoordXList(), *cloud->GetCoordXList());
    EXPECT_EQ(*ply.cloud->GetColorList(), *cloud->GetColorList());
    EXPECT_EQ(ioer.exportPointCloud(nullptr, dir.fileStd("n.ply"), 0), nl::FAILED);
    EXPECT_EQ(ioer.exportPointCloud(std::make_shared<DIZ::PointCloud>(), dir.fileStd("e.asc"), 4), nl::FAILED);
}

TEST(ModelIOer, MeshExportBySuffix)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    const auto mesh = pptest::icosphere(1);
    struct Case
    {
        int suffix;
        const char* file;
        nl::NlResult expected;
    };
    // The counterpart of the cloud table: meshes can be written as 3, 5 and 6, but 4 is refused
    // because it is a format for clouds only.
    const Case cases[] = {
        {0, "m.ply", nl::SUCCESS},  {1, "m.obj", nl::SUCCESS},  {2, "m.stl", nl::SUCCESS},
        {3, "m.fbx", nl::SUCCESS},  {5, "m.gltf", nl::SUCCESS}, {6, "m.3mf", nl::SUCCESS},
        {4, "m.asc", nl::UNKNOWN_FILE_SUFFIX}, {7, "m.x", nl::UNKNOWN_FILE_SUFFIX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ioer.exportTriMesh(mesh, dir.fileStd(c.file), c.suffix, ""), c.expected) << c.suffix;
        EXPECT_EQ(QFileInfo::exists(dir.file(c.file)), c.expected == nl::SUCCESS) << c.suffix;
    }
    EXPECT_EQ(nl::modelio::PlyReader::read(dir.fileStd("m.ply")).mesh->GetTriangleCount(), mesh->GetTriangleCount());
    EXPECT_EQ(nl::modelio::ObjReader::read(dir.fileStd("m.obj")).mesh->GetTriangleCount(), mesh->GetTriangleCount());
    // The text is 21 characters long and must stand at the very start of the STL file.
    EXPECT_EQ(text(dir.fileStd("m.stl")).substr(0, 21), "created by daluvex 3D");
    EXPECT_EQ(ioer.exportTriMesh(nullptr, dir.fileStd("n.ply"), 0, ""), nl::FAILED);

    // STL needs triangle normals: the export computes them on the mesh.
    auto bare = std::make_shared<DIZ::TriMesh>(*mesh);
    bare->SetHasTriangleNormal(false);
    EXPECT_EQ(ioer.exportTriMesh(bare, dir.fileStd("b.stl"), 2, ""), nl::SUCCESS);
    // The export changes the object it is given, and the caller keeps the added normals
    // afterwards; that is why the test hands over a copy.
    EXPECT_TRUE(bare->HasTriangleNormal());
}

TEST(ModelIOer, TexturedExportReferencesTheTextureBesideTheModel)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    // The subfolder is made first, since neither the image nor the model could be written into a
    // missing one.
    ASSERT_TRUE(QDir(dir.path()).mkpath("d"));
    writeImage(dir.file("d/m.jpg"));
    const auto mesh = texturedGrid();
    // As the documents do: the image is already beside the target.
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("d/m.obj"), 1, "./m.jpg"), nl::SUCCESS);
    // The reference is written just as it was passed, with its leading "./"; nothing is copied or
    // renamed when the image already lies beside the model.
    EXPECT_NE(text(dir.fileStd("d/m.mtl")).find("\nmap_Kd ./m.jpg\n"), std::string::npos);
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("d/m.ply"), 0, "m.jpg"), nl::SUCCESS);
    EXPECT_NE(text(dir.fileStd("d/m.ply")).find("\ncomment TextureFile m.jpg\n"), std::string::npos);
    // An image elsewhere is copied beside the model under its name.
    writeImage(dir.file("elsewhere.png"));
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("d/other.ply"), 0, dir.fileStd("elsewhere.png")), nl::SUCCESS);
    // The copy takes the model's base name and the image's own extension: other.ply and
    // elsewhere.png give other.png. The reference holds only that name, so the folder can be moved
    // as a whole.
    EXPECT_TRUE(QFileInfo::exists(dir.file("d/other.png")));
    EXPECT_NE(text(dir.fileStd("d/other.ply")).find("\ncomment TextureFile other.png\n"), std::string::npos);
}

TEST(ModelIOer, FailedWriteTellsALowDiskFromOtherFailures)
{
    nltest::TempDir dir;
    std::string asked;
    std::int64_t freeBytes = 0;
    // Both variables are captured by reference, so the loop below can change the free space
    // between exports and the test can read which folder was asked about.
    ModelIOerConcrete ioer([&](const std::string& folder) {
        asked = folder;
        return freeBytes;
    });
    const auto mesh = pptest::icosphere(0);
    const auto cloud = pptest::sphereCloud(10);
    // The parent folders do not exist, so the write fails whatever the free space is; only the
    // reported reason can change.
    const std::string target = dir.fileStd("missing/sub/m.ply");
    struct Case
    {
        std::int64_t freeBytes;
        nl::NlResult expected;
    };
    // The limit is 50 MiB, or 52428800 bytes: one byte less counts as a low disk, exactly that
    // much as an ordinary failure.
    const Case cases[] = {{10ll << 20, nl::DISK_SPACE_LOW}, {(50ll << 20) - 1, nl::DISK_SPACE_LOW},
                          {50ll << 20, nl::FAILED}, {1ll << 30, nl::FAILED}};
    for (const Case& c : cases) {
        freeBytes = c.freeBytes;
        EXPECT_EQ(ioer.exportTriMesh(mesh, target, 0, ""), c.expected) << c.freeBytes;
        EXPECT_EQ(ioer.exportPointCloud(cloud, target, 0), c.expected) << c.freeBytes;
        EXPECT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("missing/m.fbx"), 3, ""), c.expected) << c.freeBytes;
    }
    // The nearest folder that exists was asked about.
    EXPECT_EQ(QDir(QString::fromStdString(asked)).canonicalPath(), QDir(dir.path()).canonicalPath());
    // A point cloud as FBX has no writer: a failure like any other.
    freeBytes = 1ll << 30;
    EXPECT_EQ(ioer.exportPointCloud(cloud, dir.fileStd("c.fbx"), 3), nl::FAILED);
    // The same call as before, with only the free space changed, now gives the other code.
    freeBytes = 0;
    EXPECT_EQ(ioer.exportPointCloud(cloud, dir.fileStd("c.fbx"), 3), nl::DISK_SPACE_LOW);
}

TEST(ModelIOer, ImportByExtension)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    const auto mesh = pptest::icosphere(1);
    auto plainCloud = std::make_shared<DIZ::PointCloud>(*pptest::sphereCloud(200));
    // The flag is cleared on a copy made for this test; the file then has no normals, and import
    // has to supply them.
    plainCloud->SetHasNormal(false);
    // The upper-case extension, like cloud.Obj below, checks that import ignores case when it
    // picks the reader.
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("mesh.PLY"), 0, ""), nl::SUCCESS);
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("mesh.stl"), 2, ""), nl::SUCCESS);
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("mesh.obj"), 1, ""), nl::SUCCESS);
    ASSERT_EQ(ioer.exportPointCloud(plainCloud, dir.fileStd("cloud.Obj"), 1), nl::SUCCESS);

    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> out;
    std::string texture = "old";
    // The output variables are reused from one import to the next, so each call must also clear
    // what an earlier one left in them.
    for (const char* file : {"mesh.PLY", "mesh.stl", "mesh.obj"}) {
        ASSERT_EQ(ioer.import(dir.fileStd(file), cloud, out, texture), nl::SUCCESS) << file;
        EXPECT_FALSE(cloud) << file;
        ASSERT_TRUE(out) << file;
        EXPECT_TRUE(texture.empty());
        // STL corners are fused back into the shared vertices.
        EXPECT_EQ(out->GetVertexCount(), mesh->GetVertexCount()) << file;
        EXPECT_EQ(out->GetTriangleCount(), mesh->GetTriangleCount()) << file;
        EXPECT_TRUE(out->HasVertexNormal() && out->HasTriangleNormal()) << file;
    }
    // A cloud without normals gets them.
    ASSERT_EQ(ioer.import(dir.fileStd("cloud.Obj"), cloud, out, texture), nl::SUCCESS);
    ASSERT_TRUE(cloud);
    // The mesh of the last loop round was still in out, so this shows that importing a cloud
    // resets it.
    EXPECT_FALSE(out);
    EXPECT_EQ(cloud->GetPointCount(), 200);
    EXPECT_TRUE(cloud->HasNormal());

    // Unknown kinds, missing and broken files: FAILED with both outputs empty.
    nltest::writeAll(dir.file("broken.ply"), "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nend_header\n");
    nltest::writeAll(dir.file("model.xyz"), "1 2 3\n");
    for (const char* file : {"model.xyz", "none.ply", "broken.ply", "none"}) {
        texture = "old";
        EXPECT_EQ(ioer.import(dir.fileStd(file), cloud, out, texture), nl::FAILED) << file;
        EXPECT_FALSE(cloud) << file;
        EXPECT_FALSE(out) << file;
        EXPECT_TRUE(texture.empty()) << file;
    }
}

TEST(ModelIOer, ImportTurnsTheTextureIntoVertexColours)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    writeImage(dir.file("tex.png"));
    const auto mesh = texturedGrid();
    ASSERT_EQ(ioer.exportTriMesh(mesh, dir.fileStd("grid.obj"), 1, "tex.png"), nl::SUCCESS);

    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> out;
    std::string texture;
    ASSERT_EQ(ioer.import(dir.fileStd("grid.obj"), cloud, out, texture), nl::SUCCESS);
    ASSERT_TRUE(out);
    // The path handed back need not be spelled like the one in the test, so both are resolved
    // before the comparison.
    EXPECT_EQ(QFileInfo(QString::fromStdString(texture)).canonicalFilePath(),
              QFileInfo(dir.file("tex.png")).canonicalFilePath());
    ASSERT_TRUE(out->HasVertexColor());
    // Vertex (x, y) of the grid has u = x / 2 and v = y / 2: the corners
    // u or v = 1 take the last column or the top row.
    struct Expect
    {
        int vertex;
        DIZ::Color4 color;
    };
    // Vertex (x, y) has index 3 y + x. With two pixels each way, the column is 2 u rounded down,
    // and the row is 2 v rounded down but counted from the bottom. For the middle vertex that is
    // column 1 and the upper row, green; at u or v = 1 the result 2 is held at 1.
    const Expect expected[] = {
        {0, DIZ::Color4(0, 0, 255)},     // (0, 0): bottom left, blue
        {2, DIZ::Color4(255, 255, 255)}, // (1, 0): bottom right, white
        {6, DIZ::Color4(255, 0, 0)},     // (0, 1): top left, red
        {8, DIZ::Color4(0, 255, 0)},     // (1, 1): top right, green
        {4, DIZ::Color4(0, 255, 0)},     // (0.5, 0.5): column 1, row 0
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(out->GetVertexColor(e.vertex), e.color) << e.vertex;
    }

    // A missing image: the mesh still arrives.
    QFile::remove(dir.file("tex.png"));
    // This code does not mean that nothing was loaded: the caller still gets the mesh and has to
    // look at the output, not just at the result.
    EXPECT_EQ(ioer.import(dir.fileStd("grid.obj"), cloud, out, texture), nl::TEXTURE_READ_FAILED);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetTriangleCount(), mesh->GetTriangleCount());
}

TEST(ModelIOer, ImportReadsNoTextureOutsideTheModelFolder)
{
    nltest::TempDir dir;
    ModelIOerConcrete ioer;
    ASSERT_TRUE(QDir(dir.path()).mkpath("model"));
    // The image exists and can be read, so for the two references to it the refusal comes from
    // where it lies and not from a missing file.
    writeImage(dir.file("private.png"));
    const auto mesh = texturedGrid();
    // The references cover a step up out of the folder, an absolute path, and the step up again
    // with a carriage return at the end, which names the same image once that character is
    // removed.
    for (const char* reference : {"../private.png", "/etc/passwd", "../private.png\r"}) {
        // The file is written with PlyWriter directly because exportTriMesh would copy the image
        // beside the model and store the new name instead of this reference.
        nl::modelio::PlyWriteOptions o;
        o.textureFile = reference;
        ASSERT_TRUE(nl::modelio::PlyWriter::writeTriMesh(*mesh, dir.fileStd("model/m.ply"), o));
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> out;
        std::string texture = "old";
        EXPECT_EQ(ioer.import(dir.fileStd("model/m.ply"), cloud, out, texture), nl::TEXTURE_READ_FAILED) << reference;
        ASSERT_TRUE(out) << reference;
        EXPECT_TRUE(texture.empty()) << reference;
        EXPECT_FALSE(out->HasVertexColor()) << reference;
    }
}
