/*
 * Closes a brightness loop around a depth camera: processFrame has measure average the infrared
 * plane, turns the distance from the target into a logarithmic step, and lets apply split that
 * step into gain and exposure time. A successful apply arms m_settle, which processFrame counts
 * down before it measures again. Between frames the object keeps the last usable measurement, from
 * which it learns how strongly the scene responds. A camera has to be associated before
 * startAlgorithm, and associating or detaching one stops the loop, so it must be started again
 * afterwards.
 */
#include "AutoExposure.h"

#include "KxError.h"
#include "StreamInfo.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kx {

namespace {

constexpr std::int32_t kGain = 0;
constexpr std::int32_t kExposure = 1;
// Largest change of gain x exposure time in one step (either way).
constexpr double kMaxStepFactor = 4.0;
// A mean this high says no more than "far too bright".
constexpr double kClippedMean = 250.0;
// A mean this low is mostly noise.
constexpr double kDarkMean = 2.0;
// Bounds of the learnt response d(log mean) / d(log gain x exposure time).
constexpr double kMinSlope = 0.1;
// Both bounds are positive, so dividing by m_slope in processFrame can neither blow up nor reverse
// a step. At 0.1 the step grows tenfold before it is limited, at 1.5 it shrinks to two thirds.
constexpr double kMaxSlope = 1.5;

bool hasInfrared(std::int32_t format)
{
    switch (format) {
    case Format::Depth:
    case Format::DepthTriggered:
    case Format::Infrared:
    case Format::PointsCrossLine:
    case Format::PointsSingleLine:
    case Format::PointsParallelLines:
        return true;
    default:
        return false;
    }
}

} // namespace

IAutoExposure::~IAutoExposure() = default;

std::shared_ptr<IAutoExposure> getAutoExposure()
{
    return std::make_shared<AutoExposure>();
}

AutoExposure::AutoExposure() = default;

AutoExposure::~AutoExposure() = default;

// Calling an empty std::function throws, so the sink is tested before each use.
void AutoExposure::log(const std::string& text) const
{
    if (m_logSink)
        m_logSink(text);
}

// Steering stops before the new camera is examined. A rejected camera therefore leaves the former
// one associated with its bounds, but startAlgorithm is needed before frames are processed again.
bool AutoExposure::setAssociatedCamera(std::shared_ptr<ICamera> camera)
{
    m_running = false;
    m_settle = 0;
    if (!camera) {
        m_camera.reset();
        log("camera detached");
        return true;
    }
    // The bounds are read into locals so that camera and bounds change together, after all checks
    // have passed.
    Bounds gain;
    Bounds exposure;
    // The minimums must be above zero because apply divides by the lowest gain, and the maximums
    // must not lie below them because std::clamp requires ordered bounds.
    if (camera->getPropertyRange(Stream::Depth, kGain, gain.minimum, gain.maximum) != ErrorCode::Ok
        || camera->getPropertyRange(Stream::Depth, kExposure, exposure.minimum, exposure.maximum) != ErrorCode::Ok
        || gain.minimum <= 0.0f || gain.maximum < gain.minimum || exposure.minimum <= 0.0f
        || exposure.maximum < exposure.minimum) {
        log("camera rejected: no gain or exposure bounds");
        return false;
    }
    m_camera = std::move(camera);
    m_gainBounds = gain;
    m_exposureBounds = exposure;
    log("camera associated");
    return true;
}

bool AutoExposure::startAlgorithm()
{
    if (!m_camera)
        return false;
    m_running = true;
    // The first frame after a start is measured at once, even if an earlier run ended while
    // settling.
    m_settle = 0;
    // The old reference is dropped and the slope returns to 1, a mean in proportion to gain x
    // exposure time. Learning needs two usable frames with different settings.
    m_haveLast = false;
    m_slope = 1.0;
    log("algorithm started");
    return true;
}

// Stopping twice also succeeds; the log line appears only when the algorithm was running.
bool AutoExposure::stopAlgorithm()
{
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning)
        log("algorithm stopped");
    return true;
}

bool AutoExposure::setRoiMask(const std::vector<std::int32_t>& mask, std::int32_t width, std::int32_t height)
{
    if (mask.empty()) {
        m_mask.clear();
        m_maskWidth = 0;
        m_maskHeight = 0;
        return true;
    }
    // The product is formed in 64 bits, so large dimensions cannot wrap round and match the mask's
    // size by accident.
    if (width <= 0 || height <= 0
        || static_cast<std::int64_t>(width) * height != static_cast<std::int64_t>(mask.size()))
        return false;
    m_mask = mask;
    m_maskWidth = width;
    m_maskHeight = height;
    return true;
}

// Leaves mean untouched when it returns false. The plane is read as one byte per pixel with rows
// of exactly width bytes.
bool AutoExposure::measure(const IFrame& frame, double& mean) const
{
    if (!hasInfrared(frame.getFormat()))
        return false;
    const std::int32_t width = frame.getWidth();
    const std::int32_t height = frame.getHeight();
    const std::uint8_t* data = frame.getData();
    const std::uint8_t* plane = frame.getPlaneData(1);
    if (width <= 0 || height <= 0 || !data || !plane)
        return false;
    // The plane must lie inside the frame's bytes.
    const std::int64_t offset = plane - data;
    // For a 640 x 400 image whose plane begins at byte 512000, the frame must hold at least 768000
    // bytes.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (offset < 0 || offset + pixels > frame.getDataSize())
        return false;

    std::int64_t sum = 0;
    std::int64_t inside = 0;
    const bool masked = !m_mask.empty();
    for (std::int32_t y = 0; y < height; ++y) {
        // Nearest mask row, multiplied before the integer division: with 4 mask rows over 400
        // frame rows, row 250 gives 1000 / 400 = 2. The result stays below m_maskHeight because y
        // is below height.
        const std::int64_t maskRow = masked ? static_cast<std::int64_t>(y) * m_maskHeight / height * m_maskWidth : 0;
        const std::uint8_t* row = plane + static_cast<std::int64_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            if (masked && m_mask[maskRow + static_cast<std::int64_t>(x) * m_maskWidth / width] == 0)
                continue;
            sum += row[x];
            ++inside;
        }
    }
    if (inside == 0)
        return false;
    mean = static_cast<double>(sum) / static_cast<double>(inside);
    return true;
}

bool AutoExposure::processFrame(std::shared_ptr<IFrame> frame, float value, bool nearFar, std::int32_t mode)
{
    if (!m_running || !m_camera || !frame)
        return false;
    // Settling frames count as handled and are not examined, so even one without an infrared image
    // returns true here.
    if (m_settle > 0) {
        --m_settle;
        return true;
    }
    double mean = 0.0;
    if (!measure(*frame, mean))
        return false;

    float gain = 0.0f;
    float exposure = 0.0f;
    // The current settings are read from the camera for each measured frame, so a change made
    // elsewhere enters the calculation. Zero or negative values are refused because their
    // logarithm is needed next.
    if (m_camera->getProperty(Stream::Depth, kGain, gain) != ErrorCode::Ok
        || m_camera->getProperty(Stream::Depth, kExposure, exposure) != ErrorCode::Ok || gain <= 0.0f
        || exposure <= 0.0f) {
        log("reading gain or exposure failed");
        return false;
    }

    // Learn how strongly the mean answers a change of gain x exposure time
    // (on logarithms): scenes with black background or saturated spots
    // answer less than in proportion. Only unclipped means count.
    const double logProduct = std::log(static_cast<double>(gain) * exposure);
    const bool usable = mean > kDarkMean && mean < kClippedMean;
    // A change below about one percent is ignored: dividing by so small a difference would turn
    // image noise into a slope.
    if (usable && m_haveLast && std::abs(logProduct - m_lastLogProduct) > 0.01) {
        // If the product doubles and the mean rises from 50 to 80, the slope is 0.470 / 0.693,
        // about 0.68, and later steps are enlarged accordingly.
        const double slope = (std::log(mean) - m_lastLogMean) / (logProduct - m_lastLogProduct);
        m_slope = std::clamp(slope, kMinSlope, kMaxSlope);
    }
    if (usable) {
        m_haveLast = true;
        m_lastLogProduct = logProduct;
        m_lastLogMean = std::log(mean);
    }

    // With the default parameters the band runs from 115 to 165, both ends included. Learning
    // comes before this test, so frames inside the band also update the reference.
    const double low = m_target - m_tolerance;
    const double high = m_target + m_tolerance;
    if (mean >= low && mean <= high)
        return true;

    // Damped proportional step on the logarithm of gain x exposure time,
    // limited either way. A clipped mean only says "far too bright".
    double step = m_dampingPercent / 100.0 * std::log(m_target / std::max(mean, 1.0)) / m_slope;
    // An unclipped mean of 70 with target 140, damping 80 and slope 1 gives 0.8 x ln 2 = 0.555, a
    // factor of about 1.74. From 250 upwards the product is cut to a quarter instead, whatever the
    // damping and slope.
    if (mean >= kClippedMean)
        step = -std::log(kMaxStepFactor);
    step = std::clamp(step, -std::log(kMaxStepFactor), std::log(kMaxStepFactor));
    return apply(gain, exposure, std::exp(step), value, nearFar, mode);
}

bool AutoExposure::apply(float gain, float exposure, double factor, float value, bool nearFar, std::int32_t mode)
{
    // Split the wanted product: exposure time first, gain for the rest.
    const double wanted = static_cast<double>(gain) * exposure * factor;
    // Start from the lowest gain and let exposure time carry the product. With gain 1 to 16 and
    // exposure up to 10000, a wanted 6000 gives exposure 6000 at gain 1, and 30000 gives exposure
    // 10000 at gain 3. Beyond 160000 both stay at their maximum.
    double newGain = m_gainBounds.minimum;
    double newExposure = wanted / newGain;
    if (newExposure > m_exposureBounds.maximum) {
        newExposure = m_exposureBounds.maximum;
        newGain = std::min<double>(wanted / newExposure, m_gainBounds.maximum);
    }
    const auto g = static_cast<float>(newGain);
    // Exposure time is rounded to a whole number first and clamped last, because rounding could
    // step over a fractional bound.
    const float e = std::clamp(static_cast<float>(std::round(newExposure)), m_exposureBounds.minimum,
                               m_exposureBounds.maximum);
    if (g == gain && e == exposure)
        return true;  // at a bound already: nothing to change

    // Write the lowering change first so that the image never flares up.
    std::int32_t result = ErrorCode::Ok;
    // The second write is made only if the first succeeded. After a failure m_settle is not armed,
    // so the next frame is measured with whatever values the camera then reports.
    if (g < gain) {
        result = m_camera->setProperty(Stream::Depth, kGain, g);
        if (result == ErrorCode::Ok)
            result = m_camera->setProperty(Stream::Depth, kExposure, e);
    } else {
        result = m_camera->setProperty(Stream::Depth, kExposure, e);
        if (result == ErrorCode::Ok)
            result = m_camera->setProperty(Stream::Depth, kGain, g);
    }
    std::ostringstream line;
    line << "exposure " << exposure << " -> " << e << ", gain " << gain << " -> " << g << " (value " << value
         << ", nearFar " << (nearFar ? "true" : "false") << ", mode " << mode << ")";
    if (result != ErrorCode::Ok) {
        line << " failed: " << errorText(result);
        log(line.str());
        return false;
    }
    log(line.str());
    // Set only after both writes succeeded. The callback then runs inside processFrame and
    // receives the gain even when only exposure time changed.
    m_settle = kSettleFrames;
    if (m_levelCallback)
        m_levelCallback(g);
    return true;
}

bool AutoExposure::setDamping(std::int32_t percent)
{
    // Zero is refused because it would make the proportional step vanish.
    if (percent < 1 || percent > 100)
        return false;
    m_dampingPercent = percent;
    return true;
}

void AutoExposure::setLogSink(LogSink sink)
{
    m_logSink = std::move(sink);
}

void AutoExposure::setLevelCallback(LevelCallback callback)
{
    m_levelCallback = std::move(callback);
}

bool AutoExposure::setParameters(std::int32_t target, std::int32_t tolerance)
{
    // Both values are checked before either is stored. The band may reach past the pixel range:
    // target 20 with tolerance 25 accepts means from -5 to 45, so a black image counts as inside.
    if (target < 1 || target > 254 || tolerance < 0 || tolerance > 127)
        return false;
    m_target = target;
    m_tolerance = tolerance;
    return true;
}

} // namespace kx
