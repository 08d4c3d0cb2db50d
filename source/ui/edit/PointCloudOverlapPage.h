#pragma once

#include "DetectPageBase.h"

// Finds the points of the current document's point cloud that lie closer
// to points of another layer than a distance, shows them, and deletes them
// on apply. The distance follows the cloud's point pitch.
class PointCloudOverlapPage : public DetectPageBase
{
    Q_OBJECT

public:
    PointCloudOverlapPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* distanceControl() const { return m_distance.control; }
    QPushButton* distanceResetButton() const { return m_distance.reset; }

public slots:
    void slotDistResetBtnClicked();
    void slotDetectBtnClicked();
    void slotApplyBtnClicked();

protected:
    // The distance refresh: limits and value from the current cloud's
    // point pitch; the value becomes the configured default.
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_distance;
};
