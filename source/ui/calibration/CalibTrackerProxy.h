#pragma once

#include "CalibrationProxy.h"

#include <memory>

// The flow of a tracker calibration. It has no pages and switches no
// calibration mode: entering shows the window, leaving and closing return
// to the start page without a question.
class CalibTrackerProxy : public CalibrationProxy
{
    Q_OBJECT

public:
    // trackerModel: kept for the tracker's pages; nothing fills it.
    CalibTrackerProxy(CalibrationMainPage* window, std::shared_ptr<void> trackerModel, QObject* parent);

    void enterCalibration() override;
    void exitCalibration() override;
    void confirmExit() override;

private:
    std::shared_ptr<void> trackerModel;
};
