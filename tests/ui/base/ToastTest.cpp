// The toast, the USB notice bar and the waiting dialog.
#include "NlShadowPanel.h"
#include "NlToast.h"
#include "NlUsbToast.h"
#include "NoticePlacement.h"
#include "TestSupport.h"
#include "WaitingDialog.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks the toast, the rules that keep notices clear of one another, the USB bar and the waiting
// dialog. The toast is one shared object that becomes a child of the widget it is shown on, so it
// follows that widget's coordinates and is destroyed with it. Tests therefore show a toast first
// and then fetch the pointer. Expected widths are measured in the widget's own font rather than
// written as numbers. The toast's placement and the desktop blending override are shared by the
// whole process, so the tests that set them put them back at the end.
struct ToastHost {
    ToastHost()
    {
        widget.resize(800, 600);
        widget.show();
    }
    QWidget widget;
};

// Reads the font at the time of the call, so it has to be called after the toast is shown, when
// its style sheet has taken effect.
int textWidth(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).boundingRect(text).width();
}

} // namespace

TEST(NlToast, WidthAndPositionInsideTheParent)
{
    ToastHost host;
    const QString shortText = QStringLiteral("保存成功");
    NlToast::showToast(shortText, &host.widget, 3, 2000);
    // The pointer is fetched once and stays good for the later shows, because the same parent
    // reuses the same toast.
    NlToast* toast = NlToast::instance();
    EXPECT_EQ(toast->objectName(), QStringLiteral("nlToast"));
    EXPECT_EQ(toast->parentWidget(), &host.widget);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), shortText);
    // The toast is 70 px wider than its text.
    EXPECT_EQ(toast->width(), textWidth(toast, shortText) + 70);

    QString longText;
    for (int i = 0; i < 20; ++i) {
        longText += QStringLiteral("the scanner lost tracking, move back ");
    }
    NlToast::showToast(longText, &host.widget, 3, 2000);
    // The long text reaches the limit of 700 px in this 800 px parent and has to wrap; the height
    // check below asks for more than two lines.
    EXPECT_EQ(toast->width(), 700);
    EXPECT_TRUE(toast->wordWrap());
    EXPECT_GT(toast->height(), 2 * QFontMetrics(toast->font()).height());

    // The expected point is a function because it depends on the toast's size, which is known only
    // after it is shown.
    struct Case {
        int position;
        std::function<QPoint(const QSize&)> expected;
    };
    // Positions 2 and 3 put the toast's top edge, not its middle, at half the parent's height, and
    // 4 leaves 5 px below it. A toast 200 wide is centred at x = (800 - 200) / 2 = 300. The
    // unknown position 9 falls back to the top left corner.
    const Case cases[] = {
        {1, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 0); }},
        {2, [](const QSize&) { return QPoint(0, 300); }},
        {3, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 300); }},
        {4, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 600 - s.height() - 5); }},
        {9, [](const QSize&) { return QPoint(0, 0); }},
    };
    for (const Case& c : cases) {
        NlToast::showToast(shortText, &host.widget, c.position, 2000);
        EXPECT_EQ(toast->pos(), c.expected(toast->size())) << "position " << c.position;
    }
}

TEST(NlToast, NullParentLeavesThePreviousToast)
{
    ToastHost host;
    NlToast::showToast(QStringLiteral("第一条"), &host.widget, 4, 2000);
    NlToast* toast = NlToast::instance();
    // Both calls with a null parent must return before they touch anything, so text, place and
    // visibility are compared with the state from before.
    const QRect geometry = toast->geometry();
    NlToast::showToast(QStringLiteral("第二条"), nullptr, 3, 2000);
    NlToast::showToastGlobal(QStringLiteral("第三条"), nullptr, QPoint(10, 10), 2000);
    EXPECT_EQ(toast->text(), QStringLiteral("第一条"));
    EXPECT_EQ(toast->geometry(), geometry);
    EXPECT_TRUE(toast->isVisible());
}

TEST(NlToast, GlobalToastCentredOnThePoint)
{
    ToastHost host;
    host.widget.move(40, 30);
    NlToast::setToastWidth(300);
    // The toast's position is relative to its parent, so the global point has to be mapped back:
    // (400, 200) in the host again. Only x is centred, 400 - 300 / 2 = 250; the point's y becomes
    // the top edge.
    const QPoint global = host.widget.mapToGlobal(QPoint(400, 200));
    NlToast::showToastGlobal(QStringLiteral("已复制"), &host.widget, global, 2000);
    NlToast* toast = NlToast::instance();
    EXPECT_EQ(toast->width(), 300);
    EXPECT_EQ(toast->pos(), QPoint(400 - 150, 200));
}

TEST(NlToast, ShowingAgainRestartsTheFullDuration)
{
    ToastHost host;
    NlToast::showToast(QStringLiteral("一"), &host.widget, 3, 400);
    NlToast* toast = NlToast::instance();
    QTest::qWait(200);
    NlToast::showToast(QStringLiteral("二"), &host.widget, 3, 400);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // About 500 ms after the first show, whose 400 ms are over, while the second show still has
    // about 100 ms left.
    QTest::qWait(300); // past the first show's end
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), QStringLiteral("二"));
    ASSERT_TRUE(nltest::waitUntil([toast]() { return !toast->isVisible(); }, 5000));
    // The second show has to last its own 400 ms; the 40 ms less allow for a timer that fires a
    // little early.
    EXPECT_GE(sinceSecond.elapsed(), 360);
}

TEST(NlToast, DiesWithItsParentAndIsMadeAfresh)
{
    // QPointer turns null when its object is destroyed, so it can be tested after the host is
    // gone, where a plain pointer would dangle.
    QPointer<NlToast> old;
    {
        ToastHost host;
        NlToast::showToast(QStringLiteral("一"), &host.widget, 3, 2000);
        old = NlToast::instance();
    }
    EXPECT_TRUE(old.isNull());
    ToastHost next;
    NlToast::showToast(QStringLiteral("二"), &next.widget, 3, 2000);
    EXPECT_EQ(NlToast::instance()->parentWidget(), &next.widget);
    // The new toast needs its object name again, or style rules written for #nlToast would not
    // match it.
    EXPECT_EQ(NlToast::instance()->objectName(), QStringLiteral("nlToast"));
}

// A toast made afresh is measured in the font the style sheets give it, so
// a short text stays on one line.
TEST(NlToast, AFreshToastIsMeasuredInItsStyledFont)
{
    for (const int pixels : {16, 24}) {
        ToastHost host;
        // The side padding takes 2 * 32 = 64 px of the 70 added to the text width, so a correctly
        // measured text just fits on one line.
        host.widget.setStyleSheet(QStringLiteral("NlToast#nlToast { font-size: %1px; padding: 20px 32px; }").arg(pixels));
        // Forces a new toast, so that it is measured without a font left from an earlier show.
        // Deleting is harmless when there is none, as current() may be null.
        delete NlToast::current();
        const QString text = QStringLiteral("保存成功");
        NlToast::showToast(text, &host.widget, 4, 2000);
        NlToast* toast = NlToast::instance();
        // Stops here if the style sheet has not reached the toast, since the width below would
        // then be compared in the wrong font.
        ASSERT_EQ(toast->font().pixelSize(), pixels);
        EXPECT_EQ(toast->width(), textWidth(toast, text) + 70) << pixels;
        // At 1000 px the short text cannot wrap, so this is the height of a single line.
        EXPECT_EQ(toast->height(), toast->heightForWidth(1000)) << "one line at " << pixels;
    }
}

// A notice slides past what lies in its way, the given gap clear, and stops
// at the edge of the room it has.
TEST(NoticePlacement, SlidesPastWhatLiesInTheWay)
{
    const QRect bounds(0, 100, 1000, 600); // y 100 .. 699
    const QRect toast(400, 600, 200, 60);   // y 600 .. 659
    // Going up, the new y is the obstacle's top less the gap and the toast's height: 640 - 8 - 60
    // = 572. Going down it is the obstacle's bottom plus the gap: 580 + 30 + 8 = 618. With two
    // obstacles, 572 runs into the one at 540, giving 540 - 8 - 60 = 472; in the other order that
    // one is clear at first and must be checked again after the move. Without room, staying inside
    // the bounds wins over staying clear: 52 becomes 100, and 668 becomes 700 - 60 = 640.
    const struct
    {
        const char* what;
        std::vector<QRect> taken;
        bool upwards;
        QRect placed;
    } cases[] = {
        {"nothing in the way", {}, true, toast},
        {"beside it", {QRect(700, 600, 100, 60)}, true, toast},
        {"closer than the gap", {QRect(400, 665, 200, 20)}, true, QRect(400, 597, 200, 60)},
        {"under it", {QRect(300, 640, 400, 50)}, true, QRect(400, 572, 200, 60)},
        {"two in a row", {QRect(300, 640, 400, 50), QRect(450, 540, 50, 40)}, true, QRect(400, 472, 200, 60)},
        {"same two, other order", {QRect(450, 540, 50, 40), QRect(300, 640, 400, 50)}, true, QRect(400, 472, 200, 60)},
        {"down past one", {QRect(300, 580, 400, 30)}, false, QRect(400, 618, 200, 60)},
        {"no room above", {QRect(0, 120, 1000, 560)}, true, QRect(400, 100, 200, 60)},
        {"no room below", {QRect(0, 560, 1000, 100)}, false, QRect(400, 640, 200, 60)},
        {"empty rectangles take no room", {QRect()}, true, toast},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notices::placeClear(toast, c.taken, c.upwards, 8, bounds), c.placed) << c.what;
    }
    // A notice that is not shown stays empty instead of being given a place.
    EXPECT_TRUE(notices::placeClear(QRect(), {QRect(0, 0, 10, 10)}, true, 8, bounds).isEmpty());
}

// Notices stack bottom up in the order given; one not shown takes no room.
TEST(NoticePlacement, StackedNoticesNeverOverlap)
{
    const QRect bounds(0, 0, 1370, 760);
    const QRect corner(990, 560, 380, 200); // a notice resting in the corner
    // The third notice spans x 335 to 1034 and so meets both the first one and the corner, which
    // starts at x 990. As x is kept and the corner reaches down to the bounds' bottom, it has to
    // end up above the corner, at y 560 - 62 = 498 or higher.
    const std::vector<QRect> wanted = {QRect(485, 640, 400, 72), QRect(), QRect(335, 650, 700, 62),
                                       QRect(600, 660, 100, 30)};
    const std::vector<QRect> placed = notices::stackUpwards(wanted, {corner}, 8, bounds);
    // The result keeps one entry per wanted notice, the empty one included, so that callers can
    // match them by index. The loop below relies on it.
    ASSERT_EQ(placed.size(), wanted.size());
    EXPECT_EQ(placed[0], wanted[0]);
    EXPECT_TRUE(placed[1].isEmpty());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].isEmpty()) {
            continue;
        }
        EXPECT_EQ(placed[i].size(), wanted[i].size()) << i;
        EXPECT_EQ(placed[i].x(), wanted[i].x()) << i;
        EXPECT_TRUE(bounds.contains(placed[i])) << i;
        EXPECT_FALSE(placed[i].intersects(corner)) << i;
        // Comparing with the earlier entries is enough to cover every pair once.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " over " << j;
        }
    }
}

// The placement a window installs decides where the toast rests; without
// one it rests where its position asks.
TEST(NlToast, PlacementDecidesWhereItRests)
{
    ToastHost host;
    QWidget* seen = nullptr;
    // The callback receives the rectangle the toast would take in its parent's coordinates, and
    // what it returns is used instead. Moving it up by 100 makes the difference visible in y.
    NlToast::setPlacement([&seen](const QWidget* parent, const QRect& wanted) {
        seen = const_cast<QWidget*>(parent);
        return wanted.translated(0, -100);
    });
    NlToast::showToast(QStringLiteral("保存成功"), &host.widget, 4, 2000);
    NlToast* toast = NlToast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(seen, &host.widget);
    EXPECT_EQ(toast->y(), 600 - toast->height() - 5 - 100);
    // An empty function removes the placement. It must not stay installed after this test, because
    // the lambda refers to the local variable seen.
    NlToast::setPlacement({});
    NlToast::showToast(QStringLiteral("保存成功"), &host.widget, 4, 2000);
    EXPECT_EQ(toast->y(), 600 - toast->height() - 5);
}

TEST(NlUsbToast, WidthRuleAndWrapping)
{
    NlUsbToast bar;
    auto* label = bar.findChild<QLabel*>(QStringLiteral("NlUsbToastLabel"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());

    const QString shortText = QStringLiteral("USB 2.0");
    bar.setText(shortText);
    const int shortWidth = metrics.boundingRect(shortText).width();
    // The bar adds 82 px around the label's text.
    EXPECT_EQ(bar.width(), shortWidth + 82);
    EXPECT_EQ(label->text(), shortText);
    EXPECT_EQ(label->minimumHeight(),
              metrics.boundingRect(QRect(0, 0, shortWidth, 100000), Qt::TextWordWrap, shortText).height());

    const QString longText =
        QStringLiteral("检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试");
    bar.setText(longText);
    EXPECT_EQ(bar.width(), 400);
    // At the limit of 400 px, 400 - 82 = 318 px are left for the text. The rectangle's height of
    // 100000 only has to be large enough not to matter.
    const int wrapped = metrics.boundingRect(QRect(0, 0, 318, 100000), Qt::TextWordWrap, longText).height();
    EXPECT_EQ(label->minimumHeight(), wrapped);
    EXPECT_GT(wrapped, metrics.height());
}

// The label's height is measured in the font its style sheet gives it, so a
// long text in a larger font is not cut off.
TEST(NlUsbToast, HeightFollowsTheStyledFont)
{
    NlUsbToast bar;
    bar.setStyleSheet(QStringLiteral("QLabel#NlUsbToastLabel { font-size: 22px; }"));
    auto* label = bar.findChild<QLabel*>(QStringLiteral("NlUsbToastLabel"));
    ASSERT_NE(label, nullptr);
    const QString text = QStringLiteral("The USB port of this computer is slow. Please use a USB 3.0 port, or remove "
                                        "the Type-C adapter and try again.");
    bar.setText(text);
    // Read after setText, and the pixel size is asserted next, so that the needed height is not
    // measured in the default font by mistake.
    const QFontMetrics styled(label->font());
    ASSERT_EQ(label->font().pixelSize(), 22);
    const int needed = styled.boundingRect(QRect(0, 0, 318, 100000), Qt::TextWordWrap, text).height();
    EXPECT_GE(label->minimumHeight(), needed);
}

TEST(NlUsbToast, CloseButtonHidesAndSignalsOnce)
{
    QWidget owner;
    owner.resize(600, 400);
    // The owner deletes the bar. Showing the owner also shows this child, as it has not been
    // hidden explicitly.
    auto* bar = new NlUsbToast(&owner);
    bar->setText(QStringLiteral("USB"));
    owner.show();
    ASSERT_TRUE(bar->isVisible());
    QSignalSpy closed(bar, &NlUsbToast::sigClose);
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("NlUsbToastBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(24, 24));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    // One click must give exactly one signal, so hiding the bar must not send a second one.
    EXPECT_EQ(closed.count(), 1);
}

TEST(WaitingDialog, SpinnerTextAndEscape)
{
    QWidget owner;
    WaitingDialog dialog(&owner, QStringLiteral("正在加载"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // Both labels share this object name and are told apart by order: the spinner first, the text
    // second. The size is asserted because the indexes below depend on it.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("WaitingLabel"));
    ASSERT_EQ(labels.size(), 2);
    QMovie* movie = labels[0]->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isValid());
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_EQ(movie->scaledSize(), QSize(25, 25));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("正在加载"));

    // Plain dialog keys: Escape rejects.
    QTimer::singleShot(0, &dialog, [&dialog]() { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// The see-through background shows what lies below only where the desktop
// blends it; elsewhere the window would be a black box around the spinner
// and is painted with the dark look's darkest panel colour. Without a text
// the spinner is the dialog's centre.
TEST(WaitingDialog, BackgroundClearOnlyWhereTheDesktopBlendsIt)
{
    // Only a top-level window on a desktop that does not blend gets the solid background; as a
    // plain child the dialog stays clear even there.
    const struct
    {
        bool composites;
        bool window;
        bool clear;
    } cases[] = {{true, true, true}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.composites) + " " + std::to_string(c.window));
        overrideDesktopComposites(c.composites);
        QWidget host;
        WaitingDialog dialog(&host);
        if (!c.window) {
            // Qt::Widget takes the window flag away, which turns the dialog into an ordinary child
            // of host.
            dialog.setWindowFlags(Qt::Widget);
        }
        ASSERT_EQ(dialog.isWindow(), c.window);
        // The dialog is not shown here, so it has to be given its size before it is rendered.
        dialog.adjustSize();
        const QImage image = nltest::renderOverClear(dialog);
        // A pixel next to the corner lies away from the centred spinner and so shows the
        // background alone.
        const QColor corner = image.pixelColor(1, 1);
        EXPECT_EQ(corner.alpha() < 128, c.clear);
        if (!c.clear) {
            // rgb() reports full opacity whatever the colour's alpha, so this compares the colour
            // alone; the alpha was checked above.
            EXPECT_EQ(corner.rgb(), QColor(0x29, 0x29, 0x29).rgb());
        }
        const QLabel* spinner = dialog.findChildren<QLabel*>(QStringLiteral("WaitingLabel")).value(0);
        ASSERT_NE(spinner, nullptr);
        // Allows one pixel on each axis, since the centre of an even-sized rectangle is rounded to
        // a whole pixel.
        EXPECT_LE((spinner->geometry().center() - dialog.rect().center()).manhattanLength(), 2);
    }
    // Removes the override; otherwise the last case's false would still apply to later tests in
    // this process.
    overrideDesktopComposites(std::nullopt);
}
