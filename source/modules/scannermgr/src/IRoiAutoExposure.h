#pragma once

#include "IFrameData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nl {

class IScannerMgr;

// Region-of-interest auto exposure of the scanner's depth stream: attaches
// the auto-exposure controller (kx::IAutoExposure) to the scanner's camera
// and feeds it every depth frame with a mask of the pixels that carry depth.
// In mode 1 it classifies the scene as bright (1) or dark (2) from the
// frame's infrared image instead and tells the level callback.
//
// The class keeps no lock: the owner serialises processFrame, setMode,
// setImageSizes and stopROIAutoExposure.
class IRoiAutoExposure
{
public:
    using LevelCallback = std::function<void(float)>;

    // Logs "~RoiAutoExposure end " with the address; releases the camera,
    // the callback and the controller.
    virtual ~IRoiAutoExposure();

    // Makes the controller and, in region-mask mode, attaches it to the
    // scanner's camera and starts it. False for an empty scanner, while a
    // controller exists (a second start without stop), or when the scanner
    // has no camera object (the controller is kept then).
    virtual bool startROIAutoExposure(std::shared_ptr<IScannerMgr> scanner) = 0;
    // Stops and detaches the controller and drops it; false without one.
    virtual bool stopROIAutoExposure() = 0;
    // Hands a mask (0 or 1 per pixel, mask width x mask height values) to
    // the controller: its answer; false without a controller.
    virtual bool setRoiMask(const std::vector<std::int32_t>& mask) = 0;
    // 1 scene-level mode, any other value region-mask mode. True.
    virtual bool setMode(std::int32_t mode) = 0;
    // Size of the depth image handed to processFrame and of the mask built
    // from it (either the same size or at least twice as large each way).
    virtual void setImageSizes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t maskWidth,
                               std::int32_t maskHeight) = 0;
    // One depth frame; value, flag and number are the stream context handed
    // on to the controller (laser value, near/far flag, format mode). True
    // when the controller took the frame in region-mask mode; false in
    // scene-level mode, without controller or frame, and on errors.
    virtual bool processFrame(std::shared_ptr<IFrameData> frame, float value, bool flag, std::int32_t number) = 0;
    // The controller's damping of its exposure step, in percent (1 to 100);
    // false without a controller or for another value.
    virtual bool aeCall9(std::int32_t dampingPercent) = 0;
    // Told the scene level (scene-level mode) and handed to the controller
    // at start, which tells it the gain after each correction.
    virtual void setLevelCallback(LevelCallback callback) = 0;
    // The controller's target brightness and tolerance of the mean infrared
    // value (140 and 25 by default); stored, and passed on when a controller
    // exists.
    virtual void setParameters(std::int32_t target, std::int32_t tolerance) = 0;
    virtual std::int32_t getLaserLuminance() = 0;
};

// A new region auto exposure: region-mask mode, no sizes, no controller.
std::shared_ptr<IRoiAutoExposure> createRoiAutoExposure();

} // namespace nl
