/*
 * Turns a running frame total into a rate by comparing samples one timer period apart. start takes
 * the baseline, and each timeout logs the difference and becomes the next baseline.
 */
#include "CalibFpsCheck.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "LogRecord.h"
#include "Logger.h"

#include <QTimer>

#include <cmath>

CalibFpsCheck::CalibFpsCheck(CounterSource counterSource)
    : logger(nl::Logger::get("Calibration Fps Check"))
    , timer(std::make_shared<QTimer>())
    , counter(std::move(counterSource))
{
    // slotTimeOut divides by the same interval, so the timer's period and this field must stay
    // equal.
    timer->setInterval(interval);
    connect(timer.get(), &QTimer::timeout, this, &CalibFpsCheck::slotTimeOut);
}

CalibFpsCheck::~CalibFpsCheck()
{
    if (timer) {
        NL_INFO << "timer stop";
        timer->stop();
    }
}

void CalibFpsCheck::start()
{
    NL_INFO << "timer start";
    timer->start();
    lastCount = static_cast<std::uint64_t>(readCounter());
}

void CalibFpsCheck::stop()
{
    NL_INFO << "timer stop";
    timer->stop();
}

bool CalibFpsCheck::isRunning() const
{
    return timer->isActive();
}

std::int64_t CalibFpsCheck::readCounter() const
{
    std::int32_t value = 0;
    // A supplied source takes precedence over the camera manager.
    if (counter) {
        value = counter();
    } else if (CameraManager* camera = appctx::cameraManager()) {
        value = camera->getReceivedFrameCount();
    }
    return static_cast<std::int64_t>(value);
}

void CalibFpsCheck::slotTimeOut()
{
    // Compared as unsigned 64-bit values; a counter below the last sample
    // (its receive loop started again) gives no rate for this period.
    const std::uint64_t count = static_cast<std::uint64_t>(readCounter());
    if (count > lastCount) {
        // The interval is in milliseconds: 299 new frames in 10000 ms are 29.9 a second, rounded
        // up to 30.
        const double perSecond = static_cast<double>(count - lastCount) * 1000.0 / interval;
        fpsText = std::to_string(static_cast<int>(std::ceil(perSecond)));
    } else {
        fpsText = "--";
    }
    // Stored after a drop too, so the next period is measured from the restarted counter.
    lastCount = count;
    logger->info("Calibration check fps:{} fps", fpsText);
}
