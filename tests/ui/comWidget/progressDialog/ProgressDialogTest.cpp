// Polling, buttons, keys and painting of the progress dialogs.
#include "CommonLoopProcessDialog.h"
#include "CommonProcessDialog.h"
#include "StripedProgressBar.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Records the ids of the timer events a dialog receives.
class TimerIds : public QObject
{
public:
    // Returning false passes the event on, so the dialog still handles its own timers while they
    // are counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            // A set keeps one entry per timer however often it fires; its size tells how many
            // different timers were seen, while polls counts the events.
            ids.insert(static_cast<QTimerEvent*>(event)->timerId());
            ++polls;
        }
        return false;
    }
    QSet<int> ids;
    int polls = 0;
};

// Makes segmentRects callable from the tests and inherits the constructors, so the geometry can be
// checked without painting.
class LoopDialogProbe : public CommonLoopProcessDialog
{
public:
    using CommonLoopProcessDialog::CommonLoopProcessDialog;
    using CommonLoopProcessDialog::segmentRects;
};

// Compares each channel separately within the tolerance and ignores alpha.
bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QList<QPushButton*> ownButtons(QWidget& dialog)
{
    // A button removed with deleteLater stays a child until its deferred delete is handled.
    // Flushing those first means that only the remaining buttons are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.findChildren<QPushButton*>();
}

} // namespace

TEST(CommonProcessDialog, BarNeverMovesBackwards)
{
    CommonProcessDialog dialog(2, QStringLiteral("导出"), QStringLiteral("正在导出..."), QString(), QString());
    EXPECT_EQ(dialog.getValue(), 0);
    struct Step {
        int reported;
        int shown;
    };
    // A lower report is ignored: 35 after 40 leaves 40, and a final 0 leaves 100. An equal report,
    // the second 60, changes nothing.
    for (const Step s : {Step{40, 40}, Step{35, 40}, Step{60, 60}, Step{60, 60}, Step{100, 100}, Step{0, 100}}) {
        dialog.updateProgress(s.reported);
        EXPECT_EQ(dialog.getValue(), s.shown) << "reported " << s.reported;
    }
    // A direct set is not bound by that rule.
    dialog.setProgressValue(0);
    EXPECT_EQ(dialog.getValue(), 0);
    // Calling by name works only for methods known to Qt's meta-object system, so this fails if
    // setValue stops being a slot or invokable. Within one thread the call is direct, so the value
    // is set on return.
    EXPECT_TRUE(QMetaObject::invokeMethod(&dialog, "setValue", Q_ARG(int, 30)));
    int value = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(&dialog, "getValue", Q_RETURN_ARG(int, value)));
    EXPECT_EQ(value, 30);
}

TEST(CommonProcessDialog, ProgressFunctionFromWorkerIsPolledOnTheGuiThread)
{
    CommonProcessDialog dialog(2, QStringLiteral("融合"), QStringLiteral("正在融合..."), QString(), QString());
    dialog.setWindowFlag(Qt::Window);
    dialog.hideCloseButton();
    dialog.setProgressValue(0);

    const std::thread::id guiThread = std::this_thread::get_id();
    // Atomics, because the worker writes progress while the function reads it from the thread that
    // polls.
    std::atomic<int> progress{0};
    std::atomic<bool> sawEnd{false};
    std::atomic<int> offThread{0};
    std::thread worker([&]() {
        // Handed over from the worker on purpose: the function must still run on the GUI thread,
        // and every call from elsewhere is counted in offThread.
        dialog.setProgressFunc([&]() {
            if (std::this_thread::get_id() != guiThread) {
                ++offThread;
            }
            const int value = progress.load();
            if (value == 100) {
                sawEnd = true;
            }
            return value;
        });
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            progress = i * 10;
        }
        // Waits until a poll has read 100, as accepting earlier could close the dialog at a lower
        // value. The limit of 500 rounds of 10 ms makes a missing poll fail after about five
        // seconds instead of hanging.
        for (int i = 0; i < 500 && !sawEnd; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Queued because the dialog lives on the GUI thread. It runs after the poll that set
        // sawEnd has finished, so the bar has already taken the 100.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    const int result = dialog.exec();
    // Joined before the checks and before the locals go away, since the worker uses them by
    // reference; destroying a thread that is still joinable would end the program.
    worker.join();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(dialog.getValue(), 100);
}

TEST(NlProcessDialog, RestartingLeavesOneTimer)
{
    CommonProcessDialog dialog(2, QStringLiteral("t"), QStringLiteral("m"), QString(), QString());
    TimerIds timers;
    dialog.installEventFilter(&timers);
    int calls = 0;
    dialog.setProgressFunc([&calls]() { return ++calls; });
    dialog.setProgressFunc([&calls]() { return ++calls; });
    // Changing the interval between two starts is one more way in which a second timer could be
    // left running.
    dialog.setPollInterval(20);
    dialog.setProgressFunc([&calls]() { return ++calls; });
    // Waits for several events, so that a leftover timer would have had time to show up with its
    // own id.
    ASSERT_TRUE(nltest::waitUntil([&timers]() { return timers.polls >= 5; }, 5000));
    EXPECT_EQ(timers.ids.size(), 1);
    // Each call returns one more than the last, so the bar must equal the number of calls, capped
    // at its maximum of 100.
    EXPECT_EQ(dialog.getValue(), qMin(calls, 100));

    dialog.stopProgressTimer();
    const int polls = timers.polls;
    // Five intervals of 20 ms, long enough for a timer that was not stopped to be noticed.
    QTest::qWait(100);
    EXPECT_EQ(timers.polls, polls);
}

TEST(CommonProcessDialog, TypeTwoHasNoButtonsAndIgnoresEscape)
{
    // A button text is passed on purpose: type 2 must not build a button even then.
    CommonProcessDialog dialog(2, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("取消"), QString());
    EXPECT_TRUE(ownButtons(dialog).isEmpty());
    EXPECT_FALSE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dialog.width(), 382);
    EXPECT_TRUE(dialog.isWidthLocked());
    EXPECT_TRUE(dialog.isHeightLocked());

    bool openAfterEscape = false;
    // Runs inside exec(). It notes whether the dialog survived Escape and then accepts it, since
    // nothing else would end the loop.
    QTimer::singleShot(0, &dialog, [&]() {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEscape = dialog.isVisible();
        dialog.accept();
    });
    // If Escape had closed the dialog, the result would be Rejected.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(openAfterEscape);
}

TEST(CommonProcessDialog, CloseButtonCanBeShownAndHiddenAgain)
{
    CommonProcessDialog dialog(2, QStringLiteral("t"), QStringLiteral("m"), QString(), QString());
    dialog.showCloseButton();
    EXPECT_EQ(ownButtons(dialog).size(), 1);
    dialog.hideCloseButton();
    // The second call must have no effect, as hiding an already hidden close button is allowed.
    dialog.hideCloseButton();
    EXPECT_TRUE(ownButtons(dialog).isEmpty());
    EXPECT_EQ(dialog.titleButtons(), Qt::WindowFlags(Qt::Dialog));
}

TEST(CommonProcessDialog, ButtonsByType)
{
    {
        // Type 0 has a single button, the right one, with its text taken from the fourth argument;
        // the fifth stays empty.
        CommonProcessDialog dialog(0, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("取消"), QString());
        QSignalSpy right(&dialog, &CommonProcessDialog::sigRightBtnClick);
        dialog.show();
        const QList<QPushButton*> buttons = ownButtons(dialog);
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), QStringLiteral("取消"));
        buttons.first()->click();
        EXPECT_EQ(right.count(), 1);
        // The right button records 1 and leaves the dialog open; whoever listens to the signal has
        // to close it.
        EXPECT_EQ(dialog.buttonResult(), 1);
        EXPECT_TRUE(dialog.isVisible());
        dialog.setButtonsEnabled(false);
        EXPECT_FALSE(buttons.first()->isEnabled());
    }
    {
        // Type 1 has both buttons; the fifth argument is the text of the left one.
        CommonProcessDialog dialog(1, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("确定"),
                                   QStringLiteral("后台运行"));
        QSignalSpy left(&dialog, &CommonProcessDialog::sigLeftBtnClick);
        auto* leftButton = dialog.findChild<QPushButton*>(QStringLiteral("comProcessBarLeftBtn"));
        ASSERT_NE(leftButton, nullptr);
        EXPECT_EQ(leftButton->text(), QStringLiteral("后台运行"));
        EXPECT_EQ(leftButton->size(), QSize(88, 32));
        EXPECT_EQ(ownButtons(dialog).size(), 2);
        QTimer::singleShot(0, &dialog, [leftButton]() { leftButton->click(); });
        // Unlike the right button in type 0, the left one ends exec() with Rejected. The caller
        // can tell it apart by a buttonResult of 2.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(left.count(), 1);
        EXPECT_EQ(dialog.buttonResult(), 2);
    }
}

TEST(CommonProcessDialog, TipLineAndSpinner)
{
    CommonProcessDialog dialog(0, QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("取消"), QString());
    dialog.show();
    const int before = dialog.height();
    dialog.setTipText(QStringLiteral("剩余时间 约 3 分钟，请勿断开扫描仪；剩余时间 约 3 分钟，请勿断开扫描仪"));
    EXPECT_GT(dialog.height(), before);
    dialog.setWaitingVisible(true);
    // The spinner is a dialog of its own and a child of this one, so it can be found by type.
    auto* spinner = dialog.findChild<QDialog*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->windowFlags() & Qt::WindowStaysOnTopHint);
    dialog.setWaitingVisible(false);
    // Hiding keeps the spinner object alive, which is why the pointer from above can still be
    // used.
    EXPECT_FALSE(spinner->isVisible());
}

TEST(CommonLoopProcessDialog, SizeTrackAndFirstPaint)
{
    LoopDialogProbe dialog(QStringLiteral("t"), QStringLiteral("正在处理..."));
    EXPECT_EQ(dialog.size(), QSize(382, 130));
    EXPECT_FALSE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));

    QImage image(dialog.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren is left out of the flags, so no child widget covers the track painted by the
    // dialog itself.
    dialog.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // 65 + 30 + 2 = 97, a row inside the track. The columns count from its left edge at 46: 35 is
    // the middle of a 70 pixel segment, 280 is just inside the end at 282, and 286 lies on the
    // background.
    const int y = 130 / 2 + 30 + 2;
    const QColor red(0xFF, 0x55, 0x57);
    const QColor grey(0x85, 0x85, 0x85);
    // The first paint does not advance: the segment starts at the track's start.
    EXPECT_TRUE(near(image.pixelColor(46 + 35, y), red)) << image.pixelColor(46 + 35, y).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(46 + 100, y), grey));
    EXPECT_TRUE(near(image.pixelColor(46 + 280, y), grey));      // track of 282 pixels
    EXPECT_TRUE(near(image.pixelColor(46 + 282 + 4, y), QColor(0x47, 0x47, 0x47)));
}

TEST(CommonLoopProcessDialog, SegmentWrapsWithoutGap)
{
    struct Case {
        int offset;
        int pieces;
    };
    // With a segment of 70 on a track of 282 the split begins at 212, where 212 + 70 reaches the
    // end exactly and the second piece has width 0. At 250 the pieces are 32 and 38 wide; at 282
    // the first is empty and the second holds all 70.
    for (const Case c : {Case{0, 1}, Case{211, 1}, Case{212, 2}, Case{250, 2}, Case{282, 2}}) {
        const QVector<QRect> rects = LoopDialogProbe::segmentRects(c.offset, 70, 282, 46, 95);
        ASSERT_EQ(rects.size(), c.pieces) << c.offset;
        int total = 0;
        for (const QRect& r : rects) {
            total += r.width();
            EXPECT_GE(r.left(), 46);
            // Uses left plus width because QRect::right() is one less than the true edge.
            EXPECT_LE(r.left() + r.width(), 46 + 282);
        }
        EXPECT_EQ(total, 70) << c.offset;
        EXPECT_EQ(rects.first().left(), 46 + c.offset);
        if (c.pieces == 2) {
            EXPECT_EQ(rects[0].left() + rects[0].width(), 46 + 282); // first piece runs to the end
            EXPECT_EQ(rects[1].left(), 46);                          // second starts at the start
        }
    }
}

TEST(CommonLoopProcessDialog, AnimatesWithoutProgressFunction)
{
    CommonLoopProcessDialog dialog(QStringLiteral("t"), QStringLiteral("m"));
    TimerIds timers;
    dialog.installEventFilter(&timers);
    // No progress function is set, so these events can only come from a timer the dialog starts
    // itself.
    EXPECT_TRUE(nltest::waitUntil([&timers]() { return timers.polls >= 3; }, 5000));
}

TEST(StripedProgressBar, StripesOnlyOverTheChunk)
{
    struct Case {
        int maximum;
        int value;
        int filled; // stripes stay left of filled - 7
    };
    // The filled widths are shares of the 273 pixel bar: 50 of 100 gives 136.5, cut to 136. A
    // maximum of 0 is Qt's busy state and must show no stripes.
    for (const Case c : {Case{0, 0, 0}, Case{100, 0, 0}, Case{100, 50, 136}, Case{100, 100, 273}}) {
        StripedProgressBar bar;
        bar.setTextVisible(false);
        bar.setRange(0, c.maximum);
        bar.setValue(c.value);
        bar.resize(273, 8);
        const QImage image = bar.grab().toImage();
        int stripePixels = 0;
        int beyond = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                // An exact match, so blended pixels at the edges of a stripe are not counted.
                if (image.pixelColor(x, y) == QColor(0xF0, 0x8F, 0x8F)) {
                    ++stripePixels;
                    // Allows 5 pixels past the limit: for a filled width of 136, a stripe pixel
                    // counts as beyond from x = 135.
                    if (x > c.filled - 7 + 5) {
                        ++beyond;
                    }
                }
            }
        }
        // The 20 merely separates the empty cases from the filled ones, 0 against 136 and 273.
        EXPECT_EQ(stripePixels > 0, c.filled > 20) << c.maximum << "/" << c.value;
        EXPECT_EQ(beyond, 0) << c.maximum << "/" << c.value;
    }
}
