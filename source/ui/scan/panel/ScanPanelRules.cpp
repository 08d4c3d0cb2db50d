#include "ScanPanelRules.h"

#include "MainActionIds.h"

#include <cmath>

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

int stepForAction(int actionId, int state)
{
    switch (actionId) {
    case nlaction::ACTION_SCAN_PREVIEW:
        if (state == None) {
            return StepStart;
        }
        return state == Preview ? StepEnd : StepNone;
    case nlaction::ACTION_SCAN_START:
        return (state == Preview || state == Scanning || state == Pause) ? StepToggle : StepNone;
    case nlaction::ACTION_SCAN_END:
        return (state == Scanning || state == Pause) ? StepEnd : StepNone;
    case nlaction::ACTION_SCAN_CANCEL:
        return state == Pause ? StepCancel : StepNone;
    case nlaction::ACTION_SCAN_CONTINUE:
        return state == Pause ? StepToggle : StepNone;
    default:
        return StepNone;
    }
}

ButtonStates buttonStates(int state)
{
    ButtonStates b;
    b.preview = state == None || state == Preview;
    b.start = state == Preview || state == Scanning || state == Pause;
    b.end = state == Scanning || state == Pause;
    b.cancel = state == Pause;
    b.resume = state == Pause;
    return b;
}

bool actionChecked(int actionId, int state)
{
    switch (actionId) {
    case nlaction::ACTION_SCAN_PREVIEW:
        return state == Preview || state == Scanning || state == Pause;
    case nlaction::ACTION_SCAN_START:
        return state == Scanning;
    default:
        return false;
    }
}

QVariantMap normalisedScanSettings(const QVariantMap& map)
{
    QVariantMap out;
    out.insert(QStringLiteral("scanAcc"), map.value(QStringLiteral("scanAcc")).toInt());
    out.insert(QStringLiteral("scanMode"), map.value(QStringLiteral("scanMode")).toInt());
    out.insert(QStringLiteral("scanObject"), map.value(QStringLiteral("scanObject")).toInt());
    out.insert(QStringLiteral("hasColor"), map.value(QStringLiteral("hasColor")).toBool());
    out.insert(QStringLiteral("clearPlane"), map.value(QStringLiteral("clearPlane")).toBool());
    const double factor = map.value(QStringLiteral("hideSurfaceFactor")).toDouble();
    out.insert(QStringLiteral("hideSurfaceFactor"), std::isfinite(factor) ? std::round(factor) : 0.0);
    out.insert(QStringLiteral("scanningDistanceLow"), map.value(QStringLiteral("scanningDistanceLow")).toInt());
    out.insert(QStringLiteral("scanningDistanceHigh"), map.value(QStringLiteral("scanningDistanceHigh")).toInt());
    return out;
}

} // namespace scanpanel
