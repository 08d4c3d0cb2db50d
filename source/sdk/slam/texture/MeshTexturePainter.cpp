/*
 * Colours a square texture for a mesh that already has texture coordinates, either from camera
 * views or from its vertex colours. Both entry points check the input, let Work turn the triangles
 * into texel geometry, add weighted colour per texel in parallel row bands, and have finish
 * average the sums and fill the gaps. The view route runs through the views twice, first to score
 * them per triangle and then to paint with weights blended at the vertices. prepare must come
 * before binning and painting, and finish uses up the accumulator, so it can run once. The
 * caller's image is replaced only on success.
 */
#include "MeshTexturePainter.h"

#include "ImageInfo.h"
#include "LogRecord.h"
#include "MeshTextureUtils.h"
#include "ParallelFor.h"
#include "TextureViewSource.h"
#include "TriMesh.h"
#include "ViewDepthBuffer.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <new>

namespace AS {
namespace SLAM {

namespace {

// Height of a band, the unit of parallel painting; a texel row belongs to exactly one band.
constexpr int kBandRows = 32;
// Views kept per triangle. Because weights are averaged at the vertices, a triangle can still be
// painted from more views than this, up to 3 * kVertexViews = 18.
constexpr int kFaceViews = 4;
constexpr int kVertexViews = 6;
// A view more than about 81 degrees off the triangle's normal is not used.
constexpr double kMinCos = 0.15;
constexpr double kReach = 1.0;  // texels around a triangle that it paints

// One triangle in texture space and in world space. Corner k of X, Y and corner is the same mesh
// corner, so barycentric weights found among texels also give the point on the surface.
struct FaceGeometry
{
    double X[3], Y[3];           // corners in texel coordinates (y down)
    Eigen::Vector3d corner[3];   // world
    Eigen::Vector3d centroid;
    Eigen::Vector3d normal;      // unit, zero when degenerate
    int y0 = 0, y1 = -1;         // texel rows touched
};

// Calls f(x, y, l0, l1, l2) for each texel of rows [y0, y1) whose centre
// lies inside the triangle or within kReach texels of it; outside points
// take the barycentric coordinates of their nearest point of the triangle.
template <typename F>
void rasterTexels(const FaceGeometry& g, int size, int y0, int y1, F&& f)
{
    const double *X = g.X, *Y = g.Y;
    // Twice the signed area. Its sign cancels in the divisions below, so mirrored texture
    // triangles work as well.
    const double area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // The negated comparison also catches NaN.
    if (!(std::abs(area) > 1e-12)) {
        return;
    }
    const double inv = 1.0 / area;
    // Texel x has its centre at x + 0.5, hence the shift by half. Corners from 10.2 to 14.6 give
    // columns 8 to 16; the box may be a little too wide, since the test for each texel decides.
    const int tx0 = std::max(0, int(std::floor(std::min({X[0], X[1], X[2]}) - kReach - 0.5)));
    const int tx1 = std::min(size - 1, int(std::ceil(std::max({X[0], X[1], X[2]}) + kReach - 0.5)));
    // The band is half open while g.y1 is inclusive, hence y1 - 1. A caller thus gets only texels
    // of its own rows, which lets bands run in parallel.
    const int ty0 = std::max({0, y0, g.y0});
    const int ty1 = std::min({size - 1, y1 - 1, g.y1});
    for (int y = ty0; y <= ty1; ++y) {
        const double py = y + 0.5;
        for (int x = tx0; x <= tx1; ++x) {
            const double px = x + 0.5;
            double l1 = ((px - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (py - Y[0])) * inv;
            double l2 = ((X[1] - X[0]) * (py - Y[0]) - (px - X[0]) * (Y[1] - Y[0])) * inv;
            double l0 = 1.0 - l1 - l2;
            // The small slack keeps texel centres on an edge from being treated as outside because
            // of rounding.
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9) {
                // nearest point on the three edges
                double best = 1e300, bl[3] = {0, 0, 0};
                // Projects the texel centre onto each edge and keeps the closest point. A point a
                // quarter of the way from corner 1 to corner 2 gets the coordinates (0, 0.75,
                // 0.25). Since these stay between 0 and 1, the margin repeats the border and never
                // extrapolates colour or position beyond the triangle.
                for (int e = 0; e < 3; ++e) {
                    const int i = e, j = (e + 1) % 3;
                    const double ex = X[j] - X[i], ey = Y[j] - Y[i];
                    const double len2 = ex * ex + ey * ey;
                    // An edge of zero length falls back to its first corner.
                    double t = len2 > 0 ? ((px - X[i]) * ex + (py - Y[i]) * ey) / len2 : 0.0;
                    t = std::clamp(t, 0.0, 1.0);
                    const double qx = X[i] + t * ex - px, qy = Y[i] + t * ey - py;
                    const double d2 = qx * qx + qy * qy;
                    if (d2 < best) {
                        best = d2;
                        bl[0] = bl[1] = bl[2] = 0.0;
                        bl[i] = 1.0 - t;
                        bl[j] = t;
                    }
                }
                if (best > kReach * kReach) {
                    continue;
                }
                l0 = bl[0];
                l1 = bl[1];
                l2 = bl[2];
            }
            f(x, y, l0, l1, l2);
        }
    }
}

// State of one painting run. mesh and options are references and must outlive it.
struct Work
{
    const DIZ::TriMesh& mesh;
    const MeshTexturePainter::Options& options;
    int size;
    std::vector<FaceGeometry> faces;
    // Colour is stored multiplied by its weight, so contributions can be added in turn and divided
    // once in finish.
    std::vector<float> acc;  // r, g, b, weight per texel

    // Both callbacks are optional. The code polls this between stages and views, not inside the
    // parallel loops, so an abort takes effect after the current step.
    bool aborted() const { return options.shouldAbort && options.shouldAbort(); }
    void progress(double p) const
    {
        if (options.progress) {
            options.progress(std::clamp(p, 0.0, 1.0));
        }
    }

    Work(const DIZ::TriMesh& m, const MeshTexturePainter::Options& o) : mesh(m), options(o), size(o.size) {}

    void prepare(const std::vector<DIZ::Vector2f>& uv)
    {
        const auto& verts = *mesh.GetVertexList();
        const auto& tris = *mesh.GetTriangleList();
        faces.resize(tris.size());
        for (std::size_t f = 0; f < tris.size(); ++f) {
            FaceGeometry& g = faces[f];
            double minY = 1e300, maxY = -1e300;
            for (int c = 0; c < 3; ++c) {
                // uv holds three entries per triangle, in corner order, with no sharing between
                // triangles; checkInput has confirmed the length.
                const DIZ::Vector2f& t = uv[3 * f + static_cast<std::size_t>(c)];
                g.X[c] = double(t.u) * size;
                // v points up and image rows run down: with size 1024, v = 0.25 becomes row
                // coordinate 768.
                g.Y[c] = (1.0 - double(t.v)) * size;
                minY = std::min(minY, g.Y[c]);
                maxY = std::max(maxY, g.Y[c]);
                const DIZ::Vector3f& p = verts[static_cast<std::size_t>(tris[f][c])];
                g.corner[c] = Eigen::Vector3d(p.x, p.y, p.z);
            }
            g.y0 = int(std::floor(minY - kReach - 0.5));
            g.y1 = int(std::ceil(maxY + kReach - 0.5));
            g.centroid = (g.corner[0] + g.corner[1] + g.corner[2]) / 3.0;
            const Eigen::Vector3d n = (g.corner[1] - g.corner[0]).cross(g.corner[2] - g.corner[0]);
            const double len = n.norm();
            // A degenerate triangle gets a zero normal, so its cosine towards any camera is 0,
            // below kMinCos, and no view paints it. Baking vertex colours does not look at the
            // normal.
            g.normal = len > 0.0 && std::isfinite(len) ? Eigen::Vector3d(n / len) : Eigen::Vector3d::Zero();
        }
        // Four floats, 16 bytes, per texel: a size of 8192 takes 1 GiB. The cast on the first
        // factor makes the whole product use size_t.
        acc.assign(static_cast<std::size_t>(size) * size * 4, 0.0f);
    }

    // Faces of the list binned by texel band.
    std::vector<std::vector<int>> bin(const std::vector<int>* list) const
    {
        // Rounds up so that the last, shorter band counts: size 100 gives 4 bands, the last one
        // with 4 rows.
        const int bands = (size + kBandRows - 1) / kBandRows;
        std::vector<std::vector<int>> out(static_cast<std::size_t>(bands));
        auto add = [&](int f) {
            const FaceGeometry& g = faces[static_cast<std::size_t>(f)];
            // A face goes into each band that its rows touch: rows 30 to 33 put it in bands 0 and
            // 1, and rasterTexels clips it to the rows of each. The limits also cover faces whose
            // margin runs over the texture's edge.
            const int b0 = std::max(0, g.y0 / kBandRows);
            const int b1 = std::min(bands - 1, std::max(0, g.y1) / kBandRows);
            for (int b = b0; b <= b1; ++b) {
                out[static_cast<std::size_t>(b)].push_back(f);
            }
        };
        // A null list means all faces.
        if (list != nullptr) {
            for (int f : *list) {
                add(f);
            }
        } else {
            for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
                add(f);
            }
        }
        return out;
    }

    template <typename PerFace>
    void forBands(const std::vector<std::vector<int>>& bands, PerFace&& perFace)
    {
        // Bands share no rows, so perFace may add to acc without locks as long as it stays within
        // [y0, y1). The faces of a band are handled in list order, so the sums do not depend on
        // the number of threads.
        DIZ::ParallelFor(0, static_cast<int>(bands.size()), [&](int first, int last) {
            for (int b = first; b < last; ++b) {
                const int y0 = b * kBandRows, y1 = std::min(size, y0 + kBandRows);
                for (int f : bands[static_cast<std::size_t>(b)]) {
                    perFace(f, y0, y1);
                }
            }
        }, 1, options.threads);
    }

    // Normalises the accumulated colours, fills unpainted texels and writes
    // the image. False when no texel was painted.
    bool finish(DIZ::ImageInfo& image)
    {
        const std::size_t n = static_cast<std::size_t>(size) * size;
        std::vector<float> col(n * 3, 0.0f);
        std::vector<float> w(n, 0.0f);
        std::size_t painted = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The weight sum decides whether a texel was painted; dividing by it cancels the
            // overall scale of the weights, so they need not add up to 1.
            const float s = acc[4 * i + 3];
            if (s > 0.0f) {
                for (int c = 0; c < 3; ++c) {
                    col[3 * i + static_cast<std::size_t>(c)] = acc[4 * i + static_cast<std::size_t>(c)] / s;
                }
                w[i] = 1.0f;
                ++painted;
            }
        }
        // The accumulator is the largest buffer and is no longer needed; it is given up before the
        // growth rounds make their copies.
        acc.clear();
        acc.shrink_to_fit();
        if (painted == 0) {
            return false;
        }
        // Grow painted colour into neighbouring texels.
        for (int round = 0; round < 3; ++round) {
            // Each round reads the old arrays and writes new ones, so colour grows by exactly one
            // texel per round, three in all, whichever order the rows run in.
            std::vector<float> nextW = w;
            std::vector<float> nextCol = col;
            DIZ::ParallelFor(0, size, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    for (int x = 0; x < size; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * size + x;
                        if (w[i] > 0.0f) {
                            continue;
                        }
                        float sum[3] = {0, 0, 0};
                        int k = 0;
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int xx = x + dx, yy = y + dy;
                                if (xx < 0 || yy < 0 || xx >= size || yy >= size) {
                                    continue;
                                }
                                const std::size_t j = static_cast<std::size_t>(yy) * size + xx;
                                if (w[j] > 0.0f) {
                                    for (int c = 0; c < 3; ++c) {
                                        sum[c] += col[3 * j + static_cast<std::size_t>(c)];
                                    }
                                    ++k;
                                }
                            }
                        }
                        // The plain mean of the painted neighbours among the eight. A texel
                        // without any waits for a later round or for pullPush.
                        if (k > 0) {
                            for (int c = 0; c < 3; ++c) {
                                nextCol[3 * i + static_cast<std::size_t>(c)] = sum[c] / k;
                            }
                            nextW[i] = 1.0f;
                        }
                    }
                }
            }, 16, options.threads);
            w.swap(nextW);
            col.swap(nextCol);
        }
        // Weights are exactly 0 or 1 here, so painted and grown texels keep their colour and only
        // the rest is filled.
        pullPush(col, w, size);
        image.Resize(size, size, 3);
        std::uint8_t* out = image.GetData();
        for (std::size_t i = 0; i < n * 3; ++i) {
            // Rounds to nearest and clamps before narrowing, because a value outside 0 to 255
            // would wrap around in a byte.
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(col[i]), 0L, 255L));
        }
        return true;
    }

    // Fills texels of weight below 1 from coarser averages.
    static void pullPush(std::vector<float>& col, std::vector<float>& w, int size)
    {
        // A single texel has nothing coarser to draw from. It is already coloured, because finish
        // returns early when nothing was painted and any painted texel carries its weight up to
        // this level.
        if (size <= 1) {
            return;
        }
        // Rounds up, so an odd size such as 5 gives 3 and the last row and column keep a parent;
        // texels missing from their 2 x 2 block are skipped.
        const int half = (size + 1) / 2;
        const std::size_t m = static_cast<std::size_t>(half) * half;
        std::vector<float> cc(m * 3, 0.0f), cw(m, 0.0f);
        for (int y = 0; y < half; ++y) {
            for (int x = 0; x < half; ++x) {
                float s[3] = {0, 0, 0}, sw = 0.0f;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int xx = 2 * x + dx, yy = 2 * y + dy;
                        if (xx >= size || yy >= size) {
                            continue;
                        }
                        const std::size_t j = static_cast<std::size_t>(yy) * size + xx;
                        for (int c = 0; c < 3; ++c) {
                            s[c] += w[j] * col[3 * j + static_cast<std::size_t>(c)];
                        }
                        sw += w[j];
                    }
                }
                const std::size_t i = static_cast<std::size_t>(y) * half + x;
                if (sw > 0.0f) {
                    for (int c = 0; c < 3; ++c) {
                        cc[3 * i + static_cast<std::size_t>(c)] = s[c] / sw;
                    }
                }
                // One painted texel is enough to give the block full weight, and capping at 1
                // keeps weights valid for the next level.
                cw[i] = std::min(1.0f, sw);
            }
        }
        // Fills the remaining holes of the coarse level first, so each parent read below has a
        // colour. Every level has about a quarter of the texels of the one before.
        pullPush(cc, cw, half);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * size + x;
                if (w[i] >= 1.0f) {
                    continue;
                }
                const std::size_t p = static_cast<std::size_t>(y / 2) * half + static_cast<std::size_t>(x / 2);
                for (int c = 0; c < 3; ++c) {
                    float& v = col[3 * i + static_cast<std::size_t>(c)];
                    // Blends by weight: a texel of weight 0 takes its parent's colour entirely.
                    v = w[i] * v + (1.0f - w[i]) * cc[3 * p + static_cast<std::size_t>(c)];
                }
                w[i] = 1.0f;
            }
        }
    }
};

// The best views of one triangle, in no particular order. A view of -1 with score 0 marks a free
// slot.
struct Candidates
{
    int view[kFaceViews];
    float score[kFaceViews];
};

// A view missing from the list weighs 0, which lets a view fade out towards vertices that do not
// use it. The lists hold at most kVertexViews entries, so a linear search is enough.
float weightOf(const std::vector<std::pair<int, float>>& list, int view)
{
    for (const auto& e : list) {
        if (e.first == view) {
            return e.second;
        }
    }
    return 0.0f;
}

// Returns the first failure found. Later code indexes triangles, vertices and uv without checks of
// its own and relies on this having succeeded.
int checkInput(const DIZ::TriMesh& mesh, const std::vector<DIZ::Vector2f>& uv, int size)
{
    if (mesh.GetVertexCount() == 0 || mesh.GetTriangleCount() == 0 || !mesh.CheckConsistency()) {
        return MeshTextureUtils::EmptyMesh;
    }
    if (size < MeshTextureUtils::kMinTextureSize || size > MeshTextureUtils::kMaxTextureSize) {
        return MeshTextureUtils::InvalidTextureSize;
    }
    if (uv.size() != static_cast<std::size_t>(mesh.GetTriangleCount()) * 3) {
        return MeshTextureUtils::ParameterizationFailed;
    }
    // Coordinates within 0 to 1 keep the corners inside the texture, so the conversions to texel
    // rows and columns stay in range. The negated test also refuses NaN.
    for (const DIZ::Vector2f& t : uv) {
        if (!(t.u >= 0.0f && t.u <= 1.0f && t.v >= 0.0f && t.v <= 1.0f)) {
            return MeshTextureUtils::ParameterizationFailed;
        }
    }
    return MeshTextureUtils::Success;
}

// Keeps one view and one depth buffer at a time and fetches the views again for the second pass,
// so memory does not grow with the number of images.
int paintViews(Work& work, const TextureViewSource& views, DIZ::ImageInfo& image)
{
    const DIZ::TriMesh& mesh = work.mesh;
    const auto& verts = *mesh.GetVertexList();
    const auto& tris = *mesh.GetTriangleList();
    const int faceCount = mesh.GetTriangleCount();
    const int viewCount = std::max(0, views.count());
    if (viewCount == 0) {
        return MeshTextureUtils::NoViews;
    }
    std::vector<Candidates> cand(static_cast<std::size_t>(faceCount));
    for (Candidates& c : cand) {
        std::fill(c.view, c.view + kFaceViews, -1);
        std::fill(c.score, c.score + kFaceViews, 0.0f);
    }

    // Pass 1: view scores per triangle.
    ViewDepthBuffer buffer;
    TextureView view;
    int usable = 0;
    for (int i = 0; i < viewCount; ++i) {
        if (work.aborted()) {
            return MeshTextureUtils::Aborted;
        }
        // An unreadable view is left out and the others go on; only when none is usable does the
        // call fail.
        if (!views.view(i, view) || !buffer.setView(view)) {
            NL_WARN << "texture view " << i << " skipped: not readable";
            continue;
        }
        ++usable;
        // Draws the whole mesh, not just the faces of interest, since any part of it can hide
        // another.
        buffer.render(verts, tris, work.options.threads);
        const Eigen::Vector3d camera = buffer.centre();
        const double focal = buffer.bufferFocal();
        DIZ::ParallelFor(0, faceCount, [&](int first, int last) {
            for (int f = first; f < last; ++f) {
                const FaceGeometry& g = work.faces[static_cast<std::size_t>(f)];
                const Eigen::Vector3d toCam = camera - g.centroid;
                const double dist = toCam.norm();
                // Cosine between the normal and the direction to the camera; triangles facing away
                // come out negative.
                const double cosA = dist > 0.0 ? g.normal.dot(toCam) / dist : 0.0;
                // Also refuses NaN and guarantees a positive cosine for the division below.
                if (!(cosA >= kMinCos)) {
                    continue;
                }
                const double tanA = std::sqrt(std::max(0.0, 1.0 - cosA * cosA)) / cosA;
                int seen = 0;
                float rgb[3];
                double zc = 0.0;
                for (int s = 0; s < 4; ++s) {
                    // Tests the centroid and three points 40 percent of the way from it to the
                    // corners, so a partly hidden triangle can still score.
                    const Eigen::Vector3d p = s == 0 ? g.centroid : Eigen::Vector3d(0.6 * g.centroid + 0.4 * g.corner[s - 1]);
                    const Eigen::Vector3d pc = buffer.toCamera(p);
                    if (s == 0) {
                        zc = pc.z();
                    }
                    // Allowed depth difference before a point counts as hidden: 0.4 percent of the
                    // depth, plus 1.5 buffer pixels, plus the depth a tilted surface gains over
                    // 1.5 pixels. At depth 500 with focal 1000 and a 45 degree tilt this is 2 +
                    // 0.5 * 3 = 3.5. A tighter limit would let slanted surfaces hide themselves.
                    const double tol = 0.004 * pc.z() + pc.z() / focal * (1.5 + 1.5 * tanA);
                    if (buffer.visible(pc, tol) && buffer.sample(pc, rgb)) {
                        ++seen;
                    }
                }
                if (seen == 0 || !(zc > 0.0)) {
                    continue;
                }
                // Visible share, times squared cosine, times image scale. With 3 of 4 points seen,
                // a cosine of 0.8, focal 1000 and depth 500 the score is 0.75 * 0.64 * 2 = 0.96; a
                // frontal, fully visible triangle there scores 2.
                const float score = static_cast<float>(seen / 4.0 * cosA * cosA * focal / zc);
                // Each triangle belongs to one chunk of the loop, so its slots are written without
                // a lock.
                Candidates& c = cand[static_cast<std::size_t>(f)];
                // Finds the slot to give up. Free slots have score 0 and every new score is
                // positive, so they are filled before a view is displaced.
                int worst = 0;
                for (int k = 1; k < kFaceViews; ++k) {
                    if (c.score[k] < c.score[worst]) {
                        worst = k;
                    }
                }
                if (score > c.score[worst]) {
                    c.score[worst] = score;
                    c.view[worst] = i;
                }
            }
        }, 256, work.options.threads);
        work.progress(0.05 + 0.40 * (i + 1) / viewCount);
    }
    if (usable == 0) {
        return MeshTextureUtils::NoViews;
    }

    // Blending weights: per triangle, then averaged at the vertices.
    const int vertexCount = mesh.GetVertexCount();
    // For each vertex, the views around it with their weights.
    std::vector<std::vector<std::pair<int, float>>> vw(static_cast<std::size_t>(vertexCount));
    std::vector<int> adjacent(static_cast<std::size_t>(vertexCount), 0);
    for (int f = 0; f < faceCount; ++f) {
        const Candidates& c = cand[static_cast<std::size_t>(f)];
        const float best = *std::max_element(c.score, c.score + kFaceViews);
        for (int k = 0; k < 3; ++k) {
            // Counts triangles that no view sees as well. They add no weight but still enter the
            // average, so weights drop towards unseen areas.
            ++adjacent[static_cast<std::size_t>(tris[static_cast<std::size_t>(f)][k])];
        }
        if (!(best > 0.0f)) {
            continue;
        }
        for (int j = 0; j < kFaceViews; ++j) {
            // Views below 30 percent of the triangle's best score are dropped so that poor views
            // do not blur good ones.
            if (c.view[j] < 0 || c.score[j] < 0.3f * best) {
                continue;
            }
            // Relative to the best view, so near and far triangles count alike at a vertex.
            // Squaring favours the better view: half the best score weighs 0.25.
            const float r = c.score[j] / best;
            for (int k = 0; k < 3; ++k) {
                auto& list = vw[static_cast<std::size_t>(tris[static_cast<std::size_t>(f)][k])];
                auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == c.view[j]; });
                if (it == list.end()) {
                    list.emplace_back(c.view[j], r * r);
                } else {
                    it->second += r * r;
                }
            }
        }
    }
    cand.clear();
    cand.shrink_to_fit();
    for (int v = 0; v < vertexCount; ++v) {
        auto& list = vw[static_cast<std::size_t>(v)];
        // Averages over the adjoining triangles: a view that is best in 3 of 6 triangles, and not
        // used in the others, weighs 0.5. A vertex without triangles keeps an empty list.
        const float inv = adjacent[static_cast<std::size_t>(v)] > 0 ? 1.0f / adjacent[static_cast<std::size_t>(v)] : 0.0f;
        for (auto& e : list) {
            e.second *= inv;
        }
        // Strongest first, as the list is cut below; the view index settles ties so the result
        // does not depend on the order of insertion.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (list.size() > kVertexViews) {
            list.resize(kVertexViews);
        }
    }
    // A face is listed under a view as soon as one of its corners uses it, even if the face did
    // not pick that view itself. This lets neighbouring triangles blend into each other.
    std::vector<std::vector<int>> facesOfView(static_cast<std::size_t>(viewCount));
    {
        std::vector<int> seen;
        for (int f = 0; f < faceCount; ++f) {
            seen.clear();
            for (int k = 0; k < 3; ++k) {
                for (const auto& e : vw[static_cast<std::size_t>(tris[static_cast<std::size_t>(f)][k])]) {
                    // Without this check a view shared by several corners would list the face, and
                    // add its colour, more than once.
                    if (std::find(seen.begin(), seen.end(), e.first) == seen.end()) {
                        seen.push_back(e.first);
                        facesOfView[static_cast<std::size_t>(e.first)].push_back(f);
                    }
                }
            }
        }
    }

    // Pass 2: paint.
    for (int i = 0; i < viewCount; ++i) {
        if (work.aborted()) {
            return MeshTextureUtils::Aborted;
        }
        const std::vector<int>& list = facesOfView[static_cast<std::size_t>(i)];
        // Views that no vertex uses are not loaded again. A view that fails now is skipped, and
        // the other views' weights fill in through the division in finish.
        if (list.empty() || !views.view(i, view) || !buffer.setView(view)) {
            work.progress(0.45 + 0.45 * (i + 1) / viewCount);
            continue;
        }
        buffer.render(verts, tris, work.options.threads);
        const Eigen::Vector3d camera = buffer.centre();
        const double focal = buffer.bufferFocal();
        const auto bands = work.bin(&list);
        const int size = work.size;
        work.forBands(bands, [&](int f, int y0, int y1) {
            const FaceGeometry& g = work.faces[static_cast<std::size_t>(f)];
            const Eigen::Vector3d toCam = camera - g.centroid;
            const double dist = toCam.norm();
            const double cosA = dist > 0.0 ? g.normal.dot(toCam) / dist : 0.0;
            // Tested again because the face may have come in through a neighbour's vertex without
            // having passed this test in the first pass.
            if (!(cosA >= kMinCos)) {
                return;
            }
            const double tanA = std::sqrt(std::max(0.0, 1.0 - cosA * cosA)) / cosA;
            float cw[3];
            for (int k = 0; k < 3; ++k) {
                // The squared cosine belongs to this face and scales all three corners alike, so a
                // face that sees the view at a flat angle takes less from it.
                cw[k] = weightOf(vw[static_cast<std::size_t>(tris[static_cast<std::size_t>(f)][k])], i) *
                        static_cast<float>(cosA * cosA);
            }
            if (cw[0] <= 0.0f && cw[1] <= 0.0f && cw[2] <= 0.0f) {
                return;
            }
            rasterTexels(g, size, y0, y1, [&](int x, int y, double l0, double l1, double l2) {
                // Interpolating the corner weights makes a view's share change gradually across
                // the triangle instead of jumping at its edges.
                const float w = static_cast<float>(l0 * cw[0] + l1 * cw[1] + l2 * cw[2]);
                if (!(w > 1e-6f)) {
                    return;
                }
                const Eigen::Vector3d p = l0 * g.corner[0] + l1 * g.corner[1] + l2 * g.corner[2];
                const Eigen::Vector3d pc = buffer.toCamera(p);
                const double tol = 0.004 * pc.z() + pc.z() / focal * (1.5 + 1.5 * tanA);
                float rgb[3];
                // Visibility is decided for each texel, so a triangle that is half hidden gets
                // colour from this view only where the view sees it.
                if (!buffer.visible(pc, tol) || !buffer.sample(pc, rgb)) {
                    return;
                }
                float* a = work.acc.data() + (static_cast<std::size_t>(y) * size + x) * 4;
                a[0] += w * rgb[0];
                a[1] += w * rgb[1];
                a[2] += w * rgb[2];
                a[3] += w;
            });
        });
        work.progress(0.45 + 0.45 * (i + 1) / viewCount);
    }
    if (work.aborted()) {
        return MeshTextureUtils::Aborted;
    }
    DIZ::ImageInfo result;
    // Fails only when no texel got any weight, for example when each surface point was hidden from
    // every usable view.
    if (!work.finish(result)) {
        return MeshTextureUtils::NoVisibleSurface;
    }
    if (work.aborted()) {
        return MeshTextureUtils::Aborted;
    }
    // Last step before success: after an abort or a failure the caller's image still has its old
    // content.
    image = std::move(result);
    work.progress(1.0);
    return MeshTextureUtils::Success;
}

} // namespace

int MeshTexturePainter::paintFromViews(const DIZ::TriMesh& mesh, const std::vector<DIZ::Vector2f>& cornerUv,
                                       const TextureViewSource& views, const Options& options,
                                       DIZ::ImageInfo& image)
{
    const int check = checkInput(mesh, cornerUv, options.size);
    if (check != MeshTextureUtils::Success) {
        return check;
    }
    // Work's arrays grow with the square of the texture size, so running out of memory is reported
    // as a code. Other exceptions pass through to the caller.
    try {
        Work work(mesh, options);
        work.prepare(cornerUv);
        work.progress(0.05);
        return paintViews(work, views, image);
    } catch (const std::bad_alloc&) {
        return MeshTextureUtils::OutOfMemory;
    }
}

// Needs no cameras or visibility: each triangle paints its interpolated vertex colours onto its
// texels and their margin.
int MeshTexturePainter::bakeVertexColors(const DIZ::TriMesh& mesh, const std::vector<DIZ::Vector2f>& cornerUv,
                                         const Options& options, DIZ::ImageInfo& image)
{
    const int check = checkInput(mesh, cornerUv, options.size);
    if (check != MeshTextureUtils::Success) {
        return check;
    }
    // Must come before the colour list is dereferenced below.
    if (!mesh.HasVertexColor()) {
        return MeshTextureUtils::NoVertexColor;
    }
    try {
        Work work(mesh, options);
        work.prepare(cornerUv);
        if (work.aborted()) {
            return MeshTextureUtils::Aborted;
        }
        work.progress(0.1);
        const auto& colors = *mesh.GetVertexColorList();
        const auto& tris = *mesh.GetTriangleList();
        const int size = work.size;
        const auto bands = work.bin(nullptr);
        work.forBands(bands, [&](int f, int y0, int y1) {
            const FaceGeometry& g = work.faces[static_cast<std::size_t>(f)];
            const DIZ::Color4* c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = &colors[static_cast<std::size_t>(tris[static_cast<std::size_t>(f)][k])];
            }
            rasterTexels(g, size, y0, y1, [&](int x, int y, double l0, double l1, double l2) {
                float* a = work.acc.data() + (static_cast<std::size_t>(y) * size + x) * 4;
                for (int ch = 0; ch < 3; ++ch) {
                    // Adds the barycentric mix of the three corner colours. At a texel with
                    // coordinates (0.5, 0.5, 0), corner values 100 and 200 give 150.
                    a[ch] += static_cast<float>(l0 * (*c[0])[ch] + l1 * (*c[1])[ch] + l2 * (*c[2])[ch]);
                }
                // Every triangle counts the same, so a texel reached by two neighbours, one of
                // them through its margin, ends up with the mean of both.
                a[3] += 1.0f;
            });
        });
        if (work.aborted()) {
            return MeshTextureUtils::Aborted;
        }
        work.progress(0.8);
        DIZ::ImageInfo result;
        if (!work.finish(result)) {
            return MeshTextureUtils::NoVisibleSurface;
        }
        image = std::move(result);
        work.progress(1.0);
        return MeshTextureUtils::Success;
    } catch (const std::bad_alloc&) {
        return MeshTextureUtils::OutOfMemory;
    }
}

} // namespace SLAM
} // namespace AS
