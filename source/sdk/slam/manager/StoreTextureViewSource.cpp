/*
 * Offers stored frames as camera views for texturing, each with its colour image, intrinsics and
 * world-to-camera transform. The constructor picks the frames once, and view() then reads the
 * chosen frame's data from the store on every call, so the store must outlive this object.
 */
#include "StoreTextureViewSource.h"

#include "FrameStore.h"

#include <opencv2/core/mat.hpp>

namespace AS {
namespace SLAM {

namespace {

Eigen::Matrix4d toEigen(const DIZ::Matrix4x4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

} // namespace

StoreTextureViewSource::StoreTextureViewSource(const FrameStore& store) : m_store(store)
{
    std::vector<FrameIndex> all;
    m_store.getFrameIndices(all, true, true);
    std::vector<FrameIndex> usable;
    for (const FrameIndex& f : all) {
        StoredFrameInfo info;
        if (!m_store.getFrameInfo(f.mFusionId, f.mFrameId, info))
            continue;
        usable.push_back(f);
        if (info.keyFrame)
            m_frames.push_back(f);
    }
    // Key frames are preferred: of 40 readable frames with 3 key frames only those 3 become views,
    // with no key frame all 40 do.
    if (m_frames.empty())
        m_frames = usable;
}

bool StoreTextureViewSource::view(int i, TextureView& out) const
{
    if (i < 0 || i >= count())
        return false;
    const FrameIndex& f = m_frames[static_cast<std::size_t>(i)];
    StoredFrameInfo info;
    if (!m_store.getFrameInfo(f.mFusionId, f.mFrameId, info))
        return false;
    const std::map<int, CameraParams> cameras = m_store.getCameraParamsMap();
    const auto cam = cameras.find(info.cameraIndex);
    if (cam == cameras.end() || !cam->second.hasPRGB())
        return false;
    cv::Mat rgb;
    if (!m_store.getFrameRGB(f.mFusionId, f.mFrameId, rgb, false) || rgb.empty())
        return false;
    // A pose that cannot be inverted gives no view. Output is written only after this last check,
    // so a false return leaves out unchanged.
    bool ok = false;
    const DIZ::Matrix4x4 inv = info.pose.AffineInverse(&ok);
    if (!ok)
        return false;
    out.image = rgb;
    out.intrinsics = cam->second.getPRGB();
    // Applied from right to left: the inverse pose takes a world point into the depth camera, then
    // RT takes it into the colour camera that the image and intrinsics belong to.
    out.worldToCamera = cam->second.getRT().matrix() * toEigen(inv);
    return true;
}

} // namespace SLAM
} // namespace AS
