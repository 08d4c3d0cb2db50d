/*
 * Turns a 16-bit depth image into a point cloud laid out as a grid, coloured from a separate image
 * when one is usable. After the input checks, rows run in parallel: each sampled pixel is scaled,
 * checked against the depth limits, back-projected, optionally rotated and clipped, and written to
 * its own slot. Rejected pixels keep their slot with invalid coordinates, so a grid position still
 * tells the image position. The colour sampler is set up before the loop and only read inside it.
 */
#include "AiLookUtils.h"

#include "FrameFileConversion.h"

#include "Matrix4x4.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <cmath>

namespace AS {

namespace {

// Projects a point of the depth camera into the colour image and takes the nearest pixel. The
// image is borrowed through data and must stay alive while sampling.
struct ColourSampler
{
    bool on = false;
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
    double r[9] = {};
    double t[3] = {};
    double fx = 0, fy = 0, cx = 0, cy = 0;
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0, k3 = 0;

    // Unusable input leaves on false, and the cloud is then built without colour instead of
    // failing. on is set last, once the other fields are filled.
    void init(const DepthReconstructTextureParam& tp)
    {
        if (tp.enabled == 0 || tp.data == nullptr || tp.width <= 0 || tp.height <= 0)
            return;
        if (tp.channels != 3 && tp.channels != 4)
            return;
        if (tp.width > tp.maxSide || tp.height > tp.maxSide)
            return;
        // Multiplied in 64 bits so that large sides do not wrap; 640 x 480 with 3 channels needs
        // 921600 bytes.
        const std::uint64_t need = static_cast<std::uint64_t>(tp.width) * static_cast<std::uint64_t>(tp.height) *
                                   static_cast<std::uint64_t>(tp.channels);
        if (need > tp.dataSize)
            return;
        const auto& K = tp.prgb.K;
        if (!(K(0, 0) > 0.0) || !(K(1, 1) > 0.0))
            return;
        double sx = 1.0, sy = 1.0;
        if (tp.prgb.width > 0 && tp.prgb.height > 0) {
            // Intrinsics given for another image size are rescaled: from 1280 to 640 wide, sx is
            // 0.5 and a cx of 639.5 becomes 640 * 0.5 - 0.5 = 319.5.
            sx = static_cast<double>(tp.width) / tp.prgb.width;
            sy = static_cast<double>(tp.height) / tp.prgb.height;
        }
        fx = K(0, 0) * sx;
        fy = K(1, 1) * sy;
        // Pixel centres at whole coordinates: the image edge (-0.5) scales.
        cx = (K(0, 2) + 0.5) * sx - 0.5;
        cy = (K(1, 2) + 0.5) * sy - 0.5;
        // The tangential terms sit between the second and third radial ones, the order OpenCV
        // uses.
        k1 = tp.prgb.D(0);
        k2 = tp.prgb.D(1);
        p1 = tp.prgb.D(2);
        p2 = tp.prgb.D(3);
        k3 = tp.prgb.D(4);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                r[3 * i + j] = tp.rt.R(i, j);
            t[i] = tp.rt.T(i);
        }
        data = tp.data;
        width = tp.width;
        height = tp.height;
        channels = tp.channels;
        on = true;
    }

    // Expects the point before any sensor rotation. A point that is not in front of the colour
    // camera, or that lands outside its image, gets a default colour.
    DIZ::Color4 sample(double x, double y, double z) const
    {
        const double X = r[0] * x + r[1] * y + r[2] * z + t[0];
        const double Y = r[3] * x + r[4] * y + r[5] * z + t[1];
        const double Z = r[6] * x + r[7] * y + r[8] * z + t[2];
        if (!(Z > 0.0))
            return DIZ::Color4();
        const double xn = X / Z, yn = Y / Z;
        const double r2 = xn * xn + yn * yn;
        const double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
        const double xd = xn * radial + 2.0 * p1 * xn * yn + p2 * (r2 + 2.0 * xn * xn);
        const double yd = yn * radial + p1 * (r2 + 2.0 * yn * yn) + 2.0 * p2 * xn * yn;
        const double u = fx * xd + cx, v = fy * yd + cy;
        // Column 0 covers -0.5 to 0.5, so a width of 640 ends at 639.5. Written this way the test
        // also rejects NaN, and it must come before lround so that only values near the image are
        // converted.
        if (!(u > -0.5 && v > -0.5 && u < width - 0.5 && v < height - 0.5))
            return DIZ::Color4();
        const int c = static_cast<int>(std::lround(u)), row = static_cast<int>(std::lround(v));
        if (c < 0 || row < 0 || c >= width || row >= height)
            return DIZ::Color4();
        const std::uint8_t* px = data + (static_cast<std::size_t>(row) * width + c) * channels;
        return DIZ::Color4(px[0], px[1], px[2]);
    }
};

} // namespace

std::unique_ptr<DIZ::PointCloud> AiLookUtils::ParsePointCloud(const std::uint16_t* depth,
                                                              const CameraParams::Intrinsics* pl, float depthScale,
                                                              const DepthReconstructExtraParam& extra,
                                                              const DepthReconstructTextureParam& texture)
{
    auto cloud = std::make_unique<DIZ::PointCloud>(false, false, false, true);
    if (!ParsePointCloud(depth, pl, depthScale, extra, texture, *cloud))
        return nullptr;
    return cloud;
}

// The checks that return false all come before the first change to out, so a rejected call leaves
// a reused cloud as it was.
bool AiLookUtils::ParsePointCloud(const std::uint16_t* depth, const CameraParams::Intrinsics* pl, float depthScale,
                                  const DepthReconstructExtraParam& extra, const DepthReconstructTextureParam& texture,
                                  DIZ::PointCloud& out)
{
    if (depth == nullptr || pl == nullptr || pl->width == 0 || pl->height == 0)
        return false;
    if (!(depthScale > 0.0f) || !std::isfinite(depthScale))
        return false;
    const double fx = pl->K(0, 0), fy = pl->K(1, 1), cx = pl->K(0, 2), cy = pl->K(1, 2);
    if (!(fx > 0.0) || !(fy > 0.0) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;

    const int width = pl->width, height = pl->height;
    const int su = extra.strideU < 1 ? 1 : extra.strideU;
    const int sv = extra.strideV < 1 ? 1 : extra.strideV;
    // Rounded up so that a partial last stride still gets a sample: width 640 at stride 3 gives
    // 214 columns, the last at u = 639.
    const int gw = (width + su - 1) / su, gh = (height + sv - 1) / sv;
    // The point count is passed to Resize as an int product, which must not overflow.
    if (static_cast<long long>(gw) * gh > 0x7fffffffLL)
        return false;

    ColourSampler colour;
    colour.init(texture);

    DIZ::PointCloud* cloud = &out;
    cloud->SetHasGrey(false);
    cloud->SetHasColor(colour.on);
    // Sized here (a no-op for a reused cloud of this size); the loop below
    // writes every coordinate (invalid ones as NaN) on the worker threads.
    cloud->Resize(gw * gh);
    cloud->SetGridSize(gw, gh);
    constexpr float invalid = DIZ::PointCloud::kInvalidCoord;

    const bool rotate = extra.sensorRotate >= 1 && extra.sensorRotate <= 5;
    const DIZ::Matrix4x4 rot = FrameFileConversion::SensorRotateMatrix(extra.sensorRotate);
    double plane[4] = {extra.clipPlane[0], extra.clipPlane[1], extra.clipPlane[2], extra.clipPlane[3]};
    const double planeNorm = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // A zero or non-finite normal defines no plane, so clipping is skipped and the cloud is still
    // built.
    const bool clip = extra.clipPlaneOn != 0 && planeNorm > 0.0 && std::isfinite(planeNorm) &&
                      std::isfinite(plane[3]);
    if (clip) {
        // Dividing all four terms makes the plane value a signed distance that compares with
        // clipDistance: (0, 0, 2, -600) becomes (0, 0, 1, -300).
        for (double& p : plane)
            p /= planeNorm;
    }

    float* xs = cloud->GetCoordXList()->data();
    float* ys = cloud->GetCoordYList()->data();
    float* zs = cloud->GetCoordZList()->data();
    DIZ::Color4* cs = colour.on ? cloud->GetColorList()->data() : nullptr;

    DIZ::ParallelFor(
        0, gh,
        [&](int first, int last) {
            for (int gr = first; gr < last; ++gr) {
                const int v = gr * sv;
                const std::uint16_t* row = depth + static_cast<std::size_t>(v) * width;
                for (int gc = 0; gc < gw; ++gc) {
                    const int u = gc * su;
                    const std::size_t i = static_cast<std::size_t>(gr) * gw + gc;
                    const std::uint16_t d = row[u];
                    // Limits compare in float, the precision they are given in.
                    const float zf = static_cast<float>(d) * depthScale;
                    // Depths equal to a limit are kept. A raw 0 is dropped even when depthNear
                    // would admit it.
                    if (d == 0 || zf < extra.depthNear || zf > extra.depthFar) {
                        xs[i] = ys[i] = zs[i] = invalid;
                        continue;
                    }
                    const double z = zf;
                    // Pinhole back-projection: with fx = 500, cx = 320, u = 420 and z = 400, x is
                    // 100 * 400 / 500 = 80.
                    const double x = (u - cx) * z / fx;
                    const double y = (v - cy) * z / fy;
                    DIZ::Vector3 p(x, y, z);
                    if (rotate)
                        p = rot.TransformPoint(p);
                    // Tested after the rotation, so the plane is taken in the rotated frame; a
                    // point exactly at clipDistance stays.
                    if (clip && plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < extra.clipDistance) {
                        xs[i] = ys[i] = zs[i] = invalid;
                        continue;
                    }
                    xs[i] = static_cast<float>(p.x);
                    ys[i] = static_cast<float>(p.y);
                    zs[i] = static_cast<float>(p.z);
                    // Uses the unrotated x, y, z, since the texture's transform starts at the
                    // depth camera; passing p would misplace colours under a sensor rotation.
                    // Rejected points never get here, so a colour counts only where the
                    // coordinates are valid.
                    if (cs)
                        cs[i] = colour.sample(x, y, z);
                }
            }
        },
        8);
    return true;
}

} // namespace AS
