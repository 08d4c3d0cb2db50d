#pragma once

#include "EditPageBase.h"

// Smooths the current document's point cloud: the radius is the number of
// neighbours each point is moved towards, the repeat count the number of
// passes. Both start at the configured defaults and keep what the user set
// until a reset; changes of model or data leave them alone.
class PointCloudSmoothPage : public EditPageBase
{
    Q_OBJECT

public:
    PointCloudSmoothPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* radiusControl() const { return m_radius.control; }
    QPushButton* radiusResetButton() const { return m_radius.reset; }
    WidgetProcess* repeatControl() const { return m_repeat.control; }
    QPushButton* repeatResetButton() const { return m_repeat.reset; }

public slots:
    void slotFactorResetBtnClicked();
    void slotTimesResetBtnClicked();
    void slotApplyBtnClicked();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_radius;
    ParamRow m_repeat;
};
