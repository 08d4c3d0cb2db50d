/*
 * Produces a project with two recorded orbit scans and two fused laser scans, together with the
 * true poses that an alignment should find. The slow part, generate(), fills a template folder
 * beside the program and marks it finished with done.txt; makeAlignProject() then copies that
 * template into the caller's folder and describes the copy in a JSON summary. The poses travel
 * through poses.json from the generating step to the summary. Failures are reported by returning
 * false with the reason in why.
 */
#include "AlignProject.h"

#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "ScanToScene.h"
#include "SimFrameSource.h"
#include "SyntheticScanRecorder.h"

#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"

#include "IScan.h"
#include "SyntheticScan.h"

#include "GlobalFusion.h"
#include "ModelParser.h"

#include "Matrix4x4.h"
#include "PointCloud.h"


#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace alignproject {
namespace {

// Raise when the generated content changes: old templates are then ignored.
constexpr const char* kVersion = "v2";
// generate() hands this rate to orbitOptions() but does not set it on the recipe, so it has to
// agree with the rate recordScan() uses, or the rebuilt frames would not match the recorded ones.
// 40 frames at 25 a second make 1.6 s.
constexpr double kFrameRate = 25.0;
constexpr int kFrames = 40;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The orbits' azimuths at the first frame (degrees); each sweeps about 32
// degrees, so the two share most of what they see.
constexpr double kStartAngles[2] = {0.0, 20.0};
const char* const kNames[2] = {"Scan 1", "Scan 2"};

// The laser scans: the scanner's crossed lines over the object on its
// marker plate, in two passes, each fused at the laser scans' point pitch in
// the frame its tracking started in (the second's far from the first's).
const char* const kLaserNames[2] = {"Laser 1", "Laser 2"};
constexpr int kLaserWidth = 800;
constexpr int kLaserHeight = 600;
constexpr int kLaserFrames = 50;
constexpr double kLaserFrameRate = 10.0;
// Used both for the fusion and for the PointPitch property, so the stored value matches the cloud.
constexpr float kLaserPitch = 0.5f;
constexpr double kPi = 3.14159265358979323846;

struct LaserOrbit
{
    double startAngle;
    double elevation;
    std::uint64_t seed;
};
// Start angle, elevation and seed. The passes differ in all three, so the second is not a repeat
// of the first.
constexpr LaserOrbit kLaserPasses[2] = {{0.0, 35.0, 11}, {70.0, 50.0, 12}};

// Scene to each laser scan's own frame.
DIZ::Matrix4x4 laserSceneToScan(int i)
{
    if (i == 0) {
        return DIZ::Matrix4x4();
    }
    // The angle is converted to radians, 47 degrees being about 0.82. The translation is set
    // afterwards and moves the origin by about 466 units, so an alignment cannot succeed by
    // leaving the second scan where it is.
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Rotation(DIZ::Vector3(0.3, -0.2, 1.0), 47.0 * kPi / 180.0);
    m.SetTranslation(DIZ::Vector3(-85.0, 240.0, -390.0));
    return m;
}

// A laser scan's sub-project as the scan workflow leaves it fused (step 2):
// its fused cloud, the same cloud as its preview, and the properties of a
// cross-line scan aligned by markers.
bool writeLaserScan(nl::NaloProject& project, nl::ScanSubProject& sub, int i, std::string& why)
{
    fusetest::LaserPass pass;
    pass.startAngle = kLaserPasses[i].startAngle;
    pass.elevation = kLaserPasses[i].elevation;
    pass.seed = kLaserPasses[i].seed;
    pass.sceneToScan = laserSceneToScan(i);
    pass.width = kLaserWidth;
    pass.height = kLaserHeight;
    pass.frames = kLaserFrames;
    pass.frameRate = kLaserFrameRate;
    // hardware_concurrency() may return 0 when the number is unknown; the lower bound of 2 covers
    // that.
    pass.threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    fusetest::LaserPassFrames frames(pass);
    AS::SLAM::GlobalFusion::Settings settings;
    settings.pitch = kLaserPitch;
    settings.colour = false;
    AS::SLAM::GlobalFusion fusion(settings);
    DIZ::PointCloud cloud;
    // A run that succeeds without a single point is refused as well, since an empty cloud would be
    // of no use for aligning.
    if (!fusion.run(frames, cloud) || cloud.GetPointCount() == 0) {
        why = std::string(kLaserNames[i]) + ": the fusion failed: " + fusion.lastError();
        return false;
    }
    const std::string folder = sub.directory();
    // With an error code passed in, create_directories() does not throw; a folder that could not
    // be made shows up as a failed export below.
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const char* file : {"fuse.ply", "raw_preview.ply"}) {
        if (!AS::ModelParser::ExportPointCloud2Ply(&cloud, folder + "/" + file, false, true, "")) {
            why = std::string(kLaserNames[i]) + ": cannot write " + file;
            return false;
        }
    }
    scanfixture::setScannerProperties(sub, scanfixture::number(frames.depthScale()), kLaserWidth, kLaserHeight,
                                      panelproject::kDefaultSerial, false);
    sub.setProperty(nl::PropertyId::ScanMode, "1");
    sub.setProperty(nl::PropertyId::ScanPattern, "1");
    sub.setScanStep(2);
    sub.setProperty(nl::PropertyId::SourceType, "1");
    // The frame count, the file name and the point count have to describe what was really fused
    // and exported, so they are taken from the same constants and from the cloud itself.
    sub.setProperty(nl::PropertyId::VfCount, std::to_string(kLaserFrames));
    sub.setProperty(nl::PropertyId::FuseFile, "fuse.ply");
    sub.setProperty(nl::PropertyId::PointCount, std::to_string(cloud.GetPointCount()));
    sub.setProperty(nl::PropertyId::PointPitch, scanfixture::number(kLaserPitch));
    // Saved here, after the properties are set, so that they are part of the project on disk that
    // is later copied.
    const int code = project.save();
    if (code != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    return true;
}

// Writes the numbers in the order ToVector() returns them; whoever reads poses.json has to use the
// same order.
QJsonArray valuesOf(const DIZ::Matrix4x4& m)
{
    QJsonArray out;
    for (double v : m.ToVector()) {
        out.append(v);
    }
    return out;
}

// The steps depend on each other: the project and its four sub-projects come first, then the
// recordings, which yield the scene poses, then the laser clouds, and last the files that describe
// the result. Any early return leaves done.txt unwritten, so an unfinished folder does not pass as
// a template.
bool generate(const std::string& folder, std::string& why)
{
    scanfixture::configureEngine();
    std::error_code ec;
    const std::string projectFolder = folder + "/project";
    fs::create_directories(projectFolder, ec);
    std::shared_ptr<nl::NaloProject> project;
    int code = nl::NaloProject::create(projectFolder, kProjectName, project);
    if (code != 0 || !project) {
        why = "NaloProject::create failed: " + std::to_string(code);
        return false;
    }
    std::shared_ptr<nl::ScanSubProject> subs[2];
    std::shared_ptr<nl::ScanSubProject> lasers[2];
    for (int i = 0; i < 4; ++i) {
        // Indexes 0 and 1 are the recorded scans, 2 and 3 the laser scans: i = 3 gives lasers[1]
        // and the name "Laser 2".
        std::shared_ptr<nl::ScanSubProject>& sub = i < 2 ? subs[i] : lasers[i - 2];
        code = project->createScanSubProject(i < 2 ? kNames[i] : kLaserNames[i - 2], nullptr, sub);
        if (code != 0 || !sub) {
            why = "createScanSubProject failed: " + std::to_string(code);
            return false;
        }
    }
    if ((code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }
    DIZ::Matrix4x4 toScene[2];
    for (int i = 0; i < 2; ++i) {
        panelproject::ScanRecipe recipe;
        recipe.frames = kFrames;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.startAngle = kStartAngles[i];
        recipe.textured = true;
        recipe.colour = true;
        // recordScan builds its synthetic scan from the recipe; the same
        // options give the same frames for finding the first one again.
        sim::SyntheticScan::Options options =
            scanfixture::orbitOptions(recipe.width, recipe.height, recipe.frames, kFrameRate);
        // Has to equal the recipe's start angle; otherwise the rebuilt scan would show the object
        // from another side and the pose would be wrong.
        options.orbit.startAngle = kStartAngles[i];
        if (!panelproject::recordScan(*project, *subs[i], recipe, folder + "/camera", why)) {
            why = std::string(kNames[i]) + ": " + why;
            return false;
        }
        sim::SyntheticScan synthetic(options);
        synthetic.setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
        // Yields the transform from the scan's own frame to the scene by comparing the recording
        // with the rebuilt synthetic scan.
        if (!scanfixture::scanToScene(subs[i]->directory(), synthetic, kFrames, toScene[i], why)) {
            why = std::string(kNames[i]) + ": " + why;
            return false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!writeLaserScan(*project, *lasers[i], i, why)) {
            return false;
        }
    }
    // Both truths carry the second scan into the first one's frame, by way of the scene. The
    // inverse sits on different sides because toScene maps scan to scene, while laserSceneToScan()
    // maps scene to scan.
    const QJsonObject poses{{QStringLiteral("truth"), valuesOf(toScene[0].AffineInverse() * toScene[1])},
                            {QStringLiteral("scan1_to_scene"), valuesOf(toScene[0])},
                            {QStringLiteral("scan2_to_scene"), valuesOf(toScene[1])},
                            {QStringLiteral("laser_truth"),
                             valuesOf(laserSceneToScan(0) * laserSceneToScan(1).AffineInverse())}};
    // The unnamed stream is closed at the end of this statement, so the poses are written out
    // before the marker file is opened.
    std::ofstream(folder + "/poses.json") << QJsonDocument(poses).toJson().toStdString();
    // Written last, because the existence of this file is what makes the template count as
    // complete.
    std::ofstream done(folder + "/done.txt");
    done << kVersion << "\n";
    return static_cast<bool>(done);
}

} // namespace

// The version is part of the folder name, so raising it leads to a new, still empty folder. The
// readiness check looks only for done.txt and does not read the version inside.
std::string templateFolder()
{
    return scanfixture::programFolder() + "/alignproject-" + kVersion;
}

bool makeAlignProject(const std::string& folder, panelproject::PanelProject& out, std::string& why)
{
    // Clears what an earlier call left in out, so a failure does not leave an old summary behind.
    out = panelproject::PanelProject();
    // Repeated here although generate() does it too, because generate() is not needed when the
    // template already exists.
    scanfixture::configureEngine();
    if (!scanfixture::ensureTemplate(
            templateFolder(), [](const std::string& f) { return fs::exists(f + "/done.txt"); }, generate,
            "alignproject", why)) {
        return false;
    }
    std::shared_ptr<nl::NaloProject> project;
    // Callers work on their own copy, so changes they make do not reach the template that later
    // calls start from.
    if (!scanfixture::copyTemplateProject(templateFolder(), folder, kProjectName, project, out.rootFile, why)) {
        return false;
    }
    QFile posesFile(QString::fromStdString(templateFolder() + "/poses.json"));
    if (!posesFile.open(QIODevice::ReadOnly)) {
        why = "the template holds no poses";
        return false;
    }
    // The poses object itself becomes the summary, so "truth" and the other matrices stand at the
    // top level beside "project", "devices" and "nodes".
    QJsonObject summary = QJsonDocument::fromJson(posesFile.readAll()).object();
    QJsonArray nodes;
    for (const auto& child : project->children()) {
        std::string points;
        child->getProperty(nl::PropertyId::PointCount, points);
        QJsonObject node{{QStringLiteral("name"), QString::fromStdString(child->name())},
                         {QStringLiteral("guid"), QString::fromStdString(child->guid())},
                         {QStringLiteral("points"), QString::fromStdString(points)}};
        // Only scan sub-projects have a data directory; for other children the "folder" key is
        // left out.
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
            node[QStringLiteral("folder")] = QString::fromStdString(scan->directory());
        }
        nodes.append(node);
    }
    summary[QStringLiteral("project")] = QString::fromStdString(out.rootFile);
    summary[QStringLiteral("devices")] = QString();
    summary[QStringLiteral("nodes")] = nodes;
    out.summary = QJsonDocument(summary).toJson(QJsonDocument::Compact).toStdString();
    // Closed only now, because the loop above reads names, properties and folders from the open
    // project.
    project->close(false);
    return true;
}

} // namespace alignproject
