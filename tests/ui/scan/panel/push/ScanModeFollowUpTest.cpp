// The follow-up of a work-mode change: it reaches the main window after the
// wait, and a window closed meanwhile is never touched.

#include "ScanModeFollowUp.h"
#include "ScanPanelTimings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

// What the follow-up asks of the main window.
class FakeMainWindow : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void onEditActionTriggered(QAction* item) { dispatched.push_back(item); }
    std::vector<QAction*> dispatched;
    std::vector<int> announced;

signals:
    void sigActionChanged(int id);
};

class ScanModeFollowUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = ScanPanelTimings::current();
        ScanPanelTimings timings = m_saved;
        timings.modeFollowUpMs = 20;
        ScanPanelTimings::set(timings);
    }
    void TearDown() override { ScanPanelTimings::set(m_saved); }

    ScanPanelTimings m_saved;
};

} // namespace

TEST_F(ScanModeFollowUpTest, MainWindowAnnouncesAndDispatchesItsScanItem)
{
    FakeMainWindow window;
    QObject::connect(&window, &FakeMainWindow::sigActionChanged, [&](int id) { window.announced.push_back(id); });
    QAction item(nullptr);
    scheduleModeFollowUp(&window, &item, 714);
    EXPECT_TRUE(window.announced.empty()) << "not before the wait";
    ASSERT_TRUE(nltest::waitUntil([&] { return !window.dispatched.empty(); }, 2000));
    EXPECT_EQ(window.announced, std::vector<int>{714});
    EXPECT_EQ(window.dispatched, std::vector<QAction*>{&item});
}

TEST_F(ScanModeFollowUpTest, ClosedWindowOrRemovedItemIsLeftAlone)
{
    // The window goes before the wait ends (the program quits).
    auto window = std::make_unique<FakeMainWindow>();
    QAction item(nullptr);
    scheduleModeFollowUp(window.get(), &item, 714);
    window.reset();

    // The item goes: the window still announces it but dispatches nothing.
    FakeMainWindow other;
    QObject::connect(&other, &FakeMainWindow::sigActionChanged, [&](int id) { other.announced.push_back(id); });
    auto gone = std::make_unique<QAction>(nullptr);
    scheduleModeFollowUp(&other, gone.get(), 714);
    gone.reset();
    ASSERT_TRUE(nltest::waitUntil([&] { return !other.announced.empty(); }, 2000));
    nltest::waitUntil([] { return false; }, 60);  // both waits are over
    EXPECT_TRUE(other.dispatched.empty());
}

#include "ScanModeFollowUpTest.moc"
