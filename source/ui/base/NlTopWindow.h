#pragma once

class QWidget;

// The program's main window as the kit sees it: the first visible top-level
// QMainWindow, else the first visible top-level widget that is neither a
// modal dialog nor a menu; null when none is shown. The kit cannot reach the
// application object's accessor (it lives above the kit), so anchors and
// masks without an owner-given window use this.
QWidget* nlTopWindow();
