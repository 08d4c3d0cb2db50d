#pragma once

#include "CalibrationScannerPageBase.h"

#include <QMetaObject>

class CalibWaitQuendaFar;
class NlDefaultButton;
class NlNormalButton;
class QLabel;

// The last page of a scanner calibration: the calibration is confirmed, a
// hint says what happens on Finish (back to the start page, the scanner
// restarting when new parameters were written) and Finish ends the run. For
// the companion scanner's near camera a second button switches to the far
// camera and runs the capture page again.
//
// GUI thread only.
class CalibScannerPageEnd : public CalibrationScannerPageBase
{
    Q_OBJECT

public:
    CalibScannerPageEnd(CalibrationScannerModel* model, CalibrationMainPage* window, QWidget* parent);
    ~CalibScannerPageEnd() override;

    void enterPage() override;
    void leavePage() override;

public slots:
    void slotBtnSwitchClicked();
    void slotBtnOKClicked();
    void slotCameraDisconnect();

private:
    void initUi();
    // Listens for the scanner dropping off (slotCameraDisconnect).
    QMetaObject::Connection connectDisconnect();

    CalibWaitQuendaFar* farDialog = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* resultLabel = nullptr;
    QLabel* hintLabel = nullptr;
    NlNormalButton* switchButton = nullptr;
    NlDefaultButton* finishButton = nullptr;
    QMetaObject::Connection disconnectConnection;
};
