#include "DetectRules.h"

#include <algorithm>

namespace detectrules {

namespace {

DetectReaction setTo(bool detected)
{
    DetectReaction r;
    r.setsState = true;
    r.detected = detected;
    return r;
}

DetectReaction keep(bool detected)
{
    DetectReaction r;
    r.detected = detected;
    return r;
}

// Which pages follow the current model, and which re-initialise their
// values when it or its data change.
bool refreshesOnModelChange(DetectPage page)
{
    return page == DetectPage::MeshIsolated || page == DetectPage::PointCloudOverlap;
}

} // namespace

DetectReaction reactionTo(DetectPage page, bool detected, DetectEvent event)
{
    const bool holePage = page == DetectPage::MeshFillHoles;
    DetectReaction r = keep(detected);
    switch (event) {
    case DetectEvent::SelectBeginHoles:
        // The hole selection is the fill page's own input; it keeps every
        // page's detection.
        break;
    case DetectEvent::SelectBeginOther:
    case DetectEvent::SelectEnd:
        if (detected) {
            r = setTo(false);
            r.clearViewSelection = true;
        }
        break;
    case DetectEvent::NodeChanged:
    case DetectEvent::DataChangedOther:
        // A detection belongs to the data it was made on: another model or
        // changed data ends it on every page, so apply never acts on a
        // stale result.
        r = setTo(false);
        r.refreshValues = refreshesOnModelChange(page);
        break;
    case DetectEvent::DataChangedFrames:
    case DetectEvent::DetectFailed:
    case DetectEvent::ApplyFailed:
        break;
    case DetectEvent::DetectSucceeded:
        r = setTo(true);
        break;
    case DetectEvent::DetectCancelled:
        r = setTo(false);
        break;
    case DetectEvent::ApplySucceeded:
        r = setTo(false);
        r.refreshValues = page == DetectPage::PointCloudOverlap;
        break;
    }
    if (holePage && (event == DetectEvent::SelectBeginHoles || event == DetectEvent::SelectBeginOther
                     || event == DetectEvent::SelectEnd)) {
        r.hideTip = true;
    }
    return r;
}

DetectEvent selectBeginEvent(int selectorType)
{
    return selectorType == kMeshHoleSelector ? DetectEvent::SelectBeginHoles : DetectEvent::SelectBeginOther;
}

DetectEvent dataChangedEvent(int modelDataType)
{
    return modelDataType == kFramesDataType ? DetectEvent::DataChangedFrames : DetectEvent::DataChangedOther;
}

float isolationRatio(double ratePercent)
{
    return static_cast<float>(ratePercent * 0.25 / 100.0);
}

OverlapDistance overlapDistance(double pitch)
{
    OverlapDistance d{0.01, 5.0 * pitch, 0.01, 2, 2.0 * pitch};
    // No cloud (pitch 0) or one finer than 2 µm: the limits collapse to
    // the lower one.
    if (!(d.upper >= d.lower)) {
        d.upper = d.lower;
    }
    if (!(d.value >= d.lower)) {
        d.value = d.lower;
    }
    d.value = std::min(d.value, d.upper);
    return d;
}

std::vector<int> outlinedHoles(const std::vector<std::vector<int>>& holes)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < holes.size(); ++i) {
        if (holes[i].size() > 2) {
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

std::vector<int> holesOfPickedOutlines(const std::vector<int>& outlined, const std::vector<int>& picked)
{
    std::vector<int> out;
    for (int position : picked) {
        if (position >= 0 && static_cast<std::size_t>(position) < outlined.size()) {
            out.push_back(outlined[static_cast<std::size_t>(position)]);
        }
    }
    return out;
}

} // namespace detectrules
