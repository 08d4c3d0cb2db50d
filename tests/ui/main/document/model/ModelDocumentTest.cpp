/*
 * Drives ModelDocument on real projects in a temporary folder and checks files, node properties,
 * undo stacks, signals and log lines. Small synthetic clouds and meshes are written to a source
 * folder, imported as sub-projects, edited through undo commands, saved, and loaded again by a
 * second document. The document holds the geometry while the sub-project node holds file names and
 * counts describing it, so many checks compare the two. Write failures come from briefly lowering
 * the process's file size limit. The last test does without a project and registers an engine
 * lookup in shared application state, which it clears before ending.
 */
#include "AppContext.h"
#include "IModelIOer.h"
#include "LogCapture.h"
#include "ModelDocument.h"
#include "ModelFileSuffix.h"
#include "ModelMeshingCommand.h"
#include "ModelPointCloudCommand.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "TriMesh.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using nl::PropertyId::FaceCount;
using nl::PropertyId::FuseFile;
using nl::PropertyId::MeshFile;
using nl::PropertyId::ModelColorType;
using nl::PropertyId::ModelType;
using nl::PropertyId::PointCount;
using nl::PropertyId::TextureFile;
using nl::PropertyId::VertexCount;

// Fills 7 by 7 layers that are 0.5 apart in z, so no two points coincide and a lost or reordered
// point shows up in a comparison. Point 50, for example, lies at (1, 0, 0.5).
std::shared_ptr<DIZ::PointCloud> makeCloud(int n, bool colour)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true, colour);
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i % 7);
        const float y = static_cast<float>((i / 7) % 7);
        // The division is done on integers before the cast: points 0 to 48 share z = 0, and 49 to
        // 97 share z = 0.5.
        const float z = static_cast<float>(i / 49) * 0.5f;
        // The red channel wraps at 256: point 86 gives 258, which is stored as 2. Colours
        // therefore repeat in larger clouds, while positions do not.
        cloud->InsertPoint(DIZ::Vector3(x, y, z), DIZ::Vector3(0, 0, 1),
                           DIZ::Color4(static_cast<std::uint8_t>(i * 3), 20, 200));
    }
    return cloud;
}

// A closed tetrahedron (manifold, so the importer keeps it as it is).
std::shared_ptr<DIZ::TriMesh> makeMesh(bool colour, float scale = 1.0f)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(false, colour);
    const DIZ::Vector3 corners[4] = {DIZ::Vector3(0, 0, 0), DIZ::Vector3(scale, 0, 0), DIZ::Vector3(0, scale, 0),
                                     DIZ::Vector3(0, 0, scale)};
    for (int i = 0; i < 4; ++i) {
        mesh->InsertVertex(corners[i], DIZ::Vector3(), DIZ::Color4(static_cast<std::uint8_t>(60 * i), 10, 10));
    }
    // The corner order makes all four faces point outwards. Triangle 0, 2, 1, for instance, has
    // its normal along -z, away from corner 3. Keep the winding consistent when changing a face,
    // because UpdateNormal runs on these triangles.
    mesh->InsertTriangle(0, 2, 1);
    mesh->InsertTriangle(0, 1, 3);
    mesh->InsertTriangle(0, 3, 2);
    mesh->InsertTriangle(1, 2, 3);
    mesh->UpdateNormal();
    return mesh;
}

// The result of getProperty is ignored. A property that it leaves unset reads as the empty string
// the value starts with, so an expected empty string covers both an unset and an empty property.
std::string prop(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string value;
    node->getProperty(id, value);
    return value;
}

// Every entry below folder, relative, sorted.
QStringList listTree(const QString& folder)
{
    QStringList out;
    // Folders and hidden entries are listed too, so that an empty folder or a hidden temporary
    // file left behind by a failed import changes the result.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    // QDirIterator promises no order, so two listings can be compared only after sorting.
    out.sort();
    return out;
}

// Collects the points in storage order from the three separate coordinate lists, which gives
// clouds the same form as meshPoints gives meshes.
std::vector<DIZ::Vector3> cloudPoints(const DIZ::PointCloud& c)
{
    std::vector<DIZ::Vector3> out;
    for (int i = 0; i < c.GetPointCount(); ++i) {
        out.emplace_back((*c.GetCoordXList())[i], (*c.GetCoordYList())[i], (*c.GetCoordZList())[i]);
    }
    return out;
}

std::vector<DIZ::Vector3> meshPoints(const DIZ::TriMesh& m)
{
    std::vector<DIZ::Vector3> out;
    for (int i = 0; i < m.GetVertexCount(); ++i) {
        out.push_back(m.GetVertexCoord(i));
    }
    return out;
}

// Compares index by index, so the same points in another order fail. The tolerance of 1e-5 leaves
// room for rounding when coordinates pass through a file.
void expectSamePoints(const std::vector<DIZ::Vector3>& a, const std::vector<DIZ::Vector3>& b)
{
    // Stops this helper before the loop could index past the shorter list. An ASSERT returns only
    // from the function it stands in, so the calling test runs on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-5) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-5) << i;
        EXPECT_NEAR(a[i].z, b[i].z, 1e-5) << i;
    }
}

// Files beyond this many bytes cannot be written while the guard lives
// (SIGXFSZ ignored, so the write fails with EFBIG). Running as root, this
// is the one portable way to make a write fail in a writable folder.
class FileSizeLimit
{
public:
    // The limit applies to the whole process, not just to the code under test. Keep the guard's
    // scope down to the call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Must come before the limit is lowered: by default SIGXFSZ ends the process, so a write
        // past the limit would kill the test run instead of returning an error.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Starting from the old values keeps the hard limit as it was. Only the soft limit drops,
        // and a process may raise that again up to the hard limit without special rights.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit is lifted while the signal is still ignored, so no
        // write can meet the low limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Gives each test its own empty project in "proj" and a separate "src" folder for input files.
// Because the inputs lie outside the project, listings of its data folder show just what the
// document and the project wrote.
class ModelDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_tmp.file("proj")));
        ASSERT_TRUE(QDir().mkpath(m_tmp.file("src")));
        ASSERT_EQ(nl::NaloProject::create(m_tmp.fileStd("proj"), "proj", m_project), 0);
    }

    std::string source(const std::string& name) const { return m_tmp.fileStd("src/" + name); }
    QString dataFolder() const { return m_tmp.file("proj/data"); }

    // A failed export is reported here but does not end the calling test, which then usually fails
    // at its import.
    void writeCloud(const std::string& path, std::shared_ptr<DIZ::PointCloud> cloud, int format)
    {
        ASSERT_EQ(nl::createModelIOer()->exportPointCloud(cloud, path, format), nl::SUCCESS);
    }
    void writeMesh(const std::string& path, std::shared_ptr<DIZ::TriMesh> mesh, int format)
    {
        ASSERT_EQ(nl::createModelIOer()->exportTriMesh(mesh, path, format, std::string()), nl::SUCCESS);
    }

    // Imports into a fresh document; the document is kept in m_doc.
    bool import(const std::string& path)
    {
        // Replaces the document of an earlier import, so references taken from *m_doc before this
        // call are no longer valid afterwards.
        m_doc = std::make_unique<ModelDocument>();
        return m_doc->import(m_project, QString::fromStdString(path));
    }

    // Members are destroyed in reverse order: first the document, then this fixture's hold on the
    // project, and last the temporary folder. Keep the folder declared first so that it outlives
    // its users.
    nltest::TempDir m_tmp;
    std::shared_ptr<nl::NaloProject> m_project;
    std::unique_ptr<ModelDocument> m_doc;
};

// ---- import, save, reopen, load ---------------------------------------------

TEST_F(ModelDocumentTest, ImportSaveReopenLoadRoundTripsEveryKind)
{
    struct Case
    {
        const char* file;      // written into src/
        bool mesh;             // a mesh file (else a point cloud)
        int format;            // nl::ModelFileSuffix
        bool colour;           // written with colours
        const char* nodeName;  // expected sub-project name
    };
    // "scan.part.ply" shows that just the last suffix is cut from the node name, and "body.PLY"
    // that the suffix may be in upper case. The two "tetra" files give two nodes of the same name
    // in one project, which is why nodes are looked up by guid further down.
    const Case cases[] = {
        {"scan.part.ply", false, nl::SUFFIX_PLY, true, "scan.part"},
        {"cloud.obj", false, nl::SUFFIX_OBJ, false, "cloud"},
        {"body.PLY", true, nl::SUFFIX_PLY, true, "body"},
        {"tetra.obj", true, nl::SUFFIX_OBJ, false, "tetra"},
        {"tetra.stl", true, nl::SUFFIX_STL, false, "tetra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::shared_ptr<DIZ::PointCloud> cloud = c.mesh ? nullptr : makeCloud(120, c.colour);
        std::shared_ptr<DIZ::TriMesh> mesh = c.mesh ? makeMesh(c.colour) : nullptr;
        if (c.mesh) {
            writeMesh(source(c.file), mesh, c.format);
        } else {
            writeCloud(source(c.file), cloud, c.format);
        }

        // The cases share one project, so its list of children grows with each pass and has to be
        // counted anew.
        const std::size_t nodesBefore = m_project->children().size();
        ASSERT_TRUE(import(source(c.file)));
        std::shared_ptr<nl::ModelSubProject> sub = m_doc->modelSubProject();
        ASSERT_TRUE(sub);
        EXPECT_EQ(m_doc->projectNode(), sub);
        EXPECT_EQ(sub->name(), c.nodeName);
        EXPECT_EQ(m_project->children().size(), nodesBefore + 1);
        EXPECT_EQ(m_project->children().back(), sub);

        // Properties and files of the new sub-project.
        const std::string guid = sub->guid();
        const QString folder = QString::fromStdString(sub->directory());
        EXPECT_TRUE(QFileInfo::exists(folder + "/property.nlproj"));
        if (c.mesh) {
            ASSERT_TRUE(m_doc->triMesh());
            EXPECT_FALSE(m_doc->pointCloud());
            EXPECT_TRUE(QFileInfo::exists(folder + "/model_mesh.ply"));
            EXPECT_FALSE(QFileInfo::exists(folder + "/model_pointcloud.ply"));
            EXPECT_EQ(prop(sub, MeshFile), "model_mesh.ply");
            EXPECT_EQ(prop(sub, FuseFile), "");
            EXPECT_EQ(prop(sub, ModelType), "1");
            // Compared with the imported mesh and not with 4, because a format may change the
            // vertex count: STL stores three corners per triangle, 12 for this tetrahedron, and
            // has no shared vertices.
            EXPECT_EQ(prop(sub, VertexCount), std::to_string(m_doc->triMesh()->GetVertexCount()));
            EXPECT_EQ(prop(sub, FaceCount), "4");
            // The imported mesh decides, not the colour flag of the case, as colours may be lost
            // on the way through the file.
            EXPECT_EQ(prop(sub, ModelColorType), m_doc->triMesh()->HasVertexColor() ? "1" : "0");
        } else {
            ASSERT_TRUE(m_doc->pointCloud());
            EXPECT_FALSE(m_doc->triMesh());
            EXPECT_TRUE(QFileInfo::exists(folder + "/model_pointcloud.ply"));
            EXPECT_FALSE(QFileInfo::exists(folder + "/model_mesh.ply"));
            EXPECT_EQ(prop(sub, FuseFile), "model_pointcloud.ply");
            EXPECT_EQ(prop(sub, MeshFile), "");
            EXPECT_EQ(prop(sub, ModelType), "0");
            EXPECT_EQ(prop(sub, PointCount), "120");
            EXPECT_EQ(prop(sub, ModelColorType), c.colour ? "1" : "0");
        }
        EXPECT_EQ(prop(sub, TextureFile), "");
        EXPECT_FALSE(m_doc->isModified());

        // Save the project, reopen it and load the sub-project anew.
        ASSERT_EQ(m_project->save(), 0);
        std::shared_ptr<nl::NaloProject> reopened;
        ASSERT_EQ(nl::NaloProject::open(m_project->filePath(), reopened), 0);
        std::shared_ptr<nl::ProjectNode> node;
        for (const auto& child : reopened->children()) {
            if (child->guid() == guid) {
                node = child;
            }
        }
        ASSERT_TRUE(node);
        EXPECT_EQ(node->type(), 3);

        ModelDocument again;
        // The spy has to be connected before load. The count is checked right after the call
        // without running an event loop, so the signal must be emitted before load returns.
        QSignalSpy finished(&again, &NaloDocument::signalLoadFinished);
        ASSERT_TRUE(again.load(node));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(again.documentType(), 1);
        if (c.mesh) {
            ASSERT_TRUE(again.triMesh());
            EXPECT_FALSE(again.pointCloud());
            EXPECT_EQ(again.triMesh()->GetTriangleCount(), 4);
            // The reference is the mesh as imported, since the importer may have changed the
            // number or order of the vertices written at the start. Clouds are held to the
            // stricter rule below and must match the cloud first generated.
            expectSamePoints(meshPoints(*again.triMesh()), meshPoints(*m_doc->triMesh()));
        } else {
            ASSERT_TRUE(again.pointCloud());
            EXPECT_FALSE(again.triMesh());
            EXPECT_EQ(again.pointCloud()->HasColor(), c.colour);
            expectSamePoints(cloudPoints(*again.pointCloud()), cloudPoints(*cloud));
        }
        EXPECT_FALSE(again.isModified());

        // An unedited save writes no model file but the property file.
        const QString modelFile = folder + (c.mesh ? "/model_mesh.ply" : "/model_pointcloud.ply");
        const QByteArray modelBytes = nltest::readAll(modelFile);
        // Without this removal the file from the import would still be there, and its existence
        // would not show that save wrote it.
        QFile::remove(folder + "/property.nlproj");
        EXPECT_EQ(again.save(), 0);
        EXPECT_EQ(nltest::readAll(modelFile), modelBytes);
        EXPECT_TRUE(QFileInfo::exists(folder + "/property.nlproj"));

        std::shared_ptr<nl::NaloProject> third;
        // Opens the project once more so that the properties come from the file just rewritten and
        // not from a node in memory.
        ASSERT_EQ(nl::NaloProject::open(m_project->filePath(), third), 0);
        for (const auto& child : third->children()) {
            if (child->guid() == guid) {
                EXPECT_EQ(prop(child, ModelType), c.mesh ? "1" : "0");
                EXPECT_EQ(prop(child, c.mesh ? VertexCount : PointCount),
                          std::to_string(c.mesh ? again.triMesh()->GetVertexCount()
                                                : again.pointCloud()->GetPointCount()));
            }
        }
    }
}

TEST_F(ModelDocumentTest, EditedModelIsWrittenBackAndReloads)
{
    // The 98 points form two full layers. The 49 pushed below are exactly the lower one, so the
    // reloaded cloud cannot be mistaken for the imported one.
    writeCloud(source("c.ply"), makeCloud(98, true), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("c.ply")));
    std::shared_ptr<nl::ModelSubProject> sub = m_doc->modelSubProject();

    // A thinned cloud and a mesh made from it, as the edit pages push them.
    auto thinned = makeCloud(49, true);
    auto mesh = makeMesh(true, 3.0f);
    m_doc->restoreMeasures(0.5, 4.0);
    m_doc->pushPointCloudCommand(m_doc->pointCloud(), thinned, QObject::tr("简化"), -1, -1);
    m_doc->pushTriMeshCommand(nullptr, mesh, QObject::tr("构网"), -1, -1, std::string());
    EXPECT_TRUE(m_doc->isModified());
    ASSERT_EQ(m_doc->save(), 0);
    EXPECT_FALSE(m_doc->isModified());
    // A successful save empties both stacks, so edits made before it can no longer be undone.
    EXPECT_EQ(m_doc->pointCloudUndoStack()->count(), 0);
    EXPECT_EQ(m_doc->meshUndoStack()->count(), 0);

    ModelDocument again;
    ASSERT_TRUE(again.load(sub));
    ASSERT_TRUE(again.pointCloud());
    ASSERT_TRUE(again.triMesh());
    expectSamePoints(cloudPoints(*again.pointCloud()), cloudPoints(*thinned));
    expectSamePoints(meshPoints(*again.triMesh()), meshPoints(*mesh));
    // The type is 1 as soon as there is a mesh, even though the sub-project holds a point cloud as
    // well.
    EXPECT_EQ(prop(sub, ModelType), "1");
    EXPECT_EQ(prop(sub, PointCount), "49");
    EXPECT_EQ(prop(sub, FaceCount), "4");
}

// ---- failed import ------------------------------------------------------------

TEST_F(ModelDocumentTest, FailedImportLeavesNoNodeAndNoFolder)
{
    writeMesh(source("big.ply"), makeMesh(true), nl::SUFFIX_PLY);
    // The first line is a valid PLY signature, so the failure has to come from reading the header
    // and not from the suffix or the file's first bytes.
    ASSERT_TRUE(nltest::writeAll(m_tmp.file("src/garbage.ply"), "ply\nformat nonsense\nend_header\n\x01\x02"));
    ASSERT_TRUE(nltest::writeAll(m_tmp.file("src/points.xyz"), "0 0 0\n1 0 0\n0 1 0\n"));
    ASSERT_TRUE(nltest::writeAll(m_tmp.file("src/empty.stl"), ""));

    // One sub-project already there: the failure must not touch it.
    writeCloud(source("kept.ply"), makeCloud(10, false), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("kept.ply")));

    struct Case
    {
        const char* name;
        std::string path;
        bool limitWrites; // the copy into the sub-project cannot be written
    };
    const Case cases[] = {
        {"missing file", source("missing.ply"), false},
        {"unsupported content", source("garbage.ply"), false},
        {"unknown suffix", source("points.xyz"), false},
        {"empty file", source("empty.stl"), false},
        {"write failure", source("big.ply"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain auto makes a copy, so this is a snapshot that the import cannot change. The later
        // comparison is by node pointer and also catches a node that was replaced by an equal one.
        const auto childrenBefore = m_project->children();
        const QStringList treeBefore = listTree(dataFolder());
        bool ok = true;
        {
            std::unique_ptr<FileSizeLimit> limit;
            m_doc = std::make_unique<ModelDocument>();
            if (c.limitWrites) {
                // big.ply was written before any limit existed, so reading it works and only
                // writes made during the import are cut off. Its copy needs more than 64 bytes
                // even for this small mesh.
                limit = std::make_unique<FileSizeLimit>(64);
            }
            // The guard ends with this block, so the checks that follow run under the normal
            // limit.
            ok = m_doc->import(m_project, QString::fromStdString(c.path));
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(m_project->children(), childrenBefore);
        EXPECT_EQ(listTree(dataFolder()), treeBefore);
        EXPECT_FALSE(m_doc->projectNode());
        EXPECT_FALSE(m_doc->modelSubProject());
        EXPECT_FALSE(m_doc->pointCloud());
        EXPECT_FALSE(m_doc->triMesh());
    }

    // The source is a file that imported well above, which leaves the null project as the reason
    // for the refusal.
    ModelDocument noProject;
    EXPECT_FALSE(noProject.import(nullptr, QString::fromStdString(source("kept.ply"))));
}

// ---- texture references inside model files ------------------------------------

TEST_F(ModelDocumentTest, TextureNamedOutsideTheModelFolderIsNeverUsed)
{
    // The secret lies two levels above the model's folder.
    ASSERT_TRUE(QDir().mkpath(m_tmp.file("src/a/b")));
    QImage secret(4, 4, QImage::Format_RGB32);
    secret.fill(Qt::red);
    ASSERT_TRUE(secret.save(m_tmp.file("src/secret.jpg"), "JPG"));
    // Kept for a byte comparison with the files in the project. The other image has a different
    // colour, so its copy cannot match by accident.
    const QByteArray secretBytes = nltest::readAll(m_tmp.file("src/secret.jpg"));
    QImage inside(4, 4, QImage::Format_RGB32);
    inside.fill(Qt::green);
    ASSERT_TRUE(inside.save(m_tmp.file("src/a/b/own.jpg"), "JPG"));

    // The same tetrahedron as makeMesh builds, with indices counted from 1 and one texture
    // coordinate per corner. The mesh can thus carry a texture, and the outcome depends on the
    // path in the material file.
    const QByteArray obj = "mtllib model.mtl\nusemtl m\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                           "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                           "f 1/1 3/3 2/2\nf 1/1 2/2 4/4\nf 1/1 4/4 3/3\nf 2/2 3/3 4/4\n";
    ASSERT_TRUE(nltest::writeAll(m_tmp.file("src/a/b/model.obj"), obj));
    // The canonical path resolves symbolic links, for instance in the temporary folder's own path.
    // Without that, the prefix check below could fail for a texture that does lie inside.
    const QString modelFolder = QFileInfo(m_tmp.file("src/a/b/model.obj")).canonicalPath();

    struct Case
    {
        const char* name;
        QString mapKd;
        bool expectInside; // the model's own texture is used
    };
    const Case cases[] = {
        {"relative outside", "../../secret.jpg", false},
        {"absolute", QFileInfo(m_tmp.file("src/secret.jpg")).absoluteFilePath(), false},
        {"backslashes outside", "..\\..\\secret.jpg", false},
        {"own texture", "own.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the material file changes between the cases; the model that refers to it stays the
        // same.
        ASSERT_TRUE(nltest::writeAll(m_tmp.file("src/a/b/model.mtl"), "newmtl m\nmap_Kd " + c.mapKd.toUtf8() + "\n"));
        ASSERT_TRUE(import(m_tmp.fileStd("src/a/b/model.obj")));
        std::string texturePath;
        // Called for its output argument. The path stays empty when the reference was refused.
        m_doc->texturedMesh(texturePath);
        if (c.expectInside) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(texturePath)).canonicalFilePath(), modelFolder + "/own.jpg");
        } else {
            EXPECT_TRUE(texturePath.empty()) << texturePath;
        }
        if (!texturePath.empty()) {
            // The slash at the end of the prefix matters: without it, a sibling folder such as
            // "b2" would pass as lying inside "b".
            EXPECT_TRUE(QFileInfo(QString::fromStdString(texturePath)).canonicalFilePath().startsWith(modelFolder + "/"));
        }

        // An edited mesh written back carries no copy of the secret.
        m_doc->pushTriMeshCommand(m_doc->triMesh(), makeMesh(false, 2.0f), QObject::tr("平滑"), -1, -1, "");
        ASSERT_EQ(m_doc->save(), 0);
        // Walks through the sub-projects of the earlier cases as well, since they all stay in the
        // same project.
        QDirIterator it(dataFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // next() moves the iterator before the message is built, so filePath() names the file
            // that was just read.
            EXPECT_NE(nltest::readAll(it.next()), secretBytes) << it.filePath().toStdString();
        }
    }
}

// ---- commands -------------------------------------------------------------------

TEST_F(ModelDocumentTest, CommandsSwapPointersAndRestoreTheirMeasures)
{
    writeCloud(source("c.ply"), makeCloud(60, false), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("c.ply")));
    ModelDocument& doc = *m_doc;
    // Holding the pointer keeps the first cloud alive and lets the test check later that undo
    // brings back this very object.
    std::shared_ptr<DIZ::PointCloud> original = doc.pointCloud();
    auto edited = makeCloud(30, false);
    auto mesh = makeMesh(false);
    std::vector<int> changed;
    QObject::connect(&doc, &NaloDocument::signalDataChanged, [&changed](ModelDataType t) { changed.push_back(t); });

    doc.restoreMeasures(0.25, 5.5);
    // QUndoStack::push runs the command's redo at once. The document therefore shows the edited
    // cloud, and has signalled the change, before the checks below.
    doc.pushPointCloudCommand(original, edited, QObject::tr("删除所选择元素"), 3, 4);
    ASSERT_EQ(doc.pointCloudUndoStack()->count(), 1);
    auto* cloudCommand = dynamic_cast<const ModelPointCloudCommand*>(doc.pointCloudUndoStack()->command(0));
    ASSERT_TRUE(cloudCommand);
    EXPECT_EQ(cloudCommand->text(), QObject::tr("删除所选择元素"));
    EXPECT_EQ(cloudCommand->pointPitch(), 0.25);
    EXPECT_EQ(cloudCommand->meshingLevel(), 5.5);
    EXPECT_EQ(doc.pointCloud(), edited);
    EXPECT_EQ(changed, std::vector<int>{ModelData::PointCloud});
    EXPECT_EQ(prop(doc.modelSubProject(), PointCount), "30");

    // A different pair for the second command, so that a command restoring the other one's
    // measures would be noticed.
    doc.restoreMeasures(0.75, 2.0);
    doc.pushTriMeshCommand(nullptr, mesh, QObject::tr("构网"), -1, -1, "ignored.jpg");
    auto* meshCommand = dynamic_cast<const ModelMeshingCommand*>(doc.meshUndoStack()->command(0));
    ASSERT_TRUE(meshCommand);
    EXPECT_EQ(meshCommand->pointPitch(), 0.75);
    EXPECT_EQ(meshCommand->meshingLevel(), 2.0);
    EXPECT_EQ(doc.triMesh(), mesh);
    EXPECT_EQ(changed, (std::vector<int>{ModelData::PointCloud, ModelData::TriMesh}));

    double level = 0.0;
    double maxLevel = 0.0;
    // Whatever the measures are now, each direction puts back the pair its
    // command recorded.
    struct Step
    {
        const char* name;
        QUndoStack* stack;
        bool undo;
        double pitch;
        double level;
    };
    // The order matters. Each stack holds one command that is applied at the start, so each must
    // be undone before it can be redone. After the four steps both are applied again, as the
    // checks behind the loop expect.
    const Step steps[] = {
        {"undo meshing", doc.meshUndoStack(), true, 0.75, 2.0},
        {"undo cloud edit", doc.pointCloudUndoStack(), true, 0.25, 5.5},
        {"redo cloud edit", doc.pointCloudUndoStack(), false, 0.25, 5.5},
        {"redo meshing", doc.meshUndoStack(), false, 0.75, 2.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // 9.0 belongs to neither command, so the values read after the step must have been put
        // back by it.
        doc.restoreMeasures(9.0, 9.0);
        s.undo ? s.stack->undo() : s.stack->redo();
        EXPECT_EQ(doc.pointPitch(), s.pitch);
        doc.meshingLevel(level, maxLevel);
        EXPECT_EQ(level, s.level);
    }
    EXPECT_EQ(doc.pointCloud(), edited);
    EXPECT_EQ(doc.triMesh(), mesh);
    doc.pointCloudUndoStack()->undo();
    // The mesh is still shown at this point: the two stacks are independent, and undoing a cloud
    // edit does not undo the meshing.
    EXPECT_EQ(doc.pointCloud(), original); // the very object, not a copy
    doc.meshUndoStack()->undo();
    EXPECT_FALSE(doc.triMesh());

    // Measures not computed yet are recorded as unknown, not computed for
    // the command; after its undo the next query measures the cloud shown.
    doc.restoreMeasures(-1.0, -1.0);
    // Pushing onto a stack whose command was undone deletes that command. The new one takes index
    // 0, and cloudCommand from above must not be used any more.
    doc.pushPointCloudCommand(original, edited, QObject::tr("删除所选择元素"), 3, 4);
    auto* lazy = dynamic_cast<const ModelPointCloudCommand*>(doc.pointCloudUndoStack()->command(0));
    ASSERT_TRUE(lazy);
    EXPECT_EQ(lazy->pointPitch(), -1.0);
    EXPECT_EQ(lazy->meshingLevel(), -1.0);
    doc.pointCloudUndoStack()->undo();
    // The recorded -1 is not handed out as a pitch: the query measures the restored cloud and
    // returns a positive value.
    EXPECT_GT(doc.pointPitch(), 0.0);
}

TEST_F(ModelDocumentTest, UndoneMeshingKeepsTheMeshPropertiesButResetsTheModelType)
{
    // The cloud has colours and the mesh below has none, so ModelColorType shows which of them
    // decides: 1 after the import, 0 with the mesh, 1 again after the undo.
    writeCloud(source("c.ply"), makeCloud(40, true), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("c.ply")));
    std::shared_ptr<nl::ModelSubProject> sub = m_doc->modelSubProject();
    auto mesh = makeMesh(false, 2.0f);

    m_doc->restoreMeasures(1.0, 3.0);
    m_doc->pushTriMeshCommand(nullptr, mesh, QObject::tr("构网"), -1, -1, "");
    EXPECT_EQ(prop(sub, ModelType), "1");
    EXPECT_EQ(prop(sub, MeshFile), "model_mesh.ply");
    EXPECT_EQ(prop(sub, VertexCount), "4");
    EXPECT_EQ(prop(sub, FaceCount), "4");
    EXPECT_EQ(prop(sub, ModelColorType), "0"); // the mesh's colours decide

    m_doc->meshUndoStack()->undo();
    EXPECT_EQ(prop(sub, ModelType), "0");
    EXPECT_EQ(prop(sub, ModelColorType), "1");
    // The file name and the counts still describe the undone mesh, so a set MeshFile does not
    // prove that the document currently shows one.
    EXPECT_EQ(prop(sub, MeshFile), "model_mesh.ply");
    EXPECT_EQ(prop(sub, VertexCount), "4");
    EXPECT_EQ(prop(sub, FaceCount), "4");
    EXPECT_EQ(prop(sub, PointCount), "40");
}

TEST_F(ModelDocumentTest, IsModifiedFollowsTheStacksAndTheNode)
{
    // With neither a node nor any command there is nothing to save, and the query must cope with
    // the missing node.
    ModelDocument empty;
    EXPECT_FALSE(empty.isModified());

    writeCloud(source("c.ply"), makeCloud(20, false), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("c.ply")));
    ModelDocument& doc = *m_doc;
    EXPECT_FALSE(doc.isModified());

    doc.restoreMeasures(1.0, 1.0);
    doc.pushPointCloudCommand(doc.pointCloud(), makeCloud(10, false), QObject::tr("简化"), -1, -1);
    EXPECT_TRUE(doc.isModified());
    ASSERT_EQ(doc.save(), 0);
    EXPECT_FALSE(doc.isModified());

    doc.pushTriMeshCommand(nullptr, makeMesh(false), QObject::tr("构网"), -1, -1, "");
    EXPECT_TRUE(doc.isModified());
    ASSERT_EQ(doc.save(), 0);
    EXPECT_FALSE(doc.isModified());

    // Stacks clean, node changed.
    doc.modelSubProject()->setName("renamed");
    EXPECT_TRUE(doc.isModified());
    // Saving the node alone is enough here. With both stacks clean, the node's own state is all
    // that marks the document as modified.
    ASSERT_EQ(doc.modelSubProject()->save(), 0);
    EXPECT_FALSE(doc.isModified());
}

// ---- save failures ----------------------------------------------------------------

TEST_F(ModelDocumentTest, SaveReturnsTheFirstFailedWriteAndKeepsThePropertyFile)
{
    ModelDocument empty;
    // A document without a sub-project has nowhere to write, and says so with this error code
    // instead of reporting success with 0.
    EXPECT_EQ(empty.save(), 0x3020000);

    writeCloud(source("c.ply"), makeCloud(30, false), nl::SUFFIX_PLY);
    ASSERT_TRUE(import(source("c.ply")));
    ModelDocument& doc = *m_doc;
    const QString folder = QString::fromStdString(doc.modelSubProject()->directory());
    const QString propertyFile = folder + "/property.nlproj";

    struct Case
    {
        const char* name;
        bool cloudEdit;
        bool meshEdit;
    };
    // The cases run on one document, each starting from what the previous one saved. In the second
    // case triMesh() is still null and the command adds the first mesh; in the third it replaces
    // that mesh.
    const Case cases[] = {
        {"point cloud write fails", true, false},
        {"mesh write fails", false, true},
        {"both edited, cloud fails first", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.restoreMeasures(1.0, 1.0);
        if (c.cloudEdit) {
            // 400 points take far more than the 100 bytes allowed below, whatever the PLY
            // encoding.
            doc.pushPointCloudCommand(doc.pointCloud(), makeCloud(400, false), QObject::tr("平滑"), -1, -1);
        }
        if (c.meshEdit) {
            doc.pushTriMeshCommand(doc.triMesh(), makeMesh(false, 4.0f), QObject::tr("锐化"), -1, -1, "");
        }
        const QByteArray propertyBefore = nltest::readAll(propertyFile);
        const QByteArray cloudBefore = nltest::readAll(folder + "/model_pointcloud.ply");
        const int cloudCommands = doc.pointCloudUndoStack()->count();
        const int meshCommands = doc.meshUndoStack()->count();
        int result = 0;
        {
            // Covers the first save alone. The second one at the end of the loop has to run
            // without the limit to show that the same edits can still be written.
            FileSizeLimit limit(100);
            result = doc.save();
        }
        EXPECT_NE(result, 0);
        // Equal bytes rule out a partial write too: had save gone on to the property file after
        // the failure, the limit could have left it cut short, or describing a model that is not
        // on disk.
        EXPECT_EQ(nltest::readAll(propertyFile), propertyBefore);
        // Checked just for the mesh case. When the cloud itself was edited, the failed write may
        // already have touched its file, so nothing is demanded of it.
        if (!c.cloudEdit) {
            EXPECT_EQ(nltest::readAll(folder + "/model_pointcloud.ply"), cloudBefore);
        }
        // The edits stay on the stacks, so a later save can write them.
        EXPECT_EQ(doc.pointCloudUndoStack()->count(), cloudCommands);
        EXPECT_EQ(doc.meshUndoStack()->count(), meshCommands);
        EXPECT_TRUE(doc.isModified());

        ASSERT_EQ(doc.save(), 0);
        EXPECT_FALSE(doc.isModified());
        EXPECT_NE(nltest::readAll(propertyFile), propertyBefore);
    }
}

// ---- load ---------------------------------------------------------------------------

TEST_F(ModelDocumentTest, LoadTakesWhatThePropertiesNameAndRefusesOtherNodes)
{
    ModelDocument doc;
    EXPECT_FALSE(doc.load(nullptr));

    std::shared_ptr<nl::ScanSubProject> scan;
    ASSERT_EQ(m_project->createScanSubProject("scan", nullptr, scan), 0);
    // A scan node is refused for its kind, and the check after it makes sure the document did not
    // keep hold of it.
    EXPECT_FALSE(doc.load(scan));
    EXPECT_FALSE(doc.modelSubProject());

    std::shared_ptr<nl::ModelSubProject> bare;
    ASSERT_EQ(m_project->createModelSubProject("bare", nullptr, bare), 0);
    EXPECT_FALSE(doc.load(bare)); // no model file

    // Mesh named, point cloud not named although its file exists.
    std::shared_ptr<nl::ModelSubProject> sub;
    ASSERT_EQ(m_project->createModelSubProject("m", nullptr, sub), 0);
    // Both files are written directly to the sub-project's paths, past any document. That way the
    // files on disk and the names in the properties can disagree, which the blocks below rely on.
    writeMesh(sub->meshPath(), makeMesh(false), nl::SUFFIX_PLY);
    writeCloud(sub->pointCloudPath(), makeCloud(12, false), nl::SUFFIX_PLY);
    sub->setProperty(MeshFile, "model_mesh.ply");
    {
        ModelDocument meshOnly;
        ASSERT_TRUE(meshOnly.load(sub));
        EXPECT_TRUE(meshOnly.triMesh());
        EXPECT_FALSE(meshOnly.pointCloud());
    }

    // Point cloud named but unreadable: loading goes on with the mesh.
    sub->setProperty(FuseFile, "model_pointcloud.ply");
    // Overwrites the good cloud from above. The file now exists and is named, so parsing it is the
    // step that fails.
    ASSERT_TRUE(nltest::writeAll(QString::fromStdString(sub->pointCloudPath()), "not a ply"));
    {
        ModelDocument meshAlone;
        ASSERT_TRUE(meshAlone.load(sub));
        EXPECT_TRUE(meshAlone.triMesh());
        EXPECT_FALSE(meshAlone.pointCloud());
    }

    // No file named at all, yet a model file exists: loads nothing, succeeds.
    sub->setProperty(FuseFile, "");
    sub->setProperty(MeshFile, "");
    {
        ModelDocument nothing;
        QSignalSpy finished(&nothing, &NaloDocument::signalLoadFinished);
        ASSERT_TRUE(nothing.load(sub));
        // The signal comes even though no geometry was loaded, so a listener that waits for the
        // end of loading is not left waiting.
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(nothing.triMesh());
        EXPECT_FALSE(nothing.pointCloud());
    }
}

// ---- the scan workflow's engine ----------------------------------------------------

TEST(ModelDocumentEngineTest, ForwardsNeedTheWorkflowEngine)
{
    // The test process runs a plain QApplication: no workflow, no engine.
    nltest::LogCapture::instance().clear();
    ModelDocument doc;
    EXPECT_EQ(doc.estimateMeshTime(0.5f, 1000), 0.0f);
    doc.abortRegistration();
    doc.abortTexture();
    // One message for each of the three calls above. The count is taken before the texture
    // queries, so anything they might log cannot disturb it.
    EXPECT_EQ(nltest::LogCapture::instance().count("the scan workflow holds no scan engine"), 3);

    EXPECT_FALSE(doc.canTexture());
    EXPECT_FALSE(doc.texture(0.5, 0, 0));
    EXPECT_EQ(doc.estimateTextureTime(2048), 0.0f);

    // With the workflow's engine registered the forwards reach it.
    std::shared_ptr<nl::Scan> engine = nl::createScan();
    ASSERT_TRUE(engine);
    appctx::Managers managers;
    // The lambda holds its own shared pointer, so the engine lives at least as long as the lookup
    // stays registered.
    managers.workflowScan = [engine] { return engine; };
    appctx::setManagers(managers);
    nltest::LogCapture::instance().clear();
    // The document was created before the engine was registered and still finds it, so the lookup
    // has to happen at the call and not in the constructor.
    doc.abortRegistration();
    doc.abortTexture();
    EXPECT_EQ(nltest::LogCapture::instance().count("the scan workflow holds no scan engine"), 0);
    // The managers are shared by the whole process and would otherwise leak into later tests. Keep
    // to EXPECT between setManagers and this line, since a failing ASSERT would return before the
    // clean-up.
    appctx::clearManagers();
}

} // namespace
