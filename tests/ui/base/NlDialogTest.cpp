// Mouse regions, moving, resizing, locks, title buttons and keys of the
// frameless dialog base.
#include "CommonDialog.h"
#include "NlDialog.h"
#include "NlShadowPanel.h"
#include "NlTitleBar.h"
#include "SwitchButton.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Delivers the move synchronously, without the window system, so the position may lie outside the
// widget. The global position is computed from where the widget is now: after a dialog has moved,
// the same local point means another place on the screen.
void sendMove(QWidget& widget, const QPoint& pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The button appears twice, as the cause of the event and as part of the buttons held, because Qt
// includes the pressed button in the state of a press.
void sendPress(QWidget& widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, pos, widget.mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The held buttons are empty, because Qt reports the state after the release.
void sendRelease(QWidget& widget, const QPoint& pos)
{
    QMouseEvent event(QEvent::MouseButtonRelease, pos, widget.mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Moves with no button held, so the dialog treats it as hovering, and reads the cursor straight
// after. This relies on the cursor being set while the event is handled.
Qt::CursorShape hoverShape(QWidget& widget, const QPoint& pos)
{
    sendMove(widget, pos, Qt::NoButton);
    return widget.cursor().shape();
}

// Title buttons of the dialog, left to right.
QStringList titleButtonNames(NlDialog& dialog)
{
    // processEvents() alone does not reliably carry out deleteLater(). Without this line, buttons
    // already replaced could still be found as children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents(); // buttons added to a shown bar appear from the event loop
    QList<QPushButton*> buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // isHidden() is true only for widgets hidden themselves, so buttons also count in a dialog
        // that was never shown. Buttons outside the title bar are left out.
        if (qobject_cast<NlTitleBar*>(button->parentWidget()) && !button->isHidden()) {
            buttons.append(button);
        }
    }
    // findChildren() follows the order of the object tree, not the layout, so sorting by x gives
    // the order the user sees.
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->geometry().x() < b->geometry().x(); });
    QStringList names;
    for (QPushButton* button : buttons) {
        names << button->objectName();
    }
    return names;
}

// One hover position, in dialog coordinates, with the cursor expected there under two lock states.
struct RegionCase {
    QPoint pos;
    Qt::CursorShape free;   // no lock
    Qt::CursorShape fixedW; // width fixed
};

} // namespace

TEST(NlDialog, ConstructionFlagsAndFixedSizes)
{
    NlDialog dialog;
    EXPECT_EQ(dialog.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // The title buttons are kept apart from the window flags: by default there is a close button,
    // though the window's own flags do not list it.
    EXPECT_EQ(dialog.titleButtons(), Qt::Dialog | Qt::WindowCloseButtonHint);

    // The size given is that of the content, and the dialog adds 10 px to each locked axis: 440
    // becomes 450, and 372 x 120 below becomes 382 x 130.
    dialog.setFixedWidth(440);
    EXPECT_EQ(dialog.minimumWidth(), 450);
    EXPECT_EQ(dialog.maximumWidth(), 450);
    EXPECT_TRUE(dialog.isWidthLocked());
    EXPECT_FALSE(dialog.isHeightLocked());

    NlDialog sized;
    sized.setFixedSize(QSize(372, 120));
    EXPECT_EQ(sized.minimumSize(), QSize(382, 130));
    EXPECT_TRUE(sized.isWidthLocked());
    EXPECT_TRUE(sized.isHeightLocked());

    NlDialog locks;
    locks.setResizable(false);
    // Turning resizing back on does not release locks already set. On a dialog without locks, as
    // the next case shows, it adds none.
    locks.setResizable(true);
    EXPECT_TRUE(locks.isWidthLocked());
    EXPECT_TRUE(locks.isHeightLocked());
    NlDialog open;
    open.setResizable(true);
    EXPECT_FALSE(open.isWidthLocked());
}

TEST(NlDialog, CursorFollowsRegionAndLocks)
{
    NlDialog dialog;
    dialog.resize(400, 300);
    dialog.show();
    // The positions suit a dialog of 400 x 300 and probe both sides of the resize band: x = 4
    // resizes and 5 does not, and on the right 396 resizes and 395 does not.
    const RegionCase cases[] = {
        {{2, 2}, Qt::SizeFDiagCursor, Qt::ArrowCursor},       // top-left
        {{2, 298}, Qt::SizeBDiagCursor, Qt::ArrowCursor},     // bottom-left
        {{4, 150}, Qt::SizeHorCursor, Qt::ArrowCursor},       // left
        {{5, 150}, Qt::ArrowCursor, Qt::ArrowCursor},         // just inside
        {{398, 2}, Qt::SizeBDiagCursor, Qt::ArrowCursor},     // top-right
        {{398, 298}, Qt::SizeFDiagCursor, Qt::ArrowCursor},   // bottom-right
        {{396, 150}, Qt::SizeHorCursor, Qt::ArrowCursor},     // right
        {{395, 150}, Qt::ArrowCursor, Qt::ArrowCursor},
        {{200, 2}, Qt::SizeVerCursor, Qt::SizeVerCursor},     // top
        {{200, 296}, Qt::SizeVerCursor, Qt::SizeVerCursor},   // bottom
        {{200, 48}, Qt::ArrowCursor, Qt::ArrowCursor},        // title strip
        {{200, 150}, Qt::ArrowCursor, Qt::ArrowCursor},
    };
    for (const RegionCase& c : cases) {
        EXPECT_EQ(hoverShape(dialog, c.pos), c.free) << c.pos.x() << "," << c.pos.y();
    }

    // 390 plus the added 10 keeps the dialog at 400, so the same positions hit the same regions. A
    // corner needs both axes and so loses its resize cursor completely, while the top and bottom
    // edges keep theirs.
    dialog.setFixedWidth(390); // 400 wide again, width locked
    for (const RegionCase& c : cases) {
        EXPECT_EQ(hoverShape(dialog, c.pos), c.fixedW) << "locked " << c.pos.x() << "," << c.pos.y();
    }
}

TEST(NlDialog, TitleStripMovesTheDialog)
{
    struct Case {
        int pressY;
        bool moves;
    };
    // 48 is the last y that still drags and 49 the first that does not. Each case uses a new
    // dialog, so no drag state carries over.
    for (const Case c : {Case{48, true}, Case{49, false}, Case{20, true}}) {
        NlDialog dialog;
        dialog.resize(400, 300);
        dialog.move(100, 100);
        dialog.show();
        // Read after show() rather than assumed to be (100, 100), since the window system may
        // place the dialog elsewhere.
        const QPoint before = dialog.pos();
        sendPress(dialog, QPoint(100, c.pressY));
        sendMove(dialog, QPoint(130, c.pressY + 20), Qt::LeftButton);
        sendRelease(dialog, QPoint(130, c.pressY + 20));
        EXPECT_EQ(dialog.pos(), c.moves ? before + QPoint(30, 20) : before) << "press at y " << c.pressY;
    }
}

TEST(NlDialog, EdgesResizeUnlessLocked)
{
    NlDialog dialog;
    dialog.resize(400, 300);
    dialog.move(100, 100);
    dialog.show();
    // The edge jumps to the pointer instead of keeping the grab offset: pressed at 398 and dragged
    // to 450, the width becomes 450, not 400 + 52. The height below follows the same rule and
    // becomes 340.
    sendPress(dialog, QPoint(398, 150));
    sendMove(dialog, QPoint(450, 150), Qt::LeftButton);
    sendRelease(dialog, QPoint(450, 150));
    EXPECT_EQ(dialog.width(), 450);

    sendPress(dialog, QPoint(200, 298));
    sendMove(dialog, QPoint(200, 340), Qt::LeftButton);
    sendRelease(dialog, QPoint(200, 340));
    EXPECT_EQ(dialog.height(), 340);

    // The region is frozen at the press: leaving the band keeps resizing.
    const QRect before = dialog.geometry();
    sendPress(dialog, QPoint(2, 150));
    sendMove(dialog, QPoint(-30, 150), Qt::LeftButton);
    sendRelease(dialog, QPoint(-30, 150));
    EXPECT_EQ(dialog.geometry().left(), before.left() - 30);
    // Resizing from the left has to change position and width together. If only one changed, the
    // right edge would wander.
    EXPECT_EQ(dialog.geometry().right(), before.right());

    // 290 plus 10 locks the height at 300. The size is read afterwards, because the lock itself
    // has just shrunk the dialog from 340.
    dialog.setFixedHeight(290);
    const QSize fixed = dialog.size();
    // This press lands in the bottom band, where an unlocked dialog would start to resize, so the
    // unchanged size comes from the lock.
    sendPress(dialog, QPoint(200, fixed.height() - 2));
    sendMove(dialog, QPoint(200, fixed.height() + 40), Qt::LeftButton);
    sendRelease(dialog, QPoint(200, fixed.height() + 40));
    EXPECT_EQ(dialog.size(), fixed);
}

TEST(NlDialog, WithoutTitleButtonsNothingMovesButCursorChanges)
{
    // The second set asks for a close button but lacks Qt::Dialog, and its title bar stays hidden
    // just as with no flags at all.
    for (Qt::WindowFlags flags : {Qt::WindowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowCloseButtonHint)}) {
        NlDialog dialog(nullptr, flags);
        dialog.resize(400, 300);
        dialog.move(100, 100);
        dialog.show();
        EXPECT_TRUE(dialog.findChild<NlTitleBar*>()->isHidden());
        // One reference for both drags: neither the title strip nor the right edge may change
        // position or size.
        const QRect before = dialog.geometry();
        sendPress(dialog, QPoint(100, 20));
        sendMove(dialog, QPoint(150, 60), Qt::LeftButton);
        sendRelease(dialog, QPoint(150, 60));
        sendPress(dialog, QPoint(398, 150));
        sendMove(dialog, QPoint(450, 150), Qt::LeftButton);
        sendRelease(dialog, QPoint(450, 150));
        EXPECT_EQ(dialog.geometry(), before);
        // The cursor still announces a resize that will not happen, so its shape must not be taken
        // as proof that the edge can be dragged.
        EXPECT_EQ(hoverShape(dialog, QPoint(398, 150)), Qt::SizeHorCursor);
    }
}

TEST(NlDialog, TitleDraggedOffScreenComesBack)
{
    NlDialog dialog;
    dialog.resize(400, 300);
    dialog.move(100, 100);
    dialog.show();
    sendPress(dialog, QPoint(100, 20));
    // Moving 3000 px to the left takes the title off any ordinary screen.
    sendMove(dialog, QPoint(100 - 3000, 20), Qt::LeftButton);
    sendRelease(dialog, QPoint(100 - 3000, 20));
    const QSize screen = QGuiApplication::screens().first()->geometry().size();
    // The dialog returns to the centre of the first screen, not to the nearest edge. On a 1920 x
    // 1080 screen a 400 x 300 dialog lands at (760, 390); qMax keeps the title reachable when the
    // dialog is taller than the screen.
    EXPECT_EQ(dialog.pos(), QPoint((screen.width() - 400) / 2, qMax(0, (screen.height() - 300) / 2)));
}

TEST(NlDialog, EscapeNeverClosesOtherKeysReachTheDialog)
{
    NlDialog dialog;
    bool visibleAfterEscape = false;
    // exec() blocks, so the key press is queued first and fires once the dialog's own event loop
    // runs.
    QTimer::singleShot(0, &dialog, [&]() {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        visibleAfterEscape = dialog.isVisible();
        dialog.done(42);
    });
    // The result 42 also shows that Escape did not end the loop first, since a rejected dialog
    // would return 0.
    EXPECT_EQ(dialog.exec(), 42);
    EXPECT_TRUE(visibleAfterEscape);
}

TEST(NlDialog, TitleButtonsInFixedOrderAndRebuiltFresh)
{
    const Qt::WindowFlags all = Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint
                                | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    NlDialog dialog(nullptr, all);
    dialog.resize(400, 300);
    dialog.show();
    // The order is fixed by the dialog: help, minimise, maximise, close.
    const QStringList expected = {"NlDialogTabHelpBtn", "titleHideBtn", "titleBigBtn", "dialogCloseBtn"};
    EXPECT_EQ(titleButtonNames(dialog), expected);

    // A QPointer turns null when its object is destroyed, so it tells a rebuilt button from a
    // reused one even though both have the same name.
    QPointer<QPushButton> oldClose = dialog.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"));
    dialog.setTitleButtons(all);
    // Has to come before the null check below, because this helper also delivers the pending
    // deletions.
    EXPECT_EQ(titleButtonNames(dialog), expected);
    EXPECT_TRUE(oldClose.isNull());

    dialog.setTitleButtons(Qt::Dialog | Qt::WindowCloseButtonHint);
    QApplication::processEvents();
    EXPECT_EQ(titleButtonNames(dialog), QStringList{"dialogCloseBtn"});
    // The removed buttons are gone by now, so this covers what is left in the dialog. Without a
    // focus policy, a title button cannot take the keyboard focus from the content.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        EXPECT_EQ(button->size(), QSize(24, 24));
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

TEST(NlDialog, CloseAndHelpButtons)
{
    NlDialog help(nullptr, Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    help.show();
    // The help button closes the dialog as well; it does not leave it open.
    help.findChild<QPushButton*>(QStringLiteral("NlDialogTabHelpBtn"))->click();
    EXPECT_FALSE(help.isVisible());

    NlDialog keep;
    // With this off, the close button only emits sigClose and the owner decides what happens. With
    // it on, the signal still comes, so the count reaches 2, and the dialog closes as well.
    keep.setCloseOnSigClose(false);
    int closes = 0;
    QObject::connect(&keep, &NlDialog::sigClose, [&]() { ++closes; });
    keep.show();
    keep.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"))->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(keep.isVisible());
    keep.setCloseOnSigClose(true);
    keep.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"))->click();
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(keep.isVisible());
}

TEST(NlDialog, MaximisedTitleDragRestoresFirstThenMoves)
{
    NlDialog dialog(nullptr, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    dialog.resize(400, 300);
    dialog.move(100, 100);
    dialog.show();
    // The maximise button is a SwitchButton whose chosen state has to follow the window state,
    // whether a click or a drag changed it.
    auto* maxButton = dialog.findChild<SwitchButton*>(QStringLiteral("titleBigBtn"));
    ASSERT_NE(maxButton, nullptr);
    maxButton->click();
    ASSERT_TRUE(dialog.isMaximized());
    EXPECT_TRUE(maxButton->choose());
    // Only the title strip counts while maximised.
    EXPECT_EQ(hoverShape(dialog, QPoint(2, 150)), Qt::ArrowCursor);

    sendPress(dialog, QPoint(300, 20));
    // The first move only restores the window and resets the button; the dialog starts to follow
    // the pointer with the next move.
    sendMove(dialog, QPoint(310, 25), Qt::LeftButton);
    EXPECT_FALSE(dialog.isMaximized());
    EXPECT_FALSE(maxButton->choose());
    // Where the restored dialog lands is not fixed by this test, so the position is read here as
    // the base for the next step.
    const QPoint restored = dialog.pos();

    sendMove(dialog, QPoint(320, 30), Qt::LeftButton);
    sendRelease(dialog, QPoint(320, 30));
    // After restoring, the dialog hangs from the pointer by the middle of its title bar. At a
    // width of 400 the anchor's x is 200, so a pointer at 320 moves the dialog 120 px to the
    // right.
    const QPoint anchor(dialog.width() / 2, dialog.findChild<NlTitleBar*>()->height() / 2);
    EXPECT_EQ(dialog.pos(), restored + QPoint(320, 30) - anchor);
}

TEST(NlDialog, TitleHeightScalesButtons)
{
    struct Case {
        int height;
        int button;
        int margin;
    };
    // The button takes two thirds of the height, rounded down, and the margins halve the rest: 50
    // gives 33, and the remaining 17 gives 8 above and below.
    for (const Case c : {Case{60, 40, 10}, Case{50, 33, 8}, Case{48, 32, 8}}) {
        NlDialog dialog;
        dialog.setTitleHeight(c.height);
        auto* bar = dialog.findChild<NlTitleBar*>();
        EXPECT_EQ(bar->height(), c.height);
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("dialogCloseBtn"))->size(), QSize(c.button, c.button));
        EXPECT_EQ(bar->layout()->contentsMargins(), QMargins(24, c.margin, 16, c.margin)) << c.height;
    }
}

// The shadow margin of a frameless window is see-through only where the
// desktop blends windows; elsewhere it would show as a black rim, so it is
// painted as part of the panel. A child widget's margin always stays clear.
TEST(NlDialog, ShadowMarginIsPanelWithoutACompositingDesktop)
{
    // Returns two pixels of the rendering: one near the top-left corner and one at half width, 3
    // px above the bottom edge. The second is therefore an edge sample, not the middle of the
    // dialog.
    const auto cornerAndCentre = [](QWidget& widget) {
        widget.resize(widget.sizeHint().expandedTo(QSize(120, 80)));
        const QImage image = nltest::renderOverClear(widget);
        return std::make_pair(image.pixelColor(1, 1), image.pixelColor(image.width() / 2, image.height() - 3));
    };
    const struct
    {
        bool composites;
        bool window;
        // Only a top-level window on a desktop that does not blend gets a painted margin; the
        // other three combinations leave the corner clear.
        bool cornerClear;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, true}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.composites) + " " + std::to_string(c.window));
        // Set before the dialogs are built, so construction and painting see the same answer.
        overrideDesktopComposites(c.composites);
        // Declared before the dialogs so that it is destroyed after them. In the other order the
        // host would delete children that live on the stack.
        QWidget host;
        NlDialog dialog(c.window ? nullptr : &host);
        if (!c.window) {
            // A dialog stays a window of its own even with a parent. Only the plain widget flag
            // makes it a true child.
            dialog.setWindowFlags(Qt::Widget);
        }
        CommonDialog common(0, 3, QStringLiteral("t"), QStringLiteral("m"), QString(), QStringLiteral("ok"),
                            QString(), c.window ? nullptr : &host);
        if (!c.window) {
            common.setWindowFlags(Qt::Widget);
        }
        for (QWidget* widget : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(&common)}) {
            ASSERT_EQ(widget->isWindow(), c.window);
            const auto [corner, edge] = cornerAndCentre(*widget);
            // Half opacity is the limit, so a faint trace of shadow in the corner still counts as
            // clear.
            EXPECT_EQ(corner.alpha() < 128, c.cornerClear) << widget->metaObject()->className();
            if (!c.cornerClear) {
                EXPECT_EQ(corner.rgb(), edge.rgb()) << "the margin has the panel's colour";
            }
        }
    }
    // The override outlives this test's objects, so it is cleared to let later tests in the same
    // process see the real desktop.
    overrideDesktopComposites(std::nullopt);
}
