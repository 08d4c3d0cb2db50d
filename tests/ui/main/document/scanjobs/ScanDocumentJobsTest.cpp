// Fusion, texturing, the whole-object commands, the frames-cloud edits,
// save, exports and revert of a scan document, on a real scan sub-project
// made by the scan engine.

#include "LogCapture.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"

#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "IModelIOer.h"
#include "ImageInfo.h"
#include "ScanDocument.h"
#include "ScanMeshingCommand.h"
#include "ScanOrginPointCloudCommand.h"
#include "ScanPointCloudCommand.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using nl::PropertyId::ScanStep;

namespace {

// The status of getProperty is dropped and the value starts empty, so a caller can't tell a failed
// read from a property that is stored as empty text.
std::string prop(const std::shared_ptr<nl::ScanSubProject>& sub, int id)
{
    std::string value;
    sub->getProperty(id, value);
    return value;
}

// This is true for a folder as well as for a file, which matters here because some tests put a
// folder where a file belongs.
bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// An upper bound and not a fixed level: mesh() takes the smaller of this and the document's own
// level, so a level of 6 becomes 3 and a level of 2 stays 2.
constexpr double kCoarseLevel = 3.0;

// Mean difference per channel between a picture read back from a JPEG and
// the engine's picture it was written from; -1 when their sizes differ.
double meanDifference(const QImage& read, const DIZ::ImageInfo& picture)
{
    // A picture with fewer than three channels also gives -1, since the loop reads three bytes per
    // pixel.
    if (read.width() != picture.GetWidth() || read.height() != picture.GetHeight() || picture.GetChannels() < 3) {
        return -1.0;
    }
    double sum = 0.0;
    long count = 0;
    // Samples about 64 columns instead of each pixel: a picture 8192 wide is read at every 128th
    // column and row. The lower bound of 1 keeps the loops moving for pictures narrower than 64,
    // where the division gives 0.
    const int step = std::max(1, picture.GetWidth() / 64);
    for (int y = 0; y < picture.GetHeight(); y += step) {
        for (int x = 0; x < picture.GetWidth(); x += step) {
            const std::uint8_t* p = picture.GetPixel(x, y);
            const QRgb q = read.pixel(x, y);
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap around before abs.
            sum += std::abs(qRed(q) - p[0]) + std::abs(qGreen(q) - p[1]) + std::abs(qBlue(q) - p[2]);
            count += 3;
        }
    }
    // An empty picture would leave count at 0 and make this 0/0; the caller checks IsEmpty first.
    return sum / static_cast<double>(count);
}

class ScanJobsTest : public ::testing::Test
{
protected:
    // A copy of the engine's scan project; step and colour are set before
    // the document loads it.
    void open(int step, const char* colour = "1")
    {
        std::string why;
        // A new folder for each call lets a test open several projects in a loop without one case
        // seeing the files another has changed.
        const std::string folder = m_dir.pathStd() + "/p" + std::to_string(++m_projects);
        // A fatal assertion only leaves this function, not the test that called it, which is why
        // the tests wrap open() in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(scanfixture::makeScanProject(folder, m_scan, why)) << why;
        m_scan.sub->setProperty(ScanStep, std::to_string(step));
        m_scan.sub->setProperty(nl::PropertyId::ColorType, colour);
        m_doc = std::make_unique<ScanDocument>();
        // What the load brings in depends on the step: the tests find no fused cloud at step 1, a
        // cloud and a mesh at step 3, and a textured mesh as well at step 4.
        ASSERT_TRUE(m_doc->load(m_scan.sub));
    }

    std::string file(const std::string& name) const { return m_scan.subFolder + "/" + name; }

    bool fuse(double pitch)
    {
        // Extraction values come from the configuration and the other options are fixed, so the
        // pitch is the only thing that varies between calls.
        const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
        return m_doc->fusePointCloud(pitch, false, 0, 0.0f, algo.extractCredibleRatio, algo.extractPointFrameCount,
                                     algo.extractIsolation, false);
    }

    // The jobs around the mesh are under test, not its detail: a coarse
    // level keeps each reconstruction short.
    int mesh()
    {
        double level = 0.0;
        double maxLevel = 0.0;
        m_doc->meshingLevel(level, maxLevel);
        // Returns the document's status, 0 for success. A point cloud has to be there first, from
        // fuse() or from the load.
        return m_doc->meshing(static_cast<float>(std::min(level, kCoarseLevel)), false, 0.0f);
    }

    // Declared first and so destroyed last, after the document and the project that use files in
    // it.
    nltest::TempDir m_dir;
    int m_projects = 0;
    scanfixture::ScanProject m_scan;
    std::unique_ptr<ScanDocument> m_doc;
};

} // namespace

// ---------------------------------------------------------------- fusion

TEST_F(ScanJobsTest, FusionRefusalsPushNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    struct Case
    {
        const char* name;
        double pitch;
        const char* step;
        const char* log;
    };
    // In the first row only the opening log line is expected, so the false result is what shows
    // the refusal. The last row uses 0.8, a pitch that fuses in other tests, which leaves the step
    // as the only reason to fail.
    const Case cases[] = {
        {"pitch zero", 0.0, "1", "point cloud fuse begin"},
        {"engine refuses the pitch", 3.0, "1", "fuseProcess error: "},
        {"step zero", 0.8, "0", "scan step error: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set after the load: the document must look at the step when the fusion starts, not at
        // the one it was loaded with.
        m_scan.sub->setProperty(ScanStep, c.step);
        nltest::LogCapture::instance().clear();
        EXPECT_FALSE(fuse(c.pitch));
        EXPECT_TRUE(nltest::LogCapture::instance().contains(c.log));
        EXPECT_EQ(m_doc->pointCloudUndoStack()->count(), 0);
        EXPECT_EQ(m_doc->pointCloud(), nullptr);
        EXPECT_EQ(m_doc->fuseProgress(), 0);
    }

    // A job that fails (no engine manager) ends the poll with a failure.
    m_scan.sub->setProperty(ScanStep, "1");
    // This comes after the table because the document has no working engine from here on. Step 1
    // and pitch 0.8 are otherwise good, so the failure has to come from the job itself.
    m_doc->scan()->releaseEngine();
    EXPECT_FALSE(fuse(0.8));
    EXPECT_EQ(m_doc->pointCloudUndoStack()->count(), 0);
    EXPECT_EQ(m_doc->pointCloud(), nullptr);
    EXPECT_EQ(m_doc->fuseProgress(), 0);

    // A document that was never loaded must refuse as well, with no sub-project or scan behind it.
    ScanDocument unloaded;
    EXPECT_FALSE(unloaded.fusePointCloud(0.8, false, 0, 0.0f, 0.0f, 0, 0.0f, false));
}

TEST_F(ScanJobsTest, FusionUndoesAndRedoesThenMeshingPushesScanCommand)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_EQ(m_doc->pointCloud(), nullptr);

    ASSERT_TRUE(fuse(0.8));
    // Kept so that the redo can be compared by pointer: it has to bring back this very cloud and
    // not fuse a new one.
    const std::shared_ptr<DIZ::PointCloud> fused = m_doc->pointCloud();
    ASSERT_TRUE(fused);
    EXPECT_GT(fused->GetPointCount(), 100);
    EXPECT_EQ(m_doc->fuseProgress(), 0);
    EXPECT_EQ(prop(m_scan.sub, ScanStep), "2");
    // The pitch is stored as text with six decimals, so the comparison needs the trailing zeros.
    EXPECT_EQ(prop(m_scan.sub, nl::PropertyId::PointPitch), "0.800000");
    EXPECT_EQ(prop(m_scan.sub, nl::PropertyId::FuseFile), "fuse.ply");
    QUndoStack* clouds = m_doc->pointCloudUndoStack();
    ASSERT_EQ(clouds->count(), 1);
    EXPECT_EQ(clouds->text(0), QObject::tr("点云融合"));
    EXPECT_NE(dynamic_cast<const ScanPointCloudCommand*>(clouds->command(0)), nullptr);

    // The document was opened at step 1 without a fused cloud, so undoing the first fusion leads
    // back to none.
    clouds->undo();
    EXPECT_EQ(m_doc->pointCloud(), nullptr);
    EXPECT_EQ(prop(m_scan.sub, ScanStep), "2"); // the stored step only rises
    clouds->redo();
    EXPECT_EQ(m_doc->pointCloud(), fused);

    // The meshing needs the cloud that the redo above has just restored.
    ASSERT_EQ(mesh(), 0);
    QUndoStack* meshes = m_doc->meshUndoStack();
    ASSERT_EQ(meshes->count(), 1);
    EXPECT_NE(dynamic_cast<const ScanMeshingCommand*>(meshes->command(0)), nullptr);
    const std::shared_ptr<DIZ::TriMesh> meshed = m_doc->triMesh();
    ASSERT_TRUE(meshed);
    EXPECT_EQ(prop(m_scan.sub, ScanStep), "3");
    // Clouds and meshes have separate undo stacks, so undoing the mesh must leave the fused cloud
    // in place.
    meshes->undo();
    EXPECT_EQ(m_doc->triMesh(), nullptr);
    EXPECT_EQ(m_doc->pointCloud(), fused);
    meshes->redo();
    EXPECT_EQ(m_doc->triMesh(), meshed);
}

// ---------------------------------------------------------------- texture

TEST_F(ScanJobsTest, TextureGivesTexturedMeshAtStepFour)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    ASSERT_TRUE(m_doc->triMesh());
    ASSERT_TRUE(m_doc->texture(1.0, 0, 1));
    std::string texturePath;
    // The call returns the textured mesh and fills in the path of its picture. The TextureFile
    // property checked below names the mesh file, a PLY, and not that picture.
    EXPECT_TRUE(m_doc->texturedMesh(texturePath));
    EXPECT_TRUE(exists(texturePath));
    EXPECT_EQ(prop(m_scan.sub, ScanStep), "4");
    EXPECT_EQ(prop(m_scan.sub, nl::PropertyId::TextureFile), "fuse_mesh_tex.ply");
    EXPECT_EQ(m_doc->textureProgress(), 0);
}

// The pages hand the mesh's vertex count; the engine is asked about the
// picture side the texture job will use.
TEST_F(ScanJobsTest, TextureEstimateIsForThePictureTheJobMakes)
{
    struct Case
    {
        const char* serial;
        int side; // 0: the engine's recommendation for the mesh
    } const cases[] = {{"", 0}, {"ABCDEFGHIJKLM0M1NOPQ", 8192}};
    // In the second serial thirteen letters come before 0M1, which puts the code at index 13, and
    // for this model the side is 8192. The empty serial has no code, so the engine's
    // recommendation for the mesh applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        ASSERT_NO_FATAL_FAILURE(open(3));
        m_scan.sub->setProperty(nl::PropertyId::ScannerSn, c.serial);
        const std::shared_ptr<nl::Scan> engine = m_doc->scan();
        const std::shared_ptr<DIZ::TriMesh> mesh = m_doc->triMesh();
        ASSERT_TRUE(engine && mesh);
        const int side = c.side ? c.side : engine->getRecommendedTextureSize(mesh);
        const int vertices = mesh->GetVertexCount();
        // The expected time is asked of the engine with the picture side. Handing the vertex count
        // straight on as the side would give the estimate for another picture.
        EXPECT_FLOAT_EQ(m_doc->estimateTextureTime(vertices), engine->estimateTextureTime(side));
    }
}

TEST_F(ScanJobsTest, NewTexturePictureIsShownThenSavedBesideTheMesh)
{
    struct Case
    {
        const char* name;
        bool firstTexture; // the sub-project has no picture yet
    };
    // The engine's project comes with a picture, so the first-time case deletes it. In that case
    // the project must also have no picture between the texturing and the save.
    const Case cases[] = {{"textured again", false}, {"textured for the first time", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(3));
        const QString projectPicture = QString::fromStdString(file("fuse_mesh_tex.jpg"));
        if (c.firstTexture) {
            fs::remove(projectPicture.toStdString());
        }
        // Reading a missing file gives an empty array, so one comparison with these bytes covers
        // both cases later on.
        const QByteArray before = nltest::readAll(projectPicture);
        ASSERT_EQ(before.isEmpty(), c.firstTexture);

        ASSERT_TRUE(m_doc->texture(1.0, 0, 1));
        const std::shared_ptr<DIZ::ImageInfo> picture = m_doc->scan()->getMeshTexture();
        ASSERT_TRUE(picture);
        ASSERT_FALSE(picture->IsEmpty());
        std::string shown;
        ASSERT_TRUE(m_doc->texturedMesh(shown));
        // The view reads the new picture from outside the project; the
        // project's picture is untouched until the save.
        EXPECT_FALSE(QString::fromStdString(shown).startsWith(QString::fromStdString(m_scan.subFolder)));
        const QImage shownImage(QString::fromStdString(shown));
        const double shownDiff = meanDifference(shownImage, *picture);
        // A result of -1 means the sizes differ, and this check keeps it from passing as a small
        // difference. The bound of 6 out of 255 leaves room for the loss of JPEG compression.
        EXPECT_GE(shownDiff, 0.0);
        EXPECT_LT(shownDiff, 6.0);
        EXPECT_EQ(nltest::readAll(projectPicture), before);
        EXPECT_EQ(QFileInfo::exists(projectPicture), !c.firstTexture);

        ASSERT_EQ(m_doc->save(), 0);
        const QImage saved(projectPicture);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), shownImage.size());
        // Exact equality is asked here, unlike the comparison with the engine's picture: the save
        // has to carry over the picture that was shown, pixel for pixel.
        EXPECT_EQ(saved, shownImage);
        // No partly written file under the temporary name may stay beside the picture.
        EXPECT_FALSE(QFileInfo::exists(projectPicture + ".part"));
        // Only the text before end_header is searched, so a match in the mesh data can't pass for
        // the header comment that links the picture.
        const QByteArray ply = nltest::readAll(QString::fromStdString(file("fuse_mesh_tex.ply")));
        EXPECT_TRUE(ply.left(ply.indexOf("end_header")).contains("comment TextureFile fuse_mesh_tex.jpg"));
        // Saved, the textured mesh is the project's own: it names the
        // sub-project's picture, and the scratch picture is gone.
        std::string afterSave;
        ASSERT_TRUE(m_doc->texturedMesh(afterSave));
        // Canonical paths are compared because the two may be spelled differently. Both would be
        // empty for a missing file, but the picture has already been read above.
        EXPECT_EQ(QFileInfo(QString::fromStdString(afterSave)).canonicalFilePath(),
                  QFileInfo(projectPicture).canonicalFilePath());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(shown)));

        // A revert leaves no scratch picture behind.
        EXPECT_TRUE(m_doc->revertToScanned());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(shown)));
    }
}

// The road of a colour scan: its mesh can be textured, and the textured mesh
// exports as OBJ with its material file and the new picture beside it, named
// after the target, which reads back as a textured mesh with that picture.
TEST_F(ScanJobsTest, ColourScanTexturedThenExportedWithItsImage)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    ASSERT_TRUE(m_doc->canTexture());
    // No save follows, so the export has to take the new picture from the scratch file outside the
    // project.
    ASSERT_TRUE(m_doc->texture(1.0, 0, 1));
    std::string shown;
    const std::shared_ptr<DIZ::TriMesh> textured = m_doc->texturedMesh(shown);
    ASSERT_TRUE(textured);

    const QString out = QString::fromStdString(m_dir.pathStd() + "/export");
    ASSERT_TRUE(QDir().mkpath(out));
    QString picture;
    ASSERT_TRUE(m_doc->exportTextureMesh(out + "/bowl.obj", picture));
    EXPECT_EQ(picture, out + "/bowl.jpg");
    const QImage written(picture);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written, QImage(QString::fromStdString(shown)));
    EXPECT_TRUE(nltest::readAll(out + "/bowl.obj").contains("mtllib bowl.mtl"));
    EXPECT_TRUE(nltest::readAll(out + "/bowl.mtl").contains("map_Kd ./bowl.jpg"));

    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string texture;
    // Reading the OBJ back follows the whole chain, from the mtllib line to the material file and
    // from its map_Kd line to the picture, so a broken link at either place shows up here.
    ASSERT_EQ(nl::createModelIOer()->import((out + "/bowl.obj").toStdString(), cloud, mesh, texture), nl::SUCCESS);
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->GetTriangleCount(), 0);
    EXPECT_TRUE(mesh->HasTriangleTexCoord());
    EXPECT_EQ(QFileInfo(QString::fromStdString(texture)).canonicalFilePath(), QFileInfo(picture).canonicalFilePath());
}

TEST_F(ScanJobsTest, SaveFailsWhenTheNewPictureCannotBeWritten)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    ASSERT_TRUE(m_doc->texture(1.0, 0, 1));
    const std::string picture = file("fuse_mesh_tex.jpg");
    fs::remove(picture);
    // A folder at the picture's path makes writing a file there fail, and the entry inside it
    // means that a plain remove can't clear it out of the way either.
    fs::create_directories(picture + "/x");
    const QByteArray propertyFile = nltest::readAll(QString::fromStdString(file("property.nlproj")));

    EXPECT_NE(m_doc->save(), 0);
    // The property file must be byte for byte what it was, so a failed save does not record on
    // disk a texture whose picture was never written.
    EXPECT_EQ(nltest::readAll(QString::fromStdString(file("property.nlproj"))), propertyFile);
    std::string shown;
    // The scratch picture has to survive the failure, as it is the only copy of the new texture.
    ASSERT_TRUE(m_doc->texturedMesh(shown));
    EXPECT_TRUE(exists(shown));

    // Once the way is clear the same document saves the picture.
    const QImage shownImage(QString::fromStdString(shown));
    ASSERT_FALSE(shownImage.isNull());
    fs::remove_all(picture);
    EXPECT_EQ(m_doc->save(), 0);
    EXPECT_EQ(QImage(QString::fromStdString(picture)), shownImage);
}

TEST_F(ScanJobsTest, FailedTextureLeavesMeshesUntouched)
{
    struct Case
    {
        const char* name;
        const char* colourAtLoad; // the engine textures only a colour scan
        const char* colourAtTexture;
        const char* log;
        bool endLine; // an engine failure returns without the end line
    };
    // The first row loads as a colour scan and then loses the flag, so the document itself
    // refuses. The second does the reverse: the flag passes the document's check, but the engine
    // was loaded without colour and its job fails.
    const Case cases[] = {
        {"not a colour scan", "1", "0", "scan project isn't color model.", true},
        {"engine job fails", "0", "1", "scan texture begin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(3, c.colourAtLoad));
        m_scan.sub->setProperty(nl::PropertyId::ColorType, c.colourAtTexture);
        const std::shared_ptr<DIZ::TriMesh> mesh = m_doc->triMesh();
        ASSERT_TRUE(mesh);
        nltest::LogCapture::instance().clear();
        EXPECT_FALSE(m_doc->texture(1.0, 0, 1));
        EXPECT_TRUE(nltest::LogCapture::instance().contains(c.log));
        EXPECT_EQ(nltest::LogCapture::instance().contains("[post process] scan texture end"), c.endLine);
        std::string texturePath;
        EXPECT_EQ(m_doc->texturedMesh(texturePath), nullptr);
        EXPECT_EQ(m_doc->triMesh(), mesh);
        EXPECT_EQ(prop(m_scan.sub, ScanStep), "3");
        EXPECT_EQ(m_doc->textureProgress(), 0);
    }
}

// ---------------------------------------------------------------- save

TEST_F(ScanJobsTest, SaveWritesEditedFilesAndPropertiesThenClearsStacks)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    const std::string cloudFile = file("fuse.ply");
    const std::string meshFile = file("fuse_mesh_rgb.ply");
    // The project already has both files. Removing them means that their presence after the save
    // proves they were written.
    fs::remove(cloudFile);
    fs::remove(meshFile);
    ASSERT_TRUE(fuse(0.8));
    ASSERT_EQ(mesh(), 0);
    ASSERT_EQ(prop(m_scan.sub, nl::PropertyId::MeshFile), "fuse_mesh_rgb.ply");

    EXPECT_EQ(m_doc->save(), 0);
    EXPECT_TRUE(exists(cloudFile));
    EXPECT_TRUE(exists(meshFile));
    // A successful save leaves nothing to undo on any of the three stacks.
    EXPECT_EQ(m_doc->pointCloudUndoStack()->count(), 0);
    EXPECT_EQ(m_doc->meshUndoStack()->count(), 0);
    EXPECT_EQ(m_doc->frameUndoStack()->count(), 0);

    std::shared_ptr<nl::NaloProject> reopened;
    // Opened again from disk, so the values below come from the written property file and not from
    // the sub-project in memory.
    ASSERT_EQ(nl::NaloProject::open(m_scan.rootFile, reopened), 0);
    std::shared_ptr<nl::ScanSubProject> sub;
    for (const auto& child : reopened->children())
        if (auto s = std::dynamic_pointer_cast<nl::ScanSubProject>(child))
            sub = s;
    ASSERT_TRUE(sub);
    EXPECT_EQ(prop(sub, ScanStep), "3");
    EXPECT_EQ(prop(sub, nl::PropertyId::PointPitch), "0.800000");
}

TEST_F(ScanJobsTest, FailedSaveKeepsStacksAndPropertyFile)
{
    struct Case
    {
        const char* name;
        const char* blocked; // made a folder, so that the write fails
    };
    const Case cases[] = {{"point cloud", "fuse.ply"}, {"mesh", "fuse_mesh_rgb.ply"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(1));
        ASSERT_TRUE(fuse(0.8));
        if (std::string(c.blocked) == "fuse_mesh_rgb.ply") {
            // Only the mesh holds edits, so the cloud is not rewritten.
            m_doc->pointCloudUndoStack()->clear();
        }
        // In the mesh row the cloud stack is already empty, so the save skips the cloud and the
        // blocked mesh file is the write that fails.
        ASSERT_EQ(mesh(), 0);
        const QString propertyFile = QString::fromStdString(file("property.nlproj"));
        const QByteArray before = nltest::readAll(propertyFile);
        ASSERT_FALSE(before.isEmpty());
        fs::remove(file(c.blocked));
        fs::create_directories(file(c.blocked) + std::string("/x"));
        // Counted here instead of being fixed, since the mesh row has just emptied this stack.
        const int cloudEdits = m_doc->pointCloudUndoStack()->count();

        EXPECT_NE(m_doc->save(), 0);
        EXPECT_EQ(m_doc->pointCloudUndoStack()->count(), cloudEdits);
        EXPECT_EQ(m_doc->meshUndoStack()->count(), 1);
        // The properties must not reach the disk when a data file fails, or they would describe
        // data that was not saved.
        EXPECT_EQ(nltest::readAll(propertyFile), before);
    }
}

// ---------------------------------------------------------------- revert

TEST_F(ScanJobsTest, RevertReturnsToScannedAndReopensAtStepOne)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_TRUE(m_doc->pointCloud());
    fs::create_directories(file("cache"));
    // Written by hand so that the revert has a cached pose file to remove.
    nltest::writeAll(QString::fromStdString(file("cache/global_register_pose.pose")), "pose");
    // The mesh file is the one the property names.
    const std::string meshName = prop(m_scan.sub, nl::PropertyId::MeshFile);
    ASSERT_FALSE(meshName.empty());
    const std::string removed[] = {"fuse.ply", meshName, "fuse_mesh_tex.ply", "fuse_mesh_tex.jpg",
                                   "cache/global_register_pose.pose"};
    // Checked before the revert, so that a file missing from the start can't pass as one that was
    // deleted.
    for (const std::string& name : removed)
        ASSERT_TRUE(exists(file(name))) << name;

    EXPECT_TRUE(m_doc->revertToScanned());
    for (const std::string& name : removed)
        EXPECT_FALSE(exists(file(name))) << name;
    // The scan's own preview is not a result of the later steps and has to stay.
    EXPECT_TRUE(exists(file("raw_preview.ply")));
    EXPECT_EQ(m_doc->pointCloud(), nullptr);
    EXPECT_EQ(m_doc->triMesh(), nullptr);
    // Starts as "x" so that the empty result shows the call clearing the path, not merely leaving
    // it alone.
    std::string texturePath = "x";
    EXPECT_EQ(m_doc->texturedMesh(texturePath), nullptr);
    EXPECT_TRUE(texturePath.empty());
    for (int id : {nl::PropertyId::FuseFile, nl::PropertyId::MeshFile, nl::PropertyId::TextureFile})
        EXPECT_EQ(prop(m_scan.sub, id), "") << std::hex << id;
    // The store keeps the counts as numbers: an emptied count reads "0".
    for (int id : {nl::PropertyId::PointCount, nl::PropertyId::VertexCount, nl::PropertyId::FaceCount}) {
        const std::string count = prop(m_scan.sub, id);
        EXPECT_TRUE(count.empty() || count == "0") << std::hex << id << " " << count;
    }
    // The step falls from 4 to 1 here, which the ordinary step update, only ever raising it, would
    // not do.
    EXPECT_EQ(prop(m_scan.sub, ScanStep), "1");
    EXPECT_EQ(prop(m_scan.sub, nl::PropertyId::CanFuseOptimize), "0");

    std::shared_ptr<nl::NaloProject> reopened;
    // No save was called, so finding step 1 after reopening shows that the revert itself writes
    // the properties to disk.
    ASSERT_EQ(nl::NaloProject::open(m_scan.rootFile, reopened), 0);
    std::shared_ptr<nl::ScanSubProject> sub;
    for (const auto& child : reopened->children())
        if (auto s = std::dynamic_pointer_cast<nl::ScanSubProject>(child))
            sub = s;
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->scanStep(), 1);
    ScanDocument again;
    ASSERT_TRUE(again.load(sub));
    // At step 1 the reopened document has the original cloud to start from, but neither a fused
    // cloud nor a mesh.
    EXPECT_TRUE(again.hasOriginPointCloud());
    EXPECT_EQ(again.pointCloud(), nullptr);
    EXPECT_EQ(again.triMesh(), nullptr);
}

TEST_F(ScanJobsTest, RevertNodeDeletesOnlyInsideTheFolder)
{
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/p", m_scan, why)) << why;
    const std::string outside = m_dir.pathStd() + "/outside.ply";
    ASSERT_TRUE(nltest::writeAll(QString::fromStdString(outside), "keep"));
    const std::string relative = QDir(QString::fromStdString(m_scan.subFolder))
                                     .relativeFilePath(QString::fromStdString(outside))
                                     .toStdString();
    // The two properties lead out of the folder in different ways, one by climbing with "..", the
    // other as an absolute path. The revert must delete neither target, yet still remove the
    // textured files inside the folder.
    m_scan.sub->setProperty(nl::PropertyId::FuseFile, relative);
    m_scan.sub->setProperty(nl::PropertyId::MeshFile, outside);

    // A static call that works on the node alone, with no document loaded.
    EXPECT_TRUE(ScanDocument::revertNodeToScanned(m_scan.sub));
    EXPECT_TRUE(exists(outside));
    EXPECT_FALSE(exists(file("fuse_mesh_tex.ply")));
    EXPECT_FALSE(exists(file("fuse_mesh_tex.jpg")));
    EXPECT_EQ(m_scan.sub->scanStep(), 1);

    // A step-1 node is left alone.
    EXPECT_FALSE(ScanDocument::revertNodeToScanned(m_scan.sub));
    EXPECT_FALSE(ScanDocument::revertNodeToScanned(nullptr));
}

// ---------------------------------------------------------------- frames cloud

TEST_F(ScanJobsTest, FramesCloudEditsUndoWithKeptFlags)
{
    struct Case
    {
        const char* name;
        bool crop;
        bool undo;
        bool flaggedAfter; // whether the engine holds points flagged removed
    };
    const Case cases[] = {
        {"delete", false, false, true},
        {"delete undone", false, true, false},
        {"crop undone", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(1));
        // Called before the frames cloud is read or edited, here and in the test of the failed
        // delete.
        m_doc->updatePreviewCache();
        const std::shared_ptr<DIZ::PointCloud> before = m_doc->framesCloud();
        ASSERT_TRUE(before);
        // The highest index chosen below is 41, so more than 50 points keep all five in range.
        ASSERT_GT(before->GetPointCount(), 50);
        const std::set<int> chosen = {0, 3, 7, 20, 41};
        if (c.crop) {
            // The clipped cloud is a full copy: the crop takes the caller's cloud as the new one,
            // by pointer, and the removed points are known only from the index set. The delete
            // makes its own cloud, five points smaller.
            auto clipped = std::make_shared<DIZ::PointCloud>(*before);
            EXPECT_EQ(m_doc->cropFramesCloud(clipped, chosen), 0);
            EXPECT_EQ(m_doc->framesCloud(), clipped);
        } else {
            ASSERT_EQ(m_doc->deleteFramesCloudPoints(chosen), 0);
            ASSERT_TRUE(m_doc->framesCloud());
            EXPECT_EQ(m_doc->framesCloud()->GetPointCount(), before->GetPointCount() - 5);
        }
        QUndoStack* frames = m_doc->frameUndoStack();
        ASSERT_EQ(frames->count(), 1);
        const auto* command = dynamic_cast<const ScanOrginPointCloudCommand*>(frames->command(0));
        ASSERT_NE(command, nullptr);
        // Delete and crop must both leave one record for each chosen index, each with its flag
        // false.
        ASSERT_EQ(command->records().size(), chosen.size());
        for (const OriginEditRecord& r : command->records())
            EXPECT_FALSE(r.flag);
        EXPECT_EQ(m_doc->frameEditMode(), 2);
        EXPECT_TRUE(m_doc->isFrameDataModified());
        if (c.undo) {
            frames->undo();
            // The undo brings back the very cloud object from before the edit, not a rebuilt one.
            EXPECT_EQ(m_doc->framesCloud(), before);
        }
        // The removal through flagged voxels finds nothing once every
        // removed point was sent back as kept.
        EXPECT_EQ(m_doc->scan()->removePointCloudByIndexFlags({}, 2), c.flaggedAfter);
    }
}

TEST_F(ScanJobsTest, FailedFramesDeletePushesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    m_doc->updatePreviewCache();
    // An empty selection is an error and not an edit: the status is non-zero, no command is pushed
    // and the edit mode stays 0.
    EXPECT_NE(m_doc->deleteFramesCloudPoints({}), 0);
    EXPECT_EQ(m_doc->frameUndoStack()->count(), 0);
    EXPECT_EQ(m_doc->frameEditMode(), 0);
}

// ---------------------------------------------------------------- exports

TEST_F(ScanJobsTest, TextureExportReplacesImageAndChecksTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    const std::string source = file("fuse_mesh_tex.jpg");
    const QByteArray image = nltest::readAll(QString::fromStdString(source));
    ASSERT_FALSE(image.isEmpty());
    const QString target = m_dir.file("out/model.obj");
    QDir().mkpath(m_dir.file("out"));
    // An old picture already lies at the target. QFile::copy does not overwrite an existing file,
    // so the export has to replace it explicitly for the bytes below to match.
    ASSERT_TRUE(nltest::writeAll(m_dir.file("out/model.jpg"), "old image"));

    QString imageOut;
    EXPECT_TRUE(m_doc->exportTextureMesh(target, imageOut));
    EXPECT_EQ(imageOut, m_dir.file("out/model.jpg"));
    EXPECT_EQ(nltest::readAll(imageOut), image);
    EXPECT_TRUE(QFileInfo::exists(target));

    // Without the source image the export fails instead of naming a
    // missing picture.
    fs::remove(source);
    EXPECT_FALSE(m_doc->exportTextureMesh(m_dir.file("out/second.obj"), imageOut));
}

TEST_F(ScanJobsTest, ExportsLeaveTheDocumentInPlace)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    const std::shared_ptr<DIZ::PointCloud> cloud = m_doc->pointCloud();
    const std::shared_ptr<DIZ::TriMesh> mesh = m_doc->triMesh();
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(mesh);
    // A copy of the first point, taken before the exports. The cloud is shared with the document,
    // so an export that changed coordinates in place would alter what the user goes on editing;
    // the exact comparison below would show it.
    const DIZ::Vector3 point = cloud->GetPointCoord(0);
    EXPECT_TRUE(m_doc->exportPointCloud(m_dir.file("cloud.ply")));
    EXPECT_TRUE(m_doc->exportTriMesh(m_dir.file("mesh.stl")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("cloud.ply")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("mesh.stl")));
    EXPECT_EQ(m_doc->pointCloud(), cloud);
    EXPECT_EQ(cloud->GetPointCoord(0).x, point.x);
    EXPECT_EQ(cloud->GetPointCoord(0).y, point.y);
    EXPECT_EQ(cloud->GetPointCoord(0).z, point.z);
    QString imageOut;
    EXPECT_FALSE(m_doc->exportTextureMesh(m_dir.file("tex.obj"), imageOut)); // no textured mesh at step 3
    // An empty path is refused even though there is a cloud to export.
    EXPECT_FALSE(m_doc->exportPointCloud(QString()));
}
