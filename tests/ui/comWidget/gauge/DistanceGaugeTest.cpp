// The distance gauge on fixed records and on the records of a simulated
// scanner, its histograms' painting and its words.
#include "DistanceGaugeRules.h"
#include "DistanceStatusDisplayWidget.h"
#include "GaugeTestSupport.h"
#include "HistogramWidget.h"
#include "WordDisplay.h"

#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "KxSim.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using gaugetest::record;
using gaugetest::samples;
using gaugetest::FakeThresholds;
using gaugetest::fakeSource;

// Runs the event loop for ms milliseconds.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

// Fixture of a gauge over a fake threshold source that holds a single record: 150 to 400 mm within
// a span of 50 to 800 mm. Tests feed histograms through update() and read back bars, colour, marks
// and words. The fake is shared with the source's functions, so a test can read its lookup counter
// while the gauge uses it.
class DistanceGaugeTest : public ::testing::Test
{
protected:
    DistanceGaugeTest()
        : m_fake(std::make_shared<FakeThresholds>())
    {
        // The key is pattern 0, accuracy 1, mode 0, object 0, which is what update() asks for by
        // default. Another accuracy finds no record.
        m_fake->records[std::make_tuple(0, 1, 0, 0)] = record(150, 400, 50, 800);
        m_gauge = std::make_unique<DistanceStatusDisplayWidget>(nullptr, fakeSource(m_fake));
    }

    void update(const std::vector<int>& histogram, const QString& accuracy = QStringLiteral("1"))
    {
        m_gauge->updateDepthHistogram(histogram, QStringLiteral("0"), accuracy, QStringLiteral("0"),
                                      QStringLiteral("0"));
    }

    // Declared before the gauge, because the gauge's source is built from it and the gauge has to
    // go first on destruction.
    std::shared_ptr<FakeThresholds> m_fake;
    std::unique_ptr<DistanceStatusDisplayWidget> m_gauge;
};

TEST_F(DistanceGaugeTest, EachZoneGetsItsBinsScaledByTheLargestAndOneColour)
{
    // 151 lies in bin 0 of zone 1 (150 to 152), 500 in bin 10 of zone 4 (400 + 10 * 10) and 60 in
    // bin 4 of zone 0 (50 + 4 * 2.5). The largest bin holds 10, so the values are 10/10, 4/10 and
    // 2/10. Zone 1 has the most samples and sets green for all zones.
    update(samples(1000, {{151, 10}, {500, 4}, {60, 2}}));
    EXPECT_DOUBLE_EQ(m_gauge->histogram(1)->values()[0], 1.0);
    EXPECT_DOUBLE_EQ(m_gauge->histogram(4)->values()[10], 0.4);
    EXPECT_DOUBLE_EQ(m_gauge->histogram(0)->values()[4], 0.2);
    EXPECT_DOUBLE_EQ(m_gauge->histogram(2)->values()[0], 0.0);
    EXPECT_EQ(m_gauge->barColor(), QColor(32, 210, 120));
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        EXPECT_EQ(m_gauge->histogram(zone)->color(), QColor(32, 210, 120)) << zone;
    }

    // Mostly too far: every bar turns red; the previous values are replaced.
    update(samples(1000, {{795, 9}, {151, 3}}));
    // 795 lies in the last bin of zone 4 (790 to 799) and its 9 samples are now the largest count.
    // Bin 10 falls back to 0 because the samples at 500 are gone from this histogram.
    EXPECT_DOUBLE_EQ(m_gauge->histogram(4)->values()[39], 1.0);
    EXPECT_DOUBLE_EQ(m_gauge->histogram(4)->values()[10], 0.0);
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        EXPECT_EQ(m_gauge->histogram(zone)->color(), QColor(255, 73, 75)) << zone;
    }
}

TEST_F(DistanceGaugeTest, WithoutAHistogramOrARecordNothingChanges)
{
    // Gives the gauge a known state, green with a full bar in zone 1, which each case below must
    // leave as it is.
    update(samples(1000, {{151, 10}}));
    // The update above has already made a lookup, so the cases are counted from here.
    const int lookups = m_fake->lookups;
    struct Case
    {
        const char* what;
        std::vector<int> histogram;
        const char* accuracy;
        // An empty histogram and a parameter that can't be read as a number are turned away before
        // the source is asked; only an unknown but numeric accuracy costs a lookup.
        int lookups;  // lookups the call makes
    } cases[] = {
        {"empty histogram", {}, "1", 0},
        {"no record for the parameters", samples(1000, {{795, 9}}), "2", 1},
        {"parameter that is no number", samples(1000, {{795, 9}}), "x", 0},
        {"empty parameter", samples(1000, {{795, 9}}), "", 0},
    };
    // Runs along with the cases, since the fake's counter is not reset between them.
    int expectedLookups = lookups;
    for (const Case& c : cases) {
        update(c.histogram, QString::fromLatin1(c.accuracy));
        expectedLookups += c.lookups;
        EXPECT_EQ(m_fake->lookups, expectedLookups) << c.what;
        // Had a case's histogram been accepted, its 9 samples at 795 would have emptied this bar,
        // filled the last bin of zone 4 and turned the colour red.
        EXPECT_DOUBLE_EQ(m_gauge->histogram(1)->values()[0], 1.0) << c.what;
        EXPECT_DOUBLE_EQ(m_gauge->histogram(4)->values()[39], 0.0) << c.what;
        EXPECT_EQ(m_gauge->barColor(), QColor(32, 210, 120)) << c.what;
    }
}

TEST_F(DistanceGaugeTest, AFrameWithoutSamplesEmptiesTheBarsAndKeepsTheColour)
{
    // Until samples arrive the gauge has no colour, and a histogram of zeros doesn't give it one.
    EXPECT_FALSE(m_gauge->barColor().isValid());
    update(std::vector<int>(1000, 0));
    EXPECT_FALSE(m_gauge->barColor().isValid());

    // Sets red and a full bar first, so that the empty frame after it has something to clear and a
    // colour to keep.
    update(samples(1000, {{795, 9}}));
    update(std::vector<int>(1000, 0));
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        for (const double v : m_gauge->histogram(zone)->values()) {
            EXPECT_EQ(v, 0.0);
        }
    }
    EXPECT_EQ(m_gauge->barColor(), QColor(255, 73, 75));

    // Samples only outside the span: orange, empty bars.
    update(samples(1000, {{10, 5}, {900, 5}}));
    // 10 is below the span and 900 beyond it, so no bin counts them. They are samples all the
    // same, unlike the empty frame above: with no zone ahead, zone 0 wins and its orange replaces
    // the red.
    EXPECT_EQ(m_gauge->barColor(), QColor(249, 126, 44));
    EXPECT_EQ(m_gauge->histogram(4)->values()[39], 0.0);
}

TEST_F(DistanceGaugeTest, MarksFollowTheCurrentRecordOnly)
{
    // The source has no current record before a lookup has succeeded, so the marks stay at zero.
    m_gauge->updateScaleLabels();  // no record yet
    for (int i = 0; i < gaugerules::kMarks; ++i) {
        EXPECT_EQ(m_gauge->scaleLabel(i)->text(), QStringLiteral("0mm"));
    }
    update(samples(1000, {{151, 10}}));
    EXPECT_EQ(m_gauge->scaleLabel(0)->text(), QStringLiteral("0mm"));  // histograms leave the marks
    m_gauge->updateScaleLabels();
    // The inner marks split 150 to 400 in thirds, rounded up: 233.3 gives 234 and 316.7 gives 317.
    // The outer ones are the ends of the span.
    const char* const expected[] = {"50mm", "150mm", "234mm", "317mm", "400mm", "800mm"};
    for (int i = 0; i < gaugerules::kMarks; ++i) {
        EXPECT_EQ(m_gauge->scaleLabel(i)->text(), QLatin1String(expected[i])) << i;
        EXPECT_EQ(m_gauge->scaleLabel(i)->objectName(), QStringLiteral("scaleLabel"));
    }
}

// Whatever font the marks get after the gauge was built, each shows whole.
TEST_F(DistanceGaugeTest, MarksShowWholeInAnyFont)
{
    update(samples(1000, {{151, 10}}));
    m_gauge->updateScaleLabels();
    for (int pixels : {12, 20, 26}) {
        QFont font = m_gauge->font();
        font.setPixelSize(pixels);
        // The font passes from the gauge to its labels, and the events run afterwards let the
        // layout follow before the widths are measured.
        m_gauge->setFont(font);
        QApplication::processEvents();
        for (int i = 0; i < gaugerules::kMarks; ++i) {
            QLabel* label = m_gauge->scaleLabel(i);
            const QMargins margins = label->contentsMargins();
            // The label needs room for its text and for its own margins; comparing with the text
            // alone would miss a cut of a few pixels.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + margins.left()
                                          + margins.right())
                << pixels << " px, " << label->text().toStdString();
        }
    }
}

TEST_F(DistanceGaugeTest, AnIdleGaugeStopsPainting)
{
    gaugetest::PaintCounter words;
    gaugetest::PaintCounter bars;
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        // The counters filter the events of the painted children themselves, so they have to be
        // attached before the first show for the initial paint to be seen.
        words.watch(m_gauge->word(zone));
        bars.watch(m_gauge->histogram(zone));
    }
    m_gauge->resize(120, 400);
    m_gauge->show();
    // Nothing is painted before the window is exposed, and the counts below would say nothing
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gauge.get()));
    // Lets the initial paints finish, so that the counters can be set to zero for the idle
    // stretch.
    spin(100);
    EXPECT_GT(words.count(), 0);

    words.reset();
    bars.reset();
    spin(300);
    // 300 ms without input must bring no paint at all; a timer or a paint that asks for the next
    // one would show up here.
    EXPECT_EQ(words.count(), 0);
    EXPECT_EQ(bars.count(), 0);

    // The same text paints nothing, a new one paints once more.
    m_gauge->word(2)->setText(m_gauge->word(2)->text());
    spin(50);
    EXPECT_EQ(words.count(), 0);
    m_gauge->word(2)->setText(QStringLiteral("x"));
    spin(50);
    EXPECT_GT(words.count(), 0);
    words.reset();
    // A changed word must not start continuous painting: after its repaint the counter has to stay
    // at zero again.
    spin(200);
    EXPECT_EQ(words.count(), 0);

    // A histogram repaints its bars.
    update(samples(1000, {{151, 10}}));
    spin(50);
    EXPECT_GT(bars.count(), 0);
}

TEST_F(DistanceGaugeTest, WordsFollowTheLanguageWithoutAHistogram)
{
    const char* const chinese[] = {"太近", "最佳", "较好", "较远", "太远"};
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        EXPECT_EQ(m_gauge->word(zone)->text(), QString::fromUtf8(chinese[zone]));
    }
    ASSERT_TRUE(gaugetest::useEnglish(true));
    // Lets the widgets handle the language change before their words are read.
    QApplication::processEvents();
    const char* const english[] = {"Too close", "Best", "Good", "Rather far", "Too far"};
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        EXPECT_EQ(m_gauge->word(zone)->text(), QLatin1String(english[zone]));
        EXPECT_FALSE(gaugetest::hasHan(m_gauge->word(zone)->text()));
    }
    // The words changed without a threshold lookup, so they don't depend on a record or a
    // histogram.
    EXPECT_EQ(m_fake->lookups, 0);
    // The language holds for the whole program, so it is switched back, which also checks the way
    // back to Chinese.
    ASSERT_TRUE(gaugetest::useEnglish(false));
    QApplication::processEvents();
    EXPECT_EQ(m_gauge->word(0)->text(), QString::fromUtf8(chinese[0]));
}

// The marks' column widens to its widest mark; a zone word shrinks only
// where it would not fit its row or column, down to 8 px.
TEST(DistanceGaugeRules, MarksAndWordsFitTheirRoom)
{
    // The widest mark gets 2 pixels more, held at 42 from below: 35 would give 37 and becomes 42,
    // 52 gives 54. The third case has its widest mark first, so its position doesn't matter.
    EXPECT_EQ(gaugerules::scaleLabelWidth({20, 30, 30, 30, 30, 35}), 42);
    EXPECT_EQ(gaugerules::scaleLabelWidth({20, 30, 30, 30, 30, 52}), 54);
    EXPECT_EQ(gaugerules::scaleLabelWidth({60, 0, 0, 0, 0, 0}), 62);

    const struct
    {
        // advance and lineHeight are the word's measures at 14 px. The row limits the advance and
        // the column limits the line height; the smaller result counts, cut to whole pixels. For a
        // line of 21 in a column of 20, 14 * 20 / 21 = 13.3 gives 13.
        int advance, lineHeight, row, column, size;
    } cases[] = {
        {28, 20, 70, 20, 14}, // fits
        {28, 20, 28, 20, 14}, // just fits
        {70, 20, 35, 20, 8},  // half the row: 7, held at 8
        {70, 20, 60, 20, 12}, // 14 * 60 / 70
        {28, 21, 70, 20, 13}, // the line is a pixel too wide
        {70, 21, 60, 20, 12}, // both: the smaller
        {28, 20, 0, 20, 8},   // no row at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gaugerules::wordPixelSize(c.advance, c.lineHeight, c.row, c.column), c.size)
            << c.advance << " " << c.lineHeight << " " << c.row << " " << c.column;
    }
}

TEST(HistogramWidget, BarsFillNineTenthsFromTheRightInTheirColour)
{
    HistogramWidget widget;
    // 200 px over 40 bins makes bars 5 px high, so bar 0 covers y 0 to 4 and bar 3 covers y 15 to
    // 19. The probes at y 2 and 17 hit their middles.
    widget.setFixedSize(100, 200);
    const QColor red(255, 73, 75);
    widget.setColor(red);
    HistogramWidget::Values values{};
    // A full bar takes 90 of the 100 px and starts at x 10; a half one takes 45 and starts at x
    // 55. The probes lie on both sides of these edges.
    values[0] = 1.0;
    values[3] = 0.5;
    widget.setData(values);
    const QImage image = widget.grab().toImage();
    // The probes below are in image pixels, so they only fit if the picture has one pixel for each
    // unit of the widget.
    ASSERT_EQ(image.size(), QSize(100, 200));
    const QColor background(61, 61, 61);
    struct Probe
    {
        int x;
        int y;
        QColor colour;
    } probes[] = {
        {5, 2, background},  {12, 2, red},  {80, 2, red},      // bar 0: from x 10
        {50, 17, background}, {60, 17, red}, {98, 17, red},    // bar 3: from x 55
        {50, 100, background},                                 // empty bars
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(QColor(image.pixel(p.x, p.y)), p.colour) << p.x << "," << p.y;
    }
}

// The records of a simulated scanner, as the camera manager reads them from
// the parameter files beside the program.
class GaugeOnSimulatedScannerTest : public ::testing::Test
{
protected:
    // The timings are shared by the whole program: they are saved first, then shortened so that
    // connecting takes little time. The simulator starts from an empty folder, so a device is
    // there only once connect() adds it.
    void SetUp() override
    {
        m_savedTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        CameraManagerTimings timings;
        timings.connectRetryMs = 30;
        timings.deviceFileMs = 1;
        CameraManagerTimings::set(timings);
        nl::DeviceTimings device;
        device.notificationRelayMs = 5;
        device.queryDeadlineMs = 100;
        device.queryRetryMs = 5;
        nl::DeviceTimings::set(device);
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // The manager goes first, so it no longer uses the simulator or the short timings when these
    // are reset.
    void TearDown() override
    {
        m_manager.reset();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
    }

    // Adds the simulated device, then creates the manager and waits up to 5 seconds for slot 0 to
    // report the serial. Returns false if the device can't be added or the wait runs out. It must
    // come before managerSource(), which takes the manager's pointer.
    bool connect(const std::string& serial)
    {
        nltest::SimDeviceText device;
        device.serial = serial;
        device.key = "326c90f57efde026";
        if (kx::sim::addDevice(device.text(), m_dir.pathStd(), true) != 0) {
            return false;
        }
        m_manager = std::make_unique<CameraManager>();
        m_manager->setCameraParamDir(m_paramDir.pathStd(), 0);
        return nltest::waitUntil([&] { return m_manager->getConnectedSerial(0) == serial; }, 5000);
    }

    // The camera manager's lookups; the current record is the last one found.
    DistanceThresholdSource managerSource()
    {
        // Shared by both functions below, so it lives as long as either of them. The flag starts
        // as false and turns true with the first record found; a failed lookup leaves the previous
        // record in place.
        auto current = std::make_shared<std::pair<bool, ScanParamThreshold>>();
        DistanceThresholdSource source;
        // A plain pointer without ownership: the source, and a gauge built on it, must be gone
        // before TearDown() destroys the manager. A gauge local to the test body is.
        CameraManager* manager = m_manager.get();
        source.lookup = [manager, current](int p, int a, int m, int o, ScanParamThreshold& out) {
            if (!manager->getScanModeParam(p, a, m, o, out)) {
                return false;
            }
            *current = {true, out};
            return true;
        };
        source.current = [current](ScanParamThreshold& out) {
            out = current->second;
            return current->first;
        };
        return source;
    }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    nltest::TempDir m_paramDir;
    std::unique_ptr<CameraManager> m_manager;
    CameraManagerTimings m_savedTimings;
    nl::DeviceTimings m_savedDeviceTimings;
};

TEST_F(GaugeOnSimulatedScannerTest, MarksAndColoursFromTheScannersRecords)
{
    ASSERT_TRUE(connect("TST20240100010A81"));
    DistanceStatusDisplayWidget gauge(nullptr, managerSource());

    struct Case
    {
        const char* accuracy;
        const char* mode;
        const char* object;
        // Putting all samples at one distance makes its zone the dominant one. 160 is in the first
        // third of 150 to 400 and gives green, 395 in the last third gives orange, and 950 lies
        // beyond 600 and gives red.
        int distance;  // where all samples lie
        QColor colour;
        // Inner marks are thirds rounded up: for 220 to 600 a third is 126.7, so 346.7 gives 347
        // and 473.3 gives 474. For 120 to 300 the thirds are exactly 60.
        const char* marks[gaugerules::kMarks];
    } cases[] = {
        // Area scan, fast, feature, "general": 150 ... 400 over 50 ... 800.
        {"0", "0", "0", 160, QColor(32, 210, 120), {"50mm", "150mm", "234mm", "317mm", "400mm", "800mm"}},
        {"0", "0", "0", 395, QColor(249, 126, 44), {"50mm", "150mm", "234mm", "317mm", "400mm", "800mm"}},
        // Accurate, feature, "general": 120 ... 300 over 50 ... 600.
        {"1", "0", "0", 130, QColor(32, 210, 120), {"50mm", "120mm", "180mm", "240mm", "300mm", "600mm"}},
        // Accurate, marker, "large": 220 ... 600 up to 1000, the rest as "general".
        {"1", "1", "5", 950, QColor(255, 73, 75), {"50mm", "220mm", "347mm", "474mm", "600mm", "1000mm"}},
    };
    for (const Case& c : cases) {
        // 2000 entries reach well past the largest span here, 1000 mm, so no bin is cut off by the
        // end of the histogram.
        gauge.updateDepthHistogram(samples(2000, {{c.distance, 50}}), QStringLiteral("0"),
                                   QString::fromLatin1(c.accuracy), QString::fromLatin1(c.mode),
                                   QString::fromLatin1(c.object));
        // Has to follow the histogram: the lookup made there chooses the record that the marks are
        // read from.
        gauge.updateScaleLabels();
        EXPECT_EQ(gauge.barColor(), c.colour) << c.distance;
        for (int i = 0; i < gaugerules::kMarks; ++i) {
            EXPECT_EQ(gauge.scaleLabel(i)->text(), QLatin1String(c.marks[i])) << c.distance << " mark " << i;
        }
    }
}

} // namespace
