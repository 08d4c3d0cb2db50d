// Live render data of the scan loop: the records handed to the observers in
// each work state, the marker extraction from the infrared images, the
// marker depth histogram and the status notices.

#include "Processor.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"
#include "ScanObserverBase.h"
#include "ScanRenderData.h"

#include "AiLookUtils.h"
#include "CameraStreamParam.h"
#include "Frontend.h"
#include "Manager.h"
#include "MarkPointUtils.h"
#include "ModelProcess.h"
#include "ScopeTime.h"
#include "UtilModel.h"

#include "ImageInfo.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include "LogRecord.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace nl {

namespace {

// Null and empty count as the same here. The render code uses this to decide whether a dirty flag
// may be cleared, so an empty cloud leaves the change open for a later pass.
bool hasPoints(const std::shared_ptr<DIZ::PointCloud>& cloud)
{
    return cloud && cloud->GetPointCount() > 0;
}

// Four shared copies of one empty cloud: what the record carries in place
// of the frame clouds while the markers alone are registered.
std::vector<std::shared_ptr<DIZ::PointCloud>> fourEmptyClouds()
{
    // The four slots point at one object, so writing through one of them would show in the other
    // three.
    auto empty = std::make_shared<DIZ::PointCloud>();
    return {empty, empty, empty, empty};
}

// Splits markers into two parallel lists, positions and normals, the form in which the render
// records carry them.
void markerLists(const std::vector<AS::MarkerPoint>& markers, std::vector<DIZ::Vector3>& points,
                 std::vector<DIZ::Vector3>& normals)
{
    AS::MarkerPoint::GetPointList(markers, points);
    AS::MarkerPoint::GetNormalList(markers, normals);
}

// Depth frame to an organised cloud with normals; null when the frame
// cannot be parsed. preview: colours whenever texture is on; ready: only
// with the colour display on as well.
std::shared_ptr<DIZ::PointCloud> parseDepthFrame(Processor& p, const ScanFrameData* depth, const ScanFrameData* colour,
                                                 bool preview)
{
    // Both ready paths may pass a null depth frame. They then get a null cloud, which goes into
    // the record as an empty slot.
    if (!depth || !depth->data)
        return nullptr;
    const AS::CameraParams& params = p.m_cameraParams;
    const AS::CameraParams::Intrinsics* pl = params.isLoaded() ? &params.getPL() : nullptr;
    if (pl) {
        // A short frame would be read past its end.
        const std::uint64_t needed = std::uint64_t(pl->width) * pl->height * sizeof(std::uint16_t);
        // Example: 640 x 480 pixels of 16 bits need 614400 bytes. A longer frame is accepted,
        // because the infrared images may follow the depth values in the same buffer. The first
        // factor is widened to 64 bits, so the product is not computed in int.
        if (depth->length < needed) {
            NL_WARN << "depth frame too short: " << static_cast<unsigned long long>(depth->length) << " of "
                    << static_cast<unsigned long long>(needed) << " bytes";
            return nullptr;
        }
    }

    // Stride 1 and the widest depth range are the defaults.
    AS::DepthReconstructExtraParam extra;
    extra.clipPlaneOn = p.m_clipPlaneOn;
    extra.sensorRotate = p.m_sensorRotate;

    AS::DepthReconstructTextureParam texture;
    texture.enabled = 1;
    const bool withColour = colour && colour->data && p.m_textureOn != 0 && (preview || p.m_colorRender);
    if (withColour) {
        texture.data = colour->data;
        // The frame length has 64 bits and the parser's size field 32. Capping it at 4294967295
        // keeps an oversized length from wrapping round to a small number.
        texture.dataSize = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(colour->length, std::numeric_limits<std::uint32_t>::max()));
        texture.width = colour->width;
        texture.height = colour->height;
    }
    texture.channels = 3;
    texture.maxSide = 2560;
    texture.rt = params.getRT();
    texture.prgb = params.getPRGB();

    const float depthScale = params.getStreamParam().getDepthScale();
    std::unique_ptr<DIZ::PointCloud> cloud = AS::AiLookUtils::ParsePointCloud(
        reinterpret_cast<const std::uint16_t*>(depth->data), pl, depthScale, extra, texture);
    if (preview)
        std::printf("renderScanReady - depth : %f\n", static_cast<double>(depthScale));
    if (!cloud)
        return nullptr;

    // The conditional picks the test itself: in preview one point is enough for computing normals,
    // otherwise the cloud must still be organised as a grid.
    if (preview ? cloud->GetPointCount() >= 1 : cloud->HasGrid())
        AS::ModelProcess::ComputeNormalGrid(*cloud, 3, true);
    // Runs after the normals and for both callers, so the point count that renderScanReady reports
    // is the one left after this step.
    AS::SLAM::Frontend::DeleteIsolation(*cloud, 0.001, nullptr);
    return std::shared_ptr<DIZ::PointCloud>(std::move(cloud));
}

// Markers of the two infrared images that follow the depth image in a depth
// frame (wrapped, not copied). Nothing when the frame is too short for them.
std::vector<AS::MarkerPoint> infraredMarkers(Processor& p, const ScanFrameData* depth, int irWidth, int irHeight)
{
    std::vector<AS::MarkerPoint> markers;
    // The exits before the detection return the empty list, so callers send a record without
    // markers instead of dropping the frame.
    if (!depth || !depth->data || irWidth <= 0 || irHeight <= 0 || p.m_depthWidth == 0 || p.m_depthHeight == 0)
        return markers;
    // Buffer layout: depth image with two bytes a pixel, then the left and the right infrared
    // image with one byte a pixel. Example: depth 640 x 480 and infrared 1280 x 800 give 614400
    // and 1024000 bytes, so the left image starts at 614400, the right one at 1638400, and the
    // frame needs 2662400 bytes.
    const std::uint64_t depthBytes = std::uint64_t(p.m_depthWidth) * p.m_depthHeight * sizeof(std::uint16_t);
    const std::uint64_t irBytes = std::uint64_t(irWidth) * irHeight;
    if (depth->length < depthBytes + 2 * irBytes) {
        NL_WARN << "depth frame too short for the infrared images: "
                << static_cast<unsigned long long>(depth->length) << " bytes";
        return markers;
    }
    std::uint8_t* base = depth->data + depthBytes;
    // These matrices only point into the frame buffer and do not own the pixels, so the depth
    // frame has to stay alive and unchanged until the detection returns.
    const cv::Mat left(irHeight, irWidth, CV_8UC1, base);
    const cv::Mat right(irHeight, irWidth, CV_8UC1, base + irBytes);
    {
        // The braces end the timer's scope right after the detection, so building the matrices is
        // not part of the measured time.
        AS::ScopeTime timer("CalcMarkPointsByRectifyImage");
        AS::MarkPointUtils::CalcMarkPointsByRectifyImage(left, right, false, markers, 0, p.m_sensorRotate, nullptr);
    }
    return markers;
}

// Markers of a device point frame: the depth band in preview, then the axis
// convention of the axis-flipped scanners.
void prepareDeviceMarkers(Processor& p, std::vector<AS::MarkerPoint>& markers, bool preview)
{
    // The depth band is tested on the z the device delivered, before the axis matrix below can
    // change it. Both ends belong to the band: with limits 200 and 500, z = 200 and z = 500 stay,
    // while 199 and 501 go. The caller's vector is edited in place.
    if (preview) {
        const double minDepth = p.m_depthMin;
        const double maxDepth = p.m_depthMax;
        markers.erase(std::remove_if(markers.begin(), markers.end(),
                                     [&](const AS::MarkerPoint& m) { return m.z < minDepth || m.z > maxDepth; }),
                      markers.end());
    }
    // The matrix depends on the process-wide rotation switch and is built once, so the markers of
    // one frame share the same axes even if the switch changes meanwhile.
    if (util::modelIndexFromSerial(p.m_scannerName) == Processor::kAxisFlippedModel) {
        const DIZ::Matrix4x4 axis = Processor::deviceAxisMatrix(Processor::globalRotationSwitch());
        for (AS::MarkerPoint& m : markers)
            m.transform(axis);
    }
}

// Counts the markers by their distance |z| (whole millimetres) into
// m_depthZmax bins and posts the bins.
void postMarkerHistogram(Processor& p, const std::vector<DIZ::Vector3>& points)
{
    // A negative setting becomes zero, because cast to size_t it would ask for an enormous vector.
    // With zero bins no marker is counted and an empty list is posted.
    const int binCount = std::max(p.m_depthZmax.load(), 0);
    std::vector<int> bins(static_cast<std::size_t>(binCount), 0);
    for (const DIZ::Vector3& point : points) {
        // The sign is dropped because markers from the infrared detector have negative z in front
        // of the scanner, while the preview band for device markers is compared without a change
        // of sign.
        const double z = std::fabs(static_cast<double>(point.z));
        if (!(z < binCount)) // also NaN
            continue;
        // The cast cuts off the fraction, so a bin covers one whole millimetre. With 800 bins, z =
        // -350.7 raises bin 350 and z = 799.9 raises bin 799, while 800.0 has already been
        // skipped.
        ++bins[static_cast<std::size_t>(static_cast<int>(z))];
    }
    p.postMessage(scancode::kEventHistogram, 1, 1.0f, std::move(bins));
}

// The preview cache when its flag says it changed; the flag is cleared once
// a cloud with points (clearOnAnyCloud: any cloud) was taken.
std::shared_ptr<DIZ::PointCloud> takeDirtyPreviewCache(AS::SLAM::Manager& m, bool clearOnAnyCloud)
{
    // A null result means that nothing changed or that no cache exists. An empty cloud is returned
    // to the caller in both modes, but without clearOnAnyCloud its flag stays set and the next
    // pass fetches the cache again.
    if (!m.isPreviewCacheRenderDirty())
        return nullptr;
    std::shared_ptr<DIZ::PointCloud> cache = m.getPreviewCache(false);
    if (clearOnAnyCloud ? cache != nullptr : hasPoints(cache))
        m.setPreviewCacheRenderDirty(false);
    return cache;
}

void sendFrameRecord(Processor& p, int kind, std::vector<std::shared_ptr<DIZ::PointCloud>> clouds,
                     std::vector<DIZ::Vector3> markerPoints, std::vector<DIZ::Vector3> markerNormals,
                     std::int32_t frameCount)
{
    ScanRenderData data;
    data.kind = kind;
    // Sized before the clouds are moved away on the next line, since their vector can no longer be
    // asked for its size afterwards. The quality lists stay empty but match the clouds in number.
    data.pointQualities.resize(clouds.size());
    data.pointClouds = std::move(clouds);
    data.frameMarkerPoints = std::move(markerPoints);
    data.frameMarkerNormals = std::move(markerNormals);
    data.frameCount = frameCount;
    p.notifyObservers(data);
}

// Rollback (kind 10) and removal (kind 11) updates.
void sendPreviewUpdate(Processor& p, int kind, bool withMarkers)
{
    AS::SLAM::Manager* m = p.m_pSLAM.get();
    if (!m)
        return;
    ScanRenderData data;
    data.kind = kind;
    data.pointClouds.resize(2);
    data.pointQualities.resize(2);
    // Slot 0 stays null when the cache has not changed. The looser clearing rule applies here:
    // after a rollback or removal an empty cache is a valid result and settles the change.
    data.pointClouds[0] = takeDirtyPreviewCache(*m, true);
    if (m->isPreviewPendRenderDirty()) {
        std::shared_ptr<DIZ::PointCloud> pending = m->getPendPreview(false);
        // An empty cloud replaces a null one, so a pending part that is gone (empty cloud) can be
        // told from one that has not changed (null slot).
        data.pointClouds[1] = pending ? pending : std::make_shared<DIZ::PointCloud>();
        m->setPreviewPendRenderDirty(false);
    }
    if (withMarkers) {
        // The fused markers are copied whether or not their dirty flag is set, and the flag is
        // then cleared because this record holds the current list.
        if (p.m_markerRegistMode == 1 || p.m_markerRegistMode == 2 || m->getMarkerModeWord() == 1) {
            markerLists(m->getAllFusedMarkers(), data.fusedMarkerPoints, data.fusedMarkerNormals);
            m->setPreviewMarkRenderDirty(false);
        }
        data.frameCount = p.m_validFrameCount.load();
    }
    p.notifyObservers(data);
}

} // namespace

// ---------------------------------------------------------------- observers

void Processor::addObserver(std::shared_ptr<ScanObserverBase> observer)
{
    if (!observer)
        return;
    // The loop reads the list under the state mutex.
    std::lock_guard<StateMutex> lock(m_slamMutex);
    // The list holds weak pointers, so whoever registers an observer must keep it alive. Entries
    // of destroyed observers are dropped here, which keeps the list from growing over repeated
    // registrations.
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [](const std::weak_ptr<ScanObserverBase>& w) { return w.expired(); }),
                      m_observers.end());
    for (const auto& known : m_observers) {
        if (known.lock() == observer)
            return; // registered by an earlier preparation
    }
    m_observers.push_back(observer);
}

// Works on a copy of the list, so an observer that registers another one during its callback does
// not disturb the iteration. The lock taken here is released before the calls, but a caller such
// as stopScan still holds the state mutex around them. The observers get the same record object
// one after the other.
void Processor::notifyObservers(ScanRenderData& data)
{
    std::vector<std::weak_ptr<ScanObserverBase>> observers;
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        observers = m_observers;
    }
    for (const auto& weak : observers) {
        if (std::shared_ptr<ScanObserverBase> observer = weak.lock())
            observer->onRenderData(data);
    }
}

void Processor::setColorRender(bool on)
{
    // Setting the same value again must not mark the previews as changed. A real change marks
    // both, so the passes that check these flags send clouds again although no new frame has
    // altered them.
    if (on == m_colorRender)
        return;
    m_colorRender = on;
    if (m_pSLAM) {
        m_pSLAM->setPreviewCacheRenderDirty(true);
        m_pSLAM->setPreviewPendRenderDirty(true);
    }
}

// ------------------------------------------------------------ frame records

void Processor::renderScanReady(ScanFrameData* depth, ScanFrameData* colour)
{
    if (!depth || m_depthWidth == 0)
        return;
    // With texture on, a depth frame without its colour frame is skipped altogether, so the
    // preview does not switch between coloured and plain clouds.
    if (m_textureOn != 0 && !colour)
        return;
    // As long as no parameters are loaded, each preview frame tries again. Once they are, the cost
    // is a single check.
    if (!m_cameraParams.isLoaded())
        loadCameraParams(m_paramPath, m_cameraParams, nullptr);

    std::shared_ptr<DIZ::PointCloud> cloud = parseDepthFrame(*this, depth, colour, true);

    std::vector<DIZ::Vector3> markerPoints;
    std::vector<DIZ::Vector3> markerNormals;
    if (m_alignMode == 1) {
        // The infrared size comes from the stream parameters here, while renderReadyDepth passes
        // m_irWidth and m_irHeight to the same extraction.
        const AS::CameraStreamParam& stream = m_cameraParams.getStreamParam();
        std::vector<AS::MarkerPoint> markers =
            infraredMarkers(*this, depth, stream.getIrWidth(), stream.getIrHeight());
        // The detector's z points towards the viewer: markers in front have
        // negative z.
        const double minDepth = m_depthMin;
        const double maxDepth = m_depthMax;
        // With limits 200 and 500, z = -350 stays. z = -150 lies above -200 and is too near, z =
        // -600 lies below -500 and is too far.
        markers.erase(std::remove_if(markers.begin(), markers.end(),
                                     [&](const AS::MarkerPoint& m) { return m.z > -minDepth || m.z < -maxDepth; }),
                      markers.end());
        markerLists(markers, markerPoints, markerNormals);
    }
    // Counts the markers left by the depth filter. If m_alignMode is not 1 the list is empty and
    // the bins go out as zeros.
    if (m_markerRegistMode == 1)
        postMarkerHistogram(*this, markerPoints);

    // In kind 1 records frameCount carries the number of points of this frame, not a number of
    // frames. It must be read before the cloud is moved, and it is also sent when the clouds in
    // the record are the empty ones.
    const std::int32_t count = cloud ? cloud->GetPointCount() : 0;
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds;
    if (m_markerRegistMode == 1)
        clouds = fourEmptyClouds();
    else
        clouds.push_back(std::move(cloud));
    sendFrameRecord(*this, 1, std::move(clouds), std::move(markerPoints), std::move(markerNormals), count);
}

// Counterpart of renderScanReady for scanners that deliver points and markers themselves. The
// marker vector is filtered and turned in place, so the caller gets it back changed.
void Processor::renderPointPreview(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers)
{
    std::shared_ptr<DIZ::PointCloud> cloud = pointsToCloud(points);
    prepareDeviceMarkers(*this, markers, true);

    std::vector<DIZ::Vector3> markerPoints;
    std::vector<DIZ::Vector3> markerNormals;
    markerLists(markers, markerPoints, markerNormals);
    if (m_markerRegistMode == 1)
        postMarkerHistogram(*this, markerPoints);

    const std::int32_t count = cloud ? cloud->GetPointCount() : 0;
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds;
    if (m_markerRegistMode == 1)
        clouds = fourEmptyClouds();
    else
        clouds.push_back(std::move(cloud));
    sendFrameRecord(*this, 1, std::move(clouds), std::move(markerPoints), std::move(markerNormals), count);
}

// Sends a kind 2 record: slot 0 holds the preview cache if it changed, slot 1 the current frame.
// While markers alone are registered, neither is touched and the cache's dirty flag survives until
// the mode changes. Null frames need no check here because both helpers accept them.
void Processor::renderReadyDepth(ScanFrameData* depth, ScanFrameData* colour)
{
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds;
    if (m_markerRegistMode == 1) {
        clouds = fourEmptyClouds();
    } else {
        clouds.resize(2);
        if (m_pSLAM)
            clouds[0] = takeDirtyPreviewCache(*m_pSLAM, false);
        clouds[1] = parseDepthFrame(*this, depth, colour, false);
    }

    std::vector<DIZ::Vector3> markerPoints;
    std::vector<DIZ::Vector3> markerNormals;
    if (m_alignMode == 1)
        markerLists(infraredMarkers(*this, depth, m_irWidth, m_irHeight), markerPoints, markerNormals);

    sendFrameRecord(*this, 2, std::move(clouds), std::move(markerPoints), std::move(markerNormals), 0);
}

// Builds the same kind 2 record as renderReadyDepth, but from device points. The markers get the
// axis change without the depth band, and the histogram is posted as in the preview.
void Processor::renderReadyPoints(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers)
{
    std::vector<std::shared_ptr<DIZ::PointCloud>> clouds;
    if (m_markerRegistMode == 1) {
        clouds = fourEmptyClouds();
    } else {
        clouds.resize(2);
        if (m_pSLAM)
            clouds[0] = takeDirtyPreviewCache(*m_pSLAM, false);
        clouds[1] = pointsToCloud(points);
    }
    prepareDeviceMarkers(*this, markers, false);

    std::vector<DIZ::Vector3> markerPoints;
    std::vector<DIZ::Vector3> markerNormals;
    markerLists(markers, markerPoints, markerNormals);
    if (m_markerRegistMode == 1)
        postMarkerHistogram(*this, markerPoints);

    sendFrameRecord(*this, 2, std::move(clouds), std::move(markerPoints), std::move(markerNormals), 0);
}

// ------------------------------------------------------- registration update

void Processor::renderScanning()
{
    AS::SLAM::Manager* m = m_pSLAM.get();
    if (!m)
        return;

    // One kind 3 record collects the changes of this pass: slot 0 the preview cache, slot 1 the
    // pending preview, slots 2 and 3 the same placed frame. It goes out only if something set
    // changed, while status and histogram are posted in any case.
    ScanRenderData data;
    data.kind = 3;
    data.pointClouds.resize(4);
    data.pointQualities.resize(4);
    bool changed = false;
    bool anyPoints = false;

    // Preview cache.
    if (m->isPreviewCacheRenderDirty()) {
        std::shared_ptr<DIZ::PointCloud> cache = m->getPreviewCache(false);
        data.pointClouds[0] = cache;
        if (hasPoints(cache)) {
            changed = true;
            anyPoints = true;
            m->setPreviewCacheRenderDirty(false);
        }
    }

    // Pending preview: in the first frames of a fragment the whole model,
    // otherwise with the quality of each point.
    std::shared_ptr<DIZ::PointCloud> pending;
    const int sinceFragment = m_registeredFrames - m_fragmentBase;
    const auto now = std::chrono::steady_clock::now();
    // The fragment's own preview with qualities is made on the manager's
    // worker while frames go on being registered: asked for in one pass,
    // sent by a later one once it is ready.
    if (m_pendRequested) {
        std::vector<int> frames;
        double ms = 0.0;
        std::shared_ptr<DIZ::PointCloud> taken;
        std::vector<float> qualities;
        // False means the worker is not ready. The request then stays open, which also blocks a
        // new one in pendingDue.
        if (m->takePendPreview(taken, qualities, frames, ms)) {
            m_pendRequested = false;
            m_pendingRenderCost = std::chrono::milliseconds(static_cast<long long>(ms));
            if (hasPoints(taken)) {
                data.pointClouds[1] = taken;
                data.pointQualities[1] = std::move(qualities);
                changed = true;
                anyPoints = true;
            } else {
                // Nothing to show (the fragment ended meanwhile): the
                // change stays for a later update.
                m->setPreviewPendRenderDirty(true);
            }
        }
    }
    // The wait grows with the cost of the last preview, so expensive ones cannot fill the loop.
    // Example: with an interval of 300 ms, a cost of 100 ms and a factor of 5, the next one is due
    // after 500 ms; with a cost of 20 ms the interval of 300 ms decides.
    const bool pendingDue = !m_pendRequested && m->isPreviewPendRenderDirty() &&
                            now - m_lastPendingRender >= std::chrono::milliseconds(m_pendingRenderIntervalMs) &&
                            now - m_lastPendingRender >= kPendingRenderCostFactor * m_pendingRenderCost;
    const bool whole = (!m_registering.load() && m_countValidFrames.load()) ? true : (m_registeredFrames == 0);
    // The unsigned cast folds two tests into one. sinceFragment 1 to 9 gives 0 to 8, 10 gives 9,
    // and 0 wraps to a huge number, so "> 8u" holds for 0 and from 10 on. Those passes use the
    // worker, unless the whole model is wanted.
    if (!pendingDue) {
        // Nothing to send now: the dirty flag stays for a later update.
    } else if (static_cast<unsigned int>(sinceFragment - 1) > 8u && !whole) {
        // Cleared before the request, not after the result, so that a change marked while the
        // worker is busy is kept and leads to another preview.
        m->setPreviewPendRenderDirty(false);
        m->requestPendPreview();
        m_pendRequested = true;
        m_lastPendingRender = now;
    } else {
        if (static_cast<unsigned int>(sinceFragment - 1) <= 8u) {
            pending = m->getPendPreview(true);
            if (!hasPoints(pending))
                NL_WARN << "pend preview pointcloud pointer is null or point count is zero!";
        } else {
            // Reached only with whole set, since the branch above has taken the other cases. This
            // preview is made on the calling thread, so the loop waits for it.
            std::vector<int> frames;
            pending = m->getPendPreview(data.pointQualities[1], frames, whole);
        }
        m_pendingRenderCost =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - now);
        data.pointClouds[1] = pending;
        // An empty result keeps the dirty flag and the old time stamp, so a later pass tries
        // again.
        if (hasPoints(pending)) {
            changed = true;
            anyPoints = true;
            m->setPreviewPendRenderDirty(false);
            m_lastPendingRender = now;
        }
    }

    // The flag can be dropped without looking at the markers, because the fused list is fetched
    // anew on each pass right below.
    if (m->getMarkerRegistMode() == 1 && m->getMarkerModeWord() == 1 && m->isPreviewMarkRenderDirty())
        m->setPreviewMarkRenderDirty(false);

    markerLists(m->getAllFusedMarkers(), data.fusedMarkerPoints, data.fusedMarkerNormals);
    if (data.fusedMarkerPoints.empty())
        markerLists(m->getFilterMarkers(), data.filterMarkerPoints, data.filterMarkerNormals);

    // The frame registered last, placed by its pose; the manager keeps its
    // own cloud, so the record gets a copy.
    int error = 0;
    int count = 0;
    std::shared_ptr<DIZ::PointCloud> frame;
    if (m_registering.load()) {
        DIZ::Matrix4x4 pose;
        std::vector<AS::MarkerPoint> frameMarkers;
        std::shared_ptr<DIZ::PointCloud> last = m->getLastRegistedPointCloud(error, pose, frameMarkers, count, nullptr);
        // With code 5 the frame is left out of the record, and only the status posted further down
        // tells about it.
        if (last && error != 5) {
            frame = std::make_shared<DIZ::PointCloud>(*last);
            // The record gives the frame's markers in the axes its preview
            // is shown in (the depth camera's turned by the sensor rotation).
            const DIZ::Matrix4x4 turn = AS::CameraStreamParam::CalcSensorRotateMatrix(m_sensorRotate);
            // The record's pose is m_lastPose times the inverse of this turn. Applied to a turned
            // marker, the two turns cancel and the marker lands where m_lastPose puts the original
            // one. Both places must therefore use the same rotation value.
            for (AS::MarkerPoint& marker : frameMarkers)
                marker.transform(turn);
            markerLists(frameMarkers, data.frameMarkerPoints, data.frameMarkerNormals);
            // Only a frame registered without error moves the pose. One with another code is still
            // shown, but placed at the last good pose.
            if (error == 0) {
                m_lastPose = pose;
                if (m_countValidFrames.load())
                    ++m_validFrameCount;
            }
            AS::ModelProcess::Transform(*frame, m_lastPose, 1);
            changed = true;
            if (last->GetPointCount() > 0)
                anyPoints = true;
        }
    }
    data.pointClouds[2] = frame;

    // Posted before the check for changes, so a lost or recovered registration is reported even
    // when there is nothing to draw. Outside registration the code is 0.
    postRegStatus(error);
    if (m_markerRegistMode == 1)
        postMarkerHistogram(*this, data.frameMarkerPoints);

    if (!changed)
        return;
    data.pointClouds[3] = frame;
    if (m_resultPending.load() && anyPoints)
        m_resultPending = false;
    // A failed frame does not add to m_registeredFrames. That counter also steers the next pass,
    // through sinceFragment and the choice of the whole model.
    if (error != 0) {
        NL_ERROR << "[error] getLastRegState is " << error;
        postScanStatus(scancode::kStatusRegException);
    } else {
        m_registeredFrames += count;
    }
    data.regErrorCode = error;
    // The pose of those axes: a view that follows the scanner shows the
    // scan as the preview showed the frame, from the scanner's side.
    data.pose = m_lastPose * AS::CameraStreamParam::CalcSensorRotateMatrix(m_sensorRotate).AffineInverse();
    data.frameCount = m_registeredFrames;
    data.laserWeightMax = m_laserWeightMax;
    notifyObservers(data);
}

// ------------------------------------------------------------ job results

void Processor::renderFusedResult()
{
    // While the result is outstanding, each call sends a kind 5 record, with or without a cloud.
    // Only a cloud with points ends this, so the caller can simply call again until the result
    // exists.
    if (!m_resultPending.load() || !m_pSLAM)
        return;
    ScanRenderData data;
    data.kind = 5;
    std::shared_ptr<DIZ::PointCloud> cloud = m_pSLAM->getFinalPointCloud();
    if (hasPoints(cloud)) {
        data.pointClouds.push_back(cloud);
        data.pointQualities.resize(1);
        m_resultPending = false;
    }
    notifyObservers(data);
}

void Processor::renderMeshResult()
{
    if (!m_resultPending.load() || !m_pSLAM)
        return;
    ScanRenderData data;
    // The kind is the current work state instead of a fixed number, so the same code serves the
    // different states in which a mesh is shown.
    data.kind = m_workState.load();
    data.mesh = m_pSLAM->getFinalMesh();
    if (data.mesh)
        m_resultPending = false;
    {
        // The texture has its own mutex. It is held just for this copy and released before the
        // observers run, so a slow observer does not block whoever stores a new texture.
        std::lock_guard<std::mutex> lock(m_resultMutex);
        data.texture = m_meshTexture;
    }
    notifyObservers(data);
}

void Processor::renderRollback()
{
    sendPreviewUpdate(*this, 10, true);
}

void Processor::renderRemoval()
{
    if (!m_pSLAM)
        return;
    NL_INFO << "render remove scanned data!";
    sendPreviewUpdate(*this, 11, false);
    // Set only after the update has gone out. Without a manager the early return leaves it as it
    // was.
    m_removalSent = true;
}

// ------------------------------------------------------------------ notices

void Processor::postRegStatus(int errorCode)
{
    // Codes 0 and 3 both post status 0, which replaces an earlier warning. A code without a case
    // posts nothing, so the last status stands.
    switch (errorCode) {
    case 0:
    case 3:
        postScanStatus(0);
        break;
    case 5:
        postScanStatus(scancode::kStatusHoldSteady);
        break;
    case 6:
        postScanStatus(scancode::kStatusTooFewPoints);
        break;
    case 8:
        postScanStatus(scancode::kStatusTrackingLost);
        break;
    case 9:
        postScanStatus(scancode::kStatusPreprocessFailed);
        break;
    case 10:
        postScanStatus(scancode::kStatusPlane);
        break;
    case 11:
        postScanStatus(scancode::kStatusTooFewMarkers);
        break;
    default:
        break;
    }
}

void Processor::postScanStatus(std::int32_t code)
{
    // Checked before the exchange: a status raised while no callback is set must not be remembered
    // as posted, or it would be swallowed once a callback exists.
    if (!m_eventCallback)
        return;
    // Storing and comparing in one step lets only changes through. For the codes 0, 0, 5, 5, 0
    // with another code stored before, three notices go out.
    if (m_lastPostedStatus.exchange(code) == code)
        return;
    postMessage(code, 1, 1.0f);
}

// Sends without suppressing repeats, unlike postScanStatus, so each histogram reaches the callback
// even if its bins are the same as before.
void Processor::postMessage(std::int32_t code, std::int32_t value, float extra, std::vector<int> data)
{
    if (!m_eventCallback)
        return;
    notify_object notice;
    notice.code = code;
    notice.value = value;
    notice.extra = extra;
    notice.data = std::move(data);
    m_eventCallback(notice, [] {});
}

} // namespace nl
