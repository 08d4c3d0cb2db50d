/*
 * Turns a mesh and a set of camera views into an inverse depth and a triangle index per pixel.
 * Data moves through the targets' buffers: prepare sizes them, transformVertex fills one slot per
 * vertex, binTriangles turns those slots into set-up triangles listed by band, and drawBand reads
 * the lists of its rows from the chunks. Each stage needs the previous one complete. Within a
 * stage the workers write to separate vertices, chunks or rows, so no locks are needed as long as
 * the jobs' targets are distinct.
 */
#include "Rasterizer.h"


#include <algorithm>
#include <atomic>
#include <cmath>

namespace sim {

namespace {

// Positions carry eight fraction bits. At the guard limit of 2^21 pixels a coordinate reaches
// 2^29, a difference of two 2^30, and the two products of an edge function together 2^61, which a
// signed 64-bit value holds.
constexpr int kSubBits = 8;
constexpr int kSub = 1 << kSubBits;
// Projected vertices must stay within this many pixels of the origin, so
// that edge functions fit in 64 bits.
constexpr float kGuardPixels = float(1 << 21);

// Division by kSub rounding down (up): an arithmetic shift.
inline std::int32_t floorDiv(std::int32_t a, std::int32_t)
{
    return a >> kSubBits;
}

inline std::int32_t ceilDiv(std::int32_t a, std::int32_t)
{
    return -((-a) >> kSubBits);
}

// Callers pass only points with z of at least kClipNear, which keeps the division away from zero.
inline bool project(const RasterView& v, const DIZ::Vector3f& p, std::int32_t& sx, std::int32_t& sy, float& w)
{
    w = 1.0f / p.z;
    const float u = v.fx * p.x * w + v.cx;
    const float r = v.fy * p.y * w + v.cy;
    // Written as a negated test so that NaN coordinates are refused too. It must come before the
    // integer conversion, which is undefined for values out of range.
    if (!(std::fabs(u) < kGuardPixels && std::fabs(r) < kGuardPixels)) {
        return false;
    }
    // Rounded half away from zero (no library call on the hot path).
    const float fu = u * float(kSub);
    const float fr = r * float(kSub);
    sx = static_cast<std::int32_t>(fu + (fu >= 0.0f ? 0.5f : -0.5f));
    sy = static_cast<std::int32_t>(fr + (fr >= 0.0f ? 0.5f : -0.5f));
    return true;
}

} // namespace

void Rasterizer::render(const DIZ::TriMesh& mesh, std::vector<Job>& jobs, DIZ::WorkerPool& pool, int threads)
{
    if (jobs.empty()) {
        return;
    }
    threads = std::max(1, threads);
    const int triangleCount = mesh.GetTriangleCount();
    const std::vector<DIZ::Vector3f>& vertices = *mesh.GetVertexList();
    // More chunks than threads for balance; chunk order is mesh order, which
    // keeps the drawing order fixed.
    const int chunkCount = std::max(1, std::min(threads * 4, (triangleCount + 4095) / 4096));
    // Resizing happens here on the calling thread, before workers hold references into the
    // buffers. As an example of the split, 100000 triangles on 8 threads give min(32, 25) = 25
    // chunks.
    for (Job& job : jobs) {
        job.target->prepare(job.view, vertices.size(), chunkCount);
    }

    // Vertices: equal shares. Triangles: chunks handed out in turn.
    const std::size_t vertexCount = vertices.size();
    // Small meshes use fewer workers: 10000 vertices give 10000 / 4096 + 1 = 3. Neighbouring
    // shares meet at the same bound, so no vertex is missed or done twice.
    const int vertexWorkers = int(std::min<std::size_t>(std::size_t(threads), vertexCount / 4096 + 1));
    pool.run(vertexWorkers, [&](int worker) {
        const std::size_t first = vertexCount * std::size_t(worker) / std::size_t(vertexWorkers);
        const std::size_t last = vertexCount * std::size_t(worker + 1) / std::size_t(vertexWorkers);
        for (Job& job : jobs) {
            for (std::size_t i = first; i < last; ++i) {
                job.target->transformVertex(job.view, vertices[i], i);
            }
        }
    });

    // The shared counter gives each chunk to a single worker, which may therefore append to the
    // chunk's lists without locking.
    std::atomic<int> nextChunk{0};
    pool.run(std::min(threads, chunkCount), [&](int) {
        for (int k = nextChunk++; k < chunkCount; k = nextChunk++) {
            // The product is formed in 64 bits because triangle count times chunk number can
            // exceed an int.
            const int first = int(std::int64_t(triangleCount) * k / chunkCount);
            const int last = int(std::int64_t(triangleCount) * (k + 1) / chunkCount);
            for (Job& job : jobs) {
                if (job.target->m_bandCount > 0) {
                    job.target->binTriangles(mesh, job.view, job.target->m_chunks[std::size_t(k)], first, last);
                }
            }
        }
    });

    // Bands of all views in one queue.
    std::vector<std::pair<int, int>> bands;
    for (int j = 0; j < int(jobs.size()); ++j) {
        for (int b = 0; b < jobs[std::size_t(j)].target->m_bandCount; ++b) {
            bands.emplace_back(j, b);
        }
    }
    std::atomic<int> nextBand{0};
    pool.run(std::min(threads, int(bands.size())), [&](int) {
        for (int i = nextBand++; i < int(bands.size()); i = nextBand++) {
            Job& job = jobs[std::size_t(bands[std::size_t(i)].first)];
            const int band = bands[std::size_t(i)].second;
            job.target->drawBand(band, chunkCount);
            if (job.bandDone) {
                // The last band may be short: 100 rows make 7 bands, the last covering rows 96 to
                // 99, so the callback gets 96 and 100.
                const int y0 = band * kBandRows;
                job.bandDone(y0, std::min(job.target->m_height, y0 + kBandRows));
            }
        }
    });
}

void Rasterizer::prepare(const RasterView& view, std::size_t vertexCount, int chunkCount)
{
    // The upper limit keeps pixel bounds within the 16-bit fields of RasterTriangle.
    m_width = std::clamp(view.width, 0, 32767);
    m_height = std::clamp(view.height, 0, 32767);
    const std::size_t pixels = std::size_t(m_width) * m_height;
    m_invDepth.resize(pixels);
    m_ids.resize(pixels);
    m_bandCount = pixels == 0 ? 0 : (m_height + kBandRows - 1) / kBandRows;
    m_camera.resize(vertexCount);
    m_projected.resize(vertexCount);
    if (int(m_chunks.size()) < chunkCount) {
        m_chunks.resize(std::size_t(chunkCount));
    }
    // All chunks are emptied, including those beyond chunkCount left from a larger call. Clearing
    // keeps the memory for reuse, and the band lists never shrink, so there may be more of them
    // than m_bandCount.
    for (Chunk& c : m_chunks) {
        c.triangles.clear();
        if (int(c.bands.size()) < m_bandCount) {
            c.bands.resize(std::size_t(m_bandCount));
        }
        for (auto& b : c.bands) {
            b.clear();
        }
    }
}

inline void Rasterizer::transformVertex(const RasterView& view, const DIZ::Vector3f& p, std::size_t i)
{
    const float* r = view.rotation;
    const float* t = view.translation;
    const DIZ::Vector3f c(r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0], r[3] * p.x + r[4] * p.y + r[5] * p.z + t[1],
                          r[6] * p.x + r[7] * p.y + r[8] * p.z + t[2]);
    m_camera[i] = c;
    Projected& p2 = m_projected[i];
    // The negated test also sends a NaN depth to state 1. The projected position stays unset in
    // that case, so it must not be read unless the state is 0.
    if (!(c.z >= kClipNear)) {
        p2.state = 1;
        return;
    }
    p2.state = project(view, c, p2.x, p2.y, p2.w) ? 0 : 2;
}

void Rasterizer::drawBand(int band, int chunkCount)
{
    const int y0 = band * kBandRows;
    const int y1 = std::min(m_height, y0 + kBandRows);
    // Inverse depth 0 stands for infinitely far, so the first triangle with a positive value wins.
    // Only this band's rows are cleared, which lets other bands be drawn at the same time.
    std::fill(m_invDepth.begin() + std::ptrdiff_t(y0) * m_width, m_invDepth.begin() + std::ptrdiff_t(y1) * m_width,
              0.0f);
    std::fill(m_ids.begin() + std::ptrdiff_t(y0) * m_width, m_ids.begin() + std::ptrdiff_t(y1) * m_width, -1);
    // Going through chunks in index order, and through each list in the order it was filled,
    // restores mesh order whichever thread filled the chunk.
    for (int k = 0; k < chunkCount; ++k) {
        const Chunk& c = m_chunks[std::size_t(k)];
        for (std::uint32_t index : c.bands[std::size_t(band)]) {
            drawTriangle(c.triangles[index], y0, y1);
        }
    }
}

void Rasterizer::binTriangles(const DIZ::TriMesh& mesh, const RasterView& view, Chunk& chunk, int first, int last)
{
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    const int vertexCount = int(m_camera.size());
    for (int t = first; t < last; ++t) {
        const DIZ::Triangle& tri = tris[std::size_t(t)];
        const int v[3] = {tri[0], tri[1], tri[2]};
        // Triangles with an index outside the vertex list are skipped, since the lookups below are
        // unchecked.
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) {
            continue;
        }
        const Projected& p0 = m_projected[std::size_t(v[0])];
        const Projected& p1 = m_projected[std::size_t(v[1])];
        const Projected& p2 = m_projected[std::size_t(v[2])];
        const std::int32_t s0 = p0.state, s1 = p1.state, s2 = p2.state;
        if ((s0 | s1 | s2) == 0) {
            const std::int32_t x[3] = {p0.x, p1.x, p2.x};
            const std::int32_t y[3] = {p0.y, p1.y, p2.y};
            const float w[3] = {p0.w, p1.w, p2.w};
            setupTriangle(chunk, x, y, w, t, view.cullBackFaces);
        } else if (s0 == 1 || s1 == 1 || s2 == 1) {
            // With all three corners behind the clip plane nothing remains to draw. A mix of
            // states 1 and 2 still goes to clipTriangle, where project refuses the far corner.
            if (s0 == 1 && s1 == 1 && s2 == 1) {
                continue;
            }
            clipTriangle(chunk, view, v, t);
        }
        // Otherwise a vertex lies beyond the guard band: dropped.
    }
}

// Walks the three edges, keeping corners in front of the clip plane and adding a point where an
// edge crosses it. One corner in front leaves a triangle, two leave a quadrilateral, hence the
// room for four points. The order of the corners is kept, so the back-face test still holds.
void Rasterizer::clipTriangle(Chunk& chunk, const RasterView& view, const int v[3], int id)
{
    DIZ::Vector3f poly[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const DIZ::Vector3f& a = m_camera[std::size_t(v[k])];
        const DIZ::Vector3f& b = m_camera[std::size_t(v[(k + 1) % 3])];
        const bool ina = a.z >= kClipNear;
        const bool inb = b.z >= kClipNear;
        if (ina) {
            poly[n++] = a;
        }
        if (ina != inb) {
            // The ends lie on different sides, so the divisor is not zero. Depths 0.5 and 1.5 give
            // f = 0.5. The new point's z is set to kClipNear exactly, free of rounding error.
            const float f = (kClipNear - a.z) / (b.z - a.z);
            poly[n++] = DIZ::Vector3f(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), kClipNear);
        }
    }
    if (n < 3) {
        return;
    }
    std::int32_t sx[4], sy[4];
    float w[4];
    for (int k = 0; k < n; ++k) {
        if (!project(view, poly[k], sx[k], sy[k], w[k])) {
            return;
        }
    }
    // The polygon is convex, so a fan from its first corner covers it. The pieces share the
    // original triangle's index.
    for (int k = 1; k + 1 < n; ++k) {
        const std::int32_t x[3] = {sx[0], sx[k], sx[k + 1]};
        const std::int32_t y[3] = {sy[0], sy[k], sy[k + 1]};
        const float ww[3] = {w[0], w[k], w[k + 1]};
        setupTriangle(chunk, x, y, ww, id, view.cullBackFaces);
    }
}

// Runs the cheap rejections first, then stores what drawTriangle needs and lists the triangle in
// each band that its box touches. The box is already cut to the image, so the band numbers stay in
// range.
inline void Rasterizer::setupTriangle(Chunk& chunk, const std::int32_t xin[3], const std::int32_t yin[3],
                               const float win[3], int id, bool cull)
{
    // Pixel rows and columns whose centres the triangle's box holds; most
    // triangles of a dense mesh hold none.
    const std::int32_t minX = std::max(0, ceilDiv(std::min({xin[0], xin[1], xin[2]}), kSub));
    const std::int32_t maxX = std::min(m_width - 1, floorDiv(std::max({xin[0], xin[1], xin[2]}), kSub));
    if (minX > maxX) {
        return;
    }
    const std::int32_t minY = std::max(0, ceilDiv(std::min({yin[0], yin[1], yin[2]}), kSub));
    const std::int32_t maxY = std::min(m_height - 1, floorDiv(std::max({yin[0], yin[1], yin[2]}), kSub));
    if (minY > maxY) {
        return;
    }
    // This is twice the signed area in squared sub-pixel units. Zero means a degenerate triangle,
    // which would also divide by zero in the plane's slopes.
    const std::int64_t area = std::int64_t(xin[1] - xin[0]) * (yin[2] - yin[0]) -
                              std::int64_t(yin[1] - yin[0]) * (xin[2] - xin[0]);
    // With x right and y down, a triangle facing the camera winds
    // clockwise on the image (negative area).
    if (area == 0 || (area > 0 && cull)) {
        return;
    }
    RasterTriangle t;
    // Swapping the last two corners of a negative-area triangle makes the area positive, so one
    // sign test serves both windings in drawTriangle. The inverse depths are swapped along with
    // them.
    const int o1 = area < 0 ? 2 : 1;
    const int o2 = area < 0 ? 1 : 2;
    t.x[0] = xin[0];
    t.y[0] = yin[0];
    t.x[1] = xin[o1];
    t.y[1] = yin[o1];
    t.x[2] = xin[o2];
    t.y[2] = yin[o2];
    const float w0 = win[0], w1 = win[o1], w2 = win[o2];
    t.minX = std::int16_t(minX);
    t.maxX = std::int16_t(maxX);
    t.minY = std::int16_t(minY);
    t.maxY = std::int16_t(maxY);
    // Plane of 1 / z over the image, relative to the box's corner.
    constexpr float kInvSub = 1.0f / float(kSub);
    // Inverse depth is linear across the image, whereas depth is not, so two slopes and a start
    // value describe it exactly up to rounding. The slopes solve a 2 x 2 system in pixels. The
    // area is in squared sub-pixels, which is why invDet carries the factor kSub * kSub.
    const float du1 = float(t.x[1] - t.x[0]) * kInvSub, dv1 = float(t.y[1] - t.y[0]) * kInvSub;
    const float du2 = float(t.x[2] - t.x[0]) * kInvSub, dv2 = float(t.y[2] - t.y[0]) * kInvSub;
    const float dw1 = w1 - w0, dw2 = w2 - w0;
    const float invDet = float(kSub * kSub) / float(area < 0 ? -area : area);
    const float a = (dw1 * dv2 - dw2 * dv1) * invDet;
    const float b = (du1 * dw2 - du2 * dw1) * invDet;
    t.a = a;
    t.b = b;
    t.c = w0 + a * (float(minX) - float(t.x[0]) * kInvSub) + b * (float(minY) - float(t.y[0]) * kInvSub);
    t.id = id;
    const std::uint32_t index = std::uint32_t(chunk.triangles.size());
    chunk.triangles.push_back(t);
    for (int band = minY / kBandRows; band <= maxY / kBandRows; ++band) {
        chunk.bands[std::size_t(band)].push_back(index);
    }
}

void Rasterizer::drawTriangle(const RasterTriangle& t, int y0, int y1)
{
    // A triangle can be listed in several bands, and each draws only its own rows. That keeps
    // threads off each other's pixels.
    const int ya = std::max(int(t.minY), y0);
    const int yb = std::min(int(t.maxY), y1 - 1);
    if (ya > yb) {
        return;
    }
    // Edge k runs from vertex k+1 to vertex k+2; inside: all >= 0.
    std::int64_t e[3], stepX[3], stepY[3];
    // The edge functions are evaluated once, at the first pixel centre, and then updated by
    // additions. Moving one pixel changes a coordinate by kSub, so the steps are scaled by it.
    // Being integers, they gather no error along the way.
    const std::int64_t px = std::int64_t(t.minX) * kSub;
    const std::int64_t py = std::int64_t(ya) * kSub;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3;
        const int j = (k + 2) % 3;
        const std::int64_t dx = std::int64_t(t.x[j]) - t.x[i];
        const std::int64_t dy = std::int64_t(t.y[j]) - t.y[i];
        e[k] = dx * (py - t.y[i]) - dy * (px - t.x[i]);
        stepX[k] = -dy * kSub;
        stepY[k] = dx * kSub;
    }
    for (int y = ya; y <= yb; ++y) {
        std::int64_t e0 = e[0], e1 = e[1], e2 = e[2];
        float* z = m_invDepth.data() + std::size_t(y) * m_width;
        std::int32_t* ids = m_ids.data() + std::size_t(y) * m_width;
        const float rowW = t.c + t.b * float(y - t.minY);
        for (int x = t.minX; x <= t.maxX; ++x) {
            // The sign bit of the combined value is set as soon as one edge function is negative,
            // so a single comparison tests all three. A centre exactly on an edge gives 0 and
            // counts as inside.
            if ((e0 | e1 | e2) >= 0) {
                // Inside the triangle: a blend of its corners' values.
                const float w = rowW + t.a * float(x - t.minX);
                // Larger inverse depth is nearer: 1/400 beats 1/500. On a tie the triangle drawn
                // earlier stays, which together with the fixed drawing order makes the result
                // repeatable.
                if (w > z[x]) {
                    z[x] = w;
                    ids[x] = t.id;
                }
            }
            e0 += stepX[0];
            e1 += stepX[1];
            e2 += stepX[2];
        }
        e[0] += stepY[0];
        e[1] += stepY[1];
        e[2] += stepY[2];
    }
}

} // namespace sim
