#pragma once

#include "CalibrationProxy.h"

#include "NlMessageBox.h"

#include <QPointer>

class CalibScannerConnectSet;
class CalibrationScannerModel;

// The flow of a scanner calibration. Entering refuses a scanner family that
// cannot be calibrated and a scanner on Wi-Fi (a message, then the start
// page), otherwise switches the scanner into calibration mode behind the
// mode dialog and opens the board page. Leaving switches it back behind a
// new mode dialog; once it has left, the window closes, the start page
// shows and the run model ends its run. The title bar's close asks first,
// except on the result page.
//
// GUI thread only. The mode dialogs and the question are modal: the window
// (and this object with it) may be deleted while one runs, so nothing here
// touches its members after a modal call returned without checking.
class CalibScannerProxy : public CalibrationProxy
{
    Q_OBJECT

public:
    // Button values of the exit question.
    static constexpr int kExitAnswer = 101;
    static constexpr int kStayAnswer = 100;

    CalibScannerProxy(CalibrationMainPage* window, CalibrationScannerModel* model, QObject* parent);
    ~CalibScannerProxy() override;

    void enterCalibration() override;
    void exitCalibration() override;
    void confirmExit() override;

    // Device type codes (NaloScanGlobal::deviceTypeFromSerial) of the
    // scanner families the calibration takes.
    static bool isCalibrationSupported(int deviceTypeCode);

    // The exit question while it is open, else null.
    NlMessageBox* exitQuestion() const { return question.data(); }

public slots:
    // The mode dialog's results: the scanner is in calibration mode, or has
    // left it (also after a failed entry).
    void onCalibInitFinished();
    void onCalibExitFinished();

private:
    // A mode dialog over the window's mask that deletes itself on close,
    // with both results connected.
    CalibScannerConnectSet* makeConnectSet();
    // The start page when it shows, else null: parent of the refusals.
    QWidget* visibleStartPage() const;

    CalibrationScannerModel* model = nullptr;
    // The leave under way: a second leave request waits for it.
    QPointer<CalibScannerConnectSet> leaving;
    // The current page is being left on the way out.
    bool exiting = false;
    QPointer<NlMessageBox> question;
};
