/*
 * Checks a bar whose two ends hold integer values, either of which may be the larger, in three
 * layers: the plain geometry functions, the mouse handling and the painted pixels. Mouse positions
 * map over the width less 10 pixels, while the drawn handle travels the width less 16, so the two
 * scales have only their left end in common. The mouse test sets ends and value first, then sends
 * events straight to the widget and compares the order of the emitted signals. The painting test
 * renders into an image and takes its sample points from the same geometry functions.
 */
#include "PartSetProcessBar.h"
#include "PartSetProcessBarGeometry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <vector>

// The span is the width less 10. Over 290 px, x 145 gives 90 + (25 - 90) x 145 / 290 = 57.5, cut
// to 57, and positions outside the span take the nearer end's value. With a width of 10 or less
// there is no span to divide by: x 0 then reads as the left end and x 5 as the right one.
TEST(PartSetProcessBarTest, ValueOfAPosition)
{
    const struct
    {
        int left;
        int right;
        int width;
        int x;
        int value;
    } cases[] = {
        // Speed bar, left end the larger: 90 s/r ... 25 s/r over 290 px.
        {90, 25, 300, -1, 90},
        {90, 25, 300, 0, 90},
        {90, 25, 300, 145, 57},  // 90 - 32.5, truncated toward zero
        {90, 25, 300, 290, 25},
        {90, 25, 300, 291, 25},
        // Tilt bar, across zero.
        {-29, 29, 300, 0, -29},
        {-29, 29, 300, 1, -28},  // -28.8 toward zero
        {-29, 29, 300, 145, 0},
        {-29, 29, 300, 290, 29},
        {0, 20, 110, 50, 10},
        // Equal ends: every position is that value.
        {40, 40, 300, -5, 40},
        {40, 40, 300, 100, 40},
        {40, 40, 300, 400, 40},
        // No room for a groove.
        {0, 20, 10, 0, 0},
        {0, 20, 0, 5, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(partbar::valueAtX(c.x, c.width, c.left, c.right), c.value)
            << c.left << ".." << c.right << " width " << c.width << " x " << c.x;
    }
}

TEST(PartSetProcessBarTest, EndsMapExactlyAndEveryValueStaysInRange)
{
    const std::pair<int, int> ranges[] = {{90, 25}, {25, 90}, {36, 90}, {-29, 29}, {10, 90}, {0, 1}, {7, 7}};
    for (const auto& range : ranges) {
        const int low = std::min(range.first, range.second);
        const int high = std::max(range.first, range.second);
        // Width 11 leaves a span of one pixel, the smallest at which x 0 and x width - 10 are
        // different positions and can give different values.
        for (int width = 11; width <= 700; ++width) {
            ASSERT_EQ(partbar::valueAtX(0, width, range.first, range.second), range.first) << width;
            ASSERT_EQ(partbar::valueAtX(width - 10, width, range.first, range.second), range.second) << width;
            for (int x = 0; x <= width - 10; x += 7) {
                const int v = partbar::valueAtX(x, width, range.first, range.second);
                ASSERT_TRUE(v >= low && v <= high) << width << " " << x << " " << v;
            }
            // Equal ends are left out because one value cannot sit at both 0 and width - 16; the
            // check after the loop expects 0 for them.
            if (range.first != range.second) {
                EXPECT_EQ(partbar::handleX(range.first, width, range.first, range.second), 0.0);
                EXPECT_EQ(partbar::handleX(range.second, width, range.first, range.second), width - 16.0);
            }
            // The value text keeps inside the bar from one end to the other.
            for (int v = low - 5; v <= high + 5; ++v) {
                if (width < 50) {
                    break;
                }
                const QRect text =
                    partbar::valueTextRect(partbar::handleX(v, width, range.first, range.second), width, 40);
                // Adds left and width because QRect::right() is one less than that sum.
                ASSERT_TRUE(text.left() >= 0 && text.left() + text.width() <= width) << width << " " << v;
            }
        }
    }
    EXPECT_EQ(partbar::handleX(55, 300, 40, 40), 0.0);
    EXPECT_EQ(partbar::handleHitRect(55, 300, 60, 40, 40), QRect(-15, 6, 36, 47));
    EXPECT_EQ(partbar::handleHitRect(90, 300, 60, 90, 25), QRect(-15, 6, 36, 47));
    // 275 is 290 - 15: the hit area follows the 290 px mouse scale and not the handle's 284 px
    // travel, and it reaches past the widget's edge.
    EXPECT_EQ(partbar::handleHitRect(25, 300, 60, 90, 25), QRect(275, 6, 36, 47));
    EXPECT_EQ(partbar::valueText(30, true, true), "30");
    EXPECT_EQ(partbar::valueText(-12, false, true), QString::fromUtf8("-12°"));
    EXPECT_EQ(partbar::valueText(45, false, false), "45s/r");
}

namespace {

// Delivers the event synchronously, so value, drag state and recorded signals can be checked as
// soon as it returns.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    // Qt's buttons() holds what is still pressed after the event, so a release of the left button
    // reports none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The signals of a bar in order: a value, or -1 for a release.
struct Recorder
{
    std::vector<int> seen;
    // The connections capture this and name no receiver object, so the recorder must stay where it
    // was built and the bar must not emit after it is gone.
    explicit Recorder(PartSetProcessBar& bar)
    {
        QObject::connect(&bar, &PartSetProcessBar::sigValueChanged, [this](int v) { seen.push_back(v); });
        QObject::connect(&bar, &PartSetProcessBar::sigMouseRelease, [this] { seen.push_back(-1); });
    }
};

} // namespace

TEST(PartSetProcessBarTest, PressDragAndRelease)
{
    PartSetProcessBar bar(QString::fromUtf8("慢"), QString::fromUtf8("快"), true, false);
    bar.resize(300, 60);
    bar.setLeftValue(90);
    bar.setRightValue(25);
    bar.setValue(90);
    Recorder recorder(bar);

    // A move without a press on the handle does nothing; setValue emits nothing.
    sendMouse(bar, QEvent::MouseMove, {145, 30});
    bar.setValue(90);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(bar.value(), 90);

    // A press beside the handle starts no drag.
    sendMouse(bar, QEvent::MouseButtonPress, {100, 30});
    // At the left end the hit area covers x -15 to 20, so x 100 misses the handle and x 3 further
    // down hits it.
    EXPECT_FALSE(bar.isDragging());
    sendMouse(bar, QEvent::MouseMove, {145, 30});
    EXPECT_TRUE(recorder.seen.empty());

    // On the handle: each move reports, the release reports and then ends.
    sendMouse(bar, QEvent::MouseButtonPress, {3, 30});
    EXPECT_TRUE(bar.isDragging());
    sendMouse(bar, QEvent::MouseMove, {145, 30});
    EXPECT_EQ(bar.value(), 57);
    // The same position again: a move is reported even when the value stays at 57.
    sendMouse(bar, QEvent::MouseMove, {145, 30});
    sendMouse(bar, QEvent::MouseMove, {-40, 30});
    sendMouse(bar, QEvent::MouseButtonRelease, {500, 30});
    EXPECT_FALSE(bar.isDragging());
    // The press itself adds nothing. The move to -40 is held to 90, and the release at 500 first
    // reports 25 and then the -1.
    EXPECT_EQ(recorder.seen, (std::vector<int>{57, 57, 90, 25, -1}));
    EXPECT_EQ(bar.value(), 25);

    // A release without any drag still sets the value where it happens.
    recorder.seen.clear();
    sendMouse(bar, QEvent::MouseButtonRelease, {0, 30});
    EXPECT_EQ(recorder.seen, (std::vector<int>{90, -1}));

    // Equal ends: a drag reads that one value.
    bar.setRightValue(90);
    recorder.seen.clear();
    sendMouse(bar, QEvent::MouseButtonPress, {0, 30});
    sendMouse(bar, QEvent::MouseMove, {200, 30});
    sendMouse(bar, QEvent::MouseButtonRelease, {200, 30});
    EXPECT_EQ(recorder.seen, (std::vector<int>{90, 90, -1}));
}

TEST(PartSetProcessBarTest, PaintsGrooveFillAndHandle)
{
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    const struct
    {
        int left;
        int right;
        int value;
        bool fill;
        bool degrees;
        const char* leftText;
        const char* rightText;
        const char* shot;
    } cases[] = {
        {90, 25, 60, true, false, "慢", "快", "partbar_speed"},
        {-29, 29, 10, false, true, "-29°", "29°", "partbar_tilt"},
        {40, 40, 40, true, false, "Slow", "Fast", "partbar_equal_en"},
    };
    for (const auto& c : cases) {
        PartSetProcessBar bar(QString::fromUtf8(c.leftText), QString::fromUtf8(c.rightText), c.fill, c.degrees);
        bar.resize(300, 60);
        bar.setLeftValue(c.left);
        bar.setRightValue(c.right);
        bar.setValue(c.value);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(QColor("#474747"));
        // DrawChildren alone leaves out the window background, so pixels the bar does not paint
        // keep the fill colour set above.
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (!shots.isEmpty()) {
            image.save(QDir(shots).filePath(QString("%1.png").arg(c.shot)));
        }
        const int x = static_cast<int>(partbar::handleX(c.value, 300, c.left, c.right));
        const int groove = 30 + 2;  // inside the 4-pixel groove
        EXPECT_EQ(image.pixelColor(x + 3, 30).name(), "#ffffff") << c.shot;  // handle
        // Right of the handle the groove stays grey with or without a fill. The cap at 280 keeps
        // the sample on the groove when the handle is near the right end.
        EXPECT_EQ(image.pixelColor(std::min(x + 40, 280), groove).name(), "#cccccc") << c.shot;
        // A handle at the left end, as with equal ends, leaves no stretch of groove before it to
        // sample.
        if (x > 8) {
            EXPECT_EQ(image.pixelColor(x / 2, groove).name(), c.fill ? "#ff5557" : "#cccccc") << c.shot;
        }
    }
}
