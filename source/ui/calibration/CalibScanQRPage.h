#pragma once

#include "CalibCaptureRules.h"
#include "CalibrationScannerPageBase.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <vector>

class AnimatedTrapezoid;
class CalibCollectionComple;
class CalibShowImg;
class CalibTipLabel;
class CalibWizard;
class NlDefaultButton;
class QLabel;
class QPushButton;
class QTimer;

// The first page of a scanner calibration: the live colour picture under a
// sweeping scan light, while the run model reads the calibration board's QR
// code from the frames. A rejected code shows a short-lived error strip under
// the picture, an accepted one a message over it; when the model has ended
// the reading (or the user skips) the page ends board reading and moves the
// window to the capture page. A demonstration button (created hidden) shows
// the practice wizard as a plain demonstration.
//
// GUI thread only; the model's signals arrive queued.
class CalibScanQRPage : public CalibrationScannerPageBase
{
    Q_OBJECT

public:
    CalibScanQRPage(CalibrationScannerModel* model, CalibrationMainPage* window, QWidget* parent);
    ~CalibScanQRPage() override;

    void enterPage() override;
    void leavePage() override;

public slots:
    // Kept for the page protocol; they do nothing here.
    void slotBtnSwitchClicked();
    void slotBtnOKClicked();
    void slotCameraDisconnect();
    void slotReceiveFrameC(QPixmap frame);
    // The skip button and the model's end of reading.
    void slotSkipButtonClicked();

public:
    // One result of the model's reading: done with the success text, or a
    // rejected code's text (empty: nothing to say).
    void showQrInfo(QString text, bool done);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUi();
    void createTipStrip();
    void placeDemoButton();
    void placeOverlays();
    void onTipTimeout();
    void disconnectPage();
    // The demonstration button: the practice wizard as a plain
    // demonstration, the window masked meanwhile.
    void showDemonstration();

    NlDefaultButton* skipButton = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* demoButton = nullptr;
    CalibWizard* wizard = nullptr;
    CalibTipLabel* tipLabel = nullptr;
    AnimatedTrapezoid* scanLight = nullptr;
    CalibShowImg* imageView = nullptr;
    QWidget* tipStrip = nullptr;
    QLabel* tipStripLabel = nullptr;
    QTimer* tipTimer = nullptr;
    QPointer<CalibCollectionComple> successLabel;
    std::vector<QMetaObject::Connection> pageConnections;
    // Between enterPage and leavePage: signals queued before the page was
    // left change nothing.
    bool current = false;
    // No QR code read for a few seconds: the page says so.
    calibcapture::NoBoardWatch noCode;
    QElapsedTimer noCodeClock;
    QTimer* noCodeTimer = nullptr;
    void showNoCodeNotice();
};
