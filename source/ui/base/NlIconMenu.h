#pragma once

#include <QMenu>

class QWidgetAction;

// A light, rounded, frameless menu of widget entries. Each entry's widget
// carries the property "isHover" (true while the cursor is over it), which
// the style sheet reads.
class NlIconMenu : public QMenu
{
    Q_OBJECT

public:
    explicit NlIconMenu(QWidget* parent = nullptr);

    void addWidgetAction(QWidgetAction* action);
    // Whether a cursor at height y (menu coordinates) is over an entry
    // spanning [top, top + height]: strictly inside, edges excluded.
    static bool coversY(int y, int top, int height) { return top < y && y < top + height; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
