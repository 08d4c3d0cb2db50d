#include "ScanStatusTable.h"

#include "MainActionIds.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace nlmain;
using namespace nlaction;

namespace {

// The state each action ends in after a phase's changes.
QMap<int, bool> finalStates(ScanPhase phase, const ScanActionFacts& facts)
{
    QMap<int, bool> out;
    for (const ActionChange& change : scanActionChanges(phase, facts)) {
        out[change.id] = change.enabled == Change::On;
    }
    return out;
}

} // namespace

// Which codes show a tip under which scan pattern; two codes need an area
// pattern (0 full field, 4 turntable), the rest always show.
TEST(ScanStatusTableTest, CodeShowsItsTipByPattern)
{
    const struct
    {
        int code;
        int pattern;
        bool shown;
        const char* text;
    } cases[] = {
        {0x10002, 0, true, "点云太少"},
        {0x10002, 4, true, "点云太少"},
        {0x10002, 1, false, "点云太少"},
        {0x10007, 3, false, "标记点太少"},
        {0x10007, 4, true, "标记点太少"},
        {0x10003, 1, true, "跟踪丢失，请将扫描仪移回已扫描的区域"},
        {0x10004, 2, true, "数据丢失"},
        {0x10008, 3, true, "请持稳扫描设备"},
        {0x1000A, 1, true, "拼接错误，请在重叠区域重试"},
        {0, 0, false, ""},
        {0x10010, 0, false, ""}, // a refused scan start has its own notice
        {0x10005, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " pattern " << c.pattern);
        EXPECT_EQ(scanStatusShown(c.code, c.pattern), c.shown);
        EXPECT_EQ(scanStatusText(c.code), QString::fromUtf8(c.text));
    }
}

// A normal code within 1000 ms of a tip ends the tip 1000 ms after it
// appeared; later it leaves the tip its full 3000 ms.
TEST(ScanStatusTableTest, NormalCodeShortensAFreshTip)
{
    const ScanTipTimings timings;
    EXPECT_EQ(timings.statusTipMs, 3000);
    const struct
    {
        std::int64_t elapsed;
        int remaining;
    } cases[] = {
        {0, 1000}, {400, 600}, {999, 1}, {1000, -1}, {1500, -1}, {-50, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalCodeRemainingMs(c.elapsed, timings), c.remaining) << c.elapsed;
    }
    ScanTipTimings shortened;
    shortened.normalCodeWindowMs = 100;
    EXPECT_EQ(normalCodeRemainingMs(40, shortened), 60);
    EXPECT_EQ(normalCodeRemainingMs(400, shortened), -1);
}

// Over-exposure above 0.2 wins; under-exposure above 0.08 is looked at only
// without it. The float ratios are compared widened to double.
TEST(ScanStatusTableTest, ExposureWarningByThresholds)
{
    const struct
    {
        float over;
        float under;
        ExposureWarning warning;
        const char* text;
    } cases[] = {
        {0.25f, 0.5f, ExposureWarning::Over, "深度相机：曝光过度"},
        {0.1f, 0.09f, ExposureWarning::Under, "深度相机：曝光不足"},
        {0.19f, 0.0f, ExposureWarning::None, ""},
        {0.0f, 0.08f, ExposureWarning::None, ""}, // 0.08f widens to just below 0.08
        {0.0f, 0.081f, ExposureWarning::Under, "深度相机：曝光不足"},
        {0.21f, 0.0f, ExposureWarning::Over, "深度相机：曝光过度"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.over << " / " << c.under);
        EXPECT_EQ(exposureWarning(c.over, c.under), c.warning);
        EXPECT_EQ(exposureWarningText(c.warning), QString::fromUtf8(c.text));
    }
}

// The exposure tip stays 2500 ms with the automatic turntable, else 300 ms.
TEST(ScanStatusTableTest, ExposureTipDurationByPattern)
{
    const ScanTipTimings timings;
    const int expected[] = {300, 300, 300, 300, 2500};
    for (int pattern = 0; pattern <= 4; ++pattern) {
        EXPECT_EQ(exposureTipMs(pattern, timings), expected[pattern]) << pattern;
    }
}

// The hint asks for Start with patterns 0 and 4, and with 1 only while the
// laser switch is locked; pause changes the window with 0 and 4, or with any
// pattern while locked.
TEST(ScanStatusTableTest, HintAndPauseRulesByPatternAndLaserLock)
{
    const QString start = QString::fromUtf8("请点击“开始”扫描");
    const QString green = QString::fromUtf8("开始扫描，直到质量图完全变绿");
    const struct
    {
        int pattern;
        bool locked;
        const QString& hint;
        bool pause;
    } cases[] = {
        {0, false, start, true}, {4, false, start, true}, {1, false, green, false}, {1, true, start, true},
        {2, false, green, false}, {2, true, green, true}, {3, true, green, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << (c.locked ? " locked" : ""));
        EXPECT_EQ(scanHintText(c.pattern, c.locked), c.hint);
        EXPECT_EQ(pauseChangesWindow(c.pattern, c.locked), c.pause);
    }
    EXPECT_EQ(farNearCameraText(0), QString::fromUtf8("远景相机"));
    EXPECT_EQ(farNearCameraText(1), QString::fromUtf8("近景相机"));
    EXPECT_TRUE(farNearCameraText(2).isEmpty());
    EXPECT_TRUE(farNearCameraText(-1).isEmpty());
}

// The action states each scan phase leaves, and what it leaves alone.
TEST(ScanStatusTableTest, ActionStatesAcrossPreviewScanPauseFinish)
{
    ScanActionFacts facts;
    facts.multipleAlignChecked = true;
    facts.projectHasSubProjects = true;

    // Preview: scan and markers on, the post-processing functions off; merge
    // and quick edit end off whatever the facts say; importing scan settings
    // only for a new scan.
    QMap<int, bool> preview = finalStates(ScanPhase::PreviewStart, facts);
    EXPECT_TRUE(preview.value(ACTION_FUNC_SCAN));
    EXPECT_TRUE(preview.value(ACTION_FUNC_GLOBAL_MARKERS));
    for (int id = ACTION_FUNC_PC_FUSION; id <= ACTION_FUNC_EXPORT; ++id) {
        ASSERT_TRUE(preview.contains(id)) << id;
        EXPECT_FALSE(preview.value(id)) << id;
    }
    EXPECT_FALSE(preview.value(ACTION_FUNC_MERGE, true));
    EXPECT_FALSE(preview.value(ACTION_FUNC_QUICK_EDIT, true));
    EXPECT_TRUE(preview.value(ACTION_FILE_IMPORT_SCAN_SETTINGS));
    facts.continueScan = true;
    EXPECT_FALSE(finalStates(ScanPhase::PreviewStart, facts).value(ACTION_FILE_IMPORT_SCAN_SETTINGS, true));

    const QMap<int, bool> stop = finalStates(ScanPhase::PreviewStop, facts);
    EXPECT_EQ(stop, (QMap<int, bool>{{ACTION_FILE_IMPORT_SCAN_SETTINGS, false}, {ACTION_FUNC_GLOBAL_MARKERS, true}}));

    // Scanning locks the project commands; finishing unlocks them but leaves
    // merge, quick edit and the scan-settings import as they were.
    const int projectCommands[] = {ACTION_FILE_NEW_PROJECT, ACTION_FILE_OPEN_PROJECT, ACTION_MENU_RECENT_PROJECTS,
                                   ACTION_FILE_PHONE_IMPORT, ACTION_FILE_QUENDA_WIRED_IMPORT,
                                   ACTION_FILE_QUENDA_WIRELESS_IMPORT, ACTION_FILE_SAVE_PROJECT,
                                   ACTION_FILE_IMPORT_MODEL, ACTION_FUNC_GLOBAL_MARKERS};
    const QMap<int, bool> begin = finalStates(ScanPhase::ScanBegin, facts);
    const QMap<int, bool> finish = finalStates(ScanPhase::ScanFinish, facts);
    for (int id : projectCommands) {
        EXPECT_FALSE(begin.value(id, true)) << id;
        EXPECT_TRUE(finish.value(id, false)) << id;
    }
    for (int id : {ACTION_FUNC_MERGE, ACTION_FUNC_QUICK_EDIT, ACTION_FILE_IMPORT_SCAN_SETTINGS}) {
        EXPECT_FALSE(begin.value(id, true)) << id;
        EXPECT_FALSE(finish.contains(id)) << id;
    }
    EXPECT_FALSE(finish.value(ACTION_EDIT_UNDO, true));
    EXPECT_FALSE(finish.value(ACTION_EDIT_REDO, true));

    // Pause offers undo exactly when the scan manager can undo; leaving
    // pause takes undo, redo and delete away.
    for (bool canUndo : {false, true}) {
        facts.canUndo = canUndo;
        const QMap<int, bool> pause = finalStates(ScanPhase::PauseStart, facts);
        EXPECT_EQ(pause, (QMap<int, bool>{{ACTION_EDIT_UNDO, canUndo}, {ACTION_EDIT_REDO, false},
                                          {ACTION_EDIT_DELETE, false}}));
    }
    EXPECT_EQ(finalStates(ScanPhase::PauseStop, facts),
              (QMap<int, bool>{{ACTION_EDIT_UNDO, false}, {ACTION_EDIT_REDO, false}, {ACTION_EDIT_DELETE, false}}));
}

// Each accessory's notice entries; an unrecognised accessory has none.
TEST(ScanStatusTableTest, AccessoryNoticesByType)
{
    const struct
    {
        int type;
        const char* status;
        int menu;
        int settings;
    } cases[] = {
        {0, "双轴转台已连接", ACTION_MENU_TABLE, ACTION_TABLE_SET},
        {1, "手持稳定器已连接", 0, 0},
        {2, "大转台已连接", ACTION_MENU_HUMAN_TABLE, ACTION_HUMAN_TABLE_SET},
    };
    for (const auto& c : cases) {
        const AccessoryNotice* notice = findAccessoryNotice(c.type);
        ASSERT_NE(notice, nullptr) << c.type;
        EXPECT_EQ(noticeText(notice->statusText), QString::fromUtf8(c.status));
        EXPECT_EQ(notice->menuAction, c.menu);
        EXPECT_EQ(notice->settingsAction, c.settings);
    }
    EXPECT_EQ(findAccessoryNotice(3), nullptr);
    EXPECT_EQ(findAccessoryNotice(-1), nullptr);
}
