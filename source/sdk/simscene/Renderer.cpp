#include "Renderer.h"

#include "MarkerInView.h"
#include "SensorModel.h"
#include "SurfaceSampler.h"
#include "SimRandom.h"

#include "LogRecord.h"
#include "ThreadCount.h"

#include <algorithm>
#include <cmath>

namespace sim {

using namespace detail;

namespace {

constexpr double kPi = 3.14159265358979323846;

void fillView(const CameraIntrinsics& k, const DIZ::Matrix4x4& cameraToScene, bool cull, const Rasterizer* raster,
              const DIZ::TriMesh* mesh, RasterView& rv, ViewContext& vc)
{
    const DIZ::Matrix4x4 toCamera = cameraToScene.AffineInverse();
    rv.width = k.width;
    rv.height = k.height;
    rv.fx = float(k.fx);
    rv.fy = float(k.fy);
    rv.cx = float(k.cx);
    rv.cy = float(k.cy);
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
    vc.sceneToCamera = toCamera;
    vc.raster = raster;
    vc.mesh = mesh;
}

// Infrared level of a lit surface point: ambient plus the projector's light
// on a lambertian surface, falling with the squared distance.
inline float infraredLevel(const SurfaceSampler& sampler, const Hit& hit, const DIZ::Vector3f& projector, float eg)
{
    const DIZ::Vector3f n = sampler.normal(hit);
    const DIZ::Vector3f l = sub(projector, hit.point);
    const float dist = std::sqrt(dot(l, l));
    const float lambert = dist > 0.0f ? std::max(0.0f, dot(n, l) / dist) : 0.0f;
    float rgb[3];
    sampler.albedo(hit, rgb);
    const float grey = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255.0f;
    const float fall = kIrReferenceDistance / std::max(dist, 1.0f);
    return kIrProjector * eg * (0.2f + 0.8f * grey) * lambert * fall * fall;
}

void markerLevels(const DIZ::Vector3& projector, const MarkerInView& m, float eg, std::uint8_t& bright,
                  std::uint8_t& dark)
{
    const double fall = kIrReferenceDistance / std::max(1.0, (projector - m.centre).Length());
    bright = toByte(float(kMarkerGain * kIrProjector * eg * fall * fall));
    dark = toByte(kIrAmbient * eg);
}

} // namespace

struct Renderer::Impl
{
    std::shared_ptr<const Scene> scene;
    int threads = 0;
    DIZ::WorkerPool pool;
    Rasterizer left;
    Rasterizer right;
    Rasterizer colour;
    ViewContext leftView;
    ViewContext rightView;
    ViewContext colourView;
    ColourImage colourIdeal;
    // Remap of the distorted colour image: ideal pixel position per output
    // pixel, for the intrinsics in mapFor.
    CameraIntrinsics mapFor;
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
    const float cosMax = float(std::cos(std::clamp(s.dropoutMaxAngle, 0.0, 90.0) * kPi / 180.0));
    const float cosStart =
        std::max(cosMax, float(std::cos(std::clamp(s.dropoutStartAngle, 0.0, 90.0) * kPi / 180.0)));
    const float invScale = float(1.0 / rig.depthScale);
    const float noiseBase = float(s.depthNoiseBase), noiseQuad = float(s.depthNoiseQuadratic);
    const float irNoise = float(s.infraredNoise);
    const std::uint64_t key = rnd::frameKey(s.seed);
    const bool wantDepth = s.depth, wantIr = s.infrared;
    const ViewContext* view = &leftView;
    job.bandDone = [=, &surface, &frame](int y0, int y1) {
        Hit hit;
        SurfaceSampler sampler(*view, surface);
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint64_t pixel = std::uint64_t(y) * std::uint64_t(w) + std::uint64_t(x);
                const bool seen = sampler.hit(x, y, hit);
                if (wantDepth) {
                    std::uint16_t value = 0;
                    if (seen && hit.z >= nearZ && hit.z <= farZ) {
                        const float cosView = sampler.cosView(hit);
                        bool keep = cosView >= cosMax;
                        if (keep && cosView < cosStart) {
                            const float chance = (cosStart - cosView) / (cosStart - cosMax);
                            keep = rnd::uniform(rnd::pixel(key, pixel, kDropout)) >= chance;
                        }
                        if (keep) {
                            float z = hit.z;
                            const float sigma = noiseBase + noiseQuad * z * z;
                            if (sigma > 0.0f) {
                                z += sigma * rnd::gaussian(rnd::pixel(key, pixel, kDepthNoise));
                            }
                            const float q = z * invScale + 0.5f;
                            value = q <= 0.0f ? 0 : (q >= 65535.0f ? 65535 : std::uint16_t(q));
                        }
                    }
                    frame.depth.row(y)[x] = value;
                }
                if (wantIr) {
                    float level = kIrAmbient * eg;
                    if (seen) {
                        level += infraredLevel(sampler, hit, projector, eg);
                    }
                    if (irNoise > 0.0f) {
                        level += irNoise * rnd::gaussian(rnd::pixel(key, pixel, kIrLeft));
                    }
                    frame.infrared.row(y)[x] = toByte(level);
                }
            }
        }
    };
    return job;
}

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
            drawMarker(leftView, marker, m, &bright, &dark, frame.infrared);
        }
        if (m.cosView < cosReport || m.centre.z <= 0.0) {
            continue;
        }
        double u = 0.0, r = 0.0;
        rig.depth.project(m.centre, u, r);
        const double uRight = u - rig.depth.fx * rig.baseline / m.centre.z;
        if (u < 0.0 || r < 0.0 || u > w - 1 || r > h - 1 || uRight < 0.0 || uRight > w - 1) {
            continue;
        }
        if (hiddenAt(leftView, int(std::lround(u)), int(std::lround(r)), m.centre.z,
                     marker.radius * std::max(1.0, marker.ringScale))) {
            continue;
        }
        MarkerObservation obs;
        obs.record = {m.centre.x, m.centre.y, m.centre.z, m.normal.x, m.normal.y, m.normal.z, 2.0 * marker.radius};
        obs.markerIndex = int(i);
        obs.u = u;
        obs.v = r;
        obs.uRight = uRight;
        obs.vRight = r;
        frame.markers.push_back(obs);
    }
}

Rasterizer::Job Renderer::Impl::rightJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                                         const SurfaceModel& surface, Frame& frame)
{
    Rasterizer::Job job;
    job.target = &right;
    fillView(rig.depth, rig.rightPose(pose), s.cullBackFaces, &right, &scene->mesh(), job.view, rightView);
    const int w = rig.depth.width;
    frame.infraredRight.resize(w, rig.depth.height, 1);
    const float eg = exposureFactor(s);
    const DIZ::Vector3f projector(rig.projectorPosition - DIZ::Vector3(rig.baseline, 0.0, 0.0));
    const float irNoise = float(s.infraredNoise);
    const std::uint64_t key = rnd::frameKey(s.seed);
    const ViewContext* view = &rightView;
    job.bandDone = [=, &surface, &frame](int y0, int y1) {
        Hit hit;
        SurfaceSampler sampler(*view, surface);
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint64_t pixel = std::uint64_t(y) * std::uint64_t(w) + std::uint64_t(x);
                float level = kIrAmbient * eg;
                if (sampler.hit(x, y, hit)) {
                    level += infraredLevel(sampler, hit, projector, eg);
                }
                if (irNoise > 0.0f) {
                    level += irNoise * rnd::gaussian(rnd::pixel(key, pixel, kIrRight));
                }
                frame.infraredRight.row(y)[x] = toByte(level);
            }
        }
    };
    return job;
}

Rasterizer::Job Renderer::Impl::colourJob(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& s,
                                          const SurfaceModel& surface, Frame& frame)
{
    CameraIntrinsics ideal = rig.colour;
    ideal.distortion = LensDistortion();
    Rasterizer::Job job;
    job.target = &colour;
    fillView(ideal, rig.colourPose(pose), s.cullBackFaces, &colour, &scene->mesh(), job.view, colourView);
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
                float rgb[3] = {25.0f, 25.0f, 28.0f};
                if (sampler.hit(x, y, hit)) {
                    sampler.albedo(hit, rgb);
                    // Light from the camera: the cosine between the normal and the
                    // view ray.
                    const DIZ::Vector3f n = sampler.normal(hit);
                    const float lambert = std::max(0.0f, -dot(n, hit.point) / std::sqrt(dot(hit.point, hit.point)));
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

void Renderer::Impl::remapColour(const CameraIntrinsics& k, const ColourImage& ideal, ColourImage& out)
{
    const int w = k.width, h = k.height;
    const std::size_t n = std::size_t(w) * h;
    if (mapFor != k || mapX.size() != n) {
        mapX.resize(n);
        mapY.resize(n);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double xu = 0.0, yu = 0.0;
                k.distortion.undistort((x - k.cx) / k.fx, (y - k.cy) / k.fy, xu, yu);
                mapX[std::size_t(y) * w + x] = float(k.fx * xu + k.cx);
                mapY[std::size_t(y) * w + x] = float(k.fy * yu + k.cy);
            }
        }
        mapFor = k;
    }
    out.resize(w, h, 3);
    const int workers = std::max(1, std::min(effectiveThreads(), h / 16));
    pool.run(workers, [&](int worker) {
        const int first = h * worker / workers;
        const int last = h * (worker + 1) / workers;
        for (int y = first; y < last; ++y) {
            std::uint8_t* o = out.row(y);
            for (int x = 0; x < w; ++x) {
                const float fx = mapX[std::size_t(y) * w + x];
                const float fy = mapY[std::size_t(y) * w + x];
                if (!(fx >= 0.0f && fy >= 0.0f && fx <= float(w - 1) && fy <= float(h - 1))) {
                    // Beyond the rendered field: background.
                    o[3 * x] = 25;
                    o[3 * x + 1] = 25;
                    o[3 * x + 2] = 28;
                    continue;
                }
                const int x0 = int(fx), y0 = int(fy);
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const float ax = fx - float(x0), ay = fy - float(y0);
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

Renderer::~Renderer() = default;

const Scene& Renderer::scene() const
{
    return *m_impl->scene;
}

std::shared_ptr<const Scene> Renderer::scenePtr() const
{
    return m_impl->scene;
}

void Renderer::setThreadCount(int count)
{
    m_impl->threads = std::max(0, count);
}

int Renderer::threadCount() const
{
    return m_impl->threads;
}

bool Renderer::render(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& settings,
                      Frame& frame)
{
    Impl& d = *m_impl;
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

    if (leftWanted) {
        d.leftMarkers(rig, settings, frame);
    }
    if (!settings.depth) {
        frame.depth.clear();
    }
    if (!settings.infrared) {
        frame.infrared.clear();
    }
    if (settings.infraredRight) {
        const float eg = exposureFactor(settings);
        const DIZ::Vector3 projector = rig.projectorPosition - DIZ::Vector3(rig.baseline, 0.0, 0.0);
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
        const std::uint8_t white[3] = {245, 245, 245};
        const std::uint8_t black[3] = {20, 20, 20};
        const bool distorted = !rig.colour.distortion.isZero();
        ColourImage& target = distorted ? d.colourIdeal : frame.colour;
        for (const Marker& marker : d.scene->markers()) {
            drawMarker(d.colourView, marker, markerInView(marker, d.colourView.sceneToCamera), white, black, target);
        }
        if (distorted) {
            d.remapColour(rig.colour, d.colourIdeal, frame.colour);
        }
    } else {
        frame.colour.clear();
    }
    return true;
}

} // namespace sim
