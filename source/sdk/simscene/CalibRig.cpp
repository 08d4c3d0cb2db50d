#include "CalibRig.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kRigDeg = 3.14159265358979323846 / 180.0;

DIZ::Matrix4x4 rotXYZ(double xDeg, double yDeg, double zDeg)
{
    return DIZ::Matrix4x4::Rotation({0, 1, 0}, yDeg * kRigDeg) * DIZ::Matrix4x4::Rotation({1, 0, 0}, xDeg * kRigDeg) *
           DIZ::Matrix4x4::Rotation({0, 0, 1}, zDeg * kRigDeg);
}

CameraIntrinsics intrinsics(int w, int h, double fx, double fy, double cx, double cy, LensDistortion d)
{
    CameraIntrinsics k;
    k.width = w;
    k.height = h;
    k.fx = fx;
    k.fy = fy;
    k.cx = cx;
    k.cy = cy;
    k.distortion = d;
    return k;
}

LensDistortion distortion(double k1, double k2, double p1, double p2, double k3)
{
    LensDistortion d;
    d.k1 = k1;
    d.k2 = k2;
    d.p1 = p1;
    d.p2 = p2;
    d.k3 = k3;
    return d;
}

} // namespace

DIZ::Matrix4x4 calibLeftToColour(const CameraRig& rig)
{
    return rig.depthToColour * rig.leftRectification;
}

DIZ::Matrix4x4 calibLeftToRight(const CameraRig& rig)
{
    return rig.leftToRight();
}

CalibScanner makeType16Scanner()
{
    CalibScanner s;
    CameraRig& rig = s.rig;
    constexpr int w = 1600;
    constexpr int h = 1200;
    rig.depth = intrinsics(w, h, 1480.0, 1480.0, 799.5, 599.5, {});
    rig.baseline = kType16Baseline;
    rig.leftRaw = intrinsics(w, h, 1502.3, 1500.8, 803.6, 596.2, distortion(-0.072, 0.094, 0.0006, -0.0004, 0.0));
    rig.rightRaw =
        intrinsics(w, h, 1497.1, 1496.2, 795.8, 603.4, distortion(-0.068, 0.087, -0.0003, 0.0005, 0.0));
    // Rectified = R raw. The raw left camera looks about a degree to the
    // right of the rectified axis, the right one about a degree to the left.
    rig.leftRectification = rotXYZ(0.25, 1.0, -0.15);
    rig.rightRectification = rotXYZ(0.35, -0.9, 0.2);
    rig.colour = intrinsics(w, h, 1381.5, 1380.2, 808.3, 590.7, distortion(-0.085, 0.118, 0.0004, 0.0002, 0.0));
    // Colour camera centre 40 mm right of and 22 mm above the raw left
    // camera, turned by -0.6 degrees about y, 0.4 about x, 0.3 about z.
    const DIZ::Matrix4x4 rot = rotXYZ(0.4, -0.6, 0.3);
    DIZ::Matrix4x4 leftToColour = rot;
    leftToColour.SetTranslation(-rot.TransformVector({40.0, -22.0, 1.5}));
    rig.depthToColour = leftToColour * rig.leftRectification.Transposed();
    const DIZ::Vector3 emitter(40.0, 12.0, 0.0);
    rig.projectorPosition = rig.leftRectification.TransformPoint(emitter);
    rig.depthScale = 0.1;
    rig.calibrationTime = "20261201090000";

    // Laser planes: each contains the emitter and the line direction a of
    // its family; plane i is turned (i - 3) * 5 degrees about a from the
    // plane that also holds the ray towards the middle of the stereo pair's
    // common view at 250 mm (both cameras see every line). The line
    // directions are chosen so that the planes of every family are numbered
    // left to right in the images.
    const DIZ::Vector3 aim = (DIZ::Vector3(0.5 * kType16Baseline, 0.0, 250.0) - emitter).Normalized();
    const double lineAngles[kLaserDirections] = {45.0, 135.0, 90.0};
    for (int d = 0; d < kLaserDirections; ++d) {
        const DIZ::Vector3 a(std::cos(lineAngles[d] * kRigDeg), std::sin(lineAngles[d] * kRigDeg), 0.0);
        auto& planes = s.laserPlanes[std::size_t(d)];
        planes.clear();
        for (int i = 0; i < kLaserPlanesPerDirection; ++i) {
            const DIZ::Vector3 v = DIZ::Matrix4x4::Rotation(a, (i - 3) * 5.0 * kRigDeg).TransformVector(aim);
            LaserPlane p;
            p.normal = a.Cross(v).Normalized();
            p.offset = -p.normal.Dot(emitter);
            planes.push_back(p);
        }
    }
    return s;
}

CalibScanner scaleCalibScanner(const CalibScanner& scanner, int width, int height)
{
    CalibScanner s = scanner;
    const CameraIntrinsics& left = scanner.rig.leftRaw;
    if (width == left.width && height == left.height) {
        return s;
    }
    const double sx = left.width > 0 ? double(width) / left.width : 1.0;
    const double sy = left.height > 0 ? double(height) / left.height : 1.0;
    for (CameraIntrinsics* k : {&s.rig.depth, &s.rig.leftRaw, &s.rig.rightRaw, &s.rig.colour}) {
        *k = k->scaled(int(std::lround(k->width * sx)), int(std::lround(k->height * sy)));
    }
    return s;
}

CalibScanner perturbScanner(const CalibScanner& scanner, const ScannerPerturbation& change)
{
    CalibScanner s = scanner;
    // X_right' = Rx(turn) X_right: R2' = R2 Rx(turn)^T keeps rectified =
    // R2' raw'.
    s.rig.rightRectification =
        s.rig.rightRectification * DIZ::Matrix4x4::Rotation({1, 0, 0}, change.rightTurnDegrees * kRigDeg).Transposed();
    s.rig.rightRaw.fx *= change.rightFocalScale;
    s.rig.rightRaw.fy *= change.rightFocalScale;
    s.rig.baseline *= change.baselineScale;
    for (auto& planes : s.laserPlanes) {
        for (LaserPlane& p : planes) {
            p.offset -= change.laserShift;
        }
    }
    return s;
}

LaserPlane transformPlane(const LaserPlane& plane, const DIZ::Matrix4x4& leftToOther)
{
    // A point X_left on the plane is M^-1 X_other.
    LaserPlane out;
    out.normal = leftToOther.TransformVector(plane.normal);
    const DIZ::Vector3 onPlane = plane.normal * (-plane.offset);
    out.offset = -out.normal.Dot(leftToOther.TransformPoint(onPlane));
    return out;
}

} // namespace sim
