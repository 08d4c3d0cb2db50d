// The kit's sliders: click-jump, thousandths and snapping, the range slider's
// gap, the exposure slider's mapping and the grade slider's snapping, each
// with the empty ranges that must neither divide by zero nor move a value.
#include "AdjustWidgetSet.h"
#include "ExposureSlider.h"
#include "GradeSlider.h"
#include "NlSkin.h"
#include "NlSlider.h"
#include "WidgetProcess.h"
#include "WidgetSlider.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A move with the left button held (QTest's own move only sets the cursor).
void dragTo(QWidget* widget, const QPoint& p)
{
    QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(NlSlider, PlainClickJumpsAndDragOrMaximumDoesNot)
{
    NlSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 1000);
    slider.resize(200, 20);
    slider.setValue(100);
    QSignalSpy released(&slider, &NlSlider::sigSliderReleased);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(slider.value(), 250);
    EXPECT_EQ(released.count(), 1);

    slider.setValue(1000); // at the maximum a click on the handle leaves the value alone
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(198, 10));
    EXPECT_EQ(slider.value(), 1000);

    EXPECT_EQ(NlSlider::valueAt(0, 1000, 50, 0), 0); // zero width: no division
}

TEST(WidgetProcess, ThousandthsRoundAndSnapToTheStep)
{
    // A value goes to the slider rounded, not cut: 0.29 is 290, not 289.
    EXPECT_EQ(WidgetProcess::toThousandths(0.29), 290);
    EXPECT_EQ(WidgetProcess::toThousandths(1.005), 1005);
    const struct {
        int v;
        double step;
        int snapped;
    } cases[] = {{1234, 0.01, 1230}, {1236, 0.01, 1240}, {1235, 0.01, 1240}, {1234, 1.0, 1234},
                 {1234, 0.0, 1234},  {290, 0.01, 290},   {16, 0.005, 15},    {17, 0.005, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetProcess::snapThousandths(c.v, c.step), c.snapped) << c.v << " step " << c.step;
    }

    WidgetProcess control(nullptr, 0.5, 0.01, 2.0, 0.0);
    control.setDecimals(2);
    QSignalSpy changed(&control, &WidgetProcess::sigValueChanged);
    control.slider()->setValue(1234);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), 1.23);
    control.slider()->setValue(1236);
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), 1.24);

    control.setValue(0.29);
    EXPECT_EQ(control.slider()->value(), 290);
    EXPECT_DOUBLE_EQ(control.doubleSpin()->value(), 0.29);
    control.setValue(5);
    EXPECT_DOUBLE_EQ(control.value(), 2.0);
    EXPECT_EQ(control.slider()->value(), 2000);

    WidgetProcess empty(nullptr, 1, 0, 2, 0); // step 0 builds nothing
    empty.setValue(1.5);
    EXPECT_EQ(empty.slider(), nullptr);
    EXPECT_DOUBLE_EQ(empty.value(), 1.5);
}

TEST(WidgetProcess, ValueIsWhatTheSpinBoxShows)
{
    // A value the spin box rounds for its decimals is read back as shown,
    // also when the spin box showed that rounded number already.
    WidgetProcess control(nullptr, 3.8, 0.1, 8.0, 1.0);
    control.setDecimals(1);
    control.setValue(3.8);
    control.setValue(3.77);
    EXPECT_DOUBLE_EQ(control.value(), 3.8);
    control.setValue(9.0);
    EXPECT_DOUBLE_EQ(control.value(), 8.0);

    WidgetProcess count(nullptr, 3, 1, 10, 1);
    count.setSpinBoxType(1);
    count.setValue(3.7);
    EXPECT_DOUBLE_EQ(count.value(), 3.0);
}

TEST(WidgetProcess, MarkedValueBubble)
{
    WidgetProcess control(nullptr, 0.5, 0.01, 1.0, 0.0);
    control.setDecimals(2);
    control.setLabelText(QStringLiteral("推荐"));
    control.setMarkedValue(0.3);
    EXPECT_EQ(control.bubbleText(), QStringLiteral("推荐 0.30"));
    // Centred over the value, kept inside the slider's span.
    EXPECT_EQ(WidgetProcess::bubbleX(10, 72, 0.5, 40), 26);
    EXPECT_EQ(WidgetProcess::bubbleX(10, 72, 1.0, 40), 42);
    EXPECT_EQ(WidgetProcess::bubbleX(10, 72, 0.0, 40), 10);
}

TEST(WidgetSlider, ValueLabelStaysInsideAndEmptyRangeStaysLeft)
{
    EXPECT_EQ(WidgetSlider::tipsX(200, 24, 0, 0, 100), 0);
    EXPECT_EQ(WidgetSlider::tipsX(200, 24, 100, 0, 100), 175);
    EXPECT_EQ(WidgetSlider::tipsX(200, 30, 100, 0, 100), 170);
    EXPECT_EQ(WidgetSlider::tipsX(200, 24, 5, 5, 5), 0);
}

// Under the program's look the value label is measured in its own styled
// font, shown or not yet: 24 x 16 at 0 on the left end; at 100 its right
// edge meets the control's.
TEST(WidgetSlider, ValueLabelIsMeasuredInItsStyledFont)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "not shown yet");
        QWidget host;
        host.setStyleSheet(NlSkin::styleSheetText());
        auto* slider = new WidgetSlider(&host);
        slider->setGeometry(0, 0, 200, 38);
        if (shown) {
            host.show();
            QCoreApplication::processEvents();
        }
        slider->setValue(100);
        EXPECT_EQ(slider->tips()->geometry().right(), 199);
        EXPECT_EQ(slider->tips()->text(), QStringLiteral("100"));
        slider->setValue(0);
        EXPECT_EQ(slider->tips()->size(), QSize(24, 16));
        EXPECT_EQ(slider->tips()->x(), 0);
        EXPECT_EQ(slider->tips()->text(), QStringLiteral("0"));
    }
}

TEST(AdjustWidgetSet, DragKeepsTheGapAndTheHighLabelFlips)
{
    AdjustWidgetSet range;
    range.resize(335, 60); // 300 px of scale: 1280 units over 300 px
    QSignalSpy changed(&range, &AdjustWidgetSet::sigValueChanged);
    const int h2 = 30;
    const int lowX = static_cast<int>(AdjustWidgetSet::xOf(230, 120, 1400, 335)) + 16;
    QTest::mousePress(&range, Qt::LeftButton, {}, QPoint(lowX, h2));
    dragTo(&range, QPoint(330, h2));
    EXPECT_EQ(changed.count(), 0); // nothing while dragging
    QTest::mouseRelease(&range, Qt::LeftButton, {}, QPoint(330, h2));
    EXPECT_EQ(range.lowValue(), 430); // high 630 - gap 200
    ASSERT_EQ(changed.count(), 1);

    const int highX = static_cast<int>(AdjustWidgetSet::xOf(630, 120, 1400, 335)) + 16;
    QTest::mousePress(&range, Qt::LeftButton, {}, QPoint(highX, h2));
    dragTo(&range, QPoint(2, h2));
    QTest::mouseRelease(&range, Qt::LeftButton, {}, QPoint(2, h2));
    EXPECT_EQ(range.highValue(), 630); // low 430 + gap 200

    const struct {
        int x;
        int value;
    } positions[] = {{0, 120}, {14, 120}, {15, 120}, {315, 1400}, {400, 1400}, {165, 760}};
    for (const auto& p : positions) {
        EXPECT_EQ(AdjustWidgetSet::valueAtX(p.x, 120, 1400, 335), p.value) << p.x;
    }
    // Handles less than 20 px apart put the high value under the track.
    EXPECT_TRUE(AdjustWidgetSet::highLabelBelow(100, 110));
    EXPECT_FALSE(AdjustWidgetSet::highLabelBelow(100, 121));
    // An empty range neither divides by zero nor moves a value.
    EXPECT_EQ(AdjustWidgetSet::xOf(500, 300, 300, 335), 0.0f);
    EXPECT_EQ(AdjustWidgetSet::valueAtX(200, 300, 300, 335), 300);
    EXPECT_EQ(AdjustWidgetSet::valueAtX(200, 120, 1400, 20), 120);
}

TEST(ExposureSlider, MappingRangeAndWheelAtTheMaximum)
{
    ExposureSlider slider;
    slider.setRange(0, 100);
    slider.setValue(70);
    slider.setRange(0, 100);
    EXPECT_EQ(slider.value(), 0); // a range always resets the value
    EXPECT_EQ(slider.setValue(150), 100);

    const struct {
        double x;
        int raw;
    } cases[] = {{100, 500}, {-20, 0}, {260, 1000}, {0, 0}, {200, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExposureSlider::rawAt(c.x, 200, 0, 1000), c.raw) << c.x;
    }
    EXPECT_EQ(ExposureSlider::rawAt(100, 0, 50, 1000), 50);  // zero-width track
    EXPECT_EQ(ExposureSlider::rawAt(100, 200, 50, 50), 50);  // empty range

    slider.resize(300, 48);
    slider.show();
    slider.setValue(100);
    QSignalSpy changed(&slider, &ExposureSlider::valueChanged);
    const QPointF over = QRectF(slider.track()->geometry()).center();
    QWheelEvent up(over, slider.mapToGlobal(over.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &up);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 100); // reported even when clamped
}

TEST(GradeSlider, ReleaseSnapsToTheNearestGrade)
{
    const struct {
        double x;
        int width;
        int grades;
        int index;
    } cases[] = {{0, 200, 3, 0},  {100, 200, 3, 1}, {200, 200, 3, 2}, {50, 200, 3, 1}, {49, 200, 3, 0},
                 {260, 200, 3, 2}, {-30, 200, 3, 0}, {120, 200, 1, 0}, {120, 0, 3, 0},  {120, 200, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GradeSliderImp::gradeAt(c.x, c.width, c.grades), c.index) << c.x << " of " << c.width;
    }
    EXPECT_EQ(GradeSliderImp::valueOfGrade(1, 100, 3), 50);
    EXPECT_EQ(GradeSliderImp::valueOfGrade(0, 100, 1), 0);

    GradeSlider slider;
    EXPECT_FALSE(slider.currentValue().isValid()); // no grade yet
    slider.addGrade(QStringLiteral("低"), 10);
    slider.resize(200, 40);
    slider.show();
    // One grade: a release keeps value and grade at 0.
    QTest::mouseClick(slider.slider(), Qt::LeftButton, {}, QPoint(150, 8));
    EXPECT_EQ(slider.slider()->value(), 0);
    EXPECT_EQ(slider.currentValue().toInt(), 10);

    slider.addGrade(QStringLiteral("中"), 20);
    slider.addGrade(QStringLiteral("高"), 30);
    QTest::mouseClick(slider.slider(), Qt::LeftButton, {}, QPoint(slider.slider()->width() / 2 + 2, 8));
    EXPECT_EQ(slider.slider()->value(), 50);
    EXPECT_EQ(slider.currentValue().toInt(), 20);
    slider.slider()->setValue(100); // keyboard or wheel: free, grade unchanged
    EXPECT_EQ(slider.currentValue().toInt(), 20);
}
