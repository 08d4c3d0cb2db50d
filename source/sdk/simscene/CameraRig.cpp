/*
 * Describes a stereo depth camera with a colour camera beside it: builds a default rig, derives
 * the matrices that link the cameras, and checks a rig's values. The rectified depth camera is the
 * common reference, and the rectifying rotations lead between it and the raw cameras. Derived
 * matrices are computed anew on each call, so a changed field takes effect at once. They do not
 * check the rig first; that is left to isValid.
 */
#include "CameraRig.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxImageSize = 16384;

// A rigid transform may still carry a translation, so that is ruled out separately.
bool isRotation(const DIZ::Matrix4x4& m)
{
    return m.IsRigid(1e-6) && m.GetTranslation() == DIZ::Vector3();
}

} // namespace

CameraRig CameraRig::makeDefault(int depthWidth, int depthHeight, int colourWidth, int colourHeight)
{
    CameraRig rig;
    CameraIntrinsics d;
    d.width = 640;
    d.height = 400;
    d.fx = 600.0;
    d.fy = 600.0;
    d.cx = 319.5;
    d.cy = 199.5;
    // The values above hold for 640 x 400; asking for 1280 x 800 gives fx = 1200 and cx = 320 * 2
    // - 0.5 = 639.5.
    rig.depth = d.scaled(depthWidth, depthHeight);
    rig.baseline = 90.0;
    rig.leftRaw = rig.depth;
    rig.rightRaw = rig.depth;
    // Halfway along the 90 mm baseline.
    rig.projectorPosition = DIZ::Vector3(45.0, 0.0, 0.0);

    CameraIntrinsics c;
    c.width = 1280;
    c.height = 800;
    c.fx = 1100.0;
    c.fy = 1100.0;
    c.cx = 641.0;
    c.cy = 398.0;
    rig.colour = c.scaled(colourWidth, colourHeight);
    // Colour camera centre at (40, -18, 0) in depth coordinates, turned by
    // one degree about y and half a degree about x.
    const DIZ::Matrix4x4 rot = DIZ::Matrix4x4::Rotation({0, 1, 0}, kPi / 180.0) *
                               DIZ::Matrix4x4::Rotation({1, 0, 0}, 0.5 * kPi / 180.0);
    const DIZ::Vector3 centre(40.0, -18.0, 0.0);
    rig.depthToColour = rot;
    // The camera centre must map to the origin: R * centre + t = 0, hence t = -R * centre.
    rig.depthToColour.SetTranslation(-rot.TransformVector(centre));
    return rig;
}

DIZ::Matrix4x4 CameraRig::leftToRight() const
{
    // Read from right to left: raw left to rectified left, across the baseline, then back to raw
    // right. The transpose is the inverse only because isValid demands pure rotations.
    return rightRectification.Transposed() * DIZ::Matrix4x4::Translation({-baseline, 0.0, 0.0}) *
           leftRectification;
}

DIZ::Matrix4x4 CameraRig::q() const
{
    DIZ::Matrix4x4 m(0.0);
    m(0, 0) = 1.0;
    m(0, 3) = -depth.cx;
    m(1, 1) = 1.0;
    m(1, 3) = -depth.cy;
    // Applied to (u, v, disparity, 1) this gives z = fx * baseline / disparity: 600 * 90 / 54 =
    // 1000 mm.
    m(2, 3) = depth.fx;
    // Tx = -baseline; the right camera shares the principal point.
    m(3, 2) = baseline > 0.0 ? 1.0 / baseline : 0.0;
    m(3, 3) = 0.0;
    return m;
}

DIZ::Matrix4x4 CameraRig::leftProjection() const
{
    DIZ::Matrix4x4 m;
    m(0, 0) = depth.fx;
    m(0, 2) = depth.cx;
    m(1, 1) = depth.fy;
    m(1, 2) = depth.cy;
    m(2, 2) = 1.0;
    m(2, 3) = 0.0;
    return m;
}

DIZ::Matrix4x4 CameraRig::rightProjection() const
{
    DIZ::Matrix4x4 m = leftProjection();
    // After division by z this shifts u by the disparity: -600 * 90 / 1000 = -54 pixels at one
    // metre.
    m(0, 3) = -depth.fx * baseline;
    return m;
}

DIZ::Matrix4x4 CameraRig::rightPose(const DIZ::Matrix4x4& depthPose) const
{
    return depthPose * DIZ::Matrix4x4::Translation({baseline, 0.0, 0.0});
}

DIZ::Matrix4x4 CameraRig::colourPose(const DIZ::Matrix4x4& depthPose) const
{
    // Poses map camera to world coordinates, so depthToColour is inverted to go from colour to
    // depth first.
    return depthPose * depthToColour.AffineInverse();
}

bool CameraRig::isValid(std::string* why) const
{
    auto fail = [why](const char* text) {
        if (why) {
            *why = text;
        }
        return false;
    };
    for (const CameraIntrinsics* k : {&depth, &leftRaw, &rightRaw, &colour}) {
        if (!k->isValid() || !std::isfinite(k->fx) || !std::isfinite(k->fy) || !std::isfinite(k->cx) ||
            !std::isfinite(k->cy)) {
            return fail("camera intrinsics invalid (size or focal length not positive)");
        }
        if (k->width > kMaxImageSize || k->height > kMaxImageSize) {
            return fail("image larger than 16384 pixels");
        }
    }
    if (!depth.distortion.isZero()) {
        return fail("the depth camera is rectified and has no distortion");
    }
    // The negated comparison also catches NaN; infinity needs the second test.
    if (!(baseline > 0.0) || !std::isfinite(baseline)) {
        return fail("baseline not positive");
    }
    if (!(depthScale > 0.0) || !std::isfinite(depthScale)) {
        return fail("depth scale not positive");
    }
    if (!isRotation(leftRectification) || !isRotation(rightRectification)) {
        return fail("rectification is not a rotation");
    }
    if (!depthToColour.IsAffine() || !depthToColour.IsRigid(1e-6)) {
        return fail("depth-to-colour transform is not rigid");
    }
    return true;
}

} // namespace sim
