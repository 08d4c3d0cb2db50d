#include "QuendaImportRules.h"

#include <gtest/gtest.h>

using namespace quendaimport;

TEST(QuendaImportRules, FreeSpaceKeepsOneGiB)
{
    const std::int64_t gib = 1073741824;
    struct Case
    {
        std::int64_t free;
        std::uint64_t total;
        SpaceCheck expected;
    } cases[] = {
        {gib + 5000, 5000, SpaceCheck::NotEnough}, // exactly 1 GiB beyond
        {gib + 5001, 5000, SpaceCheck::Enough},
        {gib, 0, SpaceCheck::NotEnough},
        {gib - 1, 0, SpaceCheck::NotEnough},
        {-1, 10, SpaceCheck::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkFreeSpace(c.free, c.total), c.expected) << c.free << " " << c.total;
    }
}

TEST(QuendaImportRules, NumberingAndImportedMark)
{
    const QStringList local{"Bridge", "Bridge(1)", "Gear(2)"};
    EXPECT_EQ(nextCopyNumber("Bridge", local), 2);
    EXPECT_EQ(nextCopyNumber("Gear", local), 0);
    EXPECT_EQ(nextCopyNumber("Gear(2)", local), 1);
    EXPECT_TRUE(isImportedFolder("Bridge", local));
    EXPECT_FALSE(isImportedFolder("Gear(2)", local)); // the local name is cut at "("
    EXPECT_TRUE(isImportedFolder("Gear", local));
    EXPECT_FALSE(isImportedFolder("Bridge", {}));
}

TEST(QuendaImportRules, TextsAndEstimates)
{
    struct Case
    {
        int seconds;
        QString line;
    } cases[] = {{0, ""}, {59, "剩余时间:  < 1 min"}, {60, "剩余时间: 1min"}, {89, "剩余时间: 1min"},
                 {90, "剩余时间: 2min"}, {150, "剩余时间: 3min"}};
    for (const Case& c : cases) {
        EXPECT_EQ(remainingTimeLine(c.seconds), c.line) << c.seconds;
    }
    EXPECT_EQ(importStatusText("桥", 1, 3, 0), "当前导入项目:桥(已完成 1/3)");
    EXPECT_EQ(importStatusText("桥", 1, 3, 120), "当前导入项目:桥(已完成 1/3)\r\n剩余时间: 2min");
    EXPECT_EQ(itemPattern("桥", 1, 3), "桥  %1  (2/3)");
    const ProjectNames names{{"Bridge", {"桥", false}}, {"Gear(2)", {"齿轮", false}}};
    EXPECT_EQ(displayName("Bridge(2)", names), "桥");
    EXPECT_EQ(displayName("Gear(2)", names), "齿轮");
}

TEST(QuendaImportRules, CreepingBarSlowsAndStopsAtTwenty)
{
    std::vector<int> intervals;
    int value = 0;
    int interval = 100;
    for (;;) {
        const CreepStep step = creepStep(value, interval);
        if (step.stop) {
            break;
        }
        intervals.push_back(interval);
        value = step.value;
        interval = step.intervalMs;
    }
    EXPECT_EQ(value, 20);
    EXPECT_EQ(std::vector<int>(intervals.begin(), intervals.begin() + 5), (std::vector<int>{100, 125, 156, 195, 243}));
}

TEST(QuendaImportRules, SelectionAndButtons)
{
    nlPrj::ProjectInfo a, b, c;
    a.name = "Twin";
    b.name = "Twin";
    c.name = "Solo";
    a.checked = true;
    const ProjectNames names{{"T1", {"Twin", false}}, {"T2", {"Twin", false}}, {"S", {"Solo", false}}};
    // A checked row brings every folder of its name, each once.
    EXPECT_EQ(selectedFolders({a, b, c}, names), (std::vector<std::string>{"T1", "T2"}));
    b.checked = true;
    EXPECT_EQ(selectedFolders({a, b, c}, names), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(totalBytes({"T1", "T2", "X"}, {{"T1", 10}, {"T2", 5}}), 15u);

    struct Case
    {
        int checked, rows;
        bool enabled;
        Qt::CheckState box;
    } cases[] = {{0, 3, false, Qt::Unchecked}, {1, 3, true, Qt::PartiallyChecked}, {3, 3, true, Qt::Checked}};
    for (const Case& k : cases) {
        const SelectionState s = selectionState(k.checked, k.rows);
        EXPECT_EQ(s.importEnabled, k.enabled) << k.checked;
        EXPECT_EQ(s.selectAll, k.box) << k.checked;
    }
    EXPECT_EQ(selectAllClicked(true).selectAll, Qt::Checked);
    EXPECT_TRUE(selectAllClicked(true).importEnabled);
    EXPECT_FALSE(selectAllClicked(false).importEnabled);
    EXPECT_TRUE(showRetryLink(1.0f, 1.8f));
    EXPECT_FALSE(showRetryLink(1.0f, 1.5f));
    EXPECT_TRUE(retryLinkText().startsWith("加载异常，<a "));
    EXPECT_EQ(newestPreviewPath({}), "0");
    EXPECT_EQ(newestPreviewPath({{5, "a"}, {9, "b"}, {9, "c"}}), "b");
}
