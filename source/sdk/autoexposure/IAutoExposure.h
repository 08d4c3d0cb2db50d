#pragma once

#include "ICamera.h"
#include "IFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// Automatic exposure of a camera's depth stream (kx::getAutoExposure).
//
// The controller looks at the left infrared image (plane 1) of each frame it
// is handed, inside the region mask when one is set, and steers the depth
// stream's gain (property 0) and exposure time (property 1) of the associated
// camera so that the mean brightness of that region settles inside the target
// band: target brightness +- tolerance (setParameters). A correction is a
// damped proportional step on the logarithm of gain x exposure time, scaled by
// how strongly the mean answered the previous corrections (a dark background
// or saturated spots make it answer less than in proportion), limited to a
// factor of 4 per step and kept within the properties' bounds; exposure time
// is raised before gain and gain lowered before exposure time. After a
// correction the next kSettleFrames frames are not used: they may have been
// taken with the old settings.
//
// Every operation answers true on success. Operations are not synchronised
// with one another: one thread (or one lock of the caller) drives an object.
class IAutoExposure
{
public:
    using LogSink = std::function<void(const std::string&)>;
    using LevelCallback = std::function<void(float)>;

    static constexpr std::int32_t kDefaultTarget = 140;
    static constexpr std::int32_t kDefaultTolerance = 25;
    static constexpr std::int32_t kSettleFrames = 2;

    virtual ~IAutoExposure();  // slot 0

    // 1: the camera whose depth stream is steered; an empty pointer detaches
    // (and stops the algorithm). False when the camera cannot report the
    // bounds of gain and exposure time.
    virtual bool setAssociatedCamera(std::shared_ptr<ICamera> camera) = 0;
    // 2, 3: start and stop steering. Start needs an associated camera.
    virtual bool startAlgorithm() = 0;
    virtual bool stopAlgorithm() = 0;
    // 4: the region that is measured: width x height values, nonzero inside.
    // It is laid over each frame scaled to the frame's size. An empty mask
    // measures the whole frame. False (mask unchanged) when the size does not
    // match or a dimension is not positive.
    virtual bool setRoiMask(const std::vector<std::int32_t>& mask, std::int32_t width, std::int32_t height) = 0;
    // 5: measures one frame and corrects the exposure when it lies outside
    // the target band. value, nearFar and mode are the caller's stream context
    // (laser value, near/far selection, format mode); they are logged with a
    // correction and do not change the step. False when not started, when the
    // frame has no infrared image or when a property read or write failed.
    virtual bool processFrame(std::shared_ptr<IFrame> frame, float value, bool nearFar, std::int32_t mode) = 0;
    // 9: the damping of the step, in percent of the full proportional step
    // (1 to 100, default 80). False for other values.
    virtual bool setDamping(std::int32_t percent) = 0;
    // 10: receives each line the controller logs (none when empty).
    virtual void setLogSink(LogSink sink) = 0;
    // 11: told the gain after every correction.
    virtual void setLevelCallback(LevelCallback callback) = 0;
    // 12: target brightness (1 to 254) and tolerance (0 to 127) of the mean
    // infrared value. False (unchanged) outside those ranges.
    virtual bool setParameters(std::int32_t target, std::int32_t tolerance) = 0;
};

// A new controller with the default parameters, no camera and not started.
std::shared_ptr<IAutoExposure> getAutoExposure();

} // namespace kx
