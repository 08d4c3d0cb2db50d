// The run model's computations on the recording manager: the calibration
// sequence of the laser scanner and of the others, the accuracy check with
// its laser thresholds and dimension check, the write-back with its retry,
// exceptions ending in the failure signal, and teardown waiting for the
// workers.
#include "ScannerModelFixture.h"

#include "Logger.h"

#include <QDir>
#include <QFile>

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace calibtest {
namespace {

// What the model's logger writes while it is attached.
class ExecLogCapture
{
public:
    // Hooks a second sink onto the model's live logger, so messages still reach its existing sinks
    // and are copied into m_text as well. The members are initialised in declaration order: the
    // stream must exist before the sink that keeps a reference to it.
    ExecLogCapture()
        : m_logger(nl::Logger::get("CalibrationScannerModel")->logger())
        , m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text))
    {
        // Message text alone, without time or level, so tests can search for the exact wording.
        m_sink->set_pattern("%v");
        m_logger->sinks().push_back(m_sink);
    }
    // The sink refers to m_text, so it has to leave the logger before the members are destroyed.
    // spdlog does not lock this vector, so attach and detach while no worker is logging; the
    // calibration test does so by calling uninit() before the capture goes out of scope.
    ~ExecLogCapture()
    {
        auto& sinks = m_logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    // Read once the workers that log have ended.
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};

// A gate a worker waits at inside a manager call until the test opens it.
class WorkerGate
{
public:
    // Worker side: reports its arrival, then blocks until open(). Both flags stay set once set, so
    // a worker that comes after open(), or comes a second time, passes straight through.
    void waitHere()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        // One condition variable serves both directions, the test waiting for m_entered and the
        // worker for m_open. Hence notify_all and a predicate in each wait.
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Test side: returns false if no worker arrives within 30 s, so a broken start fails the test
    // instead of hanging it.
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

// A device side whose write-back throws.
class ThrowingDevice : public ICalibrationDevice
{
public:
    void laserOn() override {}
    void laserOff() override {}
    void backupDeviceParams() override {}
    // The exception rises inside the worker that saves; the model has to turn it into a "save
    // false" signal.
    bool writeBackDeviceParams(const QString&, const QString&) override
    {
        throw std::runtime_error("device gone");
    }
};

// Turns the model's signals into percentages and short strings that a test can compare with a
// table. The slots run on the worker that emits while the test thread polls, so both lists are
// guarded by m_mutex. Tests with several cases reuse one fixture object: they reset the model,
// call SetUp() themselves and then start() again.
class ExecTest : public ScannerModelTest
{
protected:
    // The model initialised for serial, type set, its signals recorded on
    // the emitting thread.
    void start(const std::string& serial, int type)
    {
        {
            // The lists outlive a single case, so results of the previous one have to go before
            // new signals arrive.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_progress.clear();
            m_ends.clear();
        }
        // A fatal assertion needs a function returning void, and on failure it leaves just
        // start(), not the calling test.
        ASSERT_TRUE(initModel(serial));
        model->setCheckType(type, false);
        // A direct connection runs the lambda on the emitting thread, so recording needs no event
        // loop in the test. The second argument is expected to be 0; any other value is recorded
        // as -1.
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigCheckProgress, model.get(),
            [this](int percent, int second) { add(percent, second == 0 ? "" : "second!=0"); }, Qt::DirectConnection);
        // QString::number keeps six significant digits without trailing zeros, so errors of 0.25
        // and 0 read "calib true 0.25" and "calib true 0".
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigCalibEnd, model.get(),
            [this](bool ok, double error) { end("calib " + flag(ok) + " " + QString::number(error).toStdString()); },
            Qt::DirectConnection);
        // The text keeps the signal's order: two numbers, the overall verdict, then the dimension
        // verdict. "check 0 0 false true" is a failed check whose dimension part passed.
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigCheckEnd, model.get(),
            [this](float a, float b, bool ok, bool dimension) {
                end("check " + QString::number(a).toStdString() + " " + QString::number(b).toStdString() + " " +
                    flag(ok) + " " + flag(dimension));
            },
            Qt::DirectConnection);
        QObject::connect(
            model.get(), &CalibrationScannerModel::sigSaveEnd, model.get(), [this](bool ok) { end("save " + flag(ok)); },
            Qt::DirectConnection);
        // Drops what initialisation and setCheckType() recorded, so that computation() begins with
        // the worker's own calls.
        mgr->clearCalls();
    }
    // The one result signal of the worker (empty after 30 s without one).
    std::string result()
    {
        // Polls instead of waiting on a signal. The size check below catches a second end signal
        // only if it has already arrived by now.
        nltest::waitUntil([this] { return !ends().empty(); }, 30000);
        const std::vector<std::string> all = ends();
        EXPECT_LE(all.size(), 1u);
        return all.empty() ? std::string() : all.front();
    }
    std::vector<int> progress()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    std::vector<std::string> ends()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends;
    }
    // The manager's calls of the computation (the queries left out).
    std::vector<std::string> computation() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : mgr->calls()) {
            // rfind with position 0 is a prefix test, so setWorkInfo is left out whatever
            // arguments follow it.
            if (call != "getCalibConfig" && call.rfind("setWorkInfo", 0) != 0)
                calls.push_back(call);
        }
        return calls;
    }
    static std::string flag(bool value) { return value ? "true" : "false"; }

private:
    void add(int percent, const std::string& fault)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // -1 occurs in no expected list, so a faulty signal shows up as a mismatch in the progress
        // comparison.
        m_progress.push_back(fault.empty() ? percent : -1);
    }
    void end(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ends.push_back(text);
    }

    std::mutex m_mutex;
    std::vector<int> m_progress;
    std::vector<std::string> m_ends;
};

} // namespace

// Type 2 makes a single infrared call and reports error 0. Type 3 goes through infrared, colour
// and laser directions 0 to 2, and stops at the first direction that fails: with direction 1
// failing, direction 2 is not called and progress ends at 75. The log counts directions from 1, so
// direction 1 appears as imageIndex:2.
TEST_F(ExecTest, LaserScannerCalibrationRunsItsStepsAndCopiesTheLaserPlanesOnlyWhenAllPassed)
{
    struct Case
    {
        const char* name;
        int type;
        int failingDirection; // -1: none
        bool removePlanes;    // camparam/tovanExtra.bin missing after the laser calibration
        std::vector<std::string> calls;
        std::vector<int> progress;
        std::string result;
        const char* log;
        bool planesCopied;
    };
    const std::string dir = kLaserSerial;
    const std::vector<Case> cases = {
        {"crude", 2, -1, false, {"calibrateScannerIR 0 true"}, {10, 30}, "calib true 0", nullptr, false},
        {"direction 1 fails",
         3,
         1,
         false,
         {"calibrateScannerIR 0 false", "calibrateScannerRGB 0 false", "calibrateLaserPlane " + dir + " 0 0 7 data",
          "calibrateLaserPlane " + dir + " 0 1 7 data"},
         {10, 30, 50, 60, 75},
         "calib false 0.25",
         "calibExec calibrateLaserPlane imageIndex:2  isSucced:false code:196608",
         false},
        {"all pass",
         3,
         -1,
         false,
         {"calibrateScannerIR 0 false", "calibrateScannerRGB 0 false", "calibrateLaserPlane " + dir + " 0 0 7 data",
          "calibrateLaserPlane " + dir + " 0 1 7 data", "calibrateLaserPlane " + dir + " 0 2 7 data"},
         {10, 30, 50, 60, 75, 90, 95},
         "calib true 0.25",
         "calibExec calibrateLaserPlane imageIndex:3  isSucced:true code:0",
         true},
        {"planes file missing",
         3,
         -1,
         true,
         {"calibrateScannerIR 0 false", "calibrateScannerRGB 0 false", "calibrateLaserPlane " + dir + " 0 0 7 data",
          "calibrateLaserPlane " + dir + " 0 1 7 data", "calibrateLaserPlane " + dir + " 0 2 7 data"},
         {10, 30, 50, 60, 75, 90, 95},
         "calib false 0.25",
         "calibExec CopyFile2File failed",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp() once per test, so each table row tears down the old model and sets
        // up anew by hand.
        model.reset();
        SetUp();
        start(kLaserSerial, c.type);
        ExecLogCapture log;
        // The working folder holds the old planes; the laser calibration
        // replaces those of the result folder, as the library does.
        ASSERT_TRUE(QDir().mkpath(unitFile("camparam")));
        ASSERT_TRUE(QDir().mkpath(unitFile("currentparam")));
        ASSERT_TRUE(nltest::writeAll(unitFile("camparam/tovanExtra.bin"), "old planes"));
        // Starts with the same text as camparam, so "new planes" can turn up here only through the
        // copy after a full pass.
        ASSERT_TRUE(nltest::writeAll(unitFile("currentparam/tovanExtra.bin"), "old planes"));
        const QString planes = unitFile("camparam/tovanExtra.bin");
        const bool removePlanes = c.removePlanes;
        // The hook gets the bare call name, whereas the recorded calls carry arguments as well. It
        // runs once per laser direction and captures by value, so it depends on no local of this
        // loop.
        mgr->hook = [planes, removePlanes](const std::string& call) {
            if (call == "calibrateLaserPlane") {
                if (removePlanes)
                    QFile::remove(planes);
                else
                    nltest::writeAll(planes, "new planes");
            }
        };
        // 0x30000 is 196608 in decimal, the code the expected log line shows.
        if (c.failingDirection >= 0)
            mgr->laserPlaneResults[c.failingDirection] = 0x30000;

        model->startCalibExec();
        // result() has to come first, since it is what waits for the worker; the lists read below
        // could otherwise still be growing.
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(computation(), c.calls);
        EXPECT_EQ(progress(), c.progress);
        if (c.log)
            EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        EXPECT_EQ(nltest::readAll(unitFile("currentparam/tovanExtra.bin")),
                  QByteArray(c.planesCopied ? "new planes" : "old planes"));
        model->uninit();
    }
}

TEST_F(ExecTest, OtherScannersCalibrateInOneCall)
{
    // A non-zero code makes the verdict false, yet the error of 0.25 is still passed on with it.
    mgr->calibrateScannerResult = 0x30a0000;
    start(kPlainSerial, 2);
    model->startCalibExec();
    EXPECT_EQ(result(), "calib false 0.25");
    EXPECT_EQ(computation(), std::vector<std::string>{"calibrateScanner 0 true"});
    EXPECT_TRUE(mgr->progressGiven());
    // The manager is handed a progress receiver, and the model sends no percentages of its own on
    // this path.
    EXPECT_TRUE(progress().empty());
}

// Laser answers are keyed by {image set, direction} and hold {return code, values}. Directions 0
// and 1 are held to the cross thresholds of 0.2, direction 2 to the parallel ones of 0.3. A
// direction passes with the first set whose code is 0 and whose values all fit; if no set passes,
// later directions are skipped, but the dimension check still runs.
TEST_F(ExecTest, LaserCheckTriesItsImageSetsAgainstTheThresholdsOfEachDirection)
{
    using Checks = std::map<std::pair<int, int>, FakeCalibrationMgr::LaserAnswer>;
    const std::vector<double> within = {0.1, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1}; // 0.2 equals its threshold
    const std::vector<double> parallelOnly = {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
    // A single value just above 0.2 is enough to reject the whole set.
    const std::vector<double> over = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2000001};
    // One value short of the seven thresholds: a count mismatch fails even though each value is
    // within its limit.
    const std::vector<double> six = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    struct Case
    {
        const char* name;
        int type;
        std::map<int, int> precision; // precision check result by image index
        Checks laser;
        int dimension;
        std::vector<std::string> calls;
        std::vector<int> progress;
        std::string result;
    };
    // Progress shows how far a check got: 20 comes even if precision fails, 50 once it passes,
    // then 65, 80 and 100 after directions 0, 1 and 2. In the third row direction 2 needs all
    // three sets: set 0 has good values but code 0x30000, set 1 returns no values, set 2 passes.
    const std::vector<Case> cases = {
        {"all within, equality passes",
         1,
         {},
         {{{0, 0}, {0, within}}, {{0, 1}, {0, within}}, {{0, 2}, {0, parallelOnly}}},
         0,
         {"checkScannerByIndexPrefix 0 syncData", "checkLaserPlane 0 0", "checkLaserPlane 0 1", "checkLaserPlane 0 2",
          "checkDimension"},
         {20, 50, 65, 80, 100},
         "check 0 0 true true"},
        {"seven thresholds against six values fails the direction",
         1,
         {},
         {{{0, 0}, {0, within}}, {{0, 1}, {0, six}}, {{1, 1}, {0, six}}, {{0, 2}, {0, within}}},
         0,
         {"checkScannerByIndexPrefix 0 syncData", "checkLaserPlane 0 0", "checkLaserPlane 0 1", "checkLaserPlane 1 1",
          "checkDimension"},
         {20, 50, 65},
         "check 0 0 false true"},
        {"a value over its threshold tries the next set; parallel values against the cross thresholds fail",
         3,
         {},
         {{{0, 0}, {0, over}}, {{1, 0}, {0, within}}, {{0, 1}, {0, parallelOnly}}, {{1, 1}, {0, within}},
          {{0, 2}, {0x30000, within}}, {{1, 2}, {0, {}}}, {{2, 2}, {0, within}}},
         0,
         {"checkScannerByIndexPrefix 0 syncData", "checkLaserPlane 0 0", "checkLaserPlane 1 0", "checkLaserPlane 0 1",
          "checkLaserPlane 1 1", "checkLaserPlane 0 2", "checkLaserPlane 1 2", "checkLaserPlane 2 2",
          "checkDimension"},
         {20, 50, 65, 80, 100},
         "check 0 0 true true"},
        {"type 1 tries image sets 0 and 1 only",
         1,
         {{0, 0x30a0000}, {1, 0x30a0000}},
         {},
         0,
         {"checkScannerByIndexPrefix 0 syncData", "checkScannerByIndexPrefix 1 syncData", "checkDimension"},
         {20},
         "check 0 0 false true"},
        {"type 3 tries set 2 as well",
         3,
         {{0, 0x30a0000}, {1, 0x30a0000}},
         {{{0, 0}, {0, within}}, {{0, 1}, {0, within}}, {{0, 2}, {0, within}}},
         0,
         {"checkScannerByIndexPrefix 0 syncData", "checkScannerByIndexPrefix 1 syncData",
          "checkScannerByIndexPrefix 2 syncData", "checkLaserPlane 0 0", "checkLaserPlane 0 1", "checkLaserPlane 0 2",
          "checkDimension"},
         {20, 50, 65, 80, 100},
         "check 0 0 true true"},
        {"dimension failure fails the check",
         1,
         {},
         {{{0, 0}, {0, within}}, {{0, 1}, {0, within}}, {{0, 2}, {0, within}}},
         0x30a0001,
         {"checkScannerByIndexPrefix 0 syncData", "checkLaserPlane 0 0", "checkLaserPlane 0 1", "checkLaserPlane 0 2",
          "checkDimension"},
         {20, 50, 65, 80, 100},
         "check 0 0 false false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        SetUp();
        mgr->settings.crossDirectionThresholds.assign(7, 0.2);
        mgr->settings.parallelDirectionThresholds.assign(7, 0.3);
        // Image sets absent from this map pass, which is why an empty map means set 0 is accepted
        // at once.
        mgr->checkResults = c.precision;
        mgr->laserChecks = c.laser;
        mgr->checkDimensionResult = c.dimension;
        start(kLaserSerial, c.type);
        model->startWorkerThread();
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(computation(), c.calls);
        EXPECT_EQ(progress(), c.progress);
        model->uninit();
    }
}

// Every set fails, so all three are tried, although the type is 1; the laser scanner stops after
// two sets for that type. The dimension check still runs and passes, hence "false true".
TEST_F(ExecTest, OtherScannersCheckUpToThreeImageSets)
{
    mgr->checkResult = 0x30a0000;
    start(kPlainSerial, 1);
    model->startWorkerThread();
    EXPECT_EQ(result(), "check 0 0 false true");
    EXPECT_EQ(computation(), (std::vector<std::string>{"checkScannerByIndex 0", "checkScannerByIndex 1",
                                                "checkScannerByIndex 2", "checkDimension"}));
    EXPECT_TRUE(mgr->progressGiven());
}

// The results are handed out in order, one per attempt. {false, true} fails once, adds progress 70
// for the retry and ends in success; a second failure is final.
TEST_F(ExecTest, WriteBackIsTriedTwice)
{
    struct Case
    {
        std::vector<bool> writeBacks;
        int attempts;
        std::vector<int> progress;
        std::string result;
    };
    const Case cases[] = {
        {{true}, 1, {10, 30, 50}, "save true"},
        {{false, true}, 2, {10, 30, 50, 70}, "save true"},
        {{false, false}, 2, {10, 30, 50, 70}, "save false"},
    };
    for (const Case& c : cases) {
        model.reset();
        SetUp();
        start(kLaserSerial, 3);
        device.writeBackResults = c.writeBacks;
        const std::string expected = "writeBackDeviceParams " + work.pathStd() + " " + kLaserSerial;
        // start() clears the manager's calls but not the device's, so attempts are counted as a
        // difference.
        const int before = device.count("writeBackDeviceParams");
        // No camera in the test: the stream stop fails, the save goes on.
        model->stopStream();
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(progress(), c.progress);
        EXPECT_EQ(device.count("writeBackDeviceParams") - before, c.attempts);
        // The write-back gets the working folder and the serial, and no other device call follows
        // it.
        EXPECT_EQ(device.calls().back(), expected);
        model->uninit();
    }
}

TEST_F(ExecTest, AnExceptionInAWorkerEndsInItsFailureSignal)
{
    // Builds a hook that throws at one named call. The name is captured by value because the hook
    // outlives this lambda's parameter.
    const auto throwing = [](const std::string& name) {
        return [name](const std::string& call) {
            if (call == name)
                throw std::runtime_error("engine failure");
        };
    };

    start(kLaserSerial, 3);
    mgr->hook = throwing("calibrateScannerRGB");
    model->startCalibExec();
    // The error is 0 here, not the 0.25 that an ordinary failure reports.
    EXPECT_EQ(result(), "calib false 0");
    model->uninit();

    model.reset();
    SetUp();
    start(kLaserSerial, 1);
    mgr->hook = throwing("checkLaserPlane");
    model->startWorkerThread();
    // The exception skips the dimension check, so its flag is false too, unlike an ordinary laser
    // failure, which ends in "false true".
    EXPECT_EQ(result(), "check 0 0 false false");
    model->uninit();

    model.reset();
    SetUp();
    start(kLaserSerial, 3);
    ThrowingDevice broken;
    model->setCalibrationDevice(&broken);
    model->stopStream();
    EXPECT_EQ(result(), "save false");
    model->uninit();
}

// The check and save threads use the model to their end: teardown waits for
// them (the sanitizers report a use after free otherwise).
TEST_F(ExecTest, TeardownWaitsForTheCheckAndSaveThreads)
{
    start(kLaserSerial, 1);
    WorkerGate gate;
    mgr->hook = [&gate](const std::string& call) {
        if (call == "checkScannerByIndexPrefix")
            gate.waitHere();
    };
    // Atomic because the slot sets it on the worker while the test thread reads it.
    std::atomic<bool> ended{false};
    QObject::connect(
        model.get(), &CalibrationScannerModel::sigCheckEnd, model.get(), [&ended] { ended = true; },
        Qt::DirectConnection);
    model->startWorkerThread();
    ASSERT_TRUE(gate.waitEntered());
    // Opens the gate from another thread, as this one is about to block in uninit(). The 200 ms
    // let uninit() begin while the worker is still held; a teardown that did not wait would return
    // with ended still false.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.open();
    });
    model->uninit();
    EXPECT_TRUE(ended.load());
    // The thread uses gate by reference, so it has to finish before gate goes out of scope.
    opener.join();

    // Destroyed while the check runs.
    model.reset();
    SetUp();
    start(kLaserSerial, 1);
    WorkerGate second;
    mgr->hook = [&second](const std::string& call) {
        if (call == "checkScannerByIndexPrefix")
            second.waitHere();
    };
    model->startWorkerThread();
    ASSERT_TRUE(second.waitEntered());
    std::thread later([&second] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        second.open();
    });
    // Same scheme with the destructor in place of uninit(). The manager is still there afterwards,
    // so its record can show that checkDimension, the last step of a check, was reached.
    model.reset();
    later.join();
    // The worker got through the rest of the check on the living model.
    EXPECT_EQ(mgr->count("checkDimension"), 1);
}

TEST_F(ExecTest, ColourExposureIsAcceptedBetween150And220)
{
    // No signals are examined here, so initModel() is enough and start() is not needed.
    ASSERT_TRUE(initModel(kLaserSerial));
    // Without a camera nothing is adjusted; the accepted range still holds.
    for (const auto& c : std::vector<std::pair<int, bool>>{{149, false}, {150, true}, {220, true}, {221, false}}) {
        int brightness = c.first;
        // Both limits belong to the range: 150 and 220 are accepted, 149 and 221 refused. The
        // streamed value names the brightness that failed.
        EXPECT_EQ(model->adjustRGBExposure(brightness, 0), c.second) << c.first;
    }
}

} // namespace calibtest
