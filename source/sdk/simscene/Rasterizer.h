#pragma once

#include "WorkerPool.h"

#include "TriMesh.h"
#include "Vector3f.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

// One camera view for the rasteriser: image size, pinhole parameters and
// the scene-to-camera transform (rotation row by row, then translation).
struct RasterView
{
    int width = 0;
    int height = 0;
    float fx = 0.0f;
    float fy = 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float translation[3] = {0, 0, 0};
    bool cullBackFaces = true;
};

// The visibility pass of the renderer: a z-buffer over the mesh's triangles
// that leaves, per pixel, the inverse depth (1 / z, 0 where nothing is seen)
// and the index of the nearest triangle (-1 where nothing is seen).
//
// Work is split into three parallel passes, each shared by all views drawn
// together: the vertices are moved into camera coordinates and projected;
// the triangles are culled (back faces, outside the image, no pixel centre
// covered), clipped at z = 1 mm and sorted into bands of 16 rows; the bands
// are filled, each by one thread at a time. Vertex positions snap to 1/256
// pixel and coverage uses exact integer edge functions, inclusive on the
// edges, so that neighbouring triangles leave no cracks. Within a band the
// triangles are drawn in mesh order and a triangle only replaces a strictly
// nearer one, so the result does not depend on the number of threads.
// Vertices projecting beyond two million pixels from the image origin
// (after clipping) drop their triangles.
//
// Buffers are kept between calls; one object serves one thread at a time.
class Rasterizer
{
public:
    static constexpr float kClipNear = 1.0f;
    static constexpr int kBandRows = 16;

    // One view to draw: the rasteriser that receives it, the camera, and a
    // function called for each band of rows [y0, y1) once it is final (on
    // the thread that drew it; bands of all views run concurrently).
    struct Job
    {
        Rasterizer* target = nullptr;
        RasterView view;
        std::function<void(int y0, int y1)> bandDone;
    };

    // Draws the mesh into every job's rasteriser (distinct objects), on up
    // to `threads` workers of the pool.
    static void render(const DIZ::TriMesh& mesh, std::vector<Job>& jobs, DIZ::WorkerPool& pool, int threads);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const float* inverseDepth() const { return m_invDepth.data(); }
    const std::int32_t* triangleIds() const { return m_ids.data(); }
    // Vertex positions in camera coordinates, from the last render.
    const std::vector<DIZ::Vector3f>& cameraVertices() const { return m_camera; }

private:
    struct RasterTriangle
    {
        std::int32_t x[3];
        std::int32_t y[3];
        std::int16_t minX, maxX, minY, maxY;
        float a, b, c;  // 1 / z = a * (column - minX) + b * (row - minY) + c
        std::int32_t id;
    };
    static_assert(sizeof(RasterTriangle) == 48, "raster triangles stay compact");

    // Aligned so that threads filling neighbouring chunks do not share
    // cache lines.
    struct alignas(64) Chunk
    {
        std::vector<RasterTriangle> triangles;
        std::vector<std::vector<std::uint32_t>> bands;
    };

    void prepare(const RasterView& view, std::size_t vertexCount, int chunkCount);
    void transformVertex(const RasterView& view, const DIZ::Vector3f& p, std::size_t i);
    void binTriangles(const DIZ::TriMesh& mesh, const RasterView& view, Chunk& chunk, int first, int last);
    void setupTriangle(Chunk& chunk, const std::int32_t x[3], const std::int32_t y[3], const float w[3], int id,
                       bool cull);
    void clipTriangle(Chunk& chunk, const RasterView& view, const int v[3], int id);
    void drawBand(int band, int chunkCount);
    void drawTriangle(const RasterTriangle& t, int y0, int y1);

    int m_width = 0;
    int m_height = 0;
    int m_bandCount = 0;
    std::vector<float> m_invDepth;
    std::vector<std::int32_t> m_ids;
    std::vector<DIZ::Vector3f> m_camera;
    // Projected vertex: snapped position, 1 / z, and its state: 0 usable,
    // 1 behind the clip plane, 2 beyond the guard band.
    struct Projected
    {
        std::int32_t x;
        std::int32_t y;
        float w;
        std::int32_t state;
    };
    std::vector<Projected> m_projected;
    std::vector<Chunk> m_chunks;
};

} // namespace sim
