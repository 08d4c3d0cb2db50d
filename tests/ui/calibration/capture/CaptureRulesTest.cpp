// The capture page's plain rules: guidance and move-hint texts, the no-board
// counter, the pose bars' angle and height targets, the left view's target
// rectangle, the questions between the phases and the page's font.

#include "CalibCaptureRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calibcapture;

namespace {

// Builds a check result from the fields these rules are tested with and leaves the others at their
// defaults. The reconstruction flag comes before the hint bits, so a caller that wants bits has to
// pass the flag too.
nl::FrameCheckResult frame(int status, bool recon = false, int bits = 0)
{
    nl::FrameCheckResult r;
    r.code = status;
    r.reconSuccess = recon;
    r.positionHints = bits;
    return r;
}

// Builds a plan entry with just its index, height and the two target angles. Angles default to 0,
// so the height tests can leave them out; the angle tests pass a height of 100 that does not show
// up in their expected values.
nl::CalibMarkConfig mark(int index, int height, int lr = 0, int fb = 0)
{
    nl::CalibMarkConfig c;
    c.index = index;
    c.height = height;
    c.angleLR = lr;
    c.angleFB = fb;
    return c;
}

// These three texts are shared by several rows and compared character for character, so rewording
// one on the page means changing it here as well.
const QString kCursor = QStringLiteral("将红色游标移入白色指示位置");
const QString kCircle = QStringLiteral("将红色圆圈移入白色圆圈中");
const QString kCross = QStringLiteral("请将扫描仪对准中心十字");

} // namespace

// Rows that share a status differ in one or more other inputs to show what changes the text.
// Status 9 with state 13 in check type 1 gives the circle without a reconstruction and the cursor
// with one, while state 4 gives the circle in type 2 and the cursor in type 3.
TEST(CaptureRules, GuidanceTextByStatusStateAndCheckType)
{
    struct Case
    {
        int status;
        bool recon;
        int stateCode;
        int checkType;
        QString expected;
    };
    // Combinations without guidance expect a null QString, which compares equal to an empty one.
    // That covers statuses 0, 13 and -1, and also known statuses with a state that has no text,
    // such as 9 with state 7 or 12 with state 5.
    const Case cases[] = {
        {1, false, 4, 1, kCursor},
        {6, false, 99, 3, kCursor},
        {7, false, 12, 3, QStringLiteral("请按图中所示形状摆放标定板，扫描仪对准中心十字后将红色游标移入白色指示位置")},
        {7, false, 13, 3, QStringLiteral("请按图上指示形状放置标定板")},
        {8, false, 13, 3, QStringLiteral("请持稳扫描仪至数据采集完成")},
        // Status 9 on the circle targets: the circle while the precision
        // check has no reconstruction and during the crude check.
        {9, false, 13, 1, kCircle},
        {9, true, 13, 1, kCursor},
        {9, true, 4, 2, kCircle},
        {9, false, 4, 3, kCursor},
        {9, false, 3, 1, QStringLiteral("请将五个大圆点移入指示位置")},
        {9, false, 12, 1, kCross},
        {9, false, 7, 1, QString()},
        {10, false, 13, 3, QStringLiteral("请手持扫描仪垂直对准标定板，上下移动直至屏幕中心出现红色圆圈")},
        {11, false, 3, 3, QStringLiteral("请让五个大圆点同时出现在相机中")},
        {12, false, 12, 3, kCross},
        {12, false, 5, 3, QString()},
        {0, false, 13, 3, QString()},
        {13, false, 13, 3, QString()},
        {-1, false, 13, 3, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guidanceText(frame(c.status, c.recon), c.stateCode, c.checkType), c.expected)
            << "status " << c.status << " state " << c.stateCode << " type " << c.checkType;
    }
}

// Sideways hints are composed from bits: 1 is left, 2 right, 4 forward and 8 backward. Bits 5 = 1
// + 4 read as left and forward, and 12 = 4 + 8 as forward alone, because of two opposite bits one
// wins. A bit outside these four, such as 16, gives no hint.
TEST(CaptureRules, MoveHintsAndSidewaysDirections)
{
    struct Case
    {
        int status;
        int bits;
        QString expected;
    };
    const Case cases[] = {
        {1, 0, QStringLiteral("上移远离板")},
        {2, 0, QStringLiteral("下移靠近板")},
        {3, 0, QStringLiteral("向左倾斜")},
        {4, 0, QStringLiteral("向右倾斜")},
        {5, 0, QStringLiteral("向前俯")},
        {6, 0, QStringLiteral("向后仰")},
        {9, 5, QStringLiteral("向左前方平移")},   // left and forward
        {9, 3, QStringLiteral("向左平移")},       // left wins over right
        {9, 9, QStringLiteral("向左后方平移")},
        {9, 1 | 4 | 8, QStringLiteral("向左前方平移")}, // forward wins over backward
        {9, 6, QStringLiteral("向右前方平移")},
        {9, 10, QStringLiteral("向右后方平移")},
        {9, 2, QStringLiteral("向右平移")},
        {9, 4, QStringLiteral("向前平移")},
        {9, 12, QStringLiteral("向前平移")},
        {9, 8, QStringLiteral("向后平移")},
        {9, 0, QString()},
        {9, 16, QString()},
        // The bits only count with status 9.
        {0, 5, QString()},
        {7, 5, QString()},
        {10, 5, QString()},
    };
    for (const Case& c : cases) {
        // The reconstruction flag is passed as false only to reach the bits argument behind it.
        EXPECT_EQ(moveHintText(frame(c.status, false, c.bits)), c.expected)
            << "status " << c.status << " bits " << c.bits;
    }
}

// The counter remembers whether a board was ever seen and how many frames in a row have lacked
// one. Each row therefore depends on the rows before it, and inserting or reordering rows changes
// the later results.
TEST(CaptureRules, NoBoardCounterToleratesThresholdFramesInARow)
{
    struct Step
    {
        int status;
        int threshold;
        bool expected;
    };
    // From status 5 on, the frames 10, 11 and 12 use up the three tolerated misses, so the next 10
    // is the fourth and fails, as does the 12 after it. Status 9 then starts afresh. The threshold
    // is passed with each call, so the last two rows can drop to 0 on the same counter.
    const Step steps[] = {
        // No board seen yet: a frame without one has none (the bars show no
        // reading of a view without a board).
        {10, 3, false},
        {12, 3, false},
        // Once seen, three frames without the board still count as frames with it.
        {5, 3, true},
        {10, 3, true},
        {11, 3, true},
        {12, 3, true},
        {10, 3, false},
        {12, 3, false},
        // Any status up to 9 resets the count.
        {9, 3, true},
        {10, 3, true},
        {0, 3, true},
        {10, 3, true},
        {10, 3, true},
        {10, 3, true},
        {10, 3, false},
        // Threshold 0: none tolerated.
        {8, 0, true},
        {10, 0, false},
    };
    // One counter serves the whole table; creating it inside the loop would lose the history that
    // the rows test.
    BoardFrameCounter counter;
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(counter.hasBoardFrame(s.status, s.threshold), s.expected) << "step " << i;
        ++i;
    }
    // A reset (a new page) forgets the board.
    counter.hasBoardFrame(0, 3);
    // The status 0 frame just before leaves the board seen with no misses, so without this reset
    // the next status 10 would be tolerated. The false below shows that the reset clears the
    // sighting and not merely the count.
    counter.reset();
    EXPECT_FALSE(counter.hasBoardFrame(10, 3));
}

// The time is handed in with each call, so the test steps through the delay without waiting for a
// real clock.
TEST(CaptureRules, NoBoardNoticeAfterAFewSecondsWithoutABoard)
{
    NoBoardWatch watch;
    EXPECT_FALSE(watch.noticeDue(100000)) << "not looking yet";
    watch.restart(1000);
    // Checks both sides of the limit: one unit before the delay is up no notice is due, exactly at
    // the delay it is.
    EXPECT_FALSE(watch.noticeDue(1000 + NoBoardWatch::kNoticeMs - 1));
    EXPECT_TRUE(watch.noticeDue(1000 + NoBoardWatch::kNoticeMs));
    // A sighting starts the delay again from its own time, even though the notice was already due.
    watch.boardSeen(5000);
    EXPECT_FALSE(watch.noticeDue(5000 + NoBoardWatch::kNoticeMs - 1));
    EXPECT_TRUE(watch.noticeDue(5000 + NoBoardWatch::kNoticeMs));
    watch.stop();
    // This time lies 95000 after the last sighting, long past the delay, so only the stop can keep
    // the notice away.
    EXPECT_FALSE(watch.noticeDue(100000));
    EXPECT_FALSE(noBoardText().isEmpty());
    EXPECT_FALSE(noQrCodeText().isEmpty());
}

// First the accepted range of measured angles around a target, then the same range converted to
// what the bars display, and last the targets themselves.
TEST(CaptureRules, AngleBoundsAndBarZones)
{
    struct Case
    {
        int lr, fb, angleMin, angleMax;
        AngleBounds expected;
    };
    // With limits 3 and 8, a target of 20 accepts 20 - 8 = 12 to 20 + 3 = 23. For -20 the sides
    // swap, as away from zero now means downwards: -23 to -12. A zero target has no such side, so
    // 3 and 4 give 7 / 2 = 3 both ways.
    const Case cases[] = {
        {0, 0, 10, 10, {-10, 10, -10, 10}},
        {20, -20, 10, 10, {10, 30, -30, -10}},
        // angleMin away from zero, angleMax towards it.
        {20, -20, 3, 8, {12, 23, -23, -12}},
        // Zero target: half the sum, truncated towards zero.
        {0, 0, 3, 4, {-3, 3, -3, 3}},
    };
    for (const Case& c : cases) {
        const AngleBounds b = angleTargetBounds(mark(0, 100, c.lr, c.fb), c.angleMin, c.angleMax);
        EXPECT_EQ(b.lrLow, c.expected.lrLow) << c.lr;
        EXPECT_EQ(b.lrHigh, c.expected.lrHigh) << c.lr;
        EXPECT_EQ(b.fbLow, c.expected.fbLow) << c.fb;
        EXPECT_EQ(b.fbHigh, c.expected.fbHigh) << c.fb;
    }

    // Targets apply: the zone is where (target - measured) lies.
    AngleZones z = angleZones(mark(0, 100, 20, -360), true, 3, 8);
    // The accepted angles are 12 to 23 and the bar shows target minus measured, so the upper bound
    // gives the start, -3, and the lower one the end, 8.
    EXPECT_EQ(z.tilt.start, 20 - 23);
    EXPECT_EQ(z.tilt.end, 20 - 12);
    EXPECT_TRUE(z.tilt.visible);
    // An angle of -360 in the plan entry marks a missing target; unlike 0, it leaves the zone
    // hidden.
    EXPECT_FALSE(z.pitch.visible) << "no front-back target";
    // Targets do not apply: the bar shows the negated angle.
    z = angleZones(mark(0, 100, 20, 0), false, 10, 10);
    // The accepted range 10 to 30 is still built around the target of 20, but negated, so its ends
    // change places.
    EXPECT_EQ(z.tilt.start, -30);
    EXPECT_EQ(z.tilt.end, -10);
    EXPECT_EQ(z.pitch.start, -10);
    EXPECT_EQ(z.pitch.end, 10);

    // A null entry is allowed and yields targets of 0, even when targets apply.
    EXPECT_EQ(angleTargets(nullptr, true).lr, 0);
    const nl::CalibMarkConfig c = mark(0, 100, 15, -5);
    EXPECT_EQ(angleTargets(&c, true).lr, 15);
    EXPECT_EQ(angleTargets(&c, true).fb, -5);
    // When targets do not apply, the entry's -5 is ignored and 0 is used.
    EXPECT_EQ(angleTargets(&c, false).fb, 0);
}

// Each positive height gets a zone of plus and minus the distance, and the scale is fitted around
// the heights of the whole group.
TEST(CaptureRules, HeightZonesAndScale)
{
    struct Case
    {
        const char* name;
        std::vector<nl::CalibMarkConfig> group;
        int distance;
        std::vector<std::pair<int, int>> zones;
        int scaleMin, scaleMax;
    };
    // The scale ends lie a further twice the distance outside the widened span. In the wide case
    // that is 187.5 - 20, truncated to 167, and 500 + 20 = 520. One height of 300 with distance 5
    // is widened to 250 to 350 and ends at 240 to 360. Without a positive height the span is
    // centred on 0, giving -50 - 20 = -70 to 70.
    const Case cases[] = {
        // Span 50 widened to 100 first: trunc(150 - 25 - 20) .. trunc(200 + 25 + 20).
        {"150 and 200", {mark(3, 150), mark(4, 200)}, 10, {{140, 160}, {190, 210}}, 105, 245},
        // Span 200: high += 50 (500), then low -= (500 - 250) / 4 (187.5).
        {"wide span", {mark(0, 250), mark(1, 450)}, 10, {{240, 260}, {440, 460}}, 167, 520},
        {"one height", {mark(0, 300)}, 5, {{295, 305}}, 240, 360},
        // Heights of 0 or less give no zone.
        {"no positive height", {mark(0, -1), mark(1, 0)}, 10, {}, -70, 70},
    };
    for (const Case& c : cases) {
        std::map<int, const nl::CalibMarkConfig*> group;
        // The loop variable must stay a reference: the map keeps pointers into the row's vector,
        // and a copy would leave them dangling.
        for (const nl::CalibMarkConfig& g : c.group) {
            group[g.index] = &g;
        }
        const HeightTargets t = heightTargets(group, c.distance);
        // Stops the test on a mismatch, since the loop below uses one index for both lists. The
        // map is sorted by index, so the rows must list their entries in ascending index for the
        // comparison to line up.
        ASSERT_EQ(t.zones.size(), c.zones.size()) << c.name;
        for (size_t i = 0; i < t.zones.size(); ++i) {
            EXPECT_EQ(t.zones[i].key, c.group[i].index) << c.name;
            EXPECT_EQ(t.zones[i].start, c.zones[i].first) << c.name;
            EXPECT_EQ(t.zones[i].end, c.zones[i].second) << c.name;
            // The zones come back hidden; computing them does not switch them on.
            EXPECT_FALSE(t.zones[i].visible) << c.name;
        }
        EXPECT_EQ(t.scaleMin, c.scaleMin) << c.name;
        EXPECT_EQ(t.scaleMax, c.scaleMax) << c.name;
    }
}

TEST(CaptureRules, TargetRectangleByDeviceType)
{
    nl::CalibMarkConfig c;
    c.markLeft = {100, 80, 20, 30};
    struct Case
    {
        int deviceType;
        QRect expected;
    };
    // Types 4, 8 and 11 take the mark's position as a centre and draw a square of five times the
    // 20, so 100 wide and starting at 100 - 50 and 80 - 50; the 30 has no effect. Type 13 turns
    // the position within the 640: x becomes the old y, and y is 640 - 100 - 20 = 520, with the
    // sides kept. Types 10 and 16 use the mark as it is.
    const Case cases[] = {
        {4, {100 - 50, 80 - 50, 100, 100}},
        {8, {50, 30, 100, 100}},
        {11, {50, 30, 100, 100}},
        {13, {80, 640 - 100 - 20, 20, 30}},
        {10, {100, 80, 20, 30}},
        {16, {100, 80, 20, 30}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(targetRect(k.deviceType, c, 640), k.expected) << k.deviceType;
    }
    // Odd sides: integer halves.
    c.markLeft = {10, 10, 3, 3};
    // The side is 5 * 3 = 15 and its half is cut to 7, so the square starts at 3.
    EXPECT_EQ(targetRect(4, c, 640), QRect(10 - 7, 10 - 7, 15, 15));
}

// Ties each question's buttons to the actions they trigger, so a swapped pair of texts or actions
// shows up here. A button without text has no action.
TEST(CaptureRules, QuestionTable)
{
    using A = Action;
    struct Case
    {
        Question which;
        int deviceType;
        QString title;
        QString left, right, exportText;
        bool leftIsDefault;
        A leftAction, rightAction, exportAction;
    };
    const QString exitText = QStringLiteral("退出程序");
    // The passed check appears for three device types because only type 10 of these offers the
    // third button, which leads to the far camera.
    const Case cases[] = {
        {Question::CrudeCheckError, 16, QStringLiteral("精度检测不合格"), QStringLiteral("开始标定"),
         QStringLiteral("重新检测"), QString(), false, A::CrudeCheck, A::PrecisionCheck, A::None},
        {Question::ExposureError, 16, QStringLiteral("相机参数异常"), QString(), exitText, QString(), true, A::None,
         A::ExitCalibration, A::None},
        {Question::CrudeCalibFailed, 16, QStringLiteral("相机参数异常"), QStringLiteral("手动获取"), exitText,
         QString(), true, A::CrudeCheck, A::ExitCalibration, A::None},
        {Question::CalibFailed, 16, QStringLiteral("标定失败"), exitText, QStringLiteral("重新校准"), QString(), false,
         A::ExitCalibration, A::Recalibrate, A::None},
        {Question::CheckPassed, 16, QStringLiteral("精度检测合格"), QStringLiteral("继续标定"),
         QStringLiteral("完成2"), QString(), false, A::BeginCalibration, A::ExitCalibration, A::None},
        {Question::CheckPassed, 10, QStringLiteral("精度检测合格"), QStringLiteral("继续标定"),
         QStringLiteral("完成2"), QStringLiteral("切换相机"), false, A::BeginCalibration, A::ExitCalibration,
         A::FarCamera},
        {Question::CheckPassed, 11, QStringLiteral("精度检测合格"), QStringLiteral("继续标定"),
         QStringLiteral("完成2"), QString(), false, A::BeginCalibration, A::ExitCalibration, A::None},
        {Question::CheckFailed, 16, QStringLiteral("精度检测不合格"), QStringLiteral("开始标定"),
         QStringLiteral("重新检测"), QString(), false, A::BeginCalibration, A::PrecisionCheck, A::None},
        {Question::CalibCheckPassed, 16, QStringLiteral("标定完成"), QStringLiteral("放弃"),
         QStringLiteral("保存结果"), QString(), false, A::ResultPage, A::SaveResult, A::None},
        {Question::CalibCheckFailed, 16, QStringLiteral("标定完成"), QString(), QStringLiteral("重新校准"),
         QString(), false, A::None, A::Recalibrate, A::None},
        // A failed write: write again or quit, never the result page.
        {Question::SaveFailed, 16, QStringLiteral("写入失败"), exitText, QStringLiteral("重新写入"), QString(),
         false, A::ExitCalibration, A::SaveResult, A::None},
    };
    for (const Case& c : cases) {
        const QuestionCard q = question(c.which, c.deviceType);
        const QString name = c.title + QStringLiteral(" / %1").arg(c.deviceType);
        EXPECT_EQ(q.title, c.title) << name.toStdString();
        // Only the presence of a text is checked here; the wording is covered by the next two
        // tests.
        EXPECT_FALSE(q.text.isEmpty()) << name.toStdString();
        EXPECT_EQ(q.leftText, c.left) << name.toStdString();
        EXPECT_EQ(q.rightText, c.right) << name.toStdString();
        EXPECT_EQ(q.exportText, c.exportText) << name.toStdString();
        EXPECT_EQ(q.leftIsDefault, c.leftIsDefault) << name.toStdString();
        // Answers are numbered 1 for the left button, 2 for the right and 3 for the export button.
        EXPECT_EQ(actionOf(q, 1), c.leftAction) << name.toStdString();
        EXPECT_EQ(actionOf(q, 2), c.rightAction) << name.toStdString();
        EXPECT_EQ(actionOf(q, 3), c.exportAction) << name.toStdString();
        // Answer 0 belongs to no button and must lead to no action for every question in the
        // table.
        EXPECT_EQ(actionOf(q, 0), A::None) << name.toStdString();
    }
}

TEST(CaptureRules, QuestionTextsByDeviceTypeAndLastCalibration)
{
    EXPECT_TRUE(question(Question::CheckPassed, 10).text.startsWith(QStringLiteral("QUENDA近景相机精度检测合格")));
    EXPECT_TRUE(question(Question::CheckPassed, 11).text.startsWith(QStringLiteral("QUENDA远景相机精度检测合格")));
    EXPECT_TRUE(question(Question::CheckPassed, 16).text.startsWith(QStringLiteral("设备当前精度检测合格")));
    // Without a date of the last calibration the line is left out entirely.
    EXPECT_FALSE(question(Question::CheckPassed, 16).text.contains(QStringLiteral("上次标定时间")));
    // The date without padding.
    EXPECT_TRUE(question(Question::CheckPassed, 16, {2024, 3, 7})
                    .text.endsWith(QStringLiteral("\n上次标定时间: 2024-3-7")));

    EXPECT_EQ(question(Question::CheckFailed, 10).text, QStringLiteral("请重新检测QUENDA近景相机精度，或手动标定其精度"));
    EXPECT_EQ(question(Question::CheckFailed, 11).text, QStringLiteral("请重新检测QUENDA远景相机精度，或手动标定其精度"));
    // Other device types share the wording of the failed crude check, so the two are compared with
    // each other instead of with a literal.
    EXPECT_EQ(question(Question::CheckFailed, 16).text, question(Question::CrudeCheckError, 16).text);
}

TEST(CaptureRules, FailedCheckShowsItsFigureAgainstItsLimit)
{
    struct Case
    {
        CheckFigure figure;
        QString line; // empty: the text stays without a figure
    };
    // The flag selects the unit, pixels for false and millimetres for true. Values are rounded to
    // three decimals, so 0.3127 becomes 0.313. A figure of 0 with a limit of 0, or one that is not
    // a number, adds no line.
    const Case cases[] = {
        {{0.62f, 0.5f, false}, QStringLiteral("\n检测误差 0.620 像素，合格上限 0.500 像素")},
        {{0.3127f, 0.2f, true}, QStringLiteral("\n检测误差 0.313 毫米，合格上限 0.200 毫米")},
        {{0.0f, 0.0f, false}, QString()}, // nothing measured
        {{std::nanf(""), 0.5f, false}, QString()},
    };
    // The text without a figure serves as the base, so the loop tests just the appended line and
    // survives a rewording of the rest.
    const QString base = question(Question::CheckFailed, 16).text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The empty braces stand for no calibration date, which has to be given to reach the
        // figure behind it.
        EXPECT_EQ(question(Question::CheckFailed, 16, {}, c.figure).text, base + c.line);
        EXPECT_EQ(question(Question::CheckFailed, 10, {}, c.figure).text,
                  question(Question::CheckFailed, 10).text + c.line);
        // Only the failure carries it.
        EXPECT_FALSE(question(Question::CheckPassed, 16, {}, c.figure).text.contains(QStringLiteral("检测误差")));
    }
}

TEST(CaptureRules, FontByStyle)
{
    struct Case
    {
        int style;
        QString family;
        int weight;
    };
    // Weights are on QFont's scale where 50 is Normal, 63 DemiBold and 75 Bold. Styles outside 0
    // to 6 get no family name and the normal weight.
    const Case cases[] = {
        {0, QStringLiteral("Source Han Sans CN"), 63}, {1, QStringLiteral("Source Han Sans CN"), 50},
        {2, QStringLiteral("Source Han Sans CN"), 75}, {3, QStringLiteral("Source Han Sans CN"), 50},
        {4, QStringLiteral("HarmonyOS Sans"), 63},     {5, QStringLiteral("HarmonyOS Sans"), 50},
        {6, QStringLiteral("HarmonyOS Sans"), 50},     {7, QString(), 50},
        {-1, QString(), 50},
    };
    for (const Case& c : cases) {
        const QFont f = calibFont(c.style, 16);
        // QFont::family() returns the requested name, not the font that is finally matched, so the
        // test does not need these fonts installed.
        EXPECT_EQ(f.family(), c.family) << c.style;
        EXPECT_EQ(f.weight(), c.weight) << c.style;
        // The size has to be set in pixels, for unknown styles too; with a point size, pixelSize()
        // would return -1.
        EXPECT_EQ(f.pixelSize(), 16) << c.style;
    }
}
