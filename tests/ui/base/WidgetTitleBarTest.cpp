// Buttons, double click and dragging of the title bar widget.
#include "SwitchButton.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Sends a mouse event synchronously with both local and global positions. The global one is worked
// out at the time of the call, so it follows a window that an earlier event has moved.
void sendMouse(QWidget& widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Press, move and release as one gesture. The move names no button of its own but carries the held
// one in buttons, which is how Qt describes a move with a button down. If the press moved the
// window along, the release maps to a new global point, so it must not shift the window again.
void drag(QWidget& widget, const QPoint& from, const QPoint& to, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, button, button);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, button);
    sendMouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// A frameless window with the bar at its top.
struct Window {
    // The bar is a child of widget and is deleted with it, so the raw pointer is valid for as long
    // as this struct lives. The tests work out their expected positions from the 400 by 300 size
    // and the 100,100 corner set here.
    explicit Window(bool centred = false)
    {
        widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new WidgetTitleBar(&widget, false, centred);
        bar->setFixedHeight(40);
        layout->addWidget(bar);
        layout->addStretch();
        widget.resize(400, 300);
        widget.move(100, 100);
        widget.show();
    }
    QWidget widget;
    WidgetTitleBar* bar = nullptr;
};

} // namespace

TEST(WidgetTitleBar, ButtonsAndTheirSignals)
{
    Window window;
    WidgetTitleBar& bar = *window.bar;
    // isHidden reads the button's own flag, so these checks hold whatever the state of the window
    // around it.
    EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("titleFixedBtn"))->isHidden());
    EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("SettingBtn"))->isHidden());
    EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("FeedbackBtn"))->isHidden());
    for (const char* name : {"titleFixedBtn", "titleHideBtn", "titleBigBtn", "titleCloseBtn"}) {
        EXPECT_EQ(bar.findChild<QPushButton*>(QString::fromLatin1(name))->size(), QSize(20, 21)) << name;
    }

    // Opposite senses of the two kinds of setters.
    bar.setSettingBtnVisible(true);
    // True shows the settings button but hides the maximise button, so the two calls are easy to
    // mix up.
    bar.setMaxBtnHidden(true);
    EXPECT_FALSE(bar.findChild<QPushButton*>(QStringLiteral("SettingBtn"))->isHidden());
    EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("titleBigBtn"))->isHidden());

    struct Case {
        const char* button;
        // QSignalSpy cannot be copied, so the table holds pointers to the spies declared below.
        QSignalSpy* spy;
    };
    QSignalSpy close(&bar, &WidgetTitleBar::sigClose);
    QSignalSpy hide(&bar, &WidgetTitleBar::sigHide);
    QSignalSpy setting(&bar, &WidgetTitleBar::sigSettingBtnClicked);
    QSignalSpy feedback(&bar, &WidgetTitleBar::sigFeedbackBtnClicked);
    const Case cases[] = {{"titleCloseBtn", &close}, {"titleHideBtn", &hide}, {"SettingBtn", &setting},
                          {"FeedbackBtn", &feedback}};
    // click() works on a hidden button as long as it is enabled, so the feedback button can be
    // tested although it was never made visible.
    for (const Case& c : cases) {
        bar.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(c.spy->count(), 1) << c.button;
    }

    auto* pin = bar.findChild<SwitchButton*>(QStringLiteral("titleFixedBtn"));
    QSignalSpy fixed(&bar, &WidgetTitleBar::sigFixed);
    // Each click flips the pin and reports the new state, first true and then false.
    pin->click();
    pin->click();
    ASSERT_EQ(fixed.count(), 2);
    EXPECT_TRUE(fixed.at(0).at(0).toBool());
    EXPECT_FALSE(fixed.at(1).at(0).toBool());
    // Setting the pin from code changes its look but emits no sigFixed, so the count stays at 2
    // and an owner can restore a saved state without a feedback loop.
    bar.setFixedBtnChoose(true);
    EXPECT_TRUE(pin->choose());
    EXPECT_EQ(fixed.count(), 2);
}

TEST(WidgetTitleBar, DoubleClickTogglesOnlyWithVisibleMaximiseButton)
{
    Window window;
    WidgetTitleBar& bar = *window.bar;
    auto* big = bar.findChild<SwitchButton*>(QStringLiteral("titleBigBtn"));
    QStringList order;
    // Both signals write into one list, so the check covers their order as well: the plain signal
    // first, then the one carrying the new state.
    QObject::connect(&bar, &WidgetTitleBar::sigMaxOrNormal, [&]() { order << "max"; });
    QObject::connect(&bar, &WidgetTitleBar::sigMaxOrNormal1,
                     [&](bool state) { order << (state ? "max1:true" : "max1:false"); });

    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_TRUE(big->choose());
    EXPECT_EQ(order, (QStringList{"max", "max1:true"}));

    // Besides proving the setter silent, this puts the button back to false, so the check after
    // the next double click can tell a toggle from no toggle.
    bar.setMaxBtnChoose(false); // no signal of the bar
    EXPECT_EQ(order.size(), 2);

    // Hiding the maximise button also switches off the double click, so a window without that
    // button cannot be maximised through the bar.
    bar.setMaxBtnHidden(true);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_FALSE(big->choose());
    EXPECT_EQ(order.size(), 2);
}

TEST(WidgetTitleBar, DragMovesTheParentOnlyWithLeftButton)
{
    {
        Window window;
        // The cursor travels 30 right and 15 down, so the window goes from 100,100 to 130,115. The
        // right button drag after it must leave it there.
        drag(*window.bar, QPoint(100, 10), QPoint(130, 25));
        EXPECT_EQ(window.widget.pos(), QPoint(130, 115));
        drag(*window.bar, QPoint(100, 10), QPoint(130, 25), Qt::RightButton);
        EXPECT_EQ(window.widget.pos(), QPoint(130, 115));
    }
    {
        // With the centred flag the same left drag leaves the window where it is.
        Window centred(true);
        drag(*centred.bar, QPoint(100, 10), QPoint(130, 25));
        EXPECT_EQ(centred.widget.pos(), QPoint(100, 100));
    }
    {
        // A bar without a parent has no window to move, and it must not move itself instead.
        WidgetTitleBar alone;
        alone.resize(300, 40);
        alone.move(50, 50);
        alone.show();
        drag(alone, QPoint(100, 10), QPoint(130, 25));
        EXPECT_EQ(alone.pos(), QPoint(50, 50));
    }
}

TEST(WidgetTitleBar, DragOutOfMaximisedWindowRestoresUnderTheCursor)
{
    Window window;
    // The bar only emits the wanted state. The window is really maximised or restored by this
    // handler, without which the drag below would have nothing to restore.
    QObject::connect(window.bar, &WidgetTitleBar::sigMaxOrNormal1, &window.widget, [&window](bool maximize) {
        if (maximize) {
            window.widget.showMaximized();
        } else {
            window.widget.showNormal();
        }
    });
    // The window system may resize the window some time after the click, so this waits up to five
    // seconds for a width above 400 and returns false if it never comes.
    auto maximize = [&window]() {
        window.bar->findChild<QPushButton*>(QStringLiteral("titleBigBtn"))->click();
        return nltest::waitUntil([&window]() { return window.widget.width() > 400; }, 5000);
    };
    ASSERT_TRUE(maximize());
    ASSERT_TRUE(window.widget.isMaximized());
    // Read while maximised, because the window system may place a maximised window away from 0,0.
    // The expected positions are offsets from this point.
    const QPoint maximizedPos = window.widget.pos();
    const int maximizedWidth = window.widget.width();

    // The restored window is 400 wide and is centred under the cursor, then kept within the
    // maximised width. For a width of 1920, a press at 960 moves to 965 and gives 965 - 200 = 765.
    // A press at 50 gives -145, raised to 0, and one at 1910 gives 1715, lowered to 1920 - 400 =
    // 1520.
    struct Case {
        int pressX;
        int expectedX; // offset from the maximised window's left edge
    };
    const Case cases[] = {
        {maximizedWidth / 2, maximizedWidth / 2 + 5 - 200}, // moved 5 px right of the press
        {50, 0},                                            // kept inside at the left
        {maximizedWidth - 10, maximizedWidth - 400},        // and at the right
    };
    for (const Case& c : cases) {
        // Each drag leaves the window restored, so it is maximised again before the next case. The
        // first case starts from the maximised window above.
        if (!window.widget.isMaximized()) {
            ASSERT_TRUE(maximize());
        }
        drag(*window.bar, QPoint(c.pressX, 10), QPoint(c.pressX + 5, 12));
        EXPECT_FALSE(window.widget.isMaximized());
        // The button must drop its chosen state too, or the next click on it would ask to restore
        // a window that is already normal.
        EXPECT_FALSE(window.bar->findChild<SwitchButton*>(QStringLiteral("titleBigBtn"))->choose());
        ASSERT_TRUE(nltest::waitUntil([&window]() { return window.widget.width() == 400; }, 5000));
        QTest::qWait(20); // let every pending geometry change of the window system arrive
        // The cursor also moves down 2 pixels, yet the window is expected at the maximised top
        // edge, and never above 0.
        EXPECT_EQ(window.widget.pos(), QPoint(maximizedPos.x() + c.expectedX, qMax(0, maximizedPos.y())))
            << "press at " << c.pressX;
    }
}
