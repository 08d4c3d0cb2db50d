/*
 * Holds the decisions behind the scan messages and the enabling of actions around a scan, as
 * lookups in constant tables and functions of their arguments. Callers pass in codes, the scan
 * pattern and other facts, and get back texts, yes/no answers or a list of action changes to carry
 * out. The tables keep untranslated source texts, which are translated when a text is asked for.
 */
#include "ScanStatusTable.h"

#include "MainActionIds.h"

#include <QCoreApplication>

#include <algorithm>

namespace nlmain {

namespace {

// The lookup finds a translation only if kScanStatusContext equals the context written in the
// QT_TRANSLATE_NOOP marks; otherwise Qt returns the source text itself.
QString translated(const char* source)
{
    return QCoreApplication::translate(kScanStatusContext, source);
}

} // namespace

const QVector<ScanStatusEntry>& scanStatusTable()
{
    // QT_TRANSLATE_NOOP only marks a text for extraction. Translating here would freeze the
    // language of the first call, because the table is built once.
    static const QVector<ScanStatusEntry> table = {
        {kStatusFewPoints, QT_TRANSLATE_NOOP("ScanStatusTable", "点云太少"), true},
        {kStatusTrackingLost, QT_TRANSLATE_NOOP("ScanStatusTable", "跟踪丢失，请将扫描仪移回已扫描的区域"), false},
        {kStatusDataLost, QT_TRANSLATE_NOOP("ScanStatusTable", "数据丢失"), false},
        {kStatusFewMarkers, QT_TRANSLATE_NOOP("ScanStatusTable", "标记点太少"), true},
        {kStatusHoldSteady, QT_TRANSLATE_NOOP("ScanStatusTable", "请持稳扫描设备"), false},
        {kStatusStitchError, QT_TRANSLATE_NOOP("ScanStatusTable", "拼接错误，请在重叠区域重试"), false},
    };
    return table;
}

const ScanStatusEntry* findScanStatus(int code)
{
    for (const ScanStatusEntry& entry : scanStatusTable()) {
        if (entry.code == code) {
            // Points into the static table, so it stays valid after the call.
            return &entry;
        }
    }
    return nullptr;
}

QString scanStatusText(int code)
{
    const ScanStatusEntry* entry = findScanStatus(code);
    return entry != nullptr ? translated(entry->text) : QString();
}

bool isAreaPattern(int scanPattern)
{
    return scanPattern == 0 || scanPattern == 4;
}

bool scanStatusShown(int code, int scanPattern)
{
    const ScanStatusEntry* entry = findScanStatus(code);
    // An unknown code is not shown under any pattern. kStatusFewPoints, for example, is shown
    // under patterns 0 and 4 but not under 1, while kStatusDataLost is shown under all.
    return entry != nullptr && (!entry->areaPatternsOnly || isAreaPattern(scanPattern));
}

int normalCodeRemainingMs(std::int64_t elapsedMs, const ScanTipTimings& timings)
{
    // With a window of 3000, an elapsed time of 1000 leaves 2000, exactly 3000 gives -1, and -500
    // gives the full 3000. The window's end counts as over, so -1 rather than 0 marks it.
    if (elapsedMs >= timings.normalCodeWindowMs) {
        return -1;
    }
    // A clock set back counts as "just shown".
    return static_cast<int>(timings.normalCodeWindowMs - std::max<std::int64_t>(elapsedMs, 0));
}

ExposureWarning exposureWarning(float overRatio, float underRatio)
{
    // Tested first, so overexposure wins when both ratios are above their limits. A ratio equal to
    // its limit gives no warning.
    if (static_cast<double>(overRatio) > kOverExposedRatio) {
        return ExposureWarning::Over;
    }
    if (static_cast<double>(underRatio) > kUnderExposedRatio) {
        return ExposureWarning::Under;
    }
    return ExposureWarning::None;
}

QString exposureWarningText(ExposureWarning warning)
{
    switch (warning) {
    case ExposureWarning::Over:
        return translated(QT_TRANSLATE_NOOP("ScanStatusTable", "深度相机：曝光过度"));
    case ExposureWarning::Under:
        return translated(QT_TRANSLATE_NOOP("ScanStatusTable", "深度相机：曝光不足"));
    case ExposureWarning::None:
        break;
    }
    return {};
}

int exposureTipMs(int scanPattern, const ScanTipTimings& timings)
{
    return scanPattern == 4 ? timings.exposureTipTurntableMs : timings.exposureTipMs;
}

bool scanHintAsksForStart(int scanPattern, bool laserSwitchLocked)
{
    // Pattern 1 depends on the lock, and a pattern such as 2 gives false whatever the lock says.
    return isAreaPattern(scanPattern) || (scanPattern == 1 && laserSwitchLocked);
}

QString scanHintText(int scanPattern, bool laserSwitchLocked)
{
    return scanHintAsksForStart(scanPattern, laserSwitchLocked)
               ? translated(QT_TRANSLATE_NOOP("ScanStatusTable", "请点击“开始”扫描"))
               : translated(QT_TRANSLATE_NOOP("ScanStatusTable", "开始扫描，直到质量图完全变绿"));
}

QString scanCompletedText()
{
    return translated(QT_TRANSLATE_NOOP("ScanStatusTable", "扫描完成"));
}

bool pauseChangesWindow(int scanPattern, bool laserSwitchLocked)
{
    // Unlike in scanHintAsksForStart, the lock counts for every pattern: pattern 2 with the lock
    // set gives true here and false there.
    return isAreaPattern(scanPattern) || laserSwitchLocked;
}

QString farNearCameraText(int state)
{
    if (state == 0) {
        return translated(QT_TRANSLATE_NOOP("ScanStatusTable", "远景相机"));
    }
    if (state == 1) {
        return translated(QT_TRANSLATE_NOOP("ScanStatusTable", "近景相机"));
    }
    return {};
}

std::vector<ActionChange> scanActionChanges(ScanPhase phase, const ScanActionFacts& facts)
{
    using namespace nlaction;
    // Order matters: an id may be listed more than once, and its last entry holds the final state
    // when the list is applied from front to back.
    std::vector<ActionChange> out;
    const auto onOff = [](bool on) { return on ? Change::On : Change::Off; };
    const auto one = [&out, &onOff](int id, bool on) { out.push_back({id, onOff(on)}); };
    const auto set = [&one](std::initializer_list<int> ids, bool on) {
        for (int id : ids) {
            one(id, on);
        }
    };
    switch (phase) {
    case ScanPhase::PreviewStart:
        set({ACTION_FUNC_SCAN, ACTION_FUNC_GLOBAL_MARKERS, ACTION_FUNC_QUICK_EDIT}, true);
        // Walks the numeric range of ids, both ends included, so an action whose id is placed
        // between them is switched off here too.
        for (int id = ACTION_FUNC_PC_FUSION; id <= ACTION_FUNC_TEXTURE; ++id) {
            one(id, false);
        }
        one(ACTION_FUNC_MERGE, facts.multipleAlignChecked);
        one(ACTION_FUNC_EXPORT, false);
        // Quick edit gets three entries in this phase: on, then this fact, then off. The last one
        // decides, so moving the closing set call above this line would change the result.
        one(ACTION_FUNC_QUICK_EDIT, facts.projectHasSubProjects);
        // Neither merging nor quick editing is offered during a preview.
        set({ACTION_FUNC_MERGE, ACTION_FUNC_QUICK_EDIT}, false);
        one(ACTION_FILE_IMPORT_SCAN_SETTINGS, !facts.continueScan);
        break;
    case ScanPhase::PreviewStop:
        one(ACTION_FILE_IMPORT_SCAN_SETTINGS, false);
        one(ACTION_FUNC_GLOBAL_MARKERS, true);
        break;
    case ScanPhase::ScanBegin:
        set({ACTION_FILE_NEW_PROJECT, ACTION_FILE_OPEN_PROJECT, ACTION_MENU_RECENT_PROJECTS, ACTION_FILE_PHONE_IMPORT,
             ACTION_FILE_QUENDA_WIRED_IMPORT, ACTION_FILE_QUENDA_WIRELESS_IMPORT, ACTION_FILE_SAVE_PROJECT,
             ACTION_FILE_IMPORT_MODEL, ACTION_FUNC_MERGE, ACTION_FUNC_QUICK_EDIT, ACTION_FILE_IMPORT_SCAN_SETTINGS,
             ACTION_FUNC_GLOBAL_MARKERS},
            false);
        break;
    // Merge, quick edit and the scan settings import, switched off by ScanBegin, are not listed
    // here, so this phase leaves their state alone.
    case ScanPhase::ScanFinish:
        set({ACTION_EDIT_UNDO, ACTION_EDIT_REDO}, false);
        set({ACTION_FILE_NEW_PROJECT, ACTION_FILE_OPEN_PROJECT, ACTION_MENU_RECENT_PROJECTS, ACTION_FILE_PHONE_IMPORT,
             ACTION_FILE_QUENDA_WIRED_IMPORT, ACTION_FILE_QUENDA_WIRELESS_IMPORT, ACTION_FILE_SAVE_PROJECT,
             ACTION_FILE_IMPORT_MODEL, ACTION_FUNC_GLOBAL_MARKERS},
            true);
        break;
    case ScanPhase::PauseStart:
        // Undo is the one edit action that can be on during a pause, and only if there is
        // something to undo; PauseStop switches it off again.
        one(ACTION_EDIT_UNDO, facts.canUndo);
        set({ACTION_EDIT_REDO, ACTION_EDIT_DELETE}, false);
        break;
    case ScanPhase::PauseStop:
        set({ACTION_EDIT_UNDO, ACTION_EDIT_REDO, ACTION_EDIT_DELETE}, false);
        break;
    }
    return out;
}

const AccessoryNotice* findAccessoryNotice(int type)
{
    using namespace nlaction;
    // The texts are stored as source texts, to be passed through noticeText for display. The two
    // numbers at the end are action ids; type 1 has 0 for both, so check for 0 before looking up
    // an action.
    static const AccessoryNotice table[] = {
        {0, QT_TRANSLATE_NOOP("ScanStatusTable", "双轴转台"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "双轴转台已连接，打开控制中心可调整转台参数"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "打开控制中心"), QT_TRANSLATE_NOOP("ScanStatusTable", "双轴转台已连接"),
         ACTION_MENU_TABLE, ACTION_TABLE_SET},
        {1, QT_TRANSLATE_NOOP("ScanStatusTable", "手持稳定器"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "手持稳定器已连接，可以查看教程学习使用技巧"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "查看使用教程"), QT_TRANSLATE_NOOP("ScanStatusTable", "手持稳定器已连接"),
         0, 0},
        {2, QT_TRANSLATE_NOOP("ScanStatusTable", "大转台"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "大转台已连接，打开控制中心可调整转台参数"),
         QT_TRANSLATE_NOOP("ScanStatusTable", "打开控制中心"), QT_TRANSLATE_NOOP("ScanStatusTable", "大转台已连接"),
         ACTION_MENU_HUMAN_TABLE, ACTION_HUMAN_TABLE_SET},
    };
    for (const AccessoryNotice& entry : table) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// Meant for texts marked for extraction, such as those in the accessory table; a text without a
// translation comes back as written.
QString noticeText(const char* source)
{
    return translated(source);
}

} // namespace nlmain
