// The calibration manager on scripted engines: algorithm choice, the scale
// rule, the calculation lock, result codes, initConfig's folders and
// refusals, the algorithm file copies and the step plan reload.

#include "CalibLaser.h"
#include "CalibResultCodes.h"
#include "NLCalibrationMgr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nl::kCalibResultFailed;
using nl::kCalibResultOk;
using nl::kCalibResultAlternate;

// What both fake engines of one manager share: their answers and one log.
struct Script
{
    // Index 0 answers for the old engine and index 1 for the new one, matching the id given to
    // FakeState.
    int startResult[2] = {0, 0};
    int workDirResult = 0;
    bool frameValid[2] = {false, false};
    int frameResult = 0;
    // The answer of every calculation and check that returns a bool, whichever engine runs it.
    bool calcResult = true;
    int laserCode = 0;
    // Run by every calculation of the engine (e.g. the library writing its
    // results); throwInCalc makes the calculation throw after it.
    std::function<void()> duringCalc;
    bool throwInCalc = false;

    // Guards the log, which the lock tests fill from several threads. Tests that touch the log
    // directly do so while no other thread is running.
    std::mutex mutex;
    std::vector<std::string> log;
    // Scales and the step record the engine saw in its last frame check.
    float leftScale = 0, rightScale = 0, colourScale = 0;
    // Points to a record found through the host and is not owned here. It stays null until a step
    // frame check has found one.
    const nl::CalibMarkConfig* lastStep = nullptr;
    // Progress function the engine saw during the last locked call.
    std::function<void(int, int)>* progressSeen = nullptr;
    std::string dimensionFolder;

    // Blocking of calibrationSacnner, for the lock tests.
    bool blockCalibration = false;
    // A promise can be set only once, so one Script supports a single blocked calibration.
    std::promise<void> calibrationEntered;
    // Must hold a valid future before blockCalibration takes effect, because the engine waits on
    // it.
    std::shared_future<void> releaseCalibration;
    // Counts the threads inside calibrationSacnner at this moment; maxInside keeps the highest
    // count seen, which is 1 if the calls never overlap.
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};

    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
    }
    // Returns a copy, so a comparison works on a fixed state even if an engine adds lines
    // meanwhile.
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // Compares whole lines: "old:calibrate" does not count "old:calibrate crude".
    int count(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
};

// A scripted engine: each call that matters leaves a line with the prefix "old:" or "new:" in the
// shared log and returns what the Script says. The order of the lines shows which engine the
// manager asked, and when.
class FakeState : public nl::ICalibrationState
{
public:
    FakeState(nl::CalibrationStateHost& host, Script& script, int id)
        : m_host(host), m_script(script), m_id(id), m_name(id == 0 ? "old:" : "new:")
    {
    }

    // The three paths are ignored; only the laser flag is logged.
    int setWorkDir(const std::string&, const std::string&, const std::string&, bool laserFlag) override
    {
        m_script.add(m_name + "setWorkDir " + (laserFlag ? "1" : "0"));
        return m_script.workDirResult;
    }
    int startCalibration(const std::string& scanner, const std::string&, const std::string&) override
    {
        m_script.add(m_name + "start " + scanner);
        const int r = m_script.startResult[m_id];
        // The alternate code counts as a usable start, so the engine is ready after it as well as
        // after 0.
        m_ready = r == 0 || r == kCalibResultAlternate;
        return r;
    }
    void setReady(bool ready) override { m_ready = ready; }
    bool isReady() const override { return m_ready; }
    // Clears only the ready flag; the active flag and the state code stay as they are.
    void resetState() override
    {
        m_script.add(m_name + "reset");
        m_ready = false;
    }
    void setActive(bool active) override { m_active = active; }
    bool isActive() const override { return m_active; }
    int getStateCode() const override { return m_code; }
    void setStateCode(int code) override { m_code = code; }
    int isLaserSupported() const override { return 1; }
    int getTargetCircleInfo(std::vector<std::pair<int, int>>&) override { return kCalibResultFailed; }
    int setMeasurementValues(const std::vector<std::tuple<double, double, double>>& points) override
    {
        m_script.add(m_name + "points " + std::to_string(points.size()));
        return 0;
    }
    bool isFrameValid(const nl::CalibImageView&, const nl::CalibImageView&) override
    {
        m_script.add(m_name + "valid?");
        return m_script.frameValid[m_id];
    }

    // Besides logging, this call measures overlap: it counts itself in, runs the hooks, then
    // blocks or sleeps, and counts itself out before it answers.
    bool calibrationSacnner(int, bool crude, double& error) override
    {
        const int now = ++m_script.inside;
        int seen = m_script.maxInside.load();
        // Raises the maximum without a lock. If another thread changed it in between, the exchange
        // fails and reloads seen, and the loop ends once the stored maximum is at least now.
        while (now > seen && !m_script.maxInside.compare_exchange_weak(seen, now)) {
        }
        // Read from the host during the call, because the manager provides the function only for
        // the time of a locked call.
        m_script.progressSeen = m_host.progressFunction();
        m_script.add(m_name + "calibrate" + (crude ? " crude" : ""));
        runHooks();
        if (m_script.blockCalibration) {
            // Tells the test that the engine has been entered, and so that the manager holds its
            // lock, before waiting for the release.
            m_script.calibrationEntered.set_value();
            m_script.releaseCalibration.wait();
        } else {
            // A short stay inside makes an overlap of two threads likely to be seen if the lock
            // did not hold.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        --m_script.inside;
        // The error is written only on success, so a test can tell from an untouched value that
        // the calculation failed.
        if (m_script.calcResult)
            error = 0.25;
        return m_script.calcResult;
    }
    bool calibrationScannerIR(int, bool crude) override { return calc(crude ? "ir crude" : "ir"); }
    bool calibrationScannerRGB(int, double& error) override
    {
        if (m_script.calcResult)
            error = 1.5;
        return calc("rgb");
    }
    bool calibrateScannerLR(int) override { return calc("lr"); }
    bool calibrateTracker(int) override { return calc("tracker"); }
    bool checkScanner(int) override { return calc("check"); }
    bool checkScannerByIndex(int i, const std::string& prefix) override
    {
        return calc("check " + std::to_string(i) + " " + prefix);
    }
    bool checkScannerByIndex(int i) override { return calc("check " + std::to_string(i)); }
    bool checkTrackerHandeye(int) override { return calc("handeye"); }
    // Neither laser call goes through calc: no hooks run, no exception is thrown and the progress
    // function is not recorded.
    int calibrateLaserPlane(const std::string&, int, int d, int, const std::string&) override
    {
        m_script.add(m_name + "laser " + std::to_string(d));
        return m_script.laserCode;
    }
    int checkLaserPlane(int, int, const void*, std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>& r) override
    {
        // Seven results are filled in whatever the code is, so a test can see that the list
        // reaches the caller even with a nonzero code.
        r.resize(7);
        return m_script.laserCode;
    }
    bool checkDimension(const std::string& folder) override
    {
        m_script.dimensionFolder = folder;
        return calc("dimension");
    }
    int checkStepFrame(const nl::CalibImageView& l, const nl::CalibImageView& r, const nl::CalibImageView& c,
                       int kind, int step, nl::FrameCheckResult& result) override
    {
        m_script.leftScale = l.scale;
        m_script.rightScale = r.scale;
        m_script.colourScale = c.scale;
        // The lookup happens inside the frame check, so it shows which step plan is in force at
        // that moment, including one loaded by a callback just before.
        m_script.lastStep = m_host.findMarkConfig(m_host.deviceType(), kind, step);
        m_script.add(m_name + "frame");
        result.code = m_script.frameResult == 0 ? 0 : 10;
        return m_script.frameResult;
    }
    int checkTrackerFrame(const nl::CalibImageView&, const nl::CalibImageView&, const nl::CalibImageView&, int,
                          int, nl::FrameCheckResult&) override
    {
        m_script.add(m_name + "trackerFrame");
        return m_script.frameResult;
    }

private:
    // Shared path of the calculations other than calibrationSacnner. The line is logged before the
    // hooks run, so a calculation that throws has still left its trace.
    bool calc(const std::string& what)
    {
        m_script.progressSeen = m_host.progressFunction();
        m_script.add(m_name + what);
        runHooks();
        return m_script.calcResult;
    }
    void runHooks()
    {
        // The hook runs before the throw, so a test can have result files changed first and the
        // calculation fail afterwards.
        if (m_script.duringCalc)
            m_script.duringCalc();
        if (m_script.throwInCalc)
            throw std::runtime_error("solver failed");
    }

    // Both references are borrowed: the host is the manager that owns this engine, and the Script
    // belongs to the fixture.
    nl::CalibrationStateHost& m_host;
    Script& m_script;
    int m_id;
    std::string m_name;
    // Atomic because the lock tests call into one engine from several threads at once.
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_active{false};
    std::atomic<int> m_code{0};
};

// A serial of the model code (17 characters) with an optional suffix.
std::string serialOf(const std::string& code, const std::string& suffix = std::string())
{
    // 13 characters, the 3 of the code and a final "1" make 17: "0L1" gives NLX01234567890L11. A
    // suffix such as "/Near" follows these.
    return "NLX0123456789" + code + "1" + suffix;
}

// Holds a manager on two fake engines, a temporary folder for its files and the Script they share.
// A test sets the answers in m_script, calls the manager and compares the log.
class NLCalibrationMgrTest : public ::testing::Test
{
protected:
    NLCalibrationMgrTest() { makeManager(); }

    // A new manager on two new fake engines (old, new).
    void makeManager()
    {
        // The old manager goes first because it owns the engines that m_fakes points to. The list
        // must then be empty before the new manager is built, since its size gives the next engine
        // its id.
        m_mgr.reset();
        m_fakes.clear();
        // The factory runs once for each engine, the old one first: the list has size 0 then and
        // size 1 for the new one.
        m_mgr = std::make_unique<nl::NLCalibrationMgr>([this](nl::CalibrationStateHost& host) {
            auto fake = std::make_unique<FakeState>(host, m_script, static_cast<int>(m_fakes.size()));
            // Only a borrowed pointer is kept; ownership passes to the manager with the return.
            m_fakes.push_back(fake.get());
            return fake;
        });
    }

    // Only the path: the folder does not exist until a test creates it, which the tests for
    // refused serials rely on.
    std::string appDir() const { return m_dir.fileStd("app"); }
    std::string calibDir() const { return m_dir.fileStd("user/calibration"); }
    // The work directory of the settings' default.
    std::string workDir() const { return calibDir() + "/default"; }

    int init(const std::string& serial)
    {
        nl::CalibModelInfo info;
        info.firmwareVersion = "v9.9.99.0";
        // A fixed answer of 1 for each pair of versions, so the firmware version plays no part in
        // these tests.
        info.compareVersion = [](const std::string&, const std::string&) { return 1; };
        return m_mgr->initConfig(appDir(), calibDir(), serial, info, std::string());
    }

    // initConfig and startCalibration, callbacks registered, log emptied.
    void startWith(const std::string& serial, bool newAlgorithmCallback = true)
    {
        // A failed ASSERT in here returns from this helper only; the calling test goes on.
        ASSERT_EQ(init(serial), kCalibResultOk) << serial;
        m_mgr->setAlgorithmCallback([this](bool v) {
            m_script.add(std::string("cb alg ") + (v ? "1" : "0"));
            return true;
        });
        if (newAlgorithmCallback) {
            m_mgr->setNewAlgorithmCallback([this](bool v) {
                m_script.add(std::string("cb new ") + (v ? "1" : "0"));
                return true;
            });
        }
        ASSERT_EQ(m_mgr->startCalibration(), kCalibResultOk);
        // Drops the lines of initConfig and startCalibration, so a test sees only what its own
        // calls add.
        std::lock_guard<std::mutex> lock(m_script.mutex);
        m_script.log.clear();
    }

    int frame(int width = 1600)
    {
        // The image claims up to 1600 x 1200 pixels over a buffer of 16 bytes. This works because
        // the fake engines read the scale and no pixels; an engine that reads pixels needs a full
        // buffer.
        m_left = nl::CalibImage{m_pixels.data(), width, 1200, 1.0f};
        m_right = m_left;
        m_colour = m_left;
        nl::FrameCheckResult result;
        return m_mgr->checkFrame(&m_left, &m_right, &m_colour, 3, 0, result);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // manager and its engines are gone before the Script they refer to.
    nltest::TempDir m_dir;
    Script m_script;
    // Index 0 is the old engine, 1 the new one. The pointers are valid as long as the current
    // manager lives.
    std::vector<FakeState*> m_fakes;
    std::unique_ptr<nl::NLCalibrationMgr> m_mgr;
    std::vector<std::uint8_t> m_pixels = std::vector<std::uint8_t>(16, 0);
    nl::CalibImage m_left, m_right, m_colour;
};

// ---- algorithm choice ----------------------------------------------------

TEST_F(NLCalibrationMgrTest, AlgorithmChoiceMatrix)
{
    // One model with the answers of both engines, and what the first frame must do: the calls and
    // callbacks in their order, whether the choice is final, which engine is current and the board
    // code.
    struct Row
    {
        const char* what;
        std::string serial;
        bool oldValid, newValid, newCallback;
        std::vector<std::string> log; // of the first frame
        bool decided;
        bool newCurrent;
        int boardCode;
    };
    const std::vector<std::string> frameOld{"old:frame"}, frameNew{"new:frame"};
    // Some models decide by code alone and no engine is asked. The others ask the old engine, then
    // the new one, even if the old has accepted. With both accepting, "cb alg 0" is followed by
    // "cb alg 1" and the new engine checks the frame. Board code 13 appears only where the new
    // engine was chosen and a new-step callback is registered.
    const std::vector<Row> rows{
        {"0AB: old at once, no callback", serialOf("0AB"), true, true, true, {"old:frame"}, true, false, 0},
        {"0A3: old at once", serialOf("0A3"), false, true, true, {"old:frame"}, true, false, 0},
        {"1AB: new by code", serialOf("1AB"), false, false, true, {"cb alg 1", "cb new 1", "new:frame"}, true, true,
         13},
        {"1AB without new-step callback", serialOf("1AB"), false, false, false, {"cb alg 1", "new:frame"}, true, true,
         0},
        {"0L1: new by code", serialOf("0L1"), false, false, true, {"cb alg 1", "cb new 1", "new:frame"}, true, true,
         13},
        {"3L1: new by code", serialOf("3L1"), false, false, true, {"cb alg 1", "cb new 1", "new:frame"}, true, true,
         13},
        {"2M1 near: new by code", serialOf("2M1", "/Near"), false, false, true,
         {"cb alg 1", "cb new 1", "new:frame"}, true, true, 13},
        {"2M1 far: neither accepts", serialOf("2M1", "/Far"), false, false, true,
         {"old:valid?", "new:valid?", "old:frame"}, false, false, 0},
        {"2M1 far: old accepts", serialOf("2M1", "/Far"), true, false, true,
         {"old:valid?", "cb alg 0", "new:valid?", "old:frame"}, true, false, 0},
        {"2M1 far: new accepts", serialOf("2M1", "/Far"), false, true, true,
         {"old:valid?", "new:valid?", "cb alg 1", "cb new 1", "new:frame"}, true, true, 13},
        {"2M1 far: both accept, new wins", serialOf("2M1", "/Far"), true, true, true,
         {"old:valid?", "cb alg 0", "new:valid?", "cb alg 1", "cb new 1", "new:frame"}, true, true, 13},
        {"0A8: both accept without new-step callback", serialOf("0A8"), true, true, false,
         {"old:valid?", "cb alg 0", "new:valid?", "cb alg 1", "new:frame"}, true, true, 0},
        {"0A8: old accepts", serialOf("0A8"), true, false, true, {"old:valid?", "cb alg 0", "new:valid?", "old:frame"},
         true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_script.log.clear();
        // The answers apply to the first frame below; initConfig and startCalibration do not ask
        // for them.
        m_script.frameValid[0] = row.oldValid;
        m_script.frameValid[1] = row.newValid;
        // A new manager for each row starts without the callbacks and the choice of the row
        // before.
        makeManager();
        startWith(row.serial, row.newCallback);
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(m_script.lines(), row.log);
        EXPECT_EQ(m_mgr->isAlgorithmDecided(), row.decided);
        EXPECT_EQ(m_mgr->getBoardCode(), row.boardCode);
        EXPECT_EQ(m_mgr->boardCodeOverride(), row.boardCode);

        // A later frame asks no engine again once the choice is made, and
        // keeps the current engine.
        m_script.log.clear();
        // With the choice open, as for 2M1 far with no engine accepting, the question is put again
        // for this frame.
        frame();
        const std::vector<std::string> second = m_script.lines();
        if (row.decided)
            EXPECT_EQ(second, row.newCurrent ? frameNew : frameOld);
        else
            EXPECT_EQ(m_script.count("old:valid?"), 1);
    }
}

TEST_F(NLCalibrationMgrTest, StartClearsTheChoiceButKeepsBoardCode13)
{
    // For this model the first frame picks the new engine by code and, through the new-step
    // callback, sets board code 13.
    startWith(serialOf("1AB"));
    frame();
    ASSERT_EQ(m_mgr->getBoardCode(), 13);
    ASSERT_EQ(m_mgr->startCalibration(), kCalibResultOk);
    EXPECT_FALSE(m_mgr->isAlgorithmDecided());
    // Before the next choice the old engine is current again.
    EXPECT_EQ(m_mgr->getBoardCode(), 0);
    // The override outlives the restart, while getBoardCode answers for the current engine. The
    // two values differ until a frame chooses the new engine again.
    EXPECT_EQ(m_mgr->boardCodeOverride(), 13);
}

// The board's points reach the engine a later frame chooses, too: the run
// hands them over before its first frame.
TEST_F(NLCalibrationMgrTest, BoardPointsReachBothEngines)
{
    // No frame has been checked yet, so the choice is still open when the points arrive.
    startWith(serialOf("0L1"));
    m_script.log.clear();
    const std::vector<std::tuple<double, double, double>> points(144, {1.0, 2.0, 0.0});
    EXPECT_EQ(m_mgr->setMeasurementValues(points), kCalibResultOk);
    // Each engine must get the points exactly once, with all 144 of them.
    EXPECT_EQ(m_script.count("old:points 144"), 1);
    EXPECT_EQ(m_script.count("new:points 144"), 1);
}

// The run's new-step callback reloads the plans from inside the frame check:
// the engine's step lookup then sees the new plan.
TEST_F(NLCalibrationMgrTest, NewStepCallbackReloadsPlansBeforeTheFrameCheck)
{
    const QString folder = QString::fromStdString(appDir() + "/config/calibration/stepInfo/newConfig/HighResolution");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A plan with a single step and the height 321, so that both its length and its height tell it
    // from the plan loaded by initConfig.
    ASSERT_TRUE(nltest::writeAll(folder + "/tovan.json",
                                 "[{\"0_step_name\": \"only\", \"1_index\": 0, \"2_height\": 321}]"));
    // init and not startWith, because startWith would register callbacks that only log.
    ASSERT_EQ(init(serialOf("0L1")), kCalibResultOk);
    // loadNewStepConfig returns false even after reading the plan, so this callback answers false.
    // The board code must become 13 all the same.
    m_mgr->setNewAlgorithmCallback([this](bool) { return m_mgr->loadNewStepConfig(appDir()); });
    ASSERT_EQ(m_mgr->startCalibration(), kCalibResultOk);
    nl::CalibStepPlan before;
    ASSERT_EQ(m_mgr->getMarkConfigs(16, 3, before), kCalibResultOk);
    // More than one step at first, or the single step found afterwards would not prove a reload.
    ASSERT_GT(before.size(), 1u);

    frame();
    EXPECT_EQ(m_mgr->getBoardCode(), 13);
    // ASSERT, because the next line reads through the pointer.
    ASSERT_NE(m_script.lastStep, nullptr);
    EXPECT_EQ(m_script.lastStep->height, 321);
    nl::CalibStepPlan after;
    ASSERT_EQ(m_mgr->getMarkConfigs(16, 3, after), kCalibResultOk);
    EXPECT_EQ(after.size(), 1u);
}

// ---- scale rule ------------------------------------------------------------

TEST_F(NLCalibrationMgrTest, HalfScaleForWideFramesOfTypes9_10_13)
{
    // A model, a frame width and the scale that the left and right images must reach the engine
    // with.
    struct Row
    {
        std::string serial;
        int width;
        float scale;
    };
    // The half scale needs both one of the device types 9, 10 and 13 and a width of exactly 1600:
    // for the same model, 1280 and 1601 keep 1.0. The choice of algorithm does not matter, as both
    // rows of type 9 show.
    const std::vector<Row> rows{
        {serialOf("0AB"), 1600, 0.5f},          // 9
        {serialOf("1AB"), 1600, 0.5f},          // 9, new algorithm
        {serialOf("2M1", "/Near"), 1600, 0.5f}, // 10
        {serialOf("1H4"), 1600, 0.5f},          // 13
        {serialOf("1H4"), 1280, 1.0f},
        {serialOf("1H4"), 1601, 1.0f},
        {serialOf("2M1", "/Far"), 1600, 1.0f},  // 11
        {serialOf("2A5"), 1600, 1.0f},          // 14
        {serialOf("0L1"), 1600, 1.0f},          // 16
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serial + " " + std::to_string(row.width));
        startWith(row.serial);
        frame(row.width);
        EXPECT_EQ(m_script.leftScale, row.scale);
        EXPECT_EQ(m_script.rightScale, row.scale);
        // The colour image keeps 1.0 although it is as wide as the other two.
        EXPECT_EQ(m_script.colourScale, 1.0f);
        // The caller's records carry the scale too.
        EXPECT_EQ(m_left.scale, row.scale);
        EXPECT_EQ(m_right.scale, row.scale);
    }
}

TEST_F(NLCalibrationMgrTest, FrameCheckWithoutImagesReachesTheEngineAsEmptyViews)
{
    startWith(serialOf("1H4"));
    nl::FrameCheckResult result;
    // The engine is set to fail, so the result has to come from there; the log line below confirms
    // that the manager did not turn the call away by itself.
    m_script.frameResult = kCalibResultFailed;
    EXPECT_EQ(m_mgr->checkFrame(nullptr, nullptr, nullptr, 3, 0, result), kCalibResultFailed);
    EXPECT_EQ(m_script.count("old:frame"), 1);
}

// ---- lock ------------------------------------------------------------------

TEST_F(NLCalibrationMgrTest, LockedCallsRunOneAtATimeFrameChecksDoNotWait)
{
    // This model uses the old engine at once, so the log lines to look for start with "old:".
    startWith(serialOf("0A3"));
    m_script.blockCalibration = true;
    std::promise<void> release;
    // The engine waits on this future, so it has to be in place before the first call starts.
    m_script.releaseCalibration = release.get_future().share();
    std::function<void(int, int)> progress = [](int, int) {};

    double error = 0;
    auto first = std::async(std::launch::async, [&] { return m_mgr->calibrateScanner(3, &progress, error, false); });
    // Waiting for the engine's signal, and not for some time to pass, makes sure that the first
    // call holds the lock before the second one starts. The limit of ten seconds turns a call that
    // never arrives into a failure.
    ASSERT_EQ(m_script.calibrationEntered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(m_script.progressSeen, &progress);
    EXPECT_EQ(m_mgr->progressFunction(), &progress);

    // A check waits for the lock...
    auto second = std::async(std::launch::async, [&] { return m_mgr->checkScanner(2, nullptr); });
    // Still waiting after 100 ms, and the log shows that the engine has not been entered for the
    // check.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(m_script.count("old:check"), 0);
    // ... while frame checks, laser calls and queries go on.
    auto frames = std::async(std::launch::async, [&] {
        // One small image serves as left, right and colour, since the fake engine reads no pixels.
        nl::CalibImage view{m_pixels.data(), 4, 1, 1.0f};
        nl::FrameCheckResult result;
        m_mgr->checkFrame(&view, &view, &view, 3, 0, result);
        m_mgr->calibrateLaserPlane("s", 3, 0, 7, "data");
        return m_mgr->getBoardCode();
    });
    // These calls finish while the first calibration is still blocked, so none of them can be
    // waiting for its lock.
    EXPECT_EQ(frames.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // Lets the first call return and give up the lock, after which the waiting check runs.
    release.set_value();
    EXPECT_EQ(first.get(), kCalibResultOk);
    EXPECT_EQ(second.get(), kCalibResultOk);
    EXPECT_EQ(error, 0.25);
    // The progress function is taken back after a locked call, so the manager keeps no pointer to
    // an object of the caller.
    EXPECT_EQ(m_mgr->progressFunction(), nullptr);
}

TEST_F(NLCalibrationMgrTest, TwoThreadsOfLockedCallsNeverOverlap)
{
    startWith(serialOf("0A3"));
    // One error variable for each thread, because the engine writes to it and a shared one would
    // be a data race in the test itself.
    double e1 = 0, e2 = 0;
    auto run = [&](double& e) {
        for (int i = 0; i < 20; ++i)
            m_mgr->calibrateScanner(1, nullptr, e, i % 2 == 0);
    };
    std::thread a(run, std::ref(e1));
    std::thread b(run, std::ref(e2));
    a.join();
    b.join();
    // Each thread makes 20 calls and every second one is crude, which leaves 10 plain ones each.
    // The exact match of count gives 20 for both together.
    EXPECT_EQ(m_script.count("old:calibrate"), 20);
    EXPECT_EQ(m_script.maxInside.load(), 1);
}

TEST_F(NLCalibrationMgrTest, ProgressFunctionIsHandedOnOnlyWhenItHoldsATarget)
{
    startWith(serialOf("0A3"));
    // The pointer to this object is not null, but calling it would throw std::bad_function_call.
    // The manager must therefore pass on null to the engine.
    std::function<void(int, int)> empty;
    std::function<void(int, int)> full = [](int, int) {};
    double error = 0;
    using Call = std::function<int(std::function<void(int, int)>*)>;
    const std::vector<Call> calls{
        [&](auto* p) { return m_mgr->calibrateScannerRGB(1, p, error, false); },
        [&](auto* p) { return m_mgr->calibrateScannerIR(1, p, error, false); },
        [&](auto* p) { return m_mgr->calibrateScanner(1, p, error, false); },
        [&](auto* p) { return m_mgr->checkScannerByIndexPrefix(0, p, nullptr, nullptr, "syncData"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // The full function goes first, so that a pointer left over from it would show up in the
        // call with the empty one.
        calls[i](&full);
        EXPECT_EQ(m_script.progressSeen, &full);
        calls[i](&empty);
        EXPECT_EQ(m_script.progressSeen, nullptr);
        EXPECT_EQ(m_mgr->progressFunction(), nullptr);
    }
}

// ---- result mapping ----------------------------------------------------------

TEST_F(NLCalibrationMgrTest, CalculationResultsMapToCodes)
{
    startWith(serialOf("0A3"));
    double error = -1;
    // One call with its log line and the codes expected when the engine's calculation passes and
    // when it fails.
    struct Row
    {
        const char* what;
        std::function<int()> call;
        const char* logLine;
        int passed, failed;
    };
    // A failed calculation gives the general failure code except in the last three rows: the
    // dimension check gives the alternate code, the tracker calibration fails even when the engine
    // passed, and the hand-eye check gives 0 even when it did not.
    const std::vector<Row> rows{
        {"rgb", [&] { return m_mgr->calibrateScannerRGB(2, nullptr, error, true); }, "old:rgb", 0, kCalibResultFailed},
        {"ir", [&] { return m_mgr->calibrateScannerIR(2, nullptr, error, false); }, "old:ir", 0, kCalibResultFailed},
        {"ir crude", [&] { return m_mgr->calibrateScannerIR(2, nullptr, error, true); }, "old:ir crude", 0,
         kCalibResultFailed},
        {"scanner crude", [&] { return m_mgr->calibrateScanner(2, nullptr, error, true); }, "old:calibrate crude", 0,
         kCalibResultFailed},
        {"lr", [&] { return m_mgr->calibrateScannerLR(2, nullptr); }, "old:lr", 0, kCalibResultFailed},
        {"check", [&] { return m_mgr->checkScanner(2, nullptr); }, "old:check", 0, kCalibResultFailed},
        {"check by prefix", [&] { return m_mgr->checkScannerByIndexPrefix(1, nullptr, nullptr, nullptr, "syncData"); },
         "old:check 1 syncData", 0, kCalibResultFailed},
        {"check by index", [&] { return m_mgr->checkScannerByIndex(2, nullptr, nullptr, nullptr); }, "old:check 2", 0,
         kCalibResultFailed},
        {"dimension", [&] { return m_mgr->checkDimension(); }, "old:dimension", 0, kCalibResultAlternate},
        {"tracker: always failed", [&] { return m_mgr->calibrateTracker(0, nullptr); }, "old:tracker",
         kCalibResultFailed, kCalibResultFailed},
        {"hand-eye: always 0", [&] { return m_mgr->checkTrackerHandeye(0, nullptr); }, "old:handeye", 0, 0},
    };
    for (const bool engine : {true, false}) {
        m_script.calcResult = engine;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (engine ? " passed" : " failed"));
            // The log grows over all rows and both rounds, so the test compares the count before
            // and after the call: the engine must be called exactly once.
            const int before = m_script.count(row.logLine);
            EXPECT_EQ(row.call(), engine ? row.passed : row.failed);
            EXPECT_EQ(m_script.count(row.logLine), before + 1);
        }
    }
    // The folder lies below the capture folder of the serial and is handed over with a closing
    // slash.
    EXPECT_EQ(m_script.dimensionFolder, workDir() + "/" + serialOf("0A3") + "/check/");

    // The error is written by the engine only when the calculation ran.
    m_script.calcResult = true;
    error = -1;
    m_mgr->calibrateScanner(2, nullptr, error, false);
    EXPECT_EQ(error, 0.25);
    error = -1;
    // The engine's infrared calibration has no error parameter, so the caller's value stays at -1
    // even on success.
    m_mgr->calibrateScannerIR(2, nullptr, error, false);
    EXPECT_EQ(error, -1);
    m_script.calcResult = false;
    m_mgr->calibrateScannerRGB(2, nullptr, error, false);
    EXPECT_EQ(error, -1);

    // Laser codes and frame results pass through.
    m_script.laserCode = 6;
    // 6 is neither 0 nor one of the named result codes used here, so it shows that a laser code is
    // passed on unmapped.
    EXPECT_EQ(m_mgr->calibrateLaserPlane(serialOf("0A3"), 5, 2, 7, "data"), 6);
    std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> results;
    EXPECT_EQ(m_mgr->checkLaserPlane(0, 1, nullptr, &results), 6);
    EXPECT_EQ(results.size(), 7u);
    // A caller that wants only the code may pass null for the list.
    EXPECT_EQ(m_mgr->checkLaserPlane(0, 1, nullptr, nullptr), 6);
    m_script.frameResult = kCalibResultFailed;
    nl::FrameCheckResult result;
    EXPECT_EQ(m_mgr->checkTrackerFrame(&m_left, &m_right, &m_colour, 0, 0, result), kCalibResultFailed);
}

TEST_F(NLCalibrationMgrTest, StartCalibrationResultsAndCallbacks)
{
    // The answers of both engines, the code the manager makes of them and the exact order of
    // starts and callbacks.
    struct Row
    {
        int oldResult, newResult, expected;
        std::vector<std::string> log;
    };
    const std::string s = workDir() + "/" + serialOf("0A3");
    // The old engine starts first, and "cb alg 1" comes before the start of the new one, so the
    // callback can put the new algorithm's files in place. "cb alg 0" switches back after it. A
    // failing engine ends the sequence at once: with 7 from the new engine the code is 7 and no
    // callback follows. If both are usable, the new engine's code is returned.
    const std::vector<Row> rows{
        {0, 0, 0, {"old:start " + s, "cb alg 1", "new:start " + s, "cb alg 0"}},
        {kCalibResultAlternate, 0, 0, {"old:start " + s, "cb alg 1", "new:start " + s, "cb alg 0"}},
        {0, kCalibResultAlternate, kCalibResultAlternate, {"old:start " + s, "cb alg 1", "new:start " + s, "cb alg 0"}},
        {kCalibResultAlternate, kCalibResultAlternate, kCalibResultAlternate,
         {"old:start " + s, "cb alg 1", "new:start " + s, "cb alg 0"}},
        {kCalibResultFailed, 0, kCalibResultFailed, {"old:start " + s}},
        {0, kCalibResultFailed, kCalibResultFailed, {"old:start " + s, "cb alg 1", "new:start " + s}},
        {0, 7, 7, {"old:start " + s, "cb alg 1", "new:start " + s}},
    };
    ASSERT_EQ(init(serialOf("0A3")), kCalibResultOk);
    // The callback answers false here, yet the results and the order are the same: its answer does
    // not stop the start.
    m_mgr->setAlgorithmCallback([this](bool v) {
        m_script.add(std::string("cb alg ") + (v ? "1" : "0"));
        return false;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.oldResult) + " " + std::to_string(row.newResult));
        m_script.log.clear();
        m_script.startResult[0] = row.oldResult;
        m_script.startResult[1] = row.newResult;
        EXPECT_EQ(m_mgr->startCalibration(), row.expected);
        EXPECT_EQ(m_script.lines(), row.log);
    }
}

TEST_F(NLCalibrationMgrTest, SetWorkInfoTurnsEveryEngineFailureIntoFailure)
{
    startWith(serialOf("1AB"));
    frame(); // new engine current
    struct Row
    {
        int engine, expected;
        bool ready;
    };
    // Engine answer, expected code and ready flag. The alternate code is accepted by
    // startCalibration but counts as a failure here, and any failure takes the ready flag away.
    for (const Row& row : std::vector<Row>{{0, 0, true},
                                           {kCalibResultAlternate, kCalibResultFailed, false},
                                           {kCalibResultFailed, kCalibResultFailed, false}}) {
        SCOPED_TRACE(row.engine);
        m_script.log.clear();
        m_script.workDirResult = row.engine;
        EXPECT_EQ(m_mgr->setWorkInfo(1), row.expected);
        // Only the current engine is called, unlike in startCalibration, which starts both.
        EXPECT_EQ(m_script.lines(), std::vector<std::string>{"new:setWorkDir 1"});
        EXPECT_EQ(m_fakes[1]->isReady(), row.ready);
    }
    m_script.workDirResult = 0;
    m_mgr->setWorkInfo(0);
    EXPECT_EQ(m_script.lines().back(), "new:setWorkDir 0");
}

// ---- initConfig ----------------------------------------------------------------

TEST_F(NLCalibrationMgrTest, InitConfigTwiceGivesTheSameStateAndCreatesCaptureFolders)
{
    // This model is of device type 16, the one with laser plane folders.
    const std::string serial = serialOf("0L1");
    ASSERT_EQ(init(serial), kCalibResultOk);
    nl::CalibSettings first;
    m_mgr->getCalibConfig(first);
    nl::CalibStepPlan firstPlan;
    ASSERT_EQ(m_mgr->getMarkConfigs(16, 3, firstPlan), kCalibResultOk);
    const std::string firstPath = m_mgr->getConfigPath();

    ASSERT_EQ(init(serial), kCalibResultOk);
    nl::CalibSettings second;
    m_mgr->getCalibConfig(second);
    nl::CalibStepPlan secondPlan;
    ASSERT_EQ(m_mgr->getMarkConfigs(16, 3, secondPlan), kCalibResultOk);

    // Still seven values after the second initConfig: the lists are replaced and not extended,
    // which would give fourteen.
    EXPECT_EQ(second.crossDirectionThresholds.size(), 7u);
    EXPECT_EQ(second.parallelDirectionThresholds.size(), 7u);
    EXPECT_EQ(second.crossDirectionThresholds, first.crossDirectionThresholds);
    EXPECT_EQ(second.WorkDir, first.WorkDir);
    EXPECT_EQ(second.frameWidth, first.frameWidth);
    // The step plan is rebuilt as well, without steps of the first call left in it.
    EXPECT_EQ(secondPlan, firstPlan);
    EXPECT_EQ(m_mgr->getConfigPath(), firstPath);
    EXPECT_EQ(firstPath, calibDir() + "/NaloCalibration_highReso_0L1.ini");
    EXPECT_EQ(m_mgr->isHighResolution(), 1);
    EXPECT_EQ(m_mgr->deviceType(), 16);
    // Each initConfig resets each engine once, which makes two lines after two calls.
    EXPECT_EQ(m_script.count("old:reset"), 2);
    EXPECT_EQ(m_script.count("new:reset"), 2);

    const std::string s = first.WorkDir + "/" + serial;
    // The capture folders of the serial, with an image and a check folder for each of the three
    // laser distances D0 to D2.
    for (const char* sub : {"/image", "/check", "/laserPlane/imgD0", "/laserPlane/imgD1", "/laserPlane/imgD2",
                            "/laserPlane/chkD0", "/laserPlane/chkD1", "/laserPlane/chkD2", "/camparam",
                            "/currentparam", "/config"})
        EXPECT_TRUE(QFileInfo(QString::fromStdString(s + sub)).isDir()) << sub;
}

TEST_F(NLCalibrationMgrTest, CaptureFoldersOfOtherTypesHaveNoLaserFolders)
{
    // A model of device type 5, for which the laser plane folders must not be made.
    const std::string serial = serialOf("0A8");
    ASSERT_EQ(init(serial), kCalibResultOk);
    const std::string s = workDir() + "/" + serial;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(s + "/image")).isDir());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(s + "/check")).isDir());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(s + "/laserPlane")));
}

TEST_F(NLCalibrationMgrTest, RefusedSerialCreatesNothing)
{
    // The serial becomes part of folder names, so anything but 17 plain characters with an
    // optional "/Near" or "/Far" is refused. The path pieces in the third entry would otherwise
    // lead out of the work directory. The last entry has the right form and fails on its model
    // code.
    const std::vector<std::string> serials{
        "",
        "NLX0123456789L1",                  // 16 characters
        "NLX01234567890L11/../../evil",     // path pieces
        "NLX01234567890L11/Near/x",
        "NLX01234567890L11/Middle",
        "NLX01234567890L1 1",
        "NLX01234567890L1.1",
        std::string(33, 'A'),
        "NLX0123456789ZZZ1",                // no known model
    };
    for (const std::string& serial : serials) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(init(serial), kCalibResultFailed);
        // The device type that stands for no known model after a refusal.
        EXPECT_EQ(m_mgr->deviceType(), 17);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(calibDir())));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(appDir())));
        // Nothing that names folders runs after a refusal.
        EXPECT_EQ(m_mgr->startCalibration(), kCalibResultFailed);
        EXPECT_EQ(m_mgr->setWorkInfo(0), kCalibResultFailed);
        // The engines may be reset by the refused call, but no start and no work directory may
        // reach them.
        for (const std::string& line : m_script.lines())
            EXPECT_TRUE(line == "old:reset" || line == "new:reset") << line;
    }
    // Looks at the whole temporary folder, so a folder created in some other place below it is
    // found too.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(NLCalibrationMgrTest, TrackerSerialOfType6SetsTheTrackerFlagUntilReset)
{
    nl::CalibModelInfo info;
    info.compareVersion = [](const std::string&, const std::string&) { return 1; };
    // The last argument is the serial of the tracker; the scanner's own model is the same in both
    // calls, so the flag depends on the tracker serial alone.
    ASSERT_EQ(m_mgr->initConfig(appDir(), calibDir(), serialOf("0A3"), info, serialOf("0K0")), kCalibResultOk);
    EXPECT_TRUE(m_mgr->hasTracker());
    m_mgr->resetState();
    EXPECT_FALSE(m_mgr->hasTracker());
    // A valid serial of another model in the tracker's place does not set the flag.
    ASSERT_EQ(m_mgr->initConfig(appDir(), calibDir(), serialOf("0A3"), info, serialOf("0A8")), kCalibResultOk);
    EXPECT_FALSE(m_mgr->hasTracker());
}

TEST_F(NLCalibrationMgrTest, GetMarkConfigsReadsTheManagersOwnType)
{
    ASSERT_EQ(init(serialOf("0L1")), kCalibResultOk);
    nl::CalibStepPlan plan;
    // Asks for type 5 while the manager is of type 16. The type argument has no effect: the plan
    // of the manager's own type with its 15 steps comes back.
    ASSERT_EQ(m_mgr->getMarkConfigs(5, 3, plan), kCalibResultOk);
    EXPECT_EQ(plan.size(), 15u);
    EXPECT_EQ(m_mgr->getMarkConfigs(16, 4, plan), kCalibResultFailed);
    // A refused kind leaves the caller's plan as it was, so the result code has to be checked.
    EXPECT_EQ(plan.size(), 15u);
    EXPECT_EQ(m_mgr->getMarkConfigs(16, -1, plan), kCalibResultFailed);
}

// ---- results of a calibration that does not pass ----------------------------------

// Every file below folder (relative path -> bytes).
std::map<std::string, QByteArray> treeOf(const std::string& folder)
{
    std::map<std::string, QByteArray> files;
    const QString root = QString::fromStdString(folder);
    // Includes hidden files and all subfolders. Folders themselves are not listed, so two trees
    // that differ only in an empty folder compare equal.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the folder, so two states can be compared with ==, covering names
        // and bytes.
        files[QDir(root).relativeFilePath(path).toStdString()] = nltest::readAll(path);
    }
    return files;
}

// Starts each test with a set of earlier results on disk and a calculation that rewrites them, so
// the tests can check whether the manager restores the old set or keeps the new one.
class NLCalibrationMgrResultsTest : public NLCalibrationMgrTest
{
protected:
    void SetUp() override
    {
        startWith(serialOf("0L1"));
        m_camparam = workDir() + "/" + serialOf("0L1") + "/camparam";
        const QString c = QString::fromStdString(m_camparam);
        ASSERT_TRUE(QDir().mkpath(c + "/camparamLR"));
        ASSERT_TRUE(nltest::writeAll(c + "/Pl.bin", QByteArray(300, '\x11')));
        ASSERT_TRUE(nltest::writeAll(c + "/camparam.yaml", "lastTime: \"20260101120000\"\n"));
        ASSERT_TRUE(nltest::writeAll(c + "/camparamLR/P.bin", QByteArray(196, '\x22')));
        // Taken before any calculation runs; this is the state a failed calibration has to
        // restore.
        m_before = treeOf(m_camparam);
        // What the library does on a successful solve: a new set.
        m_script.duringCalc = [c] {
            // The hook changes one file, adds one and removes one. Undoing all three takes more
            // than copying the old files back over the new ones.
            nltest::writeAll(c + "/Pl.bin", QByteArray(300, '\x33'));
            nltest::writeAll(c + "/tovanExtra.bin", "planes");
            QFile::remove(c + "/camparamLR/P.bin");
        };
    }

    void expectNoCopiesLeft()
    {
        // The working names beside the results folder: the kept copy, its unfinished form and the
        // refused results. None may remain once a call has ended.
        for (const char* suffix : {".keep", ".keep.tmp", ".refused"})
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_camparam + suffix))) << suffix;
    }

    std::string m_camparam;
    std::map<std::string, QByteArray> m_before;
};

TEST_F(NLCalibrationMgrResultsTest, FailedCalibrationsLeaveTheResultsByteIdentical)
{
    double error = 0;
    std::function<void(int, int)> progress = [](int, int) {};
    // All the calibrations that guard their results, the infrared one in both its crude and its
    // full form.
    const std::vector<std::function<int()>> calls{
        [&] { return m_mgr->calibrateScannerIR(6, &progress, error, true); },
        [&] { return m_mgr->calibrateScannerIR(15, &progress, error, false); },
        [&] { return m_mgr->calibrateScannerRGB(15, &progress, error, false); },
        [&] { return m_mgr->calibrateScanner(15, &progress, error, false); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // Both switches are set again in each round, since the part below leaves throwInCalc on.
        m_script.calcResult = false;
        m_script.throwInCalc = false;
        EXPECT_EQ(calls[i](), kCalibResultFailed);
        EXPECT_EQ(treeOf(m_camparam), m_before);
        expectNoCopiesLeft();
        // An exception out of the engine: the same.
        m_script.throwInCalc = true;
        // The exception does not leave the manager but becomes the failure code. It is thrown
        // after the hook has changed the files, so there is something to put back.
        EXPECT_EQ(calls[i](), kCalibResultFailed);
        EXPECT_EQ(treeOf(m_camparam), m_before);
        expectNoCopiesLeft();
    }
}

TEST_F(NLCalibrationMgrResultsTest, PassedCalibrationKeepsTheNewResults)
{
    double error = 0;
    EXPECT_EQ(m_mgr->calibrateScannerIR(15, nullptr, error, false), kCalibResultOk);
    const auto after = treeOf(m_camparam);
    EXPECT_EQ(after.at("Pl.bin"), QByteArray(300, '\x33'));
    // The file removed by the calculation stays away: the old set is not merged into the new one.
    EXPECT_EQ(after.count("camparamLR/P.bin"), 0u);
    EXPECT_EQ(after.at("tovanExtra.bin"), "planes");
    expectNoCopiesLeft();
}

TEST_F(NLCalibrationMgrResultsTest, ChecksAndLaserCallsKeepNoCopy)
{
    // Replaces the hook of the fixture. It looks for the copy during the calculation, as
    // afterwards it might have been removed already.
    m_script.duringCalc = [this] {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_camparam + ".keep")));
    };
    m_script.calcResult = false;
    m_mgr->checkScannerByIndexPrefix(0, nullptr, nullptr, nullptr, "syncData");
    m_mgr->checkDimension();
    // The left-right calibration belongs to this group: it runs without a copy of the results
    // although it calculates.
    m_mgr->calibrateScannerLR(3, nullptr);
}

// A process ended while a calibration ran leaves the copy beside the
// results; the next initConfig puts the results of before back.
TEST_F(NLCalibrationMgrResultsTest, InitConfigPutsBackTheResultsOfAnInterruptedCalibration)
{
    const QString c = QString::fromStdString(m_camparam);
    // The state after an interruption is built by hand: a complete copy under ".keep" and new
    // results in the folder itself.
    ASSERT_TRUE(QDir().mkpath(c + ".keep"));
    for (const auto& [name, bytes] : m_before) {
        // The copy has subfolders such as camparamLR, which must exist before the file can be
        // written.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c + ".keep/" + QString::fromStdString(name)).path()));
        ASSERT_TRUE(nltest::writeAll(c + ".keep/" + QString::fromStdString(name), bytes));
    }
    // An unfinished copy lies there too. It must be removed and not taken for the results.
    ASSERT_TRUE(QDir().mkpath(c + ".keep.tmp"));
    // Runs the hook directly, without the manager, so that nothing restores the files before
    // initConfig does.
    m_script.duringCalc();
    ASSERT_NE(treeOf(m_camparam), m_before);

    ASSERT_EQ(init(serialOf("0L1")), kCalibResultOk);
    EXPECT_EQ(treeOf(m_camparam), m_before);
    expectNoCopiesLeft();
}

// ---- algorithm files and step plans ---------------------------------------------

TEST_F(NLCalibrationMgrTest, CopyAlgorithmConfigCopiesBothFilesAndStopsAtTheFirstMissing)
{
    // Each source file gets its own text, so the content of a target file tells which folder it
    // came from.
    const QString models = QString::fromStdString(appDir() + "/config/calibration");
    ASSERT_TRUE(QDir().mkpath(models + "/0L1/newcalib"));
    ASSERT_TRUE(QDir().mkpath(models + "/0A8"));
    ASSERT_TRUE(nltest::writeAll(models + "/0L1/calibration.json", "old calibration"));
    ASSERT_TRUE(nltest::writeAll(models + "/0L1/algo.json", "old algo"));
    ASSERT_TRUE(nltest::writeAll(models + "/0L1/newcalib/calibration.json", "new calibration"));
    ASSERT_TRUE(nltest::writeAll(models + "/0L1/newcalib/algo.json", "new algo"));
    ASSERT_TRUE(nltest::writeAll(models + "/0A8/algo.json", "0A8 algo"));
    const std::string serial = serialOf("0L1");
    ASSERT_EQ(init(serial), kCalibResultOk);
    const QString target = QString::fromStdString(workDir() + "/" + serial + "/config");

    // With true the files come from the newcalib folder below the model's folder, with false from
    // the model's folder itself. Files already in the target are overwritten.
    EXPECT_TRUE(m_mgr->copyAlgorithmConfig(16, appDir(), serial, true));
    EXPECT_EQ(nltest::readAll(target + "/calibration.json"), "new calibration");
    EXPECT_EQ(nltest::readAll(target + "/algo.json"), "new algo");
    EXPECT_TRUE(m_mgr->copyAlgorithmConfig(16, appDir(), serial, false));
    EXPECT_EQ(nltest::readAll(target + "/calibration.json"), "old calibration");
    EXPECT_EQ(nltest::readAll(target + "/algo.json"), "old algo");

    // The given type's folder (0A8), not the manager's: calibration.json is
    // missing there, so nothing is copied.
    EXPECT_FALSE(m_mgr->copyAlgorithmConfig(5, appDir(), serial, false));
    // calibration.json is tried first, and its absence ends the call before the existing algo.json
    // of 0A8 is looked at.
    EXPECT_EQ(nltest::readAll(target + "/algo.json"), "old algo");
    // algo.json missing: calibration.json is copied, the call fails.
    ASSERT_TRUE(QFile::remove(models + "/0L1/newcalib/algo.json"));
    EXPECT_FALSE(m_mgr->copyAlgorithmConfig(16, appDir(), serial, true));
    EXPECT_EQ(nltest::readAll(target + "/calibration.json"), "new calibration");
    // The first copy is not undone, so after a failure the target can hold files of both
    // algorithms.
    EXPECT_EQ(nltest::readAll(target + "/algo.json"), "old algo");
    // A serial that may not name a folder copies nothing.
    EXPECT_FALSE(m_mgr->copyAlgorithmConfig(16, appDir(), "../x", false));
}

TEST_F(NLCalibrationMgrTest, LoadNewStepConfigFolderByResolutionAndAlwaysFalse)
{
    struct Row
    {
        std::string serial;
        const char* folder;
        const char* notFolder;
    };
    // Which folder the new plans belong to. The second row also names one that must not appear for
    // a model without high resolution.
    const std::vector<Row> rows{
        {serialOf("0L1"), "/newConfig/HighResolution", nullptr}, // always high resolution
        {serialOf("0A3"), "/newConfig", "/newConfig/HighResolution"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serial);
        const QString stepInfo = QString::fromStdString(appDir() + "/config/calibration/stepInfo");
        // Removes what the row before created; its HighResolution folder would otherwise fail the
        // check of the second row.
        QDir(stepInfo + "/newConfig").removeRecursively();
        ASSERT_EQ(init(row.serial), kCalibResultOk);
        // False is the answer even here, where the folder has just been created, so a caller
        // cannot read success from it.
        EXPECT_FALSE(m_mgr->loadNewStepConfig(appDir()));
        EXPECT_TRUE(QFileInfo(stepInfo + row.folder).isDir());
        if (row.notFolder)
            EXPECT_FALSE(QFileInfo::exists(stepInfo + row.notFolder));
    }
    // Read or not, the answer stays false.
    EXPECT_FALSE(m_mgr->loadNewStepConfig(appDir()));
    EXPECT_FALSE(m_mgr->loadNewStepConfig(m_dir.fileStd("missing")));
}

TEST_F(NLCalibrationMgrTest, FrameRotationAndExposureCallbackAreOnlyStored)
{
    bool called = false;
    // Registered before initConfig, so the flag would also catch a call during the setup and the
    // start.
    m_mgr->setExposureCallback([&](int, int) { return called = true; });
    EXPECT_EQ(m_mgr->setFrameRotation(-90), 0);
    EXPECT_EQ(m_mgr->imageRotation(), -90);
    startWith(serialOf("0L1"));
    frame();
    // initConfig, the start and a frame check have all run without using the callback.
    EXPECT_FALSE(called);
}

// The program's engines on the shipped algorithm files: a unit without
// readable working parameters starts with 0x30a0001, and the
// algorithm callback (as the run registers it) leaves the old algorithm's
// files in place.
TEST(NLCalibrationMgrCreate, UnitWithoutWorkingParametersStartsWith0x30a0001)
{
    nltest::TempDir dir;
    const std::string app = dir.fileStd("app");
    const std::filesystem::path shipped =
        std::filesystem::path(nltest::dataDir().toStdString()) / ".." / ".." / "data" / "config" / "calibration";
    // Stops here with a clear reason if the shipped files are not found relative to the test data.
    ASSERT_TRUE(std::filesystem::is_directory(shipped));
    // The recursive copy creates its target folder but not the parents above it.
    std::filesystem::create_directories(app + "/config");
    std::filesystem::copy(shipped, app + "/config/calibration", std::filesystem::copy_options::recursive);

    const std::string serial = serialOf("0L1");
    std::shared_ptr<nl::ICalibrationMgr> mgr = nl::NLCalibrationMgr::create();
    // The callback is stored in the manager, so capturing the shared pointer would make the
    // manager own itself and never be freed. The raw pointer is valid whenever the manager makes
    // the call.
    nl::ICalibrationMgr* raw = mgr.get();
    std::vector<bool> calls;
    mgr->setAlgorithmCallback([&, raw](bool useNew) {
        calls.push_back(useNew);
        return raw->copyAlgorithmConfig(16, app, serial, useNew);
    });
    nl::CalibModelInfo info;
    info.compareVersion = [](const std::string&, const std::string&) { return 1; };
    ASSERT_EQ(mgr->initConfig(app, dir.fileStd("calibration"), serial, info, std::string()), kCalibResultOk);
    nl::CalibSettings settings;
    mgr->getCalibConfig(settings);
    const QString s = QString::fromStdString(settings.WorkDir + "/" + serial);

    // The first round has no Pl.bin at all, the second one of 10 bytes. Both must end in the same
    // code.
    for (const char* plBin : {"", "truncated"}) {
        SCOPED_TRACE(plBin);
        if (*plBin)
            ASSERT_TRUE(nltest::writeAll(s + "/currentparam/Pl.bin", QByteArray(10, '\0')));
        calls.clear();
        EXPECT_EQ(mgr->startCalibration(), kCalibResultAlternate);
        // The callback runs with true before the new engine starts and with false after it. The
        // last copy is the one that stays, so the files compared below are those of the old
        // algorithm.
        EXPECT_EQ(calls, (std::vector<bool>{true, false}));
        EXPECT_EQ(nltest::readAll(s + "/config/calibration.json"),
                  nltest::readAll(QString::fromStdString(app + "/config/calibration/0L1/calibration.json")));
        EXPECT_EQ(nltest::readAll(s + "/config/algo.json"),
                  nltest::readAll(QString::fromStdString(app + "/config/calibration/0L1/algo.json")));
    }

    // A blank frame: the new algorithm by the model code, then no board.
    std::vector<std::uint8_t> pixels(1600 * 1200 * 3, 0);
    nl::CalibImage left{pixels.data(), 1600, 1200, 1.0f};
    nl::CalibImage right = left, colour = left;
    nl::FrameCheckResult result;
    EXPECT_EQ(mgr->checkFrame(&left, &right, &colour, 3, 0, result), kCalibResultFailed);
    EXPECT_EQ(result.code, nl::FrameCheckResult::kNoBoard);
    // The list was last cleared before the start in the second round, so it holds that start's two
    // calls and one more for the choice made by this frame.
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
}

// These answers come from a manager that has had no initConfig, so they must not depend on a
// serial or on any files.
TEST(NLCalibrationMgrCreate, MakesAManagerWithTheProgramsEngines)
{
    std::shared_ptr<nl::ICalibrationMgr> mgr = nl::NLCalibrationMgr::create();
    ASSERT_TRUE(mgr);
    EXPECT_EQ(mgr->getBoardCode(), 0);
    EXPECT_EQ(mgr->isLaserSupported(), 1);
    EXPECT_EQ(mgr->calibrateTracker(0, nullptr), kCalibResultFailed);
    EXPECT_EQ(mgr->checkTrackerHandeye(0, nullptr), 0);
}

} // namespace
