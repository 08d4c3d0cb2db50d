#pragma once

#include "ReceivedProjectImport.h"

#include <QString>
#include <QtGlobal>

// The pairing dialog's rules as plain data: which page each step shows
// with which heading, the texts that depend on the mode (0 the phone
// application, 1 the companion scanner), the free-space gate and what a
// failed import tells the user. The dialog only applies them.
namespace pairingdialog {

enum Mode : int { ModePhone = 0, ModeCompanion = 1 };

// The dialog's transferState.
enum TransferState : int { StateConnecting = 0, StateReceiving = 1, StateReceived = 2, StateFailed = 3 };

// Pages of the two stacks; -1 in a PageView leaves the stack as it is.
enum OuterPage : int { OuterMain = 0, OuterQr = 1 };
enum InnerPage : int { InnerCode = 0, InnerReceiving = 1, InnerFinished = 2, InnerFailed = 3, InnerWaiting = 4 };

// The dialog's page switches.
enum class PageSwitch {
    Connect,    // showConnectPage: first page, again after "transfer again"
    Receiving,  // a transfer began
    Finished,   // it ended
    Failed,     // cancelled, lost, or refused for lack of space
    Waiting,    // stopping servers, importing
    ToQr,       // the QR button of the code page
    ToCode,     // the code button of the QR page
};

struct PageView
{
    int outer = -1;   // OuterPage, -1 unchanged
    int inner = -1;   // InnerPage, -1 unchanged
    int state = -1;   // TransferState, -1 unchanged
    bool setTitle = false;
    QString title;
    bool setTip = false;
    QString tip;
};

PageView pageView(PageSwitch page, int mode);

// Title and tip labels for a state, as a language change sets them again:
// state 0 gives the enter-code tip on the code page and the scan tip on the
// QR page.
struct Heading
{
    QString title;
    QString tip;
};
Heading heading(int state, bool qrPageShown, int mode);

// The texts fixed by the mode.
struct ModeTexts
{
    QString windowTitle;
    QString topHelp;
    QString bottomHelp;
};
ModeTexts modeTexts(int mode);

// The free-space gate of exec: a receive needs more than 1 GiB free on the
// projects folder's volume (exactly 1 GiB is too little). A volume whose
// free space cannot be read (negative) is unknown: the user is warned and
// the dialog runs.
enum class SpaceVerdict { Enough, TooLittle, Unknown };
constexpr qint64 kMinFreeBytes = 1073741824;
SpaceVerdict spaceVerdict(qint64 freeBytes);

// The message a failed import shows; empty when there is nothing to say
// (imported, or nothing was received).
QString importFailureText(pairing::ImportOutcome outcome);

} // namespace pairingdialog
