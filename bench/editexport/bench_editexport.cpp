// The edit panel's mesh export of a 2-million-triangle mesh (normals and
// colours), as binary PLY and as OBJ, against the document's own
// exportModel of the same mesh in the same process.
//
// The panel's export runs its whole road: the proposed name, the save
// dialog (answered at once), the free-space check on a worker, the writing
// on a worker behind the modal progress dialog and the success notice. The
// progress dialog holds a fixed 300 ms of its own (the task starts 200 ms
// after the job is picked up, the dialog closes 100 ms after it ends): a
// third row runs the document's exportModel behind that dialog alone, so
// that the panel's own share shows.
//
// Memory: the resident set is sampled every 2 ms from a thread of its own;
// each row prints its peak growth over the resident set before it began.
// The panel's export must not grow it by more than the document's own
// (which copies the mesh to move it to the origin): no second copy.
//
// Prints best-of-N times, their ratio (goal: within 1.1) and the peaks.
// Asserts no time; the exit code is not 0 only when an export failed.
// Run from a Release build under xvfb-run (the panel makes widgets).
// Usage: bench_editexport [grid side=1001 (2 million triangles)] [rounds=3]

#include "../support/BenchProgram.h"

#include "AppContext.h"
#include "DocumentTypes.h"
#include "ModelExportFlow.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlEditPanel.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using benchui::secondsSince;

// Resident set of the process in bytes (from /proc/self/statm).
long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * 4096LL;
}

// The highest resident set seen while it lives.
class PeakSampler
{
public:
    PeakSampler()
        : m_base(residentBytes())
        , m_peak(m_base)
        , m_thread([this] {
              while (!m_stop.load()) {
                  const long long now = residentBytes();
                  long long seen = m_peak.load();
                  while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~PeakSampler() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // Growth of the peak over the resident set at the start, in MiB.
    double growthMiB()
    {
        stop();
        return static_cast<double>(std::max(0LL, m_peak.load() - m_base)) / (1024.0 * 1024.0);
    }

private:
    long long m_base;
    std::atomic<long long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A wavy square grid of side x side vertices with normals and colours.
std::shared_ptr<DIZ::TriMesh> gridMesh(int side)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(true, true);
    mesh->Reserve(side * side, 2 * (side - 1) * (side - 1));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double z = 2.0 * std::sin(x * 0.05) * std::cos(y * 0.05);
            mesh->InsertVertex(DIZ::Vector3(x * 0.2, y * 0.2, z), DIZ::Vector3(0.0, 0.0, 1.0),
                               DIZ::Color4(std::uint8_t(x), std::uint8_t(y), 128));
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            mesh->InsertTriangle(a, a + 1, a + side);
            mesh->InsertTriangle(a + 1, a + side + 1, a + side);
        }
    }
    return mesh;
}

struct Figures
{
    double seconds = 1e300;
    double growthMiB = 0.0;
    bool ok = true;
};

void keepBest(Figures& best, double seconds, double growth, bool ok)
{
    best.seconds = std::min(best.seconds, seconds);
    best.growthMiB = std::max(best.growthMiB, growth);
    best.ok = best.ok && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1001;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    QTemporaryDir work;
    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    auto seed = std::make_shared<DIZ::PointCloud>();
    seed->Resize(3);
    std::shared_ptr<nl::ProjectNode> node;
    if (manager.newProject(work.filePath(QStringLiteral("project")), QStringLiteral("bench"))) {
        node = manager.createModelSubProject(QStringLiteral("grid"), seed);
    }
    if (!node || !manager.loadDocument(node)) {
        std::fprintf(stderr, "bench_editexport: the model cannot be made\n");
        return 1;
    }
    manager.setCurrentNode(node);
    NaloDocument* document = manager.currentDocument();
    {
        auto start = std::chrono::steady_clock::now();
        std::shared_ptr<DIZ::TriMesh> mesh = gridMesh(side);
        std::printf("mesh: %d vertices, %d triangles with normals and colours, made in %.2f s\n",
                    mesh->GetVertexCount(), mesh->GetTriangleCount(), secondsSince(start));
        document->setTriMesh(mesh); // the document holds the only reference from here on
    }
    const double meshMiB = static_cast<double>(document->vertexCount()) * (12 + 12 + 4) / (1024.0 * 1024.0) +
                           static_cast<double>(document->triangleCount()) * 12 / (1024.0 * 1024.0);
    std::printf("the mesh's vertex and triangle arrays: about %.0f MiB\n", meshMiB);

    NlEditPanel panel(nullptr, nullptr);
    QString answer;
    modelexport::setSavePathPrompt([&answer](QWidget*, const QString&, const QString&, const QString&) {
        return answer;
    });
    int notices = 0;
    modelexport::setSavedNotice([&notices](const QString&, const QStringList&, const QString&) { ++notices; });
    // The first dialog of the process loads the fonts: shown once before
    // anything is measured.
    NaloUtil::runWithLoopDialog(QStringLiteral("导出模型"), QStringLiteral("处理中……"),
                                [](CommonLoopProcessDialog*) { return true; });

    bool allOk = true;
    for (const char* suffix : {".ply", ".obj"}) {
        Figures own;
        Figures behindDialog;
        Figures panelRoad;
        // Each road starts from a heap handed back to the system, and the
        // order turns every round, so that no road inherits pages another
        // one made resident.
        const auto measure = [](Figures& figures, const std::function<bool()>& road) {
            malloc_trim(0);
            PeakSampler sampler;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = road();
            keepBest(figures, secondsSince(start), sampler.growthMiB(), ok);
        };
        for (int round = 0; round < rounds; ++round) {
            const QString ownPath = work.filePath(QStringLiteral("own%1%2").arg(round).arg(suffix));
            const QString dialogPath = work.filePath(QStringLiteral("dialog%1%2").arg(round).arg(suffix));
            answer = work.filePath(QStringLiteral("panel%1%2").arg(round).arg(suffix));
            const auto writeBehindDialog = [&](CommonLoopProcessDialog*) {
                return document->exportModel(ModelData::TriMesh, dialogPath);
            };
            const std::function<void()> roads[] = {
                [&] { measure(own, [&] { return document->exportModel(ModelData::TriMesh, ownPath); }); },
                [&] {
                    measure(behindDialog, [&] {
                        return NaloUtil::runWithLoopDialog(QStringLiteral("导出模型"), QStringLiteral("处理中……"),
                                                           writeBehindDialog);
                    });
                },
                [&] {
                    measure(panelRoad, [&] {
                        const int before = notices;
                        panel.slotExportMeshModel();
                        return notices == before + 1;
                    });
                },
            };
            for (int i = 0; i < 3; ++i) {
                roads[(round + i) % 3]();
            }
            if (QFileInfo(ownPath).size() != QFileInfo(answer).size()) {
                std::fprintf(stderr, "bench_editexport: the two %s files differ in size\n", suffix);
                panelRoad.ok = false;
            }
            for (const QString& path : {ownPath, dialogPath, answer}) {
                QFile::remove(path);
            }
        }
        std::printf("%s: document's exportModel            %7.3f s, peak growth %6.1f MiB%s\n", suffix, own.seconds,
                    own.growthMiB, own.ok ? "" : " (FAILED)");
        std::printf("%s: the same behind the progress dialog %7.3f s, peak growth %6.1f MiB%s\n", suffix,
                    behindDialog.seconds, behindDialog.growthMiB, behindDialog.ok ? "" : " (FAILED)");
        std::printf("%s: edit panel's export                 %7.3f s, peak growth %6.1f MiB%s\n", suffix,
                    panelRoad.seconds, panelRoad.growthMiB, panelRoad.ok ? "" : " (FAILED)");
        std::printf("%s: ratio panel / document %.3f (goal 1.1); panel / document behind the dialog %.3f\n", suffix,
                    panelRoad.seconds / own.seconds, panelRoad.seconds / behindDialog.seconds);
        std::printf("%s: extra peak of the panel's road %+.1f MiB (a second copy of the mesh would be about %.0f)\n",
                    suffix, panelRoad.growthMiB - own.growthMiB, meshMiB);
        allOk = allOk && own.ok && behindDialog.ok && panelRoad.ok;
    }
    modelexport::setSavePathPrompt({});
    modelexport::setSavedNotice({});
    manager.closeProject();
    appctx::clearManagers();
    return allOk ? 0 : 1;
}
