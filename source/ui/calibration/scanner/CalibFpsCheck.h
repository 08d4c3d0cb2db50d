#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace nl {
class Logger;
}

// Logs how many frames a second the scanner delivers while the calibration
// window is shown: every ten seconds it samples the device layer's received
// frame counter and logs "Calibration check fps:<rate> fps" ("--" when no
// frame came or the counter started again). Shows and changes nothing.
// Lives on the GUI thread.
class CalibFpsCheck : public QObject
{
    Q_OBJECT

public:
    // The received frame counter, read as a 32-bit value.
    using CounterSource = std::function<int()>;

    // counter: where the frame count is read; empty reads the camera
    // manager's (CameraManager::getReceivedFrameCount, 0 without one).
    explicit CalibFpsCheck(CounterSource counter = CounterSource());
    ~CalibFpsCheck() override;

    CalibFpsCheck(const CalibFpsCheck&) = delete;
    CalibFpsCheck& operator=(const CalibFpsCheck&) = delete;

    // Starts (or restarts) the sampling from the counter's current value.
    void start();
    void stop();
    bool isRunning() const;
    // The rate logged last ("--" or a number); empty before the first.
    const std::string& lastFpsText() const { return fpsText; }

public slots:
    // One sample.
    void slotTimeOut();

private:
    std::int64_t readCounter() const;

    std::shared_ptr<nl::Logger> logger;
    std::shared_ptr<QTimer> timer;
    int interval = 10000;
    std::uint64_t lastCount = 0;
    std::string fpsText;
    CounterSource counter;
};
