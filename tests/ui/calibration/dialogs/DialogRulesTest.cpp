// The plain rules of the calibration dialogs: which buttons a question box
// builds and how wide it is, the connect panel's steps, the caption looks.

#include "CalibDialogRules.h"

#include <gtest/gtest.h>

using namespace calibdialogs;

namespace {

// Plain value checks, with no widget shown and no event loop run. A table of text combinations
// goes through resultTipLayout, a loop feeds connectTick its own result until connectTickStops
// says halt, and the caption styles are compared as whole strings. The tests share no state and
// can run in any order.
TEST(CalibDialogRulesTest, QuestionBoxButtonsAndWidthFollowTheTexts)
{
    struct Case
    {
        const char* right;
        const char* left;
        const char* exportText;
        bool leftIsDefault;
        bool hasRight, hasLeft, hasExport, leftIsAccent;
        int width, infoWidth;
    };
    // The export text decides the width, 600 with it and 440 without, and the info width is 48
    // less in every row. leftIsAccent needs both a left text and leftIsDefault: the row with the
    // export text alone passes true and still expects false.
    const Case cases[] = {
        {"确定2", "", "", false, true, false, false, false, 440, 392},
        {"确定2", "取消", "", false, true, true, false, false, 440, 392},
        {"确定2", "取消", "", true, true, true, false, true, 440, 392},
        {"确定2", "取消", "导出", false, true, true, true, false, 600, 552},
        {"", "", "导出", true, false, false, true, false, 600, 552},
        {"", "取消", "", true, false, true, false, true, 440, 392},
        {"", "", "", true, false, false, false, false, 440, 392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.right) + "|" + c.left + "|" + c.exportText);
        const ResultTipLayout layout = resultTipLayout(QString::fromUtf8(c.right), QString::fromUtf8(c.left),
                                                       QString::fromUtf8(c.exportText), c.leftIsDefault);
        EXPECT_EQ(layout.hasRight, c.hasRight);
        EXPECT_EQ(layout.hasLeft, c.hasLeft);
        EXPECT_EQ(layout.hasExport, c.hasExport);
        EXPECT_EQ(layout.leftIsAccent, c.leftIsAccent);
        EXPECT_EQ(layout.contentWidth, c.width);
        EXPECT_EQ(layout.infoWidth, c.infoWidth);
    }
}

TEST(CalibDialogRulesTest, ConnectBarRisesByTensAndHaltsAtNinety)
{
    int value = 0;
    int ticks = 0;
    // The bound of 100 ends the loop should the stop rule never turn true, so the tick count below
    // fails instead of the test hanging.
    while (!connectTickStops(value) && ticks < 100) {
        value = connectTick(value);
        ++ticks;
    }
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(value, 90);
    // A bar set between steps still halts at 90, never above.
    EXPECT_EQ(connectTick(85), 90);
    EXPECT_EQ(connectTick(90), 90);
    EXPECT_EQ(connectTick(100), 90);
    // 89 is the last value below the halt, so a stop rule that fires early shows here.
    EXPECT_FALSE(connectTickStops(89));
}

TEST(CalibDialogRulesTest, CurrentCaptionIsWhiteTheOtherGrey)
{
    EXPECT_EQ(farNearCaptionStyle(true), QStringLiteral("color: #FFFFFF;font-size: 20px;"));
    EXPECT_EQ(farNearCaptionStyle(false), QStringLiteral("color: #858585;font-size: 20px;"));
}

} // namespace
