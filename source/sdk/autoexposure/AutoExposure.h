#pragma once

#include "IAutoExposure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// The controller behind kx::getAutoExposure (see IAutoExposure.h).
class AutoExposure : public IAutoExposure
{
public:
    AutoExposure();
    ~AutoExposure() override;

    bool setAssociatedCamera(std::shared_ptr<ICamera> camera) override;
    bool startAlgorithm() override;
    bool stopAlgorithm() override;
    bool setRoiMask(const std::vector<std::int32_t>& mask, std::int32_t width, std::int32_t height) override;
    bool processFrame(std::shared_ptr<IFrame> frame, float value, bool nearFar, std::int32_t mode) override;
    bool setDamping(std::int32_t percent) override;
    void setLogSink(LogSink sink) override;
    void setLevelCallback(LevelCallback callback) override;
    bool setParameters(std::int32_t target, std::int32_t tolerance) override;

    // Mean infrared value of the frame inside the region; false when the frame
    // has no infrared image or no pixel lies inside the region.
    bool measure(const IFrame& frame, double& mean) const;

private:
    struct Bounds
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    void log(const std::string& text) const;
    bool apply(float gain, float exposure, double factor, float value, bool nearFar, std::int32_t mode);

    std::shared_ptr<ICamera> m_camera;
    Bounds m_gainBounds;
    Bounds m_exposureBounds;
    bool m_running = false;
    std::vector<std::int32_t> m_mask;
    std::int32_t m_maskWidth = 0;
    std::int32_t m_maskHeight = 0;
    std::int32_t m_target = kDefaultTarget;
    std::int32_t m_tolerance = kDefaultTolerance;
    std::int32_t m_dampingPercent = 80;
    std::int32_t m_settle = 0;
    // Last usable measurement and the learnt response slope.
    bool m_haveLast = false;
    double m_lastLogProduct = 0.0;
    double m_lastLogMean = 0.0;
    double m_slope = 1.0;
    LogSink m_logSink;
    LevelCallback m_levelCallback;
};

} // namespace kx
