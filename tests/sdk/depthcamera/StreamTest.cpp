// Frames: rate, format, time stamps, pairs, exposure, geometry, triggers.

#include "KxTestSupport.h"

#include "CameraParamFiles.h"
#include "DeviceDescription.h"
#include "FrameRenderer.h"
#include "Scene.h"
#include "ScenePlate.h"
#include "SimFrame.h"
#include "TriMesh.h"

#include "UtilText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <numeric>
#include <thread>

using namespace kxtest;

namespace {

using Clock = std::chrono::steady_clock;

double meanOfPlane(const kx::IFrame& frame, std::int32_t plane)
{
    const std::uint8_t* p = frame.getPlaneData(plane);
    const std::size_t n = static_cast<std::size_t>(frame.getWidth()) * frame.getHeight();
    return std::accumulate(p, p + n, 0.0) / static_cast<double>(n);
}

// Distance from p to the triangle (a, b, c).
double pointTriangleDistance(const DIZ::Vector3& p, const DIZ::Vector3& a, const DIZ::Vector3& b,
                             const DIZ::Vector3& c)
{
    // Ericson, Real-Time Collision Detection, closest point on a triangle.
    const DIZ::Vector3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0) return (p - a).Length();
    const DIZ::Vector3 bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3) return (p - b).Length();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (a + ab * (d1 / (d1 - d3)))).Length();
    const DIZ::Vector3 cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6) return (p - c).Length();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (a + ac * (d2 / (d2 - d6)))).Length();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).Length();
    }
    const double denom = 1.0 / (va + vb + vc);
    return (p - (a + ab * (vb * denom) + ac * (vc * denom))).Length();
}

double distanceToMesh(const DIZ::TriMesh& mesh, const DIZ::Vector3& p)
{
    double best = 1e300;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        DIZ::Vector3 v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = mesh.GetVertexCoord(ids[k]);
        }
        best = std::min(best, pointTriangleDistance(p, v[0], v[1], v[2]));
    }
    return best;
}

// The scanner's optics as the device layer reads them: its camera files
// copied to a folder and read there.
void readDeviceRig(kx::ICamera& camera, sim::CameraRig& rig)
{
    nltest::TempDir folder;
    std::vector<char> yaml(102400);
    std::int32_t length = static_cast<std::int32_t>(yaml.size());
    ASSERT_EQ(camera.deviceFileCommand({kKey, "/data/camparam/camparam.yaml", ""}, yaml.data(), &length),
              kx::ErrorCode::Ok);
    char* scrambled = util::xorWithKey(yaml.data(), length, kKey);
    ASSERT_TRUE(nltest::writeAll(folder.file("camparam.bin"), QByteArray(scrambled, length)));
    delete[] scrambled;
    const std::pair<const char*, const char*> copies[] = {
        {"/data/camparam/LC_RT.bin", "LC_RT.bin"},         {"/data/camparam/Distort.bin", "Distort.bin"},
        {"/data/camparam/Pl.bin", "Pl.bin"},               {"/data/camparam/camparamLR/Q.bin", "Q.bin"},
        {"/data/camparam/mapparamL.bin", "mapparamL.bin"}, {"/data/camparam/mapparamR.bin", "mapparamR.bin"},
        {"/data/camparam/Prgb.bin", "Prgb.bin"},
    };
    for (const auto& copy : copies) {
        std::int32_t written = 0;
        ASSERT_EQ(camera.deviceFileCommand({kKey, copy.first, folder.fileStd(copy.second)}, nullptr, &written),
                  kx::ErrorCode::Ok);
        EXPECT_GT(written, 0);
    }
    std::string error;
    ASSERT_TRUE(sim::CameraParamFiles::readLocalFolder(folder.pathStd(), rig, kKey, &error)) << error;
}

} // namespace

TEST_F(KxTest, StreamsDeliverDepthAndColourAtTheirRateAndFormat)
{
    addDevice();
    auto camera = connect();
    const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
    const kx::StreamInfo colour = streamOf(camera, kx::Stream::Colour, kx::Format::Colour);
    std::shared_ptr<kx::IFrame> frame;
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 10), kx::ErrorCode::StreamState);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, depth, 10000), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Colour, colour), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->startStream(kx::Stream::Depth, depth), kx::ErrorCode::StreamState);

    // One second of depth frames: about 20 of them, all well formed, with
    // rising time stamps.
    int count = 0;
    double last = -1.0;
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 1000), kx::ErrorCode::Ok);
        ++count;
        EXPECT_EQ(frame->getFormat(), kx::Format::Depth);
        EXPECT_EQ(frame->getWidth(), depth.width);
        EXPECT_EQ(frame->getHeight(), depth.height);
        EXPECT_EQ(frame->getDataSize(), 4 * depth.width * depth.height);
        EXPECT_EQ(frame->getPlaneData(1), frame->getData() + 2 * depth.width * depth.height);
        EXPECT_GT(frame->getTimestamp(), last);
        last = frame->getTimestamp();
    }
    EXPECT_GE(count, 5);
    EXPECT_LE(count, 30);

    // Pairs: the colour frame of the same moment.
    std::shared_ptr<kx::IFrame> d;
    std::shared_ptr<kx::IFrame> c;
    std::vector<std::shared_ptr<kx::IFrame>> extra(3);
    ASSERT_EQ(camera->getPairFrame(d, c, extra, 2000), kx::ErrorCode::Ok);
    ASSERT_TRUE(d && c);
    EXPECT_TRUE(extra.empty());
    EXPECT_EQ(c->getFormat(), kx::Format::Colour);
    EXPECT_EQ(c->getDataSize(), 3 * colour.width * colour.height);
    EXPECT_DOUBLE_EQ(c->getTimestamp(), d->getTimestamp());
    EXPECT_GT(d->getTimestamp(), last);
    // The colour image is not black.
    EXPECT_GT(std::accumulate(c->getData(), c->getData() + c->getDataSize(), 0.0), 0.0);

    ASSERT_EQ(camera->pauseStream(kx::Stream::Depth), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->resumeStream(kx::Stream::Depth), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->resumeStream(kx::Stream::Depth), kx::ErrorCode::StreamState);
    ASSERT_EQ(camera->stopStream(kx::Stream::Colour), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->getPairFrame(d, c, 2000), kx::ErrorCode::Ok);
    EXPECT_TRUE(d);
    EXPECT_FALSE(c);  // no colour stream, no colour frame
    EXPECT_EQ(camera->stopStream(kx::Stream::Colour), kx::ErrorCode::StreamState);

    kx::StreamInfo unknown = depth;
    unknown.width += 1;
    EXPECT_EQ(camera->startStream(kx::Stream::Colour, unknown), kx::ErrorCode::InvalidArgument);
}

TEST_F(KxTest, SlowCallerLosesOldFramesNotMemory)
{
    addDevice();
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, streamOf(camera, kx::Stream::Depth, kx::Format::Depth), 10000),
              kx::ErrorCode::Ok);
    // Fetch nothing until the device had to drop frames.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (kx::sim::droppedFrames(kSerial, kx::Stream::Depth) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(kx::sim::droppedFrames(kSerial, kx::Stream::Depth), 0u);
    // Hold the stream still so that no new frame lands while the queue is
    // counted; a frame already being made may still land, so give it time.
    ASSERT_EQ(camera->pauseStream(kx::Stream::Depth), kx::ErrorCode::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // No more than the queue's length waits.
    int waiting = 0;
    std::shared_ptr<kx::IFrame> frame;
    while (camera->getFrame(kx::Stream::Depth, frame, 0) == kx::ErrorCode::Ok) {
        ++waiting;
    }
    EXPECT_GE(waiting, 1);
    EXPECT_LE(waiting, 4);
}

TEST_F(KxTest, ExposureBrightensTheInfraredImage)
{
    addDevice();
    auto camera = connect();
    const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
    auto meanAt = [&](float exposure) {
        EXPECT_EQ(camera->setProperty(kx::Stream::Depth, 1, exposure), kx::ErrorCode::Ok);
        EXPECT_EQ(camera->startStream(kx::Stream::Depth, depth, 10000), kx::ErrorCode::Ok);
        std::shared_ptr<kx::IFrame> frame;
        EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        camera->stopStream(kx::Stream::Depth);
        return frame ? meanOfPlane(*frame, 1) : 0.0;
    };
    const double dark = meanAt(1500.0f);
    const double bright = meanAt(6000.0f);
    EXPECT_GT(dark, 1.0);
    EXPECT_GT(bright, dark * 1.5);
}

// The device's camera files describe the depth images it streams, also when
// its laser and infrared streams are larger and listed first (as on the
// default scanner): the depth camera has the depth stream's size, and depth
// reprojected with it lies on the surface.
TEST_F(KxTest, DepthReprojectedWithTheDeviceFilesLiesOnTheSurface)
{
    const char* const layouts[] = {
        nullptr,  // the small scanner's own streams
        R"([{"format": 260, "width": 400, "height": 250, "fps": 20},
            {"format": 4, "width": 400, "height": 250, "fps": 20},
            {"format": 3, "width": 160, "height": 100, "fps": 20}])",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout ? layout : "default streams");
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.noise = 0.1;
        if (layout) {
            device.depthStreams = layout;
        }
        addDevice(device);
        auto camera = connect();

        sim::CameraRig rig;
        ASSERT_NO_FATAL_FAILURE(readDeviceRig(*camera, rig));

        const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
        EXPECT_EQ(rig.depth.width, depth.width);
        EXPECT_EQ(rig.depth.height, depth.height);
        ASSERT_EQ(camera->startStream(kx::Stream::Depth, depth, 10000), kx::ErrorCode::Ok);
        std::shared_ptr<kx::IFrame> frame;
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        std::shared_ptr<const sim::Scene> scene;
        DIZ::Matrix4x4 pose;
        ASSERT_TRUE(kx::sim::groundTruth(kSerial, frame->getTimestamp(), scene, pose));

        const auto* values = reinterpret_cast<const std::uint16_t*>(frame->getData());
        int checked = 0;
        double worst = 0.0;
        for (int v = 2; v < depth.height; v += 9) {
            for (int u = 3; u < depth.width; u += 13) {
                const std::uint16_t raw = values[v * depth.width + u];
                if (raw == 0) {
                    continue;
                }
                const DIZ::Vector3 inCamera = rig.depth.unproject(u, v, raw * rig.depthScale);
                worst = std::max(worst, distanceToMesh(scene->mesh(), pose.TransformPoint(inCamera)));
                ++checked;
            }
        }
        EXPECT_GE(checked, 20);
        EXPECT_LT(worst, 1.0 + 5.0 * device.noise);
        camera->disconnect();
    }
}

namespace {

// The built-in scene in a depth frame: the mean image row of the object
// (above 20 mm) and of the plate's rim (the plate's top beyond the object's
// radius), the pixels told apart by where they lie in the scene.
struct SceneRows
{
    double object = 0.0;
    double plate = 0.0;
    int objectPixels = 0;
    int platePixels = 0;
};

SceneRows sceneRows(const kx::IFrame& frame, const sim::CameraRig& rig, const DIZ::Matrix4x4& pose)
{
    SceneRows rows;
    const auto* values = reinterpret_cast<const std::uint16_t*>(frame.getData());
    for (int v = 0; v < frame.getHeight(); ++v) {
        for (int u = 0; u < frame.getWidth(); ++u) {
            const std::uint16_t raw = values[v * frame.getWidth() + u];
            if (raw == 0) {
                continue;
            }
            const DIZ::Vector3 s = pose.TransformPoint(rig.depth.unproject(u, v, raw * rig.depthScale));
            const double radius = std::hypot(s.x, s.y);
            if (s.z > 20.0 && radius < 110.0) {
                rows.object += v;
                ++rows.objectPixels;
            } else if (std::fabs(s.z) < 3.0 && radius > 115.0) {
                rows.plate += v;
                ++rows.platePixels;
            }
        }
    }
    rows.object /= std::max(1, rows.objectPixels);
    rows.plate /= std::max(1, rows.platePixels);
    return rows;
}

} // namespace

// The scanner of the series the program is made for holds its sensor upside
// down: its frames show the object standing on its plate upside down (the
// program's camera views turn them by 180 degrees), and the depth camera's
// axes are the sensor's (y up in the scene). Other scanners deliver them
// upright.
TEST_F(KxTest, FramesAreTurnedAsTheSensorSitsInTheScanner)
{
    const struct
    {
        const char* serial;
        bool upsideDown;
    } cases[] = {
        {kSerial, true},                // model code 0L1
        {"TST20240100013L11", true},    // model code 3L1, the same series
        {"TST20240100010A81", false},   // model code 0A8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.serial = c.serial;
        addDevice(device);
        auto camera = connect(c.serial);
        sim::CameraRig rig;
        ASSERT_NO_FATAL_FAILURE(readDeviceRig(*camera, rig));
        ASSERT_EQ(camera->startStream(kx::Stream::Depth, streamOf(camera, kx::Stream::Depth, kx::Format::Depth), 10000),
                  kx::ErrorCode::Ok);
        std::shared_ptr<kx::IFrame> frame;
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        std::shared_ptr<const sim::Scene> scene;
        DIZ::Matrix4x4 pose;
        ASSERT_TRUE(kx::sim::groundTruth(c.serial, frame->getTimestamp(), scene, pose));

        const SceneRows rows = sceneRows(*frame, rig, pose);
        ASSERT_GT(rows.objectPixels, 100);
        ASSERT_GT(rows.platePixels, 100);
        // Rows count from the top of the picture.
        if (c.upsideDown) {
            EXPECT_GT(rows.object, rows.plate + 5.0);
        } else {
            EXPECT_LT(rows.object, rows.plate - 5.0);
        }
        // The camera's y axis in the scene: up for the turned sensor.
        EXPECT_EQ(pose(2, 1) > 0.5, c.upsideDown) << "y axis z component " << pose(2, 1);
        camera->disconnect();
    }
}

TEST_F(KxTest, PointFramesCarryLaserPointsAndMarkers)
{
    addDevice();
    auto camera = connect();
    const kx::StreamInfo points = streamOf(camera, kx::Stream::Depth, kx::Format::PointsCrossLine);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, points, 10000), kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
    EXPECT_EQ(frame->getFormat(), kx::Format::PointsCrossLine);
    // The left and the right infrared image, the laser lines in the left one.
    const std::size_t pixels = static_cast<std::size_t>(points.width) * static_cast<std::size_t>(points.height);
    ASSERT_EQ(static_cast<std::size_t>(frame->getDataSize()), 2 * pixels);
    const std::uint8_t* data = frame->getData();
    EXPECT_NE(std::count(data, data + pixels, 255), 0) << "no laser line in the left image";
    EXPECT_NE(std::count_if(data + pixels, data + 2 * pixels, [](std::uint8_t v) { return v != 0; }), 0)
        << "the right image is empty";
    ASSERT_FALSE(frame->getPoints().empty());
    for (const kx::PointRecord& p : frame->getPoints()) {
        EXPECT_GT(p.z, 100.0);
        EXPECT_LT(p.z, 1500.0);
    }
    for (const kx::MarkerRecord& m : frame->getMarkers()) {
        EXPECT_NEAR(m.nx * m.nx + m.ny * m.ny + m.nz * m.nz, 1.0, 1e-6);
    }

    // The single-line pattern, chosen through extension 2829, has fewer points.
    kx::ExtensionRecord record;
    record.clear();
    record.setInt32(0, kx::Format::PointsSingleLine);
    ASSERT_EQ(camera->setPropertyExtension(2829, &record), kx::ErrorCode::Ok);
    camera->stopStream(kx::Stream::Depth);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, points, 10000), kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> single;
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, single, 2000), kx::ErrorCode::Ok);
    EXPECT_EQ(single->getFormat(), kx::Format::PointsSingleLine);
    EXPECT_LE(single->getPoints().size(), static_cast<std::size_t>(points.height));
}

// Laser points follow the depth image's rules: a digital zoom measures the
// centre of the picture only, and infrared below the confidence gives no
// point.
TEST_F(KxTest, PointFramesKeepToTheZoomAndTheConfidence)
{
    addDevice();
    auto camera = connect();
    sim::CameraRig rig;
    ASSERT_NO_FATAL_FAILURE(readDeviceRig(*camera, rig));
    const kx::StreamInfo stream = streamOf(camera, kx::Stream::Depth, kx::Format::PointsCrossLine);
    const sim::CameraIntrinsics optics = rig.depth.scaled(stream.width, stream.height);
    const struct
    {
        const char* what;
        float zoom;
        float confidence;
    } cases[] = {{"as delivered", 1.0f, 8.0f}, {"zoom 2", 2.0f, 8.0f}, {"highest confidence", 1.0f, 255.0f}};
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kx::ExtensionRecord zoom;
        zoom.clear();
        zoom.setFloat(0, c.zoom);
        ASSERT_EQ(camera->setPropertyExtension(2826, &zoom), kx::ErrorCode::Ok);
        ASSERT_EQ(camera->setProperty(kx::Stream::Depth, 6, c.confidence), kx::ErrorCode::Ok);
        ASSERT_EQ(camera->startStream(kx::Stream::Depth, stream, 10000), kx::ErrorCode::Ok);
        std::shared_ptr<kx::IFrame> frame;
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        camera->stopStream(kx::Stream::Depth);

        const int keepW = static_cast<int>(stream.width / c.zoom);
        const int keepH = static_cast<int>(stream.height / c.zoom);
        const double left = (stream.width - keepW) / 2;
        const double top = (stream.height - keepH) / 2;
        int outside = 0;
        for (const kx::PointRecord& p : frame->getPoints()) {
            double u = 0.0, v = 0.0;
            ASSERT_TRUE(optics.project(DIZ::Vector3(p.x, p.y, p.z), u, v));
            outside += u < left - 0.5 || u > left + keepW - 0.5 || v < top - 0.5 || v > top + keepH - 0.5;
        }
        EXPECT_EQ(outside, 0);
        const std::size_t count = frame->getPoints().size();
        if (c.zoom == 1.0f && c.confidence == 8.0f) {
            delivered = count;
            EXPECT_GT(count, 100u);
        } else if (c.zoom > 1.0f) {
            EXPECT_GT(count, 0u);
            EXPECT_LT(count, delivered * 3 / 4);
        } else {
            EXPECT_LT(count, delivered / 10);
        }
    }
}

TEST_F(KxTest, TriggerModeTakesFramesOnlyOnTrigger)
{
    addDevice();
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, streamOf(camera, kx::Stream::Depth, kx::Format::DepthTriggered)),
              kx::ErrorCode::Ok);
    EXPECT_EQ(camera->softTrigger(1), kx::ErrorCode::StreamState);  // free run
    kx::ExtensionRecord record;
    record.clear();
    record.setInt32(0, 2);
    ASSERT_EQ(camera->setPropertyExtension(1, &record), kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    while (camera->getFrame(kx::Stream::Depth, frame, 0) == kx::ErrorCode::Ok) {
    }
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 200), kx::ErrorCode::Timeout);
    EXPECT_EQ(camera->softTrigger(0), kx::ErrorCode::InvalidArgument);
    ASSERT_EQ(camera->softTrigger(3), kx::ErrorCode::Ok);
    double last = -1.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        EXPECT_TRUE(frame->getFlag());
        EXPECT_GT(frame->getTimestamp(), last);
        last = frame->getTimestamp();
    }
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 200), kx::ErrorCode::Timeout);
}

TEST_F(KxTest, DroppedFramesLeaveAGapInTime)
{
    addDevice();
    auto camera = connect();
    const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, depth, 10000), kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    while (camera->getFrame(kx::Stream::Depth, frame, 0) == kx::ErrorCode::Ok) {
    }
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 1000), kx::ErrorCode::Ok);
    double last = frame->getTimestamp();
    kx::sim::injectFailure(kSerial, kx::sim::Failure::DroppedFrames, 3);
    // A frame already on its way may still come; then the three lost ones
    // show as one gap.
    double widest = 0.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
        widest = std::max(widest, frame->getTimestamp() - last);
        last = frame->getTimestamp();
    }
    const double period = 1000.0 / depth.frameRate;
    EXPECT_GT(widest, 3.5 * period);
}

TEST_F(KxTest, FrameBytesChangeOnlyInsideTheFrame)
{
    addDevice();
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, streamOf(camera, kx::Stream::Depth, kx::Format::Depth), 10000),
              kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
    const std::uint8_t zeros[8] = {};
    const std::int32_t size = frame->getDataSize();
    EXPECT_EQ(frame->writeData(size - 8, zeros, 8), kx::ErrorCode::Ok);
    EXPECT_EQ(frame->writeData(size - 7, zeros, 8), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(frame->writeData(-1, zeros, 1), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(frame->writeData(0, nullptr, 1), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(frame->getPlaneData(3), nullptr);
    EXPECT_NE(frame->getInformation(), nullptr);
}

// A description may name a mesh file to look at instead of the built-in
// object: a box in front of the path's target shows up in the depth frames.
TEST_F(KxTest, SceneFromAMeshFileIsRendered)
{
    nltest::TempDir dir;
    const std::string stl = dir.fileStd("box.stl");
    {
        // A closed box of 200 mm around the origin, as ASCII STL.
        const double h = 100.0;
        const double c[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
        const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        std::string text = "solid box\n";
        for (const auto& t : f) {
            text += " facet normal 0 0 0\n  outer loop\n";
            for (int k : t) {
                text += "   vertex " + std::to_string(c[k][0]) + " " + std::to_string(c[k][1]) + " " +
                        std::to_string(c[k][2]) + "\n";
            }
            text += "  endloop\n endfacet\n";
        }
        text += "endsolid box\n";
        ASSERT_TRUE(nltest::writeAll(QString::fromStdString(stl), QByteArray::fromStdString(text)));
    }
    kxtest::DeviceText device;
    device.scene = "{\"mesh\": \"" + stl + "\"}";
    addDevice(device);
    auto camera = connect();
    const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, depth, 10000), kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 5000), kx::ErrorCode::Ok);
    const auto* d = reinterpret_cast<const std::uint16_t*>(frame->getData());
    int hits = 0;
    for (int i = 0; i < depth.width * depth.height; ++i) {
        hits += d[i] != 0 ? 1 : 0;
    }
    EXPECT_GT(hits, depth.width * depth.height / 20);
}

// A simulated turntable in the same process turns the scene's plate: the
// scanner then sees the object turned about the plate's axis by the plate's
// angle at each frame's moment (a step turn at an even speed over its time,
// turning without end), and the ground-truth pose is the one relative to the
// turned scene. Without a turntable holding the plate nothing turns.
TEST_F(KxTest, FramesSeeTheSceneAsTheTurntablePlateTurnsIt)
{
    DeviceText text;
    text.noise = 0.1;
    kx::detail::DeviceDescription description;
    std::string why;
    ASSERT_TRUE(kx::detail::DeviceDescription::parse(text.text(), "", description, why)) << why;
    const auto epoch = sim::ScenePlate::Clock::now();
    const auto at = [&](double seconds) {
        return epoch + std::chrono::duration_cast<sim::ScenePlate::Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const std::shared_ptr<kx::detail::FrameRenderer> renderer = kx::detail::FrameRenderer::create(description, why, epoch);
    ASSERT_TRUE(renderer) << why;
    const sim::CameraRig rig = kx::detail::FrameRenderer::rigOf(description);
    const kx::StreamInfo depth = description.depthStreams.front();
    kx::detail::FrameRenderer::Exposure exposure;
    exposure.depthScale = rig.depthScale;
    const auto render = [&](double ms) {
        auto frame = std::make_shared<kx::detail::SimFrame>(kx::Format::Depth, depth.width, depth.height, ms, false);
        renderer->renderDepth(*frame, exposure, ms, false);
        return frame;
    };
    // The share of the object's pixels in a frame (above the plate where
    // `seen` puts them) that lie on the scene's surface (within 1 mm) when
    // placed by `placed`: the round plate looks the same at any angle.
    const auto onSurface = [&](const kx::IFrame& frame, const DIZ::Matrix4x4& seen, const DIZ::Matrix4x4& placed) {
        const auto* values = reinterpret_cast<const std::uint16_t*>(frame.getData());
        int object = 0, on = 0;
        for (int v = 2; v < depth.height; v += 5) {
            for (int u = 3; u < depth.width; u += 7) {
                const std::uint16_t raw = values[v * depth.width + u];
                if (raw == 0) {
                    continue;
                }
                const DIZ::Vector3 p = rig.depth.unproject(u, v, raw * rig.depthScale);
                if (seen.TransformPoint(p).z < 20.0) {
                    continue;
                }
                on += distanceToMesh(renderer->scene()->mesh(), placed.TransformPoint(p)) < 1.0 ? 1 : 0;
                ++object;
            }
        }
        EXPECT_GE(object, 20);
        return double(on) / std::max(1, object);
    };
    const double times[] = {1.0, 2.5, 3.5, 5.0};
    std::vector<DIZ::Matrix4x4> still;
    for (double t : times) {
        still.push_back(renderer->poseAt(t * 1000.0));
    }
    const auto before = render(3500.0);

    int turntable = 0;  // the holder's token
    sim::ScenePlate::hold(&turntable, 0.0, epoch);
    // -90 degrees from 2 s to 3 s; from 4 s on +30 degrees a second.
    sim::ScenePlate::turnBy(&turntable, -90.0, at(2.0), std::chrono::seconds(1));
    sim::ScenePlate::turnAt(&turntable, 30.0, at(4.0));
    // Another holder's commands do not move the plate.
    int other = 0;
    sim::ScenePlate::turnBy(&other, 45.0, at(0.0), std::chrono::seconds(0));
    const double angles[] = {0.0, -45.0, -90.0, -60.0};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(times[i]);
        // The view turned back about the plate's (vertical) axis.
        const double a = -angles[i] * 3.14159265358979323846 / 180.0;
        DIZ::Matrix4x4 back = DIZ::Matrix4x4::Identity();
        back(0, 0) = std::cos(a);
        back(0, 1) = -std::sin(a);
        back(1, 0) = std::sin(a);
        back(1, 1) = std::cos(a);
        const DIZ::Matrix4x4 expected = back * still[i];
        const DIZ::Matrix4x4 pose = renderer->poseAt(times[i] * 1000.0);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(pose(r, c), expected(r, c), 1e-6) << r << "," << c;
            }
        }
    }
    // The frame at 3.5 s shows the scene a quarter turn on: it lies on the
    // surface where the turned pose puts it, not where the still one would.
    const auto turned = render(3500.0);
    const DIZ::Matrix4x4 quarter = renderer->poseAt(3500.0);
    EXPECT_GT(onSurface(*turned, quarter, quarter), 0.95);
    EXPECT_LT(onSurface(*turned, quarter, still[2]), 0.5);
    EXPECT_GT(onSurface(*before, still[2], still[2]), 0.95);

    // Let go: the scene stands still again.
    sim::ScenePlate::release(&turntable);
    const DIZ::Matrix4x4 released = renderer->poseAt(3500.0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(released(r, c), still[2](r, c), 1e-9);
        }
    }
}
