/*
 * Renders synthetic frames of a scene for a camera rig: depth and left infrared from one view,
 * right infrared and colour from two others. Renderer::render checks the rig and pose, then has
 * one job built per wanted view. A job pairs a Rasterizer with a callback that shades a band of
 * rows from the triangle ids found there. Markers are drawn over the shaded images afterwards, and
 * colour is bent through the lens map last. The jobs point into views and buffers held by Impl, so
 * a Renderer can work on one frame at a time.
 */
#include "Renderer.h"

#include "MarkerInView.h"
#include "SensorModel.h"
#include "SurfaceSampler.h"
#include "SimRandom.h"

#include "LogRecord.h"
#include "ThreadCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace sim {

using namespace detail;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sets up the two descriptions of one camera, which must agree: rv drives the rasterizer, vc the
// shading and marker code. Only the linear intrinsics are taken over, so a view filled here is
// always free of lens distortion. vc keeps the raster and mesh pointers, so both must outlive its
// use.
void fillView(const CameraIntrinsics& k, const DIZ::Matrix4x4& cameraToScene, bool cull, const Rasterizer* raster,
              const DIZ::TriMesh* mesh, RasterView& rv, ViewContext& vc)
{
    // The pose maps camera to scene, while projection needs scene to camera. An affine inverse is
    // enough because render has already refused poses that are not rigid.
    const DIZ::Matrix4x4 toCamera = cameraToScene.AffineInverse();
    rv.width = k.width;
    rv.height = k.height;
    rv.fx = float(k.fx);
    rv.fy = float(k.fy);
    rv.cx = float(k.cx);
    rv.cy = float(k.cy);
    // Rotations are stored row by row, so element (r, c) sits at 3 * r + c; lightVertices reads
    // them in that order.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            rv.rotation[3 * r + c] = float(toCamera(r, c));
            vc.rotation[3 * r + c] = float(toCamera(r, c));
        }
        rv.translation[r] = float(toCamera(r, 3));
    }
    rv.cullBackFaces = cull;
    vc.fx = rv.fx;
    vc.fy = rv.fy;
    vc.cx = rv.cx;
    vc.cy = rv.cy;
    // The double matrix is kept beside the float copies because markers are placed with it.
    vc.sceneToCamera = toCamera;
    vc.raster = raster;
    vc.mesh = mesh;
}

// Infrared level of a lit surface point: ambient plus the projector's light
// on a lambertian surface, falling with the squared distance.
inline float infraredLevel(const SurfaceSampler& sampler, const Hit& hit, const DIZ::Vector3f& projector, float eg)
{
    // Works in camera coordinates, so the projector must be given relative to the same camera as
    // the hit.
    const DIZ::Vector3f n = sampler.normal(hit);
    const DIZ::Vector3f l = sub(projector, hit.point);
    const float dist = std::sqrt(dot(l, l));
    // A point exactly at the projector has no light direction; it gets 0 instead of a division by
    // zero. Surfaces turned away from the projector are clamped to 0 as well.
    const float lambert = dist > 0.0f ? std::max(0.0f, dot(n, l) / dist) : 0.0f;
    float rgb[3];
    sampler.albedo(hit, rgb);
    const float grey = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255.0f;
    // Distances below 1 count as 1, which keeps the squared falloff finite close to the projector.
    // At twice kIrReferenceDistance fall is 0.5 and a quarter of the light is left.
    const float fall = kIrReferenceDistance / std::max(dist, 1.0f);
    // A black surface still returns 0.2 of the light and a white one all of it. The value holds
    // the projector's part alone; leftJob and rightJob add kIrAmbient * eg per pixel.
    return kIrProjector * eg * (0.2f + 0.8f * grey) * lambert * fall * fall;
}

// The projector's light at the vertices of a view, for a surface shaded by
// vertex (NaN where a vertex has no usable normal), and the unit normals
// facing the camera, camera coordinates.
struct VertexLight
{
    // A NaN here also means that the normal at the same index was not written in this pass and may
    // be left from an earlier frame. Test the light before reading the normal, as
    // CornerLight::load does.
    std::vector<float> light;
    std::vector<DIZ::Vector3f> normal;
};

// Fills out with one light value and one normal per mesh vertex, using the same formula as
// infraredLevel. The two must change together, or triangles that are blended would differ in
// brightness from neighbours worked out per pixel. The mesh needs a normal for every vertex.
void lightVertices(const DIZ::TriMesh& mesh, const SurfaceModel& surface, const RasterView& view,
                   const DIZ::Vector3f& projector, float eg, DIZ::WorkerPool& pool, int threads, VertexLight& out)
{
    const std::vector<DIZ::Vector3f>& points = *mesh.GetVertexList();
    const std::vector<DIZ::Vector3f>& normals = *mesh.GetVertexNormalList();
    const std::size_t n = points.size();
    out.light.resize(n);
    out.normal.resize(n);
    const float* r = view.rotation;
    const float* t = view.translation;
    // One worker per full 8192 vertices, at least one and at most the thread count: 20000 vertices
    // with 8 threads give 2 workers, which take 0 to 9999 and 10000 to 19999. The ranges do not
    // overlap, so no locking is needed.
    const int workers = int(std::clamp<std::size_t>(n / 8192, 1, std::size_t(std::max(1, threads))));
    pool.run(workers, [&](int worker) {
        const std::size_t first = n * std::size_t(worker) / std::size_t(workers);
        const std::size_t last = n * std::size_t(worker + 1) / std::size_t(workers);
        for (std::size_t i = first; i < last; ++i) {
            const DIZ::Vector3f& p = points[i];
            const DIZ::Vector3f& m = normals[i];
            const DIZ::Vector3f c(r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0],
                                  r[3] * p.x + r[4] * p.y + r[5] * p.z + t[1],
                                  r[6] * p.x + r[7] * p.y + r[8] * p.z + t[2]);
            DIZ::Vector3f nc(r[0] * m.x + r[1] * m.y + r[2] * m.z, r[3] * m.x + r[4] * m.y + r[5] * m.z,
                             r[6] * m.x + r[7] * m.y + r[8] * m.z);
            const float len2 = dot(nc, nc);
            // Written as a negated test so that a NaN length is rejected along with a zero one.
            if (!(len2 > 1e-12f)) {
                out.light[i] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            // The camera is at the origin, so c is also the view ray. A normal with a positive
            // product points away from the camera and is flipped; dividing by the length in the
            // same factor makes it a unit vector.
            const float s = (dot(nc, c) > 0.0f ? -1.0f : 1.0f) / std::sqrt(len2);
            nc = DIZ::Vector3f(nc.x * s, nc.y * s, nc.z * s);
            out.normal[i] = nc;
            const DIZ::Vector3f l = sub(projector, c);
            const float dist = std::sqrt(dot(l, l));
            const float lambert = dist > 0.0f ? std::max(0.0f, dot(nc, l) / dist) : 0.0f;
            float rgb[3];
            surface.vertexAlbedo(int(i), rgb);
            const float grey = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255.0f;
            const float fall = kIrReferenceDistance / std::max(dist, 1.0f);
            out.light[i] = kIrProjector * eg * (0.2f + 0.8f * grey) * lambert * fall * fall;
        }
    });
}

// The light of a pixel blended from its triangle's corners (perspective
// correct), for triangles small against their distance and whose corner
// normals nearly agree: across such a triangle the light changes too
// smoothly for the blend to differ from the light worked out at the pixel by
// a visible amount. One per thread.
class CornerLight
{
public:
    // Keeps references to both arguments, so the view and the vertex light must outlive this
    // object.
    CornerLight(const ViewContext& view, const VertexLight& vertices)
        : m_view(view), m_vertices(vertices), m_invFx(1.0f / view.fx), m_invFy(1.0f / view.fy)
    {
    }

    // The light at pixel (x, y) that sees triangle t; false when it must be
    // worked out at the pixel.
    bool at(int t, int x, int y, float& out)
    {
        // The coefficients are worked out once per triangle and reused for the following pixels of
        // the same one, which makes a run of pixels cheap.
        if (t != m_triangle) {
            load(t);
        }
        if (!m_usable) {
            return false;
        }
        // The ray through the pixel, scaled to z = 1. It meets the triangle's plane at d * m_np0 /
        // denom.
        const DIZ::Vector3f d((float(x) - m_view.cx) * m_invFx, (float(y) - m_view.cy) * m_invFy, 1.0f);
        const float denom = dot(m_n, d);
        // Equal signs mean that the plane is met in front of the camera. An edge-on ray (denom 0)
        // and NaN fail the test too, and the caller then computes the pixel exactly.
        if (!(m_np0 * denom > 0.0f)) {
            return false;
        }
        // The blend is linear in the point on the plane, hence perspective correct. A ray slightly
        // outside the corners extrapolates, and the clamp keeps that from going below 0.
        out = std::max(0.0f, m_k + dot(m_g, d) / denom);
        return true;
    }

private:
    // Derives the plane and the light gradient of triangle t, or leaves it marked unusable.
    void load(int t)
    {
        // Both are set before any early return, so a rejected triangle is remembered and at() does
        // not repeat these tests at its next pixel.
        m_triangle = t;
        m_usable = false;
        const DIZ::Triangle& tri = (*m_view.mesh->GetTriangleList())[std::size_t(t)];
        const auto& cam = m_view.raster->cameraVertices();
        const DIZ::Vector3f p0 = cam[std::size_t(tri[0])];
        const DIZ::Vector3f e1 = sub(cam[std::size_t(tri[1])], p0);
        const DIZ::Vector3f e2 = sub(cam[std::size_t(tri[2])], p0);
        float light[3];
        for (int k = 0; k < 3; ++k) {
            light[k] = m_vertices.light[std::size_t(tri[k])];
            if (std::isnan(light[k])) {
                return;
            }
        }
        const DIZ::Vector3f& n0 = m_vertices.normal[std::size_t(tri[0])];
        const DIZ::Vector3f& n1 = m_vertices.normal[std::size_t(tri[1])];
        const DIZ::Vector3f& n2 = m_vertices.normal[std::size_t(tri[2])];
        // The normals have unit length, so these products are the cosines between each pair of
        // corners, and the widest pair decides.
        if (std::min({dot(n0, n1), dot(n1, n2), dot(n0, n2)}) < kCornerNormalCos) {
            return;
        }
        const DIZ::Vector3f e3 = sub(e2, e1);
        const float edge2 = std::max({dot(e1, e1), dot(e2, e2), dot(e3, e3)});
        const float near2 = std::min({dot(p0, p0), dot(cam[std::size_t(tri[1])], cam[std::size_t(tri[1])]),
                                      dot(cam[std::size_t(tri[2])], cam[std::size_t(tri[2])])});
        // Compares squares to avoid roots: the longest edge against the nearest corner. With that
        // corner at 500 mm, edges up to 15 mm pass.
        if (!(edge2 <= kCornerSize * kCornerSize * near2)) {
            return;
        }
        m_n = cross(e1, e2);
        const float nn = dot(m_n, m_n);
        // The squared length of the cross product is 0 for a triangle without area, which has no
        // plane to blend on.
        if (!(nn > 0.0f)) {
            return;
        }
        const float invNn = 1.0f / nn;
        // Divided by nn, the product of (p - p0) with u1 is the weight of corner 1 at p, and with
        // u2 that of corner 2. For p at corner 1 the first gives 1 and the second 0, so the blend
        // there is exactly light[1].
        const DIZ::Vector3f u1 = cross(e2, m_n);
        const DIZ::Vector3f u2 = cross(m_n, e1);
        const float d1 = (light[1] - light[0]) * invNn;
        const float d2 = (light[2] - light[0]) * invNn;
        m_np0 = dot(m_n, p0);
        // The plane distance m_np0 is multiplied in here, so at() needs a single division per
        // pixel.
        m_g = DIZ::Vector3f(m_np0 * (d1 * u1.x + d2 * u2.x), m_np0 * (d1 * u1.y + d2 * u2.y),
                            m_np0 * (d1 * u1.z + d2 * u2.z));
        // Chosen so that the blend gives light[0] at p0.
        m_k = light[0] - d1 * dot(p0, u1) - d2 * dot(p0, u2);
        m_usable = true;
    }

    // Corner normals within about 10 degrees; edges within 3 % of the
    // distance.
    static constexpr float kCornerNormalCos = 0.985f;
    static constexpr float kCornerSize = 0.03f;

    const ViewContext& m_view;
    const VertexLight& m_vertices;
    float m_invFx, m_invFy;
    // Triangle ids are not negative where something is seen, so -1 makes the first call load its
    // triangle.
    int m_triangle = -1;
    bool m_usable = false;
    DIZ::Vector3f m_n, m_g;
    float m_np0 = 0.0f, m_k = 0.0f;
};

// Pixels between exact infrared levels along a run of one triangle, and how
// far (grey levels) the level halfway may lie from the straight line between
// them.
constexpr int kShadeStep = 8;
constexpr float kShadeTolerance = 0.25f;

// The projector's light along row y of a view (what infraredLevel gives, 0
// where nothing is seen), into level[0, w). A triangle that corners (when
// given) can blend takes the blend. Along a run of pixels that see any other
// triangle the light is computed at every kShadeStep-th pixel, at the run's
// last one and halfway between, and is taken as linear between them when the
// one halfway lies on that line: smooth light changes far too little over a
// few pixels for the difference to reach a grey level. A textured surface is
// computed at every pixel.
void infraredRow(SurfaceSampler& sampler, CornerLight* corners, const SurfaceModel& surface, const std::int32_t* ids,
                 int y, int w, const DIZ::Vector3f& projector, float eg, float* level)
{
    // With a step of 1 there is nothing between two exact pixels, so a textured surface never gets
    // an interpolated value.
    const int step = surface.textured() ? 1 : kShadeStep;
    Hit hit;
    // Tells a pixel whose ray misses the surface from one that is merely dark: both give 0, but
    // only the first clears seen, and a stretch with such a pixel is not interpolated.
    const auto exact = [&](int x, bool& seen) {
        seen = sampler.hit(x, y, hit);
        return seen ? infraredLevel(sampler, hit, projector, eg) : 0.0f;
    };
    int x = 0;
    while (x < w) {
        const std::int32_t t = ids[x];
        int end = x + 1;
        // Finds the run of pixels [x, end) that see the same triangle, so that levels are never
        // interpolated across an edge between triangles.
        while (end < w && ids[end] == t) {
            ++end;
        }
        if (t < 0) {
            std::fill(level + x, level + end, 0.0f);
            x = end;
            continue;
        }
        // The first pixel decides whether the triangle can be blended. Later pixels can still fail
        // alone, where the ray runs edge-on, and are then computed exactly.
        if (corners && corners->at(t, x, y, level[x])) {
            for (int k = x + 1; k < end; ++k) {
                if (!corners->at(t, k, y, level[k])) {
                    bool seen = false;
                    level[k] = exact(k, seen);
                }
            }
            x = end;
            continue;
        }
        bool seenA = false;
        float a = exact(x, seenA);
        level[x] = a;
        // Stretches share their end pixels, so each new one reuses the level at the end of the
        // last. A run over pixels 10 to 25 is split into 10 to 18, tested at 14, and 18 to 25,
        // tested at 21. A run of one pixel skips the loop.
        for (int xa = x; xa < end - 1;) {
            const int xb = std::min(xa + step, end - 1);
            bool seenB = false;
            const float b = exact(xb, seenB);
            level[xb] = b;
            const int xm = (xa + xb) / 2;
            const float slope = (b - a) / float(xb - xa);
            // Two adjacent pixels have no pixel halfway (xm equals xa); the stretch then counts as
            // not straight, and the loop over its inner pixels is empty.
            bool straight = xm > xa && seenA && seenB;
            if (straight) {
                bool seenM = false;
                level[xm] = exact(xm, seenM);
                straight = seenM && std::fabs(level[xm] - (a + slope * float(xm - xa))) <= kShadeTolerance;
            }
            if (straight) {
                for (int k = xa + 1; k < xb; ++k) {
                    // The halfway pixel already holds its exact level and keeps it.
                    if (k != xm) {
                        level[k] = a + slope * float(k - xa);
                    }
                }
            } else {
                // Light that bends within the stretch (a shadow line, a
                // grazing view), or a ray that misses the plane (edge-on):
                // every pixel on its own.
                for (int k = xa + 1; k < xb; ++k) {
                    bool seen = false;
                    level[k] = exact(k, seen);
                }
            }
            xa = xb;
            a = b;
            seenA = seenB;
        }
        x = end;
    }
}

// Grey levels of a marker's bright and dark parts in an infrared image. The bright part follows
// the projector's falloff, the dark part shows ambient light only, and neither depends on the
// marker's tilt. The projector and the marker must be in the same camera's coordinates.
void markerLevels(const DIZ::Vector3& projector, const MarkerInView& m, float eg, std::uint8_t& bright,
                  std::uint8_t& dark)
{
    const double fall = kIrReferenceDistance / std::max(1.0, (projector - m.centre).Length());
    bright = toByte(float(kMarkerGain * kIrProjector * eg * fall * fall));
    dark = toByte(kIrAmbient * eg);
}

} // namespace

// Everything kept from one frame to the next. The jobs hold pointers to the rasterizers, views and
// vertex light in here, so these must stay in place until the raster pass has ended.
struct Renderer::Impl
{
    // Never null: the constructor puts an empty scene in place of a missing one.
    std::shared_ptr<const Scene> scene;
    // 0 leaves the choice to the library; effectiveThreads gives the number to use.
    int threads = 0;
    DIZ::WorkerPool pool;
    Rasterizer left;
    Rasterizer right;
    Rasterizer colour;
    ViewContext leftView;
    ViewContext rightView;
    ViewContext colourView;
    // The colour image before lens distortion, used when the colour camera has any.
    ColourImage colourIdeal;
    // The infrared views' light at the vertices, for a surface shaded by
    // vertex.
    VertexLight leftLight;
    VertexLight rightLight;
    // Remap of the distorted colour image: ideal pixel position per output
    // pixel, for the intrinsics in mapFor.
    CameraIntrinsics mapFor;
    // Indexed y * width + x, and rebuilt by remapColour when the intrinsics or the image size
    // change.
    std::vector<float> mapX;
    std::vector<float> mapY;

    int effectiveThreads() const { return threads > 0 ? threads : DIZ::GetEffectiveThreadCount(); }

    Rasterizer::Job leftJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                            const SurfaceModel& surface, Frame& frame);
    Rasterizer::Job rightJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                             const SurfaceModel& surface, Frame& frame);
    Rasterizer::Job colourJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                              const SurfaceModel& surface, Frame& frame);
    void leftMarkers(const CameraRig& rig, const RenderSettings& s, Frame& frame);
    void remapColour(const CameraIntrinsics& k, const ColourImage& ideal, ColourImage& out);
};

// Prepares the left view and returns the job that shades depth and infrared together. The callback
// refers to surface, frame and the pixel list in s, so all three must live until the raster pass
// ends. Vertex light is computed here, before rasterizing, because the bands only read it.
Rasterizer::Job Renderer::Impl::leftJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                                        const SurfaceModel& surface, Frame& frame)
{
    Rasterizer::Job job;
    job.target = &left;
    fillView(rig.depth, pose, s.cullBackFaces, &left, &scene->mesh(), job.view, leftView);
    const int w = rig.depth.width;
    const int h = rig.depth.height;
    if (s.depth) {
        frame.depth.resize(w, h, 1);
    }
    if (s.infrared) {
        frame.infrared.resize(w, h, 1);
    }
    const float eg = exposureFactor(s);
    const DIZ::Vector3f projector(rig.projectorPosition);
    const float nearZ = float(s.nearDepth), farZ = float(s.farDepth);
    // Angles are compared through their cosines, which shrink as the angle grows, so the largest
    // angle gives the smallest limit. cosStart is held at or above cosMax: a start angle beyond
    // the maximum leaves no range of partial loss and so no division by zero below.
    const float cosMax = float(std::cos(std::clamp(s.dropoutMaxAngle, 0.0, 90.0) * kPi / 180.0));
    const float cosStart =
        std::max(cosMax, float(std::cos(std::clamp(s.dropoutStartAngle, 0.0, 90.0) * kPi / 180.0)));
    // Turns millimetres into stored depth counts: with a depthScale of 0.1, a depth of 500 is
    // stored as 5000.
    const float invScale = float(1.0 / rig.depthScale);
    const float noiseBase = float(s.depthNoiseBase), noiseQuad = float(s.depthNoiseQuadratic);
    const float irNoise = float(s.infraredNoise);
    // Depends on the seed alone, so frames taken with one seed from different poses carry the same
    // noise pattern. Vary the seed for independent frames.
    const std::uint64_t key = rnd::frameKey(s.seed);
    const bool wantDepth = s.depth, wantIr = s.infrared;
    // Depth at listed pixels only: the list's pixels of each band are found
    // by their index.
    const std::vector<std::int32_t>* listed = s.depthPixels.empty() ? nullptr : &s.depthPixels;
    const ViewContext* view = &leftView;
    const Rasterizer* raster = &left;
    const VertexLight* vertices = nullptr;
    if (wantIr && surface.shadedByVertex()) {
        lightVertices(scene->mesh(), surface, job.view, projector, eg, pool, effectiveThreads(), leftLight);
        vertices = &leftLight;
    }
    job.bandDone = [=, &surface, &frame](int y0, int y1) {
        Hit hit;
        // Samplers, corner light and the row buffer are made anew for each band, so bands running
        // on different threads share no working state.
        SurfaceSampler sampler(*view, surface);
        SurfaceSampler shading(*view, surface);
        std::optional<CornerLight> corners;
        if (vertices) {
            corners.emplace(*view, *vertices);
        }
        std::vector<float> light(wantIr ? std::size_t(w) : 0);
        const std::int32_t* next = nullptr;
        const std::int32_t* last = nullptr;
        if (listed) {
            last = listed->data() + listed->size();
            // Finds the first listed pixel of this band by binary search, which is why the list
            // has to be ascending. The index is multiplied in 64 bits before it is narrowed.
            next = std::lower_bound(listed->data(), last, std::int32_t(std::int64_t(y0) * w));
            if (wantDepth) {
                // With a list, the loop below writes depth only at listed pixels, so the rest of
                // the band has to be zeroed first.
                std::fill(frame.depth.row(y0), frame.depth.row(y0) + std::size_t(y1 - y0) * std::size_t(w),
                          std::uint16_t(0));
            }
        }
        for (int y = y0; y < y1; ++y) {
            if (wantIr) {
                const std::int32_t* ids = raster->triangleIds() + std::size_t(y) * std::size_t(w);
                infraredRow(shading, corners ? &*corners : nullptr, surface, ids, y, w, projector, eg, light.data());
            }
            std::uint16_t* depthRow = wantDepth ? frame.depth.row(y) : nullptr;
            std::uint8_t* greyRow = wantIr ? frame.infrared.row(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                // The random draws are keyed by this index and not by drawing order, which makes
                // the result independent of how the rows are split among threads.
                const std::uint64_t pixel = std::uint64_t(y) * std::uint64_t(w) + std::uint64_t(x);
                bool depthHere = wantDepth;
                if (listed) {
                    // Moves forward only, in step with x and y. Duplicate entries do no harm: they
                    // are passed over at the next pixel.
                    while (next != last && std::int64_t(*next) < std::int64_t(pixel)) {
                        ++next;
                    }
                    depthHere = wantDepth && next != last && std::uint64_t(*next) == pixel;
                }
                if (depthHere) {
                    std::uint16_t value = 0;
                    // The range is tested on the true depth, before noise, so a stored value can
                    // lie slightly outside it.
                    if (sampler.hit(x, y, hit) && hit.z >= nearZ && hit.z <= farZ) {
                        const float cosView = sampler.cosView(hit);
                        bool keep = cosView >= cosMax;
                        if (keep && cosView < cosStart) {
                            // The loss grows linearly in the cosine. With 70 and 80 degrees the
                            // limits are about 0.342 and 0.174; at 75 degrees the cosine is 0.259,
                            // and about 49 % of such pixels are lost.
                            const float chance = (cosStart - cosView) / (cosStart - cosMax);
                            keep = rnd::uniform(rnd::pixel(key, pixel, kDropout)) >= chance;
                        }
                        if (keep) {
                            float z = hit.z;
                            // With the default settings, z = 1000 gives 0.02 + 0.2 = 0.22 mm.
                            const float sigma = noiseBase + noiseQuad * z * z;
                            if (sigma > 0.0f) {
                                z += sigma * rnd::gaussian(rnd::pixel(key, pixel, kDepthNoise));
                            }
                            // Adding 0.5 rounds to the nearest count. The limits are applied
                            // before the cast because converting an out-of-range float to an
                            // integer is undefined. A value that ends at 0 reads as no depth.
                            const float q = z * invScale + 0.5f;
                            value = q <= 0.0f ? 0 : (q >= 65535.0f ? 65535 : std::uint16_t(q));
                        }
                    }
                    depthRow[x] = value;
                }
                if (wantIr) {
                    // Ambient light is added even where no surface is seen, so the background
                    // follows the exposure too.
                    float level = kIrAmbient * eg + light[std::size_t(x)];
                    if (irNoise > 0.0f) {
                        level += irNoise * rnd::gaussian(rnd::pixel(key, pixel, kIrLeft));
                    }
                    greyRow[x] = toByte(level);
                }
            }
        }
    };
    return job;
}

// Must run after the raster pass: the bands write every infrared pixel and would paint over
// markers drawn earlier. Fills frame.markers, which render has emptied.
void Renderer::Impl::leftMarkers(const CameraRig& rig, const RenderSettings& s, Frame& frame)
{
    // Reported when the depth camera sees them and the right camera has them
    // in its image; drawn in the infrared image.
    const auto& markers = scene->markers();
    const double cosReport = std::cos(std::clamp(s.markerMaxAngle, 0.0, 90.0) * kPi / 180.0);
    const float eg = exposureFactor(s);
    const int w = rig.depth.width, h = rig.depth.height;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const Marker& marker = markers[i];
        const MarkerInView m = markerInView(marker, leftView.sceneToCamera);
        if (s.infrared) {
            std::uint8_t bright = 0, dark = 0;
            markerLevels(rig.projectorPosition, m, eg, bright, dark);
            // Drawing comes before the visibility tests below, so a marker can be passed to
            // drawMarker and still not be reported.
            drawMarker(leftView, marker, m, &bright, &dark, frame.infrared);
        }
        // The depth test also protects the division by z further down.
        if (m.cosView < cosReport || m.centre.z <= 0.0) {
            continue;
        }
        double u = 0.0, r = 0.0;
        rig.depth.project(m.centre, u, r);
        // The right camera is offset along x only, so a point keeps its row and moves left by fx *
        // baseline / z: with fx 600, a baseline of 50 and z 500, by 60 pixels.
        const double uRight = u - rig.depth.fx * rig.baseline / m.centre.z;
        if (u < 0.0 || r < 0.0 || u > w - 1 || r > h - 1 || uRight < 0.0 || uRight > w - 1) {
            continue;
        }
        // The bounds check above keeps the rounded position inside the image.
        if (hiddenAt(leftView, int(std::lround(u)), int(std::lround(r)), m.centre.z,
                     marker.radius * std::max(1.0, marker.ringScale))) {
            continue;
        }
        MarkerObservation obs;
        // Centre, normal and diameter, in the depth camera's coordinates and not in the scene's.
        obs.record = {m.centre.x, m.centre.y, m.centre.z, m.normal.x, m.normal.y, m.normal.z, 2.0 * marker.radius};
        // Index into the scene's marker list; skipped markers leave gaps in the reported indices.
        obs.markerIndex = int(i);
        obs.u = u;
        obs.v = r;
        obs.uRight = uRight;
        obs.vRight = r;
        frame.markers.push_back(obs);
    }
}

// Like leftJob but infrared only, with the depth camera's intrinsics at the right camera's pose.
// Called when the right image is wanted, so it sizes the image and lights the vertices without
// asking. The same lifetime rules hold for surface and frame.
Rasterizer::Job Renderer::Impl::rightJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                                         const SurfaceModel& surface, Frame& frame)
{
    Rasterizer::Job job;
    job.target = &right;
    fillView(rig.depth, rig.rightPose(pose), s.cullBackFaces, &right, &scene->mesh(), job.view, rightView);
    const int w = rig.depth.width;
    frame.infraredRight.resize(w, rig.depth.height, 1);
    const float eg = exposureFactor(s);
    // The projector seen from the right camera: its x drops by the baseline. render repeats this
    // shift for the markers, and the two must agree.
    const DIZ::Vector3f projector(rig.projectorPosition - DIZ::Vector3(rig.baseline, 0.0, 0.0));
    const float irNoise = float(s.infraredNoise);
    const std::uint64_t key = rnd::frameKey(s.seed);
    const ViewContext* view = &rightView;
    const Rasterizer* raster = &right;
    const VertexLight* vertices = nullptr;
    if (surface.shadedByVertex()) {
        lightVertices(scene->mesh(), surface, job.view, projector, eg, pool, effectiveThreads(), rightLight);
        vertices = &rightLight;
    }
    job.bandDone = [=, &surface, &frame](int y0, int y1) {
        SurfaceSampler sampler(*view, surface);
        std::optional<CornerLight> corners;
        if (vertices) {
            corners.emplace(*view, *vertices);
        }
        std::vector<float> light(std::size_t(w), 0.0f);
        for (int y = y0; y < y1; ++y) {
            const std::int32_t* ids = raster->triangleIds() + std::size_t(y) * std::size_t(w);
            infraredRow(sampler, corners ? &*corners : nullptr, surface, ids, y, w, projector, eg, light.data());
            std::uint8_t* out = frame.infraredRight.row(y);
            for (int x = 0; x < w; ++x) {
                const std::uint64_t pixel = std::uint64_t(y) * std::uint64_t(w) + std::uint64_t(x);
                float level = kIrAmbient * eg + light[std::size_t(x)];
                if (irNoise > 0.0f) {
                    // A stream of its own; with kIrLeft both infrared images would carry identical
                    // noise at equal pixel positions.
                    level += irNoise * rnd::gaussian(rnd::pixel(key, pixel, kIrRight));
                }
                out[x] = toByte(level);
            }
        }
    };
    return job;
}

// Renders colour through an ideal lens, since the rasterizer projects straight lines only;
// remapColour adds the distortion later.
Rasterizer::Job Renderer::Impl::colourJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                                          const SurfaceModel& surface, Frame& frame)
{
    CameraIntrinsics ideal = rig.colour;
    ideal.distortion = LensDistortion();
    Rasterizer::Job job;
    job.target = &colour;
    fillView(ideal, rig.colourPose(pose), s.cullBackFaces, &colour, &scene->mesh(), job.view, colourView);
    // Without distortion the frame's own image is drawn directly and the remap is saved. render
    // makes the same choice when it draws the markers, so change both together.
    ColourImage* target = rig.colour.distortion.isZero() ? &frame.colour : &colourIdeal;
    const int w = ideal.width;
    target->resize(w, ideal.height, 3);
    const float shading = float(std::clamp(s.colourShading, 0.0, 1.0));
    const float noise = float(s.colourNoise);
    const std::uint64_t key = rnd::frameKey(s.seed);
    const ViewContext* view = &colourView;
    job.bandDone = [=, &surface](int y0, int y1) {
        Hit hit;
        SurfaceSampler sampler(*view, surface);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* out = target->row(y);
            for (int x = 0; x < w; ++x) {
                // Background colour, kept where no surface is hit. remapColour fills with the same
                // three values, so the border does not stand out.
                float rgb[3] = {25.0f, 25.0f, 28.0f};
                if (sampler.hit(x, y, hit)) {
                    sampler.albedo(hit, rgb);
                    // Light from the camera: the cosine between the normal and the
                    // view ray.
                    const DIZ::Vector3f n = sampler.normal(hit);
                    const float lambert = std::max(0.0f, -dot(n, hit.point) / std::sqrt(dot(hit.point, hit.point)));
                    // With a colourShading of 0.25 and a cosine of 0.5, the factor is 0.75 + 0.125
                    // = 0.875.
                    const float f = 1.0f - shading + shading * lambert;
                    rgb[0] *= f;
                    rgb[1] *= f;
                    rgb[2] *= f;
                }
                if (noise > 0.0f) {
                    const std::uint64_t pixel = std::uint64_t(y) * std::uint64_t(w) + std::uint64_t(x);
                    float n[3];
                    rnd::noise3(rnd::pixel(key, pixel, kColour), n);
                    rgb[0] += noise * n[0];
                    rgb[1] += noise * n[1];
                    rgb[2] += noise * n[2];
                }
                out[3 * x] = toByte(rgb[0]);
                out[3 * x + 1] = toByte(rgb[1]);
                out[3 * x + 2] = toByte(rgb[2]);
            }
        }
    };
    return job;
}

// Bends the finished ideal image into the distorted one by looking up, for each output pixel,
// where it lies in the ideal image. Going from output to input leaves no holes.
void Renderer::Impl::remapColour(const CameraIntrinsics& k, const ColourImage& ideal, ColourImage& out)
{
    const int w = k.width, h = k.height;
    const std::size_t n = std::size_t(w) * h;
    // Undistorting every pixel is costly, so the map is kept while the intrinsics stay the same.
    // The size test also forces the first build.
    if (mapFor != k || mapX.size() != n) {
        mapX.resize(n);
        mapY.resize(n);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double xu = 0.0, yu = 0.0;
                // The output pixel is normalised, freed of distortion and projected again with the
                // same focal lengths and centre, which gives its position in the ideal image.
                k.distortion.undistort((x - k.cx) / k.fx, (y - k.cy) / k.fy, xu, yu);
                mapX[std::size_t(y) * w + x] = float(k.fx * xu + k.cx);
                mapY[std::size_t(y) * w + x] = float(k.fy * yu + k.cy);
            }
        }
        mapFor = k;
    }
    out.resize(w, h, 3);
    // At most one worker per 16 rows, and one for images lower than that.
    const int workers = std::max(1, std::min(effectiveThreads(), h / 16));
    pool.run(workers, [&](int worker) {
        const int first = h * worker / workers;
        const int last = h * (worker + 1) / workers;
        for (int y = first; y < last; ++y) {
            std::uint8_t* o = out.row(y);
            for (int x = 0; x < w; ++x) {
                const float fx = mapX[std::size_t(y) * w + x];
                const float fy = mapY[std::size_t(y) * w + x];
                // The negated form sends NaN positions to the background as well, so the casts to
                // int below stay in range.
                if (!(fx >= 0.0f && fy >= 0.0f && fx <= float(w - 1) && fy <= float(h - 1))) {
                    // Beyond the rendered field: background.
                    o[3 * x] = 25;
                    o[3 * x + 1] = 25;
                    o[3 * x + 2] = 28;
                    continue;
                }
                const int x0 = int(fx), y0 = int(fy);
                // On the last column or row the second neighbour is clamped to the first; its
                // weight is 0 there, so the result does not change.
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const float ax = fx - float(x0), ay = fy - float(y0);
                // Blends the four neighbours, first along x and then along y, for each channel.
                for (int c = 0; c < 3; ++c) {
                    const float top = ideal.at(x0, y0, c) * (1.0f - ax) + ideal.at(x1, y0, c) * ax;
                    const float bottom = ideal.at(x0, y1, c) * (1.0f - ax) + ideal.at(x1, y1, c) * ax;
                    o[3 * x + c] = toByte(top * (1.0f - ay) + bottom * ay);
                }
            }
        }
    });
}

Renderer::Renderer(std::shared_ptr<const Scene> scene) : m_impl(std::make_unique<Impl>())
{
    m_impl->scene = scene ? std::move(scene) : std::make_shared<Scene>();
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
Renderer::~Renderer() = default;

const Scene& Renderer::scene() const
{
    return *m_impl->scene;
}

std::shared_ptr<const Scene> Renderer::scenePtr() const
{
    return m_impl->scene;
}

// Negative counts become 0, the automatic choice.
void Renderer::setThreadCount(int count)
{
    m_impl->threads = std::max(0, count);
}

int Renderer::threadCount() const
{
    // The value as set, so 0 when automatic, not the number of threads in use.
    return m_impl->threads;
}

// Renders one frame and returns false, with all images cleared, when the rig or pose is unusable.
// The order matters: build the jobs, rasterize and shade, draw markers, then distort the colour
// image.
bool Renderer::render(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& settings,
                      Frame& frame)
{
    Impl& d = *m_impl;
    // Set before the checks, so a refused frame still carries its pose and has no markers from an
    // earlier render.
    frame.pose = pose;
    frame.markers.clear();
    std::string why;
    const bool rigOk = rig.isValid(&why);
    const bool poseOk = pose.IsAffine() && pose.IsRigid(1e-5);
    if (!rigOk || !poseOk) {
        NL_WARN << "sim::Renderer: nothing rendered, " << (rigOk ? std::string("pose is not rigid") : why);
        frame.depth.clear();
        frame.infrared.clear();
        frame.infraredRight.clear();
        frame.colour.clear();
        return false;
    }
    // Referred to by the jobs' callbacks, so it has to live past the raster pass.
    const SurfaceModel surface(*d.scene);
    const bool leftWanted = settings.depth || settings.infrared;
    std::vector<Rasterizer::Job> jobs;
    if (leftWanted) {
        jobs.push_back(d.leftJob(rig, pose, settings, surface, frame));
    }
    if (settings.infraredRight) {
        jobs.push_back(d.rightJob(rig, pose, settings, surface, frame));
    }
    if (settings.colour) {
        jobs.push_back(d.colourJob(rig, pose, settings, surface, frame));
    }
    Rasterizer::render(d.scene->mesh(), jobs, d.pool, d.effectiveThreads());

    // Markers are reported from the left view only; with neither depth nor left infrared wanted,
    // the list stays empty.
    if (leftWanted) {
        d.leftMarkers(rig, settings, frame);
    }
    // A frame may be reused, so images not wanted this time are cleared to keep an earlier picture
    // from passing for a new one.
    if (!settings.depth) {
        frame.depth.clear();
    }
    if (!settings.infrared) {
        frame.infrared.clear();
    }
    if (settings.infraredRight) {
        const float eg = exposureFactor(settings);
        const DIZ::Vector3 projector = rig.projectorPosition - DIZ::Vector3(rig.baseline, 0.0, 0.0);
        // Markers are drawn into the right image but not reported from it; leftMarkers has already
        // worked out their right-hand positions.
        for (const Marker& marker : d.scene->markers()) {
            const MarkerInView m = markerInView(marker, d.rightView.sceneToCamera);
            std::uint8_t bright = 0, dark = 0;
            markerLevels(projector, m, eg, bright, dark);
            drawMarker(d.rightView, marker, m, &bright, &dark, frame.infraredRight);
        }
    } else {
        frame.infraredRight.clear();
    }
    if (settings.colour) {
        // Fixed levels: markers in the colour image follow neither the shading nor the noise,
        // which was added before they are drawn.
        const std::uint8_t white[3] = {245, 245, 245};
        const std::uint8_t black[3] = {20, 20, 20};
        const bool distorted = !rig.colour.distortion.isZero();
        ColourImage& target = distorted ? d.colourIdeal : frame.colour;
        for (const Marker& marker : d.scene->markers()) {
            drawMarker(d.colourView, marker, markerInView(marker, d.colourView.sceneToCamera), white, black, target);
        }
        if (distorted) {
            // Comes after the markers so that they are bent together with the rest of the image.
            d.remapColour(rig.colour, d.colourIdeal, frame.colour);
        }
    } else {
        frame.colour.clear();
    }
    return true;
}

} // namespace sim
