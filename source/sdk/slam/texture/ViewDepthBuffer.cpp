/*
 * Decides, for one camera view, whether a surface point is hidden and which colour the image shows
 * there. setView takes over the image and camera, render draws the mesh into a reduced depth
 * buffer, and then visible and sample answer for points given in camera coordinates. The buffer's
 * size comes from setView, so render has to follow each new view before visible is asked. Depth is
 * drawn and looked up without lens distortion, while sample applies the distortion because the
 * image still contains it.
 */
#include "ViewDepthBuffer.h"

#include "ParallelFor.h"
#include "ThreadCount.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AS {
namespace SLAM {

namespace {
// Smallest camera z that is projected; it keeps the divisions by z away from zero and from points
// behind the camera.
constexpr double kNear = 1.0;
constexpr int kMaxBufferSide = 1024;
} // namespace

bool ViewDepthBuffer::setView(const TextureView& view)
{
    const cv::Mat& img = view.image;
    // At least two rows and columns are required because sample blends 2 x 2 neighbouring pixels.
    if (img.empty() || img.depth() != CV_8U || img.rows <= 1 || img.cols <= 1) {
        return false;
    }
    switch (img.channels()) {
    case 1:
        cv::cvtColor(img, m_image, cv::COLOR_GRAY2RGB);
        break;
    case 3:
        // A continuous image is shared, not copied, so its pixels must stay unchanged while this
        // view is in use.
        m_image = img.isContinuous() ? img : img.clone();
        break;
    case 4:
        cv::cvtColor(img, m_image, cv::COLOR_RGBA2RGB);
        break;
    default:
        return false;
    }
    const auto& in = view.intrinsics;
    const Eigen::Matrix3d& K = in.K;
    // Written as !(x > 0) so that a focal length which is zero, negative or NaN is refused alike.
    if (!K.allFinite() || !in.D.allFinite() || !view.worldToCamera.allFinite() || !(K(0, 0) > 0.0) ||
        !(K(1, 1) > 0.0)) {
        return false;
    }
    const double sx = in.width > 0 ? double(img.cols) / in.width : 1.0;
    const double sy = in.height > 0 ? double(img.rows) / in.height : 1.0;
    m_fx = K(0, 0) * sx;
    m_fy = K(1, 1) * sy;
    // Pixel centres lie at whole numbers, so the half pixel is added before scaling and taken off
    // afterwards. With cx = 319.5 and an image twice as wide as the intrinsics say, this gives 320
    // * 2 - 0.5 = 639.5, again the middle.
    m_cx = (K(0, 2) + 0.5) * sx - 0.5;
    m_cy = (K(1, 2) + 0.5) * sy - 0.5;
    m_k1 = in.D(0);
    m_k2 = in.D(1);
    m_p1 = in.D(2);
    m_p2 = in.D(3);
    m_k3 = in.D(4);
    m_r = view.worldToCamera.topLeftCorner<3, 3>();
    m_t = view.worldToCamera.topRightCorner<3, 1>();
    // Camera position in mesh coordinates; the transpose serves as the inverse only because the
    // transform is rigid.
    m_centre = -m_r.transpose() * m_t;
    // Shrinks the longer side to the limit but never enlarges: 1920 x 1080 gives a buffer of 1024
    // x 576, while 640 x 480 stays as it is.
    m_scale = std::min(1.0, double(kMaxBufferSide) / std::max(img.cols, img.rows));
    m_bw = std::max(1, int(std::lround(img.cols * m_scale)));
    m_bh = std::max(1, int(std::lround(img.rows * m_scale)));
    return true;
}

void ViewDepthBuffer::render(const std::vector<DIZ::Vector3f>& vertices, const std::vector<DIZ::Triangle>& triangles,
                             int threads)
{
    // Infinity marks a cell where nothing was drawn, so the first surface to reach it is nearer.
    m_depth.assign(static_cast<std::size_t>(m_bw) * m_bh, std::numeric_limits<float>::infinity());
    const int n = static_cast<int>(vertices.size());
    // Per vertex: buffer x, y and camera z (z < kNear: unusable).
    std::vector<float> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n)), pz(static_cast<std::size_t>(n));
    const double s = m_scale;
    DIZ::ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const DIZ::Vector3f& v = vertices[static_cast<std::size_t>(i)];
            const Eigen::Vector3d c = toCamera(Eigen::Vector3d(v.x, v.y, v.z));
            pz[static_cast<std::size_t>(i)] = static_cast<float>(c.z());
            // A vertex that is too near gets no buffer position; the z stored above makes the loop
            // below skip its triangles.
            if (c.z() >= kNear) {
                px[static_cast<std::size_t>(i)] = static_cast<float>((m_fx * c.x() / c.z() + m_cx + 0.5) * s - 0.5);
                py[static_cast<std::size_t>(i)] = static_cast<float>((m_fy * c.y() / c.z() + m_cy + 0.5) * s - 0.5);
            }
        }
    }, 4096, threads);

    const int bandRows = 32;
    const int bands = (m_bh + bandRows - 1) / bandRows;
    const int w = m_bw, h = m_bh;
    // Each band goes through all triangles but writes only its own rows, so threads never touch
    // the same cell and no lock is needed. A buffer of 576 rows makes 18 bands.
    DIZ::ParallelFor(0, bands, [&](int firstBand, int lastBand) {
        const int y0 = firstBand * bandRows;
        const int y1 = std::min(h, lastBand * bandRows);
        for (const DIZ::Triangle& t : triangles) {
            const std::size_t a = static_cast<std::size_t>(t[0]), b = static_cast<std::size_t>(t[1]),
                              c = static_cast<std::size_t>(t[2]);
            // A triangle with even one vertex too near is left out whole, not clipped.
            if (!(pz[a] >= kNear && pz[b] >= kNear && pz[c] >= kNear)) {
                continue;
            }
            const float minY = std::min({py[a], py[b], py[c]}), maxY = std::max({py[a], py[b], py[c]});
            // Only cells whose centre lies within the triangle's extent are visited: minY = 10.2
            // and maxY = 12.7 give rows 11 and 12.
            const int ty0 = std::max(y0, int(std::ceil(minY)));
            const int ty1 = std::min(y1 - 1, int(std::floor(maxY)));
            if (ty0 > ty1) {
                continue;
            }
            const float minX = std::min({px[a], px[b], px[c]}), maxX = std::max({px[a], px[b], px[c]});
            const int tx0 = std::max(0, int(std::ceil(minX)));
            const int tx1 = std::min(w - 1, int(std::floor(maxX)));
            if (tx0 > tx1) {
                continue;
            }
            const double x0 = px[a], yA = py[a], x1 = px[b], yB = py[b], x2 = px[c], yC = py[c];
            // Twice the signed area. Dividing by it makes the weights positive inside for either
            // winding, so triangles facing away are drawn too; slivers near zero are skipped.
            const double area = (x1 - x0) * (yC - yA) - (x2 - x0) * (yB - yA);
            if (!(std::abs(area) > 1e-12)) {
                continue;
            }
            const double inv = 1.0 / area;
            const double w0 = 1.0 / pz[a], w1 = 1.0 / pz[b], w2 = 1.0 / pz[c];
            // Slightly negative, so rounding does not leave gaps along edges shared by two
            // triangles.
            const double eps = -1e-7;
            for (int y = ty0; y <= ty1; ++y) {
                float* row = m_depth.data() + static_cast<std::size_t>(y) * w;
                for (int x = tx0; x <= tx1; ++x) {
                    const double l1 = ((x - x0) * (yC - yA) - (x2 - x0) * (y - yA)) * inv;
                    const double l2 = ((x1 - x0) * (y - yA) - (x - x0) * (yB - yA)) * inv;
                    const double l0 = 1.0 - l1 - l2;
                    if (l0 < eps || l1 < eps || l2 < eps) {
                        continue;
                    }
                    // Across a projected triangle 1 / z varies linearly, not z. Halfway between
                    // depths 100 and 300 the result is 150, not 200.
                    const double iz = l0 * w0 + l1 * w1 + l2 * w2;
                    if (iz <= 0.0) {
                        continue;
                    }
                    const float z = static_cast<float>(1.0 / iz);
                    if (z < row[x]) {
                        row[x] = z;
                    }
                }
            }
        }
    }, 1, threads);
}

// Compares the point with the nearest depth in the 3 x 3 cells around it, so a point close to the
// outline of a nearer surface also counts as hidden. Where none of those cells was drawn, the
// minimum stays infinite and the point is visible.
bool ViewDepthBuffer::visible(const Eigen::Vector3d& p, double tol) const
{
    if (!(p.z() >= kNear) || m_depth.empty()) {
        return false;
    }
    const double x = (m_fx * p.x() / p.z() + m_cx + 0.5) * m_scale - 0.5;
    const double y = (m_fy * p.y() / p.z() + m_cy + 0.5) * m_scale - 0.5;
    // These bounds are exactly the positions that round to a cell inside the buffer; the negated
    // form also turns NaN away.
    if (!(x > -0.5 && y > -0.5 && x < m_bw - 0.5 && y < m_bh - 0.5)) {
        return false;
    }
    const int ix = int(std::lround(x)), iy = int(std::lround(y));
    float zmin = std::numeric_limits<float>::infinity();
    for (int dy = -1; dy <= 1; ++dy) {
        const int yy = iy + dy;
        if (yy < 0 || yy >= m_bh) {
            continue;
        }
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = ix + dx;
            if (xx < 0 || xx >= m_bw) {
                continue;
            }
            zmin = std::min(zmin, m_depth[static_cast<std::size_t>(yy) * m_bw + xx]);
        }
    }
    return !(p.z() > double(zmin) + tol);
}

// Projects with radial and tangential distortion, then blends the four surrounding pixels. rgb is
// written only on success and stays on the 0 .. 255 scale. Occlusion is not considered here; that
// is for visible to tell.
bool ViewDepthBuffer::sample(const Eigen::Vector3d& p, float rgb[3]) const
{
    if (!(p.z() >= kNear)) {
        return false;
    }
    const double xn = p.x() / p.z(), yn = p.y() / p.z();
    const double r2 = xn * xn + yn * yn;
    const double radial = 1.0 + r2 * (m_k1 + r2 * (m_k2 + r2 * m_k3));
    const double xd = xn * radial + 2.0 * m_p1 * xn * yn + m_p2 * (r2 + 2.0 * xn * xn);
    const double yd = yn * radial + m_p1 * (r2 + 2.0 * yn * yn) + 2.0 * m_p2 * xn * yn;
    const double u = m_fx * xd + m_cx, v = m_fy * yd + m_cy;
    if (!(u >= 0.0 && v >= 0.0 && u <= m_image.cols - 1.0 && v <= m_image.rows - 1.0)) {
        return false;
    }
    // Held one short of the last pixel so that the right and lower neighbours exist. At u = cols -
    // 1 this gives x0 = cols - 2 and fx = 1, which yields the last column exactly.
    const int x0 = std::min(int(u), m_image.cols - 2), y0 = std::min(int(v), m_image.rows - 2);
    const float fx = float(u - x0), fy = float(v - y0);
    const std::uint8_t* r0 = m_image.ptr<std::uint8_t>(y0) + 3 * x0;
    const std::uint8_t* r1 = m_image.ptr<std::uint8_t>(y0 + 1) + 3 * x0;
    for (int c = 0; c < 3; ++c) {
        const float top = r0[c] + fx * (float(r0[3 + c]) - r0[c]);
        const float bottom = r1[c] + fx * (float(r1[3 + c]) - r1[c]);
        rgb[c] = top + fy * (bottom - top);
    }
    return true;
}

} // namespace SLAM
} // namespace AS
