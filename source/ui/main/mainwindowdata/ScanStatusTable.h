#pragma once

#include <QString>
#include <QVector>

#include "WorkModeLayout.h"

#include <cstdint>
#include <vector>

// What the main window shows while it follows a scan, as data: the engine's
// status codes and their tips, the exposure warning, the scan hint, the
// action states of each scan phase, the accessory notices and every
// interval these use.
namespace nlmain {

// Translation context of the texts below.
inline constexpr const char* kScanStatusContext = "ScanStatusTable";

// Every interval of the scan tips and the device notices, in milliseconds.
// The defaults are the program's; tests shorten them.
struct ScanTipTimings
{
    int statusTipMs = 3000;            // a status tip from the engine
    int normalCodeWindowMs = 1000;     // a normal code this soon after a tip ends it at this age
    int fewMarkersTipMs = 1000;        // the camera manager's few-markers tip
    int exposureTipTurntableMs = 2500; // exposure warning with the automatic turntable
    int exposureTipMs = 300;           // exposure warning with any other pattern
    int keyTipMs = 2000;               // key tips and post-processing tips (toasts)
    int cameraSwitchSettleMs = 100;    // after a far/near switch, before the state is read
    int cameraNoticeDelayMs = 500;     // then before the far/near notice shows
    int cameraNoticeMs = 3000;         // the far/near notice
    int powerCheckMs = 1000;           // the mains-power poll while its notice shows
};

// Toast positions of NlToast::showToast.
inline constexpr int kKeyTipToastPosition = 3;
inline constexpr int kPostprocessToastPosition = 4;

// ---- status codes (messages of type 1 from the scan manager)

inline constexpr int kStatusNormal = 0;
inline constexpr int kStatusFewPoints = 0x10002;
inline constexpr int kStatusTrackingLost = 0x10003;
inline constexpr int kStatusDataLost = 0x10004;
inline constexpr int kStatusFewMarkers = 0x10007;
inline constexpr int kStatusHoldSteady = 0x10008;
inline constexpr int kStatusStitchError = 0x1000A;

struct ScanStatusEntry
{
    int code;
    const char* text;      // source text, translated in kScanStatusContext
    bool areaPatternsOnly; // shown only with scan pattern 0 or 4
};
const QVector<ScanStatusEntry>& scanStatusTable();
// The entry of a code; null for 0 and for codes without a tip.
const ScanStatusEntry* findScanStatus(int code);
// The translated tip of a code, whatever the pattern; empty when it has none.
QString scanStatusText(int code);
// Whether a code shows its tip while the camera scans with that pattern.
bool scanStatusShown(int code, int scanPattern);

// Full-field (0) or automatic turntable (4).
bool isAreaPattern(int scanPattern);

// A normal code elapsedMs after the last tip appeared: the time the tip
// still has, or -1 when the tip is left to run its full time.
int normalCodeRemainingMs(std::int64_t elapsedMs, const ScanTipTimings& timings);

// ---- depth-camera exposure

enum class ExposureWarning
{
    None,
    Over,
    Under,
};
inline constexpr double kOverExposedRatio = 0.2;
inline constexpr double kUnderExposedRatio = 0.08;
// Over-exposure wins; under-exposure is looked at only when not over-exposed.
ExposureWarning exposureWarning(float overRatio, float underRatio);
QString exposureWarningText(ExposureWarning warning);
int exposureTipMs(int scanPattern, const ScanTipTimings& timings);

// ---- scan hint over the main view

// "Click Start" with patterns 0 and 4, and with 1 while the laser switch is
// locked; otherwise "scan until the quality map is green".
bool scanHintAsksForStart(int scanPattern, bool laserSwitchLocked);
QString scanHintText(int scanPattern, bool laserSwitchLocked);
QString scanCompletedText();
// Whether entering or leaving pause changes the window (patterns 0 and 4, or
// the laser switch locked with any pattern).
bool pauseChangesWindow(int scanPattern, bool laserSwitchLocked);

// Far (0) / near (1) camera notice; empty for any other state.
QString farNearCameraText(int state);

// ---- action states of the scan phases

enum class ScanPhase
{
    PreviewStart,
    PreviewStop,
    ScanBegin,
    ScanFinish,
    PauseStart,
    PauseStop,
};

// What a phase's action states depend on.
struct ScanActionFacts
{
    bool multipleAlignChecked = false; // project panel: several models checked for alignment
    bool projectHasSubProjects = false;
    bool continueScan = false; // an existing scan is being continued
    bool canUndo = false;      // the scan manager can take back a fragment
};

// The action enablings of a phase (ActionChange of the work-mode layout,
// On or Off), in the order they are applied; an id may come twice, the last
// one counts.
std::vector<ActionChange> scanActionChanges(ScanPhase phase, const ScanActionFacts& facts);

// ---- accessory notices

struct AccessoryNotice
{
    int type;                  // PartManagement::AccessoriesType
    const char* name;          // in the disconnect text
    const char* connectedText; // the connected notice
    const char* buttonText;    // its button
    const char* statusText;    // status bar while connected
    int menuAction;            // checked while connected; 0 for none
    int settingsAction;        // enabled while connected; 0 for none
};
// Types 0, 1 and 2; null for any other type.
const AccessoryNotice* findAccessoryNotice(int type);
// tr of a text of this table or of the notices below.
QString noticeText(const char* source);

// Source texts of the notices.
inline constexpr const char* kConnectedTitle = QT_TRANSLATE_NOOP("ScanStatusTable", "已连接");
inline constexpr const char* kDisconnectedTitle = QT_TRANSLATE_NOOP("ScanStatusTable", "断开连接");
inline constexpr const char* kDisconnectedText =
    QT_TRANSLATE_NOOP("ScanStatusTable", "%1已断开连接，请重新尝试连接");
inline constexpr const char* kConnectButton = QT_TRANSLATE_NOOP("ScanStatusTable", "连接");
inline constexpr const char* kNoteTitle = QT_TRANSLATE_NOOP("ScanStatusTable", "提示");
inline constexpr const char* kNoMainsText = QT_TRANSLATE_NOOP(
    "ScanStatusTable", "检测到您的电脑未连接电源，为了保障更好的扫描体验，请连接电源后使用");
inline constexpr const char* kOkButton = QT_TRANSLATE_NOOP("ScanStatusTable", "确定");

} // namespace nlmain
