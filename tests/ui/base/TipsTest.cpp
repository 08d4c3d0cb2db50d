// Help bubbles, tip buttons, guide tips and the system notice.
#include "CommonSysMessage.h"
#include "CommonTip.h"
#include "GuideTip.h"
#include "NlDefaultButton.h"
#include "NlTipButton.h"
#include "TestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Checks how help bubbles, tip buttons, guide tips and the system notice get their size, place and
// visibility. The geometry rules are mostly called directly with made-up widths, cursors and
// screens, so those results do not depend on the real display. The remaining checks drive real
// widgets: sent enter and leave events run a tip button's hover timer, and a notice goes through
// setting, connecting, showing and clicking. In that last sequence the order matters, because a
// message's action is connected after the message is set.
TEST(CommonTip, SizeFollowsTheText)
{
    CommonTip oneLine(QString(), QStringLiteral("短的提示"), QString(), nullptr, 350);
    EXPECT_EQ(oneLine.size(), QSize(356, 102));
    CommonTip twoLines(QString(), QStringLiteral("第一行\n第二行"), QString(), nullptr, 350);
    EXPECT_EQ(twoLines.size(), QSize(356, 132));

    // A text wider than width - 30 wraps at width - 40 and adds lines.
    const QFont font;
    // The expected height uses the same metrics that are passed in, so the check holds for
    // whatever default font the machine has.
    const QFontMetrics metrics(font);
    const QString longText(80, QChar(0x5B57));
    const int w = metrics.boundingRect(longText).width();
    bool wraps = false;
    // The line count is the text width divided by 310 (350 - 40), cut to a whole number, plus one:
    // a text 700 px wide gives 700 / 310 + 1 = 3 lines. The fixed 57 and 45 px surround those
    // lines.
    EXPECT_EQ(CommonTip::heightFor(longText, 350, metrics, &wraps), 57 + (w / 310 + 1) * metrics.height() + 45);
    EXPECT_TRUE(wraps);

    CommonTip light(QStringLiteral("标题"), QStringLiteral("正文"), QString(), nullptr, 300, true);
    // Changing the text must size the bubble again: two lines bring it to 132 high, as in the
    // constructor case above, and the width is still 6 px more than the 300 asked for.
    light.setText(QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(light.size(), QSize(306, 132));
    EXPECT_TRUE(CommonTip::linkAddress().startsWith(QLatin1String("https://")));
}

TEST(NlTipButton, PositionModesAtTheScreenEdges)
{
    const QRect screen(0, 0, 1920, 1040);
    const QSize tip(356, 102);
    // Mode 0 keeps 10 px from the cursor and changes side per axis when the tip would leave the
    // screen: 100 - 356 - 10 is negative, so x becomes 110, and 1000 + 10 + 102 exceeds 1040, so y
    // becomes 888. Mode 1 adds the offset and then 10 px more in the direction of its sign: dx
    // -350 gives 640, dy -5 gives 485. Mode 2 reports no move.
    const struct {
        int mode;
        QPoint cursor;
        int dx;
        int dy;
        bool moved;
        QPoint at;
    } cases[] = {
        {0, {1000, 500}, 0, 0, true, {1000 - 356 - 10, 510}},  // left of and below the cursor
        {0, {100, 500}, 0, 0, true, {110, 510}},               // left edge: to the right
        {0, {1000, 1000}, 0, 0, true, {634, 1000 - 102 - 10}}, // bottom: above
        {0, {100, 1000}, 0, 0, true, {110, 888}},              // corner: right and above
        {1, {1000, 500}, -350, 1, true, {1000 - 350 - 10, 511}},
        {1, {1000, 500}, 20, -5, true, {1030, 485}},
        {2, {1000, 500}, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        QPoint at;
        EXPECT_EQ(nl::NlTipButton::tipPosition(c.mode, c.cursor, tip, true, screen, c.dx, c.dy, &at), c.moved)
            << c.mode;
        if (c.moved) {
            EXPECT_EQ(at, c.at) << c.mode << " at " << c.cursor.x() << "," << c.cursor.y();
        }
    }
    // With the fourth argument false there is no move even in mode 0, which otherwise places the
    // tip.
    QPoint untouched;
    EXPECT_FALSE(nl::NlTipButton::tipPosition(0, {5, 5}, tip, false, screen, 0, 0, &untouched));
}

TEST(NlTipButton, HoverShowsOnceAfterTheDelayAndClickKeepsIt)
{
    nl::NlTipButton button(QStringLiteral("标题"), QStringLiteral("文字"), QString(), nullptr, 350, 1, 0, 0, true);
    button.show();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // The second round proves that leaving resets the state, so the next enter starts the delay
    // again.
    for (int round = 0; round < 2; ++round) {
        QApplication::sendEvent(&button, &enter);
        EXPECT_TRUE(button.hoverTimer()->isActive());
        EXPECT_EQ(button.hoverTimer()->interval(), 500);
        // The 2000 ms limit is far above the 500 ms delay, so a slow machine does not fail the
        // check.
        EXPECT_TRUE(nltest::waitUntil([&] { return button.tip()->isVisible(); }, 2000));
        QApplication::sendEvent(&button, &leave);
        EXPECT_FALSE(button.tip()->isVisible());
    }
    // Leaving before the delay shows nothing.
    QApplication::sendEvent(&button, &enter);
    // Both events are delivered directly, with no event loop in between, so the timer cannot fire
    // before the leave is handled. The 600 ms wait then outlasts the delay and would reveal a
    // timer left running.
    QApplication::sendEvent(&button, &leave);
    QTest::qWait(600);
    EXPECT_FALSE(button.tip()->isVisible());

    button.setPositionMode(0);
    const QPoint before = button.tip()->pos();
    button.setTipOffset(40, 40); // only in mode 1
    EXPECT_EQ(button.tip()->pos(), before);
}

TEST(GuideTip, PlacementFollowsTheArrowDirection)
{
    const QSize size(200, 80);
    const QPoint p(500, 300);
    // Indexed by direction, with 12 px between tip edge and arrow. Direction 1 gives x = 500 - 200
    // + 12 = 312, direction 2 adds the height, y = 300 + 80 = 380, and direction 4 moves left by
    // the full width and down by 12. Direction 5 leaves the point as it is.
    const QPoint expected[] = {{512, 300}, {312, 300}, {512, 380}, {312, 380}, {300, 312}, {500, 300}};
    for (int direction = 0; direction <= 5; ++direction) {
        EXPECT_EQ(GuideTip::tipPosition(p, direction, size), expected[direction]) << direction;
    }
    GuideTip noTitle(QString(), QStringLiteral("提示"), 0, nullptr);
    // An empty title builds no close button, so callers have to test the pointer.
    EXPECT_EQ(noTitle.closeButton(), nullptr);
    EXPECT_EQ(noTitle.textLabel()->maximumWidth(), 500);
}

TEST(CommonSysMessage, HeightButtonAndOneActionPerMessage)
{
    EXPECT_EQ(CommonSysMessage::heightFor(300, 380), 162);
    // 340 is the widest text that keeps the base height in a 380 px notice; one pixel more adds 36
    // px, and 700 adds another 18.
    EXPECT_EQ(CommonSysMessage::heightFor(340, 380), 162);
    EXPECT_EQ(CommonSysMessage::heightFor(341, 380), 198);
    EXPECT_EQ(CommonSysMessage::heightFor(700, 380), 216);

    QWidget window;
    window.resize(800, 600);
    window.show();
    CommonSysMessage notice(&window);
    notice.setMessage(1, QStringLiteral("提示"), QStringLiteral("电脑正在使用电池"), QString(), QString(), 7);
    // isHidden reads the button's own hidden flag, so it gives an answer although the notice has
    // not been shown yet.
    EXPECT_TRUE(notice.actionButton()->isHidden());
    EXPECT_EQ(notice.messageId(), 7);

    int first = 0;
    int second = 0;
    notice.setMessage(0, QStringLiteral("配件"), QStringLiteral("转台已连接"), QString(), QStringLiteral("打开控制中心"), 8);
    QObject::connect(notice.actionButton(), &QPushButton::clicked, [&] { ++first; });
    // Qt runs slots in the order they were connected, so the counter goes up before the notice
    // hides itself.
    QObject::connect(notice.actionButton(), &QPushButton::clicked, &notice, &CommonSysMessage::hideMessage);
    notice.showMessage(false);
    EXPECT_FALSE(notice.actionButton()->isHidden());
    EXPECT_EQ(notice.actionButton()->text(), QStringLiteral("打开控制中心"));
    notice.actionButton()->click();
    EXPECT_EQ(first, 1);
    // Hiding clears the id to -1, the value for no current message.
    EXPECT_EQ(notice.messageId(), -1);

    // The next message's button runs only its own action.
    notice.hideMessage();
    notice.setMessage(0, QStringLiteral("配件"), QStringLiteral("转台已断开"), QString(), QStringLiteral("查看使用教程"), 9);
    // Connected after setMessage, as for the first message; the earlier counter staying at 1 shows
    // that the old connection is gone by now.
    QObject::connect(notice.actionButton(), &QPushButton::clicked, [&] { ++second; });
    notice.showMessage(true);
    EXPECT_TRUE(notice.hideTimer()->isActive());
    EXPECT_EQ(notice.hideTimer()->interval(), CommonSysMessage::kAutoHideMs);
    notice.actionButton()->click();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}
