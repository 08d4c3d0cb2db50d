// The frameless main window: title row, dragging, maximising and shape.
#include "NlMainWindowBase.h"
#include "WindowDrag.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

// Checks the two pure calculations behind dragging with plain numbers, so no window is needed.
TEST(WindowDrag, ThresholdAndRestorePlacement)
{
    // The rows compare the squared distance from the anchor: 4 and 5 remain a click, 8 and 9 are a
    // drag. An anchor of (0, 0) stands for no press, so even a long way from it does not count.
    const struct
    {
        QPoint anchor, cursor;
        bool drags;
    } moves[] = {
        {{100, 100}, {102, 101}, false}, // 4 + 1 = 5: still a click
        {{100, 100}, {102, 102}, true},  // 8
        {{100, 100}, {97, 100}, true},
        {{100, 100}, {100, 98}, false},
        {{0, 0}, {300, 300}, false},     // no drag in progress
    };
    for (const auto& m : moves) {
        EXPECT_EQ(WindowDrag::exceedsThreshold(m.anchor, m.cursor), m.drags) << m.cursor.x() << "," << m.cursor.y();
    }
    // The half is judged relative to the window's left edge: 2879 - 1920 = 959 is below 960 and
    // keeps the left edge, while 2880 gives 960 and keeps the right one, 1920 + 1920 - 1000 =
    // 2840. The expected y is 0 even where maxPos has 20.
    const struct
    {
        QPoint maxPos;
        int maxWidth, cursorX, restoredWidth;
        QPoint expected;
    } restores[] = {
        {{0, 0}, 1920, 300, 1400, {0, 0}},       // left half: left edge stays
        {{0, 0}, 1920, 1500, 1400, {520, 0}},    // right half: right edge stays
        {{1920, 20}, 1920, 2879, 1000, {1920, 0}},
        {{1920, 20}, 1920, 2880, 1000, {2840, 0}}, // the middle counts as the right half
    };
    for (const auto& r : restores) {
        EXPECT_EQ(WindowDrag::restoredPosition(r.maxPos, r.maxWidth, r.cursorX, r.restoredWidth), r.expected)
            << r.cursorX;
    }
}

TEST(NlMainWindowBase, MaskCutsCornersOnlyInTheNormalState)
{
    // For a size of 200 by 100 the last pixel is (199, 99). Points halfway along the top and left
    // edges must stay inside, so only the corners may be lost. The maximised state gives an empty
    // region, not the full rectangle.
    const QRegion normal = NlMainWindowBase::windowMask(QSize(200, 100), false);
    EXPECT_FALSE(normal.contains(QPoint(0, 0)));
    EXPECT_FALSE(normal.contains(QPoint(199, 99)));
    EXPECT_TRUE(normal.contains(QPoint(4, 4)));
    EXPECT_TRUE(normal.contains(QPoint(100, 0)));
    EXPECT_TRUE(normal.contains(QPoint(0, 50)));
    EXPECT_TRUE(NlMainWindowBase::windowMask(QSize(200, 100), true).isEmpty());
}

namespace {

class TitleRowFixture : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, with a fresh window. The events are processed so that
    // the title row has its final place before tests map points from it. If the row is not found,
    // the fatal failure keeps the test body from running.
    void SetUp() override
    {
        window.setCentralWidget(new QWidget);
        window.setGeometry(100, 100, 600, 400);
        window.show();
        QCoreApplication::processEvents();
        titleBar = window.findChild<QWidget*>(QStringLiteral("titleBar"));
        ASSERT_NE(titleBar, nullptr);
    }

    // Delivers the event synchronously, without moving the real cursor. A move has no button of
    // its own, only the held ones in buttons; a release names the left button while buttons is
    // already empty.
    void send(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
    {
        // Worked out anew for each event, because the window may have moved under the same global
        // point since the last one.
        const QPoint local = target->mapFromGlobal(global);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    NlMainWindowBase window;
    // A child found inside the window, which owns it.
    QWidget* titleBar = nullptr;
};

} // namespace

TEST_F(TitleRowFixture, TitleRowShowsVersionAndTitle)
{
    EXPECT_EQ(NlMainWindowBase::versionTitle(), QStringLiteral("Nalo Scan 5.6.5 Tovani"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    auto* title = window.findChild<QLabel*>(QStringLiteral("mainTitleLabel"));
    ASSERT_NE(title, nullptr);
    window.setWindowTitle(QStringLiteral("零件.nalo"));
    EXPECT_EQ(title->text(), QStringLiteral("零件.nalo"));
    window.setWindowTitle(QString());
    EXPECT_EQ(title->text(), QString());
    ASSERT_NE(window.findChild<QToolBar*>(QStringLiteral("topLeftBar")), nullptr);
    ASSERT_NE(window.findChild<QToolBar*>(QStringLiteral("systemBar")), nullptr);
    // The one menu bar sits in the title row.
    const QList<QMenuBar*> menuBars = window.findChildren<QMenuBar*>();
    // Fatal on a mismatch, because first() below must not be called on an empty list.
    ASSERT_EQ(menuBars.size(), 1);
    EXPECT_TRUE(titleBar->isAncestorOf(menuBars.first()));

    // A tool bar added later starts a row of its own below the title row.
    auto* later = new QToolBar;
    window.addToolBar(Qt::TopToolBarArea, later);
    // Before the layout has run, a break in front of the bar is enough; after the events are
    // processed its real position is compared as well.
    EXPECT_TRUE(window.toolBarBreak(later) || later->y() > titleBar->parentWidget()->y());
    QCoreApplication::processEvents();
    EXPECT_GE(later->y(), titleBar->parentWidget()->geometry().bottom());
}

TEST_F(TitleRowFixture, DraggingTheTitleRowMovesTheWindowPastTheThreshold)
{
    const QPoint start = window.pos();
    // All moves below are given relative to this point, in global coordinates, so they stay valid
    // while the window moves.
    const QPoint grab = titleBar->mapToGlobal(titleBar->rect().center());
    send(titleBar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // 4 + 1 = 5 is within the threshold, so the window must not move yet.
    send(titleBar, QEvent::MouseMove, grab + QPoint(2, 1), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start);
    // 4 + 4 = 8 passes it, and the window takes the whole offset since the press, not just the
    // part beyond the threshold.
    send(titleBar, QEvent::MouseMove, grab + QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(2, 2));
    // Offsets count from the press and do not add up: the result is (12, 7), not (14, 9).
    send(titleBar, QEvent::MouseMove, grab + QPoint(12, 7), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(12, 7));
    send(titleBar, QEvent::MouseButtonRelease, grab + QPoint(12, 7), Qt::NoButton);
    // Without a press, movement does nothing.
    send(titleBar, QEvent::MouseMove, grab + QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(12, 7));
}

// The menu bar lies in the title row and could otherwise be used to drag the window. The move of
// (30, 30) is far past the threshold, so it is the open menu that has to hold the window still.
TEST_F(TitleRowFixture, OpenMenuIsNotDragged)
{
    QMenuBar* menuBar = window.findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    QMenu* file = menuBar->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("打开"));
    const QPoint start = window.pos();
    const QPoint grab = menuBar->mapToGlobal(menuBar->actionGeometry(file->menuAction()).center());
    menuBar->setActiveAction(file->menuAction());
    ASSERT_NE(menuBar->activeAction(), nullptr);
    send(menuBar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(menuBar, QEvent::MouseMove, grab + QPoint(30, 30), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start);
    // Closes the popup so that it does not stay open past the test.
    file->hide();
}

TEST_F(TitleRowFixture, DoubleClickAndDragLeaveTheMaximisedState)
{
    const QPoint grab = titleBar->mapToGlobal(QPoint(10, 5));
    send(titleBar, QEvent::MouseButtonDblClick, grab, Qt::LeftButton);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    QCoreApplication::processEvents();
    // The point is mapped again because maximising has moved the title row.
    send(titleBar, QEvent::MouseButtonDblClick, titleBar->mapToGlobal(QPoint(10, 5)), Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    // Dragging the maximised window by the right half of its title row
    // restores it with its right edge kept.
    window.showMaximized();
    QCoreApplication::processEvents();
    // Taken before the drag, since restoring the window replaces this geometry.
    const QRect maximised = window.geometry();
    // 60 pixels from the right end, measured with the maximised width, so the cursor is in the
    // right half.
    const QPoint right = titleBar->mapToGlobal(QPoint(titleBar->width() - 60, 5));
    send(titleBar, QEvent::MouseButtonPress, right, Qt::LeftButton);
    send(titleBar, QEvent::MouseMove, right + QPoint(0, 20), Qt::LeftButton);
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    // The window system may apply the new geometry late, so the comparison is retried, reading the
    // width afresh each time. With a maximised width of 1920 at x = 0 and a restored width of 600,
    // x would be 1320.
    QTRY_COMPARE(window.pos(), QPoint(maximised.x() + maximised.width() - window.width(), 0));
    send(titleBar, QEvent::MouseButtonRelease, right + QPoint(0, 20), Qt::NoButton);
}
