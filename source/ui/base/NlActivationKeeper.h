#pragma once

class QApplication;

// Gives the activation back when a window of ours that has it closes, so
// that the window the user is back in takes the keys (and its shortcuts)
// without a click. Window managers do this themselves; without one (or with
// one that leaves the focus nowhere) the window below stays inactive.
//
// The hand-back waits until the closing code has returned to the event
// loop, and then happens only when no window of ours has the focus and no
// menu is open: a window opened meanwhile keeps the activation it takes.
// It goes to the modal dialog still open on top (a dialog under its closed
// message box), else to the window that was active when the closed one
// opened, else to the program's main window (nlTopWindow). Menus, tool tips,
// windows that show without taking the activation and windows hidden by the
// desktop itself (minimised) are left alone. Installed once on the
// application; further calls do nothing.
void nlKeepActivationAcrossWindows(QApplication& app);
