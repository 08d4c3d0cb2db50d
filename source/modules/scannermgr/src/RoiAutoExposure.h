#pragma once

#include "IRoiAutoExposure.h"

#include "IAutoExposure.h"
#include "ICamera.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nl {

class Logger;

// Region auto exposure over the auto-exposure controller (IRoiAutoExposure.h).
class RoiAutoExposure : public IRoiAutoExposure
{
public:
    static constexpr std::int32_t kDefaultTarget = 140;
    static constexpr std::int32_t kDefaultTolerance = 25;
    // Scene-level mode: frames skipped after a decision, bright value, and
    // the bright-pixel counts below which the scene is dark and above which
    // it is bright.
    static constexpr std::int32_t kSceneSkipFrames = 100;
    static constexpr int kBrightValue = 200;
    static constexpr std::int64_t kDarkBelow = 200;
    static constexpr std::int64_t kBrightAbove = 5000;
    // Consecutive empty masks after which one pixel in the middle is set.
    static constexpr std::int32_t kEmptyMaskLimit = 5;

    using ControllerFactory = std::function<std::shared_ptr<kx::IAutoExposure>()>;

    // factory makes the controller at each start (kx::getAutoExposure when empty).
    explicit RoiAutoExposure(ControllerFactory factory = nullptr);
    ~RoiAutoExposure() override;

    RoiAutoExposure(const RoiAutoExposure&) = delete;
    RoiAutoExposure& operator=(const RoiAutoExposure&) = delete;

    bool startROIAutoExposure(std::shared_ptr<IScannerMgr> scanner) override;
    bool stopROIAutoExposure() override;
    bool setRoiMask(const std::vector<std::int32_t>& mask) override;
    bool setMode(std::int32_t mode) override;
    void setImageSizes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t maskWidth,
                       std::int32_t maskHeight) override;
    bool processFrame(std::shared_ptr<IFrameData> frame, float value, bool flag, std::int32_t number) override;
    bool aeCall9(std::int32_t dampingPercent) override;
    void setLevelCallback(LevelCallback callback) override;
    void setParameters(std::int32_t target, std::int32_t tolerance) override;
    std::int32_t getLaserLuminance() override;

    // The scene level (1 bright, 2 dark; 0 right after a start).
    std::int32_t sceneLevel() const { return m_sceneLevel; }

    // The region mask of a depth frame (16-bit values from its start):
    // sourceWidth x sourceHeight values, 1 where the depth is nonzero; when
    // the mask is wider than the source, each source pixel becomes a 2x2
    // block of a maskWidth x maskHeight mask (which must then be at least
    // twice the source each way). Empty when the sizes do not allow it or the
    // frame holds too few bytes; width and height of the mask built are set.
    static std::vector<std::int32_t> buildMask(const IFrameData& frame, std::int32_t sourceWidth,
                                               std::int32_t sourceHeight, std::int32_t maskWidth,
                                               std::int32_t maskHeight, std::int32_t& builtWidth,
                                               std::int32_t& builtHeight);

private:
    bool processSceneLevel(const IFrameData& frame);
    bool processRegion(const std::shared_ptr<IFrameData>& frame, float value, bool flag, std::int32_t number);

    ControllerFactory m_factory;
    std::shared_ptr<kx::IAutoExposure> m_autoExposure;
    std::int32_t m_sourceWidth = 0;
    std::int32_t m_sourceHeight = 0;
    std::int32_t m_maskWidth = 0;
    std::int32_t m_maskHeight = 0;
    LevelCallback m_levelCallback;
    std::int32_t m_target = kDefaultTarget;
    std::int32_t m_tolerance = kDefaultTolerance;
    std::int32_t m_luminance = 0;
    std::int32_t m_sceneLevel = 1;
    std::int32_t m_frameCounter = 0;
    std::int32_t m_mode = 0;
    std::shared_ptr<kx::ICamera> m_camera;
    // Consecutive empty region masks (this instance's own).
    std::int32_t m_emptyMaskCount = 0;
    std::shared_ptr<Logger> m_logger;
};

} // namespace nl
