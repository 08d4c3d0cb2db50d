// The run model: initialisation, the walk through a type's steps, the
// queries on the plans, the preparation of a type's folders, the reuse of
// calibration frames as check frames, and the teardown.

#include "ScannerModelFixture.h"

#include "TestGate.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace calibtest;

namespace {

// Drives the scanner run model through the fixture's fake manager and device, and judges it by
// three traces: Qt signals caught by spies, the calls the fakes recorded, and the files left in a
// temporary work folder. Tests that need their own plan put it into the manager before initModel,
// then choose a type with setCheckType, which starts the first step. From there nextStep walks on,
// with resumeFrames before each delivered image set. A spy that must see signals from before init
// needs makeModel first; initModel then keeps that model instead of building another.
QByteArray contentOf(const QString& path)
{
    // A file that can't be opened reads as empty, the same as an empty file, so a caller comparing
    // two files has to rule out that both are missing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ScannerModelTest, InitNamesTheUnitOrRefusesIt)
{
    struct Case
    {
        const char* name;
        std::string serial;
        bool nearCamera;
        bool result;
        int deviceType;
        QString dir; // serialDir after a successful init
        bool configured; // the manager's initConfig was reached
    };
    const QString laser = QString::fromStdString(kLaserSerial);
    const QString companion = QString::fromStdString(kCompanionSerial);
    const std::vector<Case> cases{
        {"laser scanner", kLaserSerial, true, true, 16, laser, true},
        {"companion, near camera", kCompanionSerial, true, true, 10, companion + "/Near", true},
        {"companion, far camera", kCompanionSerial, false, true, 11, companion + "/Far", true},
        {"unknown model", "NS1234567890AZZZ1", true, false, 17, QString(), false},
        {"no scanner", "", true, false, 17, QString(), false},
        {"serial that would leave the work folder", "NS1234../..AB0L11", true, false, 17, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new manager with an empty record and the default plans. The device and
        // the work folder belong to the fixture and carry over from row to row.
        SetUp();
        // The device's record still holds the backups of earlier rows, so the row is judged by the
        // increase, not the total.
        const int backups = device.count("backupDeviceParams");
        EXPECT_EQ(initModel(c.serial, c.nearCamera), c.result);
        EXPECT_EQ(model->isInitialised(), c.result);
        EXPECT_EQ(mgr->count("initConfig"), c.configured ? 1 : 0);
        if (c.result) {
            EXPECT_EQ(model->getDeviceType(), c.deviceType);
            EXPECT_EQ(model->getSerialDir(), c.dir);
            // The trailing space closes the folder name: a companion run configured with a longer
            // path than expected would not be counted.
            EXPECT_EQ(mgr->count("initConfig " + c.dir.toStdString() + " "), 1);
            EXPECT_EQ(device.count("backupDeviceParams"), backups + 1);
        }
        // initModel builds a model only when there is none; without this reset the next row would
        // go on with a model bound to the previous manager.
        model.reset();
    }
}

// Both a refused configuration and a refused start must leave the model uninitialised, yet one
// nonzero start code, 0x30a0001, still counts as a success and is what turns isNewAlgorithm on.
TEST_F(ScannerModelTest, InitFailsWhenTheManagerOrThePlansFail)
{
    struct Case
    {
        const char* name;
        int initConfig;
        int start;
        bool checkPlan;
        bool result;
        bool newAlgorithm;
    };
    const std::vector<Case> cases{
        {"configuration refused", 0x30a0000, 0, true, false, false},
        {"start refused", 0, 0x30a0000, true, false, false},
        {"started without working parameters", 0, 0x30a0001, true, true, true},
        {"no check plan for the scanner", 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mgr->initConfigResult = c.initConfig;
        mgr->startCalibrationResult = c.start;
        // Plans 2 and 3 stay in place, so the failure of this row comes from the absence of plan 1
        // alone.
        if (!c.checkPlan)
            mgr->plans.erase(1);
        QSignalSpy started(&makeModel(), &CalibrationScannerModel::sigStepStart);
        EXPECT_EQ(initModel(kLaserSerial), c.result);
        EXPECT_EQ(model->isInitialised(), c.result);
        EXPECT_EQ(model->isNewAlgorithm(), c.newAlgorithm);
        // A refused run ignores the pages.
        model->setCheckType(1, true);
        // Choosing a type starts its first step at once, so an accepted run shows exactly one
        // start without any nextStep.
        EXPECT_EQ(started.count(), c.result ? 1 : 0);
        model.reset();
    }
}

TEST_F(ScannerModelTest, StepsRunThroughThePlanToTheScanEnd)
{
    // Indexes with gaps show that the walk follows the plan's entries and does not count upwards:
    // setCheckType starts 0, the two nextStep calls start 2 and 5.
    mgr->plans[3] = makePlan({0, 2, 5});
    QSignalSpy started(&makeModel(), &CalibrationScannerModel::sigStepStart);
    QSignalSpy scanEnd(model.get(), &CalibrationScannerModel::sigScanEnd);

    // Before init: nothing.
    model->setCheckType(3, true);
    EXPECT_EQ(model->getCheckType(), 0);
    EXPECT_EQ(started.count(), 0);

    ASSERT_TRUE(initModel(kLaserSerial));
    model->setCheckType(3, true);
    model->nextStep();
    model->nextStep();
    ASSERT_EQ(started.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(started.at(i).at(0).value<nl::CalibType>(), nl::CalibTypeCalibration);
        const int index = started.at(i).at(1).toInt();
        EXPECT_EQ(index, (std::vector<int>{0, 2, 5})[i]);
        // The third signal argument is a bare pointer to the pose; it has to describe the same
        // index as the second argument.
        const auto* config = started.at(i).at(2).value<const nl::CalibMarkConfig*>();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->index, index);
    }
    EXPECT_EQ(scanEnd.count(), 0);
    // There is no entry after 5, so this call reports the scan end instead of a start and sets the
    // current index to -1. A further call must then do nothing, not report the end twice.
    model->nextStep();
    ASSERT_EQ(scanEnd.count(), 1);
    EXPECT_EQ(scanEnd.at(0).at(0).value<nl::CalibType>(), nl::CalibTypeCalibration);
    EXPECT_EQ(model->getCurrentIndex(), -1);
    model->nextStep();
    EXPECT_EQ(started.count(), 3);
    EXPECT_EQ(scanEnd.count(), 1);

    // An unknown type resets the capture without a step.
    model->setCheckType(7, true);
    EXPECT_EQ(model->getCheckType(), 0);
    EXPECT_EQ(model->getCurrentIndex(), -1);
    EXPECT_EQ(started.count(), 3);
    model->nextStep();
    EXPECT_EQ(scanEnd.count(), 1);
}

// A new algorithm chosen on the frame thread reloads the plans while the
// pages still read the poses they were handed: those stay readable and
// unchanged, and the pose started again comes from the new plans.
TEST_F(ScannerModelTest, PosesHandedOutOutliveAReloadOfThePlans)
{
    mgr->plans[3] = makePlan({0, 2});
    QSignalSpy started(&makeModel(), &CalibrationScannerModel::sigStepStart);
    ASSERT_TRUE(initModel(kLaserSerial));
    model->setCheckType(3, true);
    ASSERT_EQ(started.count(), 1);
    const auto* pose = started.at(0).at(2).value<const nl::CalibMarkConfig*>();
    ASSERT_NE(pose, nullptr);
    const std::map<int, const nl::CalibMarkConfig*> group = model->getMarkConfigMap(pose->step);
    ASSERT_EQ(group.size(), 1u);

    // Index 0 exists in both plans, so the running pose can be started again; its step changes
    // from 0 to 7, which tells the new entry from the old one.
    mgr->plans[3] = makePlan({0, 3}, {7, 7});
    ASSERT_TRUE(mgr->newAlgorithmCallback());
    // Called directly on the test's thread; the restart is expected to have been signalled by the
    // time the callback returns.
    mgr->newAlgorithmCallback()(true);

    // These reads go through pointers taken before the reload. They hold only if the old plan is
    // kept alive and is not overwritten in place, which would show step 7 here.
    EXPECT_EQ(pose->index, 0);
    EXPECT_EQ(pose->step, 0);
    EXPECT_EQ(group.begin()->second->step, 0);
    ASSERT_EQ(started.count(), 2);
    const auto* again = started.at(1).at(2).value<const nl::CalibMarkConfig*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->step, 7);
}

TEST_F(ScannerModelTest, StepValuesOfAPlan)
{
    // Indexes 0..4 in the step groups 0, 0, 1, 1, 4.
    mgr->plans[3] = makePlan({0, 1, 2, 3, 4}, {0, 0, 1, 1, 4});
    ASSERT_TRUE(initModel(kLaserSerial));
    model->setCheckType(3, true);
    EXPECT_EQ(model->stepsOfType(3), (std::vector<int>{0, 1, 4}));
    EXPECT_TRUE(model->stepsOfType(4).empty());
    // Each row is type, step value and expected next value. Step 1 leads to 4, the next value
    // present, not to 2. The last step, 4, gives 5, one past itself. A value not in the plan (2 or
    // -1) and a type without a plan (4 or 9) give 0.
    const std::vector<std::pair<std::pair<int, int>, int>> next{
        {{3, 0}, 1}, {{3, 1}, 4}, {{3, 4}, 5}, {{3, 2}, 0}, {{3, -1}, 0}, {{4, 0}, 0}, {{9, 0}, 0},
    };
    for (const auto& row : next)
        EXPECT_EQ(model->nextStepOf(row.first.first, row.first.second), row.second)
            << row.first.first << ", " << row.first.second;
    // No type is passed, so the answer is for the type chosen above: step 1 holds indexes 2 and 3.
    // The default plans have a single entry for that step.
    EXPECT_EQ(model->getMarkConfigMap(1).size(), 2u);
    EXPECT_EQ(model->currentStep(), 0);
    ASSERT_NE(model->firstMarkConfig(), nullptr);
    EXPECT_EQ(model->firstMarkConfig()->index, 0);
}

// The fourth argument of sigStepEnd is the flag under test. Index 0 is followed by index 1 in the
// same group 0, so it gives false; index 1 closes group 0 and index 2 closes group 1, so both give
// true.
TEST_F(ScannerModelTest, StepEndTellsTheLastStepOfItsGroup)
{
    mgr->plans[3] = makePlan({0, 1, 2}, {0, 0, 1});
    ASSERT_TRUE(initModel(kPlainSerial));
    QSignalSpy ended(model.get(), &CalibrationScannerModel::sigStepEnd);
    model->setCheckType(3, true);
    // The fixture sets picNum to 1, so a single delivery completes a step and three deliveries
    // give three step ends.
    for (int i = 0; i < 3; ++i) {
        model->resumeFrames();
        deliverPlainSet(i);
        model->nextStep();
    }
    ASSERT_EQ(ended.count(), 3);
    std::vector<bool> last;
    for (const QList<QVariant>& arguments : ended)
        last.push_back(arguments.at(3).toBool());
    EXPECT_EQ(last, (std::vector<bool>{false, true, true}));
}

TEST_F(ScannerModelTest, PreparingATypeEmptiesAndCreatesItsFolders)
{
    ASSERT_TRUE(initModel(kLaserSerial));
    // The folder path contains the model's serial folder, so it can be built only after init.
    const QString unit = unitFolder();
    QDir().mkpath(unit + "/check");
    QDir().mkpath(unit + "/laserPlane/chkD1");
    QDir().mkpath(unit + "/image");
    nltest::writeAll(unit + "/check/dataL2.bin", "stale");
    nltest::writeAll(unit + "/check/syncData-0.bin", "stale");
    nltest::writeAll(unit + "/check/notes.txt", "kept");
    nltest::writeAll(unit + "/laserPlane/chkD1/dataR3.bin", "stale");
    nltest::writeAll(unit + "/image/dataL2.bin", "other type");

    // Type 1 clears frame files from its own folders only: the text file beside them and the frame
    // in the image folder must survive. Of the chkD folders only chkD1 was made above, so the
    // other two have to be created by this call.
    model->setCheckType(1, true);
    EXPECT_FALSE(QFile::exists(unit + "/check/dataL2.bin"));
    EXPECT_FALSE(QFile::exists(unit + "/check/syncData-0.bin"));
    EXPECT_FALSE(QFile::exists(unit + "/laserPlane/chkD1/dataR3.bin"));
    EXPECT_TRUE(QFile::exists(unit + "/check/notes.txt"));
    EXPECT_TRUE(QFile::exists(unit + "/image/dataL2.bin"));
    for (const char* folder : {"/laserPlane/chkD0", "/laserPlane/chkD2"})
        EXPECT_TRUE(QDir(unit + folder).exists()) << folder;
}

TEST_F(ScannerModelTest, ReusedCheckFramesAreFoundByTheirSavedNumber)
{
    // The checked steps are indexes 4 and 9, saved as sets 1 and 2.
    mgr->plans[3] = makePlan({2, 4, 9}, {}, {4, 9});
    ASSERT_TRUE(initModel(kLaserSerial));
    model->stopBoardReading();
    QSignalSpy ended(model.get(), &CalibrationScannerModel::sigStepEnd);
    model->setCheckType(3, true);
    for (int i = 0; i < 3; ++i) {
        model->resumeFrames();
        deliverLaserSet(i);
        model->nextStep();
    }
    ASSERT_EQ(ended.count(), 3);
    const QString image = unitFile("image/");
    // Frame files are written behind the delivery, so the test waits for one of the last set
    // before asking for the reuse.
    ASSERT_TRUE(nltest::waitUntil([&] { return QFile::exists(image + "syncData-2.bin"); }));

    // A set of an earlier check: not one of the reused ones.
    QDir().mkpath(unitFile("check"));
    nltest::writeAll(unitFile("check/syncDataL2.bin"), "stale");

    // Two sets are copied and renumbered from 0, so saved sets 1 and 2 become check sets 0 and 1,
    // and the image index stands at 2, the next free number.
    EXPECT_EQ(model->reuseCalibFramesForCheck(), 2);
    EXPECT_EQ(model->getImageIndex(), 2);
    const QString check = unitFile("check/");
    for (int n = 0; n < 2; ++n) {
        const int saved = n + 1;
        SCOPED_TRACE(saved);
        for (const char* name : {"syncDataL%1.bin", "syncDataR%1.bin", "syncData-%1.bin", "dataL%1.bin"}) {
            const QByteArray source = contentOf(image + QString::fromLatin1(name).arg(saved));
            // A missing file reads as empty; without this guard a missing source and a missing
            // copy would compare as equal.
            ASSERT_FALSE(source.isEmpty()) << name;
            EXPECT_EQ(contentOf(check + QString::fromLatin1(name).arg(n)), source) << name;
        }
        for (int direction = 0; direction < 3; ++direction) {
            const QString from = unitFile(QStringLiteral("laserPlane/imgD%1/dataL%2.bin").arg(direction).arg(saved));
            const QString to = unitFile(QStringLiteral("laserPlane/chkD%1/dataL%2.bin").arg(direction).arg(n));
            EXPECT_EQ(contentOf(to), contentOf(from)) << direction;
        }
    }
    // Number 2 lies just past the copied sets, so copying could not have overwritten it; it is
    // gone only if the old check frames were cleared.
    EXPECT_FALSE(QFile::exists(check + "syncDataL2.bin"));
}

TEST_F(ScannerModelTest, UninitWritesTheQueuedFramesAndSignals)
{
    ASSERT_TRUE(initModel(kPlainSerial));
    QSignalSpy closed(model.get(), &CalibrationScannerModel::sigUninit);
    model->setCheckType(3, true);
    model->resumeFrames();
    deliverPlainSet(1);
    // The path is taken while the run is open because it is built from the model's serial folder.
    // The number is 0, as this is the first set saved; the 1 passed to the delivery only varies
    // the pixels.
    const QString file = unitFile("image/dataL0.bin");
    model->uninit();
    // Checked without waiting: uninit may return only after the queued frame is on disk.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(model->isInitialised());
    EXPECT_EQ(model->getDeviceType(), 17);
    EXPECT_TRUE(mgr->called("resetState"));
    // Closed: the pages are ignored until the next init.
    QSignalSpy started(model.get(), &CalibrationScannerModel::sigStepStart);
    model->setCheckType(1, true);
    EXPECT_EQ(started.count(), 0);
}

TEST_F(ScannerModelTest, UninitWaitsForTheRunningCalibration)
{
    nltest::Gate gate;
    gate.close();
    // The hook holds the calibration call inside the manager until the gate opens. It refers to
    // the local gate, which therefore has to outlive that call.
    mgr->hook = [&gate](const std::string& operation) {
        if (operation == "calibrateScanner")
            gate.pass();
    };
    ASSERT_TRUE(initModel(kPlainSerial));
    QSignalSpy closed(model.get(), &CalibrationScannerModel::sigUninit);
    model->setCheckType(3, true);
    model->startCalibExec();
    // Makes sure the calibration is already under way, so that uninit meets a running call and not
    // one yet to start.
    ASSERT_TRUE(gate.waitEntered());
    // uninit is expected to block this thread, so another one has to open the gate. The delay
    // gives a uninit that does not wait time to return early, with the call still unrecorded and
    // the count at 0.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.open();
    });
    model->uninit();
    // The calibration call had returned (it is recorded on return) before
    // the run was closed.
    EXPECT_EQ(mgr->count("calibrateScanner"), 1);
    EXPECT_EQ(closed.count(), 1);
    // The opener uses the gate by reference, and destroying a thread that was not joined ends the
    // program.
    opener.join();
}
