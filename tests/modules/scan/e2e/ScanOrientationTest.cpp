// A scan of the simulated scene, seen as the 3-D view shows it: the view
// turns the scan's model by a quarter turn about x (a model point (x, y, z)
// is drawn at (x, -z, y)) into its world with z up. There the object stands
// on its plate and the capture positions (the frames' camera poses, drawn as
// pyramids) lie above the plate, on the side the scanner looked from. The
// view's eye looks along +y: it must see what the scanner saw, front faces
// towards it and right on the right, in the preview, while scanning and in
// the fused result.

#include "ScanChain.h"

#include "CameraStreamParam.h"
#include "Manager.h"
#include "Processor.h"
#include "Scan.h"
#include "ScanObserverBase.h"
#include "ScanRenderData.h"

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "Vector3.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

DIZ::Vector3 inViewWorld(const DIZ::Vector3& model)
{
    return DIZ::Vector3(model.x, -model.z, model.y);
}

struct Plane
{
    DIZ::Vector3 normal;  // unit
    double offset = 0.0;  // normal . p = offset on the plane
    double distance(const DIZ::Vector3& p) const { return normal.Dot(p) - offset; }
};

// The plane that most points lie on (within tolerance mm): the plate, the
// only large flat part of the scene. Random triples from a fixed sequence.
Plane dominantPlane(const std::vector<DIZ::Vector3>& points, double tolerance)
{
    Plane best;
    std::size_t bestCount = 0;
    std::uint64_t state = 12345;
    auto next = [&state, &points] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % points.size());
    };
    for (int trial = 0; trial < 400; ++trial) {
        const DIZ::Vector3 a = points[next()], b = points[next()], c = points[next()];
        DIZ::Vector3 n = (b - a).Cross(c - a);
        if (n.Normalize() < 1e-6) {
            continue;
        }
        Plane plane{n, n.Dot(a)};
        std::size_t count = 0;
        for (const DIZ::Vector3& p : points) {
            count += std::fabs(plane.distance(p)) < tolerance ? 1 : 0;
        }
        if (count > bestCount) {
            bestCount = count;
            best = plane;
        }
    }
    return best;
}

// Depth frames and the laser path's point frames of the series the program
// is made for come out in the same axes, with the rotation switch off and on.
TEST(ScanAxes, DepthFramesTurnLikeTheLaserFramesOfTheirSeries)
{
    const bool saved = nl::Processor::globalRotationSwitch();
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "rotation switch on" : "rotation switch off");
        nl::Processor::setGlobalRotationSwitch(on);
        const int rotation = nl::Processor::sensorRotateForScanner("TST20240100010L11", true);
        EXPECT_EQ(AS::CameraStreamParam::CalcSensorRotateMatrix(rotation), nl::Processor::deviceAxisMatrix(on));
    }
    nl::Processor::setGlobalRotationSwitch(saved);
}

// The last cloud with points at each position of the registration updates
// (the fused preview, the fragment's preview, the last frame).
class LiveClouds : public nl::ScanObserverBase
{
public:
    void onRenderData(const nl::ScanRenderData& data) override
    {
        if (data.kind != 3) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (data.regErrorCode == 0 && data.pose(3, 3) == 1.0) {
            m_pose = data.pose;
        }
        for (std::size_t i = 0; i < data.pointClouds.size() && i < 3; ++i) {
            if (data.pointClouds[i] && data.pointClouds[i]->GetPointCount() > 0) {
                m_clouds[i] = std::make_shared<DIZ::PointCloud>(*data.pointClouds[i]);
            }
        }
    }
    std::shared_ptr<DIZ::PointCloud> at(std::size_t position)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clouds[position];
    }
    // The pose of the last frame registered, as sent.
    DIZ::Matrix4x4 pose()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pose;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<DIZ::PointCloud> m_clouds[3];
    DIZ::Matrix4x4 m_pose = DIZ::Matrix4x4(0.0);
};

class ScanOrientation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AS::SLAM::Manager::SetConfigFolder(NALOSCAN_DATA_DIR "/slam");
        // The series the program is made for (model code 0L1): its sensor
        // sits upside down in the scanner.
        e2e::ScannerConfig config;
        config.serial = "TST20240100010L11";
        std::string why;
        ASSERT_TRUE(m_scanner.open(config, m_devices.pathStd(), m_params.pathStd(), why)) << why;
        ASSERT_TRUE(e2e::createScanProject(m_projectDir.pathStd(), "scan 1", m_project, why)) << why;
    }
    void TearDown() override
    {
        m_feeder.stop();
        m_scanner.close();
    }

    nltest::TempDir m_devices;
    nltest::TempDir m_params;
    nltest::TempDir m_projectDir;
    nltest::TempDir m_wideDevices;
    nltest::TempDir m_wideParams;
    e2e::SimScanner m_scanner;
    e2e::FrameFeeder m_feeder;
    e2e::NoticeLog m_log;
    e2e::ScanProject m_project;
};

TEST_F(ScanOrientation, ObjectStandsOnItsPlateWithTheCapturePositionsAbove)
{
    std::shared_ptr<nl::IScan> scan = nl::createScan();
    auto live = std::make_shared<LiveClouds>();
    scan->addObserver(live);
    ASSERT_EQ(scan->initScan(e2e::deviceProperties(m_scanner, false), m_log.callback()), 0);
    ASSERT_EQ(scan->readyScan(m_project.dataFolder, e2e::scanParameters(m_scanner, m_project, false)), 0);
    scan->startScan();
    // The engine skips frames while it is busy: enough of them for a few
    // poses on a loaded machine.
    m_feeder.start(m_scanner.manager(), 100,
                   [&scan](nl::FramePtr depth, nl::FramePtr colour) { scan->inputFrame(depth, colour); });
    ASSERT_TRUE(m_feeder.wait(60000)) << "the device layer delivered " << m_feeder.delivered();
    m_feeder.stop();
    scan->stopScan();

    std::vector<DIZ::Vector3> cameras;
    std::vector<DIZ::Matrix4x4> poses;
    for (const auto& entry : scan->getValidFrames()) {
        DIZ::Matrix4x4 pose;
        if (scan->getFramePose(entry.second, pose)) {
            cameras.push_back(inViewWorld(pose.GetTranslation()));
            poses.push_back(pose);
        }
    }
    ASSERT_GE(cameras.size(), 3u) << "frames registered";
    // The fused cloud, at the coarsest pitch (quick in the sanitizer build).
    m_log.mark();
    ASSERT_EQ(scan->startFuse(2.0, 0), 0);
    const e2e::JobOutcome fused =
        e2e::pollJob(*scan, [&scan] { return scan->getFuseProgress(false); }, m_log, 120000);
    ASSERT_TRUE(fused.reached100 && !fused.failureNotice) << "progress " << fused.lastProgress;
    const std::shared_ptr<DIZ::PointCloud> cloud = scan->getFinalPointCloud();
    ASSERT_TRUE(cloud);
    std::vector<DIZ::Vector3> points;
    const int step = std::max(1, cloud->GetPointCount() / 4000);
    for (int i = 0; i < cloud->GetPointCount(); i += step) {
        points.push_back(inViewWorld(cloud->GetPointCoord(i)));
    }
    ASSERT_GE(points.size(), 500u);

    // The plate's plane, its normal turned to the view's up.
    Plane plate = dominantPlane(points, 2.0);
    if (plate.normal.z < 0.0) {
        plate.normal = plate.normal * -1.0;
        plate.offset = -plate.offset;
    }
    // The scanner looks down on the plate at 23 to 47 degrees: the plate
    // lies tilted in the first frame's axes, well away from upright.
    EXPECT_GT(plate.normal.z, 0.5) << "the plate stands on its edge in the view";

    int above = 0;
    int below = 0;
    for (const DIZ::Vector3& p : points) {
        const double d = plate.distance(p);
        above += d > 10.0 ? 1 : 0;
        below += d < -10.0 ? 1 : 0;
    }
    EXPECT_GT(above, 100) << "no object above the plate";
    EXPECT_GT(above, 9 * below) << above << " points above the plate, " << below << " below";
    // The scanner circles 380 to 460 mm from a point 60 mm above the plate.
    const DIZ::Vector3* lowest = &cameras.front();
    for (const DIZ::Vector3& c : cameras) {
        lowest = plate.distance(c) < plate.distance(*lowest) ? &c : lowest;
    }
    EXPECT_GT(plate.distance(*lowest), 100.0) << "the capture position at (" << lowest->x << ", " << lowest->y
                                              << ", " << lowest->z << ") is not above the plate";

    // The view's eye looks along +y: it stands where the scanner stood and
    // sees what the camera views showed, right on the right. This series'
    // camera views show the sensor's image turned by a half turn, so their
    // right is the sensor's -x.
    int towardsEye = 0;
    int mirrored = 0;
    for (const DIZ::Matrix4x4& pose : poses) {
        towardsEye += inViewWorld(pose.TransformVector(DIZ::Vector3(0, 0, 1))).y < 0.3 ? 1 : 0;
        mirrored += inViewWorld(pose.TransformVector(DIZ::Vector3(-1, 0, 0))).x < 0.7 ? 1 : 0;
    }
    EXPECT_EQ(towardsEye, 0) << "of " << poses.size() << " capture positions, scanner looking at the eye";
    EXPECT_EQ(mirrored, 0) << "of " << poses.size() << " capture positions, left and right swapped";
    // Front faces towards the eye: the plate's normals point to the
    // capture positions and so against the view direction.
    ASSERT_TRUE(cloud->HasNormal());
    DIZ::Vector3 eye;
    for (const DIZ::Vector3& c : cameras) {
        eye = eye + c / double(cameras.size());
    }
    int plateCount = 0;
    int facingScanner = 0;
    int facingEye = 0;
    for (int i = 0; i < cloud->GetPointCount(); i += step) {
        const DIZ::Vector3 p = inViewWorld(cloud->GetPointCoord(i));
        if (std::fabs(plate.distance(p)) > 1.0) {
            continue;
        }
        const DIZ::Vector3 n = inViewWorld(cloud->GetPointNormal(i));
        ++plateCount;
        facingScanner += n.Dot(eye - p) > 0.0 ? 1 : 0;
        facingEye += n.y < 0.0 ? 1 : 0;
    }
    ASSERT_GT(plateCount, 100);
    EXPECT_GT(facingScanner, 9 * plateCount / 10) << facingScanner << " of " << plateCount;
    EXPECT_GT(facingEye, 9 * plateCount / 10) << facingEye << " of " << plateCount << " plate points face the eye";
    // So do the clouds shown while scanning.
    const char* const liveNames[] = {"fused preview", "fragment preview", "last frame"};
    for (std::size_t position = 0; position < 3; ++position) {
        SCOPED_TRACE(liveNames[position]);
        const std::shared_ptr<DIZ::PointCloud> shown = live->at(position);
        if (!shown && position == 0) {
            continue;  // sent once a fragment ends, which a short scan may not see
        }
        ASSERT_TRUE(shown) << "never shown";
        ASSERT_TRUE(shown->HasNormal()) << shown->GetPointCount() << " points without normals";
        int onPlate = 0;
        int facing = 0;
        for (int i = 0; i < shown->GetPointCount(); ++i) {
            const DIZ::Vector3 p = inViewWorld(shown->GetPointCoord(i));
            if (!shown->IsPointValid(i) || std::fabs(plate.distance(p)) > 1.5) {
                continue;
            }
            ++onPlate;
            facing += inViewWorld(shown->GetPointNormal(i)).y < 0.0 ? 1 : 0;
        }
        ASSERT_GT(onPlate, 100);
        EXPECT_GT(facing, 9 * onPlate / 10) << facing << " of " << onPlate << " plate points face the eye";
    }
    // A view that follows the scanner shows the scan in the frame of the
    // pose sent with it: from the scanner's side as well.
    const DIZ::Matrix4x4 sent = live->pose();
    ASSERT_EQ(sent(3, 3), 1.0) << "no pose sent";
    const DIZ::Matrix4x4 follow = sent.AffineInverse();
    int plateSeen = 0;
    int plateFacing = 0;
    for (int i = 0; i < cloud->GetPointCount(); i += step) {
        if (std::fabs(plate.distance(inViewWorld(cloud->GetPointCoord(i)))) > 1.0) {
            continue;
        }
        ++plateSeen;
        plateFacing += inViewWorld(follow.TransformVector(cloud->GetPointNormal(i))).y < 0.0 ? 1 : 0;
    }
    EXPECT_GT(plateFacing, 9 * plateSeen / 10) << plateFacing << " of " << plateSeen
                                               << " plate points face the following view's eye";
    scan->exitScan();
}

// The full-field preview before a scan, with markers: the frame's cloud and
// the markers found in its infrared pair share the frame's axes, the
// scanner's eye at the origin looking along the view's +y (the 3-D view
// shows them from the front), and the markers lie on the plate (within the
// stereo depth error at half a metre), not on the object standing on it.
class PreviewRecords : public nl::ScanObserverBase
{
public:
    void onRenderData(const nl::ScanRenderData& data) override
    {
        if (data.kind != 1 || data.pointClouds.empty() || !data.pointClouds[0] ||
            data.pointClouds[0]->GetPointCount() == 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_previews;
        m_mostMarkers = std::max(m_mostMarkers, data.frameMarkerPoints.size());
        if (data.frameMarkerPoints.size() < 4) {
            return;
        }
        m_cloud = data.pointClouds[0];
        m_markers = data.frameMarkerPoints;
        m_normals = data.frameMarkerNormals;
    }
    bool take(std::shared_ptr<DIZ::PointCloud>& cloud, std::vector<DIZ::Vector3>& markers,
              std::vector<DIZ::Vector3>& normals)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cloud = m_cloud;
        markers = m_markers;
        normals = m_normals;
        return cloud != nullptr;
    }
    std::string counts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::to_string(m_previews) + " previews, at most " + std::to_string(m_mostMarkers) + " markers";
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<DIZ::PointCloud> m_cloud;
    std::vector<DIZ::Vector3> m_markers;
    std::vector<DIZ::Vector3> m_normals;
    int m_previews = 0;
    std::size_t m_mostMarkers = 0;
};

TEST_F(ScanOrientation, PreviewShowsItsFrontWithTheMarkersOnThePlate)
{
    // Markers need more pixels than the default frames give them.
    m_scanner.close();
    e2e::ScannerConfig config;
    config.serial = "TST20240100010L11";
    config.width = 640;
    config.height = 400;
    std::string why;
    ASSERT_TRUE(m_scanner.open(config, m_wideDevices.pathStd(), m_wideParams.pathStd(), why)) << why;

    std::shared_ptr<nl::IScan> scan = nl::createScan();
    auto records = std::make_shared<PreviewRecords>();
    scan->addObserver(records);
    e2e::ParamMap properties = e2e::deviceProperties(m_scanner, false);
    properties["scan_mode"] = "1";
    ASSERT_EQ(scan->initScan(properties, m_log.callback()), 0);
    m_feeder.start(m_scanner.manager(), 20,
                   [&scan](nl::FramePtr depth, nl::FramePtr colour) { scan->inputFrame(depth, colour); });
    ASSERT_TRUE(m_feeder.wait(60000)) << "the device layer delivered " << m_feeder.delivered();
    m_feeder.stop();

    std::shared_ptr<DIZ::PointCloud> cloud;
    std::vector<DIZ::Vector3> markers;
    std::vector<DIZ::Vector3> markerNormals;
    ASSERT_TRUE(records->take(cloud, markers, markerNormals)) << records->counts();
    std::vector<DIZ::Vector3> points;
    int ahead = 0;
    int facing = 0;
    for (int i = 0; i < cloud->GetPointCount(); ++i) {
        if (!cloud->IsPointValid(i)) {
            continue;
        }
        const DIZ::Vector3 p = inViewWorld(cloud->GetPointCoord(i));
        points.push_back(p);
        ahead += p.y > 0.0 ? 1 : 0;
        facing += cloud->HasNormal() && inViewWorld(cloud->GetPointNormal(i)).y < 0.0 ? 1 : 0;
    }
    ASSERT_GE(points.size(), 200u);
    const int count = static_cast<int>(points.size());
    EXPECT_EQ(ahead, count) << "points behind the eye";
    EXPECT_GT(facing, 9 * count / 10) << facing << " of " << count << " points face the eye";

    // A stray stereo match may place a marker anywhere; the others lie on
    // the plate, facing the eye.
    const Plane plate = dominantPlane(points, 2.0);
    std::size_t onPlate = 0;
    std::string off;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const DIZ::Vector3 m = inViewWorld(markers[i]);
        const DIZ::Vector3 n = inViewWorld(markerNormals[i]);
        if (std::fabs(plate.distance(m)) < 8.0 && std::fabs(plate.normal.Dot(n)) > 0.8 && n.y < 0.0) {
            ++onPlate;
        } else {
            off += " (" + std::to_string(m.x) + ", " + std::to_string(m.y) + ", " + std::to_string(m.z) + ")";
        }
    }
    EXPECT_GE(4 * onPlate, 3 * markers.size()) << onPlate << " of " << markers.size() << " markers on the plate;"
                                               << " off it:" << off;
    scan->exitScan();
}

} // namespace
