/*
 * Turns each depth frame into exposure input for one of two consumers, chosen by the mode when the
 * frame arrives. In region-mask mode a 0/1 mask is built from the depth values and given to the
 * controller, followed by the frame itself behind an adapter. In scene-level mode the controller
 * gets nothing; the infrared plane is counted and the level callback told. A start creates and
 * configures a controller, which frames need in both modes, and a stop drops it, while mode,
 * sizes, callback and parameters outlive it. Sizes have to be set before region frames can produce
 * a mask.
 */
#include "RoiAutoExposure.h"

#include "IScannerMgr.h"
#include "Logger.h"

#include "IFrame.h"
#include "StreamInfo.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace nl {

namespace {

// The program's frame seen as a camera library frame, for the controller.
class FrameView : public kx::IFrame
{
public:
    // Copies the key, sub-frame and motion data once, so getInformation can hand out a pointer
    // that stays valid as long as the view. Everything else is read from the frame on demand,
    // which the shared pointer keeps alive.
    explicit FrameView(std::shared_ptr<IFrameData> frame) : m_frame(std::move(frame))
    {
        const FrameInfoHeader header = m_frame->getInfoHeader();
        m_info.keyCode = static_cast<std::int8_t>(header.keyCode);
        m_info.keyPressed = header.keyPressed;
        m_info.keyValue = header.keyValue;
        m_info.subFrameIndex = static_cast<std::int8_t>(m_frame->getSubFrameIndex());
        m_info.motion = m_frame->getMotionRecord();
    }

    bool getFlag() const override { return m_frame->getFlag(); }
    double getTimestamp() const override { return m_frame->getTimestamp(); }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override { return m_frame->getPlaneData(plane); }
    const std::uint8_t* getData() const override { return m_frame->getData(); }
    std::int32_t writeData(std::int32_t offset, const void* source, std::int32_t count) override
    {
        return m_frame->frameOperation5(offset, source, count);
    }
    std::int32_t getDataSize() const override { return m_frame->getDataSize(); }
    std::int32_t getWidth() const override { return m_frame->getWidth(); }
    std::int32_t getHeight() const override { return m_frame->getHeight(); }
    std::int32_t getFormat() const override
    {
        // Translates by name, so the two sets of format constants need not share values; a format
        // without a counterpart becomes -1.
        switch (m_frame->getFormat()) {
        case FrameFormat::Depth: return kx::Format::Depth;
        case FrameFormat::Infrared: return kx::Format::Infrared;
        case FrameFormat::PointsCrossLine: return kx::Format::PointsCrossLine;
        case FrameFormat::PointsSingleLine: return kx::Format::PointsSingleLine;
        case FrameFormat::PointsParallelLines: return kx::Format::PointsParallelLines;
        case FrameFormat::CompressedColour: return kx::Format::CompressedColour;
        case FrameFormat::Colour: return kx::Format::Colour;
        case FrameFormat::DepthTriggered: return kx::Format::DepthTriggered;
        default: return -1;
        }
    }
    const kx::FrameInformation* getInformation() const override { return &m_info; }
    const std::vector<kx::MarkerRecord>& getMarkers() const override { return m_frame->getMarkers(); }
    const std::vector<kx::PointRecord>& getPoints() const override { return m_frame->getPoints(); }

private:
    std::shared_ptr<IFrameData> m_frame;
    kx::FrameInformation m_info{};
};

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

IRoiAutoExposure::~IRoiAutoExposure() = default;

std::shared_ptr<IRoiAutoExposure> createRoiAutoExposure()
{
    return std::make_shared<RoiAutoExposure>();
}

// An empty factory is replaced here, so startROIAutoExposure can call m_factory unchecked.
RoiAutoExposure::RoiAutoExposure(ControllerFactory factory)
    : m_factory(factory ? std::move(factory) : ControllerFactory(&kx::getAutoExposure)),
      m_logger(Logger::get("ScannerMgr", nullptr))
{
}

RoiAutoExposure::~RoiAutoExposure()
{
    m_logger->info("~RoiAutoExposure end {}", static_cast<const void*>(this));
    m_camera.reset();
    m_levelCallback = nullptr;
    m_autoExposure.reset();
}

bool RoiAutoExposure::startROIAutoExposure(std::shared_ptr<IScannerMgr> scanner)
{
    if (!scanner || m_autoExposure) {
        return false;
    }
    m_autoExposure = m_factory();
    if (!m_autoExposure) {
        return false;
    }
    // The sink captures nothing from this object, so the controller may keep it longer than this
    // object lives. The static logger is looked up once, at the first text.
    m_autoExposure->setLogSink([](const std::string& text) {
        static const std::shared_ptr<Logger> aeLogger = Logger::get("aelog", nullptr);
        aeLogger->info("{}", text);
    });
    // The controller receives callback, target and tolerance before startAlgorithm runs. The
    // callback is passed on only here: one set later serves the scene-level path at once but
    // reaches a controller only at the next start.
    m_autoExposure->setLevelCallback(m_levelCallback);
    m_autoExposure->setParameters(m_target, m_tolerance);
    m_luminance = 0;
    m_sceneLevel = 0;
    m_frameCounter = 0;
    m_emptyMaskCount = 0;

    m_camera = scanner->getCameraHandle();
    if (!m_camera) {
        m_logger->info("startROIAutoExposure -- cameraPtr is nullptr");
        return false;
    }
    // The mode is read here just once per start, so switching from 1 to 0 afterwards neither
    // attaches the camera nor starts the algorithm. Both results are only logged; a refusal still
    // returns true.
    if (m_mode == 0) {
        const bool associated = m_autoExposure->setAssociatedCamera(m_camera);
        m_logger->info("startROIAutoExposure  -- setAssociatedCamera:{}", boolText(associated));
        const bool started = m_autoExposure->startAlgorithm();
        m_logger->info("startROIAutoExposure  -- startAlgorithm:{}", boolText(started));
    }
    return true;
}

bool RoiAutoExposure::stopROIAutoExposure()
{
    if (!m_autoExposure) {
        m_camera.reset();
        return false;
    }
    // The algorithm is stopped while the camera is still attached, then the camera is detached and
    // the controller released. Failures of either step are logged and do not keep the controller.
    const bool stopped = m_autoExposure->stopAlgorithm();
    m_logger->info("stopROIAutoExposure  -- stopAlgorithm:{}", boolText(stopped));
    const bool detached = m_autoExposure->setAssociatedCamera(nullptr);
    m_logger->info("stopROIAutoExposure  -- setAssociatedCamera:{}", boolText(detached));
    m_autoExposure.reset();
    return true;
}

bool RoiAutoExposure::setRoiMask(const std::vector<std::int32_t>& mask)
{
    if (!m_autoExposure) {
        return false;
    }
    // The mask must hold m_maskWidth x m_maskHeight values; its length is not compared with those
    // sizes here.
    return m_autoExposure->setRoiMask(mask, m_maskWidth, m_maskHeight);
}

bool RoiAutoExposure::setMode(std::int32_t mode)
{
    m_mode = mode;
    return true;
}

void RoiAutoExposure::setImageSizes(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t maskWidth,
                                    std::int32_t maskHeight)
{
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_maskWidth = maskWidth;
    m_maskHeight = maskHeight;
}

bool RoiAutoExposure::processFrame(std::shared_ptr<IFrameData> frame, float value, bool flag, std::int32_t number)
{
    if (!frame || !frame->getData() || !m_autoExposure) {
        return false;
    }
    if (m_mode == 1) {
        return processSceneLevel(*frame);
    }
    // Building the mask allocates memory and the controller may throw; either ends as a logged
    // error and false, so one bad frame does not end the caller's loop.
    try {
        return processRegion(frame, value, flag, number);
    } catch (const std::exception& e) {
        m_logger->error("[ScannerMgr]Scan auto exposure error, {}", e.what());
    } catch (...) {
        m_logger->error("[ScannerMgr]Scan auto exposure error, unknown exception");
    }
    return false;
}

bool RoiAutoExposure::processSceneLevel(const IFrameData& frame)
{
    // With the counter at 0, frames 1 to 100 are skipped and frame 101 is examined. Only a
    // decision resets the counter, so after an undecided or unusable frame the very next one is
    // examined.
    if (++m_frameCounter <= kSceneSkipFrames) {
        return false;
    }
    const std::int32_t width = frame.getWidth();
    const std::int32_t height = frame.getHeight();
    const std::uint8_t* data = frame.getData();
    const std::uint8_t* plane = frame.getPlaneData(1);
    if (width <= 0 || height <= 0 || !plane) {
        return false;
    }
    // The image must lie inside the frame's bytes.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    // The plane is read as one byte per pixel, so offset plus width x height may not exceed the
    // data size. The 64-bit product keeps large sizes from overflowing.
    const std::int64_t offset = plane - data;
    if (offset < 0 || offset + pixels > frame.getDataSize()) {
        return false;
    }
    std::array<std::int64_t, 256> bins{};
    for (std::int64_t i = 0; i < pixels; ++i) {
        ++bins[plane[i]];
    }
    std::int64_t bright = 0;
    for (int v = kBrightValue; v < 256; ++v) {
        bright += bins[v];
    }
    // Counts pixels of value 200 to 255: 199 of them mean dark, 5001 mean bright. From 200 to 5000
    // inclusive the former level stays, which is 0 if nothing was decided since the start, and the
    // callback is still told it.
    if (bright < kDarkBelow) {
        m_sceneLevel = 2;
        m_frameCounter = 0;
    } else if (bright > kBrightAbove) {
        m_sceneLevel = 1;
        m_frameCounter = 0;
    }
    if (m_levelCallback) {
        m_levelCallback(static_cast<float>(m_sceneLevel));
    }
    return false;
}

std::vector<std::int32_t> RoiAutoExposure::buildMask(const IFrameData& frame, std::int32_t sourceWidth,
                                                     std::int32_t sourceHeight, std::int32_t maskWidth,
                                                     std::int32_t maskHeight, std::int32_t& builtWidth,
                                                     std::int32_t& builtHeight)
{
    builtWidth = 0;
    builtHeight = 0;
    if (sourceWidth <= 0 || sourceHeight <= 0 || maskWidth <= 0 || maskHeight <= 0
        || !FrameFormat::isDepthFormat(frame.getFormat())) {
        return {};
    }
    const std::int64_t sourcePixels = static_cast<std::int64_t>(sourceWidth) * sourceHeight;
    const auto* depth = reinterpret_cast<const std::uint16_t*>(frame.getData());
    // Depth takes two bytes per pixel: a 640 x 480 source needs at least 614400 bytes.
    if (!depth || frame.getDataSize() < sourcePixels * 2) {
        return {};
    }
    std::vector<std::int32_t> mask;
    // Width alone selects the branch. If the mask is not wider than the source, the mask sizes are
    // ignored and the result has the source's size, which is why the built size is returned
    // separately.
    if (sourceWidth < maskWidth) {
        // Each source pixel becomes a 2x2 block: the mask must hold them all.
        if (maskWidth < 2 * sourceWidth || maskHeight < 2 * sourceHeight) {
            return {};
        }
        mask.assign(static_cast<std::size_t>(maskWidth) * maskHeight, 0);
        for (std::int32_t y = 0; y < sourceHeight; ++y) {
            for (std::int32_t x = 0; x < sourceWidth; ++x) {
                const std::int32_t v = depth[static_cast<std::int64_t>(y) * sourceWidth + x] >= 1 ? 1 : 0;
                // Index of the block's upper left value. With maskWidth 4, source pixel x=1, y=0
                // gives top 2 and fills 2, 3, 6 and 7. Mask columns and rows beyond twice the
                // source stay 0.
                const std::size_t top = static_cast<std::size_t>(2 * y) * maskWidth + 2 * x;
                mask[top] = v;
                mask[top + 1] = v;
                mask[top + maskWidth] = v;
                mask[top + maskWidth + 1] = v;
            }
        }
        builtWidth = maskWidth;
        builtHeight = maskHeight;
    } else {
        mask.resize(static_cast<std::size_t>(sourcePixels));
        for (std::int64_t i = 0; i < sourcePixels; ++i) {
            mask[static_cast<std::size_t>(i)] = depth[i] != 0 ? 1 : 0;
        }
        builtWidth = sourceWidth;
        builtHeight = sourceHeight;
    }
    return mask;
}

bool RoiAutoExposure::processRegion(const std::shared_ptr<IFrameData>& frame, float value, bool flag,
                                    std::int32_t number)
{
    // While a size is still 0 no mask is sent, but the controller gets the frame all the same.
    if (m_sourceWidth != 0 && m_sourceHeight != 0 && m_maskWidth != 0 && m_maskHeight != 0) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::int32_t> mask =
            buildMask(*frame, m_sourceWidth, m_sourceHeight, m_maskWidth, m_maskHeight, width, height);
        if (!mask.empty()) {
            if (std::find(mask.begin(), mask.end(), 1) == mask.end()) {
                // Four all-zero masks in a row are passed on unchanged; the fifth gets a single 1
                // and the count restarts. The index is the middle of the array: for 640 x 480 it
                // is 153600, the first pixel of row 240.
                if (++m_emptyMaskCount >= kEmptyMaskLimit) {
                    mask[mask.size() / 2] = 1;
                    m_emptyMaskCount = 0;
                }
            } else {
                m_emptyMaskCount = 0;
            }
            // Uses the size buildMask reported, since m_maskWidth and m_maskHeight need not match
            // the mask built.
            m_autoExposure->setRoiMask(mask, width, height);
        }
    }
    // The mask goes in before the frame it was built from. The view shares ownership of the frame,
    // so the controller can hold it after this call returns.
    m_autoExposure->processFrame(std::make_shared<FrameView>(frame), value, flag, number);
    return true;
}

bool RoiAutoExposure::aeCall9(std::int32_t dampingPercent)
{
    if (!m_autoExposure) {
        return false;
    }
    // The percentage is not stored here, so a later start does not apply it again, unlike target
    // and tolerance.
    return m_autoExposure->setDamping(dampingPercent);
}

void RoiAutoExposure::setLevelCallback(LevelCallback callback)
{
    m_levelCallback = std::move(callback);
}

void RoiAutoExposure::setParameters(std::int32_t target, std::int32_t tolerance)
{
    // Stored even while a controller exists, because the next start configures its controller from
    // these members.
    m_target = target;
    m_tolerance = tolerance;
    if (m_autoExposure) {
        m_autoExposure->setParameters(target, tolerance);
    }
}

std::int32_t RoiAutoExposure::getLaserLuminance()
{
    return m_luminance;
}

} // namespace nl
