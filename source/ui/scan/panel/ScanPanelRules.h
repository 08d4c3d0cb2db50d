#pragma once

namespace scanpanel {

// ---- Looks of the scan actions -----------------------------------------------
// The panel's and the strip's buttons mirror the visible, enabled and
// checked state of the main window's scan actions; the operations below
// are the panel's named looks, applied to a copy of those states and then
// written back to the actions.

struct ActionLook
{
    bool visible = true;
    bool enabled = false;
    bool checked = false;
};
bool operator==(const ActionLook& a, const ActionLook& b);
inline bool operator!=(const ActionLook& a, const ActionLook& b)
{
    return !(a == b);
}

// The caption under the preview/cancel place.
enum class PreviewCaption
{
    New,            // "新建"
    ScanPointCloud, // "扫描点云": a point-cloud scan on the framework points
    Cancel,         // "取消"
};

struct ScanLooks
{
    ActionLook preview; // 800
    ActionLook start;   // 801: start, pause, resume
    ActionLook end;     // 802
    ActionLook cancel;  // 803
    ActionLook resume;  // 804: continue into a scan sub-project
    // The preview button: "type" framework instead of normal, and chosen.
    bool frameworkPreview = false;
    bool previewChosen = false;
    PreviewCaption caption = PreviewCaption::New;
    // The start caption and button show (else the continue ones).
    bool startShown = true;
};

// The page of the preview/cancel place: 1 (cancel button) while action 803
// is visible, else 0 (preview button).
int previewStackPage(const ScanLooks& looks);

// The preview/cancel pair, states 0 to 5: 0 new scan offered, 1 new scan
// not possible, 2 and 3 the same for a point-cloud scan on framework
// points, 4 cancel offered, 5 cancel shown but not possible.
void setNewButtonLook(ScanLooks& looks, int state);
// The start/continue pair, states 0 to 3 (only while a scanner is
// connected): 0 start offered, 1 start shown, 2 continue offered,
// 3 continue shown.
void setScanButtonLook(ScanLooks& looks, int state);
// Start (true) or continue caption, with action 801 or 804 shown.
void showStartCaption(ScanLooks& looks, bool start);
// No scanner connected; workMode 4 is the global-marker library mode.
void disconnectedLook(ScanLooks& looks, int workMode);
// Connected, no preview running.
void idleLook(ScanLooks& looks, int workMode);
// A preview runs.
void previewLook(ScanLooks& looks);
// A scan was started, paused or resumed; startChecked is the start
// button's checked state (checked while scanning).
void scanningLook(ScanLooks& looks, bool startChecked);

// The continue button can be pressed only when action 804 is enabled and
// the scan allows continuing: a colour scan continues only with the
// automatic turntable pattern (4). Both scan panels use this.
bool continueButtonEnabled(bool actionEnabled, bool colourScan, int scanPattern);

// Whether a model offers continuing its scan (action 804 instead of 801):
// nodeType 4 and 5 never do; a framework-point scan (scanMode 2) does; else
// a scan whose origin cloud has points does when nodeType is 2; a colour
// scan only with the automatic turntable pattern (4).
bool continueOffered(int nodeType, int scanMode, bool hasOriginPoints, bool colourScan, int scanPattern);

// ---- Scan kinds and small choices ----------------------------------------------

// Bits of a scan sub-project's source-type property: 1 continuous scanning
// was used, 4 single-shot scanning was used.
enum ScanKindBits : int
{
    KindContinuous = 1,
    KindSingleShot = 4,
};
// The stored value after a scan: 0, 1 and 4 take the kinds used; other
// values (other sources) stay.
int recordedScanKinds(int stored, bool continuous, bool singleShot);

// The alignment a new preview starts with: the framework-point alignment
// (2) falls back to features (0) for patterns 0 and 4 and to markers (1)
// for the others; other alignments stay.
int previewAlignment(int alignment, int scanPattern);

// The scan engine's preview value for a device type.
double previewValue(int deviceType);

// A scan in preview, scanning or pause has to be ended when the scanner
// goes away; ending keeps the data scanned so far.
bool scanRunning(int state);

// Cancelling throws away what the scan kept, so it asks first when there is
// something to lose: a scan scanning (2) or paused (3) whose frame count has
// grown past the count it started with (a continued scan starts with the
// frames it already had). A preview, or a scan that kept nothing, is
// cancelled at once.
bool cancelAsksFirst(int state, int frames, int framesAtStart);

} // namespace scanpanel
