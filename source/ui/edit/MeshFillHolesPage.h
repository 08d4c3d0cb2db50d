#pragma once

#include "DetectPageBase.h"

#include <vector>

class QButtonGroup;
class QRadioButton;

// Finds the holes of the current document's mesh, offers their outlines in
// the view for picking (the mesh-hole selection) and fills the picked holes,
// flat or curved, as one undoable edit.
class MeshFillHolesPage : public DetectPageBase
{
    Q_OBJECT

public:
    // The fill modes as the document takes them.
    static constexpr int kFlat = 0;
    static constexpr int kCurved = 1;

    MeshFillHolesPage(NaloFrame* frame, QWidget* parent);

    QLabel* modeLabel() const { return m_modeLabel; }
    QRadioButton* flatButton() const { return m_flat; }
    QRadioButton* curvedButton() const { return m_curved; }
    // The chosen fill mode (kFlat, kCurved).
    int fillMode() const;
    QLabel* firstUseTip() const { return m_tip; }
    QPushButton* firstUseTipCloseButton() const { return m_tipClose; }

signals:
    // The detected state was set: the main window's selection tools pick
    // holes (true) or work as usual (false).
    void sigHoleDetectedEditToolbars(bool on);

public slots:
    void slotApply();
    void slotCheck();

protected:
    void retranslatePage() override;
    void detectedStateSet(bool detected) override;
    void hideTip() override;

private:
    // GUI thread: starts the hole selection with the outlines and keeps
    // which hole each outline shows.
    void beginHoleSelection(const std::vector<int>& outlined, const QVariantMap& parameters);
    void showTip(bool show);
    void placeTip();

    QLabel* m_modeLabel = nullptr;
    QRadioButton* m_flat = nullptr;
    QRadioButton* m_curved = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    QLabel* m_tip = nullptr;
    QPushButton* m_tipClose = nullptr;
    // Outline position -> index in the document's hole list, of the
    // selection started last.
    std::vector<int> m_outlinedHoles;
};
