#include "AlignProject.h"

#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "ScanToScene.h"
#include "SyntheticScanRecorder.h"

#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"

#include "IScan.h"
#include "SyntheticScan.h"


#include "Matrix4x4.h"


#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace alignproject {
namespace {

// Raise when the generated content changes: old templates are then ignored.
constexpr const char* kVersion = "v1";
constexpr double kFrameRate = 25.0;
constexpr int kFrames = 40;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The orbits' azimuths at the first frame (degrees); each sweeps about 32
// degrees, so the two share most of what they see.
constexpr double kStartAngles[2] = {0.0, 20.0};
const char* const kNames[2] = {"Scan 1", "Scan 2"};

QJsonArray valuesOf(const DIZ::Matrix4x4& m)
{
    QJsonArray out;
    for (double v : m.ToVector()) {
        out.append(v);
    }
    return out;
}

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
    for (int i = 0; i < 2; ++i) {
        code = project->createScanSubProject(kNames[i], nullptr, subs[i]);
        if (code != 0 || !subs[i]) {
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
        options.orbit.startAngle = kStartAngles[i];
        if (!panelproject::recordScan(*project, *subs[i], recipe, folder + "/camera", why)) {
            why = std::string(kNames[i]) + ": " + why;
            return false;
        }
        sim::SyntheticScan synthetic(options);
        synthetic.setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
        if (!scanfixture::scanToScene(subs[i]->directory(), synthetic, kFrames, toScene[i], why)) {
            why = std::string(kNames[i]) + ": " + why;
            return false;
        }
    }
    const QJsonObject poses{{QStringLiteral("truth"), valuesOf(toScene[0].AffineInverse() * toScene[1])},
                            {QStringLiteral("scan1_to_scene"), valuesOf(toScene[0])},
                            {QStringLiteral("scan2_to_scene"), valuesOf(toScene[1])}};
    std::ofstream(folder + "/poses.json") << QJsonDocument(poses).toJson().toStdString();
    std::ofstream done(folder + "/done.txt");
    done << kVersion << "\n";
    return static_cast<bool>(done);
}

} // namespace

std::string templateFolder()
{
    return scanfixture::programFolder() + "/alignproject-" + kVersion;
}

bool makeAlignProject(const std::string& folder, panelproject::PanelProject& out, std::string& why)
{
    out = panelproject::PanelProject();
    scanfixture::configureEngine();
    if (!scanfixture::ensureTemplate(
            templateFolder(), [](const std::string& f) { return fs::exists(f + "/done.txt"); }, generate,
            "alignproject", why)) {
        return false;
    }
    std::shared_ptr<nl::NaloProject> project;
    if (!scanfixture::copyTemplateProject(templateFolder(), folder, kProjectName, project, out.rootFile, why)) {
        return false;
    }
    QFile posesFile(QString::fromStdString(templateFolder() + "/poses.json"));
    if (!posesFile.open(QIODevice::ReadOnly)) {
        why = "the template holds no poses";
        return false;
    }
    QJsonObject summary = QJsonDocument::fromJson(posesFile.readAll()).object();
    QJsonArray nodes;
    for (const auto& child : project->children()) {
        std::string points;
        child->getProperty(nl::PropertyId::PointCount, points);
        QJsonObject node{{QStringLiteral("name"), QString::fromStdString(child->name())},
                         {QStringLiteral("guid"), QString::fromStdString(child->guid())},
                         {QStringLiteral("points"), QString::fromStdString(points)}};
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
            node[QStringLiteral("folder")] = QString::fromStdString(scan->directory());
        }
        nodes.append(node);
    }
    summary[QStringLiteral("project")] = QString::fromStdString(out.rootFile);
    summary[QStringLiteral("devices")] = QString();
    summary[QStringLiteral("nodes")] = nodes;
    out.summary = QJsonDocument(summary).toJson(QJsonDocument::Compact).toStdString();
    project->close(false);
    return true;
}

} // namespace alignproject
