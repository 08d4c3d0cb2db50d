#pragma once

#include "CalibrationScannerPageBase.h"

class QLabel;

// The capture page (page 7), as far as it goes for now: entering it starts
// the run's first check (the crude check with the new algorithm, else the
// precision check); leaving it stops the check. A caption names the page.
class CalibScannerPageCalib : public CalibrationScannerPageBase
{
    Q_OBJECT

public:
    CalibScannerPageCalib(CalibrationScannerModel* model, CalibrationMainPage* window, QWidget* parent);

    void enterPage() override;
    void leavePage() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* caption = nullptr;
};
