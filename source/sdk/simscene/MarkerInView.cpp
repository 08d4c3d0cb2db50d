/*
 * Paints round markers over an image that has already been rendered, using the view's z-buffer to
 * leave out covered pixels. markerInView first moves a marker into camera coordinates, and
 * drawMarker then bounds its outline on the image and intersects pixel rays with the marker's
 * plane. The distance of each hit from the centre decides between disc, ring and untouched
 * background.
 */
#include "MarkerInView.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Depth of the marker's plane along the ray through (u, v).
double planeDepth(const ViewContext& v, const MarkerInView& m, double u, double r)
{
    // The ray direction has z = 1, so the returned ray parameter is itself the depth. A ray
    // parallel to the plane yields -1, which callers reject together with hits behind the camera.
    const DIZ::Vector3 d((u - v.cx) / v.fx, (r - v.cy) / v.fy, 1.0);
    const double denom = m.normal.Dot(d);
    if (denom == 0.0) {
        return -1.0;
    }
    return m.normal.Dot(m.centre) / denom;
}

} // namespace

MarkerInView markerInView(const Marker& m, const DIZ::Matrix4x4& sceneToCamera)
{
    MarkerInView out;
    out.centre = sceneToCamera.TransformPoint(m.position);
    out.normal = sceneToCamera.TransformVector(m.normal).Normalized();
    const double dist = out.centre.Length();
    // The value is 1 for a marker facing the camera, 0 edge-on and negative from behind: centre
    // (0, 0, 500) with normal (0, 0, -1) gives 500 / 500 = 1. A marker at the camera itself gets
    // 0, so drawMarker skips it.
    out.cosView = dist > 0.0 ? -out.normal.Dot(out.centre) / dist : 0.0;
    return out;
}

bool hiddenAt(const ViewContext& v, int x, int y, double depth, double tolerance)
{
    // The pixel must lie inside the raster, as no bounds are checked here. An inverse depth of 0
    // means that no surface was drawn, so nothing hides the point.
    const float w = v.raster->inverseDepth()[std::size_t(y) * v.raster->width() + x];
    return w > 0.0f && 1.0 / w < depth - tolerance;
}

void drawMarker(const ViewContext& v, const Marker& marker, const MarkerInView& m, const std::uint8_t* bright,
                const std::uint8_t* dark, Image<std::uint8_t>& img)
{
    if (m.cosView <= 0.05 || m.centre.z <= Rasterizer::kClipNear) {
        return;
    }
    const double ring = marker.radius * std::max(1.0, marker.ringScale);
    // The helper axis is one the normal is not nearly parallel to, so the cross product cannot
    // vanish. Together a and b span the marker's plane.
    DIZ::Vector3 a = (std::fabs(m.normal.x) < 0.9 ? DIZ::Vector3(1, 0, 0) : DIZ::Vector3(0, 1, 0)).Cross(m.normal);
    a.Normalize();
    const DIZ::Vector3 b = m.normal.Cross(a);
    double minU = 1e30, maxU = -1e30, minV = 1e30, maxV = -1e30;
    for (int k = 0; k < 32; ++k) {
        const double ang = 2.0 * kPi * k / 32.0;
        // The 2 percent margin makes the 32-sided outline enclose the true circle, because its
        // sides come as near as 1.02 * cos(pi / 32) = 1.015 ring radii.
        const DIZ::Vector3 q = m.centre + (a * std::cos(ang) + b * std::sin(ang)) * (ring * 1.02);
        if (q.z <= Rasterizer::kClipNear) {
            return;
        }
        const double u = v.fx * q.x / q.z + v.cx;
        const double r = v.fy * q.y / q.z + v.cy;
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, r);
        maxV = std::max(maxV, r);
    }
    if (maxU < -1.0 || maxV < -1.0 || minU > img.width || minV > img.height) {
        return;
    }
    // Limits are applied before the conversion to int, since a marker close to the camera can
    // project far beyond the int range.
    const int x0 = std::max(0, int(std::floor(std::max(minU, -1.0))) - 1);
    const int x1 = std::min(img.width - 1, int(std::ceil(std::min(maxU, double(img.width)))) + 1);
    const int y0 = std::max(0, int(std::floor(std::max(minV, -1.0))) - 1);
    const int y1 = std::min(img.height - 1, int(std::ceil(std::min(maxV, double(img.height)))) + 1);
    const double r2 = marker.radius * marker.radius;
    const double ring2 = ring * ring;
    // With the default marker this is 2.5 * 1.6 = 4 mm, so the surface around the marker may bulge
    // that far in front of its plane without hiding it.
    const double tolerance = ring;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double zc = planeDepth(v, m, x, y);
            if (!(zc > 0.0) || hiddenAt(v, x, y, zc, tolerance)) {
                continue;
            }
            // Far from both circles, the pixel centre decides for the whole
            // pixel; near them, 4 x 4 samples give the coverage.
            const DIZ::Vector3 qc((x - v.cx) / v.fx * zc, (y - v.cy) / v.fy * zc, zc);
            const double dc = (qc - m.centre).Length();
            // This is the reach of a pixel on the tilted plane, slightly over half its diagonal.
            // At depth 500 with focal length 500 and cosView 0.5 it is 1.5 mm.
            const double footprint = 0.75 * zc / std::min(v.fx, v.fy) / std::max(m.cosView, 0.1);
            int inDisc = 0, inRing = 0;
            const bool sample = std::fabs(dc - marker.radius) <= footprint || std::fabs(dc - ring) <= footprint;
            if (!sample) {
                if (dc < marker.radius) {
                    inDisc = 16;
                } else if (dc < ring) {
                    inRing = 16;
                } else {
                    continue;
                }
            }
            for (int sy = 0; sample && sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Pixel centres lie at whole coordinates, so the samples sit at -0.375,
                    // -0.125, 0.125 and 0.375 around them.
                    const double u = x - 0.375 + 0.25 * sx;
                    const double r = y - 0.375 + 0.25 * sy;
                    const double t = planeDepth(v, m, u, r);
                    if (!(t > 0.0)) {
                        continue;
                    }
                    const DIZ::Vector3 q((u - v.cx) / v.fx * t, (r - v.cy) / v.fy * t, t);
                    const double d2 = (q - m.centre).LengthSquared();
                    if (d2 <= r2) {
                        ++inDisc;
                    } else if (d2 <= ring2) {
                        ++inRing;
                    }
                }
            }
            if (inDisc + inRing == 0) {
                continue;
            }
            const int rest = 16 - inDisc - inRing;
            for (int c = 0; c < img.channels; ++c) {
                std::uint8_t& px = img.at(x, y, c);
                // Adding 8 rounds to nearest. With 8 disc samples of 200 over a background of 100,
                // the result is (1600 + 800 + 8) / 16 = 150.
                px = std::uint8_t((inDisc * bright[c] + inRing * dark[c] + rest * px + 8) / 16);
            }
        }
    }
}

} // namespace detail
} // namespace sim
