#include "FrameRenderer.h"

#include "ObjReader.h"
#include "PlyReader.h"
#include "StlReader.h"
#include "TriMesh.h"

#include <algorithm>
#include <cctype>

#include "StreamInfo.h"

#include "CameraParamFiles.h"
#include "CameraRig.h"
#include "Frame.h"
#include "RenderSettings.h"
#include "Renderer.h"
#include "Scene.h"
#include "ScenePlate.h"
#include "SimRandom.h"
#include "Trajectory.h"

#include "UtilModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {
namespace detail {

namespace {

constexpr double kGravity = 9.80665;  // m/s^2, along scene -z

bool isPointFormat(std::int32_t format)
{
    return format == Format::PointsCrossLine || format == Format::PointsSingleLine ||
           format == Format::PointsParallelLines;
}

std::uint64_t serialSeed(const std::string& serial)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : serial) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

::sim::Trajectory::Orbit orbitOf(const SceneOptions& o)
{
    ::sim::Trajectory::Orbit orbit;
    orbit.target = DIZ::Vector3(o.target[0], o.target[1], o.target[2]);
    orbit.distance = o.distance;
    orbit.distanceAmplitude = o.distanceAmplitude;
    orbit.distancePeriod = o.distancePeriod;
    orbit.elevation = o.elevation;
    orbit.elevationAmplitude = o.elevationAmplitude;
    orbit.elevationPeriod = o.elevationPeriod;
    orbit.startAngle = o.startAngle;
    orbit.angularSpeed = o.angularSpeed;
    orbit.jitterPosition = o.jitterPosition;
    orbit.jitterRotation = o.jitterRotation;
    orbit.seed = o.pathSeed;
    return orbit;
}

// A mesh file (PLY, OBJ or STL) to look at instead of the built-in object.
std::shared_ptr<DIZ::TriMesh> loadSceneMesh(const std::string& path, std::string& why)
{
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    nl::modelio::ModelReadResult result;
    if (ext == "ply") {
        result = nl::modelio::PlyReader::read(path);
    } else if (ext == "obj") {
        result = nl::modelio::ObjReader::read(path);
    } else if (ext == "stl") {
        result = nl::modelio::StlReader::read(path);
    } else {
        why = "unsupported scene mesh file (" + path + ")";
        return nullptr;
    }
    if (!result.ok() || !result.mesh || result.mesh->GetTriangleCount() == 0) {
        why = "scene mesh file gives no mesh (" + path + "): " + result.error;
        return nullptr;
    }
    return result.mesh;
}

// The rig at another image size: intrinsics scaled, everything else kept.
::sim::CameraRig depthRigAt(const ::sim::CameraRig& base, int width, int height)
{
    ::sim::CameraRig rig = base;
    if (width != base.depth.width || height != base.depth.height) {
        rig.depth = base.depth.scaled(width, height);
        rig.leftRaw = base.leftRaw.scaled(width, height);
        rig.rightRaw = base.rightRaw.scaled(width, height);
    }
    return rig;
}

// Pixels of the laser lines of a point format, one per image row and line.
template <typename Visit>
void forEachLaserPixel(std::int32_t format, int width, int height, Visit visit)
{
    auto line = [&](double slope, double offset) {
        for (int v = 0; v < height; ++v) {
            const int u = static_cast<int>(std::lround(slope * v + offset));
            if (u >= 0 && u < width) {
                visit(u, v);
            }
        }
    };
    switch (format) {
    case Format::PointsSingleLine:
        line(0.0, width / 2.0);
        break;
    case Format::PointsParallelLines:
        for (int k = 0; k < 7; ++k) {
            line(0.0, width * (k + 1) / 8.0);
        }
        break;
    case Format::PointsCrossLine:
        for (int k = 0; k < 5; ++k) {
            const double c = width * (k + 0.5) / 5.0;
            line(1.0, c - height / 2.0);
            line(-1.0, c + height / 2.0);
        }
        break;
    default:
        break;
    }
}

// The scanner's sensor sits in its housing turned about the viewing axis by
// quarter turns, and its frames come out turned by as much: the camera views
// turn them back by the angle of the scanner's series. The series the
// program is made for (model codes 0L1, 3L1) holds its sensor upside down
// (its camera views turn by 180 degrees), so that the sensor's y axis points
// up in the scene, as the 3-D view's turn of a scan to z up expects; the
// other series hold it upright.
int sensorQuarterTurns(const std::string& serial)
{
    constexpr int kUpsideDownModel = 23;
    return util::modelIndexFromSerial(serial) == kUpsideDownModel ? 2 : 0;
}

// The sensor's axes in the hand-held body's (x right, y down, z along the
// view): a turn about z, exact.
DIZ::Matrix4x4 sensorMount(int quarterTurns)
{
    static const int cosines[4] = {1, 0, -1, 0};
    static const int sines[4] = {0, 1, 0, -1};
    const int k = ((quarterTurns % 4) + 4) % 4;
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
    m(0, 0) = cosines[k];
    m(0, 1) = -sines[k];
    m(1, 0) = sines[k];
    m(1, 1) = cosines[k];
    return m;
}

// Threads per frame: small frames are quicker on one thread than spread
// over many.
int threadsFor(int width, int height)
{
    const long long pixels = static_cast<long long>(width) * height;
    return pixels < 250000 ? 1 : 0;  // 0: the geometry library's thread count
}

} // namespace

struct FrameRenderer::Impl
{
    DeviceDescription description;
    std::uint64_t seed = 0;
    ::sim::CameraRig rig;
    std::shared_ptr<const ::sim::Scene> scene;
    ::sim::Trajectory trajectory;
    DIZ::Matrix4x4 mount = DIZ::Matrix4x4::Identity();  // sensor axes in the body's
    std::chrono::steady_clock::time_point epoch;  // the device clock's 0
    DIZ::Vector3 plateCentre;  // a point of the plate's (vertical) axis
    // One renderer and scratch frame per stream.
    std::mutex depthMutex;
    std::unique_ptr<::sim::Renderer> depthRenderer;
    ::sim::Frame depthScratch;
    // The pixels of the last laser pattern drawn, ascending, each once.
    std::int32_t laserFormat = 0;
    int laserWidth = 0;
    int laserHeight = 0;
    std::vector<std::int32_t> laserPixels;
    std::mutex colourMutex;
    std::unique_ptr<::sim::Renderer> colourRenderer;
    ::sim::Frame colourScratch;

    ::sim::RenderSettings settingsFor(const Exposure& exposure, double timestampMs) const
    {
        ::sim::RenderSettings s;
        s.seed = ::sim::rnd::hash(seed, static_cast<std::uint64_t>(std::llround(timestampMs * 1000.0)));
        s.nearDepth = exposure.depthMin;
        s.farDepth = exposure.depthMax;
        s.depthNoiseBase = description.depthNoise;
        s.depthNoiseQuadratic = 0.0;
        // The renderer's brightness follows exposure / 1000 * gain.
        s.exposure = 1000.0 * exposure.exposureUs / kReferenceExposureUs;
        s.gain = exposure.gain;
        return s;
    }

    // The depth camera's pose (sensor-to-scene) at t seconds: the body on
    // its path, the sensor turned in it.
    DIZ::Matrix4x4 sensorPose(double t) const { return trajectory.poseAt(t) * mount; }

    // The pose the scene is seen from at t seconds: the sensor's, relative
    // to the scene as the plate has turned it (turned back about the plate's
    // axis by the plate's angle).
    DIZ::Matrix4x4 viewPose(double t) const
    {
        const DIZ::Matrix4x4 pose = sensorPose(t);
        double degrees = 0.0;
        const auto at = epoch + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(t));
        if (!::sim::ScenePlate::angleAt(at, degrees) || degrees == 0.0) {
            return pose;
        }
        const double a = -degrees * 3.14159265358979323846 / 180.0;
        DIZ::Matrix4x4 back = DIZ::Matrix4x4::Identity();
        back(0, 0) = std::cos(a);
        back(0, 1) = -std::sin(a);
        back(1, 0) = std::sin(a);
        back(1, 1) = std::cos(a);
        // About the vertical axis through the plate's centre.
        back(0, 3) = plateCentre.x - (back(0, 0) * plateCentre.x + back(0, 1) * plateCentre.y);
        back(1, 3) = plateCentre.y - (back(1, 0) * plateCentre.x + back(1, 1) * plateCentre.y);
        return back * pose;
    }

    // The pixels a point format's laser lines cover (under depthMutex).
    const std::vector<std::int32_t>& laserPixelsOf(std::int32_t format, int width, int height)
    {
        if (format != laserFormat || width != laserWidth || height != laserHeight) {
            laserPixels.clear();
            forEachLaserPixel(format, width, height,
                              [&](int u, int v) { laserPixels.push_back(std::int32_t(v) * width + u); });
            std::sort(laserPixels.begin(), laserPixels.end());
            laserPixels.erase(std::unique(laserPixels.begin(), laserPixels.end()), laserPixels.end());
            laserFormat = format;
            laserWidth = width;
            laserHeight = height;
        }
        return laserPixels;
    }

    void fillMotion(FrameInformation& information, double timestampMs) const;
};

FrameRenderer::FrameRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FrameRenderer::~FrameRenderer() = default;

::sim::CameraRig FrameRenderer::rigOf(const DeviceDescription& description)
{
    // The calibration describes the depth camera at the size of the depth
    // images the scanner computes, whatever its laser and infrared streams
    // are: the tracking, the frame store and the fusion take the depth
    // camera's size as that of every depth image. The other streams are
    // rendered with the intrinsics scaled to their size (the marker
    // detector maps their pixels to this size).
    const auto isDepthImage = [](const StreamInfo& s) {
        return s.format == Format::Depth || s.format == Format::DepthTriggered;
    };
    const auto found =
        std::find_if(description.depthStreams.begin(), description.depthStreams.end(), isDepthImage);
    const StreamInfo& depth = found != description.depthStreams.end() ? *found : description.depthStreams.front();
    int colourWidth = 1280;
    int colourHeight = 800;
    if (!description.colourStreams.empty()) {
        colourWidth = description.colourStreams.front().width;
        colourHeight = description.colourStreams.front().height;
    }
    ::sim::CameraRig rig = ::sim::CameraRig::makeDefault(depth.width, depth.height, colourWidth, colourHeight);
    rig.depthScale = description.depthScale;
    return rig;
}

std::map<std::string, std::vector<std::uint8_t>> FrameRenderer::cameraFiles(const DeviceDescription& description)
{
    return ::sim::CameraParamFiles::deviceFiles(rigOf(description));
}

std::shared_ptr<FrameRenderer> FrameRenderer::create(const DeviceDescription& description, std::string& why,
                                                     std::chrono::steady_clock::time_point clockEpoch)
{
    auto impl = std::make_unique<Impl>();
    impl->epoch = clockEpoch;
    impl->description = description;
    impl->seed = serialSeed(description.serial);
    impl->rig = rigOf(description);
    if (!impl->rig.isValid(&why)) {
        return nullptr;
    }
    const SceneOptions& o = description.scene;
    ::sim::Scene::BuiltInOptions plate;
    plate.detail = o.detail;
    plate.markerCount = o.markerCount;
    plate.markerRadius = o.markerRadius;
    plate.seed = o.seed;
    if (!o.meshPath.empty()) {
        // The mesh stands on the built-in object's plate, among its markers:
        // the laser modes track by markers alone.
        std::shared_ptr<DIZ::TriMesh> mesh = loadSceneMesh(o.meshPath, why);
        if (!mesh) {
            return nullptr;
        }
        impl->scene = ::sim::Scene::makeOnPlate(*mesh, plate);
        if (!impl->scene) {
            why = "scene mesh file gives no mesh of finite size (" + o.meshPath + ")";
            return nullptr;
        }
    } else {
        impl->scene = ::sim::Scene::makeBuiltIn(plate);
    }
    impl->trajectory = ::sim::Trajectory(orbitOf(o));
    // The plate turns about the vertical through the path's target (the
    // built-in plate's centre).
    impl->plateCentre = DIZ::Vector3(o.target[0], o.target[1], 0.0);
    impl->mount = sensorMount(sensorQuarterTurns(description.serial));
    impl->depthRenderer = std::make_unique<::sim::Renderer>(impl->scene);
    impl->colourRenderer = std::make_unique<::sim::Renderer>(impl->scene);
    return std::shared_ptr<FrameRenderer>(new FrameRenderer(std::move(impl)));
}

std::shared_ptr<const ::sim::Scene> FrameRenderer::scene() const
{
    return m_impl->scene;
}

DIZ::Matrix4x4 FrameRenderer::poseAt(double timestampMs) const
{
    return m_impl->viewPose(timestampMs / 1000.0);
}

void FrameRenderer::Impl::fillMotion(FrameInformation& information, double timestampMs) const
{
    // The gyro's sample from the path: rates by central differences.
    const double t = timestampMs / 1000.0;
    const double dt = 0.002;
    const DIZ::Matrix4x4 before = sensorPose(t - dt);
    const DIZ::Matrix4x4 now = sensorPose(t);
    const DIZ::Matrix4x4 after = sensorPose(t + dt);
    const DIZ::Matrix4x4 turn = before.Transposed() * after;  // rotation parts only are used
    MotionRecord& m = information.motion;
    m.angularVelocity[0] = (turn(2, 1) - turn(1, 2)) / (2.0 * 2.0 * dt);
    m.angularVelocity[1] = (turn(0, 2) - turn(2, 0)) / (2.0 * 2.0 * dt);
    m.angularVelocity[2] = (turn(1, 0) - turn(0, 1)) / (2.0 * 2.0 * dt);
    // Specific force in m/s^2: acceleration minus gravity, in camera axes.
    const DIZ::Vector3 p0 = before.GetTranslation();
    const DIZ::Vector3 p1 = now.GetTranslation();
    const DIZ::Vector3 p2 = after.GetTranslation();
    const DIZ::Vector3 acceleration = (p2 - p1 * 2.0 + p0) / (dt * dt) / 1000.0;
    const DIZ::Vector3 force = acceleration + DIZ::Vector3(0.0, 0.0, kGravity);
    const DIZ::Vector3 inCamera = now.Transposed().TransformVector(force);
    m.acceleration[0] = inCamera.x;
    m.acceleration[1] = inCamera.y;
    m.acceleration[2] = inCamera.z;
    m.timestamp = timestampMs;
}

void FrameRenderer::renderDepth(SimFrame& frame, const Exposure& exposure, double timestampMs, bool gyro)
{
    Impl& d = *m_impl;
    const int width = frame.getWidth();
    const int height = frame.getHeight();
    const std::int32_t format = frame.getFormat();
    ::sim::CameraRig rig = depthRigAt(d.rig, width, height);
    rig.depthScale = exposure.depthScale;
    ::sim::RenderSettings settings = d.settingsFor(exposure, timestampMs);
    settings.depth = format != Format::Infrared;
    settings.infrared = true;
    settings.infraredRight = true;
    settings.colour = false;
    const DIZ::Matrix4x4 pose = d.viewPose(timestampMs / 1000.0);

    std::lock_guard<std::mutex> lock(d.depthMutex);
    const bool points = isPointFormat(format);
    if (points) {
        // Depth is only read along the laser lines.
        settings.depthPixels = d.laserPixelsOf(format, width, height);
    }
    d.depthRenderer->setThreadCount(threadsFor(width, height));
    ::sim::Frame& out = d.depthScratch;
    if (!d.depthRenderer->render(rig, pose, settings, out)) {
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto fits = [&](const auto& image) {
        return image.width == width && image.height == height && image.data.size() == pixels;
    };
    if (!fits(out.infrared)) {
        return;
    }
    const std::uint8_t threshold = static_cast<std::uint8_t>(std::clamp(exposure.confidence, 0.0f, 255.0f));
    // A digital zoom measures the centre of the picture only.
    const bool zoomed = exposure.zoom > 1.0f;
    const int keepW = zoomed ? static_cast<int>(width / exposure.zoom) : width;
    const int keepH = zoomed ? static_cast<int>(height / exposure.zoom) : height;
    const int left = (width - keepW) / 2;
    const int top = (height - keepH) / 2;
    if (settings.depth && !points && fits(out.depth)) {
        // Too little light gives no depth.
        for (std::size_t i = 0; i < pixels; ++i) {
            if (out.infrared.data[i] < threshold) {
                out.depth.data[i] = 0;
            }
        }
        if (zoomed) {
            auto row = out.depth.data.begin();
            for (int v = 0; v < height; ++v, row += width) {
                if (v < top || v >= top + keepH) {
                    std::fill(row, row + width, 0);
                } else {
                    std::fill(row, row + left, 0);
                    std::fill(row + left + keepW, row + width, 0);
                }
            }
        }
    }
    if (std::uint8_t* leftPlane = frame.mutablePlane(1)) {
        std::memcpy(leftPlane, out.infrared.data.data(), pixels);
    }
    if (std::uint8_t* rightPlane = frame.mutablePlane(2)) {
        if (fits(out.infraredRight)) {
            std::memcpy(rightPlane, out.infraredRight.data.data(), pixels);
        }
    }
    if ((format == Format::Depth || format == Format::DepthTriggered) && fits(out.depth)) {
        std::memcpy(frame.mutableData(), out.depth.data.data(), pixels * sizeof(std::uint16_t));
    }
    if (points && fits(out.depth)) {
        std::uint8_t* image = frame.mutablePlane(1);
        forEachLaserPixel(format, width, height, [&](int u, int v) {
            const std::size_t i = static_cast<std::size_t>(v) * width + u;
            image[i] = 255;
            const std::uint16_t raw = out.depth.data[i];
            // Too little light, or outside a zoom's centre: no depth.
            if (raw == 0 || out.infrared.data[i] < threshold || v < top || v >= top + keepH || u < left ||
                u >= left + keepW) {
                return;
            }
            const DIZ::Vector3 p = rig.depth.unproject(u, v, raw * exposure.depthScale);
            frame.points().push_back(PointRecord{p.x, p.y, p.z});
        });
    }
    for (const ::sim::MarkerObservation& seen : out.markers) {
        const ::sim::MarkerRecord& r = seen.record;
        frame.markers().push_back(MarkerRecord{r.x, r.y, r.z, r.nx, r.ny, r.nz, r.diameter});
    }
    if (gyro) {
        d.fillMotion(frame.information(), timestampMs);
    }
}

void FrameRenderer::renderColour(SimFrame& frame, const Exposure& exposure, double timestampMs)
{
    Impl& d = *m_impl;
    const int width = frame.getWidth();
    const int height = frame.getHeight();
    ::sim::CameraRig rig = d.rig;
    if (width != rig.colour.width || height != rig.colour.height) {
        rig.colour = rig.colour.scaled(width, height);
    }
    ::sim::RenderSettings settings = d.settingsFor(exposure, timestampMs);
    settings.depth = false;
    settings.infrared = false;
    settings.infraredRight = false;
    settings.colour = true;
    const DIZ::Matrix4x4 pose = d.viewPose(timestampMs / 1000.0);

    std::lock_guard<std::mutex> lock(d.colourMutex);
    d.colourRenderer->setThreadCount(threadsFor(width, height));
    ::sim::Frame& out = d.colourScratch;
    if (!d.colourRenderer->render(rig, pose, settings, out)) {
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (out.colour.width != width || out.colour.height != height || out.colour.data.size() != bytes) {
        return;
    }
    std::uint8_t* target = frame.mutableData();
    const double factor = exposure.gain * exposure.exposureUs / kReferenceColourExposureUs;
    // A manual white balance away from neutral shifts red against blue.
    double warmth = 0.0;
    if (exposure.whiteBalanceK > 0.0f) {
        warmth = std::clamp((exposure.whiteBalanceK - kNeutralWhiteBalanceK) / 3700.0, -0.5, 0.5);
    }
    if (std::fabs(factor - 1.0) < 1e-6 && warmth == 0.0) {
        std::memcpy(target, out.colour.data.data(), bytes);
        return;
    }
    const double channel[3] = {factor * (1.0 + 0.4 * warmth), factor, factor * (1.0 - 0.4 * warmth)};
    for (std::size_t i = 0; i < bytes; ++i) {
        target[i] = static_cast<std::uint8_t>(std::min(255.0, std::round(out.colour.data[i] * channel[i % 3])));
    }
}

} // namespace detail
} // namespace kx
