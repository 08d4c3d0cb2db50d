// The practice wizard's plain rules: the demonstration's button texts, the
// guide key, the practice targets, the counting of good frames, the
// guidance by status, the countdowns and the placement.

#include "CalibWizardRules.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

// Builds count entries whose path and text carry their own index, so a swapped entry shows up in a
// comparison. Only entry 0 is an image.
QList<CalibCheckTip> checkList(int count)
{
    QList<CalibCheckTip> tips;
    for (int i = 0; i < count; ++i) {
        tips.append({QStringLiteral("/media/tip%1").arg(i), QStringLiteral("text %1").arg(i), i == 0});
    }
    return tips;
}

// The map is walked in ascending key order, so the texts come out in step order.
QStringList buttonTexts(const std::map<int, calibwizard::WizardStep>& steps)
{
    QStringList texts;
    for (const auto& entry : steps) {
        texts << entry.second.buttonText;
    }
    return texts;
}

} // namespace

// The last step is judged by its position, not by its content: with four entries the first three
// carry (1/4) to (3/4), and the fourth drops the count for the text that the practice flag picks.
TEST(CalibWizardRules, StepsCarryTheirPlaceAndTheLastOneLeadsOnByMode)
{
    const auto plain = calibwizard::wizardSteps(checkList(4), false);
    EXPECT_EQ(buttonTexts(plain), QStringList({QStringLiteral("下一步2 (1/4)"), QStringLiteral("下一步2 (2/4)"),
                                               QStringLiteral("下一步2 (3/4)"), QStringLiteral("开始标定")}));
    const auto practice = calibwizard::wizardSteps(checkList(4), true);
    EXPECT_EQ(practice.rbegin()->second.buttonText, QStringLiteral("开始练习"));
    EXPECT_EQ(practice.begin()->second.buttonText, QStringLiteral("下一步2 (1/4)"));
    // Keys 0 to N - 1, each with its entry's text, path and kind.
    ASSERT_EQ(practice.size(), 4u);
    EXPECT_EQ(practice.at(2).text, QStringLiteral("text 2"));
    EXPECT_EQ(practice.at(2).mediaPath, QStringLiteral("/media/tip2"));
    EXPECT_TRUE(practice.at(0).isImage);
    EXPECT_FALSE(practice.at(3).isImage);

    // One step is the last one; none gives none.
    EXPECT_EQ(buttonTexts(calibwizard::wizardSteps(checkList(1), true)), QStringList({QStringLiteral("开始练习")}));
    EXPECT_TRUE(calibwizard::wizardSteps({}, true).empty());
}

// Type 16 gives key 13 for both state codes tried. With type 8 the serial decides: the two long
// ones differ only in the character at index 13, where '1' turns state 12 into key 13 and '0'
// leaves it at 12. A serial too short to have that character keeps its state code, as do the types
// 5 and 10 here.
TEST(CalibWizardRules, GuideKeyOfTheLaserScannerAndTheFilmVariant)
{
    struct Case
    {
        int deviceType;
        const char* serial;
        int stateCode;
        int key;
    };
    const Case cases[] = {
        {16, "NS1234567890A0L11", 4, 13},  {16, "NS1234567890A0L11", 13, 13}, {8, "NS1234567890A1AA1", 12, 13},
        {8, "NS1234567890A0AA1", 12, 12},  {5, "NS1234567890A1AA1", 4, 4},    {8, "short", 12, 12},
        {10, "NS1234567890A0M11/Near", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(calibwizard::guideKey(c.deviceType, QString::fromLatin1(c.serial), c.stateCode), c.key);
    }
}

// Tilt centres on -angleLR and pitch on -angleFB, each widened by half the sum of the two angle
// tolerances. In the second case (5 + 10) / 2 gives 7, so tilt is 20 ± 7, or 13 to 27, and pitch
// is -15 ± 7, or -22 to -8. Height keeps its sign and widens by distance: 300 ± 25. The scale
// reaches 60 either side of the height whatever the distance is. Zero tolerances leave zones whose
// start equals their end.
TEST(CalibWizardRules, PracticeZonesLieAroundTheNegatedPoseAndItsHeight)
{
    struct Case
    {
        int angleLR, angleFB, height, angleMin, angleMax, distance;
        int tiltStart, tiltEnd, pitchStart, pitchEnd, heightStart, heightEnd, scaleMin, scaleMax;
    };
    const Case cases[] = {
        // The pose: left-right 30, height 150, tolerances 10.
        {30, 0, 150, 10, 10, 10, -40, -20, -10, 10, 140, 160, 90, 210},
        // An odd sum of tolerances halves to the integer below.
        {-20, 15, 300, 5, 10, 25, 13, 27, -22, -8, 275, 325, 240, 360},
        {0, -30, 200, 0, 0, 0, 0, 0, 30, 30, 200, 200, 140, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angleLR);
        nl::CalibMarkConfig mark;
        mark.angleLR = c.angleLR;
        mark.angleFB = c.angleFB;
        mark.height = c.height;
        const calibwizard::PracticeZones zones = calibwizard::practiceZones(mark, c.angleMin, c.angleMax, c.distance);
        EXPECT_EQ(zones.tilt.start, c.tiltStart);
        EXPECT_EQ(zones.tilt.end, c.tiltEnd);
        EXPECT_EQ(zones.pitch.start, c.pitchStart);
        EXPECT_EQ(zones.pitch.end, c.pitchEnd);
        EXPECT_EQ(zones.height.start, c.heightStart);
        EXPECT_EQ(zones.height.end, c.heightEnd);
        EXPECT_EQ(zones.heightScaleMin, c.scaleMin);
        EXPECT_EQ(zones.heightScaleMax, c.scaleMax);
        // Zones start out as open targets: shown, but not yet reached.
        for (const calibbars::ValidPos& zone : {zones.tilt, zones.pitch, zones.height}) {
            EXPECT_TRUE(zone.visible);
            EXPECT_TRUE(zone.target);
            EXPECT_FALSE(zone.done);
        }
    }
}

// One counter takes all the rows in turn, so each expected count depends on the rows before it;
// inserting or moving a row changes those after it.
TEST(CalibWizardRules, FourGoodFramesInARowEndThePracticeOnce)
{
    struct Frame
    {
        bool valid;
        int status;
        bool crudeError;
        int countAfter;
        bool ends;
    };
    const std::vector<Frame> frames = {
        {true, 0, false, 1, false},  {true, 0, false, 2, false},  {true, 0, false, 3, false},
        // A bad frame starts again; an invalid one changes nothing.
        {true, 3, false, 0, false},  {false, 0, false, 0, false}, {true, 0, false, 1, false},
        {false, 5, false, 1, false}, {true, 0, false, 2, false},  {true, 0, false, 3, false},
        {true, 0, false, 4, true},
        // Past the goal the count only grows and the end comes once.
        {true, 9, false, 4, false},  {true, 0, false, 5, false},  {true, 0, false, 6, false},
    };
    calibwizard::PracticeCounter counter;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // The return value marks only the frame that brings the count to four. Later good frames
        // return false, and even the bad frame with status 9 no longer resets the count.
        EXPECT_EQ(counter.take(frames[i].valid, frames[i].status, frames[i].crudeError), frames[i].ends);
        EXPECT_EQ(counter.count(), frames[i].countAfter);
    }
    EXPECT_TRUE(counter.passed());

    // After a crude check error nothing counts, good or bad.
    calibwizard::PracticeCounter crude;
    // One good frame first, so that the count of 1 can show both effects: the good frame with the
    // error does not raise it to 2, and the bad one does not reset it to 0.
    crude.take(true, 0, false);
    EXPECT_FALSE(crude.take(true, 0, true));
    EXPECT_FALSE(crude.take(true, 4, true));
    EXPECT_EQ(crude.count(), 1);
}

// Only status 9 reads the position hints. The values 5 and 10 share no bits and give opposite
// directions on both axes, while no hints give an empty text, as status 0 does. Statuses without a
// text of their own, such as 10, 14 and -1, fall back to the general aiming text.
TEST(CalibWizardRules, GuidanceByStatus)
{
    const QString aim = QStringLiteral("请将扫描仪对准标定板至红色游标出现\n将三个游标移动至指示位置后练习结束");
    struct Case
    {
        int status;
        int hints;
        QString text;
    };
    const Case cases[] = {
        {0, 0, QString()},
        {1, 0, QStringLiteral("上移远离板")},
        {2, 0, QStringLiteral("下移靠近板")},
        {3, 0, QStringLiteral("向左倾斜")},
        {4, 0, QStringLiteral("向右倾斜")},
        {5, 0, QStringLiteral("向前俯")},
        {6, 0, QStringLiteral("向后仰")},
        {7, 0, QStringLiteral("请按图上指示形状放置标定板")},
        {8, 0, QStringLiteral("请持稳扫描仪至数据采集完成")},
        {9, 5, QStringLiteral("向左前方平移")},
        {9, 10, QStringLiteral("向右后方平移")},
        {9, 0, QString()},
        {10, 0, aim},
        {14, 0, aim},
        {-1, 0, aim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        nl::FrameCheckResult result;
        result.code = c.status;
        result.positionHints = c.hints;
        EXPECT_EQ(calibwizard::practiceGuidance(result), c.text);
    }
}

// The start value itself never comes from countdownTick, since the first tick already gives from -
// 1. Counting from 5, ticks 1 to 5 would give 4, 3, 2, 1, 0 and tick 6 no value, which ends the
// loop.
TEST(CalibWizardRules, CountdownsShowEveryValueDownToZeroThenEnd)
{
    for (int from : {calibwizard::kStartCountdown, calibwizard::kParamCountdown}) {
        SCOPED_TRACE(from);
        std::vector<int> shown;
        int tick = 1;
        for (std::optional<int> value = calibwizard::countdownTick(from, tick); value;
             value = calibwizard::countdownTick(from, ++tick)) {
            shown.push_back(*value);
        }
        // The end comes one tick after zero was shown.
        EXPECT_EQ(tick, from + 1);
        // Has to stop the test on a mismatch, because front() and back() on an empty vector are
        // undefined.
        ASSERT_EQ(static_cast<int>(shown.size()), from);
        EXPECT_EQ(shown.front(), from - 1);
        EXPECT_EQ(shown.back(), 0);
    }
    EXPECT_EQ(calibwizard::startCountdownText(5), QStringLiteral("开始标定 (5)"));
    EXPECT_EQ(calibwizard::paramCountdownText(3), QStringLiteral("获取参数 (3)"));
}

TEST(CalibWizardRules, PlacementAndButtonWidth)
{
    // Centred on the parent, 18 pixels higher.
    const QPoint corner = calibwizard::centredAbove(QRect(100, 50, 1200, 800), QSize(900, 612));
    // Worked through: x is 100 + (1200 - 900) / 2 = 250 and y is 50 + (800 - 612) / 2 - 18 = 126.
    // The centres compared are then (699, 431) on both sides.
    EXPECT_EQ(QRect(corner, QSize(900, 612)).center(), QRect(100, 50, 1200, 800).center() - QPoint(0, 18));
    // A width of 120 is raised to 204, while 260 is already wide enough and stays.
    EXPECT_EQ(calibwizard::nextButtonWidth(120), 204);
    EXPECT_EQ(calibwizard::nextButtonWidth(260), 260);
}
