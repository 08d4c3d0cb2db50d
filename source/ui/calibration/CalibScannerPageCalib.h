#pragma once

#include "CalibCaptureRules.h"
#include "CalibrationScannerModel.h"
#include "CalibCaptureRules.h"

#include <QElapsedTimer>
#include <QTimer>
#include "CalibrationScannerPageBase.h"

#include <QMetaObject>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <vector>

namespace nl {
class Logger;
}

class CalibCollectionComple;
class CalibCurFarNearTip;
class CalibResultTip;
class CalibShowImg;
class CalibSlider;
class CalibStepBar;
class CalibStepTip;
class CalibStepVideoTip;
class CalibTipLabel;
class CalibWaitCheckWidget;
class CalibWaitQuendaFar;
class CalibWizard;
class QEventLoop;
class QLabel;
class QPushButton;
class QStackedLayout;
class ShowFrameInfo;
class SwitchButton;

// The capture page (page 7 of the calibration window), where the scanner is
// checked and calibrated. The run model captures and computes; the page
// shows each frame and frame check (camera views, pose bars, guidance and
// move hints), shows the step tips and the practice wizard, asks the
// questions at the end of each phase and tells the model which phase runs
// next:
//   precision check (1) -> passed: ask; failed: ask, or the crude check (2)
//   when the dimension check failed -> calibration (3) -> check -> ask ->
//   write -> result page.
// A run with the new algorithm starts with the crude check.
//
// GUI thread only; the model's signals arrive queued, also while a dialog
// of the page runs its event loop. Leaving the page while the model still
// computes (a check, a calibration or the write) waits for the computation
// with the waiting panel shown and the window alive.
class CalibScannerPageCalib : public CalibrationScannerPageBase
{
    Q_OBJECT

public:
    CalibScannerPageCalib(CalibrationScannerModel* model, CalibrationMainPage* window, QWidget* parent);
    ~CalibScannerPageCalib() override;

    void enterPage() override;
    void leavePage() override;

    // What the page shows, for whoever needs to look at it.
    CalibStepBar* stepBar() const { return m_stepBar; }
    QLabel* titleLabel() const { return m_titleLabel; }
    // The header shown now: titleLabel or stepBar.
    QWidget* currentHeader() const;
    ShowFrameInfo* frameInfo() const { return m_frameInfo; }
    CalibTipLabel* tipLabel() const { return m_tipLabel; }
    QPushButton* stepInfoButton() const { return m_stepInfoButton; }
    SwitchButton* videoTipSwitch() const { return m_videoTipSwitch; }
    CalibStepVideoTip* videoTip() const { return m_videoTip; }
    CalibStepTip* stepTip() const { return m_stepTip; }
    CalibWizard* wizard() const { return m_wizard; }
    CalibWaitCheckWidget* waitWidget() const { return m_waitWidget; }
    CalibCurFarNearTip* farNearTip() const { return m_farNearTip; }
    // The question asked last (null when none was, or it is gone).
    CalibResultTip* resultDialog() const;
    // A check, calibration or write the page started and whose end has not
    // come yet.
    bool isComputing() const { return m_computation != Computation::None; }

public slots:
    void slotReceiveFrameL(QPixmap pixL);
    void slotReceiveFrameR(QPixmap pixR);
    void slotReceiveFrameC(QPixmap pixC);
    void slotFrameInfo(nl::FrameCheckResult result);
    void slotStepStart(nl::CalibType type, int step, const nl::CalibMarkConfig* config);
    void slotStepEnd(nl::CalibType type, int step, const nl::CalibMarkConfig* config, bool bEnd);
    void slotScanEnd(nl::CalibType type);
    void slotCalibEnd(bool calibSuccess, double valueLC);
    void slotCheckEnd(float valueStd, float checkValue, bool checkSuccess, bool isDimensionSucc);
    void slotProgress(int progress, int step);
    void slotSaveEnd(bool bWrithOk);
    void slotCrudeCheckError();
    void slotRGBExposureError();
    void slotCameraDisconnect();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Computation
    {
        None,
        Check,
        Calibration,
        Save,
    };

    void initUi();
    void initConnections();
    void retranslate();
    void connectModel();
    void disconnectModel();

    // Phases.
    void beginCalibration();
    void startCheck();
    void startSave();
    void startComputation(Computation kind);
    void onComputationEnded(Computation kind);
    // Leaving while the model computes: the waiting panel until it ends.
    void waitForComputation();

    // Steps.
    void showStepTip(const nl::CalibMarkConfig& config);
    void onStepMessageDone();
    void askAfterCrudeCheck();
    void showDemonstration();
    void setHeightTargets(const nl::CalibMarkConfig& config);
    void setAngleTargets(const nl::CalibMarkConfig& config);
    bool targetAnglesApply() const;
    void setStepNames();
    // A timed message over the views; the label goes when it is done.
    void showCollectionMessage(const QString& text, int intervalMs, void (CalibScannerPageCalib::*then)());

    // Questions.
    void ask(calibcapture::Question which);
    void act(calibcapture::Action action);

    void placeStepInfoButton();
    void updateFarNearTip();

    std::shared_ptr<nl::Logger> logger;

    CalibStepBar* m_stepBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QStackedLayout* m_headerStack = nullptr;
    QPushButton* m_stepInfoButton = nullptr;
    CalibSlider* m_tiltSlider = nullptr;
    CalibSlider* m_pitchSlider = nullptr;
    CalibSlider* m_heightSlider = nullptr;
    CalibShowImg* m_leftView = nullptr;
    CalibShowImg* m_rightView = nullptr;
    ShowFrameInfo* m_frameInfo = nullptr;
    CalibTipLabel* m_tipLabel = nullptr;
    CalibWaitCheckWidget* m_waitWidget = nullptr;
    CalibWaitQuendaFar* m_farWaitDialog = nullptr;
    CalibWizard* m_wizard = nullptr;
    SwitchButton* m_videoTipSwitch = nullptr;
    CalibStepVideoTip* m_videoTip = nullptr;
    CalibStepTip* m_stepTip = nullptr;
    CalibCurFarNearTip* m_farNearTip = nullptr;
    // The last question, kept until the next one; its parent is the
    // window's mask, which may go first.
    QPointer<CalibResultTip> m_resultDialog;
    // The question whose exec runs now (closed when the page is left).
    QPointer<CalibResultTip> m_openQuestion;

    std::vector<QMetaObject::Connection> m_pageConnections;
    // Between enterPage and leavePage: signals queued before the page was
    // left change nothing.
    bool m_current = false;
    // A live view without a board says so after a few seconds.
    calibcapture::NoBoardWatch m_noBoard;
    QElapsedTimer m_clock;
    QTimer* m_noBoardTimer = nullptr;
    void watchLiveView();
    void showNoBoardNotice();
    Computation m_computation = Computation::None;
    // The wait of leavePage for a computation, while it runs.
    QEventLoop* m_waitLoop = nullptr;
    // The run's settings and frame width, read when the page is entered.
    nl::CalibConfigValues m_settings;
    int m_frameWidth = 0;
};
