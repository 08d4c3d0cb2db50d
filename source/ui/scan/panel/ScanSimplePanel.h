#pragma once

#include "NlDockWidget.h"

class QMainWindow;

// The right dock that holds the scan panel.
class ScanSimplePanel : public NlDockWidget
{
    Q_OBJECT

public:
    // side: 1 left, 2 right.
    ScanSimplePanel(QWidget* content, int side, QMainWindow* mainWindow);

    // Process-wide: the scan panel is folded in (the right tool bar stays
    // hidden then).
    static bool isCollapsed();
    static void setCollapsed(bool collapsed);
};
