#pragma once

#include "DetectPageBase.h"

// Finds the small groups of points of the current document's point cloud
// that lie apart from its main body, shows them, and deletes them on apply.
class PointCloudIsolationPage : public DetectPageBase
{
    Q_OBJECT

public:
    PointCloudIsolationPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* rateControl() const { return m_rate.control; }
    QPushButton* rateResetButton() const { return m_rate.reset; }

public slots:
    void slotIsolationRateResetBtnClicked();
    void slotDetectBtnClicked();
    void slotApplyBtnClicked();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_rate;
};
