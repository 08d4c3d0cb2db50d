// The timed message over the camera picture.

#include "CalibCollectionComple.h"
#include "CalibCollectionCompleTest.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Drives the timed message label through showText, which puts up a text, shifts it off the
// parent's centre by dx and dy, and runs a callback once its interval is over. The tests follow
// that call from placement through replacement by a second call to callbacks that chain or close
// the label. The callbacks need a running event loop, so the tests wait in waitUntil or qWait and
// let the timers fire there.
TEST(CalibCollectionComple, CentresOnItsParentAndShifts)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    struct Case
    {
        int dx, dy;
    };
    for (const Case c : {Case{0, 0}, Case{30, -20}}) {
        auto* label = new CalibCollectionComple(&parent);
        label->showText(QStringLiteral("数据采集成功"), {}, 10000, c.dx, c.dy);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->height(), 72);
        // Both sides are in the parent's coordinates: a 600 x 400 parent has its centre at (299,
        // 199), so the shift (30, -20) expects (329, 179).
        EXPECT_EQ(label->frameGeometry().center(), parent.rect().center() + QPoint(c.dx, c.dy));
        delete label;
    }

    // Without a parent the label stays where it is.
    CalibCollectionCompleTest alone;
    alone.move(12, 34);
    alone.showText(QStringLiteral("数据采集成功"), {}, 10000, 0, 0);
    EXPECT_EQ(alone.pos(), QPoint(12, 34));
    EXPECT_EQ(alone.height(), 50);
}

TEST(CalibCollectionComple, OnlyTheLastCallbackRuns)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    struct Case
    {
        const char* name;
        std::function<CalibCollectionComple*(QWidget*)> make;
        // Expected "timer stop" lines: both classes log two starts, but only the base class logs a
        // stop.
        int stopLines;
    };
    const Case cases[] = {
        {"message", [](QWidget* p) { return new CalibCollectionComple(p); }, 1},
        {"small variant", [](QWidget* p) { return new CalibCollectionCompleTest(p); }, 0},
    };
    for (const Case& c : cases) {
        // The capture is one shared instance, so it is emptied for the counts below to cover this
        // case alone.
        nltest::LogCapture::instance().clear();
        CalibCollectionComple* label = c.make(&parent);
        int first = 0;
        int second = 0;
        label->showText(QStringLiteral("数据采集成功"), [&] { ++first; }, 50, 0, 0);
        label->showText(QStringLiteral("1姿态标定完成"), [&] { ++second; }, 10, 0, 0);
        EXPECT_EQ(label->text(), QStringLiteral("1姿态标定完成")) << c.name;
        ASSERT_TRUE(nltest::waitUntil([&] { return second > 0; })) << c.name;
        QTest::qWait(150); // past the first interval too
        EXPECT_EQ(first, 0) << c.name;
        EXPECT_EQ(second, 1) << c.name;
        EXPECT_FALSE(label->isVisible()) << c.name;
        EXPECT_EQ(nltest::LogCapture::instance().count("timer start"), 2) << c.name;
        EXPECT_EQ(nltest::LogCapture::instance().count("timer stop"), c.stopLines) << c.name;
        delete label;
    }
}

TEST(CalibCollectionComple, CallbackMayChainOrCloseTheLabel)
{
    QWidget parent;
    parent.resize(600, 400);
    auto* label = new CalibCollectionComple(&parent);
    label->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose makes close() delete the label, after which the raw pointer dangles; only
    // the guard may be asked.
    QPointer<CalibCollectionComple> guard(label);
    int steps = 0;
    label->showText(QStringLiteral("数据采集成功"), [&] {
        ++steps;
        // The page moves on: the next message from inside the callback...
        label->showText(QStringLiteral("1姿态标定完成"), [&] {
            ++steps;
            // ...whose own callback closes the label.
            label->close();
        }, 10, 0, 0);
    }, 10, 0, 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(steps, 2);
}
