// The scan manager's state machine over recording states: the transition
// table with its calls and signals, the frame count kept across a
// continued or cancelled scan, the clean-up when the scan panel is left or
// the scanner goes, render records routed by kind, releasing the manager
// while the engine still delivers, and the turntable cooperation.

#include "ScanManager.h"

#include "NaloProject.h"
#include "PartManagement.h"
#include "ScanStateBase.h"
#include "ScanSubProject.h"

#include "RecordingScan.h"
#include "ScanRenderData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameCountProperty = 0x30000005;

// Lines of what the states were asked, shared by the five states.
struct CallLog
{
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }

    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<int> records{0};
};

// A state that logs its calls with the manager's state id at that moment;
// the finish state ends the scan on entry as the real one does (through its
// own exit, which puts the machine back to none).
class LoggingState : public ScanStateBase
{
public:
    LoggingState(int id, std::shared_ptr<CallLog> log, ScanManager* manager)
        : ScanStateBase(nullptr, manager), m_id(id), m_log(std::move(log))
    {
    }

    void stateEnter(int previous, ParamMap&) override
    {
        m_log->add(line("enter", previous));
        if (deferEntry) {
            manager()->deferSwitchEnd();
        }
        if (m_id == ScanManager::kStateFinish) {
            stateExit(ScanManager::kStateNone);
        }
    }
    void stateExit(int next) override
    {
        m_log->add(line("exit", next));
        if (m_id == ScanManager::kStateFinish) {
            manager()->setCurrentState(ScanManager::kStateNone);
        }
    }
    void recvRenderData(const nl::ScanRenderData& data, bool) override
    {
        m_log->add("render " + std::to_string(m_id) + " kind " + std::to_string(data.kind));
        m_log->records.fetch_add(1);
    }
    void setShotNum(int count) override { m_log->add("shotNum " + std::to_string(count)); }
    void clearShotFrames() override { m_log->add("clearShotFrames"); }
    void setShotReady(bool ready) override { m_log->add(std::string("shotReady ") + (ready ? "1" : "0")); }
    // The entry goes on after stateEnter returned (as a new scan's does).
    bool deferEntry = false;

private:
    std::string line(const char* what, int other) const
    {
        return std::string(what) + " " + std::to_string(m_id) + " " + std::to_string(other) + " cur " +
               std::to_string(manager()->currentState());
    }

    int m_id;
    std::shared_ptr<CallLog> m_log;
};

class TestManager : public ScanManager
{
public:
    explicit TestManager(std::shared_ptr<nl::IScan> scan) : ScanManager(std::move(scan), nullptr, nullptr) {}
    using ScanManager::setStatesForTest;
};

struct MachineFixture
{
    MachineFixture() : scan(std::make_shared<nltest::RecordingScan>()), log(std::make_shared<CallLog>())
    {
        manager = std::make_unique<TestManager>(scan);
        ScanManager::StateMap states;
        for (int id = 0; id <= 4; ++id) {
            states.insert(id, std::make_shared<LoggingState>(id, log, manager.get()));
        }
        manager->setStatesForTest(states);
    }
    ~MachineFixture() { ScanManager::setCurrentScanSubProject(nullptr); }

    std::shared_ptr<nltest::RecordingScan> scan;
    std::shared_ptr<CallLog> log;
    std::unique_ptr<TestManager> manager;
};

// Records the state and frame-count signals in the order they come.
struct SignalOrder
{
    explicit SignalOrder(ScanManager& manager)
    {
        QObject::connect(&manager, &ScanManager::sigScanStateChanged, &context,
                         [this](int from, int to) { lines.push_back("state " + pair(from, to)); });
        QObject::connect(&manager, &ScanManager::sigScanFrameCount, &context,
                         [this](int count, bool show) { lines.push_back("count " + pair(count, show)); });
    }
    static std::string pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

    QObject context;
    std::vector<std::string> lines;
};

// A scan sub-project of a new project on its own temporary folder.
struct SubProject
{
    SubProject()
    {
        EXPECT_EQ(nl::NaloProject::create(folder.pathStd(), "machine", project), 0);
        EXPECT_EQ(project->createScanSubProject("0101_01", nullptr, sub), 0);
    }

    nltest::TempDir folder;
    std::shared_ptr<nl::NaloProject> project;
    std::shared_ptr<nl::ScanSubProject> sub;
};

// An entry that goes on on a worker ends the switch when the state says so:
// the change signal comes then (or not, when the state put the machine back
// or it was reset meanwhile), and the actions asked meanwhile run after it,
// in order.
TEST(ScanManagerStateMachineTest, DeferredEntryEndsTheSwitchLater)
{
    struct Case
    {
        const char* what;
        int stateAtEnd; // where the machine is when the entry ends
        std::vector<std::string> signalsAtEnd;
        int finalState;
    };
    const Case cases[] = {
        {"scan started", ScanManager::kStateScanning, {"state 1,2", "state 2,3", "state 3,2"},
         ScanManager::kStateScanning},
        {"engine refused: back to the preview", ScanManager::kStatePreview, {"state 1,2", "state 2,3"},
         ScanManager::kStatePause},
        {"reset meanwhile", ScanManager::kStateNone, {}, ScanManager::kStateNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture f;
        std::static_pointer_cast<LoggingState>(f.manager->state(ScanManager::kStateScanning))->deferEntry = true;
        f.manager->setCurrentState(ScanManager::kStatePreview);
        SignalOrder order(*f.manager);

        ASSERT_TRUE(f.manager->switchState(1));
        EXPECT_TRUE(f.manager->isSwitchPending());
        EXPECT_TRUE(order.lines.empty());
        // Pause and resume asked while the entry goes on wait for it.
        EXPECT_TRUE(f.manager->switchState(1));
        EXPECT_TRUE(f.manager->switchState(1));
        EXPECT_EQ(f.manager->currentState(), ScanManager::kStateScanning);
        f.log->take();
        std::static_pointer_cast<LoggingState>(f.manager->state(ScanManager::kStateScanning))->deferEntry = false;

        f.manager->setCurrentState(c.stateAtEnd);
        f.manager->endDeferredSwitch();
        EXPECT_FALSE(f.manager->isSwitchPending());
        std::vector<std::string> changes;
        for (const std::string& line : order.lines) {
            if (line.rfind("state ", 0) == 0) {
                changes.push_back(line);
            }
        }
        EXPECT_EQ(changes, c.signalsAtEnd);
        EXPECT_EQ(f.manager->currentState(), c.finalState);
        const std::size_t seen = order.lines.size();
        f.manager->endDeferredSwitch(); // nothing pending: nothing happens
        EXPECT_EQ(order.lines.size(), seen);
    }
}

TEST(ScanManagerStateMachineTest, TransitionTable)
{
    // Row = current state, column = action -1 .. 4; 5 = refused.
    const int table[5][6] = {
        {5, 1, 5, 5, 5, 5},
        {5, 5, 2, 0, 5, 5},
        {5, 5, 3, 4, 5, 5},
        {5, 5, 2, 4, 0, 5},
        {5, 5, 5, 5, 5, 5},
    };
    MachineFixture f;
    for (int from = 0; from <= 4; ++from) {
        for (int action = -1; action <= 4; ++action) {
            const std::string what = "state " + std::to_string(from) + " action " + std::to_string(action);
            const int to = table[from][action + 1];
            f.manager->setCurrentState(from);
            f.log->take();
            SignalOrder order(*f.manager);

            const bool changed = f.manager->switchState(action);

            EXPECT_EQ(changed, to != 5) << what;
            std::vector<std::string> calls;
            std::vector<std::string> emitted;
            if (to != 5) {
                const std::string cur = std::to_string(to);
                calls = {"exit " + std::to_string(from) + " " + cur + " cur " + cur,
                         "enter " + cur + " " + std::to_string(from) + " cur " + cur};
                if (to == 4) {
                    calls.push_back("exit 4 0 cur 4");
                }
                emitted = {"state " + SignalOrder::pair(from, to)};
            }
            const int after = to == 5 ? from : (to == 4 ? 0 : to);
            EXPECT_EQ(f.manager->currentState(), after) << what;
            EXPECT_EQ(f.log->take(), calls) << what;
            EXPECT_EQ(order.lines, emitted) << what;
        }
    }
}

// A scanning state that cannot start its scan puts the machine back into
// the preview; the manager then reports no change at all.
class RefusingScanState : public LoggingState
{
public:
    using LoggingState::LoggingState;
    void stateEnter(int previous, ParamMap& params) override
    {
        LoggingState::stateEnter(previous, params);
        manager()->setCurrentState(previous);
    }
};

TEST(ScanManagerStateMachineTest, RefusedStartReportsNoChange)
{
    MachineFixture f;
    ScanManager::StateMap states;
    for (int id = 0; id <= 4; ++id) {
        states.insert(id, id == ScanManager::kStateScanning
                              ? std::make_shared<RefusingScanState>(id, f.log, f.manager.get())
                              : std::make_shared<LoggingState>(id, f.log, f.manager.get()));
    }
    f.manager->setStatesForTest(states);
    f.manager->setCurrentState(ScanManager::kStatePreview);
    SignalOrder order(*f.manager);

    EXPECT_FALSE(f.manager->switchState(1));
    EXPECT_EQ(f.manager->currentState(), ScanManager::kStatePreview);
    EXPECT_TRUE(order.lines.empty());
}

TEST(ScanManagerStateMachineTest, FrameCountKeptForContinuedAndCancelledScans)
{
    const struct
    {
        const char* what;
        bool subProject;
        bool goOn;
        const char* stored; // frame count property before; null = none
        int expected;       // -1: no announcement, saved count unchanged
    } cases[] = {
        {"no sub-project", false, true, nullptr, -1},
        {"new scan", true, false, "42", 0},
        {"continued scan", true, true, "42", 42},
        {"continued, count not a number", true, true, "abc", 0},
        {"continued, no count stored", true, true, nullptr, 0},
    };
    for (const auto& c : cases) {
        MachineFixture f;
        SubProject made;
        auto sub = c.subProject ? made.sub : nullptr;
        if (sub && c.stored) {
            sub->setProperty(kFrameCountProperty, c.stored);
        }
        ScanManager::setCurrentScanSubProject(sub);
        f.manager->m_goOnScan = c.goOn;
        f.manager->m_savedFrameCount = 7;
        SignalOrder order(*f.manager);
        ASSERT_TRUE(f.manager->switchState(0)) << c.what;
        std::vector<std::string> expected;
        if (c.expected >= 0) {
            expected.push_back("count " + SignalOrder::pair(c.expected, 1));
        }
        expected.push_back("state 0,1");
        EXPECT_EQ(order.lines, expected) << c.what;
        EXPECT_EQ(f.manager->m_savedFrameCount.load(), c.expected >= 0 ? c.expected : 7) << c.what;
    }

    // Cancelling from pause writes the saved count back into the
    // sub-project that was current before the states ran, and announces it
    // before the state change.
    MachineFixture f;
    SubProject made;
    auto sub = made.sub;
    ScanManager::setCurrentScanSubProject(sub);
    f.manager->setCurrentState(ScanManager::kStatePause);
    f.manager->m_savedFrameCount = 9;
    SignalOrder order(*f.manager);
    ASSERT_TRUE(f.manager->switchState(3));
    EXPECT_EQ(order.lines, (std::vector<std::string>{"count 9,1", "state 3,0"}));
    std::string text;
    EXPECT_EQ(sub->getProperty(kFrameCountProperty, text), 0);
    EXPECT_EQ(text, "9");
}

// Leaving the scan panel or losing the scanner: a preview ends after the
// engine left its scan; a running or paused scan is finished by the finish
// state, and the manager leaves the engine's scan to it so that the marker
// framework can still be taken.
TEST(ScanManagerStateMachineTest, ClearupEndsPreviewAndFinishesScans)
{
    const struct
    {
        int from;
        bool managerExits;
        std::vector<std::string> calls;
    } cases[] = {
        {0, true, {}},
        {1, true, {"exit 1 0 cur 0", "enter 0 1 cur 0"}},
        {2, false, {"exit 2 4 cur 4", "enter 4 2 cur 4", "exit 4 0 cur 4"}},
        {3, false, {"exit 3 4 cur 4", "enter 4 3 cur 4", "exit 4 0 cur 4"}},
    };
    for (const auto& c : cases) {
        for (const bool onWorker : {false, true}) {
            const std::string what = "state " + std::to_string(c.from) + (onWorker ? " worker" : " gui");
            MachineFixture f;
            f.manager->setCurrentState(c.from);
            f.log->take();
            if (onWorker) {
                std::thread worker([&] { f.manager->exitScanPanel(); });
                worker.join();
                QCoreApplication::processEvents();
            } else {
                f.manager->scannerDisconnect();
            }
            EXPECT_TRUE(f.manager->m_clearedUp.load()) << what;
            EXPECT_EQ(f.scan->count("exitScan"), c.managerExits ? 1 : 0) << what;
            EXPECT_EQ(f.log->take(), c.calls) << what;
            EXPECT_EQ(f.manager->currentState(), 0) << what;
        }
    }
}

TEST(ScanManagerStateMachineTest, RenderRecordsGoToTheirState)
{
    MachineFixture f;
    f.manager->initScanManager(nullptr);
    const struct
    {
        int state;
        int kind;
        const char* line;
    } cases[] = {
        {3, 3, "render 2 kind 3"},
        {3, 1, "render 3 kind 1"},
        {1, 2, "render 1 kind 2"},
        {0, 3, "render 2 kind 3"},
    };
    for (const auto& c : cases) {
        f.manager->setCurrentState(c.state);
        f.log->take();
        nl::ScanRenderData data;
        data.kind = c.kind;
        f.scan->emitRender(data);
        EXPECT_EQ(f.log->take(), std::vector<std::string>{c.line}) << c.line;
    }
    EXPECT_EQ(f.scan->count("addObserver"), 1);
    EXPECT_EQ(f.manager->initScanManager(nullptr), 0);
    EXPECT_EQ(f.scan->count("addObserver"), 1);
}

// The engine keeps delivering on its own thread while the manager goes: no
// record reaches a state once the manager's destructor has returned, and
// none touches the released manager (the sanitizer watches).
TEST(ScanManagerStateMachineTest, ReleasingTheManagerMidScanLetsNoRecordThrough)
{
    auto scan = std::make_shared<nltest::RecordingScan>();
    auto log = std::make_shared<CallLog>();
    auto manager = std::make_unique<TestManager>(scan);
    ScanManager::StateMap states;
    for (int id = 0; id <= 4; ++id) {
        states.insert(id, std::make_shared<LoggingState>(id, log, manager.get()));
    }
    manager->setStatesForTest(states);
    states.clear();
    manager->initScanManager(nullptr);
    manager->setCurrentState(ScanManager::kStateScanning);

    nl::ScanRenderData data;
    data.kind = 3;
    scan->emitRenderOnThread(data, 200000);
    ASSERT_TRUE(nltest::waitUntil([&] { return log->records.load() > 100; }));
    manager.reset();
    const int atRelease = log->records.load();
    scan->waitRenderThread();
    EXPECT_EQ(log->records.load(), atRelease);
    EXPECT_LT(atRelease, 200000);
    EXPECT_EQ(scan->observerCount(), 0);
}

TEST(ScanManagerStateMachineTest, TurntableStepsReachTheScanningState)
{
    PartManagement* parts = PartManagement::instance();
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, true);
    parts->setTurntableFinished(false);
    parts->setSingleShotTurning(false);
    {
        MachineFixture f;
        // Twice with an idle turntable: stop, then start again.
        QSignalSpy stops(f.manager.get(), &ScanManager::sigScanStop);
        QSignalSpy starts(f.manager.get(), &ScanManager::sigScanStart);
        f.manager->toggleTurntableScan(true);
        EXPECT_EQ(stops.count(), 1);
        EXPECT_EQ(starts.count(), 0);
        EXPECT_FALSE(parts->isTurning());
        f.manager->toggleTurntableScan(true);
        EXPECT_EQ(stops.count(), 1);
        EXPECT_EQ(starts.count(), 1);
        EXPECT_TRUE(parts->isTurning());
        // Continuous turning announces a turn under way: the scanning
        // state is no longer ready for a shot.
        EXPECT_EQ(f.log->take(), (std::vector<std::string>{"shotReady 1", "shotReady 1", "shotReady 0"}));

        // The turn ended while scanning: shots of the turn count.
        parts->setTurnNum(3);
        f.manager->setCurrentState(ScanManager::kStateScanning);
        emit parts->sigTurnAngleEnd();
        EXPECT_EQ(f.log->take(), (std::vector<std::string>{"clearShotFrames", "shotReady 1", "shotNum 3"}));
        emit parts->sigTurntableStart();
        EXPECT_EQ(f.log->take(), std::vector<std::string>{"shotReady 0"});

        // Not scanning: the accessory goes back to its rest.
        f.manager->setCurrentState(ScanManager::kStatePause);
        parts->setSumAngle(30.0f);
        parts->setYValue(0, 12.0f);
        QSignalSpy moves(parts, &PartManagement::sigMoveAxis);
        QSignalSpy stopsAxis(parts, &PartManagement::sigStopAxis);
        emit parts->sigTurnAngleEnd();
        EXPECT_TRUE(f.log->take().empty());
        EXPECT_EQ(parts->sumAngle(), 0.0f);
        EXPECT_TRUE(parts->isTurntableFinished());
        ASSERT_EQ(moves.count(), 1);
        EXPECT_EQ(moves.at(0).at(1).toInt(), 1);
        EXPECT_EQ(moves.at(0).at(2).toFloat(), 0.0f);
        EXPECT_EQ(stopsAxis.count(), 1);
    }
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, false);
    parts->setTurntableFinished(false);
    parts->setTurnNum(0);
}

} // namespace
