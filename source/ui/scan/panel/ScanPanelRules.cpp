/*
 * Decides what the scan buttons show and which scan choices apply, from plain numbers and flags
 * alone. The look functions change a ScanLooks in place and build on one another: the larger looks
 * set their own fields and leave the rest to setNewButtonLook or showStartCaption. Fields a look
 * does not mention keep their earlier value, so the struct passed in must hold the current state
 * of the actions. The other functions keep no state and depend on their arguments only.
 */
#include "ScanPanelRules.h"

#include <algorithm>

namespace scanpanel {

namespace {

enum State
{
    None = 0,
    Preview = 1,
    Scanning = 2,
    Pause = 3,
};

} // namespace

// operator!= is built on this, so a field added to ActionLook has to be compared here as well, or
// a change in it goes unnoticed.
bool operator==(const ActionLook& a, const ActionLook& b)
{
    return a.visible == b.visible && a.enabled == b.enabled && a.checked == b.checked;
}

int previewStackPage(const ScanLooks& looks)
{
    return looks.cancel.visible ? 1 : 0;
}

void setNewButtonLook(ScanLooks& looks, int state)
{
    if (state >= 0 && state <= 5) {
        looks.cancel.checked = false; // a press toggled it; the pair has no checked look
    }
    switch (state) {
    case 0:
    case 1:
    case 2:
    case 3: {
        // Even states offer the preview, and 2 and 3 are the framework kind: state 3 gives a
        // visible, disabled, unchosen button with the point-cloud caption.
        const bool offered = state == 0 || state == 2;
        looks.preview.visible = true;
        looks.preview.enabled = offered;
        looks.cancel.visible = false;
        looks.cancel.enabled = false;
        looks.previewChosen = offered;
        looks.frameworkPreview = state >= 2;
        looks.caption = state >= 2 ? PreviewCaption::ScanPointCloud : PreviewCaption::New;
        break;
    }
    case 4:
    case 5:
        looks.preview.visible = false;
        looks.preview.enabled = false;
        looks.cancel.visible = true;
        looks.cancel.enabled = state == 4;
        looks.caption = PreviewCaption::Cancel;
        break;
    default:
        break;
    }
}

void showStartCaption(ScanLooks& looks, bool start)
{
    looks.startShown = start;
    looks.start.visible = start;
    looks.resume.visible = !start;
}

void setScanButtonLook(ScanLooks& looks, int state)
{
    if (state < 0 || state > 3) {
        return;
    }
    looks.start.enabled = state == 0;
    looks.resume.enabled = state == 2;
    showStartCaption(looks, state <= 1);
}

void disconnectedLook(ScanLooks& looks, int workMode)
{
    looks.preview = {true, false, false};
    looks.previewChosen = false;
    looks.start.enabled = false;
    looks.start.checked = false;
    showStartCaption(looks, true);
    looks.end.enabled = false;
    looks.end.checked = false;
    looks.cancel = {false, false, false};
    looks.resume.enabled = false;
    // Comes last because it settles the button type and caption: workMode 4 gives state 3, others
    // state 1, both with the preview disabled.
    setNewButtonLook(looks, workMode == 4 ? 3 : 1);
}

void idleLook(ScanLooks& looks, int workMode)
{
    looks.preview = {true, true, false};
    looks.previewChosen = false;
    looks.start.enabled = false;
    looks.start.checked = false;
    showStartCaption(looks, true);
    looks.end.enabled = false;
    looks.end.checked = false;
    looks.cancel = {false, false, false};
    looks.caption = workMode == 4 ? PreviewCaption::ScanPointCloud : PreviewCaption::New;
}

void previewLook(ScanLooks& looks)
{
    looks.preview.checked = true;
    looks.preview.enabled = false;
    looks.previewChosen = true;
    looks.start.enabled = true;
    looks.start.checked = false;
    showStartCaption(looks, true);
}

void scanningLook(ScanLooks& looks, bool startChecked)
{
    setNewButtonLook(looks, 4);
    looks.end.checked = false;
    looks.end.enabled = true;
    looks.start.checked = startChecked;
}

bool continueButtonEnabled(bool actionEnabled, bool colourScan, int scanPattern)
{
    return actionEnabled && (!colourScan || scanPattern == 4);
}

bool continueOffered(int nodeType, int scanMode, bool hasOriginPoints, bool colourScan, int scanPattern)
{
    if (nodeType == 4 || nodeType == 5) {
        return false;
    }
    if (colourScan && scanPattern != 4) {
        return false;
    }
    return scanMode == 2 || (hasOriginPoints && nodeType == 2);
}

int recordedScanKinds(int stored, bool continuous, bool singleShot)
{
    if (stored != 0 && stored != KindContinuous && stored != KindSingleShot) {
        // 5 ends here too and loses nothing, as it already has both bits; 1 with singleShot set
        // goes on and becomes 1 | 4 = 5.
        return stored;
    }
    return stored | (continuous ? KindContinuous : 0) | (singleShot ? KindSingleShot : 0);
}

int previewAlignment(int alignment, int scanPattern)
{
    if (alignment != 2) {
        return alignment;
    }
    return (scanPattern == 0 || scanPattern == 4) ? 0 : 1;
}

double previewValue(int deviceType)
{
    return (deviceType == 0x40000 || deviceType == 0xC0000) ? 6.0 : 3.0;
}

bool scanRunning(int state)
{
    return state == Preview || state == Scanning || state == Pause;
}

bool cancelAsksFirst(int state, int frames, int framesAtStart)
{
    // A negative start count is taken as 0: with -1 and no frames, 0 > 0 is false and no question
    // is asked, while 0 > -1 would ask.
    return (state == Scanning || state == Pause) && frames > std::max(framesAtStart, 0);
}

} // namespace scanpanel
