/*
 * Checks how projects are listed on, and imported from, a simulated companion device whose storage
 * is a local folder. Projects are built below the fixture's device folder, the manager opens the
 * device, and the listing or import then answers through signals. Spies are attached before a run
 * starts, and waitUntil holds the test until the closing signal has come. The outcome is read back
 * from disk by comparing the device's folder tree with the one in the projects folder. Read speeds
 * and faults are described before the manager is created, so a run can be slowed, cut or made to
 * fail at a known point.
 */
#include "CompanionFixture.h"
#include "ImportedProjectFolders.h"
#include "NaloProject.h"
#include "ProjectFixtures.h"
#include "QuendaProjectImport.h"
#include "QuendaProjectListing.h"
#include "ScanSubProject.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Sets a text field of a root file (the size the device recorded, say).
void setRootField(const QString& rootFile, const QString& key, const QString& value)
{
    // The file is read, changed and written back whole, so its other fields stay. Content that
    // does not parse gives an empty object, and the file would then hold nothing but this one
    // field.
    QJsonObject root = QJsonDocument::fromJson(nltest::readAll(rootFile)).object();
    root.insert(key, value);
    nltest::writeAll(rootFile, QJsonDocument(root).toJson());
}

// A project made by the project store on the simulated device.
QString deviceProject(CompanionFixture& fx, const QString& name, int payload = 3000, const QString& size = "4096")
{
    // The size written last is plain text in the root file and has no tie to payloadBytes. That
    // lets a test put a project exactly at the listing's size limit, or give it a size that is no
    // number, without changing its data.
    projectfixture::ProjectShape shape;
    shape.name = name;
    shape.editTime = 1700000000;
    shape.payloadBytes = payload;
    shape.preview = Qt::red;
    const QString root = projectfixture::make(fx.root() + "/device/Projects", shape);
    setRootField(root, "size", size);
    return root;
}

// Every file below folder, relative path -> bytes; the project files that
// the move saves again (root and sub-project files) by their presence only.
std::map<QString, QByteArray> tree(const QString& folder)
{
    // The map sorts by relative path, so two trees compare equal whatever order the iterator found
    // their files in. Hidden files are included, which makes a stray one show up as a difference.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        const bool saved = rel.endsWith(".nalo") || rel.endsWith(".nlproj");
        out[rel] = saved ? QByteArray("saved") : nltest::readAll(path);
    }
    return out;
}

// Sums the values that tree() returns, so a .nalo or .nlproj file counts as the five bytes of its
// "saved" mark and not with its real length.
qint64 bytesIn(const QString& folder)
{
    qint64 n = 0;
    for (const auto& e : tree(folder)) {
        n += e.second.size();
    }
    return n;
}

} // namespace

// The two odd names cannot stand for a single folder below the projects folder: ".." leads out of
// it and "a/b" names two levels. Neither may become a row, just like Tiny, Odd and Loose, so that
// Bridge and Edge are left.
TEST(QuendaProjectListing, ListsReadableProjectsAndMarksImported)
{
    CompanionFixture fx("\"faults\": {\"oddNames\": [{\"folder\": \"/Projects\", \"name\": \"..\", \"isFolder\": true},"
                        "{\"folder\": \"/Projects\", \"name\": \"a/b\", \"isFolder\": true}]}");
    deviceProject(fx, "Bridge", 3000, "5000");
    deviceProject(fx, "Tiny", 10, "2048");   // empty: not listed
    // One above the limit: 2048 is still taken as empty, 2049 is listed.
    deviceProject(fx, "Edge", 10, "2049");
    deviceProject(fx, "Odd", 10, "12ab");    // size that does not read: skipped
    fx.file("/Projects/Loose/other.txt", "no root file");
    // Only the numbered folder exists, not Bridge itself. It still has to mark the device's Bridge
    // as imported, because an import that met a clash ends up under such a name.
    QDir().mkpath(fx.local("Bridge(1)"));
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());

    QuendaProjectListing listing(m.get());
    listing.setProjectsFolder(fx.local());
    int hookCalls = 0;
    listing.setBeforeDeviceAccess([&] { ++hookCalls; }, 0);
    QSignalSpy rows(&listing, &QuendaProjectListing::sigPreviewFileTransferedFinished);
    QSignalSpy none(&listing, &QuendaProjectListing::sigNoProjects);
    listing.startProjectListLoad();
    // Despite its name this signal also closes a listing that found projects. Its flag tells the
    // two apart: false here, true for the empty device in the next test.
    ASSERT_TRUE(nltest::waitUntil([&] { return none.count() == 1; }, 10000));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(none.at(0).at(0).toBool());
    const auto infos = rows.at(0).at(0).value<QList<nlPrj::ProjectInfo>>();
    // Keyed by folder name, so the checks do not depend on row order. The size is asserted before
    // the lookups because operator[] would quietly add a default row for a missing key.
    std::map<QString, nlPrj::ProjectInfo> byFolder;
    for (const auto& r : infos) {
        byFolder[r.sourceName] = r;
    }
    ASSERT_EQ(byFolder.size(), 2u);
    EXPECT_EQ(byFolder["Bridge"].size, 5000);
    EXPECT_EQ(byFolder["Bridge"].editTime, 1700000000u);
    EXPECT_TRUE(byFolder["Bridge"].imported);
    EXPECT_FALSE(byFolder["Bridge"].preview.isNull());
    EXPECT_EQ(byFolder["Bridge"].preview.height(), 132);
    EXPECT_FALSE(byFolder["Edge"].imported);
    EXPECT_EQ(listing.projectNames().value("Bridge").first, "Bridge");
    EXPECT_EQ(listing.projectSizes().count("Bridge"), 1u);
    // Bulky data stays on the device; the mirror is private.
    EXPECT_FALSE(QFileInfo::exists(listing.previewDir() + "/Bridge/data"
                                                          "/payload.bin"));
    EXPECT_EQ(QFileInfo(listing.previewDir()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The mark follows the projects folder.
    importedfolders::removeDir(fx.local("Bridge(1)"));
    // The marks swap sides: Bridge loses its only local folder and Edge gains one.
    // markImportedProjects must find this out from the local folder, without another listing run
    // in between.
    QDir().mkpath(fx.local("Edge"));
    for (const auto& r : listing.markImportedProjects()) {
        EXPECT_EQ(r.imported, r.sourceName == "Edge") << r.sourceName.toStdString();
    }

    // A second listing does not repeat rows.
    listing.startProjectListLoad();
    ASSERT_TRUE(nltest::waitUntil([&] { return none.count() == 2; }, 10000));
    // The count is still two after the second run, so rows gathered earlier are replaced or
    // recognised and not added again.
    EXPECT_EQ(listing.projectInfos().size(), 2);
}

TEST(QuendaProjectListing, EmptyDeviceAndNoDevice)
{
    CompanionFixture fx;
    auto m = fx.manager();
    QuendaProjectListing listing(m.get());
    // An empty hook is accepted, so a caller with nothing to prepare need not pass a dummy.
    listing.setBeforeDeviceAccess({}, 0);
    listing.setProjectsFolder(fx.local());
    QSignalSpy none(&listing, &QuendaProjectListing::sigNoProjects);
    listing.loadProjectList(); // no device opened: ends at once
    // Gives a queued signal the chance to arrive. Without it the zero count below would prove
    // nothing about a signal that is still waiting in the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
    ASSERT_TRUE(m->ensureDeviceOpen());
    listing.loadProjectList();
    ASSERT_TRUE(nltest::waitUntil([&] { return none.count() == 1; }));
    // True means that the device was read and holds no projects, which differs from the silent
    // return without a device above.
    EXPECT_TRUE(none.at(0).at(0).toBool());
}

// Shared ground for the import tests. GoogleTest builds a new object for each test, so every one
// starts with its own companion and an empty Projects folder, and SetUp must have made that folder
// before startImport hands it to the import.
class QuendaImportTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir().mkpath(fx.local("Projects")); }
    void startImport(QuendaProjectImport& import, const std::vector<std::string>& folders)
    {
        import.setProjectsFolder(fx.local("Projects"));
        // Maps each device folder to its project name. The test projects use the same text for
        // both, so an expected folder name can be read straight from the list passed in.
        quendaimport::ProjectNames names;
        for (const auto& f : folders) {
            names.insert(QString::fromStdString(f), {QString::fromStdString(f), false});
        }
        // A failed assertion here leaves only this helper. The test is marked as failed but goes
        // on, and would then run into the time limit of its next wait.
        ASSERT_TRUE(import.start(folders, names, 1000));
    }
    // Path of the Projects folder, or of something below it when rel is given. The import's own
    // tempImport folder lies here too, which is why tests look for leftovers through this method.
    QString projects(const QString& rel = QString()) const
    {
        return rel.isEmpty() ? fx.local("Projects") : fx.local("Projects/" + rel);
    }

    CompanionFixture fx;
};

TEST_F(QuendaImportTest, ClashingNameIsNumberedAndFilesArriveWhole)
{
    deviceProject(fx, "Bridge");
    deviceProject(fx, "Gear");
    QDir().mkpath(projects("Bridge"));
    // Bridge and Bridge(1) are both taken, so the first free name is Bridge(2). Gear has no clash
    // and keeps its name.
    QDir().mkpath(projects("Bridge(1)"));
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    QSignalSpy lines(&import, &QuendaProjectImport::sigProjectFinished);
    QSignalSpy texts(&import, &QuendaProjectImport::sigStatusText);
    QSignalSpy arrived(&import, &QuendaProjectImport::sigProjectsImported);
    startImport(import, {"Bridge", "Gear"});
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(lines.count(), 2);
    // The folder is renamed but the root file in it is not: it stays Bridge.nalo, and the new name
    // is stored inside it.
    EXPECT_EQ(tree(projects("Bridge(2)")).count("Bridge.nalo"), 1u);
    EXPECT_EQ(tree(fx.root() + "/device/Projects/Gear"), tree(projects("Gear")));
    // Apart from the new name in its root file, the numbered copy is the device's.
    EXPECT_EQ(tree(projects("Bridge(2)")), tree(fx.root() + "/device/Projects/Bridge"));
    EXPECT_EQ(projectfixture::open(projects("Bridge(2)/Bridge.nalo"))->name(), "Bridge(2)");
    EXPECT_EQ(import.importedProjectFiles(),
              (QStringList{projects("Bridge(2)/Bridge.nalo"), projects("Gear/Gear.nalo")}));
    // Announced once they are in place, for the recent projects.
    ASSERT_EQ(arrived.count(), 1);
    EXPECT_EQ(arrived.at(0).at(0).toStringList(), import.importedProjectFiles());
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
    // The last status text has to be the closing one, which says that the import is complete and
    // the projects can be found in the start page's list.
    EXPECT_EQ(texts.last().at(0).toString(), "工程数据导入完成，请在启动页工程列表查看");
}

TEST_F(QuendaImportTest, AFinishedRunLeavesRoomForTheNextOne)
{
    // The page keeps a finished run on show; the next import starts afresh.
    deviceProject(fx, "Bridge");
    deviceProject(fx, "Gear");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    startImport(import, {"Bridge"});
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    // A run that has ended still counts as importing, since its result stays on show. Being able
    // to start again therefore depends on whether the run has ended and not on isImporting.
    ASSERT_TRUE(import.isImporting());
    startImport(import, {"Bridge", "Gear"});
    // The refused call must leave the running import alone. The list checked below still has both
    // of its projects, with Gear in it once.
    EXPECT_FALSE(import.start({"Gear"}, {}, 1000)); // not while this one runs
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 2; }, 20000));
    EXPECT_TRUE(ended.at(1).at(0).toBool());
    // The first run's Bridge is missing from the list, as a new start clears it. That folder does
    // exist on disk, though, so the second copy becomes Bridge(1).
    EXPECT_EQ(import.importedProjectFiles(),
              (QStringList{projects("Bridge(1)/Bridge.nalo"), projects("Gear/Gear.nalo")}));
    EXPECT_EQ(projectfixture::open(projects("Bridge(1)/Bridge.nalo"))->name(), "Bridge(1)");
}

TEST_F(QuendaImportTest, NameTakenDuringTheRunGoesToTheNextNumber)
{
    // Bridge is numbered Bridge(1) at the start; a folder of that name
    // appears while its files still arrive (a slow read), before the move.
    deviceProject(fx, "Bridge", 20000);
    // At 40000 bytes a second the 20000 byte payload takes about half a second, which leaves time
    // to create the clashing folder before the move.
    fx.describe("\"readBytesPerSecond\": 40000");
    QDir().mkpath(projects("Bridge"));
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    startImport(import, {"Bridge"});
    QDir().mkpath(projects("Bridge(1)"));
    // The file shows whether the import merged into the foreign folder or replaced it. Afterwards
    // it must be the folder's sole entry.
    nltest::writeAll(projects("Bridge(1)/keep.txt"), "mine");
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(QDir(projects("Bridge(1)")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    EXPECT_EQ(tree(projects("Bridge(2)")), tree(fx.root() + "/device/Projects/Bridge"));
    EXPECT_EQ(import.importedProjectFiles(), QStringList{projects("Bridge(2)/Bridge.nalo")});
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
}

TEST_F(QuendaImportTest, PlainProjectsMoveOnTheWorkerOnesWithMarkerScansOnTheGuiThread)
{
    // The saves of the moved projects wait for the disk: only a project
    // whose marker scans go into the library moves on the GUI thread.
    deviceProject(fx, "Plain");
    const QString markedRoot = deviceProject(fx, "Marked");
    {
        // The inner block lets go of the project objects before the import starts to read the same
        // files from the device folder.
        const std::shared_ptr<nl::NaloProject> marked = projectfixture::open(markedRoot);
        ASSERT_TRUE(marked);
        std::shared_ptr<nl::ScanSubProject> frame;
        ASSERT_EQ(marked->createScanSubProject("frame", nullptr, frame), 0);
        // A sub-project of type 5 with a fuse.mkf file in its directory is what makes this project
        // one with marker scans. The save puts the sub-project on disk before the import sees it.
        frame->setType(5);
        ASSERT_EQ(marked->save(), 0);
        ASSERT_TRUE(nltest::writeAll(QString::fromStdString(frame->directory()) + "/fuse.mkf", "markers"));
    }
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    bool onWorker = false;
    bool plainMoved = false;
    bool markedWaits = false;
    QObject::connect(
        &import, &QuendaProjectImport::sigAllSelectedProjectTransferedFinished, &import,
        [&] {
            // The direct connection runs this in the thread that emits the signal. With a queued
            // call the thread check would see the GUI thread, and the folders might have moved on
            // by then.
            onWorker = QThread::currentThread() != import.thread();
            plainMoved = QFileInfo::exists(projects("Plain/Plain.nalo"));
            markedWaits = QFileInfo::exists(projects("tempImport/Marked/Marked.nalo"));
        },
        Qt::DirectConnection);
    startImport(import, {"Marked", "Plain"});
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(plainMoved);
    EXPECT_TRUE(markedWaits);
    EXPECT_EQ(tree(projects("Plain")), tree(fx.root() + "/device/Projects/Plain"));
    // Nothing to move out, so not saved again: the scans keep their times.
    QDirIterator files(fx.root() + "/device/Projects/Plain", {"*.nalo", "*.nlproj"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int projectFiles = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString rel = QDir(fx.root() + "/device/Projects/Plain").relativeFilePath(path);
        // tree() hides the content of project files behind a mark, so their bytes are compared
        // here one by one.
        EXPECT_EQ(nltest::readAll(projects("Plain/" + rel)), nltest::readAll(path)) << rel.toStdString();
        ++projectFiles;
    }
    // Guards the loop above, which would also pass if it had found no files at all.
    EXPECT_GE(projectFiles, 2);
    EXPECT_EQ(tree(projects("Marked")), tree(fx.root() + "/device/Projects/Marked")); // no library open here
    // Marked is listed first although Plain was moved before it, so the list does not follow the
    // order of the moves.
    EXPECT_EQ(import.importedProjectFiles(),
              (QStringList{projects("Marked/Marked.nalo"), projects("Plain/Plain.nalo")}));
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
}

TEST_F(QuendaImportTest, UnplugKeepsFinishedProjectThenPluggedAgainCompletes)
{
    // Pulled out within Beta; after plugging in again Beta alone stays
    // below the limit.
    deviceProject(fx, "Alpha", 100000);
    deviceProject(fx, "Beta", 8000);
    const qint64 alpha = bytesIn(fx.root() + "/device/Projects/Alpha");
    // The limit lies beyond Alpha's data and within Beta's 8000 byte payload, so one project is
    // complete when the connection breaks and the other is not.
    fx.describe("\"faults\": {\"unplugAfterBytes\": " + std::to_string(alpha + 4000) + "}");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    ASSERT_TRUE(m->registerDeviceEvents());
    QuendaProjectImport import(m.get());
    // Queued, so deviceRemoved runs in the import's own thread even if the manager emits the
    // signal from another one.
    QObject::connect(m.get(), &MtpDeviceManagerBase::sigDeviceDisconnect, &import,
                     &QuendaProjectImport::deviceRemoved, Qt::QueuedConnection);
    QSignalSpy stopped(&import, &QuendaProjectImport::sigStopped);
    QSignalSpy arrived(&import, &QuendaProjectImport::sigProjectsImported);
    startImport(import, {"Alpha", "Beta"});
    ASSERT_TRUE(nltest::waitUntil([&] { return stopped.count() == 1; }, 20000));
    // Unlike a run that ended by itself, a stopped one no longer counts as importing.
    EXPECT_FALSE(import.isImporting());
    // The stop forgets its list; the project it kept was announced first.
    EXPECT_TRUE(import.importedProjectFiles().isEmpty());
    ASSERT_EQ(arrived.count(), 1);
    EXPECT_EQ(arrived.at(0).at(0).toStringList(), QStringList{projects("Alpha/Alpha.nalo")});
    EXPECT_EQ(tree(fx.root() + "/device/Projects/Alpha"), tree(projects("Alpha")));
    EXPECT_FALSE(QFileInfo::exists(projects("Beta")));
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));

    fx.unplug();
    QThread::msleep(300);
    fx.plug();
    // Opening is tried again until it works, as the device need not be ready the moment it is
    // plugged in.
    ASSERT_TRUE(nltest::waitUntil([&] { return m->ensureDeviceOpen(); }, 5000));
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    startImport(import, {"Beta"});
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(tree(fx.root() + "/device/Projects/Beta"), tree(projects("Beta")));
}

TEST_F(QuendaImportTest, FailedReadKeepsProjectOutAndSaysSo)
{
    deviceProject(fx, "Scan");
    // The read of the root file breaks off after ten bytes. The device stays connected, so the run
    // closes with sigImportEnded and the flag false, and not with sigStopped.
    fx.describe("\"faults\": {\"readError\": [{\"path\": \"/Projects/Scan/Scan.nalo\", \"afterBytes\": 10}]}");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    QSignalSpy ended(&import, &QuendaProjectImport::sigImportEnded);
    QSignalSpy lines(&import, &QuendaProjectImport::sigProjectFinished);
    startImport(import, {"Scan"});
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    ASSERT_EQ(lines.count(), 1);
    EXPECT_FALSE(lines.at(0).at(0).toBool());
    EXPECT_TRUE(import.importedProjectFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(projects("Scan")));
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
}

TEST_F(QuendaImportTest, StopWaitsForTheWorkerBeforeMoving)
{
    deviceProject(fx, "Slow", 60000);
    deviceProject(fx, "Later");
    // The 60000 bytes of Slow take about a second and a half at this speed, so the stop request
    // falls within its copy and Later has not been reached.
    fx.describe("\"readBytesPerSecond\": 40000");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    QuendaProjectImport import(m.get());
    // Starts as true so that the check below fails if the signal handler is not run.
    bool workerRanAtStop = true;
    QObject::connect(&import, &QuendaProjectImport::sigStopped, [&] {
        workerRanAtStop = import.isWorkerRunning();
    });
    QSignalSpy stopped(&import, &QuendaProjectImport::sigStopped);
    QSignalSpy progress(&import, &QuendaProjectImport::sigProgressValue);
    startImport(import, {"Slow", "Later"});
    ASSERT_TRUE(nltest::waitUntil([&] {
        return !progress.isEmpty() && progress.last().at(0).toInt() > 20;
    }, 10000));
    import.requestStop();
    // The request only sets the stop going: the import is stopping, but sigStopped has yet to
    // come. It may follow only once the worker has finished, because the worker could otherwise
    // still write into the folder being cleared.
    EXPECT_TRUE(import.isStopping());
    EXPECT_EQ(stopped.count(), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return stopped.count() == 1; }, 20000));
    EXPECT_FALSE(workerRanAtStop);
    EXPECT_FALSE(QFileInfo::exists(projects("Slow")));
    EXPECT_FALSE(QFileInfo::exists(projects("Later")));
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
    EXPECT_FALSE(import.isImporting());
}
