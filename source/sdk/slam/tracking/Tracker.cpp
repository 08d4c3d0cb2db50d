#include "Tracker.h"

#include "AlignPointCloud.h"
#include "LogRecord.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace AS {
namespace SLAM {

namespace {

using Mat4 = Eigen::Matrix4d;
using Mat6 = Eigen::Matrix<double, 6, 6>;
using Vec6 = Eigen::Matrix<double, 6, 1>;

constexpr double kPi = 3.14159265358979323846;
// The constant-speed prediction looks at most this many times the last
// frame interval ahead.
constexpr double kMaxPredictionScale = 10.0;
constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
// Frame interval of the fastest stream (seconds): the unit of a gap until
// the accepted frames show the stream's own.
constexpr double kFastestFrameInterval = 1.0 / 30.0;
// Narrowest frame grid (columns) on which a pose after a gap is held
// against the match ratio of the frames before it.
constexpr int kMinGridForFitnessCheck = 200;
// RMS residual of a right pose against a model of one or a few frames, in
// units of the frame's own surface noise (see surfaceNoise): measured at 1.9
// on synthetic scans from 0.05 to 0.4 mm of noise.
constexpr double kRightPoseNoise = 2.0;

Mat4 toEigen(const DIZ::Matrix4x4& m)
{
    Mat4 e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

DIZ::Matrix4x4 toDiz(const Mat4& e)
{
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = e(r, c);
    return m;
}

Mat4 rigidInverse(const Mat4& m)
{
    Mat4 inv = Mat4::Identity();
    inv.topLeftCorner<3, 3>() = m.topLeftCorner<3, 3>().transpose();
    inv.topRightCorner<3, 1>() = -inv.topLeftCorner<3, 3>() * m.topRightCorner<3, 1>();
    return inv;
}

// Translation (mm) and rotation angle (degrees) of a rigid motion.
void motionOf(const Mat4& delta, double& translation, double& degrees)
{
    translation = delta.topRightCorner<3, 1>().norm();
    const double c = std::max(-1.0, std::min(1.0, (delta.topLeftCorner<3, 3>().trace() - 1.0) * 0.5));
    degrees = std::acos(c) * 180.0 / kPi;
}

// Re-orthonormalises the rotation block (keeps long products rigid).
Mat4 orthonormalised(const Mat4& m)
{
    Mat4 out = m;
    Eigen::Quaterniond q(Eigen::Matrix3d(m.topLeftCorner<3, 3>()));
    q.normalize();
    out.topLeftCorner<3, 3>() = q.toRotationMatrix();
    out.row(3) << 0, 0, 0, 1;
    return out;
}

// The rigid motion delta carried on at the same speed for `scale` times
// its duration: the rotation angle and the translation scaled (the two
// apart; exact for the small motions between frames).
Mat4 scaledMotion(const Mat4& delta, double scale)
{
    Mat4 out = Mat4::Identity();
    const Eigen::AngleAxisd aa(Eigen::Matrix3d(delta.topLeftCorner<3, 3>()));
    out.topLeftCorner<3, 3>() = Eigen::AngleAxisd(aa.angle() * scale, aa.axis()).toRotationMatrix();
    out.topRightCorner<3, 1>() = delta.topRightCorner<3, 1>() * scale;
    return out;
}

// Time between two frame stamps; non-increasing stamps count as 1/30 s.
double interval(double from, double to)
{
    const double dt = to - from;
    return dt > 0.0 ? dt : 1.0 / 30.0;
}

bool finitePose(const DIZ::Matrix4x4& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.GetValues()[i]))
            return false;
    return m.IsRigid(1e-4);
}

// Sampled frame points (camera coordinates) with unit normals, as flat
// arrays. With the colour term: the intensity at each point (0..1,
// negative: none) and its gradient in the tangent plane (per mm, camera
// coordinates; zero where it cannot be measured).
struct Samples
{
    std::vector<float> x, y, z, nx, ny, nz;
    std::vector<float> ci, gx, gy, gz;
    int size() const { return static_cast<int>(x.size()); }
    void clear()
    {
        for (auto* v : {&x, &y, &z, &nx, &ny, &nz, &ci, &gx, &gy, &gz})
            v->clear();
    }
};

// Grid neighbours farther from a point than this many times their expected
// spacing (grid step times depth over focal length; 3 allows surfaces
// turned up to 70 degrees from the view) lie across a depth step or a
// crease: differences to them are not used.
constexpr float kNeighbourSpacing = 3.0f;

// Intensity 0..1 of a colour; negative for pure black, which the cloud
// parser gives to points outside the colour camera's view.
float intensityOf(const DIZ::Color4& c)
{
    if (c.r == 0 && c.g == 0 && c.b == 0)
        return -1.0f;
    return (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) * (1.0f / 255.0f);
}

// Unit normals of an organised cloud from central differences at the grid
// step `stride` (one-sided where one neighbour is missing or too far, see
// kNeighbourSpacing), turned towards the sensor; zero where none can be
// formed. focal: focal length of the grid in pixels.
void estimateNormals(DIZ::PointCloud& cloud, int stride, float focal, int threads)
{
    const int w = cloud.GetGridWidth(), h = cloud.GetGridHeight();
    cloud.SetHasNormal(true);
    const float* X = cloud.GetCoordXList()->data();
    const float* Y = cloud.GetCoordYList()->data();
    const float* Z = cloud.GetCoordZList()->data();
    float* NX = cloud.GetNormalXList()->data();
    float* NY = cloud.GetNormalYList()->data();
    float* NZ = cloud.GetNormalZList()->data();
    const int s = std::max(1, stride);
    const float jump = kNeighbourSpacing * s / std::max(1e-3f, focal);
    DIZ::ParallelFor(0, h, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            for (int c = 0; c < w; ++c) {
                const int i = r * w + c;
                NX[i] = NY[i] = NZ[i] = 0.0f;
                if (!std::isfinite(X[i]) || !std::isfinite(Y[i]) || !std::isfinite(Z[i]))
                    continue;
                const Eigen::Vector3f p(X[i], Y[i], Z[i]);
                const float maxJump2 = (jump * Z[i]) * (jump * Z[i]);
                auto near = [&](int rr, int cc, Eigen::Vector3f& q) {
                    if (rr < 0 || cc < 0 || rr >= h || cc >= w)
                        return false;
                    const int j = rr * w + cc;
                    if (!std::isfinite(X[j]) || !std::isfinite(Y[j]) || !std::isfinite(Z[j]))
                        return false;
                    q = Eigen::Vector3f(X[j], Y[j], Z[j]);
                    return (q - p).squaredNorm() <= maxJump2;
                };
                auto diff = [&](int r1, int c1, int r2, int c2, Eigen::Vector3f& d) {
                    Eigen::Vector3f a = Eigen::Vector3f::Zero(), b = Eigen::Vector3f::Zero();
                    const bool ha = near(r1, c1, a), hb = near(r2, c2, b);
                    if (ha && hb)
                        d = a - b;
                    else if (ha)
                        d = a - p;
                    else if (hb)
                        d = p - b;
                    else
                        return false;
                    return true;
                };
                Eigen::Vector3f du = Eigen::Vector3f::Zero(), dv = Eigen::Vector3f::Zero();
                if (!diff(r, c + s, r, c - s, du) || !diff(r + s, c, r - s, c, dv))
                    continue;
                Eigen::Vector3f n = du.cross(dv);
                const float len = n.norm();
                if (!(len > 0.0f) || !std::isfinite(len))
                    continue;
                n /= len;
                if (n.dot(p) > 0.0f)
                    n = -n;
                NX[i] = n.x();
                NY[i] = n.y();
                NZ[i] = n.z();
            }
        }
    }, 16, threads);
}

// Noise of a frame's surface along its normals: the spread of each point's
// distance along its normal from the mean of its four grid neighbours
// (1.4826 times the median absolute distance, robust against the points at
// depth steps and creases), over sqrt(1.25): the mean of four neighbours
// carries a quarter of their noise. The curvature of a surface between
// neighbours a grid pixel apart adds little. Every step-th row and column is
// looked at; 0 when fewer than 100 points could be.
double surfaceNoise(const DIZ::PointCloud& cloud, float focal)
{
    const int w = cloud.GetGridWidth(), h = cloud.GetGridHeight();
    if (!cloud.HasNormal() || w < 3 || h < 3)
        return 0.0;
    const float* X = cloud.GetCoordXList()->data();
    const float* Y = cloud.GetCoordYList()->data();
    const float* Z = cloud.GetCoordZList()->data();
    const float* NX = cloud.GetNormalXList()->data();
    const float* NY = cloud.GetNormalYList()->data();
    const float* NZ = cloud.GetNormalZList()->data();
    const int step = std::max(1, int(std::sqrt(double(w) * h / 20000.0)));
    const float jump = kNeighbourSpacing / std::max(1e-3f, focal);
    std::vector<float> d;
    d.reserve(std::size_t(w / step + 1) * std::size_t(h / step + 1));
    for (int r = 1; r + 1 < h; r += step) {
        for (int c = 1; c + 1 < w; c += step) {
            const int i = r * w + c;
            if (!std::isfinite(Z[i]))
                continue;
            const Eigen::Vector3f n(NX[i], NY[i], NZ[i]);
            const float len = n.norm();
            if (!(len > 0.5f))
                continue;
            const Eigen::Vector3f p(X[i], Y[i], Z[i]);
            const float maxJump = jump * Z[i];
            Eigen::Vector3f sum = Eigen::Vector3f::Zero();
            bool ok = true;
            for (const int j : {i - 1, i + 1, i - w, i + w}) {
                const Eigen::Vector3f q(X[j], Y[j], Z[j]);
                if (!q.allFinite() || (q - p).norm() > maxJump) {
                    ok = false;
                    break;
                }
                sum += q;
            }
            if (ok)
                d.push_back(std::fabs(n.dot(p - 0.25f * sum)) / len);
        }
    }
    if (d.size() < 100)
        return 0.0;
    auto mid = d.begin() + std::ptrdiff_t(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    return 1.4826 * double(*mid) / std::sqrt(1.25);
}

} // namespace

struct Tracker::Impl
{
    // Predicted view of the model.
    int width = 0, height = 0;
    float fx = 0, fy = 0, cx = 0, cy = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buffer;
    Mat4 refInverse = Mat4::Identity();

    std::vector<Samples> levels;  // 0 = finest
    std::vector<std::vector<Samples>> bandLevels;  // per band of rows while sampling
    std::vector<int> levelStride;
    double meanDepth = 400.0;
    // The samples carry intensities and gradients (colour term on).
    bool colour = false;
    // The frame with the tracker's own normals (reused).
    DIZ::PointCloud withNormals;

    struct Outcome
    {
        Mat4 pose = Mat4::Identity();
        int inliers = 0;
        int valid = 0;
        double rmse = 0.0;
        bool solved = false;
        double fitness() const { return valid > 0 ? double(inliers) / valid : 0.0; }
    };

    void setup(const CameraParams::Intrinsics& cam, int renderWidth)
    {
        const int w = std::max<int>(1, cam.width);
        const int h = std::max<int>(1, cam.height);
        const int rw = std::max(16, std::min(w, renderWidth));
        if (rw == width && buffer)
            return;
        const double s = double(rw) / w;
        width = rw;
        height = std::max(1, int(std::lround(h * s)));
        const double sy = double(height) / h;
        fx = float(cam.K(0, 0) * s);
        fy = float(cam.K(1, 1) * sy);
        cx = float((cam.K(0, 2) + 0.5) * s - 0.5);
        cy = float((cam.K(1, 2) + 0.5) * sy - 0.5);
        buffer.reset(new std::atomic<std::uint64_t>[std::size_t(width) * height]);
    }

    // Samples the frame at each level's grid step; returns the valid point
    // count of the whole frame. withColour: the frame has colours and the
    // colour term is on.
    int sample(const DIZ::PointCloud& frame, int levelsWanted, bool withColour, float gridFocal, int threads)
    {
        colour = withColour;
        const int gw = frame.GetGridWidth(), gh = frame.GetGridHeight();
        const int base = std::max(1, int(std::lround(gw / 160.0)));
        levels.resize(std::max(1, levelsWanted));
        for (Samples& l : levels)
            l.clear();
        levelStride.assign(levels.size(), base);
        for (std::size_t l = 0; l < levels.size(); ++l)
            levelStride[l] = base << l;
        const auto& X = *frame.GetCoordXList();
        const auto& Y = *frame.GetCoordYList();
        const auto& Z = *frame.GetCoordZList();
        const auto& NX = *frame.GetNormalXList();
        const auto& NY = *frame.GetNormalYList();
        const auto& NZ = *frame.GetNormalZList();
        // Bands of rows are sampled side by side, each into samples of its
        // own, which are then joined in row order.
        const int bands = std::max(1, std::min(16, gh / 16));
        if (bandLevels.size() < std::size_t(bands))
            bandLevels.resize(std::size_t(bands));
        std::vector<int> bandValid(std::size_t(bands), 0);
        std::vector<double> bandDepth(std::size_t(bands), 0.0);
        DIZ::ParallelFor(0, bands, [&](int firstBand, int lastBand) {
            for (int band = firstBand; band < lastBand; ++band) {
                std::vector<Samples>& own = bandLevels[std::size_t(band)];
                own.resize(levels.size());
                for (Samples& l : own)
                    l.clear();
                int valid = 0;
                double depthSum = 0.0;
                for (int r = gh * band / bands; r < gh * (band + 1) / bands; ++r) {
                    for (int c = 0; c < gw; ++c) {
                        const int i = r * gw + c;
                        if (!std::isfinite(X[i]) || !std::isfinite(Y[i]) || !std::isfinite(Z[i]))
                            continue;
                        ++valid;
                        depthSum += Z[i];
                        const float n2 = NX[i] * NX[i] + NY[i] * NY[i] + NZ[i] * NZ[i];
                        if (!(n2 > 0.25f))
                            continue;
                        for (std::size_t l = 0; l < levels.size(); ++l) {
                            const int st = levelStride[l];
                            if (r % st != 0 || c % st != 0)
                                break;
                            Samples& s = own[l];
                            s.x.push_back(X[i]);
                            s.y.push_back(Y[i]);
                            s.z.push_back(Z[i]);
                            const float inv = 1.0f / std::sqrt(n2);
                            s.nx.push_back(NX[i] * inv);
                            s.ny.push_back(NY[i] * inv);
                            s.nz.push_back(NZ[i] * inv);
                            if (withColour)
                                colourAt(frame, r, c, std::max(1, l == 0 ? st / 2 : st), gridFocal, s);
                        }
                    }
                }
                bandValid[std::size_t(band)] = valid;
                bandDepth[std::size_t(band)] = depthSum;
            }
        }, 1, threads);
        int valid = 0;
        double depthSum = 0.0;
        const auto join = [](std::vector<float>& a, const std::vector<float>& b) {
            a.insert(a.end(), b.begin(), b.end());
        };
        for (int band = 0; band < bands; ++band) {
            valid += bandValid[std::size_t(band)];
            depthSum += bandDepth[std::size_t(band)];
            for (std::size_t l = 0; l < levels.size(); ++l) {
                const Samples& from = bandLevels[std::size_t(band)][l];
                Samples& to = levels[l];
                join(to.x, from.x);
                join(to.y, from.y);
                join(to.z, from.z);
                join(to.nx, from.nx);
                join(to.ny, from.ny);
                join(to.nz, from.nz);
                join(to.ci, from.ci);
                join(to.gx, from.gx);
                join(to.gy, from.gy);
                join(to.gz, from.gz);
            }
        }
        meanDepth = valid > 0 ? std::max(1.0, depthSum / valid) : 400.0;
        return valid;
    }

    // Intensity of grid point (r, c) and its gradient in the tangent plane
    // from central differences at grid distance d (which blurs the texture
    // over about 2d pixels: coarser levels see wider edges); appended to s.
    // No gradient where a neighbour is missing or across a depth step.
    static void colourAt(const DIZ::PointCloud& frame, int r, int c, int d, float gridFocal, Samples& s)
    {
        const int gw = frame.GetGridWidth(), gh = frame.GetGridHeight();
        const auto& X = *frame.GetCoordXList();
        const auto& Y = *frame.GetCoordYList();
        const auto& Z = *frame.GetCoordZList();
        const auto& C = *frame.GetColorList();
        const int i = r * gw + c;
        const Eigen::Vector3f n(s.nx.back(), s.ny.back(), s.nz.back());
        s.ci.push_back(intensityOf(C[i]));
        Eigen::Vector3f g(0, 0, 0);
        const float maxJump = kNeighbourSpacing * 2 * d * Z[i] / std::max(1e-3f, gridFocal);
        auto at = [&](int rr, int cc, Eigen::Vector3f& q, float& v) {
            if (rr < 0 || cc < 0 || rr >= gh || cc >= gw)
                return false;
            const int j = rr * gw + cc;
            if (!std::isfinite(X[j]) || !std::isfinite(Y[j]) || !std::isfinite(Z[j]))
                return false;
            q = Eigen::Vector3f(X[j], Y[j], Z[j]);
            v = intensityOf(C[j]);
            return v >= 0.0f;
        };
        Eigen::Vector3f a = Eigen::Vector3f::Zero(), b = a, e = a, f = a;
        float ia = 0.0f, ib = 0.0f, ie = 0.0f, iff = 0.0f;
        if (s.ci.back() >= 0.0f && at(r, c + d, a, ia) && at(r, c - d, b, ib) && at(r + d, c, e, ie) &&
            at(r - d, c, f, iff)) {
            // Tangent vectors along the grid and the intensity change along
            // them; g = alpha pu + beta pv with g . pu = cu, g . pv = cv.
            Eigen::Vector3f pu = a - b, pv = e - f;
            if (pu.norm() <= maxJump && pv.norm() <= maxJump) {
                pu -= n * n.dot(pu);
                pv -= n * n.dot(pv);
                const float cu = ia - ib, cv = ie - iff;
                const float uu = pu.dot(pu), uv = pu.dot(pv), vv = pv.dot(pv);
                const float det = uu * vv - uv * uv;
                if (det > 0.01f * uu * vv && det > 0.0f) {
                    const float alpha = (cu * vv - cv * uv) / det;
                    const float beta = (cv * uu - cu * uv) / det;
                    g = alpha * pu + beta * pv;
                    if (!g.allFinite())
                        g.setZero();
                }
            }
        }
        s.gx.push_back(g.x());
        s.gy.push_back(g.y());
        s.gz.push_back(g.z());
    }

    // Smallest over largest eigenvalue of the normalised point-to-plane
    // information of the frame's own points; with colourWeight > 0 and the
    // samples' colour, plus the information of the colour term (weighted
    // intensity gradients).
    double conditioning(float colourWeight) const
    {
        // A level with a few thousand points is plenty.
        std::size_t l = 0;
        while (l + 1 < levels.size() && levels[l].size() > 6000)
            ++l;
        const Samples& s = levels[l];
        const int n = s.size();
        if (n < 6)
            return 0.0;
        Eigen::Vector3d c(0, 0, 0);
        for (int i = 0; i < n; ++i)
            c += Eigen::Vector3d(s.x[i], s.y[i], s.z[i]);
        c /= n;
        double r2 = 0.0;
        for (int i = 0; i < n; ++i)
            r2 += (Eigen::Vector3d(s.x[i], s.y[i], s.z[i]) - c).squaredNorm();
        const double scale = std::sqrt(r2 / n);
        if (!(scale > 0.0))
            return 0.0;
        Mat6 H = Mat6::Zero();
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector3d p = (Eigen::Vector3d(s.x[i], s.y[i], s.z[i]) - c) / scale;
            const Eigen::Vector3d nn(s.nx[i], s.ny[i], s.nz[i]);
            Vec6 J;
            J.head<3>() = p.cross(nn);
            J.tail<3>() = nn;
            H += J * J.transpose();
            if (colour && colourWeight > 0.0f) {
                const Eigen::Vector3d gg = double(colourWeight) * Eigen::Vector3d(s.gx[i], s.gy[i], s.gz[i]);
                J.head<3>() = p.cross(gg);
                J.tail<3>() = gg;
                H += J * J.transpose();
            }
        }
        Eigen::SelfAdjointEigenSolver<Mat6> es(H / n);
        const auto ev = es.eigenvalues();
        return ev(5) > 0.0 ? std::max(0.0, ev(0)) / ev(5) : 0.0;
    }

    // Splats the model's surfels into the camera at pose (nearest wins). A
    // surfel covers about one pixel, so the view must be no finer than the
    // spacing of the fused points (see Tracker::renderWidthFor).
    void render(const LiveModel::Surfels& sf, const Mat4& pose, float voxel, int threads)
    {
        refInverse = rigidInverse(pose);
        const int npix = width * height;
        DIZ::ParallelFor(0, npix, [&](int a, int b) {
            for (int i = a; i < b; ++i)
                buffer[i].store(kEmpty, std::memory_order_relaxed);
        }, 1 << 15, threads);
        const Eigen::Matrix3f R = refInverse.topLeftCorner<3, 3>().cast<float>();
        const Eigen::Vector3f t = refInverse.topRightCorner<3, 1>().cast<float>();
        const int n = static_cast<int>(sf.size());
        const float halfFootprint = 0.6f * voxel * fx;
        DIZ::ParallelFor(0, n, [&](int a, int b) {
            for (int i = a; i < b; ++i) {
                if (sf.count[i] == 0)
                    continue;
                const Eigen::Vector3f p = R * Eigen::Vector3f(sf.px[i], sf.py[i], sf.pz[i]) + t;
                if (p.z() <= 1.0f)
                    continue;
                const Eigen::Vector3f nn = R * Eigen::Vector3f(sf.nx[i], sf.ny[i], sf.nz[i]);
                if (nn.dot(p) >= 0.0f)  // faces away from the camera (or has no normal)
                    continue;
                const float iz = 1.0f / p.z();
                const int u = static_cast<int>(std::lround(fx * p.x() * iz + cx));
                const int v = static_cast<int>(std::lround(fy * p.y() * iz + cy));
                const int h = std::min(2, static_cast<int>(halfFootprint * iz));
                if (u + h < 0 || v + h < 0 || u - h >= width || v - h >= height)
                    continue;
                float zf = p.z();
                std::uint32_t zbits;
                std::memcpy(&zbits, &zf, 4);
                const std::uint64_t packed = (std::uint64_t(zbits) << 32) | std::uint32_t(i);
                for (int dv = -h; dv <= h; ++dv) {
                    const int vv = v + dv;
                    if (vv < 0 || vv >= height)
                        continue;
                    for (int du = -h; du <= h; ++du) {
                        const int uu = u + du;
                        if (uu < 0 || uu >= width)
                            continue;
                        std::atomic<std::uint64_t>& cell = buffer[std::size_t(vv) * width + uu];
                        std::uint64_t cur = cell.load(std::memory_order_relaxed);
                        while (packed < cur &&
                               !cell.compare_exchange_weak(cur, packed, std::memory_order_relaxed)) {
                        }
                    }
                }
            }
        }, 4096, threads);
    }

    // One pass over the samples of a level under pose: accumulates the
    // normal equations of the point-to-plane error (and, with a colour
    // weight, of the colour term; see accumulateImpl).
    void accumulate(const Samples& s, const LiveModel::Surfels& sf, const Mat4& pose, float maxDist,
                    float cosAngle, float huber, int threads, Mat6& H, Vec6& g, int& inliers, double& sq,
                    int* covered = nullptr, int* behind = nullptr, float behindTolerance = 0.0f,
                    float colourWeight = 0.0f, float colourMaxDifference = 0.0f) const
    {
        if (colour && colourWeight > 0.0f && sf.intensity && s.ci.size() == s.x.size())
            accumulateImpl<true>(s, sf, pose, maxDist, cosAngle, huber, threads, H, g, inliers, sq, covered, behind,
                                 behindTolerance, colourWeight, colourMaxDifference);
        else
            accumulateImpl<false>(s, sf, pose, maxDist, cosAngle, huber, threads, H, g, inliers, sq, covered,
                                  behind, behindTolerance, 0.0f, 0.0f);
    }

    // Colour term of a matched pair (frame point q with intensity c and
    // tangent gradient gw, both in world coordinates; surfel m with
    // intensity cm): the frame's intensity carried to m along its gradient
    // minus the model's, r = w (c + gw . (m - q) - cm), weighed like the
    // geometric residual (Huber). Pairs whose intensities differ by more
    // than colourMaxDifference add no colour term. Fitness and RMS stay
    // geometric.
    template <bool Colour>
    void accumulateImpl(const Samples& s, const LiveModel::Surfels& sf, const Mat4& pose, float maxDist,
                        float cosAngle, float huber, int threads, Mat6& H, Vec6& g, int& inliers, double& sq,
                        int* covered, int* behind, float behindTolerance, float colourWeight,
                        float colourMaxDifference) const
    {
        H.setZero();
        g.setZero();
        inliers = 0;
        sq = 0.0;
        int coveredSum = 0, behindSum = 0;
        std::mutex mtx;
        const Eigen::Matrix3f R = pose.topLeftCorner<3, 3>().cast<float>();
        const Eigen::Vector3f t = pose.topRightCorner<3, 1>().cast<float>();
        const Eigen::Matrix3f Rr = refInverse.topLeftCorner<3, 3>().cast<float>();
        const Eigen::Vector3f tr = refInverse.topRightCorner<3, 1>().cast<float>();
        const float maxD2 = maxDist * maxDist;
        DIZ::ParallelFor(0, s.size(), [&](int a, int b) {
            Mat6 h = Mat6::Zero();
            Vec6 gg = Vec6::Zero();
            int inl = 0, cov = 0, beh = 0;
            double sqr = 0.0;
            for (int i = a; i < b; ++i) {
                const Eigen::Vector3f q = R * Eigen::Vector3f(s.x[i], s.y[i], s.z[i]) + t;
                const Eigen::Vector3f pr = Rr * q + tr;
                if (pr.z() <= 1.0f)
                    continue;
                const float iz = 1.0f / pr.z();
                const int u = static_cast<int>(std::lround(fx * pr.x() * iz + cx));
                const int v = static_cast<int>(std::lround(fy * pr.y() * iz + cy));
                if (u < 0 || v < 0 || u >= width || v >= height)
                    continue;
                const std::uint64_t cell = buffer[std::size_t(v) * width + u].load(std::memory_order_relaxed);
                if (cell == kEmpty)
                    continue;
                if (covered) {
                    // A point seen well behind the model's surface contradicts it.
                    const std::uint32_t zbits = std::uint32_t(cell >> 32);
                    float zm;
                    std::memcpy(&zm, &zbits, 4);
                    ++cov;
                    if (pr.z() > zm + behindTolerance)
                        ++beh;
                }
                const std::uint32_t k = std::uint32_t(cell & 0xffffffffu);
                const Eigen::Vector3f m(sf.px[k], sf.py[k], sf.pz[k]);
                const Eigen::Vector3f mn(sf.nx[k], sf.ny[k], sf.nz[k]);
                const Eigen::Vector3f d = q - m;
                if (d.squaredNorm() > maxD2)
                    continue;
                const Eigen::Vector3f ns = R * Eigen::Vector3f(s.nx[i], s.ny[i], s.nz[i]);
                if (ns.dot(mn) < cosAngle)
                    continue;
                const float r = mn.dot(d);
                const float ar = std::fabs(r);
                const float w = ar <= huber ? 1.0f : huber / ar;
                Vec6 J;
                const Eigen::Vector3f qxn = q.cross(mn);
                J << qxn.x(), qxn.y(), qxn.z(), mn.x(), mn.y(), mn.z();
                h.noalias() += double(w) * J * J.transpose();
                gg.noalias() += double(w * r) * J;
                ++inl;
                sqr += double(r) * r;
                if (Colour) {
                    const float cm = sf.intensity[k];
                    const float cq = s.ci[i];
                    if (cm >= 0.0f && cq >= 0.0f) {
                        const Eigen::Vector3f gw = R * Eigen::Vector3f(s.gx[i], s.gy[i], s.gz[i]);
                        const float dc = cq + gw.dot(m - q) - cm;
                        if (!(std::fabs(dc) <= colourMaxDifference))
                            continue;
                        const float rc = colourWeight * dc;
                        const float arc = std::fabs(rc);
                        const float wc = arc <= huber ? 1.0f : huber / arc;
                        const Eigen::Vector3f qxg = q.cross(gw);
                        J << qxg.x(), qxg.y(), qxg.z(), gw.x(), gw.y(), gw.z();
                        J *= -double(colourWeight);
                        h.noalias() += double(wc) * J * J.transpose();
                        gg.noalias() += double(wc * rc) * J;
                    }
                }
            }
            std::lock_guard<std::mutex> lock(mtx);
            H += h;
            g += gg;
            inliers += inl;
            sq += sqr;
            coveredSum += cov;
            behindSum += beh;
        }, 1024, threads);
        if (covered)
            *covered = coveredSum;
        if (behind)
            *behind = behindSum;
    }

    // Renders the model at pose and measures how well the finest samples
    // fit there: match ratio, RMS residual and the share of the points that
    // lie behind the model's surface.
    Outcome evaluate(const LiveModel::Surfels& sf, const Mat4& pose, const TrackerSettings& st, float voxel,
                     double& behindRatio)
    {
        render(sf, pose, voxel, st.threadCount);
        Outcome out;
        out.pose = pose;
        out.solved = true;
        Mat6 H;
        Vec6 g;
        double sq = 0.0;
        int covered = 0, behind = 0;
        const float cosAngle = float(std::cos(st.icpMaxNormalAngle * kPi / 180.0));
        accumulate(levels[0], sf, pose, st.icpMaxCorrespondenceDistance, cosAngle, st.icpHuberDelta, st.threadCount,
                   H, g, out.inliers, sq, &covered, &behind, 2.0f * st.icpMaxCorrespondenceDistance);
        out.valid = levels[0].size();
        out.rmse = out.inliers > 0 ? std::sqrt(sq / out.inliers) : 0.0;
        behindRatio = covered > 0 ? double(behind) / covered : 1.0;
        return out;
    }

    // Coarse-to-fine ICP from start; the model must have been rendered at
    // (about) start.
    Outcome align(const LiveModel::Surfels& sf, const Mat4& start, const TrackerSettings& st) const
    {
        Outcome out;
        out.pose = start;
        const float cosAngle = float(std::cos(st.icpMaxNormalAngle * kPi / 180.0));
        const int iterations = std::max(1, st.icpIterations);
        Mat4 T = start;
        for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
            const Samples& s = levels[l];
            if (s.size() < 6)
                continue;
            const float maxDist = st.icpMaxCorrespondenceDistance * float(1 << l);
            for (int it = 0; it < iterations; ++it) {
                Mat6 H;
                Vec6 g;
                int inl = 0;
                double sq = 0.0;
                accumulate(s, sf, T, maxDist, cosAngle, st.icpHuberDelta, st.threadCount, H, g, inl, sq, nullptr,
                           nullptr, 0.0f, st.colourWeight,
                           l == 0 ? st.colourMaxDifference : std::numeric_limits<float>::infinity());
                if (l == 0) {
                    out.inliers = inl;
                    out.valid = s.size();
                    out.rmse = inl > 0 ? std::sqrt(sq / inl) : 0.0;
                }
                if (inl < 6)
                    break;
                const Vec6 xi = H.ldlt().solve(-g);
                if (!xi.allFinite())
                    break;
                Eigen::Vector3d w = xi.head<3>();
                const double angle = w.norm();
                Mat4 D = Mat4::Identity();
                if (angle > 1e-12)
                    D.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
                D.topRightCorner<3, 1>() = xi.tail<3>();
                T = orthonormalised(D * T);
                out.solved = true;
                if (xi.tail<3>().norm() + angle * meanDepth < st.icpConvergenceDelta)
                    break;
            }
        }
        out.pose = T;
        return out;
    }
};

Tracker::Tracker(const CameraParams::Intrinsics& depthCamera, const TrackerSettings& settings)
    : m_camera(depthCamera), m_settings(settings), m_impl(std::make_unique<Impl>())
{
    m_impl->setup(m_camera, m_settings.renderWidth);
    m_model = std::make_unique<LiveModel>(modelSettings());
    m_frameInterval = kFastestFrameInterval;
}

Tracker::~Tracker() = default;

LiveModel::Settings Tracker::modelSettings() const
{
    LiveModel::Settings ms;
    ms.previewVoxelSize = m_settings.previewVoxelSize;
    ms.trackVoxelSize = m_settings.trackVoxelSize;
    ms.sampleStride = m_settings.fuseSampleStride > 0 ? m_settings.fuseSampleStride : (m_camera.width >= 400 ? 2 : 1);
    ms.withColor = true;
    return ms;
}

void Tracker::setSettings(const TrackerSettings& settings)
{
    m_settings = settings;
    m_impl->setup(m_camera, m_settings.renderWidth);
    const LiveModel::Settings ms = modelSettings();
    const LiveModel::Settings& cur = m_model->settings();
    if (ms.previewVoxelSize != cur.previewVoxelSize || ms.trackVoxelSize != cur.trackVoxelSize ||
        ms.sampleStride != cur.sampleStride)
        reset();
}

void Tracker::reset()
{
    m_model->reset(modelSettings());
    m_lastPose = m_prevPose = m_lastKeyPose = DIZ::Matrix4x4::Identity();
    m_hasVelocity = m_hasPose = false;
    m_lastTimestamp = 0.0;
    m_frameInterval = kFastestFrameInterval;
    m_fitnessMean = 0.0;
    m_rmseMean = 0.0;
    m_framesSinceKey = 0;
    m_failures = 0;
    m_lost = false;
    m_lostFrames = 0;
    m_nextFrame = 0;
    m_stats = Statistics();
}

bool Tracker::setOriginCloud(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* startPose)
{
    if (!m_model->setOriginCloud(cloud))
        return false;
    if (startPose && finitePose(*startPose)) {
        m_lastPose = *startPose;
        m_hasPose = true;
    }
    m_hasVelocity = false;
    m_lost = m_model->surfelCount() > 0 && m_model->frameCount() == 0 ? true : m_lost;
    m_lostFrames = 0;
    return true;
}

int Tracker::removeFrames(const std::vector<int>& frameIndices)
{
    const int removed = m_model->removeFrames(frameIndices);
    if (removed == 0)
        return 0;
    const std::vector<int> left = m_model->frameIndices();
    if (!left.empty())
        m_model->framePose(left.back(), m_lastPose);
    m_lastKeyPose = m_lastPose;
    m_framesSinceKey = 0;
    m_hasVelocity = false;
    m_failures = 0;
    m_lostFrames = 0;
    m_lost = m_model->surfelCount() > 0;
    if (!m_lost)
        m_hasPose = false;  // empty model: the next frame starts a new one
    return removed;
}

TrackResult Tracker::track(const DIZ::PointCloud& frame, double timestamp, const DIZ::Matrix4x4* initialGuess,
                           const MotionHint* hint)
{
    const auto t0 = std::chrono::steady_clock::now();
    return finish(trackImpl(frame, timestamp, initialGuess, hint, false), t0);
}

TrackResult Tracker::addAtPose(const DIZ::PointCloud& frame, double timestamp, const DIZ::Matrix4x4& pose,
                               bool laserLines)
{
    const auto t0 = std::chrono::steady_clock::now();
    return finish(trackImpl(frame, timestamp, &pose, nullptr, true, laserLines), t0);
}

TrackResult Tracker::finish(TrackResult r, std::chrono::steady_clock::time_point t0)
{
    r.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++m_stats.frames;
    m_stats.lastMilliseconds = r.milliseconds;
    m_stats.totalMilliseconds += r.milliseconds;
    switch (r.code) {
    case RegDepthSuccess: ++m_stats.accepted; break;
    case RegDepthFailed: ++m_stats.failed; break;
    case RegDepthHoldSteady: ++m_stats.holdSteady; break;
    case RegDepthTooFewPoints: ++m_stats.tooFewPoints; break;
    case RegDepthTrackingLost: ++m_stats.lost; break;
    case RegDepthPreprocessFailed: ++m_stats.preprocessFailed; break;
    case RegDepthPlaneDetected: ++m_stats.planes; break;
    default: break;
    }
    if (r.relocalised)
        ++m_stats.relocalised;
    if (r.keyFrame)
        ++m_stats.keyFrames;
    return r;
}

int Tracker::fuseStrideFor(const DIZ::PointCloud& frame) const
{
    // The frame's own grid decides: a frame sampled on a coarser grid than
    // the camera's (the manager's grid step) is fused more densely.
    return m_settings.fuseSampleStride > 0 ? m_settings.fuseSampleStride
                                           : (frame.HasGrid() && frame.GetGridWidth() >= 400 ? 2 : 1);
}

int Tracker::renderWidthFor(const DIZ::PointCloud& frame) const
{
    // One pixel of the view per fused point: on a finer view the surfels of
    // a frame sampled on a coarser grid than the camera's leave gaps between
    // them, which a frame seen from even a few pixels away falls through
    // (it then matches a fraction of its points and is refused).
    const int fused = std::max(1, frame.GetGridWidth() / std::max(1, fuseStrideFor(frame)));
    return std::min(m_settings.renderWidth, fused);
}

void Tracker::accept(const DIZ::PointCloud& frame, const DIZ::Matrix4x4& pose, double timestamp, TrackResult& result,
                     int fuseStride)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int index = m_nextFrame++;
    m_model->addFrame(index, frame, pose, fuseStride > 0 ? fuseStride : fuseStrideFor(frame));
    m_stats.lastFuseMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    double trans = 0.0, deg = 0.0;
    motionOf(rigidInverse(toEigen(m_lastKeyPose)) * toEigen(pose), trans, deg);
    const bool first = m_model->frameCount() == 1 && !m_model->hasOrigin();
    const bool key = first || !m_hasPose || trans >= m_settings.keyFrameMinTranslation ||
                     deg >= m_settings.keyFrameMinRotation || m_framesSinceKey + 1 >= m_settings.keyFrameInterval;
    if (key) {
        m_lastKeyPose = pose;
        m_framesSinceKey = 0;
    } else {
        ++m_framesSinceKey;
    }
    m_prevPose = m_lastPose;
    m_prevTimestamp = m_lastTimestamp;
    // Frames that failed in between only widen the time between the two
    // poses the speed is taken from.
    m_hasVelocity = m_hasPose && !result.relocalised;
    if (m_hasVelocity) {
        // The shortest time between accepted frames: the stream's frame
        // interval. It may grow by a tenth a frame (a slower stream).
        const double dt = interval(m_lastTimestamp, timestamp);
        m_frameInterval = std::min(dt, 1.1 * m_frameInterval);
    }
    m_lastPose = pose;
    m_hasPose = true;
    m_lastTimestamp = timestamp;
    m_failures = 0;
    m_lost = false;
    m_lostFrames = 0;
    result.code = RegDepthSuccess;
    result.pose = pose;
    result.keyFrame = key;
    result.frameIndex = index;
}

TrackResult Tracker::trackImpl(const DIZ::PointCloud& input, double timestamp, const DIZ::Matrix4x4* initialGuess,
                               const MotionHint* hint, bool fixedPose, bool laserLines)
{
    TrackResult result;
    result.pose = m_lastPose;
    const TrackerSettings& st = m_settings;
    const auto tStart = std::chrono::steady_clock::now();
    m_stats.lastCheckMs = m_stats.lastRenderMs = m_stats.lastAlignMs = m_stats.lastFuseMs = 0.0;

    // 1. Checks.
    if (!input.CheckConsistency() || !input.HasGrid() || input.GetPointCount() == 0 ||
        (initialGuess && !finitePose(*initialGuess))) {
        result.code = RegDepthPreprocessFailed;
        return result;
    }
    const DIZ::PointCloud* frame = &input;
    const int gridWidth = input.GetGridWidth();
    const float gridFocal = float(m_camera.K(0, 0)) * gridWidth / std::max(1, int(m_camera.width));
    int normalStride = st.normalStride > 0 ? st.normalStride : (st.normalStride == 0 && gridWidth < 400 ? 1 : 0);
    if (normalStride == 0 && !input.HasNormal())
        normalStride = std::max(1, int(std::lround(gridWidth / 320.0)));
    if (normalStride > 0) {
        m_impl->withNormals = input;
        estimateNormals(m_impl->withNormals, normalStride, gridFocal, st.threadCount);
        frame = &m_impl->withNormals;
    }
    const bool colour = st.colourWeight > 0.0f && frame->HasColor();
    const int valid = m_impl->sample(*frame, std::max(1, st.icpPyramidLevels), colour, gridFocal, st.threadCount);
    // Laser lines fill a few cells of the grid and have no normals across
    // the lines: the minimum of an area frame does not apply to them.
    const int needed = laserLines ? 1
                                  : std::max(st.minValidPoints,
                                             int(std::ceil(st.minValidPointRatio * frame->GetPointCount())));
    if (valid < needed || (!laserLines && m_impl->levels[0].size() < 6)) {
        result.code = RegDepthTooFewPoints;
        return result;
    }
    if (hint && hint->valid && std::fabs(hint->angularSpeed) > st.maxGyroSpeed) {
        result.code = RegDepthHoldSteady;
        ++m_failures;
        if (m_lost || m_failures >= std::max(1, st.trackLostMaxFrames)) {
            m_lost = true;
            result.code = RegDepthTrackingLost;
        }
        return result;
    }
    if (fixedPose) {
        accept(*frame, *initialGuess, timestamp, result, laserLines ? 1 : 0);
        result.fitness = 1.0;
        return result;
    }
    m_stats.lastConditioning = m_impl->conditioning(st.colourWeight);
    m_stats.lastCheckMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    if (m_stats.lastConditioning < st.degeneracyRatio) {
        result.code = RegDepthPlaneDetected;
        return result;
    }

    // 2. Empty model: the frame starts it.
    const LiveModel::Surfels sf = m_model->surfels();
    if (m_model->surfelCount() == 0) {
        accept(*frame, initialGuess ? *initialGuess : (m_hasPose ? m_lastPose : DIZ::Matrix4x4::Identity()),
               timestamp, result);
        result.fitness = 1.0;
        return result;
    }

    m_impl->setup(m_camera, renderWidthFor(*frame));
    const float voxel = m_model->settings().trackVoxelSize;
    auto good = [&](const Impl::Outcome& o, double minRatio) {
        return o.solved && o.fitness() >= minRatio && o.rmse <= st.icpMaxRmse;
    };
    // The residual of a pose found after a gap or by re-localisation, held
    // against that of the frames tracked without a gap.
    const double maxConfirmRmse =
        st.confirmMaxRmseFactor > 0.0f && m_rmseMean > 0.0 ? st.confirmMaxRmseFactor * m_rmseMean
                                                            : std::numeric_limits<double>::infinity();
    // The residual a right pose leaves with this frame's noise (see the
    // checks after a gap): the least any limit above may be.
    double noise = -1.0;
    auto noiseMaxRmse = [&] {
        if (noise < 0.0)
            noise = kRightPoseNoise * surfaceNoise(*frame, gridFocal);
        const double misfit = st.confirmFirstMaxRmse;
        return misfit > 0.0 ? std::sqrt(misfit * misfit + noise * noise) : 0.0;
    };
    auto fill = [&](const Impl::Outcome& o) {
        result.fitness = o.fitness();
        result.rmse = o.rmse;
        result.inliers = o.inliers;
    };

    // 4. Lost: re-localise.
    if (m_lost) {
        ++m_lostFrames;
        const Mat4 start = initialGuess ? toEigen(*initialGuess) : toEigen(m_lastPose);
        double behind = 1.0;
        const double maxRmse = std::max(maxConfirmRmse, noiseMaxRmse());
        auto verified = [&](const Mat4& from, Impl::Outcome& out) {
            m_impl->render(sf, from, voxel, st.threadCount);
            const Impl::Outcome aligned = m_impl->align(sf, from, st);
            out = m_impl->evaluate(sf, aligned.pose, st, voxel, behind);
            return good(out, st.relocMinInlierRatio) && behind <= st.relocMaxBehindRatio && out.rmse <= maxRmse;
        };
        Impl::Outcome o;
        bool ok = verified(start, o);
        if (!ok && (m_lostFrames - 1) % std::max(1, st.relocGlobalInterval) == 0) {
            const Samples& s = m_impl->levels[0];
            DIZ::PointCloud source(true);
            source.Reserve(s.size());
            for (int i = 0; i < s.size(); ++i)
                source.InsertPoint(DIZ::Vector3(s.x[i], s.y[i], s.z[i]), DIZ::Vector3(s.nx[i], s.ny[i], s.nz[i]));
            const auto reference = m_model->surfelCloud();
            DIZ::Matrix4x4 guess = toDiz(start);
            double overlap = 0.0;
            DIZ::AlignNoMarkParm parm;
            const int rc = DIZ::AlignPointCloud::Align(*reference, nullptr, source, nullptr, guess, overlap, parm);
            if (rc == 0 && finitePose(guess)) {
                Impl::Outcome o2;
                ok = verified(toEigen(guess), o2);
                if (ok || o2.fitness() > o.fitness())
                    o = o2;
            }
        }
        fill(o);
        if (!ok) {
            result.code = RegDepthTrackingLost;
            return result;
        }
        result.relocalised = true;
        NL_INFO << "tracking resumed after " << m_lostFrames << " lost frames, fitness " << o.fitness()
                << ", behind the model " << behind;
        accept(*frame, toDiz(o.pose), timestamp, result);
        return result;
    }

    // 3. Frame to model.
    Mat4 start;
    if (initialGuess) {
        start = toEigen(*initialGuess);
    } else if (m_hasVelocity) {
        // The scanner keeps its speed: the motion between the last two
        // accepted frames, carried on for the time since the last one (frames
        // dropped on the way or refused make that longer than a frame).
        const Mat4 last = toEigen(m_lastPose);
        const double scale = std::min(kMaxPredictionScale, interval(m_lastTimestamp, timestamp) /
                                                               interval(m_prevTimestamp, m_lastTimestamp));
        start = orthonormalised(last * scaledMotion(rigidInverse(toEigen(m_prevPose)) * last, scale));
    } else {
        start = toEigen(m_lastPose);
    }
    const auto tr0 = std::chrono::steady_clock::now();
    m_impl->render(sf, start, voxel, st.threadCount);
    const auto tr1 = std::chrono::steady_clock::now();
    const Impl::Outcome o = m_impl->align(sf, start, st);
    m_stats.lastRenderMs = std::chrono::duration<double, std::milli>(tr1 - tr0).count();
    m_stats.lastAlignMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tr1).count();
    fill(o);
    int code = RegDepthSuccess;
    if (!good(o, st.icpMinInlierRatio)) {
        code = RegDepthFailed;
    } else if (m_hasPose) {
        double dt = timestamp - m_lastTimestamp;
        if (!(dt > 0.0))
            dt = 1.0 / 30.0;
        double trans = 0.0, deg = 0.0;
        motionOf(rigidInverse(toEigen(m_lastPose)) * o.pose, trans, deg);
        if (trans > st.maxTranslationSpeed * dt || deg > st.maxRotationSpeed * dt)
            code = RegDepthHoldSteady;
    }
    // After a long gap the start was a guess far ahead of the last pose:
    // the pose found must not see through the model (see
    // confirmAfterIntervals). Until the stream's interval is known (the
    // second frame of a scan) the gap is counted in intervals of the
    // fastest stream; the first frame may have taken long enough for the
    // scanner to go round the object.
    const bool afterGap = !initialGuess && m_hasPose &&
                          interval(m_lastTimestamp, timestamp) > st.confirmAfterIntervals * m_frameInterval;
    if (code == RegDepthSuccess && afterGap) {
        double behind = 1.0;
        const Impl::Outcome checked = m_impl->evaluate(sf, o.pose, st, voxel, behind);
        // A wrong minimum that slid along a self-similar surface sees
        // nothing through the model, but far fewer of its points match than
        // match on frames that follow the scanner.
        // Frames on grids narrower than kMinGridForFitnessCheck hold too few
        // points: their match ratios after a gap scatter too widely to tell.
        // With no frame tracked without a gap yet (the second frame of a
        // scan) the match ratio is held against that of a re-localised
        // frame, and the residual against confirmFirstMaxRmse.
        const bool tracked = m_fitnessMean > 0.0;
        double minFitness = st.confirmMinFitnessShare * st.relocMinInlierRatio;
        if (tracked)
            minFitness = gridWidth >= kMinGridForFitnessCheck ? st.confirmMinFitnessShare * m_fitnessMean : 0.0;
        // Without running means the residual is held against the noise of
        // the data: a right pose leaves the noise of the frame and of the
        // model made of frames as noisy as this one (with the normals
        // estimated from both), about kRightPoseNoise times the frame's own;
        // what the pose may leave beyond that noise is confirmFirstMaxRmse.
        // With a sensor noisier than a fifth of a millimetre a fixed limit
        // refused every right pose, and a scan whose frames all came after
        // gaps (a busy machine) never got past its first frame. Once frames
        // are tracked the running mean sets the limit, but never below the
        // one this frame's noise sets: frames noisier than those before
        // (the scanner drawn back during the gap) were refused one after
        // another, and the scan stayed where it was for good.
        const double noiseLimit = noiseMaxRmse();
        const double maxRmse = tracked ? std::max(maxConfirmRmse, noiseLimit) : noiseLimit;
        if (behind > st.relocMaxBehindRatio || o.fitness() < minFitness || o.rmse > maxRmse) {
            NL_INFO << "pose after a gap of " << interval(m_lastTimestamp, timestamp) / m_frameInterval
                    << " frames refused: fitness " << o.fitness() << " (at least " << minFitness
                    << "), behind the model " << behind << " (checked fitness " << checked.fitness()
                    << "), residual " << o.rmse << " mm (at most " << maxRmse << ", noise " << noise << " mm)";
            code = RegDepthFailed;
        }
    }
    if (code == RegDepthSuccess && !afterGap) {
        m_fitnessMean = m_fitnessMean > 0.0 ? 0.8 * m_fitnessMean + 0.2 * o.fitness() : o.fitness();
        m_rmseMean = m_rmseMean > 0.0 ? 0.8 * m_rmseMean + 0.2 * o.rmse : o.rmse;
    }
    if (code != RegDepthSuccess) {
        ++m_failures;
        if (m_failures >= std::max(1, st.trackLostMaxFrames)) {
            m_lost = true;
            m_lostFrames = 0;
            NL_WARN << "tracking lost after " << m_failures << " failed frames";
            code = RegDepthTrackingLost;
        }
        result.code = code;
        return result;
    }
    accept(*frame, toDiz(o.pose), timestamp, result);
    return result;
}

} // namespace SLAM
} // namespace AS
