/*
 * Runs a real NaloProjectManager through creating, saving, reopening and closing projects on disk,
 * and checks its answers together with the files left behind. The lifetime tests build their own
 * managers in a temporary folder; the later groups start from ProjectFixture, which has a saved
 * project open. A SignalLog attached just before the step under test turns the manager's signals
 * into an ordered list of texts, so missing, extra and misordered signals all show. Where a result
 * must come from disk, the project is closed and the root file opened again, so nothing held in
 * memory can stand in for it.
 */
#include "ProjectManagerTestSupport.h"

#include "ProjectPropertyId.h"
#include "ScanSubProject.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

using pmtest::MessageBoxCloser;
using pmtest::ProjectFixture;
using pmtest::SignalLog;

// The date part of a proposed scan name as month and day in four digits: 5 March gives "0305", so
// the first free name that day is "0305_01".
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("MMdd"));
}

// The inner block destroys the first manager before the second one opens the file, so what the
// second reports can only have been read from disk.
TEST(ProjectManagerLifeTest, NewSaveCloseOpenRoundTrip)
{
    nltest::TempDir dir;
    const QString file = dir.path() + QStringLiteral("/a/b/work.nalo");
    QString root;
    {
        NaloProjectManager manager;
        SignalLog log(manager);
        ASSERT_TRUE(manager.newProject(file));  // missing folders are made
        // With a file path and no separate name, newProject takes the file's base name:
        // ".../a/b/work.nalo" gives "work".
        EXPECT_EQ(manager.projectName(), QStringLiteral("work"));
        // Canonical paths resolve symbolic links and "..", so the comparison holds even when the
        // temporary folder is reached through a link.
        EXPECT_EQ(QFileInfo(manager.projectFilePath()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        ASSERT_TRUE(manager.createScanSubProject(QStringLiteral("scan 1")));
        ASSERT_TRUE(manager.createModelSubProject(QStringLiteral("model 1"), nullptr));
        // The rename changes the name kept in the project and leaves the file name alone:
        // work.nalo is opened again below and answers "renamed".
        manager.renameProject(QStringLiteral("renamed"));
        EXPECT_TRUE(manager.isModified());

        EXPECT_EQ(manager.saveProject(), NaloProjectManager::SaveOk);
        EXPECT_FALSE(manager.isModified());
        manager.closeProject();
        EXPECT_FALSE(manager.project());
        EXPECT_EQ(manager.projectName(), QString());
        // The rename leaves no entry of its own and is first seen in "save:renamed". Closing
        // announces an empty root, which the log writes as "project:-".
        EXPECT_EQ(log.events, (QStringList{"project:work", "add:scan 1", "add:model 1", "save:renamed", "project:-"}));
    }

    NaloProjectManager manager;
    SignalLog log(manager);
    ASSERT_TRUE(manager.openProject(file));
    EXPECT_EQ(log.events, QStringList{"project:renamed"});
    EXPECT_EQ(manager.nodeNames(), (QStringList{"scan 1", "model 1"}));
    EXPECT_EQ(manager.subProjectCount(), 2);
    // Filling the tree from the file must not count as an edit, or a project just opened would ask
    // to be saved.
    EXPECT_FALSE(manager.isModified());
}

// One manager holds one project at a time. Opening or creating another one is refused outright
// instead of closing the first.
TEST(ProjectManagerLifeTest, SecondProjectIsRefusedUntilTheFirstIsClosed)
{
    nltest::TempDir dir;
    NaloProjectManager other;
    ASSERT_TRUE(other.newProject(dir.path() + QStringLiteral("/other"), QStringLiteral("other")));
    // The project offered to the second manager is complete and saved, so the refusal below is due
    // to the project already open there and not to a bad file.
    ASSERT_EQ(other.saveProject(), 0u);

    NaloProjectManager manager;
    ASSERT_TRUE(manager.newProject(dir.path() + QStringLiteral("/first"), QStringLiteral("first")));
    // Attached after newProject, so the log starts empty and any entry in it would come from the
    // two refused calls.
    SignalLog log(manager);
    EXPECT_FALSE(manager.openProject(other.projectFilePath()));
    EXPECT_FALSE(manager.newProject(dir.path() + QStringLiteral("/third"), QStringLiteral("third")));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(manager.projectName(), QStringLiteral("first"));
    // The refusal has to come before any folder is created, otherwise an empty "third" would be
    // left behind.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/third")));
}

// Covers three ways to fail on an empty manager. A failed newProject announces an empty root,
// while a failed openProject announces nothing; in each case no project is left set.
TEST(ProjectManagerLifeTest, RefusedProjectsLeaveTheManagerEmpty)
{
    nltest::TempDir dir;
    // The second refusal raises a modal box, which would block the test for good if nothing closed
    // it.
    MessageBoxCloser closer;

    // A writable folder that holds files: the store refuses, no message.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/full")));
    // One file is enough to make the folder count as occupied; an existing but empty folder would
    // not test this.
    ASSERT_TRUE(nltest::writeAll(dir.path() + QStringLiteral("/full/x.txt"), "x"));
    NaloProjectManager manager;
    SignalLog log(manager);
    EXPECT_FALSE(manager.newProject(dir.path() + QStringLiteral("/full"), QStringLiteral("p")));
    EXPECT_EQ(log.events, QStringList{"project:-"});

    // A folder that cannot be made: the user is told.
    EXPECT_FALSE(manager.newProject(QStringLiteral("/proc/naloscan-none/p"), QStringLiteral("p")));
    EXPECT_EQ(log.events, (QStringList{"project:-", "project:-"}));
    // Two calls were refused and one box was shown, so the occupied folder was turned down
    // silently. On Linux /proc takes no new folders even from root, so this failure does not
    // depend on the account running the test.
    ASSERT_EQ(closer.shown.size(), 1);
    EXPECT_TRUE(closer.shown[0].contains(QStringLiteral("当前存储路径无法写入，请在首选项中重新设置")));

    // A file that is no project.
    ASSERT_TRUE(nltest::writeAll(dir.path() + QStringLiteral("/bad.nalo"), "not json"));
    EXPECT_FALSE(manager.openProject(dir.path() + QStringLiteral("/bad.nalo")));
    EXPECT_FALSE(manager.openProject(dir.path() + QStringLiteral("/missing.nalo")));
    EXPECT_FALSE(manager.project());
    // Still the two entries from newProject: neither the unreadable file nor the missing one added
    // a signal.
    EXPECT_EQ(log.events.size(), 2);
}

// Callers may use the manager before any project is open: each call must return an empty or
// failing answer without a crash and without a signal.
TEST(ProjectManagerLifeTest, WithoutProjectEveryOperationAnswersEmpty)
{
    NaloProjectManager manager;
    SignalLog log(manager);
    // NoProject is a code of its own, which lets the failure tests below tell "nothing to save"
    // from "the save failed".
    EXPECT_EQ(manager.saveProject(), NaloProjectManager::NoProject);
    manager.saveThumbnail();
    EXPECT_FALSE(manager.isModified());
    EXPECT_TRUE(manager.nodeList().isEmpty());
    EXPECT_EQ(manager.subProjectCount(), 0);
    EXPECT_FALSE(manager.isSubProjectNameUsed(QString()));
    EXPECT_FALSE(manager.createScanSubProject(QStringLiteral("s")));
    EXPECT_FALSE(manager.createModelSubProject(QStringLiteral("m"), pmtest::makeCloud(5, false)));
    // Proposing a name needs no project: with no names in use the counter simply starts at 01.
    EXPECT_EQ(manager.nextScanSubProjectName(QString(), QString()), today() + QStringLiteral("_01"));
    manager.renameProject(QStringLiteral("x"));
    EXPECT_EQ(manager.projectFilePath(), QString());
    // saveProject was among the calls, so the save signal is held back as well when there is no
    // project.
    EXPECT_TRUE(log.events.isEmpty());
}

// ---- Saving -------------------------------------------------------------------

using ProjectManagerSaveTest = ProjectFixture;

TEST_F(ProjectManagerSaveTest, SaveWithNothingModifiedWritesTheFileAndSucceeds)
{
    // Creating the project has already written this file. Taking it away makes the write visible:
    // if saveProject skipped an unmodified project, the file would stay missing.
    ASSERT_TRUE(QFile::remove(rootFile()));
    SignalLog log(m_manager);
    EXPECT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
    EXPECT_TRUE(QFileInfo::exists(rootFile()));
    EXPECT_EQ(log.events, QStringList{"save:proj"});
}

TEST_F(ProjectManagerSaveTest, UnwritableProjectFileIsReported)
{
    // A folder in place of the root file: the file cannot be replaced.
    ASSERT_TRUE(QFile::remove(rootFile()));
    // The inner folder "keep" makes the obstacle a non-empty folder, which a plain remove or a
    // rename over it cannot clear away.
    ASSERT_TRUE(QDir().mkpath(rootFile() + QStringLiteral("/keep")));
    SignalLog log(m_manager);
    const unsigned code = m_manager.saveProject();
    // The exact code is left open. It must differ from success and from NoProject, since a project
    // is open and the write did fail.
    EXPECT_NE(code, NaloProjectManager::SaveOk);
    EXPECT_NE(code, NaloProjectManager::NoProject);
    // The save signal is sent although the write failed, so a listener cannot take it as proof of
    // success; the return code tells that.
    EXPECT_EQ(log.events, QStringList{"save:proj"});
}

// Documents are saved in turn and the first failure ends that loop, but the project file is still
// written. With three models, the first is saved, the second fails and the third is never reached.
TEST_F(ProjectManagerSaveTest, FailingDocumentStopsTheSaveAndReportsItsCode)
{
    MessageBoxCloser closer;
    std::shared_ptr<nl::ModelSubProject> models[3];
    for (int i = 0; i < 3; ++i) {
        models[i] = addModel(QStringLiteral("m%1").arg(i));
        ASSERT_TRUE(models[i]);
        ASSERT_TRUE(m_manager.loadDocument(models[i]));
    }
    // Starts from a fully saved state, so that what the next save writes is due to the edits made
    // below.
    ASSERT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
    // An edit on each document, so that each one rewrites its cloud file.
    for (NaloDocument* document : m_manager.documents()) {
        // A plain QUndoCommand changes no data, but pushing it takes the stack out of its clean
        // state. The stack owns the command.
        document->pointCloudUndoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    }
    // Each document's data file is taken away; the second document's whole
    // folder goes, so that its save fails.
    for (auto& model : models) {
        // With the old files gone, a cloud file found after the save must have been written by
        // that save.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(model->pointCloudPath())));
    }
    ASSERT_TRUE(QDir(QString::fromStdString(models[1]->directory())).removeRecursively());
    // The new name serves as a marker: finding "after" in the root file shows it was written
    // during the failing save and is not the earlier copy.
    m_manager.renameProject(QStringLiteral("after"));

    const unsigned code = m_manager.saveProject();
    EXPECT_NE(code, NaloProjectManager::SaveOk);
    EXPECT_NE(code, NaloProjectManager::NoProject);
    // The file of model 0 is back because its turn came before the failure, and that of model 2 is
    // not because its turn would have come after. Both depend on the documents being saved in the
    // order they were loaded.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(models[0]->pointCloudPath())));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(models[2]->pointCloudPath())))
        << "the third document must not be saved";
    // The project file is written all the same.
    EXPECT_TRUE(nltest::readAll(rootFile()).contains("after"));
}

// ---- Names and questions about the tree -------------------------------------

using ProjectManagerTreeTest = ProjectFixture;

// The proposed name is prefix, date, underscore, counter and suffix, using the lowest counter
// whose whole name is still free.
TEST_F(ProjectManagerTreeTest, NextScanNameFillsGapsAndGrowsPastNinetyNine)
{
    const QString d = today();
    struct Case
    {
        QStringList existing;  // added on top of the earlier cases' names
        QString prefix;
        QString suffix;
        QString expected;
    };
    // The rows build on each other. With _01 and _03 taken the gap _02 is offered; "frame" starts
    // again at _01 because prefix and suffix belong to the name compared, and for the same reason
    // "_L" gets _01 although a plain _01 exists.
    const Case cases[] = {
        {{}, "", "", d + "_01"},
        {{d + "_01", d + "_03"}, "", "", d + "_02"},
        {{}, "frame", "", "frame" + d + "_01"},
        {{"frame" + d + "_01"}, "frame", "", "frame" + d + "_02"},
        {{}, "", "_L", d + "_01_L"},
    };
    for (const Case& c : cases) {
        for (const QString& name : c.existing) {
            ASSERT_TRUE(m_manager.createScanSubProject(name));
        }
        EXPECT_EQ(m_manager.nextScanSubProjectName(c.prefix, c.suffix), c.expected) << c.expected.toStdString();
    }
    // Fills up whatever is missing from 01 to 99. Names the cases above already made, such as _01
    // and _03, are skipped, since the loop needs each name to exist once.
    for (int i = 1; i <= 99; ++i) {
        // Pads to two digits, so 7 becomes "_07", the form the manager itself proposes.
        const QString name = d + QStringLiteral("_%1").arg(i, 2, 10, QLatin1Char('0'));
        if (!m_manager.isSubProjectNameUsed(name)) {
            ASSERT_TRUE(m_manager.createScanSubProject(name));
        }
    }
    // Two digits are a minimum width and no limit: after 99 the counter goes on to a three-digit
    // 100.
    EXPECT_EQ(m_manager.nextScanSubProjectName(QString(), QString()), d + QStringLiteral("_100"));
}

// The tree is Scan, group holding inner, last. The walk lists a group's children at the place of
// the group, and leaves out the group itself.
TEST_F(ProjectManagerTreeTest, NodeListWalksGroupsInPreOrderAndSkipsContainers)
{
    std::shared_ptr<nl::NaloProject> project = m_manager.project();
    ASSERT_TRUE(m_manager.createScanSubProject(QStringLiteral("Scan")));
    std::shared_ptr<nl::ProjectNode> group;
    // The group and the scan in it are made on the project directly, because the manager's create
    // calls take no parent.
    ASSERT_EQ(project->addNode("group", nullptr, group), 0);
    std::shared_ptr<nl::ScanSubProject> inner;
    ASSERT_EQ(project->createScanSubProject("inner", group, inner), 0);
    ASSERT_TRUE(m_manager.createModelSubProject(QStringLiteral("last"), nullptr));

    EXPECT_EQ(m_manager.nodeNames(), (QStringList{"Scan", "inner", "last"}));
    EXPECT_EQ(m_manager.subProjectCount(), 3);
    EXPECT_TRUE(m_manager.isSubProjectNameUsed(QStringLiteral("Scan")));
    // The lookup is case-sensitive, unlike renaming in the model table, where "SCAN" counts as a
    // duplicate of "Scan". Group names do not count as used either.
    EXPECT_FALSE(m_manager.isSubProjectNameUsed(QStringLiteral("scan")));
    EXPECT_FALSE(m_manager.isSubProjectNameUsed(QStringLiteral("group")));
}

// Two models each list one scan as a merge source, one at the top level and one inside a group.
// Just the first makes its scan count as used.
TEST_F(ProjectManagerTreeTest, ScanIsUsedOnlyByTopLevelModelsThatListIt)
{
    std::shared_ptr<nl::NaloProject> project = m_manager.project();
    auto used = m_manager.createScanSubProject(QStringLiteral("used"));
    auto unused = m_manager.createScanSubProject(QStringLiteral("unused"));
    auto nestedOnly = m_manager.createScanSubProject(QStringLiteral("nested only"));
    ASSERT_TRUE(used && unused && nestedOnly);
    // One pose goes with each source GUID. Zeros will do, since the test asks only whether a scan
    // is listed.
    const std::vector<double> pose(16, 0.0);

    auto model = m_manager.createModelSubProject(QStringLiteral("merge"), nullptr);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->setMergeSources({used->guid()}, {pose}), 0);
    std::shared_ptr<nl::ProjectNode> group;
    ASSERT_EQ(project->addNode("group", nullptr, group), 0);
    std::shared_ptr<nl::ModelSubProject> nested;
    ASSERT_EQ(project->createModelSubProject("nested", group, nested), 0);
    ASSERT_EQ(nested->setMergeSources({nestedOnly->guid()}, {pose}), 0);

    EXPECT_TRUE(m_manager.isScanUsedByModel(used));
    EXPECT_FALSE(m_manager.isScanUsedByModel(unused));
    // This scan is listed as well, but by a model inside a group, and the question looks at
    // top-level models alone.
    EXPECT_FALSE(m_manager.isScanUsedByModel(nestedOnly));
    // A node that no model lists and a null node both answer false, so callers need not check
    // before asking.
    EXPECT_FALSE(m_manager.isScanUsedByModel(model));
    EXPECT_FALSE(m_manager.isScanUsedByModel(nullptr));
}

// Creating a model with a cloud writes the cloud into the model's own folder and records its
// traits as text properties: 25 points become "25".
TEST_F(ProjectManagerTreeTest, ModelSubProjectWithCloudWritesFileAndProperties)
{
    struct Case
    {
        bool colour;
        const char* colourFlag;
    };
    for (const Case c : {Case{true, "1"}, Case{false, "0"}}) {
        // The flag is made part of the name, giving "m1" and "m0", so both models can live in one
        // project.
        auto model = m_manager.createModelSubProject(QStringLiteral("m%1").arg(c.colourFlag),
                                                     pmtest::makeCloud(25, c.colour));
        ASSERT_TRUE(model);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(model->directory()) + "/model_pointcloud.ply"));
        std::string value;
        model->getProperty(nl::PropertyId::ModelColorType, value);
        EXPECT_EQ(value, c.colourFlag);
        model->getProperty(nl::PropertyId::ModelType, value);
        EXPECT_EQ(value, "0");
        model->getProperty(nl::PropertyId::PointCount, value);
        EXPECT_EQ(value, "25");
        // The property holds the bare file name, to be looked up in the model's folder, so the
        // project can be moved as a whole.
        model->getProperty(nl::PropertyId::FuseFile, value);
        EXPECT_EQ(value, "model_pointcloud.ply");
    }
    // Without a cloud: announced, no file.
    SignalLog log(m_manager);
    auto bare = m_manager.createModelSubProject(QStringLiteral("bare"), nullptr);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->hasModelFile());
    EXPECT_EQ(log.events, QStringList{"add:bare"});
}

// ---- Removing sub-projects ------------------------------------------------------

using ProjectManagerRemoveTest = ProjectFixture;

// Removal works in two stages: the node leaves the tree and its document closes at once, while the
// folder on disk goes only at the next save.
TEST_F(ProjectManagerRemoveTest, RemovalClosesTheDocumentAndTheSaveDeletesTheFolder)
{
    auto model = addModel(QStringLiteral("gone"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(m_manager.loadDocument(model));
    // The document has to be the current one first, otherwise finding no current document after
    // the removal would prove nothing.
    m_manager.setCurrentNode(model);
    ASSERT_TRUE(m_manager.currentDocument());
    // The path is noted while the node is still part of the project.
    const QString folder = QString::fromStdString(model->directory());

    SignalLog log(m_manager);
    ASSERT_TRUE(m_manager.removeNode(model));
    // The document closes before the node is reported as removed, so listeners can let go of the
    // document while its node is still in the tree.
    EXPECT_EQ(log.events, (QStringList{"close:gone", "remove:gone"}));
    EXPECT_EQ(m_manager.currentDocument(), nullptr);
    // The undo group must not keep the stack of a document that no longer exists.
    EXPECT_TRUE(m_manager.undoGroup()->stacks().isEmpty());
    EXPECT_TRUE(m_manager.nodeList().isEmpty());
    EXPECT_FALSE(m_manager.removeNode(model)) << "not a child any more";

    EXPECT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The counterpart of the test above: closing without a save drops the removal, so the root file
// still lists the model and its folder is still there.
TEST_F(ProjectManagerRemoveTest, RemovalWithoutSaveKeepsTheProjectWhole)
{
    auto model = addModel(QStringLiteral("kept"));
    ASSERT_TRUE(model);
    // Writes the model into the root file; without this there would be nothing to come back to
    // after reopening.
    ASSERT_EQ(m_manager.saveProject(), 0u);
    ASSERT_TRUE(m_manager.removeNode(model));
    m_manager.closeProject();

    ASSERT_TRUE(m_manager.openProject(rootFile()));
    ASSERT_EQ(m_manager.nodeNames(), QStringList{"kept"});
    // Loading goes further than the name check: it needs the model's cloud file, which the unsaved
    // removal must have left in place.
    EXPECT_TRUE(m_manager.loadDocument(m_manager.nodeList().first()));
}

TEST_F(ProjectManagerRemoveTest, TamperedGuidDeletesNothingOutsideTheDataFolder)
{
    // The project sits two levels below a folder holding a file that a
    // GUID such as "../.." would reach.
    const QString victim = m_dir.path() + QStringLiteral("/victim.txt");
    ASSERT_TRUE(nltest::writeAll(victim, "keep me"));
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/data/x")));
    ASSERT_TRUE(nltest::writeAll(m_folder + QStringLiteral("/data/x/inside.txt"), "keep"));
    auto good = addModel(QStringLiteral("good"));
    auto bad = addModel(QStringLiteral("bad"));
    ASSERT_TRUE(good && bad);
    ASSERT_EQ(m_manager.saveProject(), 0u);
    // Each round starts from this untouched text. The save inside a round rewrites the root file
    // without the removed model, so the next round could not build on it.
    const QByteArray original = nltest::readAll(rootFile());
    const QByteArray badGuid = QByteArray::fromStdString(bad->guid());
    m_manager.closeProject();

    // Read as paths from the data folder, "../.." is the folder of victim.txt, ".." is the project
    // folder with the root file, and "x" is the existing folder holding inside.txt. Each existence
    // check below watches one of these places.
    const char* tampered[] = {"../..", "..", "../../..", "x", "/tmp", "../../../../../../"};
    for (const char* guid : tampered) {
        QByteArray text = original;
        text.replace(badGuid, QByteArray(guid));
        ASSERT_TRUE(nltest::writeAll(rootFile(), text));
        ASSERT_TRUE(m_manager.openProject(rootFile())) << guid;
        std::shared_ptr<nl::ProjectNode> node;
        // The node is found by name, because its GUID was just replaced in the file.
        for (const auto& candidate : m_manager.nodeList()) {
            if (candidate->name() == "bad") {
                node = candidate;
            }
        }
        ASSERT_TRUE(node) << guid;
        // Removing and saving both succeed with such a GUID; it is only the deletion on disk that
        // must not follow it.
        EXPECT_TRUE(m_manager.removeNode(node)) << guid;
        EXPECT_EQ(m_manager.saveProject(), 0u) << guid;
        m_manager.closeProject();
        EXPECT_TRUE(QFileInfo::exists(victim)) << guid;
        EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/data/x/inside.txt"))) << guid;
        EXPECT_TRUE(QFileInfo::exists(rootFile())) << guid;
        // The pointer comes from the project closed before the loop. Shared ownership keeps the
        // node alive, and it serves only to name the folder of the untouched model.
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(good->directory()))) << guid;
    }
}

} // namespace
