#pragma once

#include <QWidget>

#include <functional>

class ComboBoxButton;
class NlIconMenu;
class QAction;
class QPushButton;
class QWidgetAction;
class SwitchButton;

// The compact scan buttons of the collapsed scan dock: preview, cancel,
// start (with the scan-kind menu behind its arrow), continue and end, one
// above the other. Each button only triggers the main window's scan action
// (800-805) and mirrors that action's visible, enabled and checked states,
// so the strip always agrees with the full scan panel.
class ScanSimpleWidget : public QWidget
{
    Q_OBJECT

public:
    // Finds a main-window action by id; without one, the application
    // context's action map answers.
    using ActionLookup = std::function<QAction*(int)>;

    explicit ScanSimpleWidget(QWidget* parent = nullptr, ActionLookup actions = {});
    ~ScanSimpleWidget() override;

    // Arrows shown (and larger control parts) for the full-field pattern 0
    // only; the continue button may be pressed only when colour scanning is
    // off or the pattern is the automatic turntable (4), and action 804
    // allows it.
    void updateScanSettingsUI(int scanPattern, bool colorScan);

    SwitchButton* previewButton() const { return m_preview; }
    SwitchButton* cancelButton() const { return m_cancel; }
    SwitchButton* endButton() const { return m_end; }
    ComboBoxButton* startButton() const { return m_start; }
    ComboBoxButton* continueButton() const { return m_continue; }
    // The entry of the scan-kind menu whose kind is current: continuous
    // scan or single-shot scan.
    QAction* activeScanAction() const { return m_activeScanAction; }
    QWidgetAction* continuousEntry() const { return m_serialAction; }
    QWidgetAction* singleShotEntry() const { return m_singleShotAction; }

public slots:
    void slotStartScanBtnClicked();
    void slotStartScanActionChanged();
    void slotContinueScanBtnClicked();
    void slotContinueScanActionChanged();
    void slotScanMenuTriggered(QAction* action);
    void slotScanSwitchActionTriggered();
    void slotScanBtnArrowClicked(QPoint pos);

protected:
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    void initScanMenu();
    void initConnections();
    void retranslateUi();
    void updateScanBtnIcons();
    void updateContinueEnabled();
    QAction* action(int id) const;
    void trigger(int id) const;

    ActionLookup m_actions;
    SwitchButton* m_preview = nullptr;
    SwitchButton* m_cancel = nullptr;
    ComboBoxButton* m_start = nullptr;
    ComboBoxButton* m_continue = nullptr;
    SwitchButton* m_end = nullptr;
    QPushButton* m_serialButton = nullptr;
    QPushButton* m_singleShotButton = nullptr;
    QWidgetAction* m_serialAction = nullptr;
    QWidgetAction* m_singleShotAction = nullptr;
    QAction* m_activeScanAction = nullptr;
    NlIconMenu* m_scanMenu = nullptr;
    // The scan settings the continue button follows besides action 804.
    int m_scanPattern = 0;
    bool m_colorScan = false;
};
