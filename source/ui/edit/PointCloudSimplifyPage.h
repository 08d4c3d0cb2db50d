#pragma once

#include "EditPageBase.h"

class QButtonGroup;
class QRadioButton;

// Thins out the current document's point cloud: the user picks uniform or
// geometric downsampling and the share of the points to remove. The share
// starts at 40 % again for every model, after every change of its data and
// after every simplification; the method chosen stays.
class PointCloudSimplifyPage : public EditPageBase
{
    Q_OBJECT

public:
    PointCloudSimplifyPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* ratioControl() const { return m_ratio.control; }
    QPushButton* ratioResetButton() const { return m_ratio.reset; }
    QButtonGroup* methodGroup() const { return m_methods; }
    QRadioButton* uniformButton() const { return m_uniform; }
    QRadioButton* geometricButton() const { return m_geometric; }

public slots:
    void slotDotPitchResetBtnClicked();
    void slotApplyBtnClicked();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    QLabel* m_methodLabel = nullptr;
    QButtonGroup* m_methods = nullptr;
    QRadioButton* m_geometric = nullptr;
    QRadioButton* m_uniform = nullptr;
    ParamRow m_ratio;
};
