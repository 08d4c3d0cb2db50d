// Import of a received project, the companion import's folder moves and
// removal, and the move of marker scans into the library.
#include "ImportedProjectFolders.h"
#include "MarkerScanLibrary.h"
#include "NaloProject.h"
#include "ProjectFixtures.h"
#include "ReceivedProjectImport.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using pairing::ImportOutcome;

// Every entry below root (links not followed) with its size and time.
QStringList treeSnapshot(const QString& root)
{
    // Hidden and System are asked for so that dot files and links with a missing target are listed
    // too. Without them a stray entry of that sort would leave two snapshots equal.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link gets -1 because size() follows it and would give the size of its target. A link
        // that had been replaced by a copy of the target's file would then go unnoticed.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.isSymLink() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, so the lists can only be compared with == once they are
    // sorted.
    entries.sort();
    return entries;
}

// Takes the place of the application behind an import: it keeps the files announced as recent
// projects, in order, and counts the requests to move marker scans.
struct Recorder
{
    QStringList recent;
    int markerMoves = 0;
    pairing::ImportServices services()
    {
        // Both callbacks capture this, so the Recorder must stay alive and in place as long as the
        // services it handed out are used. The tests keep it as a local beyond the import call.
        pairing::ImportServices s;
        s.addRecentProject = [this](const QString& file) { recent << file; };
        s.moveMarkerScans = [this](const std::shared_ptr<nl::NaloProject>&) {
            ++markerMoves;
            // Nothing is moved here, only counted. An import has to come out as Imported even
            // after this false.
            return false;
        };
        return s;
    }
};

projectfixture::ProjectShape shape(const QString& name)
{
    projectfixture::ProjectShape s;
    s.name = name;
    return s;
}

// Opens the project again from disk, so the name is the one that was saved and not one held in
// memory. A project that does not open gives an empty string, which equals none of the names
// expected here.
QString projectName(const QString& rootFile)
{
    const std::shared_ptr<nl::NaloProject> project = projectfixture::open(rootFile);
    return project ? QString::fromStdString(project->name()) : QString();
}

TEST(ReceivedProjectImport, NumbersATakenNameAndRenamesTheProject)
{
    struct Case
    {
        // Projects made beforehand, each in a folder of its own name.
        QStringList existing;
        // Serves as the project name expected after the import as well; the root file inside keeps
        // the name Scan1.nalo.
        QString expectedFolder;
    };
    // The first free number wins: with Scan1 and Scan1(1) present, the download lands in
    // Scan1(2)/Scan1.nalo and the project is then called Scan1(2).
    const Case cases[] = {
        {{}, "Scan1"},
        {{"Scan1"}, "Scan1(1)"},
        {{"Scan1", "Scan1(1)"}, "Scan1(2)"},
    };
    for (const Case& c : cases) {
        nltest::TempDir dir;
        const QString projects = dir.file("Projects");
        for (const QString& name : c.existing) {
            ASSERT_FALSE(projectfixture::make(projects, shape(name)).isEmpty());
        }
        // Version 2 receives into a folder apart from the finished projects, so a taken name does
        // no harm until the import moves the folder over.
        const QString download = pairing::receiveFolder(2, projects);
        ASSERT_FALSE(projectfixture::make(download, shape("Scan1")).isEmpty());

        Recorder recorder;
        // The false says that no earlier step has moved the marker scans, so the importer has to
        // ask for it, exactly once.
        const pairing::ImportResult result =
            pairing::importReceivedProject({download, "Scan1"}, projects, false, recorder.services());
        const QString file = projects + "/" + c.expectedFolder + "/Scan1.nalo";
        EXPECT_EQ(result.outcome, ImportOutcome::Imported) << c.expectedFolder.toStdString();
        EXPECT_EQ(result.projectFile, file);
        // Comparing the whole list also rules out a second announcement of the same file.
        EXPECT_EQ(recorder.recent, QStringList{file});
        EXPECT_EQ(recorder.markerMoves, 1);
        EXPECT_EQ(projectName(file), c.expectedFolder);  // saved under the new name
        EXPECT_FALSE(QFileInfo::exists(download + "/Scan1"));
        // The rename may touch the newcomer only. The projects that had the names first must still
        // carry them in their files.
        for (const QString& name : c.existing) {
            EXPECT_EQ(projectName(projects + "/" + name + "/" + name + ".nalo"), name);
        }
    }
}

TEST(ReceivedProjectImport, Version1OpensWhereItArrivedAndOtherRootNamesAreFound)
{
    nltest::TempDir dir;
    const QString projects = dir.file("Projects");
    // Made straight in the projects folder, because that is where version 1 receives. The folder
    // being imported is itself the one that has the name, so no number may be added.
    ASSERT_FALSE(projectfixture::make(projects, shape("Bridge")).isEmpty());
    Recorder recorder;
    pairing::ImportResult result =
        pairing::importReceivedProject({pairing::receiveFolder(1, projects), "Bridge"}, projects, true,
                                       recorder.services());
    EXPECT_EQ(result.outcome, ImportOutcome::Imported);
    EXPECT_EQ(result.projectFile, projects + "/Bridge/Bridge.nalo");
    EXPECT_EQ(projectName(result.projectFile), "Bridge");
    EXPECT_TRUE(result.modelsMoved);          // moved by an earlier transfer
    EXPECT_EQ(recorder.markerMoves, 0);       // so not again

    // A root file named unlike its folder is found; a ".nalo.bak" is not one.
    const QString download = pairing::receiveFolder(2, projects);
    ASSERT_FALSE(projectfixture::make(download, shape("Other")).isEmpty());
    // Leaves Other.nalo inside the folder Gear, so looking for Gear/Gear.nalo alone would find
    // nothing.
    ASSERT_TRUE(QDir(download).rename("Other", "Gear"));
    // The backup sorts before Other.nalo, so a search by name order that accepts whatever contains
    // ".nalo" would pick the wrong file.
    ASSERT_TRUE(nltest::writeAll(download + "/Gear/A.nalo.bak", "{}"));
    result = pairing::importReceivedProject({download, "Gear"}, projects, false, recorder.services());
    EXPECT_EQ(result.outcome, ImportOutcome::Imported);
    EXPECT_EQ(result.projectFile, projects + "/Gear/Other.nalo");
}

TEST(ReceivedProjectImport, HostileNamesAreRefusedAndNothingIsWritten)
{
    nltest::TempDir dir;
    // Projects lies one level down, so that "../Victim" seen from it is a real project, still
    // inside the temporary folder. A name that got through would have something to hit, and the
    // snapshot would show it.
    const QString projects = dir.file("sandbox/Projects");
    const QString download = pairing::receiveFolder(2, projects);
    ASSERT_FALSE(projectfixture::make(dir.file("sandbox"), shape("Victim")).isEmpty());
    ASSERT_FALSE(projectfixture::make(download, shape("Scan1")).isEmpty());
    // The name "Linked" has nothing odd about it; only a look at the entry itself shows that it
    // leads out of the download folder.
    ASSERT_TRUE(QFile::link(dir.file("sandbox/Victim"), download + "/Linked"));
    // Taken after the last fixture is made and over the whole temporary folder, so it also covers
    // places outside Projects. One comparison after the loop then speaks for all the names.
    const QStringList before = treeSnapshot(dir.path());

    // Besides climbing and absolute paths, the list has "Scan1/..", which resolves to the download
    // folder itself, and a backslash and a drive letter, which are path syntax on Windows. The
    // line break at the end is there because a regular expression ending in $ also matches just
    // before it.
    const QString names[] = {"..", ".", "a/../../x", "../Victim", dir.file("sandbox/Victim"), "Scan1/..",
                             "a\\b", "C:", "Linked", QStringLiteral("Scan1\n")};
    for (const QString& name : names) {
        Recorder recorder;
        const pairing::ImportResult result =
            pairing::importReceivedProject({download, name}, projects, false, recorder.services());
        EXPECT_EQ(result.outcome, ImportOutcome::NameRefused) << name.toStdString();
        EXPECT_TRUE(recorder.recent.isEmpty());
        EXPECT_EQ(recorder.markerMoves, 0);
    }
    EXPECT_EQ(treeSnapshot(dir.path()), before);

    // A path that starts with "/" names no project: nothing to do.
    Recorder recorder;
    // Kept apart from NameRefused, because NothingReceived has no failure text for the user while
    // a refused name has one.
    EXPECT_EQ(pairing::importReceivedProject({download, ""}, projects, false, recorder.services()).outcome,
              ImportOutcome::NothingReceived);
}

TEST(ReceivedProjectImport, AProjectThatDoesNotOpenIsNotImported)
{
    struct Case
    {
        QByteArray rootContent;  // empty: no root file at all
        ImportOutcome outcome;
    };
    const Case cases[] = {{"not a project", ImportOutcome::OpenFailed}, {"", ImportOutcome::NoProjectFile}};
    for (const Case& c : cases) {
        nltest::TempDir dir;
        const QString projects = dir.file("Projects");
        const QString download = pairing::receiveFolder(2, projects);
        // The data folder gives the import something to move in both cases. In the second case it
        // is the only content, so there is no root file to find.
        ASSERT_TRUE(QDir().mkpath(download + "/Scan1/data"));
        if (!c.rootContent.isEmpty()) {
            ASSERT_TRUE(nltest::writeAll(download + "/Scan1/Scan1.nalo", c.rootContent));
        }
        Recorder recorder;
        const pairing::ImportResult result =
            pairing::importReceivedProject({download, "Scan1"}, projects, false, recorder.services());
        EXPECT_EQ(result.outcome, c.outcome);
        // By now the folder is in the projects folder, but a project that failed to open must
        // neither show up as recent nor have its scans moved.
        EXPECT_TRUE(recorder.recent.isEmpty());
        EXPECT_EQ(recorder.markerMoves, 0);
        EXPECT_TRUE(QFileInfo(projects + "/Scan1/data").isDir());  // moved, nothing lost
    }
}

// A project with a framework scan (kind 5) named like one the library holds.
std::shared_ptr<nl::NaloProject> makeLibrary(const QString& parent)
{
    const QString root = projectfixture::make(parent, shape("Library"));
    const std::shared_ptr<nl::NaloProject> library = projectfixture::open(root);
    if (library) {
        // Takes the name "frame" in the library, so that a framework scan of the same name has to
        // become "frame(1)" on arrival. This relies on the fixture giving each project at least
        // one scan.
        library->children().front()->setName("frame");
        library->save();
    }
    // Null when the fixture could not be opened, so callers have to check before they use it.
    return library;
}

TEST(ImportedProjectFolders, MovesCompleteProjectsWithTheirMarkerScansAndCopiesIntoAFreshFolder)
{
    nltest::TempDir dir;
    const QString temp = dir.file("Projects/tempImport");
    const QString projects = dir.file("Projects");
    const std::shared_ptr<nl::NaloProject> library = makeLibrary(dir.file("lib"));
    ASSERT_TRUE(library);

    // Marker: a project with a framework scan next to its ordinary scan.
    const QString markerRoot = projectfixture::make(temp, shape("Marker"));
    ASSERT_FALSE(markerRoot.isEmpty());
    {
        // This block lets go of p and frame before moveFolder runs, so the test keeps no project
        // object that still points at the old path.
        const std::shared_ptr<nl::NaloProject> p = projectfixture::open(markerRoot);
        std::shared_ptr<nl::ScanSubProject> frame;
        ASSERT_EQ(p->createScanSubProject("frame", nullptr, frame), 0);
        // Type 5 is what sends a scan to the library. The scan that the fixture made has type 2
        // and has to stay with its project.
        frame->setType(5);
        // Lies in the scan's own directory, to show that the files travel along and not just the
        // entry in the project.
        ASSERT_TRUE(nltest::writeAll(QString::fromStdString(frame->directory()) + "/fuse.mkf", "markers"));
        ASSERT_EQ(p->save(), 0);
    }
    // Taken: the projects folder holds a folder of that name already.
    ASSERT_FALSE(projectfixture::make(temp, shape("Taken")).isEmpty());
    // A plain folder without a root file is enough to take the name. The single file in it shows
    // later whether anything was written there.
    ASSERT_TRUE(QDir().mkpath(projects + "/Taken"));
    ASSERT_TRUE(nltest::writeAll(projects + "/Taken/keep.txt", "mine"));
    // Rootless and Backup (root only as "Backup.nalo.bak") stay behind.
    ASSERT_TRUE(QDir().mkpath(temp + "/Rootless"));
    ASSERT_FALSE(projectfixture::make(temp, shape("Backup")).isEmpty());
    ASSERT_TRUE(QFile::rename(temp + "/Backup/Backup.nalo", temp + "/Backup/Backup.nalo.bak"));

    // The library reaches moveFolder only through this function, so the test below can put a plain
    // counter in its place.
    const auto mover = [library](const std::shared_ptr<nl::NaloProject>& p) {
        return moveMarkerScansToLibrary(p, library);
    };
    // True although two folders stay behind: a folder that is passed over is no failure. A missing
    // source folder is one, as the last check shows.
    EXPECT_TRUE(importedfolders::moveFolder(temp, projects, mover));

    // Marker moved; its framework scan is now the library's "frame(1)".
    const std::shared_ptr<nl::NaloProject> marker = projectfixture::open(projects + "/Marker/Marker.nalo");
    ASSERT_TRUE(marker);
    // One child of type 2 is left, so the framework scan is gone from the project's saved file and
    // the ordinary one was not taken with it.
    ASSERT_EQ(marker->children().size(), 1u);
    EXPECT_EQ(marker->children().front()->type(), 2);
    // Read again from its file, since the library object in memory could show the new scan without
    // it ever having been saved.
    const std::shared_ptr<nl::NaloProject> reread = projectfixture::open(QString::fromStdString(library->filePath()));
    ASSERT_TRUE(reread);
    std::shared_ptr<nl::ScanSubProject> moved;
    // The library's own scan is still called "frame", so the arrival is looked up by its numbered
    // name. If no such scan is there, moved stays null and the assertion below fails.
    for (const auto& node : reread->children()) {
        if (node->name() == "frame(1)") {
            moved = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
        }
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->type(), 5);
    EXPECT_EQ(nltest::readAll(QString::fromStdString(moved->directory()) + "/fuse.mkf"), "markers");

    // Taken: copied into a fresh Taken(1), the existing folder untouched.
    EXPECT_EQ(QDir(projects + "/Taken").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    // The folder got the number but the root file is still Taken.nalo. Folder and root name may
    // therefore differ by a "(n)", which the next test builds on.
    EXPECT_TRUE(projectfixture::open(projects + "/Taken(1)/Taken.nalo"));
    EXPECT_TRUE(QFileInfo(temp + "/Taken/Taken.nalo").isFile());  // the copy's source stays

    EXPECT_TRUE(QFileInfo(temp + "/Rootless").isDir());
    EXPECT_TRUE(QFileInfo(temp + "/Backup/Backup.nalo.bak").isFile());
    EXPECT_FALSE(QFileInfo::exists(projects + "/Backup"));

    EXPECT_FALSE(importedfolders::moveFolder(dir.file("missing"), projects, mover));
}

TEST(ImportedProjectFolders, NumberedFoldersMoveWithTheRootFileTheyHold)
{
    // A folder an import numbered holds the device folder's root file; a
    // taken name sends it to the next number after that root file's name.
    struct Case
    {
        const char* folder;
        const char* root;  // the root file in it
        QStringList taken; // folders the projects folder holds already
        const char* landsIn; // nullptr: stays in the temporary folder
    };
    // The number goes on from the folder's own. Gear(4) finds 4 and 5 taken and lands in Gear(6),
    // although Gear(1) is free. Dune(1)(1) holds Dune(1).nalo, so its base is "Dune(1)" and the
    // next folder is Dune(1)(2), not Dune(2). The rows with nullptr each break one condition:
    // "(x)" is no number, Other is not the folder's base name, a backup is no root file, ".nalo"
    // has no name before the ending, and a link does not count as a root file.
    const Case cases[] = {
        {"Bridge(2)", "Bridge.nalo", {}, "Bridge(2)"},
        {"Cliff(1)", "Cliff(1).nalo", {}, "Cliff(1)"},
        {"Moss(2)(1)", "Moss.nalo", {}, "Moss(2)(1)"},
        {"Gear(4)", "Gear.nalo", {"Gear(4)", "Gear(5)"}, "Gear(6)"},
        {"Dune(1)(1)", "Dune(1).nalo", {"Dune(1)(1)"}, "Dune(1)(2)"},
        {"Vale", "Vale.nalo", {"Vale", "Vale(1)"}, "Vale(2)"},
        {"Fern(x)", "Fern.nalo", {}, nullptr},
        {"Reed(3)", "Other.nalo", {}, nullptr},
        {"Sand(1)", "Sand.nalo.bak", {}, nullptr},
        {"(1)", ".nalo", {}, nullptr},
        {"Tide(2)", "Tide.nalo", {}, nullptr}, // a link, made below
    };
    nltest::TempDir dir;
    const QString temp = dir.file("Projects/tempImport");
    const QString projects = dir.file("Projects");
    // The target of the link in Tide(2). It is an ordinary file that exists, so a check that
    // followed the link would take Tide(2) for a complete project folder.
    ASSERT_TRUE(nltest::writeAll(dir.file("outside.nalo"), "elsewhere"));
    for (const Case& c : cases) {
        const QString folder = temp + "/" + c.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        if (QString(c.folder) == "Tide(2)") {
            ASSERT_TRUE(QFile::link(dir.file("outside.nalo"), folder + "/" + c.root));
        } else {
            // The content names the folder it was written for, so after the move a root file can
            // be traced to its source and not just found by name.
            ASSERT_TRUE(nltest::writeAll(folder + "/" + c.root, QByteArray("root of ") + c.folder));
        }
        for (const QString& taken : c.taken) {
            ASSERT_TRUE(QDir().mkpath(projects + "/" + taken));
            ASSERT_TRUE(nltest::writeAll(projects + "/" + taken + "/keep.txt", "mine"));
        }
    }
    int markerMoves = 0;
    const auto mover = [&markerMoves](const std::shared_ptr<nl::NaloProject>&) {
        ++markerMoves;
        return false;
    };
    // A root file with a fitting name is enough for the move. The files here hold plain text that
    // does not open as a project, and their folders have to move all the same.
    EXPECT_TRUE(importedfolders::moveFolder(temp, projects, mover));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const QString& taken : c.taken) {
            EXPECT_EQ(QDir(projects + "/" + taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      QStringList{"keep.txt"});
        }
        if (c.landsIn == nullptr) {
            // exists() follows links, so for Tide(2) this holds only while both the link and
            // outside.nalo are there.
            EXPECT_TRUE(QFileInfo::exists(temp + "/" + c.folder + "/" + c.root));
            EXPECT_FALSE(QFileInfo::exists(projects + "/" + c.folder));
            continue;
        }
        EXPECT_EQ(nltest::readAll(projects + "/" + c.landsIn + "/" + c.root), QByteArray("root of ") + c.folder);
        // The moved folder must still be recognised under its new number: Gear(6) has to give
        // Gear.nalo.
        EXPECT_EQ(importedfolders::projectRootName(projects + "/" + c.landsIn, c.landsIn), c.root);
    }
    EXPECT_EQ(markerMoves, 0); // none of them opens as a project
    EXPECT_EQ(nltest::readAll(dir.file("outside.nalo")), "elsewhere");
}

TEST(ImportedProjectFolders, RemoveDirDeletesLinksNotTheirTargets)
{
    nltest::TempDir dir;
    // Stands for data that only links lead to. The nested file is what a delete that walked
    // through dirLink would reach.
    const QString outside = dir.file("outside");
    ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
    ASSERT_TRUE(nltest::writeAll(outside + "/inner/precious.txt", "keep"));
    ASSERT_TRUE(nltest::writeAll(outside + "/file.txt", "keep"));
    const QStringList before = treeSnapshot(outside);

    const QString victim = dir.file("mirror");
    ASSERT_TRUE(QDir().mkpath(victim + "/sub/deeper"));
    ASSERT_TRUE(nltest::writeAll(victim + "/.hidden", "x"));
    ASSERT_TRUE(nltest::writeAll(victim + "/sub/deeper/a.bin", "x"));
    // The three links fail in different ways: a recursive delete could enter the one to a folder,
    // the one to a file could take its target along, and the dangling one does not "exist" for
    // QFileInfo, so skipping it would leave the folder not empty and impossible to remove.
    ASSERT_TRUE(QFile::link(outside, victim + "/dirLink"));
    ASSERT_TRUE(QFile::link(outside + "/file.txt", victim + "/sub/fileLink"));
    ASSERT_TRUE(QFile::link(dir.file("nowhere"), victim + "/dangling"));

    EXPECT_TRUE(importedfolders::removeDir(victim));
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(treeSnapshot(outside), before);

    // A link given as the folder goes alone.
    ASSERT_TRUE(QFile::link(outside, dir.file("topLink")));
    EXPECT_TRUE(importedfolders::removeDir(dir.file("topLink")));
    // isSymLink() looks at the link itself. exists() would be false as well if the link had stayed
    // and its target had gone.
    EXPECT_FALSE(QFileInfo(dir.file("topLink")).isSymLink());
    EXPECT_EQ(treeSnapshot(outside), before);

    // A folder that is not there gives false; it does not count as already removed.
    EXPECT_FALSE(importedfolders::removeDir(dir.file("missing")));
}

} // namespace
