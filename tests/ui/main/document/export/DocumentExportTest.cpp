/*
 * Checks how point clouds, meshes and textured meshes leave a document or a project folder, both
 * as exports to chosen files and as saves of pending edits. A typical test builds small off-origin
 * geometry, writes it into a temporary directory, then imports the result again and compares
 * bounding boxes. Exports are expected to be bottom-centred while the source objects stay exactly
 * as they were; saves keep the document's own placement and depend on the state of an undo stack.
 * Refusals are checked by return value, by absent files and by log lines. The log capture is one
 * shared instance, so tests clear it before the calls whose messages they check.
 */
#include "BaseTestDocument.h"

#include "IModelIOer.h"
#include "LogCapture.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "ScanProjectFixture.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "TriMesh.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Points well away from the origin, with values that a careless round trip
// through a move and back would change.
std::shared_ptr<DIZ::PointCloud> makeCloud()
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true, true);
    for (int i = 0; i < 12; ++i) {
        const float t = 0.1f * static_cast<float>(i);
        // With t running from 0 to 1.1, x spans 10.3 to 11.4, y spans -4.7 to -3.93 and z spans
        // 3.9 to 5.11. None of the box's centring values is zero, so a missing move shows up on
        // each axis.
        cloud->InsertPoint(DIZ::Vector3(10.3 + t, -4.7 + 0.7 * t, 3.9 + t * t),
                           DIZ::Vector3(0.0, 0.0, 1.0), DIZ::Color4(10, 20, 30, 255));
    }
    return cloud;
}

// A closed tetrahedron away from the origin; with per-corner texture
// coordinates when textured.
std::shared_ptr<DIZ::TriMesh> makeMesh(bool textured = false)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    // The vertices span x 20.1 to 23.3, y 7.3 to 10.1 and z 5.7 to 8.8, so a bottom-centring move
    // has to subtract 21.7, 8.7 and 5.7.
    mesh->InsertVertex(DIZ::Vector3(20.1, 7.3, 5.7));
    mesh->InsertVertex(DIZ::Vector3(23.3, 7.9, 5.9));
    mesh->InsertVertex(DIZ::Vector3(21.7, 10.1, 6.3));
    mesh->InsertVertex(DIZ::Vector3(21.9, 8.4, 8.8));
    // Each edge is used by two triangles in opposite directions, such as 0 to 2 here and 2 to 0 in
    // the last one, which makes the surface closed and consistently wound. Keep that when changing
    // the indices.
    mesh->InsertTriangle(0, 2, 1);
    mesh->InsertTriangle(0, 1, 3);
    mesh->InsertTriangle(1, 2, 3);
    mesh->InsertTriangle(2, 0, 3);
    mesh->UpdateNormal();
    if (textured) {
        mesh->SetHasTriangleTexCoord(true);
        // Each triangle gets the same three corner coordinates, so a shared vertex carries
        // several: vertex 0 has (0.1, 0.1) as corner 0 of the first triangle and (0.9, 0.1) as
        // corner 1 of the last. Coordinates stored per vertex could not hold that.
        for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
            mesh->SetTriangleTexcoord(t, 0, DIZ::Vector3(0.1, 0.1, 0.0));
            mesh->SetTriangleTexcoord(t, 1, DIZ::Vector3(0.9, 0.1, 0.0));
            mesh->SetTriangleTexcoord(t, 2, DIZ::Vector3(0.5, 0.9, 0.0));
        }
    }
    return mesh;
}

// Returns through out parameters because a gtest ASSERT needs a void function. A failure leaves
// only this helper; the caller runs on with whatever the two vectors held.
void boxOf(const DIZ::PointCloud& cloud, DIZ::Vector3& low, DIZ::Vector3& high)
{
    ASSERT_TRUE(cloud.GetBoundingBox(low, high));
}

// Overload for meshes, so that expectSameBox can take either kind of object and let the argument
// type choose.
void boxOf(const DIZ::TriMesh& mesh, DIZ::Vector3& low, DIZ::Vector3& high)
{
    ASSERT_TRUE(mesh.GetBoundingBox(low, high));
}

// The box of what a model file holds (cloud or mesh).
bool fileBox(const QString& path, DIZ::Vector3& low, DIZ::Vector3& high, int* count = nullptr)
{
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string texture;
    const int code = nl::createModelIOer()->import(path.toStdString(), cloud, mesh, texture);
    // A texture that cannot be read is accepted, since only the geometry matters here and a mesh
    // may be checked without its image. Other error codes mean there is no box to compare.
    if (code != nl::SUCCESS && code != nl::TEXTURE_READ_FAILED) {
        return false;
    }
    // The importer decides whether the file holds a cloud or a mesh by which pointer it fills. For
    // a cloud the count is the number of points, for a mesh the number of vertices.
    if (cloud) {
        if (count) {
            *count = cloud->GetPointCount();
        }
        return cloud->GetBoundingBox(low, high);
    }
    if (count) {
        *count = mesh->GetVertexCount();
    }
    return mesh && mesh->GetBoundingBox(low, high);
}

// Bottom-centred means that the lowest z is 0 and the box's x and y midpoints are 0; the box, not
// the centroid, is what counts. The cloud from makeCloud should come back as x -0.55 to 0.55, y
// -0.385 to 0.385 and z 0 to 1.21, within 1e-4 for the rounding of the file format.
void expectBottomCentred(const QString& path)
{
    DIZ::Vector3 low;
    DIZ::Vector3 high;
    ASSERT_TRUE(fileBox(path, low, high)) << path.toStdString();
    EXPECT_NEAR(low.z, 0.0, 1e-4) << path.toStdString();
    EXPECT_NEAR((low.x + high.x) * 0.5, 0.0, 1e-4) << path.toStdString();
    EXPECT_NEAR((low.y + high.y) * 0.5, 0.0, 1e-4) << path.toStdString();
}

template <typename T>
void expectSameBox(const QString& path, const T& object)
{
    DIZ::Vector3 low;
    DIZ::Vector3 high;
    DIZ::Vector3 objLow;
    DIZ::Vector3 objHigh;
    ASSERT_TRUE(fileBox(path, low, high)) << path.toStdString();
    boxOf(object, objLow, objHigh);
    EXPECT_NEAR(low.x, objLow.x, 1e-4);
    EXPECT_NEAR(low.y, objLow.y, 1e-4);
    EXPECT_NEAR(low.z, objLow.z, 1e-4);
    EXPECT_NEAR(high.z, objHigh.z, 1e-4);
}

// Compares with exact equality, not a tolerance, so that moving the original and moving it back is
// caught even when it leaves just a rounding error. Of the attributes, only the z part of the
// normals is looked at; colours are not compared.
bool sameCloud(const DIZ::PointCloud& a, const DIZ::PointCloud& b)
{
    return *a.GetCoordXList() == *b.GetCoordXList() && *a.GetCoordYList() == *b.GetCoordYList() &&
           *a.GetCoordZList() == *b.GetCoordZList() && *a.GetNormalZList() == *b.GetNormalZList();
}

// Compares vertex positions exactly and in order, plus whether triangle normals are present.
// Triangle indices and texture coordinates are not compared, so a test that cares about those
// needs its own check.
bool sameMesh(const DIZ::TriMesh& a, const DIZ::TriMesh& b)
{
    if (a.GetVertexCount() != b.GetVertexCount()) {
        return false;
    }
    for (int v = 0; v < a.GetVertexCount(); ++v) {
        const DIZ::Vector3f& p = (*a.GetVertexList())[v];
        const DIZ::Vector3f& q = (*b.GetVertexList())[v];
        if (p.x != q.x || p.y != q.y || p.z != q.z) {
            return false;
        }
    }
    return a.HasTriangleNormal() == b.HasTriangleNormal();
}

// A project with one model sub-project.
struct ModelProject
{
    // Declared first and so destroyed last: the project and the model release their references
    // before the directory object goes away.
    nltest::TempDir dir;
    std::shared_ptr<nl::NaloProject> project;
    std::shared_ptr<nl::ModelSubProject> model;

    // Uses EXPECT because a gtest ASSERT cannot return from a constructor. If creation fails, the
    // failure is recorded but the test body still runs.
    ModelProject()
    {
        EXPECT_EQ(nl::NaloProject::create(dir.pathStd(), "proj", project), 0);
        EXPECT_EQ(project->createModelSubProject("model", nullptr, model), 0);
    }
};

} // namespace

// Format 0 is both the PLY format and the fallback for an unknown or absent suffix, so a result of
// 0 does not prove that the suffix was recognised. Only the last suffix of the file name counts:
// "/d/a.b.obj" gives 1, while the dot in the directory of "/d.stl/a" is ignored and gives 0.
TEST(ExportFormat, SuffixTableIgnoresCase)
{
    const struct
    {
        const char* path;
        int format;
    } cases[] = {
        {"/d/a.ply", 0},  {"/d/a.PLY", 0},     {"/d/a.obj", 1},  {"/d/a.Obj", 1},   {"/d/a.stl", 2},
        {"/d/a.STL", 2},  {"/d/a.fbx", 3},     {"/d/a.FBX", 3},  {"/d/a.asc", 4},   {"/d/a.gltf", 5},
        {"/d/a.glTF", 5}, {"/d/a.3mf", 6},     {"/d/a.3MF", 6},  {"/d/a.xyz", 0},   {"/d/a.pcd", 0},
        {"", 0},          {"/d.stl/a", 0},     {"/d/a", 0},      {"/d/a.b.obj", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloDocument::suffixToFormat(QString::fromUtf8(c.path)), c.format) << c.path;
    }
}

// The document holds just a point cloud, so type 1 can succeed while types 2 and 3 fail, each with
// the message for its own missing data. Types 0 and 4 lie on either side of the supported range
// and are refused as unsupported.
TEST(ExportDocument, ExportModelTypeTable)
{
    nltest::TempDir dir;
    BaseTestDocument doc;
    doc.putPointCloud(makeCloud());
    auto& log = nltest::LogCapture::instance();

    const struct
    {
        int type;
        const char* file;
        bool ok;
        const char* line;
    } cases[] = {
        {1, "c.ply", true, nullptr},
        {2, "m.ply", false, "trimesh data is null"},
        {3, "t.obj", false, "mesh texture data is null"},
        {4, "x.ply", false, "export data type is not support"},
        {0, "y.ply", false, "export data type is not support"},
        {1, "", false, nullptr},
    };
    for (const auto& c : cases) {
        log.clear();
        // An empty name has to stay an empty path; joined to the directory it would test a
        // different case.
        const QString path = *c.file ? dir.file(c.file) : QString();
        EXPECT_EQ(doc.exportModel(static_cast<ModelDataType>(c.type), path), c.ok) << c.type;
        // This line is expected for refused exports too, so it marks the call and not its success.
        EXPECT_TRUE(log.contains("export scan model")) << c.type;
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.type;
        }
        if (*c.file) {
            // The file has to exist exactly when the export reports success, which also catches a
            // refused export that leaves an empty file behind.
            EXPECT_EQ(QFileInfo::exists(path), c.ok) << c.type;
        }
    }

    BaseTestDocument empty;
    log.clear();
    EXPECT_FALSE(empty.exportPointCloud(dir.file("e.ply")));
    EXPECT_TRUE(log.contains("pointcloud data is null"));
}

// Every format writes a bottom-centred file while the document's objects
// keep every coordinate (and the same object).
TEST(ExportDocument, BottomCentredCopyLeavesDocumentUntouched)
{
    nltest::TempDir dir;
    BaseTestDocument doc;
    doc.putPointCloud(makeCloud());
    auto mesh = makeMesh();
    mesh->SetHasTriangleNormal(false); // an STL export adds normals to what it writes
    doc.putTriMesh(mesh);
    // Copies of the objects, not of the pointers: a second pointer to the same cloud would show
    // any change as well and the comparison would pass regardless.
    const auto cloudBefore = *doc.pointCloud();
    const auto meshBefore = *doc.triMesh();
    const auto cloudPtr = doc.pointCloud();

    // The mixed-case suffixes carry the case-insensitive lookup through to a real export.
    for (const char* name : {"c.ply", "c.OBJ"}) {
        ASSERT_TRUE(doc.exportPointCloud(dir.file(name))) << name;
        expectBottomCentred(dir.file(name));
    }
    for (const char* name : {"m.ply", "m.obj", "m.STL"}) {
        ASSERT_TRUE(doc.exportTriMesh(dir.file(name))) << name;
        expectBottomCentred(dir.file(name));
    }
    // Compares the pointers, so replacing the cloud by an equal one fails as well, even though the
    // data checks below would pass.
    EXPECT_EQ(doc.pointCloud(), cloudPtr);
    EXPECT_TRUE(sameCloud(*doc.pointCloud(), cloudBefore));
    EXPECT_TRUE(sameMesh(*doc.triMesh(), meshBefore));
    EXPECT_FALSE(doc.triMesh()->HasTriangleNormal());

    // Point clouds have no STL form: the export fails and writes nothing.
    EXPECT_FALSE(doc.exportPointCloud(dir.file("c.stl")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("c.stl")));
    EXPECT_TRUE(sameCloud(*doc.pointCloud(), cloudBefore));
}

// Calls the static writers without a document. The last argument selects the move: false keeps the
// coordinates, true bottom-centres what is written, and in both cases the objects passed in must
// stay unchanged.
TEST(ExportDocument, FileWritersMoveOnlyWhenAsked)
{
    nltest::TempDir dir;
    auto ioer = nl::createModelIOer();
    auto cloud = makeCloud();
    auto mesh = makeMesh();
    const auto cloudBefore = *cloud;
    const auto meshBefore = *mesh;

    EXPECT_EQ(NaloDocument::exportPointCloudFile(ioer, cloud, dir.file("kept.ply"), 0, false), nl::SUCCESS);
    expectSameBox(dir.file("kept.ply"), *cloud);
    EXPECT_EQ(NaloDocument::exportTriMeshFile(ioer, mesh, dir.file("kept_m.ply"), 0, QString(), false), nl::SUCCESS);
    expectSameBox(dir.file("kept_m.ply"), *mesh);

    EXPECT_EQ(NaloDocument::exportPointCloudFile(ioer, cloud, dir.file("moved.ply"), 0, true), nl::SUCCESS);
    expectBottomCentred(dir.file("moved.ply"));
    EXPECT_EQ(NaloDocument::exportTriMeshFile(ioer, mesh, dir.file("moved.ply"), 0, QString(), true), nl::SUCCESS);
    expectBottomCentred(dir.file("moved.ply"));
    EXPECT_TRUE(sameCloud(*cloud, cloudBefore));
    EXPECT_TRUE(sameMesh(*mesh, meshBefore));

    // Refusals of the exporter come back unchanged.
    EXPECT_EQ(NaloDocument::exportPointCloudFile(ioer, cloud, dir.file("c.stl"), 2, true),
              nl::POINT_CLOUD_STL_UNSUPPORTED);
    // Format 4 is a known suffix value, yet no mesh can be written in it, and the caller must get
    // the exporter's own code rather than a general failure.
    EXPECT_EQ(NaloDocument::exportTriMeshFile(ioer, mesh, dir.file("m.asc"), 4, QString(), true),
              nl::UNKNOWN_FILE_SUFFIX);
    // A null cloud or a null exporter yields the general failure code instead of being
    // dereferenced.
    EXPECT_EQ(NaloDocument::exportPointCloudFile(ioer, nullptr, dir.file("n.ply"), 0, true), nl::FAILED);
    EXPECT_EQ(NaloDocument::exportTriMeshFile(nullptr, mesh, dir.file("n.ply"), 0, QString(), true), nl::FAILED);
}

TEST(ExportDocument, TextureImageNamedAfterTargetAndReplaced)
{
    nltest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("src"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("d"));
    const QString source = dir.file("src/fuse_mesh_tex.jpg");
    ASSERT_TRUE(nltest::writeAll(source, QByteArray("new texture image bytes")));
    // The image takes the base name of the exported mesh, m.obj giving m.jpg, and this file
    // already occupies that name. If it were left in place, the new mesh would be paired with the
    // old picture.
    const QString stale = dir.file("d/m.jpg");
    ASSERT_TRUE(nltest::writeAll(stale, QByteArray("stale")));

    BaseTestDocument doc;
    doc.putTextureMesh(makeMesh(true), source.toStdString());
    std::string sourceName;
    const auto before = *doc.texturedMesh(sourceName);

    QString textureOut;
    ASSERT_TRUE(doc.exportTextureMesh(dir.file("d/m.obj"), textureOut));
    EXPECT_EQ(textureOut, dir.file("d/m.jpg"));
    EXPECT_EQ(nltest::readAll(dir.file("d/m.jpg")), QByteArray("new texture image bytes"));
    // Gathers the text of each file beside the image, because the reference may sit in a companion
    // file and not in the mesh file itself.
    QByteArray written;
    for (const QFileInfo& f : QDir(dir.file("d")).entryInfoList(QDir::Files)) {
        if (f.suffix() != "jpg") {
            written += nltest::readAll(f.filePath());
        }
    }
    EXPECT_TRUE(written.contains("./m.jpg")) << written.constData();
    expectBottomCentred(dir.file("d/m.obj"));
    std::string texture;
    EXPECT_TRUE(sameMesh(*doc.texturedMesh(texture), before));
    // The document must go on naming its original image, not the exported copy.
    EXPECT_EQ(texture, source.toStdString());

    // Exporting onto the document's own image keeps it.
    BaseTestDocument self;
    self.putTextureMesh(makeMesh(true), source.toStdString());
    // The target's base name equals that of the source image, so the image's destination is the
    // source file itself. Removing the destination before copying, as a replacement would, would
    // destroy the only copy.
    ASSERT_TRUE(self.exportTextureMesh(dir.file("src/fuse_mesh_tex.ply"), textureOut));
    EXPECT_EQ(nltest::readAll(source), QByteArray("new texture image bytes"));

    // An image that cannot be copied fails the export: no mesh file that
    // names a missing or stale image.
    BaseTestDocument missing;
    missing.putTextureMesh(makeMesh(true), dir.file("src/none.jpg").toStdString());
    // An older image already has the name the export would use. The failed export must neither
    // delete it nor write a mesh that refers to it, which is why its bytes are read again below.
    ASSERT_TRUE(nltest::writeAll(dir.file("d/n.jpg"), QByteArray("stale")));
    EXPECT_FALSE(missing.exportTextureMesh(dir.file("d/n.obj"), textureOut));
    EXPECT_FALSE(QFileInfo::exists(dir.file("d/n.obj")));
    EXPECT_EQ(nltest::readAll(dir.file("d/n.jpg")), QByteArray("stale"));
    // This document's image is readable, so here the missing target directory is what makes the
    // export fail; it is not created on the way.
    EXPECT_FALSE(doc.exportTextureMesh(dir.file("nodir/n.obj"), textureOut));
    EXPECT_FALSE(QFileInfo::exists(dir.file("nodir/n.obj")));
}

TEST(ExportSave, PointCloudCleanStackRules)
{
    nltest::TempDir dir;
    BaseTestDocument doc;
    doc.putPointCloud(makeCloud());
    QUndoStack* stack = doc.pointCloudUndoStack();
    auto& log = nltest::LogCapture::instance();

    log.clear();
    EXPECT_EQ(doc.savePointCloud(QString()), 0x3020000);
    EXPECT_TRUE(log.contains("save model, point cloud file path is empty"));

    // Never edited: nothing written.
    EXPECT_EQ(doc.savePointCloud(dir.file("a.ply")), 0);
    // The return value is 0 although no file was written, so a caller cannot read 0 as proof that
    // the file exists.
    EXPECT_FALSE(QFileInfo::exists(dir.file("a.ply")));

    // Edited and undone back to clean: still written, the stack emptied.
    doc.pushEmptyEdit(stack);
    stack->undo();
    // The stack is clean but still holds one undone command. The save below must therefore go by
    // the presence of commands and not by isClean alone; for meshes the rule differs.
    ASSERT_TRUE(stack->isClean());
    EXPECT_EQ(doc.savePointCloud(dir.file("a.ply")), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.file("a.ply")));
    EXPECT_EQ(stack->count(), 0);

    // An unknown suffix writes nothing and keeps the edits.
    doc.pushEmptyEdit(stack);
    // suffixToFormat maps .pcd to 0, the same as PLY, but a save must refuse it instead of writing
    // PLY data under a foreign suffix.
    EXPECT_EQ(doc.savePointCloud(dir.file("a.pcd")), nl::UNKNOWN_FILE_SUFFIX);
    EXPECT_FALSE(QFileInfo::exists(dir.file("a.pcd")));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(stack->isClean());

    // A save writes the document's own placement (no move) into OBJ too.
    const auto before = *doc.pointCloud();
    log.clear();
    // No new edit is pushed before this save. It has something to write only because the refused
    // save above kept its edit on the stack.
    EXPECT_EQ(doc.savePointCloud(dir.file("b.obj")), 0);
    EXPECT_TRUE(log.contains("point clound change, save to : "));
    EXPECT_EQ(stack->count(), 0);
    expectSameBox(dir.file("b.obj"), *doc.pointCloud());
    EXPECT_TRUE(sameCloud(*doc.pointCloud(), before));

    // Edited but no cloud: nothing written, 0.
    BaseTestDocument none;
    none.pushEmptyEdit(none.pointCloudUndoStack());
    EXPECT_EQ(none.savePointCloud(dir.file("none.ply")), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.ply")));
}

// Unlike a point cloud, a mesh is written only while its undo stack is not clean; undone commands
// alone do not trigger a save.
TEST(ExportSave, TriMeshCleanStackRules)
{
    nltest::TempDir dir;
    BaseTestDocument doc;
    doc.putTriMesh(makeMesh());
    QUndoStack* stack = doc.meshUndoStack();
    auto& log = nltest::LogCapture::instance();

    log.clear();
    EXPECT_EQ(doc.saveTriMesh(QString(), QString()), 0x3020000);
    EXPECT_TRUE(log.contains("save model, mesh file path is empty"));

    // Undone back to clean: the mesh is not written and the stack stays.
    doc.pushEmptyEdit(stack);
    stack->undo();
    EXPECT_EQ(doc.saveTriMesh(dir.file("m.ply"), QString()), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file("m.ply")));
    // The undone command has to survive the skipped save, as the redo that follows depends on it.
    EXPECT_EQ(stack->count(), 1);

    // A pending edit is written in place (no move) and clears the stack.
    stack->redo();
    log.clear();
    EXPECT_EQ(doc.saveTriMesh(dir.file("m.ply"), QString()), 0);
    EXPECT_TRUE(log.contains("mesh change, save to : "));
    EXPECT_EQ(stack->count(), 0);
    expectSameBox(dir.file("m.ply"), *doc.triMesh());

    // A refused format keeps the edits.
    doc.pushEmptyEdit(stack);
    // The previous save emptied the stack, so a fresh edit was pushed; without it the call would
    // have nothing to save and the format would not be put to the test.
    EXPECT_EQ(doc.saveTriMesh(dir.file("m.asc"), QString()), nl::UNKNOWN_FILE_SUFFIX);
    EXPECT_EQ(stack->count(), 1);
}

TEST(ExportSave, ScreenCaptureRegistersPreview)
{
    ModelProject p;
    std::shared_ptr<nl::ScanSubProject> scan;
    ASSERT_EQ(p.project->createScanSubProject("scan", nullptr, scan), 0);
    nltest::TempDir images;
    const QString png = images.file("shot.png");
    // The escape ends at the letter P, which is not a hex digit. The content is no real image, so
    // this works only as long as the capture is copied byte for byte and not decoded.
    ASSERT_TRUE(nltest::writeAll(png, QByteArray("\x89PNG fake")));
    auto& log = nltest::LogCapture::instance();

    BaseTestDocument noNode;
    log.clear();
    EXPECT_FALSE(noNode.saveScreenCapture(png));
    EXPECT_TRUE(log.contains("save screen capture failed : project node pointer is nullptr"));
    // The path is logged along with the failure as well, so the log tells which capture was lost.
    EXPECT_TRUE(log.contains("screen capture file path: "));

    BaseTestDocument modelDoc;
    modelDoc.putNode(p.model);
    EXPECT_FALSE(modelDoc.saveScreenCapture(QString()));
    log.clear();
    EXPECT_FALSE(modelDoc.saveScreenCapture(images.file("missing.png")));
    EXPECT_TRUE(log.contains("screen capture file is not exist!"));
    // Either outcome is accepted, no path at all or a path without a file; what matters is that
    // the failed call left no preview behind.
    EXPECT_TRUE(p.model->thumbnailPath().empty() ||
                !QFileInfo::exists(QString::fromStdString(p.model->thumbnailPath())));
    EXPECT_TRUE(modelDoc.saveScreenCapture(png));
    EXPECT_EQ(nltest::readAll(QString::fromStdString(p.model->directory() + "/preview.png")),
              QByteArray("\x89PNG fake"));

    BaseTestDocument scanDoc;
    scanDoc.putNode(scan);
    // Establishes the starting state, so that the non-empty path after the call can be credited to
    // the save.
    EXPECT_TRUE(scan->thumbnailPath().empty());
    EXPECT_TRUE(scanDoc.saveScreenCapture(png));
    EXPECT_FALSE(scan->thumbnailPath().empty());

    // A group node takes no preview; the call still succeeds.
    std::shared_ptr<nl::ProjectNode> group;
    ASSERT_EQ(p.project->addNode("group", nullptr, group), 0);
    BaseTestDocument groupDoc;
    groupDoc.putNode(group);
    EXPECT_TRUE(groupDoc.saveScreenCapture(png));
}

// Puts the files straight at the paths the model reports and exports them without any document.
// The cases show that the format follows the suffix, that clouds refuse STL and meshes refuse ASC,
// and that a model sub-project has no textured export.
TEST(ExportFromDisk, ModelSubProject)
{
    ModelProject p;
    auto ioer = nl::createModelIOer();
    ASSERT_EQ(ioer->exportPointCloud(makeCloud(), p.model->pointCloudPath(), 0), nl::SUCCESS);
    ASSERT_EQ(ioer->exportTriMesh(makeMesh(), p.model->meshPath(), 0, std::string()), nl::SUCCESS);
    nltest::TempDir out;

    const struct
    {
        int type;
        const char* file;
        bool ok;
    } cases[] = {
        {1, "c.ply", true}, {1, "c.OBJ", true}, {1, "c.stl", false}, {2, "m.STL", true},
        {2, "m.obj", true}, {2, "m.asc", false}, {3, "t.obj", false}, {7, "u.ply", false},
    };
    for (const auto& c : cases) {
        const QString path = out.file(c.file);
        EXPECT_EQ(NaloDocument::exportModelFromDisk(p.model, c.type, path), c.ok) << c.file;
        EXPECT_EQ(QFileInfo::exists(path), c.ok) << c.file;
        if (c.ok) {
            expectBottomCentred(path);
        }
    }

    // A mesh model has no point-cloud file: nothing to export.
    ModelProject meshOnly;
    // Only the mesh file is present, so asking for type 1 must fail and not fall back to the mesh.
    ASSERT_EQ(ioer->exportTriMesh(makeMesh(), meshOnly.model->meshPath(), 0, std::string()), nl::SUCCESS);
    EXPECT_FALSE(NaloDocument::exportModelFromDisk(meshOnly.model, 1, out.file("none.ply")));
    EXPECT_FALSE(QFileInfo::exists(out.file("none.ply")));
}

TEST(ExportFromDisk, RefusesMissingNodePathOrKind)
{
    ModelProject p;
    // Gives the model a valid cloud, so the empty-path refusal below is due to the argument and
    // not to missing data.
    ASSERT_EQ(nl::createModelIOer()->exportPointCloud(makeCloud(), p.model->pointCloudPath(), 0), nl::SUCCESS);
    nltest::TempDir out;
    std::shared_ptr<nl::ProjectNode> group;
    ASSERT_EQ(p.project->addNode("group", nullptr, group), 0);
    auto& log = nltest::LogCapture::instance();
    const char* line =
        "export model from disk failed : project node pointer is nullptr or save file full path is empty";

    log.clear();
    EXPECT_FALSE(NaloDocument::exportModelFromDisk(nullptr, 1, out.file("a.ply")));
    EXPECT_FALSE(NaloDocument::exportModelFromDisk(p.model, 1, QString()));
    // One line for each of the two calls above. The group and project nodes further down are
    // non-null with a valid path, and only their return value is checked.
    EXPECT_EQ(log.count(line), 2);
    EXPECT_FALSE(NaloDocument::exportModelFromDisk(group, 1, out.file("a.ply")));
    EXPECT_FALSE(NaloDocument::exportModelFromDisk(p.project, 1, out.file("a.ply")));

    QString texture = "unchanged";
    log.clear();
    EXPECT_FALSE(NaloDocument::exportTextureMeshFromDisk(nullptr, out.file("t.obj"), texture));
    // The node and the path are both present, yet the same line is expected: a model sub-project
    // counts as an unusable node for the textured export. That makes three lines for three calls.
    EXPECT_FALSE(NaloDocument::exportTextureMeshFromDisk(p.model, out.file("t.obj"), texture));
    EXPECT_FALSE(NaloDocument::exportTextureMeshFromDisk(group, QString(), texture));
    EXPECT_EQ(log.count(line), 3);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 0);
}

// A scan sub-project that was never scanned has nothing to export: every
// kind fails without writing a file.
TEST(ExportFromDisk, EmptyScanSubProjectFails)
{
    ModelProject p;
    std::shared_ptr<nl::ScanSubProject> scan;
    ASSERT_EQ(p.project->createScanSubProject("scan", nullptr, scan), 0);
    nltest::TempDir out;
    // Covers cloud, mesh and textured mesh. The directory listing at the end also catches a stray
    // image or material file, which checking s.obj alone would miss.
    for (int type : {1, 2, 3}) {
        EXPECT_FALSE(NaloDocument::exportModelFromDisk(scan, type, out.file("s.obj"))) << type;
    }
    QString texture;
    EXPECT_FALSE(NaloDocument::exportTextureMeshFromDisk(scan, out.file("t.obj"), texture));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 0);
}

// A scan sub-project made by the scan engine, exported from its files: the
// point cloud keeps its coordinates only in scan mode "2"; meshes are
// bottom-centred and the textured export copies the scan's image next to
// the mesh, referenced by its bare name.
TEST(ExportFromDisk, ScanSubProject)
{
    nltest::TempDir dir;
    scanfixture::ScanProject sp;
    std::string why;
    // FAIL returns from the test, so nothing below runs on a half-built fixture; the reason is
    // passed on in the message.
    if (!scanfixture::makeScanProject(dir.pathStd() + "/project", sp, why)) {
        FAIL() << "no scan sub-project fixture: " << why;
    }
    DIZ::Vector3 fuseLow;
    DIZ::Vector3 fuseHigh;
    int fuseCount = 0;
    // The scan's own cloud file is the reference for both the box and the point count of the
    // exports below.
    ASSERT_TRUE(fileBox(QString::fromStdString(sp.subFolder + "/fuse.ply"), fuseLow, fuseHigh, &fuseCount));
    ASSERT_GT(fuseCount, 0);
    // The scan does not already sit on the origin, or the test would show nothing.
    ASSERT_GT(std::abs(fuseLow.z) + std::abs(fuseLow.x + fuseHigh.x), 1.0);
    nltest::TempDir out;

    const struct
    {
        const char* mode;
        bool kept;
    } modes[] = {{"2", true}, {"0", false}, {"20", false}};
    // Mode "20" begins with the same character as "2" but must be centred, so the mode has to be
    // compared as a whole string. The same sub-project is exported each time, which means the
    // property must be read at export time.
    for (const auto& m : modes) {
        ASSERT_EQ(sp.sub->setProperty(nl::PropertyId::ScanMode, m.mode), 0);
        const QString path = out.file(QString("cloud_%1.ply").arg(m.mode));
        ASSERT_TRUE(NaloDocument::exportModelFromDisk(sp.sub, 1, path)) << m.mode;
        DIZ::Vector3 low;
        DIZ::Vector3 high;
        int count = 0;
        ASSERT_TRUE(fileBox(path, low, high, &count));
        // An export may move the points but must not drop or add any, whatever the mode.
        EXPECT_EQ(count, fuseCount) << m.mode;
        if (m.kept) {
            EXPECT_NEAR(low.z, fuseLow.z, 1e-3);
            EXPECT_NEAR(high.x, fuseHigh.x, 1e-3);
        } else {
            expectBottomCentred(path);
        }
    }

    // Leaves the "20" set by the loop, so the mesh exports do not depend on the order of the modes
    // table.
    ASSERT_EQ(sp.sub->setProperty(nl::PropertyId::ScanMode, "0"), 0);
    ASSERT_TRUE(NaloDocument::exportModelFromDisk(sp.sub, 2, out.file("mesh.STL")));
    expectBottomCentred(out.file("mesh.STL"));

    QString textureOut;
    ASSERT_TRUE(nltest::writeAll(out.file("t.jpg"), QByteArray("stale")));
    ASSERT_TRUE(NaloDocument::exportTextureMeshFromDisk(sp.sub, out.file("t.obj"), textureOut));
    EXPECT_EQ(textureOut, out.file("t.jpg"));
    const QByteArray image = nltest::readAll(QString::fromStdString(sp.sub->textureImagePath()));
    // Without this guard, an empty source image would make the comparison with the exported copy
    // meaningless.
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(nltest::readAll(out.file("t.jpg")), image);
    const QByteArray written = nltest::readAll(out.file("t.obj")) + nltest::readAll(out.file("t.mtl"));
    EXPECT_TRUE(written.contains("t.jpg"));
    // The document's textured export writes "./m.jpg", whereas the export from disk writes the
    // bare name. Code shared between the two has to keep this difference.
    EXPECT_FALSE(written.contains("./t.jpg"));
    expectBottomCentred(out.file("t.obj"));

    // The general entry point with type 3 must bring the image along too, named after its own
    // target: u.ply gives u.jpg.
    ASSERT_TRUE(NaloDocument::exportModelFromDisk(sp.sub, 3, out.file("u.ply")));
    EXPECT_EQ(nltest::readAll(out.file("u.jpg")), image);
}
