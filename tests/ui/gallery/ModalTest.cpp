// The kit with real modal dialogs and real window focus (Xvfb): the modal
// mask, guide tips, the system notice, the confirmation dialog's results and
// the progress panel's repaint timer.
#include "GallerySupport.h"

#include "CommonDialog.h"
#include "CommonSysMessage.h"
#include "GuideTip.h"
#include "NlDefaultButton.h"
#include "NlMaskWidget.h"
#include "NlProgressWidget.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `step` once the dialog that exec() shows is up and has the focus.
void whenModalIsUp(const std::function<void(QWidget*)>& step)
{
    // Must be called before exec(), which blocks: the zero timer fires inside the dialog's own
    // event loop. The step is captured by copy because this function has returned by then. Steps
    // may still capture the caller's locals by reference, since the caller is waiting in exec()
    // while they run.
    QTimer::singleShot(0, [step] {
        ASSERT_TRUE(nltest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        QWidget* modal = QApplication::activeModalWidget();
        modal->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal, 3000));
        QApplication::processEvents();
        step(modal);
    });
}

// Common setup for each test here: a skinned 800x600 window, already exposed, registered as the
// one the mask covers. Declare it first in a test, so that dialogs and tips parented to the window
// are destroyed before it.
struct MainWindow {
    MainWindow()
    {
        gallery::applySkin();
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Every test builds its own window, so the mask has to be pointed at the new one each
        // time.
        NlMaskWidget::setCoveredWindow(&window);
    }
    QMainWindow window;
};

} // namespace

TEST(ModalMask, ShowsForModalDialogsUnlessAskedAndStaysUntilTheLast)
{
    MainWindow main;
    NlMaskWidget* mask = NlMaskWidget::instance();
    ASSERT_EQ(mask->parentWidget(), &main.window);
    EXPECT_FALSE(mask->isVisible());

    bool withoutPropertyShown = false;
    bool nestedWithPropertyShown = true;
    // Starts at the failing value, so the test also fails if the nested step never gets this far.
    bool keptAfterNestedLeft = false;
    CommonDialog outer(1, 1, QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("ok"),
                       QStringLiteral("cancel"), &main.window);
    // The two dialogs nest: this step runs inside outer.exec() and itself blocks in inner.exec().
    // The order is therefore outer up, inner up, inner closed by Return, mask checked again, outer
    // rejected.
    whenModalIsUp([&](QWidget*) {
        withoutPropertyShown = nltest::waitUntil([&] { return mask->isVisible(); }, 3000);
        EXPECT_EQ(mask->size(), main.window.size());
        CommonDialog inner(0, 0, QStringLiteral("c"), QStringLiteral("d"), QString(), QStringLiteral("ok"), QString(),
                           &outer);
        whenModalIsUp([&](QWidget* modal) {
            EXPECT_EQ(modal, &inner);
            // Nothing is expected to change here, so there is no condition to poll for; the wait
            // gives a wrongly hidden mask time to disappear.
            QTest::qWait(100);
            // Left over from the outer dialog: the nested one stays, the
            // mask stays.
            nestedWithPropertyShown = mask->isVisible();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        inner.exec();
        QTest::qWait(100);
        keptAfterNestedLeft = mask->isVisible();
        outer.reject();
    });
    outer.exec();
    EXPECT_TRUE(withoutPropertyShown);
    EXPECT_TRUE(nestedWithPropertyShown);
    EXPECT_TRUE(keptAfterNestedLeft);
    // Polled rather than checked once, as the mask may go a little after exec() returns.
    EXPECT_TRUE(nltest::waitUntil([&] { return !mask->isVisible(); }, 3000));

    // A dialog that asks not to be masked.
    CommonDialog quiet(0, 0, QStringLiteral("e"), QStringLiteral("f"), QString(), QStringLiteral("ok"), QString(),
                       &main.window);
    quiet.setProperty("dontShowMask", true);
    // Starts as true so that a step that never runs fails the test instead of passing it.
    bool shownForQuiet = true;
    whenModalIsUp([&](QWidget* modal) {
        // Gives a mask that ignores the property time to appear before it is sampled.
        QTest::qWait(150);
        shownForQuiet = mask->isVisible();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    quiet.exec();
    EXPECT_FALSE(shownForQuiet);
}

TEST(CommonDialog, EndsWithItsResultCodesAndKeepsFocusOnConfirm)
{
    MainWindow main;
    // Each way of leaving the dialog is paired with the clickResult it must produce; Escape is the
    // one expected to give 0.
    const struct {
        const char* how;
        int result;
    } cases[] = {{"confirm", 1}, {"cancel", 2}, {"title close", 3}, {"escape", 0}};
    for (const auto& c : cases) {
        // A fresh dialog per case keeps one case's clickResult from carrying over into the next.
        CommonDialog dialog(1, 1, QStringLiteral("title"), QStringLiteral("message"), QString(), QStringLiteral("ok"),
                            QStringLiteral("cancel"), &main.window);
        // A std::string makes the comparisons below compare text; with const char* they would
        // compare addresses.
        const std::string how = c.how;
        whenModalIsUp([&dialog, how](QWidget* modal) {
            QWidget* focused = QApplication::focusWidget();
            EXPECT_EQ(focused ? focused->metaObject()->className() : "", std::string("NlDefaultButton"));
            // Tab and arrows never move the focus away.
            for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Up, Qt::Key_Backtab}) {
                // The key goes to whatever holds the focus at that moment, just as a real key
                // press would.
                QTest::keyClick(QApplication::focusWidget(), key);
                EXPECT_EQ(QApplication::focusWidget(), focused) << how;
            }
            if (how == "confirm") {
                QTest::keyClick(focused, Qt::Key_Return);
            } else if (how == "cancel") {
                // The cancel button is found by the caption passed to the constructor, the title
                // bar's close button by its object name.
                for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                    if (b->text() == QLatin1String("cancel")) {
                        b->click();
                    }
                }
            } else if (how == "title close") {
                dialog.findChild<QPushButton*>(QStringLiteral("titleCloseBtn"))->click();
            } else {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        dialog.exec();
        EXPECT_EQ(dialog.clickResult, c.result) << c.how;
    }
}

TEST(GuideTip, ClosesOnOutsidePressAndWheelAndLeavesNothingBehind)
{
    MainWindow main;
    // The count is compared with this baseline at the end, so tips alive before the test do not
    // matter.
    const int before = GuideTip::liveCount();
    auto* tip = GuideTip::showTip(QStringLiteral("title"), QStringLiteral("text"), 100, 100, 0, &main.window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    // Becomes null only when the tip is destroyed, so the waits below check for deletion and not
    // just for hiding.
    QPointer<GuideTip> watched(tip);
    // Sent to the native window rather than to a widget, so the press takes the normal route
    // through the application to whatever lies at that point.
    QTest::mouseClick(main.window.windowHandle(), Qt::LeftButton, {}, QPoint(600, 500));
    EXPECT_TRUE(nltest::waitUntil([&] { return watched.isNull(); }, 3000)) << "outside press";

    tip = GuideTip::showTipAt(QStringLiteral("text"), 300, 300, 1, &main.window);
    watched = tip;
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tip, &enter); // the pointer is over the tip now
    QTest::mouseClick(tip, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_FALSE(watched.isNull()) << "a press inside keeps it";
    // Local (5,5) and global (305,305) agree with a tip placed at 300,300. The angle delta of -120
    // is one wheel notch towards the user.
    QWheelEvent wheel(QPointF(5, 5), QPointF(305, 305), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tip, &wheel);
    EXPECT_TRUE(nltest::waitUntil([&] { return watched.isNull(); }, 3000)) << "wheel";

    // A hundred tips shown and dismissed leave no tip and no filter.
    for (int i = 0; i < 100; ++i) {
        // The fifth argument cycles through 0 to 4, so each value is used for twenty tips.
        GuideTip::showTip(QString(), QStringLiteral("tip %1").arg(i), 50, 50, i % 5, &main.window);
    }
    QTest::mouseClick(main.window.windowHandle(), Qt::LeftButton, {}, QPoint(700, 550));
    // Deletions requested with deleteLater() are posted events that processEvents() may leave
    // waiting for an outer loop, so they are flushed explicitly before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(GuideTip::liveCount(), before);
    EXPECT_TRUE(main.window.findChildren<GuideTip*>().isEmpty());
}

TEST(CommonSysMessage, AutoHidesAfterTenSecondsAndForgetsThePreviousAction)
{
    MainWindow main;
    CommonSysMessage notice(&main.window);
    int previous = 0;
    notice.setMessage(0, QStringLiteral("t"), QStringLiteral("c"), QString(), QStringLiteral("go"), 1);
    // Connected while the first message is set. The click made after the second setMessage() must
    // not reach this handler, which is why previous has to stay 0.
    QObject::connect(notice.actionButton(), &QPushButton::clicked, [&] { ++previous; });
    notice.showMessage(true);
    QSignalSpy hidden(&notice, &CommonSysMessage::sigHided);
    // Together with the wait below this brackets the hide: still visible after 9 seconds, gone no
    // later than about 12.
    QTest::qWait(9000);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_TRUE(nltest::waitUntil([&] { return !notice.isVisible(); }, 3000));
    EXPECT_EQ(hidden.count(), 1);

    notice.setMessage(0, QStringLiteral("t"), QStringLiteral("c2"), QString(), QStringLiteral("go"), 2);
    // The same notice object is used again, so this also shows that the first message's timed hide
    // does not carry over.
    notice.showMessage(false);
    notice.actionButton()->click();
    EXPECT_EQ(previous, 0);
    QTest::qWait(600);
    EXPECT_TRUE(notice.isVisible()); // no auto-hide this time
}

TEST(NlProgressWidget, ShownAndHiddenThreeTimesRunsOneTimer)
{
    MainWindow main;
    NlProgressWidget panel(QStringLiteral("t"), QStringLiteral("x"), &main.window);
    // Collects the distinct ids of timer events sent to the watched object. Repeated ticks of one
    // timer add a single entry, while a second timer left running adds another. Returning false
    // lets the panel still receive its events.
    struct TimerCounter : QObject {
        QSet<int> ids;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer) {
                ids.insert(static_cast<QTimerEvent*>(event)->timerId());
            }
            return false;
        }
    } counter;
    panel.installEventFilter(&counter);
    // A timer started on show but not stopped on hide would pile up over these rounds and appear
    // below as an extra id.
    for (int i = 0; i < 3; ++i) {
        panel.show();
        QApplication::processEvents();
        panel.hide();
        QApplication::processEvents();
    }
    panel.show();
    // Forgets the ids seen during the rounds above, so only timers that tick from now on are
    // counted.
    counter.ids.clear();
    QTest::qWait(450);
    // Exactly one: zero would mean that nothing ticked within the 450 ms, two or more that an
    // earlier timer survived.
    EXPECT_EQ(counter.ids.size(), 1);
    EXPECT_TRUE(panel.isTimerRunning());
    panel.hide();
    // Cleared after hide(), so a single tick in the next 300 ms is enough to fail the check.
    counter.ids.clear();
    QTest::qWait(300);
    EXPECT_TRUE(counter.ids.isEmpty());
}
