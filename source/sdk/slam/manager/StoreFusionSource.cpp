/*
 * Reads stored frames one at a time and hands each on either as a 16-bit depth image or as a point
 * cloud. The frame list and the camera map are copied once at construction, while a frame's info,
 * points and colours are read from the store on each frame() call, so the store must outlive this
 * object. frame() parses the frame into out.cloud first, then decides from the cloud's grid and
 * the camera whether to turn it back into a depth image.
 */
#include "StoreFusionSource.h"

#include "FrameStore.h"
#include "FusionFrame.h"
#include "GlobalFusion.h"

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <cstring>

namespace AS {
namespace SLAM {

StoreFusionSource::StoreFusionSource(const FrameStore& store, bool withColour, const std::atomic<bool>* abortFlag,
                                     GlobalFusion* fusion)
    : m_store(store), m_withColour(withColour), m_abort(abortFlag), m_fusion(fusion)
{
    m_store.getFrameIndices(m_frames, true, true);
    m_cameras = m_store.getCameraParamsMap();
}

bool StoreFusionSource::frame(int i, FusionFrame& out)
{
    // Checked at the start of each read, so an abort set during a read takes effect at the next
    // one.
    if (m_abort && m_abort->load()) {
        if (m_fusion)
            m_fusion->abort();
        return false;
    }
    if (i < 0 || i >= count())
        return false;
    const FrameIndex& idx = m_frames[static_cast<std::size_t>(i)];
    StoredFrameInfo info;
    if (!m_store.getFrameInfo(idx.mFusionId, idx.mFrameId, info))
        return false;
    const auto cam = m_cameras.find(info.cameraIndex);

    // One parse gives a depth frame's depth and the colours its colour
    // image gives its pixels (a point frame's points with their colours);
    // its normals are not needed.
    out.clear();
    DIZ::Matrix4x4 pose;
    if (!m_store.getFramePoints(idx.mFusionId, idx.mFrameId, m_withColour, out.cloud, pose))
        return false;
    out.pose = pose;
    // The cloud's grid must match the depth image's size exactly, because point k is written to
    // depth pixel k below. The scale must be positive as z is divided by it. A frame that fails
    // any of these tests, such as one whose camera is unknown, is handed on as points.
    const bool depthFrame = cam != m_cameras.end() && cam->second.hasPL() && out.cloud.HasGrid() &&
                            out.cloud.GetGridWidth() == cam->second.getPL().width &&
                            out.cloud.GetGridHeight() == cam->second.getPL().height && info.depthScale > 0.0f;
    if (!depthFrame) {
        out.isPointFrame = true;
        return true;
    }

    // Depth image back from the parsed cloud.
    const CameraParams& cp = cam->second;
    const int n = out.cloud.GetPointCount();
    out.isPointFrame = false;
    out.depthScale = info.depthScale;
    out.depthIntrinsics = cp.getPL();
    out.depth.assign(static_cast<std::size_t>(n), 0);
    const std::vector<float>& z = *out.cloud.GetCoordZList();
    for (int k = 0; k < n; ++k) {
        if (!out.cloud.IsPointValid(k))
            continue;
        // Rounded, not cut off: with a scale of 0.001, a z of 0.8 may come out as 799.99999 and
        // has to give 800. Results outside 1 to 65535 do not fit a valid depth pixel and leave it
        // at 0.
        const double v = std::round(static_cast<double>(z[static_cast<std::size_t>(k)]) / info.depthScale);
        if (v > 0.0 && v <= 65535.0)
            out.depth[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(v);
    }
    if (m_withColour && out.cloud.HasColor()) {
        // Swapped instead of copied, as the cloud is cleared at the end anyway.
        out.depthColours.swap(*out.cloud.GetColorList());
    } else if (m_withColour && cp.hasPRGB()) {
        // A colour image the parse does not sample (larger than it takes):
        // the fusion samples it.
        cv::Mat rgb;
        // Without a usable image the frame still succeeds, just without colour.
        if (m_store.getFrameRGB(idx.mFusionId, idx.mFrameId, rgb, false) && !rgb.empty() && rgb.type() == CV_8UC3) {
            out.colourWidth = rgb.cols;
            out.colourHeight = rgb.rows;
            out.colourChannels = 3;
            out.colour.resize(static_cast<std::size_t>(rgb.cols) * rgb.rows * 3);
            // Copied row by row because a cv::Mat may pad its rows, while out.colour is tightly
            // packed.
            for (int r = 0; r < rgb.rows; ++r)
                std::memcpy(out.colour.data() + static_cast<std::size_t>(r) * rgb.cols * 3, rgb.ptr(r),
                            static_cast<std::size_t>(rgb.cols) * 3);
            out.colourIntrinsics = cp.getPRGB();
            out.depthToColour = cp.getRT();
        }
    }
    out.cloud.Clear();
    return true;
}

} // namespace SLAM
} // namespace AS
