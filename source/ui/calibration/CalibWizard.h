#pragma once

#include "CalibBarRules.h"
#include "CalibCaptureRules.h"
#include "CalibWizardRules.h"

#include "CalibMarkConfig.h"
#include "FrameCheckResult.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>

#include <map>
#include <optional>
#include <vector>

class CalibShowImg;
class CalibSlider;
class CalibrationScannerModel;
class NlDefaultButton;
class NlMessageBox;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class ShowFrameInfo;
class VideoWidget;

// The practice wizard: a modal, frameless dialog that first demonstrates how
// to hold the scanner (a clip or a picture per step, with one sentence) and,
// when started in practice mode, then lets the user practise the first pose
// of the accuracy check with the live pose bars until four good frames in a
// row end the practice.
//
// The run model stays the owner's; the wizard follows its frame checks only
// while start() runs. GUI thread only: the model's signals arrive queued.
class CalibWizard : public QDialog
{
    Q_OBJECT

public:
    CalibWizard(CalibrationScannerModel* model, QWidget* parent);
    ~CalibWizard() override;

    // Runs the wizard modally: the demonstration, then (practice) the
    // practice. -1 when the run's guide has no step (nothing is shown, the
    // model is left alone), else the dialog's result.
    int start(bool practice);

    // Looked at by tests and owners.
    bool isPracticePhase() const;
    int practiceCount() const { return counter.count(); }
    QLabel* textLabelWidget() const { return textLabel; }
    QLabel* titleLabelWidget() const { return titleLabel; }
    NlDefaultButton* nextButtonWidget() const { return nextButton; }
    QPushButton* exitButtonWidget() const { return exitButton; }
    QCheckBox* dontShowBoxWidget() const { return dontShowBox; }
    VideoWidget* videoWidget() const { return video; }
    ShowFrameInfo* frameInfoWidget() const { return frameInfo; }
    // The practice-end box while it is open, else null.
    NlMessageBox* practiceEndBox() const;
    calibbars::ValidPos tiltTargetZone() const { return tiltTarget; }
    calibbars::ValidPos pitchTargetZone() const { return pitchTarget; }
    calibbars::ValidPos heightTargetZone() const { return heightTarget; }

public slots:
    void slotClose();
    void slotClicked();
    void slotCheckClicked(bool checked);
    void slotReceiveFrameL(QPixmap picture);
    void slotReceiveFrameR(QPixmap picture);
    void slotFrameInfo(nl::FrameCheckResult info);
    void slotCrudeCheckError();
    void slotAutoCheckClibFinished(bool newAlgorithm);

public:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUi();
    void loadSteps();
    bool showStep(std::map<int, calibwizard::WizardStep>::iterator node);
    void centreOnParent();
    void enterPractice();
    void openPracticeEndBox();
    void showStartButton();
    void onParamTick();
    void adjustButtonWidth();
    void connectModel();
    void disconnectModel();
    bool inPractice() const;

    QFrame* frame = nullptr;
    QStackedLayout* pageStack = nullptr;
    int videoPage = 0;
    int posePage = 0;
    QLabel* titleLabel = nullptr;
    QPushButton* exitButton = nullptr;
    VideoWidget* video = nullptr;
    QLabel* textLabel = nullptr;
    QWidget* buttonRow = nullptr;
    NlDefaultButton* nextButton = nullptr;
    QWidget* checkRow = nullptr;
    QCheckBox* dontShowBox = nullptr;
    ShowFrameInfo* frameInfo = nullptr;
    CalibSlider* tiltSlider = nullptr;
    CalibSlider* pitchSlider = nullptr;
    CalibSlider* heightSlider = nullptr;
    CalibShowImg* imageView = nullptr;
    calibbars::ValidPos tiltTarget;
    calibbars::ValidPos pitchTarget;
    calibbars::ValidPos heightTarget;
    calibwizard::PracticeCounter counter;
    std::map<int, calibwizard::WizardStep> steps;
    std::map<int, calibwizard::WizardStep>::iterator currentStep;
    CalibrationScannerModel* model = nullptr;
    QTimer* paramTimer = nullptr;
    int paramCountdown = 0;
    bool crudeError = false;
    bool practiceMode = false;
    // The practice phase is on (entered, the wizard not yet ended).
    bool practicing = false;
    // The practised pose: a copy of the run's first accuracy check pose
    // (the run may load new plans while the wizard is open).
    std::optional<nl::CalibMarkConfig> firstMark;
    // The run's calibration device type, board code and frame width.
    int deviceType = 0;
    int stateCode = 0;
    int frameWidth = 0;
    std::vector<QMetaObject::Connection> modelConnections;
    // The practice-end box while it is open (closed with the wizard).
    QPointer<NlMessageBox> openBox;
    // The practice's view without a board says so after a few seconds.
    calibcapture::NoBoardWatch noBoard;
    QElapsedTimer noBoardClock;
    QTimer* noBoardTimer = nullptr;
    void showNoBoardNotice();
};
