#pragma once

#include <QDialog>
#include <QString>

#include <memory>

// How the scanner is attached (CameraManager.h).
enum ConnectMode : int;

class GyroCalibrateTitleBar;
class GyroCalibrationDevice;
class QFrame;
class QLabel;
class QMovie;
class QPushButton;
class QStackedLayout;
class QTimer;

// The modal gyro (IMU) calibration of the connected scanner, a white
// frameless window with its own title bar, in two phases: the user holds
// the scanner as the animation shows, presses start and turns it one full
// turn; the dialog asks the scanner to calibrate plane 2 (vertical), polls
// its state every second until it reports the plane done, then the same for
// plane 0 (horizontal). When both are done it shows the finish page and
// writes the calibration date to the scanner. A disconnection before then
// ends the dialog.
class GyroCalibrateDialog : public QDialog
{
    Q_OBJECT

public:
    // device: null for the application's camera manager, looked up at each
    // use.
    GyroCalibrateDialog(int modelIndex, QWidget* parent = nullptr,
                        std::shared_ptr<GyroCalibrationDevice> device = nullptr);
    ~GyroCalibrateDialog() override;

    // True from construction until the dialog finishes or is destroyed.
    static bool isRunning();

    int modelIndex() const { return m_modelIndex; }
    int step() const { return m_step; }
    // For tests: the poll timer's interval (1000 ms).
    void setPollInterval(int ms);
    // The files the four animations were read from (horizontal, vertical).
    QString horizontalAnimationFile() const { return m_horizontalFile; }
    QString verticalAnimationFile() const { return m_verticalFile; }

public slots:
    void slotClose();
    void slotMaxOrNormal();
    void slotStartBtnClicked();
    void slotFinishBtnClicked();
    void slotScannerDisconnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algorithm);
    void slotCalibrationStateTimeout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setStep(int step);
    void fitAnimation();
    void retranslate();
    std::shared_ptr<GyroCalibrationDevice> device() const;
    QMovie* movieFor(int animation) const;

    int m_modelIndex = 0;
    std::shared_ptr<GyroCalibrationDevice> m_device;
    QString m_horizontalFile;
    QString m_verticalFile;

    GyroCalibrateTitleBar* m_titleBar = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_calibratePage = nullptr;
    QWidget* m_finishPage = nullptr;
    QFrame* m_animationFrame = nullptr;
    QLabel* m_motionLabel = nullptr;
    QLabel* m_descLabel = nullptr;
    QLabel* m_horizontalStepLabel = nullptr;
    QLabel* m_verticalStepLabel = nullptr;
    QLabel* m_step1Icon = nullptr;
    QLabel* m_step2Icon = nullptr;
    QLabel* m_arrowIcon = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_horizontalHint = nullptr;
    QLabel* m_calibratingLabel = nullptr;
    QLabel* m_finishedLabel = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_finishButton = nullptr;
    QMovie* m_horizontalA = nullptr;
    QMovie* m_horizontalB = nullptr;
    QMovie* m_verticalA = nullptr;
    QMovie* m_verticalB = nullptr;
    QMovie* m_loading = nullptr;
    QTimer* m_pollTimer = nullptr;
    int m_step = 0;
};
