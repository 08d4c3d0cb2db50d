#pragma once

#include "GyroCalibrationRules.h"
#include "NlDialog.h"

#include <memory>

class GyroCalibrationDevice;
class QLabel;
class QPushButton;
class QTimer;

// The modal gyro (IMU) calibration of the connected scanner in two
// phases: the user holds the scanner upright, presses start and turns it
// one full turn (plane 2), then the same lying flat (plane 0). The dialog
// polls the scanner's state of the plane every second; when both planes
// are done it writes the calibration date to the scanner. Without a
// scanner that has a gyro it shows that calibration is not available.
class GyroCalibrateDialog : public NlDialog
{
    Q_OBJECT

public:
    // device: null for the application's camera manager.
    GyroCalibrateDialog(int modelIndex, QWidget* parent = nullptr,
                        std::shared_ptr<GyroCalibrationDevice> device = nullptr);
    ~GyroCalibrateDialog() override;

    // True from construction until the dialog finishes or is destroyed.
    static bool isRunning();

    int modelIndex() const { return m_modelIndex; }
    gyrorules::Step step() const { return m_step; }
    void setPollInterval(int ms);

public slots:
    void slotStart();

protected:
    void changeEvent(QEvent* event) override;

private:
    void poll();
    void setStep(gyrorules::Step step);
    void retranslate();

    int m_modelIndex = 0;
    std::shared_ptr<GyroCalibrationDevice> m_device;
    gyrorules::Step m_step = gyrorules::Step::Unavailable;
    QLabel* m_phaseLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_pollTimer = nullptr;
};
