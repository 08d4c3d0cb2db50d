#pragma once

#include <QString>

// Plain rules of the calibration question box, the waiting panels and the
// far/near camera caption, free of widgets so that they can be checked
// without a display.
namespace calibdialogs {

// --- Question box.

constexpr int kResultTipWidth = 440;     // content width without an export button
constexpr int kResultTipWideWidth = 600; // with one
constexpr int kResultInfoWidth = 392;
constexpr int kResultInfoWideWidth = 552;
constexpr int kResultButtonHeight = 35;

// Which buttons a question box builds and how wide it is: a button exists
// when its text is not empty; an export button widens the box.
struct ResultTipLayout
{
    int contentWidth = kResultTipWidth;
    int infoWidth = kResultInfoWidth;
    bool hasExport = false;
    bool hasLeft = false;
    bool hasRight = false;
    bool leftIsAccent = false; // the right button is always the accent one
};

ResultTipLayout resultTipLayout(const QString& rightText, const QString& leftText,
                                const QString& exportText, bool leftIsDefault);

// --- Waiting panels.

constexpr int kWaitCheckWidth = 440;
constexpr int kWaitCheckHeight = 118;
constexpr int kWaitConnectWidth = 440;
constexpr int kConnectTickMs = 100;
constexpr int kConnectStep = 10;
constexpr int kConnectHalt = 90;

// The connect panel's bar after one tick: 10 more, never above 90.
int connectTick(int value);

// Whether the connect panel's timer stops at this value.
bool connectTickStops(int value);

// Texts (translated).
QString waitCheckDefaultText();
QString connectTitle();
QString connectText(bool entering);

// --- Far/near camera caption.

// The inline look of a caption: white when current, grey otherwise.
QString farNearCaptionStyle(bool current);

} // namespace calibdialogs
