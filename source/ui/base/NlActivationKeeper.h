#pragma once

class QApplication;

// Hands the activation back when a window that has it closes: to the window
// that was active when it opened (the main window under a progress dialog,
// a dialog under its message box), as long as that one is still shown,
// else to the program's main window (nlTopWindow).
// Window managers do this themselves; without one (or with one that leaves
// the focus nowhere) the window below stays inactive, and its shortcuts do
// nothing until it is clicked. Menus, tool tips and windows that show
// without taking the activation are left alone, and so are windows hidden
// by the desktop itself (minimised). Installed once on the application;
// further calls do nothing.
void nlKeepActivationAcrossWindows(QApplication& app);
