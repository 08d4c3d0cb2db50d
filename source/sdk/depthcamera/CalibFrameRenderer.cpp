#include "CalibFrameRenderer.h"

#include "StreamInfo.h"

#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibSetRenderer.h"
#include "SimRandom.h"

#include "CameraParamCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kx {
namespace detail {

namespace {

// The optics without the drift: those the scanner's files describe.
::sim::CalibScanner calibratedScanner(const DeviceDescription& description)
{
    const CalibrationOptions& options = description.calibration;
    ::sim::CalibScanner scanner = ::sim::makeType16Scanner();
    if (options.ownOptics) {
        // The rig the scan frames are rendered with, at the calibration size
        // (every camera's intrinsics scaled to it as for a frame of that
        // size), with the laser emitter of the series.
        scanner.rig = ::sim::CameraRig::makeDefault(options.width, options.height, options.width, options.height);
        scanner.rig.depthScale = description.depthScale;
        return scanner;
    }
    return ::sim::scaleCalibScanner(scanner, options.width, options.height);
}

// The optics the frames are rendered with.
::sim::CalibScanner renderedScanner(const DeviceDescription& description)
{
    const CalibrationOptions& options = description.calibration;
    const ::sim::CalibScanner scanner = calibratedScanner(description);
    if (!options.drifted()) {
        return scanner;
    }
    ::sim::ScannerPerturbation drift;
    drift.rightTurnDegrees = options.rightTurnDegrees;
    drift.rightFocalScale = options.rightFocalScale;
    drift.baselineScale = options.baselineScale;
    drift.laserShift = options.laserShift;
    return ::sim::perturbScanner(scanner, drift);
}

// The simulated board, drawn once for every scanner of the process; never
// destroyed, as the devices' threads may ask for it until the library joins
// them at the process's end.
std::shared_ptr<const ::sim::CalibBoard> sharedSimBoard()
{
    static const auto* const board = new std::shared_ptr<const ::sim::CalibBoard>(::sim::makeSimBoard());
    return *board;
}

std::uint64_t calibSerialSeed(const std::string& serial)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : serial) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

::sim::CalibView viewOf(const CalibHand& hand)
{
    ::sim::CalibView view;
    view.inView = hand.inView;
    view.boardToLeft = hand.boardToLeft;
    view.blurSigma = hand.blurSigma;
    return view;
}

bool imageFits(const ::sim::GreyImage& image, int width, int height)
{
    return image.width == width && image.height == height && image.channels == 1 &&
           image.data.size() == std::size_t(width) * std::size_t(height);
}

// A colour image into a colour frame of its size.
bool copyColour(const ::sim::GreyImage& image, SimFrame& frame)
{
    if (image.width != frame.getWidth() || image.height != frame.getHeight() || image.channels != 3 ||
        image.data.size() != static_cast<std::size_t>(frame.getDataSize())) {
        return false;
    }
    std::memcpy(frame.mutableData(), image.data.data(), image.data.size());
    return true;
}

// An infrared frame of the set beside the main one: its planes, its
// sub-frame index, the main frame's moment and information otherwise.
std::shared_ptr<IFrame> companionFrame(const SimFrame& main, std::int8_t subFrameIndex, const ::sim::GreyImage& left,
                                       const ::sim::GreyImage& right)
{
    auto frame = std::make_shared<SimFrame>(Format::Infrared, main.getWidth(), main.getHeight(), main.getTimestamp(),
                                            main.getFlag());
    frame->information() = *main.getInformation();
    frame->information().subFrameIndex = subFrameIndex;
    const std::size_t pixels = left.data.size();
    std::memcpy(frame->mutablePlane(1), left.data.data(), pixels);
    std::memcpy(frame->mutablePlane(2), right.data.data(), pixels);
    return frame;
}

} // namespace

struct CalibFrameRenderer::Impl
{
    // What is rendered at one image size: the renderer of the optics at
    // that size and the pictures it keeps from set to set.
    struct Sized
    {
        std::unique_ptr<const ::sim::CalibSetRenderer> renderer;
        ::sim::CalibInfraredSet infrared;
        ::sim::CalibColourImage colour;
    };

    DeviceDescription description;
    std::uint64_t seed = 0;
    std::mutex infraredMutex;  // one infrared frame at a time
    std::mutex colourMutex;    // one colour picture at a time
    std::mutex sizesMutex;
    std::map<std::pair<int, int>, std::unique_ptr<Sized>> sizes;
    std::pair<int, int> latest;  // the size of the latest infrared set (under sizesMutex)

    std::uint64_t seedAt(double timestampMs) const
    {
        return ::sim::rnd::hash(seed, static_cast<std::uint64_t>(std::llround(timestampMs * 1000.0)));
    }

    // The optics at that size, made on first use: at the calibration size
    // only, or at any size when the scanner is seen through its own optics.
    // Null for another size or optics that cannot be rendered (why says).
    Sized* sized(int width, int height, std::string& why)
    {
        const CalibrationOptions& options = description.calibration;
        if (!options.ownOptics && (width != options.width || height != options.height)) {
            why = "not the calibration size";
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(sizesMutex);
        auto& entry = sizes[{width, height}];
        if (!entry) {
            DeviceDescription atSize = description;
            atSize.calibration.width = width;
            atSize.calibration.height = height;
            try {
                auto made = std::make_unique<Sized>();
                made->renderer =
                    std::make_unique<const ::sim::CalibSetRenderer>(renderedScanner(atSize), sharedSimBoard());
                entry = std::move(made);
            } catch (const std::invalid_argument& e) {
                why = e.what();
                sizes.erase({width, height});
                return nullptr;
            }
        }
        return entry.get();
    }

    // The renderer of the latest infrared set's size (the calibration size
    // before any).
    const ::sim::CalibSetRenderer& latestRenderer()
    {
        std::pair<int, int> size;
        {
            std::lock_guard<std::mutex> lock(sizesMutex);
            size = latest;
        }
        std::string why;
        Sized* at = sized(size.first, size.second, why);
        if (!at) {
            at = sized(description.calibration.width, description.calibration.height, why);
        }
        return *at->renderer;
    }
};

CalibFrameRenderer::CalibFrameRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CalibFrameRenderer::~CalibFrameRenderer() = default;

std::shared_ptr<CalibFrameRenderer> CalibFrameRenderer::create(const DeviceDescription& description,
                                                               std::string& why)
{
    if (!description.calibration.enabled) {
        why = "the scanner has no calibration mode";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->description = description;
    impl->seed = calibSerialSeed(description.serial);
    impl->latest = {description.calibration.width, description.calibration.height};
    if (!impl->sized(description.calibration.width, description.calibration.height, why)) {
        return nullptr;
    }
    return std::shared_ptr<CalibFrameRenderer>(new CalibFrameRenderer(std::move(impl)));
}

std::map<std::string, std::vector<std::uint8_t>> CalibFrameRenderer::deviceFiles(const DeviceDescription& description,
                                                                                  std::string& why)
{
    namespace N = KX::Calibration::ParamFileNames;
    std::map<std::string, std::vector<std::uint8_t>> out;
    if (!description.calibration.enabled) {
        why = "the scanner has no calibration mode";
        return out;
    }
    if (description.calibration.ownOptics) {
        why = "the scanner keeps the files of its scanning";
        return out;
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
    if (!::sim::calibParamFiles(calibratedScanner(description), files, &why)) {
        return out;
    }
    // The device keeps the stereo pair's projections in their own folder.
    const std::string folder = "/data/camparam/";
    for (auto& [name, bytes] : files) {
        const bool stereo = name == N::kP || name == N::kQ;
        out[folder + (stereo ? std::string(N::kStereoFolder) + "/" : std::string()) + name] = std::move(bytes);
    }
    return out;
}

void CalibFrameRenderer::renderInfrared(SimFrame& frame, const CalibHand& hand, double timestampMs,
                                        bool withColour)
{
    Impl& d = *m_impl;
    const int width = frame.getWidth();
    const int height = frame.getHeight();
    if (frame.getFormat() != Format::Infrared) {
        return;
    }
    std::string why;
    Impl::Sized* at = d.sized(width, height, why);
    if (!at) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(d.sizesMutex);
        d.latest = {width, height};
    }
    std::lock_guard<std::mutex> lock(d.infraredMutex);
    std::unique_lock<std::mutex> colourLock(d.colourMutex, std::defer_lock);
    if (withColour) {
        colourLock.lock();
    }
    ::sim::CalibInfraredSet& set = at->infrared;
    at->renderer->renderInfrared(viewOf(hand), d.seedAt(timestampMs), set, withColour ? &at->colour : nullptr);
    if (!imageFits(set.left, width, height) || !imageFits(set.right, width, height)) {
        return;
    }
    std::memcpy(frame.mutablePlane(1), set.left.data.data(), set.left.data.size());
    std::memcpy(frame.mutablePlane(2), set.right.data.data(), set.right.data.size());
    auto& extra = frame.companions();
    extra.clear();
    for (int direction = 0; direction < ::sim::kLaserDirections; ++direction) {
        const auto& left = set.laserLeft[std::size_t(direction)];
        const auto& right = set.laserRight[std::size_t(direction)];
        if (imageFits(left, width, height) && imageFits(right, width, height)) {
            extra.push_back(companionFrame(frame, static_cast<std::int8_t>(direction), left, right));
        }
    }
    if (imageFits(set.plainLeft, width, height) && imageFits(set.plainRight, width, height)) {
        extra.push_back(companionFrame(frame, kPlainPairIndex, set.plainLeft, set.plainRight));
    }
    if (withColour) {
        auto colour = std::make_shared<SimFrame>(Format::Colour, width, height, frame.getTimestamp(), frame.getFlag());
        colour->information() = *frame.getInformation();
        if (copyColour(at->colour.image, *colour)) {
            frame.pairedColour() = std::move(colour);
        }
    }
}

void CalibFrameRenderer::renderColour(SimFrame& frame, const CalibHand& hand, double timestampMs)
{
    Impl& d = *m_impl;
    const CalibrationOptions& options = d.description.calibration;
    if (frame.getFormat() != Format::Colour || frame.getWidth() != options.width ||
        frame.getHeight() != options.height) {
        return;
    }
    std::string why;
    Impl::Sized* at = d.sized(options.width, options.height, why);
    if (!at) {
        return;
    }
    std::lock_guard<std::mutex> lock(d.colourMutex);
    if (!at->colour.hasView) {
        at->renderer->renderColour(viewOf(hand), d.seedAt(timestampMs), at->colour);
    }
    copyColour(at->colour.image, frame);
}

void CalibFrameRenderer::repeatLatestColour(SimFrame& frame)
{
    Impl& d = *m_impl;
    if (frame.getFormat() != Format::Colour) {
        return;
    }
    std::pair<int, int> size;
    {
        std::lock_guard<std::mutex> lock(d.sizesMutex);
        size = d.latest;
    }
    std::string why;
    Impl::Sized* at = d.sized(size.first, size.second, why);
    const int width = frame.getWidth();
    const int height = frame.getHeight();
    std::uint8_t* out = frame.mutableData();
    std::lock_guard<std::mutex> lock(d.colourMutex);
    const ::sim::GreyImage* image = at && at->colour.hasView ? &at->colour.image : nullptr;
    if (!image || image->channels != 3 || image->width <= 0 || image->height <= 0 ||
        image->data.size() != std::size_t(image->width) * std::size_t(image->height) * 3u) {
        // No picture yet: the dark room.
        std::memset(out, 0, static_cast<std::size_t>(frame.getDataSize()));
        return;
    }
    // The nearest pixel of the picture.
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(image->height - 1, int((y + 0.5) * image->height / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(image->width - 1, int((x + 0.5) * image->width / width));
            std::memcpy(out + (std::size_t(y) * width + x) * 3u,
                        image->data.data() + (std::size_t(sy) * image->width + sx) * 3u, 3u);
        }
    }
}

DIZ::Matrix4x4 CalibFrameRenderer::qrBoardPose(double distance) const
{
    return ::sim::qrBoardPose(m_impl->latestRenderer().renderer(), distance);
}

DIZ::Matrix4x4 CalibFrameRenderer::stepBoardPose(const ::sim::CalibPoseTarget& step) const
{
    return ::sim::stepBoardPose(m_impl->latestRenderer().renderer(), step);
}

} // namespace detail
} // namespace kx
