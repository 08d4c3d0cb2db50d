// The idle state: cancelling a paused scan throws away a new scan (node and
// folder gone, project saved) but keeps a continued one (only its new frames
// dropped); stopping a preview tidies a framework scan's folder and writes
// a continued scan's step back.

#include "ScanStateNone.h"

#include "ScanStateTestSupport.h"

#include <QDir>
#include <QFile>

namespace {

using sstest::callIndex;

// Enters the idle state from a chosen previous state and checks what remains of the sub-project.
// Coming from pause means a cancelled scan, coming from preview a stopped preview, and m_goOnScan
// separates a new scan from a continued one. Flags, modes and folders must be in place before
// enter(), whose effects are checked right after it on disk, in the project and in the recorded
// engine calls and signals.
class NoneStateTest : public sstest::StateFixture
{
protected:
    void enter(int previous)
    {
        auto* state = makeState<ScanStateNone>();
        m_manager->setCurrentState(ScanManager::kStateNone);
        ScanStateBase::ParamMap params;
        state->stateEnter(previous, params);
    }
};

TEST_F(NoneStateTest, CancellingANewScanRemovesNodeAndFolderAndSaves)
{
    // The test keeps its own shared pointer, so the guid can still be asked for after the node has
    // left the project.
    auto sub = makeSubProject(m_work, "scan");
    const QString folder = QString::fromStdString(sub->directory());
    ASSERT_TRUE(QDir().mkpath(folder + "/cache"));

    enter(ScanManager::kStatePause);

    EXPECT_TRUE(m_work.nodeList().isEmpty());
    EXPECT_FALSE(fileLists(m_work, sub->guid()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(ScanManager::currentScanSubProject());
    // Dropping single frames would be pointless here, as the whole folder goes.
    EXPECT_FALSE(m_scan->called("removeCurrScannedData"));
    EXPECT_TRUE(m_scan->called("exitScan"));
    // The complete list is compared, so an additional signal fails the test too.
    EXPECT_EQ(m_signals, QStringList({"count(0,0)", "scanFinish"}));
}

TEST_F(NoneStateTest, CancellingAContinuedScanKeepsItsNodeAndDropsOnlyNewFrames)
{
    auto sub = makeSubProject(m_work, "scan");
    const QString folder = QString::fromStdString(sub->directory());
    // This flag is what separates the case from the cancelled new scan above.
    m_manager->m_goOnScan.store(true);

    enter(ScanManager::kStatePause);

    EXPECT_EQ(m_work.nodeList().size(), 1);
    EXPECT_TRUE(fileLists(m_work, sub->guid()));
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_EQ(ScanManager::currentScanSubProject(), sub);
    const int drop = callIndex(m_scan->calls(), "removeCurrScannedData");
    // A call that was never made would give a negative index, which would pass the order check
    // below; this rules that out first.
    ASSERT_GE(drop, 0);
    EXPECT_LT(drop, callIndex(m_scan->calls(), "exitScan"));
    EXPECT_FALSE(m_manager->m_goOnScan.load());
    // No count(0,0) here, unlike for a new scan.
    EXPECT_EQ(m_signals, QStringList({"scanFinish"}));
}

TEST_F(NoneStateTest, StoppingThePreview)
{
    struct Case
    {
        const char* what;
        int scanMode;
        int registMode;
        bool continued;
        bool cacheKept;
        int step; // scan step afterwards
    };
    // Only the modes 2 and 1 together clear the folder; registration mode 1 with scan mode 1 keeps
    // it. Each row starts at step 1, and only the continued one ends at the stored kind, 3.
    const Case cases[] = {
        {"plain preview", 0, 0, false, true, 1},
        {"framework scan", 2, 1, false, false, 1},
        {"framework in marker alignment", 1, 1, false, true, 1},
        {"continued scan", 0, 0, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        setModes(c.scanMode, c.registMode);
        auto sub = makeSubProject(m_work, "scan");
        sub->setScanStep(1);
        const QString folder = QString::fromStdString(sub->directory());
        ASSERT_TRUE(QDir().mkpath(folder + "/cache"));
        QFile raw(folder + "/raw_preview.ply");
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        // Closed before the state runs, because some platforms refuse to remove an open file.
        raw.close();
        m_manager->m_goOnScan.store(c.continued);
        // Set in every row, so the rows that stay at step 1 show that the kind is ignored unless
        // the scan is continued.
        m_manager->m_goOnScanKind.store(3);
        m_manager->m_liveView.store(true);

        enter(ScanManager::kStatePreview);

        EXPECT_EQ(QFileInfo::exists(folder + "/cache"), c.cacheKept);
        EXPECT_EQ(QFileInfo::exists(folder + "/raw_preview.ply"), c.cacheKept);
        EXPECT_EQ(sub->scanStep(), c.step);
        if (c.continued) {
            // The step written back must also have been saved.
            EXPECT_FALSE(m_work.isModified());
        }
        EXPECT_FALSE(m_manager->m_liveView.load());
        EXPECT_EQ(m_work.nodeList().size(), 1);
        EXPECT_EQ(m_signals.last(), "scanFinish");
    }
}

} // namespace
