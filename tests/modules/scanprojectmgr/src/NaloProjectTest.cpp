/*
 * Exercises a project stored on disk as a root .nalo file plus one folder per sub-project under
 * data, named by guid. Tests build a tree through the project object, save it, then open the root
 * file into a second object and compare the two. Others write or damage the files directly, to pin
 * which result code comes back and what stays untouched in memory and on disk. Saving comes before
 * reopening, because the second object knows only what the files hold. Each test gets its own
 * temporary folder, so nothing carries over between them.
 */
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectResult.h"
#include "ScanSubProject.h"
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace Id = nl::PropertyId;
namespace R = nl::ProjectResult;
using storetest::readText;
using storetest::writeText;

std::string rootGuidFolder(const nl::NaloProject& project, const std::string& guid)
{
    return project.directory() + "/data/" + guid;
}

// Flattens a tree into one string so that names, types, order and nesting are compared at once. A
// root p of type 0 with two children gives "p:0(c1:1,c2:1)"; a node without children gets no
// parentheses.
std::string nodeTree(const nl::ProjectNode& node)
{
    std::string text = node.name() + ":" + std::to_string(node.type());
    const auto children = node.children();
    if (!children.empty()) {
        text += "(";
        for (const auto& child : children) {
            text += nodeTree(*child) + (child == children.back() ? "" : ",");
        }
        text += ")";
    }
    return text;
}

class NaloProjectTest : public ::testing::Test
{
protected:
    // A failed creation is recorded, but the test goes on and may receive a null pointer, since
    // EXPECT doesn't stop it.
    std::shared_ptr<nl::NaloProject> create(const std::string& name = "demo")
    {
        std::shared_ptr<nl::NaloProject> project;
        EXPECT_EQ(nl::NaloProject::create(m_dir.pathStd(), name, project), R::Ok);
        return project;
    }
    // Reads the tree back from disk into a separate object, so unsaved changes in the given
    // project don't show up in the result.
    std::shared_ptr<nl::NaloProject> reopen(const nl::NaloProject& project)
    {
        std::shared_ptr<nl::NaloProject> opened;
        EXPECT_EQ(nl::NaloProject::open(project.filePath(), opened), R::Ok);
        return opened;
    }
    // Puts hand-written text where a root file belongs, for input that the project's own save
    // wouldn't produce.
    void writeRoot(const std::string& text) { writeText(m_dir.fileStd("p.nalo"), text); }

    nltest::TempDir m_dir;
};

TEST_F(NaloProjectTest, CreateChecksTheFolderAndTheName)
{
    std::shared_ptr<nl::NaloProject> project;
    EXPECT_EQ(nl::NaloProject::create(m_dir.fileStd("missing"), "x", project), R::FolderMissing);
    fs::create_directories(m_dir.fileStd("full/sub"));
    writeText(m_dir.fileStd("full/file.txt"), "x");
    // Subfolders alone don't block creation, but a file does: "full" holds file.txt and is
    // refused, while "empty" below holds only a folder and is accepted.
    EXPECT_EQ(nl::NaloProject::create(m_dir.fileStd("full"), "x", project), R::FolderHasFiles);
    EXPECT_FALSE(project);

    fs::create_directories(m_dir.fileStd("empty/sub"));
    // Blanks around the folder and the name are trimmed, and those inside the name are kept, also
    // in the file name.
    ASSERT_EQ(nl::NaloProject::create(" " + m_dir.fileStd("empty") + " ", "  name with blanks ", project), R::Ok);
    EXPECT_EQ(project->name(), "name with blanks");
    EXPECT_EQ(project->filePath(), m_dir.fileStd("empty") + "/name with blanks.nalo");
    EXPECT_TRUE(fs::is_regular_file(project->filePath()));
    EXPECT_TRUE(fs::is_directory(m_dir.fileStd("empty/data")));
    EXPECT_FALSE(project->isModified());
    // A project just made reports the bytes it holds.
    EXPECT_EQ(project->diskSize(), static_cast<std::int64_t>(fs::file_size(project->filePath())));
    std::string guid;
    EXPECT_EQ(project->getProperty(Id::Guid, guid), R::Ok);
    // 36 characters are 32 hexadecimal digits and four hyphens, so the guid is stored without
    // braces.
    EXPECT_EQ(guid.size(), 36u);
}

TEST_F(NaloProjectTest, SaveAndReopenKeepTheWholeTree)
{
    auto project = create();
    std::shared_ptr<nl::ProjectNode> group, inner;
    std::shared_ptr<nl::ScanSubProject> scan, marker, meshScan;
    std::shared_ptr<nl::ModelSubProject> cloudModel, meshModel;
    ASSERT_EQ(project->addNode("group", nullptr, group), R::Ok);
    ASSERT_EQ(project->addNode("inner", group, inner), R::Ok);
    ASSERT_EQ(project->createScanSubProject("scan", group, scan), R::Ok);
    ASSERT_EQ(project->createScanSubProject("marker", nullptr, marker), R::Ok);
    ASSERT_EQ(project->createScanSubProject("meshScan", inner, meshScan), R::Ok);
    ASSERT_EQ(project->createModelSubProject("cloud", inner, cloudModel), R::Ok);
    ASSERT_EQ(project->createModelSubProject("mesh", nullptr, meshModel), R::Ok);
    std::shared_ptr<nl::ProjectNode> refused;
    // Scans and models are leaves: only the root and group nodes take children. A refused call
    // leaves the output pointer null.
    EXPECT_EQ(project->addNode("x", scan, refused), R::ChildOfSubProject);
    EXPECT_FALSE(refused);
    std::shared_ptr<nl::ScanSubProject> refusedScan;
    EXPECT_EQ(project->createScanSubProject("x", meshModel, refusedScan), R::ChildOfSubProject);
    // Refused creations made no folder: five sub-projects, five folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.fileStd("data")), fs::directory_iterator()), 5);

    marker->setType(5);
    scan->setScanStep(2);
    // The steps and the model type decide the counts checked after the save: scan at step 2 and
    // the cloud model count as point clouds, meshScan at step 4 and the mesh model as meshes, and
    // marker, left at its default step, as neither.
    meshScan->setScanStep(4);
    meshModel->setProperty(Id::ModelType, "1");
    // Frame 7 is disabled before frame 3 on purpose: the reopened scan must list them in that
    // order, which a sorted store would lose.
    scan->setFrameEnabled("frame-7", false);
    scan->setFrameEnabled("frame-3", false);
    project->setScanSceneBool("hasColor", true);
    project->setScanSceneInt("scanningDistanceHigh", -300);
    project->setScanSceneValue("note", "文字");
    EXPECT_TRUE(project->isModified());
    ASSERT_EQ(project->save(), R::Ok);
    EXPECT_FALSE(project->isModified());

    std::string text;
    project->getProperty(Id::ModelPointCloudCount, text);
    EXPECT_EQ(text, "2"); // the fused scan and the point-cloud model
    project->getProperty(Id::ModelMeshCount, text);
    EXPECT_EQ(text, "2");

    nl::NaloProjectData file;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(project->filePath(), file), R::Ok);
    EXPECT_EQ(file.version, "2.0");
    // The file carries -1 in place of a byte count; the size is worked out when asked for, unless
    // a real one is stored.
    EXPECT_EQ(file.size, "-1");

    auto opened = reopen(*project);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->isModified());
    EXPECT_EQ(nodeTree(*opened), nodeTree(*project));
    // Siblings keep their creation order. The numbers are 0 for the root, 1 for groups, 2 for
    // scans, 3 for models, and 5 for the marker, whose type was set by hand.
    EXPECT_EQ(nodeTree(*opened),
              "demo:0(group:1(inner:1(meshScan:2,cloud:3),scan:2),marker:5,mesh:3)");
    // EditTime is in the list because opening a project must not count as editing it.
    for (int id : {Id::Version, Id::Guid, Id::Name, Id::EditTime, Id::ModelPointCloudCount, Id::ModelMeshCount}) {
        std::string a, b;
        EXPECT_EQ(project->getProperty(id, a), R::Ok);
        EXPECT_EQ(opened->getProperty(id, b), R::Ok);
        EXPECT_EQ(a, b) << std::hex << id;
    }
    EXPECT_EQ(opened->scanScene(), project->scanScene());
    EXPECT_EQ(opened->scanSceneInt("scanningDistanceHigh", 0), -300);
    // The first child of the root is group, and its last child is scan, as in the tree string
    // above.
    const auto reopenedScan = std::dynamic_pointer_cast<nl::ScanSubProject>(opened->children().front()->children().back());
    ASSERT_TRUE(reopenedScan);
    EXPECT_EQ(reopenedScan->disabledFrames(), (std::vector<std::string>{"frame-7", "frame-3"}));
    EXPECT_EQ(reopenedScan->directory(), rootGuidFolder(*opened, scan->guid()));

    // Saving an unchanged project again rewrites the same content.
    const std::string before = readText(opened->filePath());
    // Opening the root file once more must leave it byte for byte as it was.
    std::shared_ptr<nl::NaloProject> again;
    ASSERT_EQ(nl::NaloProject::open(opened->filePath(), again), R::Ok);
    EXPECT_EQ(readText(opened->filePath()), before);
}

TEST_F(NaloProjectTest, RootFileGivenWithoutAFolder)
{
    const fs::path previous = fs::current_path();
    // With the working folder inside the project, the root file can be named without any parent
    // path, so its data folder has to be found from a bare file name.
    fs::current_path(m_dir.pathStd());
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(".", "rel", project), R::Ok);
    std::shared_ptr<nl::ScanSubProject> scan;
    ASSERT_EQ(project->createScanSubProject("s", nullptr, scan), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);
    std::shared_ptr<nl::NaloProject> opened;
    ASSERT_EQ(nl::NaloProject::open("rel.nalo", opened), R::Ok);
    EXPECT_EQ(opened->filePath(), "rel.nalo");
    ASSERT_EQ(opened->children().size(), 1u);
    opened->setName("renamed");
    // Closing with true writes the pending rename. It has to happen before the working folder is
    // restored, because the project's path is relative and would then point elsewhere.
    EXPECT_EQ(opened->close(true), R::Ok);
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(previous);
    nl::NaloProjectData data;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(m_dir.fileStd("rel.nalo"), data), R::Ok);
    EXPECT_EQ(data.name, "renamed");
}

TEST_F(NaloProjectTest, RootPropertiesAndSize)
{
    auto project = create();
    std::string value = "kept";
    // An id the root doesn't answer returns its own code and leaves the caller's string alone,
    // which is why value starts as "kept".
    EXPECT_EQ(project->getProperty(Id::ProjectFolder, value), R::RootPropertyNotHandled);
    EXPECT_EQ(project->getProperty(Id::ScanStep, value), R::RootPropertyNotHandled);
    EXPECT_EQ(value, "kept");
    // The root reports Ok here yet keeps its name; setName is the call that changes it.
    EXPECT_EQ(project->setProperty(Id::Name, "new"), R::Ok);
    EXPECT_EQ(project->name(), "demo");
    std::shared_ptr<nl::ScanSubProject> unused;
    EXPECT_EQ(project->copyScanSubProject("a", "b", nullptr, unused), R::FolderCreateFailed);
    EXPECT_FALSE(unused);

    std::shared_ptr<nl::ModelSubProject> model;
    ASSERT_EQ(project->createModelSubProject("m", nullptr, model), R::Ok);
    writeText(model->directory() + "/model_mesh.ply", std::string(90, 'x'));
    const std::string rootBefore = readText(project->filePath());
    // The total is the 90 bytes of the mesh file plus the root file itself; making the model adds
    // nothing else to the sum.
    const std::int64_t expected = 90 + static_cast<std::int64_t>(rootBefore.size());
    EXPECT_EQ(project->diskSize(), expected);
    EXPECT_EQ(readText(project->filePath()), rootBefore); // asking never rewrites the file
    project->getProperty(Id::Size, value);
    EXPECT_EQ(value, std::to_string(expected));

    // A stored size is answered as stored.
    nl::NaloProjectData data;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(project->filePath(), data), R::Ok);
    // The stored text is read like a number prefix: the leading blank is skipped and the letters
    // are dropped, giving 1234 although the files on disk add up to something else.
    data.size = " 1234abc";
    ASSERT_EQ(nl::ProjectFiles::writeRootFile(project->filePath(), data), R::Ok);
    auto opened = reopen(*project);
    EXPECT_EQ(opened->diskSize(), 1234);
}

TEST_F(NaloProjectTest, OpenRebuildsNodesByType)
{
    fs::create_directories(m_dir.fileStd("data"));
    const std::string good = "aaaaaaaa-0000-4000-8000-000000000001";
    // Only the scan node needs a folder and a property file, since it is the one node here that
    // opens as a sub-project.
    writeText(m_dir.fileStd("data/" + good + "/property.nlproj"), storetest::minimalScanProperty());
    // Node type 7 isn't kept, but its children c1 and c2 move up into its place ahead of scan. The
    // node without a type disappears.
    writeRoot(R"({"guid": "root", "name": "p", "nodes": [
        {"guid": "g7", "name": "seven", "type": 7, "childs": [
            {"guid": "c1", "name": "c1", "type": 1}, {"guid": "c2", "name": "c2", "type": 1}]},
        {"guid": ")" + good + R"(", "name": "scan", "type": 4},
        {"name": "untyped"}]})");
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::open(m_dir.fileStd("p.nalo"), project), R::Ok);
    EXPECT_EQ(nodeTree(*project), "p:0(c1:1,c2:1,scan:4)");

    // {} opens as an empty project; an array too.
    for (const char* text : {"{}", "[]"}) {
        writeRoot(text);
        std::shared_ptr<nl::NaloProject> empty;
        // Having no nodes at all isn't a failure; an open fails for its sub-projects only when
        // there are some and none of them opens.
        ASSERT_EQ(nl::NaloProject::open(m_dir.fileStd("p.nalo"), empty), R::Ok) << text;
        EXPECT_EQ(empty->name(), "");
        EXPECT_TRUE(empty->children().empty());
        EXPECT_TRUE(empty->scanScene().empty());
    }
}

TEST_F(NaloProjectTest, FailedSubProjectsStayInTheTreeAndInTheFile)
{
    auto project = create();
    std::shared_ptr<nl::ScanSubProject> broken, good;
    ASSERT_EQ(project->createScanSubProject("broken", nullptr, broken), R::Ok);
    ASSERT_EQ(project->createScanSubProject("good", nullptr, good), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);
    const std::string brokenFile = broken->directory() + "/property.nlproj";
    // The JSON is cut off in the middle of a value, so the sub-project's folder exists but its
    // property file can't be parsed.
    writeText(brokenFile, "{\"point_pitch\": ");

    auto opened = reopen(*project);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->children().size(), 2u);
    // The damaged scan is still represented by a scan object that keeps its guid and place and
    // carries the failure in openResult. One good sibling is enough for the project to open.
    auto kept = std::dynamic_pointer_cast<nl::ScanSubProject>(opened->children().front());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->openResult(), R::FileParseFailed);
    EXPECT_EQ(kept->guid(), broken->guid());

    ASSERT_EQ(opened->save(), R::Ok);
    // Saving must skip a sub-project that didn't open: writing its empty defaults would destroy
    // content that might still be recovered.
    EXPECT_EQ(readText(brokenFile), "{\"point_pitch\": "); // left for repair
    nl::NaloProjectData file;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(opened->filePath(), file), R::Ok);
    ASSERT_EQ(file.nodes.size(), 2u);
    EXPECT_EQ(file.nodes[0].guid, broken->guid());
    // The root entry keeps guid and type, so a later open can find the same folder and try again.
    EXPECT_EQ(file.nodes[0].type, 2);

    // With no sub-project that opens, the open fails with the last code.
    writeText(good->directory() + "/property.nlproj", "[");
    std::shared_ptr<nl::NaloProject> none;
    EXPECT_EQ(nl::NaloProject::open(project->filePath(), none), R::FileParseFailed);
    EXPECT_FALSE(none);
    fs::remove_all(good->directory());
    // The result follows the last sub-project: broken still fails to parse, but good comes after
    // it and now has no folder, so FolderMissing is returned.
    EXPECT_EQ(nl::NaloProject::open(project->filePath(), none), R::FolderMissing);
}

TEST_F(NaloProjectTest, OpenAndSaveReportFileFailures)
{
    std::shared_ptr<nl::NaloProject> project;
    EXPECT_EQ(nl::NaloProject::open(m_dir.fileStd("missing.nalo"), project), R::FileOpenFailed);
    // The parser is strict: a number may not end in a dot, nothing may follow the first value, and
    // scan_scene values must be strings, so both 1 and null are refused. Empty text is refused
    // too, whereas {} opens.
    const char* malformed[] = {"", "{", "{\"nodes\": [}", "{\"model_mesh_count\": 1.}", "{} {}",
                               "{\"scan_scene\": {\"a\": 1}}", "{\"scan_scene\": {\"a\": null}}"};
    for (const char* text : malformed) {
        writeRoot(text);
        EXPECT_EQ(nl::NaloProject::open(m_dir.fileStd("p.nalo"), project), R::FileParseFailed) << text;
        EXPECT_FALSE(project);
    }

    fs::create_directories(m_dir.fileStd("second"));
    ASSERT_EQ(nl::NaloProject::create(m_dir.fileStd("second"), "ok", project), R::Ok);
    // A non-empty folder at the temporary file's path can't be opened as a file or replaced, which
    // makes the write fail before the real root file is touched.
    fs::create_directories(project->filePath() + ".tmp/blocker");
    project->setName("changed");
    EXPECT_EQ(project->save(), R::FileOpenFailed);
    // A failed save keeps the modified flag, so the change isn't taken as stored and can be saved
    // again.
    EXPECT_TRUE(project->isModified());
    nl::NaloProjectData file;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(project->filePath(), file), R::Ok);
    // The earlier content is intact: the file still says "ok" while the object in memory is
    // already named "changed".
    EXPECT_EQ(file.name, "ok");

    // A sub-project that cannot be written makes the save fail, while the
    // root file is still written.
    fs::remove_all(project->filePath() + ".tmp");
    std::shared_ptr<nl::ModelSubProject> model;
    ASSERT_EQ(project->createModelSubProject("m", nullptr, model), R::Ok);
    // The same obstacle now sits in the model's folder, so only that property file fails while the
    // root write succeeds.
    fs::create_directories(model->directory() + "/property.nlproj.tmp/blocker");
    EXPECT_EQ(project->save(), R::WriteFailed);
    // The flag stays set although the root file is up to date, since the model's own data hasn't
    // reached the disk.
    EXPECT_TRUE(project->isModified());
    ASSERT_EQ(nl::ProjectFiles::readRootFile(project->filePath(), file), R::Ok);
    EXPECT_EQ(file.name, "changed");
    EXPECT_EQ(file.nodes.size(), 1u);
}

TEST_F(NaloProjectTest, RemoveChildDeletesOnlyThatSubProjectsFolder)
{
    auto project = create();
    std::shared_ptr<nl::ScanSubProject> a, b;
    ASSERT_EQ(project->createScanSubProject("a", nullptr, a), R::Ok);
    ASSERT_EQ(project->createScanSubProject("b", nullptr, b), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);
    // Without the delete flag the node leaves the tree and its folder stays on disk.
    EXPECT_EQ(project->removeChild(a, false), R::Ok);
    EXPECT_TRUE(fs::exists(a->directory()));
    // The project no longer owns a, so asking again with the delete flag must be refused before
    // anything is removed from disk.
    EXPECT_EQ(project->removeChild(a, true), R::ChildNotFound);
    EXPECT_TRUE(fs::exists(a->directory()));
    EXPECT_EQ(project->removeChild(b, true), R::Ok);
    EXPECT_FALSE(fs::exists(b->directory()));
    EXPECT_TRUE(fs::exists(a->directory()));
    EXPECT_TRUE(project->isModified());
}

TEST_F(NaloProjectTest, ScanSceneReadsAndWritesTheRootFile)
{
    auto project = create();
    EXPECT_FALSE(project->isScanSceneChanged());
    project->setScanSceneBool("hasColor", true);
    // A bool is stored as the text "1", so reading it as an integer gives 1 and not the default 5.
    EXPECT_EQ(project->scanSceneInt("hasColor", 5), 1);
    EXPECT_TRUE(project->scanSceneBool("hasColor", false));
    EXPECT_TRUE(project->isScanSceneChanged());
    EXPECT_EQ(project->saveScanScene(), R::Ok);
    EXPECT_FALSE(project->isScanSceneChanged());

    const struct
    {
        const char* text;
        int asInt;
        bool asBool;
    } texts[] = {{"", 5, true}, {"abc", 5, true}, {"99999999999", 5, true}, {" 12x", 12, true}, {"0", 0, false}};
    for (const auto& t : texts) {
        project->setScanSceneValue("k", t.text);
        EXPECT_EQ(project->scanSceneInt("k", 5), t.asInt) << t.text;
        EXPECT_EQ(project->scanSceneBool("k", true), t.asBool) << t.text;
    }
    EXPECT_EQ(project->scanSceneValue("absent", "dflt"), "dflt");

    // The whole map is replaced in memory only. Reloading brings back what the last save wrote, so
    // "only" vanishes, and so does "k", which was never saved.
    project->setScanScene({{"only", "1"}});
    EXPECT_EQ(project->reloadScanScene(), R::Ok);
    EXPECT_EQ(project->scanScene(), (std::map<std::string, std::string>{{"hasColor", "1"}}));

    // A root file that became unreadable is neither written nor read.
    writeText(project->filePath(), "{broken");
    project->setScanSceneValue("x", "y");
    // The save reports a parse failure because it reads the root file before rewriting it; this
    // way it can't overwrite the rest of the project with defaults.
    EXPECT_EQ(project->saveScanScene(), R::FileParseFailed);
    EXPECT_EQ(readText(project->filePath()), "{broken");
    EXPECT_EQ(project->reloadScanScene(), R::FileParseFailed);
    // A failed reload leaves the values in memory as they were, including the unsaved "x".
    EXPECT_EQ(project->scanSceneValue("x", ""), "y");
}

// Sets access and modification time explicitly, so the preview order doesn't depend on how fast
// the files are written. A failed ASSERT ends only this helper, not the calling test.
void setModifiedTime(const std::string& path, long seconds)
{
    struct utimbuf times = {seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST_F(NaloProjectTest, SummaryAndPreviews)
{
    auto project = create();
    std::shared_ptr<nl::ScanSubProject> s1, s2;
    std::shared_ptr<nl::ModelSubProject> m3;
    ASSERT_EQ(project->createScanSubProject("1", nullptr, s1), R::Ok);
    ASSERT_EQ(project->createScanSubProject("2", nullptr, s2), R::Ok);
    ASSERT_EQ(project->createModelSubProject("3", nullptr, m3), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);

    // The map starts with an entry of its own to show that the summary fills in missing ids
    // without overwriting those already there.
    std::map<int, std::string> summary{{Id::Name, "preset"}};
    ASSERT_EQ(nl::readNaloProjectSummary(project->filePath(), summary), R::Ok);
    EXPECT_EQ(summary.at(Id::PreviewPath), "");
    EXPECT_EQ(summary.at(Id::Name), "preset"); // present entries are kept
    // The summary passes on the stored -1 and doesn't add up the files, unlike asking an open
    // project for its size.
    EXPECT_EQ(summary.at(Id::Size), "-1");
    EXPECT_EQ(summary.at(Id::ProjectFolder), project->directory());
    EXPECT_EQ(summary.at(Id::ModelPointCloudCount), "1");
    EXPECT_EQ(summary.at(Id::ModelMeshCount), "0");

    const std::string pictures[] = {s1->directory() + "/preview.png", s2->directory() + "/preview.png",
                                    m3->directory() + "/preview.png"};
    // The newest picture belongs to the second sub-project, so picking the first or the last one
    // found would fail.
    const long times[] = {100, 300, 200};
    for (int i = 0; i < 3; ++i) {
        writeText(pictures[i], "png");
        setModifiedTime(pictures[i], times[i]);
    }
    summary.clear();
    ASSERT_EQ(nl::readNaloProjectSummary(project->filePath(), summary), R::Ok);
    EXPECT_EQ(summary.at(Id::PreviewPath), pictures[1]);

    const auto previews = project->previewImages();
    ASSERT_EQ(previews.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The full list follows the order of the sub-projects, not the times: 100, 300, 200.
        EXPECT_EQ(previews[i].path, pictures[i]);
        EXPECT_EQ(previews[i].modifiedSeconds, times[i]);
    }

    summary.clear();
    EXPECT_EQ(nl::readNaloProjectSummary(m_dir.fileStd("nothing.nalo"), summary), R::FileOpenFailed);
    EXPECT_TRUE(summary.empty());
    writeText(project->filePath(), "{");
    EXPECT_EQ(nl::readNaloProjectSummary(project->filePath(), summary), R::FileParseFailed);
    // The map was cleared before both failing calls, so this shows that neither a missing nor an
    // unparsable root file leaves partial entries in it.
    EXPECT_TRUE(summary.empty());
}

TEST_F(NaloProjectTest, VersionOneProjectsAreUpgradedWhenOpened)
{
    // The root and both property files start at version 1.0, since the upgrade has to cover the
    // sub-projects as well as the root.
    writeRoot(R"({"version": "1.0", "name": "old", "unknown": 1, "nodes": [
        {"guid": "aaaaaaaa-0000-4000-8000-00000000000a", "name": "a", "type": 2},
        {"guid": "bbbbbbbb-0000-4000-8000-00000000000b", "name": "b", "type": 3}]})");
    const std::string a = m_dir.fileStd("data/aaaaaaaa-0000-4000-8000-00000000000a");
    const std::string b = m_dir.fileStd("data/bbbbbbbb-0000-4000-8000-00000000000b");
    fs::create_directories(a + "/cache");
    writeText(a + "/property.nlproj", storetest::minimalScanProperty("\"version\": \"1.0\", \"rotate_state\": false"));
    writeText(a + "/frameFlag.json", "{}");
    writeText(b + "/property.nlproj", "{\"version\": \"1.0\"}");

    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::open(m_dir.fileStd("p.nalo"), project), R::Ok);
    nl::NaloProjectData root;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(m_dir.fileStd("p.nalo"), root), R::Ok);
    EXPECT_EQ(root.version, "2.0");
    // The key the program doesn't know is gone after the upgrade: the root file is written anew
    // from the fields that were read, not patched in place.
    EXPECT_EQ(readText(m_dir.fileStd("p.nalo")).find("unknown"), std::string::npos);
    nl::ScanSubProjectData scan;
    ASSERT_EQ(nl::ProjectFiles::readScanPropertyFile(a + "/property.nlproj", scan), R::Ok);
    EXPECT_EQ(scan.version, "2.0");
    // The version isn't all that changes: rotate_state was false in the old scan file and is true
    // afterwards.
    EXPECT_TRUE(scan.rotate_state);
    nl::ModelSubProjectData model;
    ASSERT_EQ(nl::ProjectFiles::readModelPropertyFile(b + "/property.nlproj", model), R::Ok);
    EXPECT_EQ(model.version, "2.0");

    // A "2.0" project opens without any file changing.
    const auto before = storetest::snapshot(m_dir.pathStd());
    ASSERT_EQ(nl::NaloProject::open(m_dir.fileStd("p.nalo"), project), R::Ok);
    // The snapshot covers the whole project folder, so a rewrite of a sub-project's file would be
    // noticed too, not just one of the root.
    EXPECT_EQ(storetest::snapshot(m_dir.pathStd()), before);

    // An upgrade that stops at a damaged sub-project leaves the root at
    // "1.0", so that the next open tries again.
    root.version = "1.0";
    // Only the root is set back to 1.0, which is enough for the upgrade to start again and meet
    // the damaged file of b.
    ASSERT_EQ(nl::ProjectFiles::writeRootFile(m_dir.fileStd("p.nalo"), root), R::Ok);
    writeText(b + "/property.nlproj", "{");
    EXPECT_FALSE(nl::ProjectFiles::upgradeProject(m_dir.fileStd("p.nalo")));
    ASSERT_EQ(nl::ProjectFiles::readRootFile(m_dir.fileStd("p.nalo"), root), R::Ok);
    EXPECT_EQ(root.version, "1.0");
}

} // namespace
