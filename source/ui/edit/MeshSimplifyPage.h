#pragma once

#include "EditPageBase.h"

// Reduces the number of triangles of the current document's mesh by a
// ratio; the ratio starts at 40 % again for every model and after every
// simplification.
class MeshSimplifyPage : public EditPageBase
{
    Q_OBJECT

public:
    MeshSimplifyPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* ratioControl() const { return m_ratio.control; }
    QPushButton* ratioResetButton() const { return m_ratio.reset; }

public slots:
    void slotDotPitchResetBtnClicked();
    void slotApplyBtnClicked();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_ratio;
};
