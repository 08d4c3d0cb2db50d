// The frame counter shown during a scan: count and frame-rate texts, the
// measurement timer, the title by tip type and language.
#include "FramesTipWidget.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a FramesTipWidget through its public setters and compares the texts it shows. Tests
// create the widget, feed counts with setFramesCount and end a measuring period by calling
// slotFpsTimeout themselves, so none of them waits for the real timer. Labels and timer are found
// by object name, which makes those names part of what the tests depend on. The interface language
// is switched outside the widget, so TearDown turns English off again for the next test.
class FramesTipWidgetTest : public ::testing::Test
{
protected:
    void TearDown() override { nltest::useEnglish(false); }

    void make(bool frameLog)
    {
        // The flag is captured by value because the widget may ask for it long after make() has
        // returned.
        m_tip = std::make_unique<FramesTipWidget>(nullptr, [frameLog] { return frameLog; });
    }
    QString title() const { return m_tip->findChild<QLabel*>(QStringLiteral("framesTipLabel"))->text(); }
    QString count() const { return m_tip->findChild<QLabel*>(QStringLiteral("framesDispLabel"))->text(); }
    // Returned unchecked, unlike the label helpers, which dereference the result at once; a test
    // that uses the timer asserts first that it exists.
    QTimer* timer() const { return m_tip->findChild<QTimer*>(QStringLiteral("framesFpsTimer")); }

    std::unique_ptr<FramesTipWidget> m_tip;
};

TEST_F(FramesTipWidgetTest, CountsShowTheRateOfTheLastPeriodWithFrameLogging)
{
    make(true);
    ASSERT_NE(timer(), nullptr);
    // Each step: a count given, or a timer tick (count null), then the text shown.
    struct Step
    {
        const char* count;
        const char* shown;
        bool timerRunning;
    };
    // The rate is the count gained in a period divided by ten seconds, and it shows up with the
    // next count. The first tick gives (25 - 0) / 10 = 2.5, so the period is measured from 0 and
    // not from the 5 that started the timer; the second gives (30 - 25) / 10 = 0.5.
    const Step steps[] = {
        {"0", "0(0fps)", false},
        {"5", "5(0fps)", true},
        {"25", "25(0fps)", true},
        {nullptr, nullptr, true},  // ten seconds: 25 frames since the start
        {"30", "30(2.5fps)", true},
        {nullptr, nullptr, true},  // 5 more
        {"30", "30(0.5fps)", true},
        {nullptr, nullptr, true},  // none more
        {"30", "30(0fps)", true},
        {"0", "0(0fps)", false},  // stops and forgets the rate
        {"12", "12(0fps)", true},
        {nullptr, nullptr, true},  // restarted from 0: 12 frames
        {"12", "12(1.2fps)", true},
        {"-3", "-3(1.2fps)", true},  // a negative count leaves the timer alone
        {"many", "many(0fps)", false},  // not a number counts as 0 and stops
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        if (!s.count) {
            // A tick has no text to compare here; its effect is checked by the count in the
            // following row.
            m_tip->slotFpsTimeout();
            continue;
        }
        m_tip->setFramesCount(QString::fromUtf8(s.count));
        EXPECT_EQ(count(), QString::fromUtf8(s.shown));
        EXPECT_EQ(timer()->isActive(), s.timerRunning);
    }
    EXPECT_EQ(timer()->interval(), FramesTipWidget::kFpsPeriodMs);
}

TEST_F(FramesTipWidgetTest, WithoutFrameLoggingOnlyTheCountIsShown)
{
    // A widget built without a switch must behave like one whose switch answers false.
    for (bool withSwitch : {false, true}) {
        m_tip = withSwitch ? std::make_unique<FramesTipWidget>(nullptr, [] { return false; })
                           : std::make_unique<FramesTipWidget>();
        m_tip->setFramesCount(QStringLiteral("120"));
        // With logging on, this tick would have measured 120 / 10 = 12 frames per second, so a
        // bare "150" afterwards shows that the rate is left out.
        m_tip->slotFpsTimeout();
        m_tip->setFramesCount(QStringLiteral("150"));
        EXPECT_EQ(count(), QStringLiteral("150"));
    }
}

TEST_F(FramesTipWidgetTest, TitleFollowsTheTipTypeAndTheLanguage)
{
    make(false);
    const QString frames = QStringLiteral("累计帧数:");
    const QString points = QStringLiteral("累计框架点:");
    struct Step
    {
        int type;
        QString title;
    };
    // Type 7 shows that a value other than 0 and 1 still gets the points title and is returned by
    // tipType() unchanged. The last row checks the way back to 0.
    const Step steps[] = {{0, frames}, {1, points}, {1, points}, {7, points}, {0, frames}};
    for (const Step& s : steps) {
        m_tip->setTipType(s.type);
        EXPECT_EQ(m_tip->tipType(), s.type);
        EXPECT_EQ(title(), s.title) << s.type;
    }

    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();  // the language change is posted
    EXPECT_EQ(title(), QStringLiteral("Frames:"));  // the language change re-titles
    m_tip->setTipType(1);
    EXPECT_EQ(title(), QStringLiteral("Framework points:"));
    EXPECT_FALSE(nltest::hasHan(title()));
}

TEST_F(FramesTipWidgetTest, ShotsInBothLanguages)
{
    // Beside the build's bin folder: <build>/shots.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    for (bool english : {false, true}) {
        // The result counts only for English; for the other language the call is still made, but
        // its result is ignored.
        ASSERT_TRUE(nltest::useEnglish(english) || !english);
        QWidget central;
        central.setStyleSheet(QStringLiteral("background-color: #2b2b2b; color: #ffffff;"));
        central.resize(420, 120);
        // Both widgets are children of central, which deletes them at the end of each pass.
        auto* tip = new FramesTipWidget(&central, [] { return true; });
        tip->setObjectName(QStringLiteral("centralFramesTipWidget"));
        tip->setFixedSize(300, 40);
        tip->move(110, 10);
        tip->setFramesCount(QStringLiteral("120"));
        tip->slotFpsTimeout();
        tip->setFramesCount(QStringLiteral("155"));
        auto* points = new FramesTipWidget(&central, [] { return false; });
        points->setFixedSize(300, 40);
        points->move(110, 60);
        points->setTipType(1);
        points->setFramesCount(QStringLiteral("48"));
        central.show();
        const QImage shot = central.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + (english ? QStringLiteral("/framestip_en.png") : QStringLiteral("/framestip_zh.png"))));
    }
}

} // namespace
