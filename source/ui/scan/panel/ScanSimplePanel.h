#pragma once

#include "NlDockWidget.h"

#include <functional>

class QAction;
class QMainWindow;
class QToolBar;
class ScanSimpleWidget;

// The right dock that holds the scan panel. Its expand button at the right
// edge of the central view folds the panel in: the panel and the main
// window's right tool bar hide and a narrow tool bar with the compact scan
// buttons (ScanSimpleWidget) and undo / redo takes their place. Whether
// the panel is folded in is process-wide: it survives hiding and showing
// the dock when the work mode changes.
class ScanSimplePanel : public NlDockWidget
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction*(int)>;

    // side: 1 left, 2 right. actions finds the main window's actions (scan
    // 800-805, undo 201, redo 202); without one the application context's
    // action map answers.
    ScanSimplePanel(QWidget* content, int side, QMainWindow* mainWindow, ActionLookup actions = {});
    ~ScanSimplePanel() override;

    // Process-wide: the scan panel is folded in (the right tool bar stays
    // hidden then).
    static bool isCollapsed();
    static void setCollapsed(bool collapsed);

    QToolBar* compactToolBar() const { return m_toolBar; }
    ScanSimpleWidget* simpleWidget() const { return m_simple; }

public slots:
    // The compact buttons follow the scan pattern and colour choice.
    void slotUpdateScanSettingsUI();
    // Folds the panel in or out.
    void slotExpandBtn();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initUi();
    void applyCollapsed();
    QToolBar* mainRightToolBar() const;
    QAction* action(int id) const;

    QMainWindow* m_mainWindow = nullptr;
    ActionLookup m_actions;
    QToolBar* m_toolBar = nullptr;
    ScanSimpleWidget* m_simple = nullptr;
};
