// Export all of a recorded textured scan as the project panel runs it: the
// point cloud, the mesh and the textured mesh (with its picture), each file
// written on a worker behind the endless progress dialog while the GUI
// thread keeps turning. Once from the open scan document, once from the
// closed sub-project's files.
//
// Prints, one figure a line: the recording (when the scan is made), then for
// each source and file the seconds it took, its size and the GUI thread's
// longest stall while it was written (largest gap between two turns of the
// event loop; the goal is none over 100 ms), and the totals. Asserts no
// time; the exit code is not 0 only when an export failed or the scan could
// not be made.
//
// The scan (N frames of the simulated colour scanner at W x W*5/8, recorded,
// fused, meshed and textured by the scan engine into a project) is made once
// per build directory, beside the program, and copied for each run. It needs
// no scanner; run it from a Release build under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1. With NALOSCAN_STALL_LOG=<ms> the events behind
// every longer stall are named on stderr.
// Usage: bench_panelexport [frames=300] [width=640] [rounds=1]

#include "../support/BenchProgram.h"
#include "../support/BenchUi.h"
#include "PanelProject.h"
#include "ScanProjectFixture.h"
#include "SyntheticScanRecorder.h"

#include "AppContext.h"
#include "DocumentTypes.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "PanelExportRules.h"
#include "ProjectNode.h"
#include "ScanSubProject.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectName = "exportbench";

struct Settings
{
    int frames = 300;
    int width = 640;
    int rounds = 1;
};

using benchui::secondsSince;

std::string templateFolder(const Settings& s)
{
    return scanfixture::programFolder() + "/exportbench-" + std::to_string(s.frames) + "x" +
           std::to_string(s.width) + "-v1";
}

bool generate(const Settings& s, const std::string& folder, std::string& why)
{
    const std::string projectFolder = folder + "/project";
    fs::create_directories(projectFolder);
    std::shared_ptr<nl::NaloProject> project;
    int code = nl::NaloProject::create(projectFolder, kProjectName, project);
    std::shared_ptr<nl::ScanSubProject> sub;
    if (code != 0 || !project || (code = project->createScanSubProject("scan 1", nullptr, sub)) != 0 || !sub ||
        (code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }
    panelproject::ScanRecipe recipe;
    recipe.frames = s.frames;
    recipe.width = s.width;
    recipe.height = s.width * 5 / 8;
    recipe.jobTimeoutMs = 30 * 60 * 1000;
    const auto start = std::chrono::steady_clock::now();
    if (!panelproject::recordScan(*project, *sub, recipe, folder + "/camera", why)) {
        return false;
    }
    std::printf("recording: %d frames at %d x %d recorded, fused, meshed and textured in %.1f s\n", s.frames,
                recipe.width, recipe.height, secondsSince(start));
    std::ofstream done(folder + "/done.txt");
    done << "1\n";
    return static_cast<bool>(done);
}

struct FileFigures
{
    QString name;
    bool ok = false;
    double seconds = 0.0;
    qint64 bytes = 0;
    qint64 stallMs = 0;
};

// Writes one file through write on a worker behind the progress dialog, as
// the panel does, while the probe watches the GUI thread.
FileFigures exportOne(const QString& path, const std::function<bool()>& write)
{
    FileFigures f;
    f.name = QFileInfo(path).fileName();
    benchui::StallProbe probe;
    probe.start();
    const auto start = std::chrono::steady_clock::now();
    f.ok = NaloUtil::runWithLoopDialog(QStringLiteral("导出模型"), QStringLiteral("正在导出模型..."),
                                       [&](CommonLoopProcessDialog*) { return write(); });
    f.seconds = secondsSince(start);
    QCoreApplication::processEvents();
    f.stallMs = probe.longestMs;
    f.bytes = QFileInfo(path).size();
    return f;
}

bool report(const char* source, const std::vector<FileFigures>& files)
{
    bool ok = true;
    double total = 0.0;
    qint64 worst = 0;
    for (const FileFigures& f : files) {
        std::printf("%s: %-22s %s %7.3f s %10lld bytes, GUI thread's longest stall %lld ms\n", source,
                    qPrintable(f.name), f.ok ? "written" : "FAILED ", f.seconds, static_cast<long long>(f.bytes),
                    static_cast<long long>(f.stallMs));
        ok = ok && f.ok;
        total += f.seconds;
        worst = std::max(worst, f.stallMs);
    }
    std::printf("%s: all %zu files in %.3f s, longest stall %lld ms%s\n", source, files.size(), total,
                static_cast<long long>(worst), worst > 100 ? " (over the 100 ms goal)" : "");
    return ok;
}

bool runRound(const Settings& s, int round)
{
    QTemporaryDir work;
    const std::string folder = work.path().toStdString() + "/project";
    std::shared_ptr<nl::NaloProject> project;
    std::string rootFile;
    std::string why;
    if (!scanfixture::copyTemplateProject(templateFolder(s), folder, kProjectName, project, rootFile, why)) {
        std::fprintf(stderr, "bench_panelexport: %s\n", why.c_str());
        return false;
    }
    project.reset();
    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    bool ok = manager.openProject(QString::fromStdString(rootFile));
    const std::shared_ptr<nl::ProjectNode> node = ok ? manager.nodeList().value(0) : nullptr;
    auto start = std::chrono::steady_clock::now();
    ok = node && manager.loadDocument(node);
    if (!ok) {
        std::fprintf(stderr, "bench_panelexport: the scan cannot be opened\n");
        appctx::clearManagers();
        return false;
    }
    manager.setCurrentNode(node);
    NaloDocument* document = manager.currentDocument();
    std::printf("round %d: the scan's document opened in %.2f s\n", round, secondsSince(start));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto exists = [](const QString& p) { return QFileInfo::exists(p); };

    // From the open document.
    panelexport::AllNames names = panelexport::exportAllNames(out + QStringLiteral("/open.ply"), exists);
    QString texture;
    std::vector<FileFigures> files;
    files.push_back(exportOne(names.pointCloud, [&] { return document->exportModel(ModelData::PointCloud, names.pointCloud); }));
    files.push_back(exportOne(names.mesh, [&] { return document->exportModel(ModelData::TriMesh, names.mesh); }));
    files.push_back(exportOne(names.texture, [&] { return document->exportTextureMesh(names.texture, texture); }));
    ok = report("open document", files) && ok;

    // From the sub-project's files (the panel's road for a row whose
    // document is not open).
    names = panelexport::exportAllNames(out + QStringLiteral("/disk.ply"), exists);
    files.clear();
    files.push_back(exportOne(names.pointCloud, [&] { return NaloDocument::exportModelFromDisk(node, 1, names.pointCloud); }));
    files.push_back(exportOne(names.mesh, [&] { return NaloDocument::exportModelFromDisk(node, 2, names.mesh); }));
    files.push_back(
        exportOne(names.texture, [&] { return NaloDocument::exportTextureMeshFromDisk(node, names.texture, texture); }));
    ok = report("from disk", files) && ok;

    manager.closeProject();
    appctx::clearManagers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (argc > 1) {
        s.frames = std::max(10, std::atoi(argv[1]));
    }
    if (argc > 2) {
        s.width = std::max(160, std::atoi(argv[2]));
    }
    if (argc > 3) {
        s.rounds = std::max(1, std::atoi(argv[3]));
    }
    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();
    std::string why;
    const bool made = scanfixture::ensureTemplate(
        templateFolder(s), [](const std::string& folder) { return fs::exists(folder + "/done.txt"); },
        [&s](const std::string& folder, std::string& reason) { return generate(s, folder, reason); },
        "bench_panelexport", why);
    if (!made) {
        std::fprintf(stderr, "bench_panelexport: the scan could not be made: %s\n", why.c_str());
        return 1;
    }
    // The program has drawn its window and its texts long before the user
    // exports: the first dialog of this process, which loads the fonts, is
    // shown once before anything is measured.
    NaloUtil::runWithLoopDialog(QStringLiteral("导出模型"), QStringLiteral("正在导出模型..."),
                                [](CommonLoopProcessDialog*) { return true; });
    QCoreApplication::processEvents();
    bool ok = true;
    for (int round = 1; round <= s.rounds; ++round) {
        ok = runRound(s, round) && ok;
    }
    return ok ? 0 : 1;
}
