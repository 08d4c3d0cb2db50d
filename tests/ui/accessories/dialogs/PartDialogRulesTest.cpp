// The rules the accessory windows show, without a display.
#include "PartDialogRules.h"

#include <gtest/gtest.h>

using namespace partdialog;

// The wrapped text is split at its newlines and compared piece by piece, so a lost character, a
// misplaced break or an extra newline at the end all fail. For 45 characters the pieces are 20, 20
// and 5 long; 60 characters end exactly on a break and must not yield a fourth, empty piece.
TEST(PartDialogRulesTest, DeviceNumberBreaksEveryTwentyCharacters)
{
    const struct
    {
        QString number;
        QStringList lines;
    } cases[] = {
        {"", {""}},
        {"C0:4E:30:00:00:01", {"C0:4E:30:00:00:01"}},        // a Bluetooth address: one line
        {QString(20, 'a'), {QString(20, 'a')}},                // exactly 20: no break
        {QString(21, 'a'), {QString(20, 'a'), "a"}},
        {QString(45, 'b'), {QString(20, 'b'), QString(20, 'b'), QString(5, 'b')}},
        {QString(60, 'c'), {QString(20, 'c'), QString(20, 'c'), QString(20, 'c')}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapDeviceNumber(c.number).split('\n'), c.lines) << c.number.size();
    }
}

TEST(PartDialogRulesTest, WhichRowsShow)
{
    // Found accessories: named kinds only, and never one already known.
    const struct
    {
        int type;
        bool known;
        // Types 3 and -1 lie just outside the accepted 0 to 2. The last two entries repeat types 0
        // and 1 with known set, so that flag alone turns their answer to false.
        bool listed;
    } found[] = {{0, false, true}, {1, false, true}, {2, false, true}, {3, false, false},
                 {-1, false, false}, {0, true, false}, {1, true, false}};
    for (const auto& c : found) {
        EXPECT_EQ(listsFoundAccessory(c.type, c.known), c.listed) << c.type << " " << c.known;
    }
    // The type filter: one kind, or every row when no type is chosen.
    for (int row = 0; row < 3; ++row) {
        // Covers all nine pairs: row 1 shows under filter 1 and is hidden under 0 and 2.
        for (int filter = 0; filter < 3; ++filter) {
            EXPECT_EQ(rowShown(row, filter), row == filter) << row << " " << filter;
        }
        EXPECT_TRUE(rowShown(row, kAnyType));
    }
}

TEST(PartDialogRulesTest, TypeChooser)
{
    const QString normal[] = {"border-image:url(:/res/icon/button/icon_device_rotarytable.png);",
                              "border-image:url(:/res/icon/button/icon_device_stabiliser.png);",
                              "border-image:url(:/res/icon/button/icon_device_largetable.png);"};
    // Both arrays are indexed by column, and a column has the number of its type, so they must
    // keep the same order.
    const QString chosen[] = {"border-image:url(:/res/icon/button/img_device_rotarytable_select.png);",
                              "border-image:url(:/res/icon/button/img_device_stabiliser_select.png);",
                              "border-image:url(:/res/icon/button/img_device_largetable_select.png);"};
    // Types 3 and -1 match no column, so all three styles must stay normal; type 1 changes column
    // 1 alone.
    for (int type : {0, 1, 2, 3, -1}) {
        const auto styles = chooserStyles(type);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(styles[column], column == type ? chosen[column] : normal[column]) << type << " " << column;
        }
    }
    // The stabiliser stands alone; the two turntables stand together.
    const struct
    {
        int type;
        bool stabiliser;
        bool turntables;
    } columns[] = {{0, false, true}, {1, true, false}, {2, false, true}};
    for (const auto& c : columns) {
        EXPECT_EQ(stabiliserColumnShown(c.type), c.stabiliser) << c.type;
        EXPECT_EQ(turntableColumnsShown(c.type), c.turntables) << c.type;
    }
}

TEST(PartDialogRulesTest, RowStatesAndSizes)
{
    const auto off = ableRowLook(1, false);
    const auto on = ableRowLook(1, true);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(off.buttonText, "连接");
    EXPECT_STREQ(off.stateText, "未连接");
    EXPECT_STREQ(on.buttonText, "断开连接");
    EXPECT_STREQ(on.stateText, "已连接");
    EXPECT_TRUE(off.dotStyle.contains("#B5B6B6"));
    EXPECT_TRUE(on.dotStyle.contains("#6DD400"));
    const char* pictures[3][2] = {{"zhuanPart.png", "zhuanPartConnected.png"},
                                  {"statePart.png", "statePartConnected.png"},
                                  {"humanTable.png", "humanTableConnected.png"}};
    for (int type = 0; type < 3; ++type) {
        for (bool connected : {false, true}) {
            // The flag serves as the second index: false is 0, true is 1. The extension is part of
            // the match, so statePart.png is not found in a style naming statePartConnected.png.
            EXPECT_TRUE(ableRowLook(type, connected).pictureStyle.contains(QStringLiteral("/res/icon/tip/") + pictures[type][connected]))
                << type << connected;
        }
    }
    EXPECT_TRUE(ableRowLook(3, true).pictureStyle.isEmpty());

    EXPECT_STREQ(typeText(0), "双轴转台");
    EXPECT_STREQ(typeText(1), "手持稳定器");
    EXPECT_STREQ(typeText(2), "大转台");
    EXPECT_STREQ(typeText(3), "");

    // Widths below 88 become 88, and from 88 on 10 is added. The middle pairs pin the jump: 87
    // gives 88, not 97, while 88 gives 98.
    const std::pair<int, int> widths[] = {{0, 88}, {87, 88}, {88, 98}, {130, 140}};
    for (const auto& w : widths) {
        EXPECT_EQ(bottomButtonWidth(w.first), w.second) << w.first;
    }
}
