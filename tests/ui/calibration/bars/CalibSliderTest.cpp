// The pose bar as a widget: its signals, the readings it takes, the refused
// scale and what it paints.

#include "CalibSlider.h"
#include "Logger.h"
#include "TestSupport.h"

#include <QImage>
#include <QSignalSpy>

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Groove black, plain zone grey, handle red: defaults of the bar.
bool isGroove(QRgb p)
{
    return qRed(p) < 20 && qGreen(p) < 20 && qBlue(p) < 20 && qAlpha(p) > 200;
}

bool isZone(QRgb p)
{
    return qRed(p) > 100 && qAlpha(p) > 200 && qAbs(qRed(p) - qGreen(p)) < 10;
}

QImage paintOf(CalibSlider& slider)
{
    return slider.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels along the middle row that are not groove.
int zoneRun(const QImage& image, int from, int to)
{
    int count = 0;
    for (int x = from; x < to; ++x) {
        count += isGroove(image.pixel(x, image.height() / 2)) ? 0 : 1;
    }
    return count;
}

} // namespace

TEST(CalibSlider, ZonesAndTheirSignals)
{
    CalibSlider slider;
    QSignalSpy added(&slider, &CalibSlider::sigValidPosAdd);
    QSignalSpy erased(&slider, &CalibSlider::sigValidPosErase);
    QSignalSpy cleared(&slider, &CalibSlider::sigValidPosClear);

    slider.clearValidPos(); // empty: nothing to announce
    slider.addValidPos(1, 40, 40, true, false, true);
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(slider.validPositions().empty());

    slider.addValidPos(1, 1480, 1520, true, true, true);
    slider.addValidPos(1, -7, 0, false, false, false); // replaced whole, flags included
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(0), (QList<QVariant>{1, 1500}));
    EXPECT_EQ(added.at(1), (QList<QVariant>{1, -3}));
    EXPECT_FALSE(slider.isValidPosVisible(1));
    EXPECT_FALSE(slider.isValidPosDone(1));
    EXPECT_EQ(slider.validPos(1).start, -7);

    slider.setValidPosDone(1, true);
    slider.setValidPosVisible(9, true); // unknown key: ignored
    EXPECT_TRUE(slider.isValidPosDone(1));
    EXPECT_FALSE(slider.isValidPosVisible(9));
    EXPECT_EQ(slider.validPosCenter(9), -1);
    EXPECT_EQ(slider.validPos(9).end, 0);

    slider.addValidPos(2, 10, 20, false, false, true);
    slider.setAllValidPosVisible(true);
    EXPECT_TRUE(slider.isValidPosVisible(1));
    EXPECT_TRUE(slider.isValidPosVisible(2));

    slider.eraseValidPos(5);
    slider.eraseValidPos(2);
    EXPECT_EQ(erased.count(), 1);
    slider.clearValidPos();
    slider.clearValidPos();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(CalibSlider, ScaleWithoutLengthIsRefused)
{
    std::ostringstream logged;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
    nl::Logger::get("CalibSlider")->logger()->sinks().push_back(sink);

    CalibSlider slider;
    slider.resize(200, 30);
    QSignalSpy updated(&slider, &CalibSlider::sigValidUpdate);
    struct Case
    {
        int min;
        int max;
        int expectMin;
        int expectMax;
        int emitted;
    };
    const Case cases[] = {
        {0, 100, 0, 100, 0},   // unchanged: no signal
        {-45, 45, -45, 45, 1}, // changed
        {30, 30, -45, 45, 1},  // no length: refused
        {50, 10, -45, 45, 1},  // inverted: refused
    };
    for (const Case& c : cases) {
        slider.setScale(c.min, c.max);
        EXPECT_EQ(slider.scaleMin(), c.expectMin) << c.min << ".." << c.max;
        EXPECT_EQ(slider.scaleMax(), c.expectMax) << c.min << ".." << c.max;
        EXPECT_EQ(updated.count(), c.emitted) << c.min << ".." << c.max;
    }
    EXPECT_NE(logged.str().find("scale refused, min=30 max=30"), std::string::npos);
    EXPECT_NE(logged.str().find("min=50 max=10"), std::string::npos);
    // Still a drawable bar.
    EXPECT_EQ(slider.valueToPos(0), 100);
    slider.addValidPos(0, -5, 5, true, false, true);
    EXPECT_FALSE(paintOf(slider).isNull());

    auto& sinks = nl::Logger::get("CalibSlider")->logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

TEST(CalibSlider, TwelfthOutOfScaleReadingMovesTheHandle)
{
    CalibSlider slider;
    slider.resize(200, 30);
    slider.addValidPos(0, 40, 60, true, false, true);
    slider.show();

    slider.setValue(50.0F);
    ASSERT_TRUE(nltest::waitUntil([&] { return slider.shownValue() == 50.0F; }));
    for (int i = 0; i < 11; ++i) {
        slider.setValue(180.0F);
    }
    EXPECT_EQ(slider.value(), 50.0F);
    EXPECT_EQ(slider.outOfScaleCount(), 11);
    slider.setValue(180.0F);
    EXPECT_EQ(slider.value(), 100.0F);
    // The handle glides there and stays at the maximum.
    ASSERT_TRUE(nltest::waitUntil([&] { return slider.shownValue() == 100.0F; }));

    // Hiding the handle stops a glide and shows the target at once.
    slider.setValue(20.0F);
    slider.setHandleVisible(false);
    EXPECT_EQ(slider.shownValue(), 20.0F);
    slider.setValue(30.0F);
    EXPECT_EQ(slider.shownValue(), 30.0F);
}

TEST(CalibSlider, PaintsWidenedZonesAndTheHandleOnlyWithZones)
{
    CalibSlider slider;
    slider.resize(200, 30);
    slider.setValue(50.0F);
    slider.setHandleVisible(false);
    slider.setHandleVisible(true);
    // No zone at all: no handle either, the groove is all there is.
    EXPECT_EQ(zoneRun(paintOf(slider), 20, 180), 0);

    // A zone of 2 units (4 pixels) is drawn 20 pixels long, centred on it.
    slider.setHandleVisible(false);
    slider.addValidPos(1, 49, 51, true, false, false);
    QImage image = paintOf(slider);
    EXPECT_TRUE(isZone(image.pixel(91, 15)));
    EXPECT_TRUE(isZone(image.pixel(108, 15)));
    EXPECT_TRUE(isGroove(image.pixel(88, 15)));
    EXPECT_TRUE(isGroove(image.pixel(111, 15)));
    EXPECT_GE(zoneRun(image, 80, 120), 19);
    EXPECT_LE(zoneRun(image, 80, 120), 21);

    // A hidden zone is not painted; the handle is drawn while the bar holds one.
    slider.setValidPosVisible(1, false);
    EXPECT_EQ(zoneRun(paintOf(slider), 20, 180), 0);
    slider.setHandleVisible(true);
    image = paintOf(slider);
    const QRgb handle = image.pixel(99, 15); // from (199 - 16) * 0.5, 16 long
    EXPECT_GT(qRed(handle), 200);
    EXPECT_LT(qGreen(handle), 120);
    EXPECT_GE(zoneRun(image, 20, 180), 15);
    EXPECT_LE(zoneRun(image, 20, 180), 17);
}

TEST(CalibSlider, ReversedBarPaintsMirrored)
{
    CalibSlider slider;
    slider.resize(200, 30);
    slider.setHandleVisible(false);
    slider.setReversed(true);
    slider.addValidPos(1, 10, 40, true, false, false);
    EXPECT_EQ(slider.valueToPos(0), 200);
    EXPECT_EQ(slider.valueToPos(100), 0);
    EXPECT_EQ(slider.valueToPos(101), -1);
    EXPECT_EQ(slider.validPosCenter(1), 150);
    const QImage image = paintOf(slider);
    EXPECT_TRUE(isZone(image.pixel(150, 15)));
    EXPECT_TRUE(isGroove(image.pixel(50, 15)));
}
