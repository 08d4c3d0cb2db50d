// Receive threads of the camera manager: the scanner loop (images for the
// camera views, exposure feed, frame observers, laser and button checks,
// calibration images) and the two tracker loops, which only fetch and count.

#include "CameraManager.h"

#include "CameraManagerTimings.h"
#include "IRoiAutoExposure.h"
#include "IScannerMgr.h"
#include "ITrackerScannerMgr.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "PartManagement.h"
#include "UtilModel.h"

#include <QImage>
#include <QMutexLocker>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Scan methods.
constexpr int kArea = 0;
// CameraManagerObservers.cpp compares the scan method with the bare number 4, so a change here has
// to be made there too.
constexpr int kTurntable = 4;

// Model index of the scanner with extra calibration frames.
constexpr int kTovaniModel = 23;

// Laser switch and few-marker tip of the laser-line methods.
constexpr int kFramesWithoutMarkersForLaserOff = 20;
// Smaller than the number for switching off: three frames with markers in a row turn the laser on,
// while a short loss of markers leaves it on.
constexpr int kFramesWithMarkersForLaserOn = 3;
constexpr int kHeldBackFramesForTip = 20;

// Pause of a pass that fetched nothing at the turntable, so that the loop
// does not spin while the turntable turns.
constexpr int kTurntableIdleMs = 10;

// Frames taken at each turntable stop, with and without texture.
constexpr int kTextureFramesPerStop = 1;
// Also the length of the series asked for in a grab without texture, so the number told to
// PartManagement and the number requested stay equal.
constexpr int kFramesPerStop = 3;

// Scanner button codes (signed byte of the frame's information record).
constexpr int kKeyStatus1 = 72;
constexpr int kKeyStatus2 = 114;
constexpr int kKeyGainUp1 = 96;
constexpr int kKeyGainUp2 = 115;
constexpr int kKeyGainDown1 = 85;
// Negative because the code byte is read as signed: the byte 139 becomes 139 - 256 = -117. The
// value 139 itself would not match in checkButton.
constexpr int kKeyGainDown2 = -117;
constexpr int kKeyM = -98;

bool isLaserLine(int method)
{
    // Methods 1 to 3 are the laser-line ones; kArea (0) and kTurntable (4) lie just outside the
    // range, as does any other number.
    return method >= 1 && method <= 3;
}

bool usable(const nl::FramePtr& frame)
{
    // A frame object can exist without data, so both are tested before code reads the data.
    return frame && frame->getData() != nullptr;
}

bool isDepthFormat(const nl::FramePtr& frame)
{
    // Dereferences the frame, so the callers test for null first.
    return nl::FrameFormat::isDepthFormat(frame->getFormat());
}

// The zoom actually applied: values above 1 zoom in, anything else (NaN
// included) shows the whole picture.
float zoomOf(float ratio)
{
    return ratio > 1.0f ? ratio : 1.0f;
}

// The centre of picture that a view zoomed by zoom shows.
QImage cropToZoom(const QImage& picture, float zoom)
{
    if (zoom <= 1.0f) {
        return picture;
    }
    const int w = picture.width();
    const int h = picture.height();
    // The cut size is rounded down and centred. A 640 x 480 picture at zoom 2 gives a 320 x 240
    // cut that starts at (160, 120).
    const int cw = static_cast<int>(w / zoom);
    const int ch = static_cast<int>(h / zoom);
    return picture.copy((w - cw) / 2, (h - ch) / 2, cw, ch);
}

std::int64_t area(std::int64_t width, std::int64_t height)
{
    // Works in 64 bits so that large extents do not overflow when multiplied. A zero or negative
    // extent gives 0, which the callers use to recognise a frame without a valid size.
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

// Holders of one pass (emptied at its start) and the locals the scanner
// loop keeps across passes.
struct CameraManager::ScannerLoopState
{
    FramePtr depth;
    FramePtr colour;
    FrameList depthList;
    FrameList colourList;
    FrameList extraList;
    // Read once per pass, so that fetch, checks and hand-over of one pass agree on the method even
    // if m_scanMethod changes meanwhile.
    int method = kArea;
    int modelIndex = 24;
    // This counter and the three runs below are left alone by clearFrames, because they count over
    // consecutive frames. A pass that is dropped or fails does not reach the code that changes
    // them.
    int keyChecks = 0;
    int noMarkerRun = 0;
    int markerRun = 0;
    int fewMarkerRun = 0;

    // A fetch fills only some of the holders, and the later steps tell the kind of grab by which
    // ones are filled. Without emptying them first, a frame of the previous pass could be taken
    // for one of this pass.
    void clearFrames()
    {
        depth.reset();
        colour.reset();
        depthList.clear();
        colourList.clear();
        extraList.clear();
    }
};

// ---- scanner loop ----

void CameraManager::scannerReceiveLoop(int mode)
{
    m_logger->info("Receive scanner stream thread start.");
    // Laser-line methods ignore button changes whose timestamp is not above this value, so it
    // starts at zero for each run of the loop instead of keeping the last time of an earlier
    // stream.
    m_lastKeyTime = 0.0;
    const CameraManagerTimings timings = CameraManagerTimings::current();
    ScannerLoopState state;

    // The exit flags are looked at between passes, so a pass that has begun is carried through,
    // and a fetch in progress delays the end of the thread.
    while (!m_exiting.load() && !m_scannerStreamThreadExit.load()) {
        const std::string serial = getConnectedSerial(0);
        if (serial.empty()) {
            break;
        }
        // Collects only the calibration threads that have already finished, so this does not wait
        // for a receiver that is still busy. Without it the list of ended threads would grow
        // during calibration.
        joinCalibrationHandOvers(true);
        state.clearFrames();
        state.method = m_scanMethod.load();
        state.modelIndex = util::modelIndexFromSerial(serial);
        // The turntable method is left out, so its trigger mode is not switched off by the loop.
        if (state.method != kTurntable) {
            m_scannerMgr->setTriggerMode(false);
        }
        const bool colour = hasRgbStream(mode);

        std::int32_t ret = 0;
        if (!fetchScannerFrames(mode, colour, state, ret)) {
            waitUnlessStreamExit(kTurntableIdleMs, m_scannerStreamThreadExit);
            continue;
        }
        if (ret != 0) {
            // A failed fetch is reported first and then followed by a pause, so that a lasting
            // device error does not make the loop spin.
            handleFrameError(ret);
            waitUnlessStreamExit(timings.scannerFetchFailureMs, m_scannerStreamThreadExit);
            continue;
        }
        // In any other mode the pass ends here: no size checks, camera view images, exposure feed,
        // observers or button checks. The hand-over does its own counting of frames.
        if (mode != ScanningStream) {
            handOverCalibrationFrames(state.depth, state.colour, state.extraList);
            continue;
        }
        if (!acceptScanningFrames(colour, state)) {
            continue;
        }

        const bool colourExpected = hasRgbStream(ScanningStream);
        const bool turntable = state.method == kTurntable;
        int previewWidth = 0;
        int previewHeight = 0;
        getPreviewFrameSize(&previewWidth, &previewHeight);

        // Images for the camera views, one frame's tasks at a time.
        if (turntable && !state.depthList.empty()) {
            const bool texture = m_textureOn.load();
            for (std::size_t i = 0; i < state.depthList.size(); ++i) {
                FramePtr colourFrame;
                if (texture) {
                    colourFrame = state.colour;
                } else if (i < state.colourList.size()) {
                    // A depth frame without a partner in the colour list keeps an empty colour
                    // frame; the colour task then returns without a picture, while the depth
                    // pictures are still made.
                    colourFrame = state.colourList[i];
                }
                runImageTasks(state.depthList[i], colourFrame, colourExpected);
                feedExposure(state.depthList[i], previewWidth, previewHeight);
            }
        } else {
            runImageTasks(state.depth, state.colour, colourExpected);
        }

        feedExposure(state.depth, previewWidth, previewHeight);
        emitDepthData(previewWidth, previewHeight);

        // Masking overwrites the frames in place, so it comes after the image tasks and the
        // exposure feed, which work on the full picture, and before the observers, which get the
        // masked frames. Laser-line frames are handed over unmasked.
        if (state.method == kArea || turntable) {
            if (state.depth) {
                applyZoomMask(state.depth);
            }
            for (const FramePtr& frame : state.depthList) {
                applyZoomMask(frame);
            }
        }

        if (isLaserLine(state.method)) {
            // This path reads depth without a null test. It relies on acceptScanningFrames, which
            // turns away a pass without usable depth for every method but the turntable.
            handOverLaserLineFrame(state.depth, state.colour, colourExpected, state);
        } else {
            handOverFrames(state.depth, state.colour, state.depthList, state.colourList, colourExpected);
        }

        if (turntable) {
            if (!state.depthList.empty()) {
                for (const FramePtr& frame : state.depthList) {
                    // Each frame of a series counts and is checked for buttons by itself, so a
                    // stop that delivers three depth frames raises m_frameCount by three.
                    m_frameCount.fetch_add(1);
                    checkButton(frame, state);
                }
            } else if (state.depth) {
                m_frameCount.fetch_add(1);
                checkButton(state.depth, state);
            }
        } else {
            m_frameCount.fetch_add(1);
            checkButton(state.depth, state);
        }
    }

    m_logger->info("Receive scanner stream thread exit, m_curConnectedScanner={}, m_scannerStreamThreadExit={}",
                   getConnectedSerial(0), m_scannerStreamThreadExit.load());
    // Waits for the remaining calibration threads, which use this object and raise m_frameCount
    // when they end. The counter is therefore cleared after the join; the other way round, a late
    // thread would leave it above zero.
    joinCalibrationHandOvers(false);
    m_frameCount.store(0);
}

// Fetches the frames of one pass into state. False when nothing was asked
// for (the turntable turns, or nothing is left to capture at this stop);
// otherwise ret is the fetch's result.
bool CameraManager::fetchScannerFrames(int mode, bool colour, ScannerLoopState& state, std::int32_t& ret)
{
    const CameraManagerTimings timings = CameraManagerTimings::current();
    PartManagement* parts = PartManagement::instance();
    if (colour && state.method == kTurntable && mode == ScanningStream) {
        // Held during the whole grab, so the stop state and the remaining count cannot change
        // under it. Code that takes this mutex, such as singleShotFrameCount, waits until the grab
        // returns. decreaseFramesToCapture runs on this thread only after the lock is released.
        std::lock_guard<std::mutex> lock(m_turntableMutex);
        const bool finished = parts->isTurntableFinished();
        // A finished turntable passes both tests, so frames keep coming after the last stop even
        // with nothing left to capture. Before that, a grab needs a standing turntable and a count
        // of at least one.
        if (!finished && !m_turntableStopped) {
            return false;
        }
        if (m_framesToCapture < 1 && !finished) {
            return false;
        }
        if (m_textureOn.load()) {
            parts->setFramesPerStop(kTextureFramesPerStop);
            // Fills the depth list and the single colour frame, whereas the grab without texture
            // fills two lists. acceptScanningFrames and handOverFrames depend on this difference.
            ret = m_scannerMgr->grabDepthSeries(state.depthList, state.colour);
        } else {
            parts->setFramesPerStop(kFramesPerStop);
            ret = m_scannerMgr->grabFrameSeries(state.depthList, state.colourList, kFramesPerStop);
        }
        return true;
    }
    if (colour) {
        // Only this model in calibration mode fills extraList; the other colour passes, scanning
        // or calibration, deliver one pair.
        if (state.modelIndex == kTovaniModel && mode == CalibrationStream) {
            ret = m_scannerMgr->getPairFrame(state.depth, state.colour, state.extraList, timings.pairFrameTimeoutMs);
        } else {
            ret = m_scannerMgr->getCalibPairFrame(state.depth, state.colour);
        }
        return true;
    }
    // Reached without a colour stream, for the turntable too. Such a turntable pass has a single
    // depth frame and an empty depth list, which is why the loop handles both forms.
    parts->setFramesPerStop(kFramesPerStop);
    ret = m_scannerMgr->getFrame(0, state.depth, timings.frameTimeoutMs);
    return true;
}

// Checks of a scanning pass. Frames whose stated size does not fit their
// data are dropped with a log line; the others that fail are dropped
// silently.
bool CameraManager::acceptScanningFrames(bool colour, const ScannerLoopState& state)
{
    const bool turntable = state.method == kTurntable;
    // A turntable grab without texture leaves the single colour frame empty and fills the list
    // instead, so the pass fails only if both are missing.
    if (colour && !usable(state.colour) && state.colourList.empty()) {
        return false;
    }
    if (!turntable && !usable(state.depth)) {
        return false;
    }
    if (colour && turntable && state.depthList.empty()) {
        return false;
    }
    // A colour frame of a texture grab is not used for a scan without
    // texture (texture was switched off while the turntable grabbed). The
    // paired colour frame of the other methods goes on: without texture the
    // engine leaves it aside, and dropping the pass would leave a colour
    // scanner without any frame.
    if (turntable && !m_textureOn.load() && state.colour) {
        return false;
    }

    // Extents that the depth copy and the zoom mask rely on.
    const float zoom = zoomOf(m_viewRetractionRatio.load());
    // Must name the same methods as the masking step in scannerReceiveLoop; otherwise the larger
    // extents would be demanded for frames that are not masked, or not checked for frames that
    // are.
    const bool zoomed = zoom > 1.0f && (state.method == kArea || turntable);
    int previewWidth = 0;
    int previewHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    getPreviewFrameSize(&previewWidth, &previewHeight);
    ScanFrameHandler::getFullFrameSize(fullWidth, fullHeight);
    auto fits = [&](const FramePtr& frame) {
        // Frames without data or of another format pass, since the depth copy and the zoom mask
        // skip them by themselves.
        if (!frame || !frame->getData() || !isDepthFormat(frame)) {
            return true;
        }
        const std::int64_t size = frame->getDataSize();
        // Two bytes per depth value: a frame stated as 640 x 400 needs 640 * 400 * 2 = 512000
        // bytes. A frame with less data, or with a zero extent, does not fit.
        const std::int64_t depthBytes = 2 * area(frame->getWidth(), frame->getHeight());
        if (depthBytes == 0 || depthBytes > size) {
            return false;
        }
        // The mask also touches two 8-bit planes behind the depth plane. With 640 x 400 depth and
        // a full size of 1280 x 800 the data must hold 512000 + 2 * 1024000 = 2560000 bytes.
        if (zoomed && (2 * area(previewWidth, previewHeight) > size ||
                       depthBytes + 2 * area(fullWidth, fullHeight) > size)) {
            return false;
        }
        return true;
    };
    bool allFit = fits(state.depth);
    for (const FramePtr& frame : state.depthList) {
        allFit = allFit && fits(frame);
    }
    if (!allFit) {
        const FramePtr& shown = state.depth ? state.depth : state.depthList.front();
        m_logger->warn("Dropped a scanner frame whose size does not fit its data: {}x{}, {} bytes",
                       shown->getWidth(), shown->getHeight(), shown->getDataSize());
        return false;
    }
    return true;
}

// The four image tasks of one frame on the manager's pool; returns when
// all of them have finished.
void CameraManager::runImageTasks(const FramePtr& depth, const FramePtr& colour, bool colourExpected)
{
    // The settings are read once, before the tasks start, so that the pictures of one frame share
    // the same zoom and gain even if the user changes them meanwhile.
    const float zoom = zoomOf(m_viewRetractionRatio.load());
    const float gain = m_depthExposureMode.load();
    const bool fringe = m_fringePattern.load();
    const bool fullImage = NaloScanConfig::getDisplayFullImage();
    const bool depthCameraFlag = m_depthCameraFlag.load();

    // The tasks capture the frame pointers by value and so hold the frames themselves. Each task
    // makes its own picture and tests its own frame, so a missing colour frame does not stop the
    // depth views.
    m_threadPool.start([this, depth, zoom, gain, fringe] {
        if (!depth) {
            return;
        }
        QImage picture;
        float over = 0.0f;
        float under = 0.0f;
        if (m_frameHandler.frameToImage(depth, gain, fringe, zoom, picture, over, under, true)) {
            emit sigDepthFrame(QPixmap::fromImage(cropToZoom(picture, zoom)));
            emit sigDepthExposureWarning(over, under);
        }
    });
    m_threadPool.start([this, depth, zoom, gain, fringe, fullImage] {
        if (!depth || !fullImage) {
            return;
        }
        QImage picture;
        float over = 0.0f;
        float under = 0.0f;
        if (m_frameHandler.frameToImage(depth, gain, fringe, zoom, picture, over, under, false)) {
            emit sigDepthFrameR(QPixmap::fromImage(cropToZoom(picture, zoom)));
        }
    });
    m_threadPool.start([this, colour, zoom, colourExpected, depthCameraFlag] {
        if (!colour || !colourExpected) {
            return;
        }
        QImage picture;
        if (m_frameHandler.rgbFrameToImage(colour, picture, depthCameraFlag)) {
            emit sigRbgFrame(QPixmap::fromImage(cropToZoom(picture, zoom)));
        }
    });
    m_threadPool.start([this, depth] {
        // Only depth frames hold 16-bit values; their extent was checked
        // when the pass accepted them.
        if (!usable(depth) || !isDepthFormat(depth)) {
            return;
        }
        const std::int64_t count = area(depth->getWidth(), depth->getHeight());
        if (count == 0 || 2 * count > depth->getDataSize()) {
            return;
        }
        // m_depthSamples is resized and filled under one lock, so code that takes m_deviceMutex
        // does not meet a new size with old values. The byte count is twice the number of samples.
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_depthSamples.resize(static_cast<int>(count));
        std::memcpy(m_depthSamples.data(), depth->getData(), static_cast<std::size_t>(2 * count));
    });
    // The wait keeps the pictures of successive frames in order and ensures that no task still
    // reads a frame when applyZoomMask later writes to it.
    m_threadPool.waitForDone();
}

void CameraManager::feedExposure(const FramePtr& depth, int previewWidth, int previewHeight)
{
    // Nothing is fed while exposure control is off, during an automatic turntable scan, or when
    // there is no control object.
    if (!m_roiAutoExposureRunning.load() || m_autoTurntableScan.load() || !m_roiAutoExposure) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_roiMutex);
    const int method = m_scanMethod.load();
    // Area and turntable scans use mode 0, the other methods mode 1. Mode and image sizes are set
    // before every frame, so processFrame works with the current ones.
    m_roiAutoExposure->setMode(method != kArea && method != kTurntable ? 1 : 0);
    int fullWidth = 0;
    int fullHeight = 0;
    ScanFrameHandler::getFullFrameSize(fullWidth, fullHeight);
    m_roiAutoExposure->setImageSizes(previewWidth, previewHeight, fullWidth, fullHeight);
    m_roiAutoExposure->processFrame(depth, m_depthExposure.load(), m_fringePattern.load(),
                                    static_cast<std::int32_t>(m_depthExposureMode.load()));
}

void CameraManager::emitDepthData(int previewWidth, int previewHeight)
{
    int rotation = 0;
    float depthScale = 0.0f;
    float depthMin = 0.0f;
    float depthMax = 0.0f;
    {
        // The values are copied in a block of their own so that the lock is released before the
        // signal goes out; a directly connected slot may then take m_deviceMutex itself.
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        auto found = m_scannerProperties.find(2);
        if (found != m_scannerProperties.end()) {
            // strtol does not throw: text that is no number gives 0, the same value as a missing
            // property.
            rotation = static_cast<int>(std::strtol(found->second.c_str(), nullptr, 10));
        }
        found = m_scannerProperties.find(1);
        if (found != m_scannerProperties.end()) {
            depthScale = std::strtof(found->second.c_str(), nullptr);
        }
        depthMin = m_depthLimits[0];
        depthMax = m_depthLimits[1];
    }
    emit sigDeepDataChanged(previewWidth, previewHeight, rotation, depthMin, depthMax, depthScale);
}

// Zeroes what lies outside the zoomed view: the depth plane (preview size,
// 16-bit) and both infrared planes (full size, 8-bit) of a depth frame.
// The extents were checked when the pass accepted the frame; the frame's
// own write refuses anything outside its data as well.
void CameraManager::applyZoomMask(const FramePtr& frame)
{
    const float zoom = zoomOf(m_viewRetractionRatio.load());
    if (zoom <= 1.0f || !usable(frame) || !isDepthFormat(frame)) {
        return;
    }
    int w = 0;
    int h = 0;
    int fullW = 0;
    int fullH = 0;
    getPreviewFrameSize(&w, &h);
    ScanFrameHandler::getFullFrameSize(fullW, fullH);
    const std::int64_t size = frame->getDataSize();
    const std::int64_t ownDepthBytes = 2 * area(frame->getWidth(), frame->getHeight());
    // The ratio is read anew here and may have risen above 1 since the pass was accepted, when the
    // larger extents were not demanded. Testing them again keeps the mask off a frame that is too
    // small.
    if (2 * area(w, h) > size || ownDepthBytes + 2 * area(fullW, fullH) > size) {
        return;
    }

    // One row of zeros serves all three planes, so it is as long as the longest row: two bytes per
    // depth value or one byte per infrared pixel.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::max(2 * w, fullW)), 0);
    auto zero = [&](std::int64_t offset, int count) {
        if (count > 0) {
            frame->frameOperation5(static_cast<std::int32_t>(offset), zeros.data(), count);
        }
    };
    // One plane: rows of rowBytes, the view window is the centre.
    auto maskPlane = [&](std::int64_t start, int rowBytes, int rows) {
        // For a depth row of 1280 bytes at zoom 2 the window is 640 bytes and the margin 320 on
        // each side. With 400 rows, rows 100 to 299 keep their centre and the others are zeroed
        // whole.
        const int window = static_cast<int>(rowBytes / zoom);
        const int margin = (rowBytes - window) / 2;
        const int windowRows = static_cast<int>(rows / zoom);
        const int top = (rows - windowRows) / 2;
        for (int i = 0; i < rows; ++i) {
            const std::int64_t row = start + static_cast<std::int64_t>(i) * rowBytes;
            if (i < top || i >= top + windowRows) {
                zero(row, rowBytes);
            } else {
                zero(row, margin);
                zero(row + margin + window, margin);
            }
        }
    };
    // The infrared planes start where the frame's own depth data ends, so their offsets come from
    // the frame's extents; the second one follows a full plane later.
    maskPlane(0, 2 * w, h);
    maskPlane(ownDepthBytes, fullW, fullH);
    maskPlane(ownDepthBytes + area(fullW, fullH), fullW, fullH);
}

// Laser-line methods: switches the laser by the marker runs and holds back
// frames that cannot be used.
void CameraManager::handOverLaserLineFrame(const FramePtr& depth, const FramePtr& colour, bool colourExpected,
                                           ScannerLoopState& state)
{
    const std::vector<nl::MarkerRecord>& markers = depth->getMarkers();
    const bool hasMarkers = !markers.empty();
    // A negative diameter in the first marker marks the whole frame as unmeasured. It still counts
    // as a frame with markers for the laser switch, but it is held back below.
    const bool unmeasured = hasMarkers && markers.front().diameter < 0.0;
    const bool hasPoints = !depth->getPoints().empty();

    if (!hasMarkers) {
        ++state.noMarkerRun;
        state.markerRun = 0;
    } else {
        ++state.markerRun;
        state.noMarkerRun = 0;
    }
    // Tested for equality, so each signal goes out once per run: on the 20th frame in a row
    // without markers, or the 3rd with them. Every change of kind restarts the other run.
    if (state.noMarkerRun == kFramesWithoutMarkersForLaserOff) {
        emit sigLaserEnable(false);
    } else if (state.markerRun == kFramesWithMarkersForLaserOn) {
        emit sigLaserEnable(true);
    }

    if (unmeasured || (!hasMarkers && !hasPoints)) {
        // Tested before the increment, so the tip comes with the 21st held-back frame. The run
        // then restarts at 1, and the next tip follows 20 held-back frames later, at the 41st. A
        // frame that is handed over sets the run back to 0.
        if (state.fewMarkerRun == kHeldBackFramesForTip) {
            emit sigShowFewMaekerTip();
            state.fewMarkerRun = 0;
        }
        ++state.fewMarkerRun;
        return;
    }
    handOverFrame(depth, colourExpected ? colour : FramePtr());
    state.fewMarkerRun = 0;
}

void CameraManager::checkButton(const FramePtr& frame, ScannerLoopState& state)
{
    if (!frame) {
        return;
    }
    const nl::FrameInfoHeader info = frame->getInfoHeader();
    const double timestamp = frame->getTimestamp();
    // Combines the pressed byte, read as signed, with the key value, so that a change of either
    // shows as a new status. Pressed 1 with value 5 gives 5, and a pressed byte of 255 counts as
    // -1 and gives -5.
    const std::int64_t product =
        static_cast<std::int64_t>(static_cast<std::int8_t>(info.keyPressed)) * info.keyValue;
    const int status = static_cast<int>(static_cast<std::int32_t>(product));

    ++state.keyChecks;
    // The first two frames of a loop only set the starting status, so a state left from before the
    // stream does not count as a press.
    if (state.keyChecks <= 2) {
        m_keyStatus.store(status);
    }
    if (status == m_keyStatus.load()) {
        return;
    }
    // Leaves the stored status as it was, so the change can still be acted on when a frame with a
    // later timestamp shows it.
    if (isLaserLine(state.method) && timestamp <= m_lastKeyTime) {
        return;
    }
    if (info.keyPressed == 1) {
        switch (static_cast<std::int8_t>(info.keyCode)) {
        case kKeyStatus1:
        case kKeyStatus2:
            emit sigScannerKeyStatusChanged();
            break;
        case kKeyGainUp1:
        case kKeyGainUp2:
            emit sigDepthGainChanged(true);
            break;
        case kKeyGainDown1:
        case kKeyGainDown2:
            emit sigDepthGainChanged(false);
            break;
        case kKeyM: {
            const int action = NaloScanConfig::getMButtonKey(0);
            if (action == 0) {
                emit sigViewRetractionRatioChanged();
            } else if (action == 1 && isLaserLine(state.method)) {
                // Switches between 0 and 1; any value other than 0 goes back to 0.
                NaloScanConfig::setDepthSettingsStatus(NaloScanConfig::getDepthSettingsStatus(0) == 0 ? 1 : 0);
                emit sigChangeDepthSettingsStatus();
            }
            break;
        }
        default:
            break;
        }
    }
    // Stored for releases and unknown codes as well. Since later frames with the same status
    // return early, a key held over many frames acts once.
    m_keyStatus.store(status);
    m_lastKeyTime = timestamp;
}

// ---- calibration frames ----

// Converts the frames of a calibration pass with the receiver and hands the
// images to it on a thread of their own. The receiver is used only under
// m_frameMutex, so a receiver that was cleared is never called. A pass that
// comes while the previous hand-over is still with the receiver is dropped,
// as the receiver drops a delivery during another; the receive loop never
// waits for a receiver slower than the stream.
void CameraManager::handOverCalibrationFrames(const FramePtr& depth, const FramePtr& colour,
                                              const FrameList& extra)
{
    {
        // Looked at before any conversion, so a pass that is going to be dropped costs no work and
        // does not wait for m_frameMutex while a receiver is busy. Such a pass is not counted.
        std::lock_guard<std::mutex> lock(m_calibThreadMutex);
        for (const CalibHandOver& handOver : m_calibHandOvers) {
            if (!handOver.done->load()) {
                return;
            }
        }
    }
    QImage left;
    QImage right;
    QImage colourImage;
    ScanStreamObserver::ImagePairMap kinds;
    const bool extraFrames = util::modelIndexFromSerial(getConnectedSerial(0)) == kTovaniModel;
    {
        QMutexLocker lock(&m_frameMutex);
        if (!m_calibFrameReceiver) {
            // Nothing to convert for: the frames are dropped, but counted.
            m_frameCount.fetch_add(1);
            return;
        }
        ScanStreamObserver* receiver = m_calibFrameReceiver;
        if (extraFrames) {
            receiver->convertFramesKeepGrey(depth, colour, left, right, colourImage);
            for (const FramePtr& frame : extra) {
                if (!frame) {
                    continue;
                }
                QImage scratchLeft;
                QImage scratchRight;
                QImage scratchColour;
                int key = 0;
                switch (frame->getSubFrameIndex()) {
                case 0:
                    key = 1;
                    receiver->convertFramesKeepGrey(frame, FramePtr(), scratchLeft, scratchRight, scratchColour);
                    break;
                case 1:
                    key = 2;
                    receiver->convertFramesKeepGrey(frame, FramePtr(), scratchLeft, scratchRight, scratchColour);
                    break;
                case 2:
                    key = 3;
                    receiver->convertFramesKeepGrey(frame, FramePtr(), scratchLeft, scratchRight, scratchColour);
                    break;
                case 15:
                    key = 4;
                    receiver->convertFrames(frame, FramePtr(), scratchLeft, scratchRight, scratchColour);
                    break;
                default:
                    break;
                }
                // Sub-frames 0, 1, 2 and 15 are stored under keys 1, 2, 3 and 4. An unlisted index
                // puts empty images under key 0, and a repeated index replaces the earlier pair.
                kinds[key] = std::make_pair(scratchLeft, scratchRight);
            }
        } else {
            receiver->convertFrames(depth, colour, left, right, colourImage);
        }
    }

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, done, left, right, colourImage, kinds] {
        {
            QMutexLocker lock(&m_frameMutex);
            // Tested again because the lock was released after the conversion and the receiver may
            // have been cleared since then.
            if (m_calibFrameReceiver) {
                m_calibFrameReceiver->onImageSet(left, right, colourImage, kinds);
            }
        }
        m_frameCount.fetch_add(1);
        // Set last, after the receiver's lock is released and the frame is counted. Whoever sees
        // it true can join the thread almost at once.
        done->store(true);
    });
    std::lock_guard<std::mutex> lock(m_calibThreadMutex);
    m_calibHandOvers.push_back(CalibHandOver{std::move(thread), done});
}

void CameraManager::joinCalibrationHandOvers(bool finishedOnly)
{
    std::list<CalibHandOver> ending;
    {
        std::lock_guard<std::mutex> lock(m_calibThreadMutex);
        for (auto it = m_calibHandOvers.begin(); it != m_calibHandOvers.end();) {
            if (!finishedOnly || it->done->load()) {
                // Threads are moved out under the lock and joined after it is released, so that a
                // slow receiver does not keep m_calibThreadMutex occupied.
                ending.push_back(std::move(*it));
                it = m_calibHandOvers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CalibHandOver& handOver : ending) {
        if (handOver.thread.joinable()) {
            handOver.thread.join();
        }
    }
}

// ---- tracker loops ----

void CameraManager::trackerReceiveLoop(int mode)
{
    m_logger->info("Receive tracker stream thread start.");
    const CameraManagerTimings timings = CameraManagerTimings::current();
    while (!m_exiting.load() && !m_trackerStreamThreadExit.load() && !getConnectedSerial(1).empty()) {
        FramePtr frame;
        const std::int32_t ret = m_trackerMgr->getFrame(0, frame, timings.frameTimeoutMs);
        if (ret != 0) {
            m_logger->error("Get frame data from tracker failed, ret={}", ret);
            waitUnlessStreamExit(timings.trackerFetchFailureMs, m_trackerStreamThreadExit);
            continue;
        }
        // In other modes the frames are fetched and let go without being counted or tested.
        if (mode == ScanningStream) {
            if (usable(frame)) {
                m_frameCount.fetch_add(1);
            } else {
                m_logger->error("Get frame data from tracker successfully ret={}, while depthData={}", ret,
                                static_cast<const void*>(frame ? frame->getData() : nullptr));
            }
        }
    }
    m_logger->info("Receive tracker stream thread exit, m_curConnectedTracker={}, m_trackerStreamThreadExit={}",
                   getConnectedSerial(1), m_trackerStreamThreadExit.load());
    m_frameCount.store(0);
}

// Fetches tracker and scanner frames as pairs and ends as soon as either device has no serial.
// Frames are only counted: scanning needs data in both, other modes only in the depth frame. The
// counter returns to zero at the end.
void CameraManager::trackerSReceiveLoop(int mode)
{
    m_logger->info("tracker --- Receive tracker_s stream thread start.");
    const CameraManagerTimings timings = CameraManagerTimings::current();
    // The pairing needs both devices.
    while (!m_exiting.load() && !m_trackerSStreamThreadExit.load() && !getConnectedSerial(0).empty() &&
           !getConnectedSerial(1).empty()) {
        FramePtr tracker;
        FramePtr depth;
        const std::int32_t ret = m_trackerScannerMgr->getFramePair(tracker, depth);
        if (ret != 0) {
            m_logger->error("tracker --- Get frame data from tracker_s failed, ret={}", ret);
            waitUnlessStreamExit(timings.trackerFetchFailureMs, m_trackerSStreamThreadExit);
            continue;
        }
        const void* depthData = depth ? depth->getData() : nullptr;
        if (mode != ScanningStream) {
            if (depthData) {
                m_logger->info("tracker --- Get frame data from tracker_s successfully");
                m_frameCount.fetch_add(1);
            } else {
                m_logger->error("Get frame data from tracker_s successfully ret={}, while depthData={}", ret,
                                depthData);
            }
            continue;
        }
        const void* trackerData = tracker ? tracker->getData() : nullptr;
        if (trackerData && depthData) {
            m_logger->info("tracker --- Get frame data from tracker_s");
            m_frameCount.fetch_add(1);
        } else {
            // rgbData is a fixed null pointer in this message, as the loop fetches no colour
            // frame; the other two pointers tell which half of the pair had no data.
            m_logger->error(
                "Get frame data from tracker_s successfully ret={}, while trackerData={}, rgbData={}, depthData={}",
                ret, trackerData, static_cast<const void*>(nullptr), depthData);
        }
    }
    m_logger->info(
        "Receive tracker_s stream thread exit, m_curConnectedScanner={}, m_curConnectedScanner={}, "
        "m_trackerSStreamThreadExit={}",
        getConnectedSerial(1), getConnectedSerial(0), m_trackerSStreamThreadExit.load());
    m_frameCount.store(0);
}
