// Backup of the unit's parameter files and write-back of a new set, on
// simulated scanners: the files on both sides and the commands the unit
// received.

#include "CameraMgrTestSupport.h"

#include "KxSim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

using namespace cmgrtest;

namespace {

// Compared as a whole, so number and order count. The first two make the staging folders and are
// all the unit receives when an upload fails. The other four follow the uploads, and the files are
// read back after them, which adds no command.
const std::vector<std::string> kWriteBackCommands = {
    "mkdir /tmp/camparam",
    "mkdir /tmp/camparam/camparamLR",
    "cp -rvf /tmp/camparam/* /data/camparam/",
    "sync",
    "ln -s /data/far/camparam /data/camparam/0",
    "ln -s /data/near/camparam /data/camparam/1",
};

// The helpers and m_root are public because the lambdas of the case tables reach them through a
// CameraMgrParamsTest reference. m_root lives as long as the fixture object, so a TearDown and
// SetUp between two cases does not empty it.
class CameraMgrParamsTest : public CameraMgrTest
{
public:
    // The unit's work folders as the calibration configuration creates them.
    void makeUnitFolders(const std::string& serial)
    {
        // mkpath makes missing parents as well, so one path gives both the set's folder and its
        // camparamLR.
        for (const char* folder : {"/currentparam/camparamLR", "/camparam/camparamLR"}) {
            ASSERT_TRUE(QDir().mkpath(unit(serial) + folder));
        }
    }
    QString unit(const std::string& serial) const { return m_root.path() + "/" + QString::fromStdString(serial); }
    // The set and the name both start with a slash, so they are joined without a separator:
    // "/camparam" and "/Pl.bin" give <root>/<serial>/camparam/Pl.bin.
    QString local(const std::string& serial, const char* set, const std::string& name) const
    {
        return unit(serial) + set + QString::fromStdString(name);
    }
    // A saved set of the laser scanner in <unit>/camparam; the bytes by name.
    std::vector<QByteArray> writeSavedSet(const std::string& serial, const std::string& seed)
    {
        std::vector<QByteArray> contents;
        for (const std::string& name : laserParamFiles()) {
            // The name is part of the bytes, so two files swapped on the way would be noticed.
            // With seed "new", Pl.bin gets the 16 characters "saved new/Pl.bin" 40 times, 640
            // bytes.
            const QByteArray bytes = QByteArray::fromStdString("saved " + seed + name).repeated(40);
            EXPECT_TRUE(nltest::writeAll(local(serial, "/camparam", name), bytes));
            contents.push_back(bytes);
        }
        return contents;
    }
    // Both calls take the serial that connectScanner stored, so a scanner has to be connected
    // first.
    bool writeBack() { return m_mgr->writeBackDeviceParams(m_root.path(), QString::fromStdString(m_serial)); }
    void backup() { m_mgr->backupDeviceParams(m_root.path(), QString::fromStdString(m_serial)); }

    nltest::TempDir m_root;
};

} // namespace

// ---- backup ----

TEST_F(CameraMgrParamsTest, FirstBackupSeedsTheSavedSetLaterOnesRefreshTheCurrentCopyOnly)
{
    connectScanner(kLaserSerial);
    makeUnitFolders(kLaserSerial);
    const std::vector<QByteArray> first = putLaserParams("first");
    backup();
    // Same names with other bytes: the current copy has to follow the unit to this set, while the
    // saved set keeps the bytes of the first backup.
    const std::vector<QByteArray> second = putLaserParams("second");
    backup();

    for (std::size_t i = 0; i < laserParamFiles().size(); ++i) {
        const std::string& name = laserParamFiles()[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(nltest::readAll(local(kLaserSerial, "/currentparam", name)), second[i]);
        EXPECT_EQ(nltest::readAll(local(kLaserSerial, "/camparam", name)), first[i]);
    }
}

TEST_F(CameraMgrParamsTest, BackupSkipsAFileTheUnitDoesNotDeliverWhole)
{
    struct SkipCase
    {
        const char* what;
        int size;          // bytes of the unit's mapparamL.bin
        bool failedRead;   // the unit answers its read with an error
    };
    // A file has to be longer than nothing and shorter than the limit. One of exactly
    // kDeviceFileLimit bytes is already skipped, like the one of 150000.
    const SkipCase cases[] = {
        {"read fails", 1000, true},
        {"empty file", 0, false},
        {"file fills the read limit", CalibrationCameraMgr::kDeviceFileLimit, false},
        {"file over the read limit", 150000, false},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        connectScanner(kLaserSerial);
        makeUnitFolders(kLaserSerial);
        const std::vector<QByteArray> contents = putLaserParams("unit");
        // Comes after putLaserParams, which writes all ten files and would replace this one again.
        putDeviceFile("/data/camparam/mapparamL.bin", QByteArray(c.size, 'm'));
        if (c.failedRead) {
            ASSERT_EQ(laserParamFiles().front(), "/mapparamL.bin") << "the failed read hits this file";
            // The count of 1 fails a single read, the next one. The backup reads the list from its
            // front, so the failure meets mapparamL.bin, and it is injected last so that no
            // earlier read uses it up.
            kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::DeviceFileRead, 1);
        }
        backup();

        // Neither the current copy nor the seeded set gets a file without
        // the unit's data; the other files are all there.
        EXPECT_FALSE(QFileInfo::exists(local(kLaserSerial, "/currentparam", "/mapparamL.bin")));
        EXPECT_FALSE(QFileInfo::exists(local(kLaserSerial, "/camparam", "/mapparamL.bin")));
        // Starts at 1 because index 0 is the file that was skipped. One bad file does not stop the
        // backup of the nine after it.
        for (std::size_t i = 1; i < laserParamFiles().size(); ++i) {
            EXPECT_EQ(nltest::readAll(local(kLaserSerial, "/camparam", laserParamFiles()[i])), contents[i])
                << laserParamFiles()[i];
        }
        // A saved set left in m_root would turn the next case's backup into a later one, which no
        // longer seeds.
        QDir(unit(kLaserSerial)).removeRecursively();
    }
}

TEST_F(CameraMgrParamsTest, BackupListsTheFilesOfTheUnitsModel)
{
    struct ListCase
    {
        const char* serial;
        std::vector<std::string> missing;  // of the laser scanner's ten
    };
    // Of the ten names the colour laser scanner gets all, the mono one seven (six and its own
    // file) and the scanner without step plans nine.
    const ListCase cases[] = {
        {kLaserSerial, {}},
        // No colour camera: the six-name list and the laser scanner's file.
        {kMonoLaserSerial, {"/Distort.bin", "/LC_RT.bin", "/Prgb.bin"}},
        // Not the laser scanner: the nine names.
        {kNoPlanSerial, {"/tovanExtra.bin"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.serial);
        TearDown();
        SetUp();
        connectScanner(c.serial);
        makeUnitFolders(c.serial);
        // All ten files are put on every unit, so a file missing locally was left out by the
        // model's list and not by the unit.
        putLaserParams("unit");
        backup();
        for (const std::string& name : laserParamFiles()) {
            const bool expected = std::find(c.missing.begin(), c.missing.end(), name) == c.missing.end();
            EXPECT_EQ(QFileInfo::exists(local(c.serial, "/currentparam", name)), expected) << name;
        }
    }
}

TEST_F(CameraMgrParamsTest, AMalformedUnitFolderNamesNoFolderAndSendsNothing)
{
    connectScanner(kLaserSerial);
    putLaserParams("unit");
    // Two of the names start like a real serial and climb out only afterwards, so a check of the
    // beginning alone would let them through.
    for (const QString& folder : {QStringLiteral("../TST20240100060L11"), QStringLiteral("TST2024010/../../x"),
                                  QStringLiteral("TST20240100060L11/../../../etc")}) {
        SCOPED_TRACE(folder.toStdString());
        m_mgr->backupDeviceParams(m_root.path(), folder);
        EXPECT_FALSE(m_mgr->writeBackDeviceParams(m_root.path(), folder));
    }
    // Hidden entries are listed too, so a folder or file of any name left under the root fails the
    // test.
    EXPECT_TRUE(QDir(m_root.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(kx::sim::receivedCommands(kLaserSerial).empty());
}

TEST_F(CameraMgrParamsTest, CopyDirectoryKeepsExistingTargetFilesAndCopiesSubFolders)
{
    nltest::TempDir from;
    nltest::TempDir to;
    // sub holds no file of its own, so c.bin arrives only when the copy descends through both
    // levels.
    ASSERT_TRUE(QDir().mkpath(from.file("sub/deeper")));
    ASSERT_TRUE(nltest::writeAll(from.file("a.bin"), "new a"));
    ASSERT_TRUE(nltest::writeAll(from.file("b.bin"), "new b"));
    ASSERT_TRUE(nltest::writeAll(from.file("sub/deeper/c.bin"), "new c"));
    // The one name present on both sides with different bytes; it shows which side wins.
    ASSERT_TRUE(nltest::writeAll(to.file("a.bin"), "old a"));

    CalibrationCameraMgr::copyDirectory(from.path(), to.path());

    EXPECT_EQ(nltest::readAll(to.file("a.bin")), "old a");
    EXPECT_EQ(nltest::readAll(to.file("b.bin")), "new b");
    EXPECT_EQ(nltest::readAll(to.file("sub/deeper/c.bin")), "new c");
}

// ---- write-back ----

TEST_F(CameraMgrParamsTest, WriteBackUploadsTheSavedSetAndConfirmsEveryFileOnTheUnit)
{
    connectScanner(kLaserSerial);
    makeUnitFolders(kLaserSerial);
    // The unit starts with other bytes, so finding the saved ones there later proves that they
    // were uploaded.
    putLaserParams("old");
    const std::vector<QByteArray> saved = writeSavedSet(kLaserSerial, "new");

    ASSERT_TRUE(writeBack());
    EXPECT_EQ(kx::sim::receivedCommands(kLaserSerial), kWriteBackCommands);
    for (std::size_t i = 0; i < laserParamFiles().size(); ++i) {
        // Read at the final place, /data/camparam, to which the cp command brings the files from
        // /tmp/camparam.
        EXPECT_EQ(deviceFile("/data/camparam" + laserParamFiles()[i]), saved[i]) << laserParamFiles()[i];
    }
}

TEST_F(CameraMgrParamsTest, WriteBackFailsWithoutTouchingTheUnitOrWhenTheUnitDoesNotConfirm)
{
    struct FailCase
    {
        const char* what;
        std::function<void(CameraMgrParamsTest&)> arrange;
        std::vector<std::string> commands;  // the unit received
        bool unitUnchanged;                 // its parameter files are the old ones
    };
    const std::vector<std::string> staging(kWriteBackCommands.begin(), kWriteBackCommands.begin() + 2);
    // The rows go from the earliest failure to the latest. The saved set is checked before any
    // command, so the first two rows expect none. A failed upload stops after the staging folders,
    // and only a failed read-back comes when the new files are already in place.
    const std::vector<FailCase> cases = {
        {"a saved file is missing",
         [](CameraMgrParamsTest& t) { QFile::remove(t.local(kLaserSerial, "/camparam", "/Pl.bin")); }, {}, true},
        {"a saved file the unit could not deliver back",
         [](CameraMgrParamsTest& t) {
             // Exactly the limit is refused, as in the backup: such a file could never be
             // confirmed by reading it back.
             nltest::writeAll(t.local(kLaserSerial, "/camparam", "/Pl.bin"),
                              QByteArray(CalibrationCameraMgr::kDeviceFileLimit, 'p'));
         },
         {}, true},
        {"an upload fails",
         [](CameraMgrParamsTest&) { kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::DeviceFileWrite, 1); },
         staging, true},
        {"a file does not read back",
         [](CameraMgrParamsTest&) { kx::sim::injectFailure(kLaserSerial, kx::sim::Failure::DeviceFileRead, 1); },
         kWriteBackCommands, false},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        connectScanner(kLaserSerial);
        makeUnitFolders(kLaserSerial);
        const std::vector<QByteArray> old = putLaserParams("old");
        writeSavedSet(kLaserSerial, "new");
        // Has to come last. Earlier, the single injected write failure would hit putLaserParams,
        // and writeSavedSet would restore the removed or oversized Pl.bin.
        c.arrange(*this);

        EXPECT_FALSE(writeBack());
        EXPECT_EQ(kx::sim::receivedCommands(kLaserSerial), c.commands);
        // After a failed read-back the unit may already hold the new set, so its files are not
        // compared in that row.
        if (c.unitUnchanged) {
            for (std::size_t i = 0; i < laserParamFiles().size(); ++i) {
                EXPECT_EQ(deviceFile("/data/camparam" + laserParamFiles()[i]), old[i]) << laserParamFiles()[i];
            }
        }
        QDir(unit(kLaserSerial)).removeRecursively();
    }
}
