// The plane clip's crop in the real view at 1280 x 800, on a 5-million-point
// cloud with normals and colours and on a 2-million-triangle mesh: a line is
// drawn across the model with the plane clip selector, then Delete crops the
// model as the main window does it (behind the value progress dialog, a
// worker reads the selection once, without the removed indices a model's
// crop does not need, and hands the kept model to the document's crop, which pushes its undo command on the
// document's thread). Measured:
//   - the time from Delete to the document's crop returning with the kept
//     model installed, and to the dialog closing; the read of the selection
//     and the document's crop on their own;
//   - the view's draw time of the model (a paint of the unchanged scene up
//     to glFinish), before the line, with the plane shown, and of the kept
//     model once the view shows it;
//   - the resident memory the crop adds at its peak and after it, against
//     the model's drawn arrays;
//   - the GUI thread's longest stall meanwhile (a 1 ms timer on the GUI
//     thread recording its largest gap), and the view's paints meanwhile.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" bench_crop [cloud|mesh ...]
//
// Each model runs in a child process of its own, so its memory is measured
// from a clean start. With NALOSCAN_STALL_LOG=<ms> the events behind every
// longer stall are named on stderr.
#include "../support/BenchUi.h"
#include "../support/BenchTimedView.h"
#include "../support/BenchView.h"
#include "ASGLManipulator.h"
#include "ASGLWidget.h"
#include "Logger.h"
#include "Selector/GeometryLookup.h"
#include "Selector/SelectionResult.h"
#include "Selector/SelectorParam.h"

#include "ModelDocument.h"
#include "NaloUtil.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "UtilProcessStart.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using benchview::Clock;
using benchview::median;
using benchview::peakMb;
using benchview::resetPeak;
using benchview::modelOnScreen;
using benchview::runChild;
using benchview::runUntil;
using benchview::seconds;
using benchview::sendMouse;
using benchview::TimedView;
using benchview::waitForPaint;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kPoints = 5000000;
constexpr int kMeshSide = 1001; // 2 (side - 1)^2 = 2 million triangles
constexpr int kDraws = 3;

// The bytes of the geometry's drawn arrays (vertices, normals, colours and
// the triangle indices), in MB.
double arraysMb(const osg::Geometry& geometry)
{
    double bytes = 0;
    for (const osg::Array* array : {geometry.getVertexArray(), geometry.getNormalArray(), geometry.getColorArray()}) {
        if (array != nullptr) {
            bytes += array->getTotalDataSize();
        }
    }
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        if (const auto* elements = dynamic_cast<const osg::DrawElements*>(geometry.getPrimitiveSet(i))) {
            bytes += elements->getTotalDataSize();
        }
    }
    return bytes / (1024.0 * 1024.0);
}

struct Figures
{
    double draw = 0, clippedDraw = 0, keptDraw = 0, arrays = 0;
    // From Delete: the read of the selection begins and ends, the document's
    // crop returns, the dialog has closed.
    double readStart = 0, filled = 0, readEnd = 0, handed = 0, closed = 0;
    // The document's undo command notes the model's point pitch and meshing
    // level when it is made: their time on a document that had none yet.
    double measures = 0;
    double peak = 0, held = 0, live = 0;
    qint64 stallMs = 0;
    int paintsDuring = 0;
    double longestPaintDuring = 0;
    std::size_t before = 0, kept = 0;
    bool ok = false;
};

Figures run(const std::string& what)
{
    Figures f;
    const bool cloudRun = what == "cloud";
    std::shared_ptr<DIZ::PointCloud> cloud = cloudRun ? benchview::sphereCloud(kPoints) : nullptr;
    std::shared_ptr<DIZ::TriMesh> mesh = cloudRun ? nullptr : benchview::wavyGridMesh(kMeshSide);
    f.before = cloudRun ? static_cast<std::size_t>(cloud->GetPointCount())
                        : static_cast<std::size_t>(mesh->GetTriangleCount());

    // A model document without a sub-project, holding the model the view
    // draws (as the view container's registry and the document share it).
    ModelDocument document;
    if (cloudRun) {
        document.setPointCloud(cloud);
    } else {
        document.setTriMesh(mesh);
    }

    TimedView view(nullptr, false, QCoreApplication::applicationDirPath().toStdString());
    view.resize(kWidth, kHeight);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the view's window was not shown\n");
    }
    view.update();
    waitForPaint(view);
    osg::ref_ptr<osg::Geode> geode = view.addNode();
    if (cloudRun) {
        view.updatePointCloudGeode(geode, cloud, true, true, nullptr);
    } else {
        view.updateTriMeshGeode(geode, mesh, nullptr, GL_FILL, false, nullptr);
    }
    osg::Geometry* geometry = nl::firstGeometry(geode.get());
    if (geometry == nullptr) {
        std::fprintf(stderr, "the model's geometry is missing\n");
        return f;
    }
    f.arrays = arraysMb(*geometry);
    const std::size_t drawnVertices = geometry->getVertexArray() != nullptr ? geometry->getVertexArray()->getNumElements() : 0;
    std::printf("  %s: %zu %s, %zu vertices drawn, drawn arrays %.1f MB\n", what.c_str(), f.before,
                cloudRun ? "points" : "triangles", drawnVertices, f.arrays);

    // The whole model in sight: the sphere from the side, the grid from above.
    const osg::BoundingSphere sphere = view.modelGroup()->getBound();
    const osg::Vec3d centre(sphere.center());
    if (cloudRun) {
        view.manipulator()->setTransformation(centre + osg::Vec3d(0.0, -5.0 * sphere.radius(), 0.0), centre,
                                              osg::Vec3d(0, 0, 1));
    } else {
        view.manipulator()->setTransformation(centre + osg::Vec3d(0.0, 0.0, 3.0 * sphere.radius()), centre,
                                              osg::Vec3d(0, 1, 0));
    }
    for (int i = 0; i < 2; ++i) {
        view.update();
        waitForPaint(view);
    }
    // The draw time: a paint of the unchanged scene, asked for as a tool asks.
    auto timeDraws = [&](int n) {
        std::vector<double> draws;
        for (int i = 0; i < n; ++i) {
            const auto t0 = Clock::now();
            view.update();
            const int p = waitForPaint(view);
            if (p >= 0) {
                draws.push_back(seconds(t0, view.paints[static_cast<std::size_t>(p)].end));
            }
        }
        return median(draws);
    };
    f.draw = timeDraws(kDraws);

    // The plane clip selector on the model, with the model itself (as the
    // view container arms it).
    nl::SelectorParam param;
    param.modelNode = geode;
    param.pointCloud = cloud;
    param.triMesh = mesh;
    const std::shared_ptr<nl::ISelectorHolder> holder = view.selectorHolder();
    holder->setSelector(nl::kSelectorPlaneClip, param);
    if (holder->selectorType() != nl::kSelectorPlaneClip) {
        std::fprintf(stderr, "the view's holder made no plane clip selector\n");
        return f;
    }
    unsigned count = 0;
    int reports = 0;
    QObject::connect(&view, &nl::ASGLWidget::signalModelSelectedChanged, [&](uint value) {
        count = value;
        ++reports;
    });
    view.update();
    waitForPaint(view);

    // A line from below the model to above it through its middle: the left
    // half stays (the side the line's arrow points to).
    const QRectF box = modelOnScreen(view, *geometry);
    const QPointF from(box.center().x(), box.bottom() + 20.0), to(box.center().x(), box.top() - 20.0);
    // The tool takes the events inside the paint: each one is drawn before
    // the next, as at a user's pace.
    const Qt::MouseButton left = Qt::LeftButton;
    auto paced = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        sendMouse(view, type, at, button, buttons);
        view.update();
        waitForPaint(view);
    };
    paced(QEvent::MouseButtonPress, from, left, left);
    for (int i = 1; i <= 6; ++i) {
        paced(QEvent::MouseMove, from + (to - from) * (i / 6.0), Qt::NoButton, left);
    }
    paced(QEvent::MouseButtonRelease, to, left, Qt::NoButton);
    if (!runUntil([&] { return reports > 0 && count == 1; })) {
        std::fprintf(stderr, "the line made no plane\n");
        return f;
    }
    view.update();
    waitForPaint(view);
    f.clippedDraw = timeDraws(kDraws);

    // Delete: what the main window's crop does, the document's push of its
    // undo command included.
    malloc_trim(0);
    const double rssBefore = benchview::residentMb();
    resetPeak();
    benchui::StallProbe probe;
    struct Kept
    {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        Clock::time_point readStart, filled, readEnd, handed;
    };
    auto kept = std::make_shared<Kept>();
    probe.start();
    const std::size_t paintsBefore = view.paints.size();
    const auto t0 = Clock::now();
    // As the main window: the reading starts at once on a thread of its
    // own; the dialog's task waits for it.
    std::future<void> reading = std::async(std::launch::async, [&holder, kept] {
        kept->readStart = Clock::now();
        // The view container's selectionResult: one reading, no indices.
        nl::SelectionResult result;
        result.wantIndices = false;
        holder->fillSelection(result);
        kept->filled = Clock::now();
        kept->cloud = result.pointCloud;
        kept->mesh = result.triMesh;
    });
    const bool ok = NaloUtil::asyncProcessing(
        QObject::tr("裁剪"), QObject::tr("处理中……"),
        [&](CommonProcessDialog*) {
            reading.get();
            kept->readEnd = Clock::now();
            if (!kept->cloud && !kept->mesh) {
                return false;
            }
            const bool done = document.crop(kept->mesh, kept->cloud) == 0;
            kept->handed = Clock::now();
            return done;
        },
        nullptr);
    const auto closed = Clock::now();
    f.stallMs = probe.longestMs;
    f.peak = peakMb() - rssBefore;
    f.held = benchview::residentMb() - rssBefore;
    for (std::size_t i = paintsBefore; i < view.paints.size(); ++i) {
        ++f.paintsDuring;
        f.longestPaintDuring =
            std::max(f.longestPaintDuring, seconds(view.paints[i].start, view.paints[i].end));
    }
    f.readStart = seconds(t0, kept->readStart);
    f.filled = seconds(t0, kept->filled);
    f.readEnd = seconds(t0, kept->readEnd);
    f.handed = seconds(t0, kept->handed);
    f.closed = seconds(t0, closed);
    const bool installed = cloudRun ? document.pointCloud() == kept->cloud && kept->cloud != nullptr
                                    : document.triMesh() == kept->mesh && kept->mesh != nullptr;
    f.kept = cloudRun ? (kept->cloud ? static_cast<std::size_t>(kept->cloud->GetPointCount()) : 0)
                      : (kept->mesh ? static_cast<std::size_t>(kept->mesh->GetTriangleCount()) : 0);
    f.ok = ok && installed;
    if (!f.ok) {
        std::fprintf(stderr, "the crop failed (result %d, kept model in the document %d)\n", ok ? 1 : 0,
                     installed ? 1 : 0);
    }

    // The view then shows the kept model, the selector ended.
    holder->clearSelector();
    if (cloudRun && kept->cloud) {
        view.updatePointCloudGeode(geode, kept->cloud, true, true, nullptr);
    } else if (kept->mesh) {
        view.updateTriMeshGeode(geode, kept->mesh, nullptr, GL_FILL, false, nullptr);
    }
    view.update();
    waitForPaint(view);
    f.keptDraw = timeDraws(kDraws);
    // What the crop holds on to once the allocator gave back its free blocks
    // (the kept model, the undo command's, the selector's cache is gone).
    malloc_trim(0);
    f.live = benchview::residentMb() - rssBefore;

    ModelDocument fresh;
    if (cloudRun) {
        fresh.setPointCloud(cloud);
    } else {
        fresh.setTriMesh(mesh);
    }
    double pitch = 0, level = 0;
    const auto m0 = Clock::now();
    fresh.recordMeasures(pitch, level);
    f.measures = seconds(m0, Clock::now());
    return f;
}

void printFigures(const std::string& what, const Figures& f)
{
    std::printf("  %s: Delete -> read of the selection %.3f s .. %.3f s (%.3f s, of it after the selector's fill "
                "%.3f s), document's crop %.3f s, handed over at %.3f s, dialog closed at %.3f s\n",
                what.c_str(), f.readStart, f.readEnd, f.readEnd - f.readStart, f.readEnd - f.filled,
                f.handed - f.readEnd, f.handed, f.closed);
    std::printf("  %s: the point pitch and meshing level the undo command notes, on a document without them: "
                "%.3f s\n",
                what.c_str(), f.measures);
    std::printf("  %s: kept %zu of %zu; view paints during the crop %d (longest %.3f s)\n", what.c_str(), f.kept,
                f.before, f.paintsDuring, f.longestPaintDuring);
    std::printf("RESULT %s draw %.3f clipped %.3f kept %.3f handed %.3f closed %.3f read %.3f crop %.3f "
                "measures %.3f arrays %.1f peak %.1f held %.1f live %.1f stall %lld ok %d\n",
                what.c_str(), f.draw, f.clippedDraw, f.keptDraw, f.handed, f.closed, f.readEnd - f.readStart,
                f.handed - f.readEnd, f.measures, f.arrays, f.peak, f.held, f.live, static_cast<long long>(f.stallMs),
                f.ok ? 1 : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    QApplication app(argc, argv);
    nl::Logger::setSinks(2);
    nl::Logger::setLevel(3);
    nl::Logger::setup();
    if (argc >= 3 && std::string(argv[1]) == "child") {
        const std::string what = argv[2];
        printFigures(what, run(what));
        return 0;
    }
    QStringList runs;
    for (int i = 1; i < argc; ++i) {
        runs << QString::fromLatin1(argv[i]);
    }
    if (runs.isEmpty()) {
        runs = QStringList{"cloud", "mesh"};
    }
    std::printf("bench_crop: plane clip crop of %d points with normals and colours, and of %d triangles, %d x %d\n"
                "  draw: median of %d paints of the unchanged model up to glFinish (clipped: with the plane shown; "
                "kept: the kept model once shown)\n"
                "  handed: from Delete to the document's crop returning with the kept model installed (the progress "
                "dialog's task starts 200 ms after it is picked up); closed: to the dialog's close\n"
                "  memory: resident MB the crop adds at its peak, just after it, and after the view shows the kept "
                "model with the allocator's free blocks given back; stall: the GUI thread's longest gap in ms\n\n",
                kPoints, 2 * (kMeshSide - 1) * (kMeshSide - 1), kWidth, kHeight, kDraws);
    std::fflush(stdout);
    for (const QString& what : runs) {
        const QString line = runChild(what);
        const double draw = benchview::field(line, "draw"), handed = benchview::field(line, "handed");
        const double work = benchview::field(line, "read") + benchview::field(line, "crop");
        const double arrays = benchview::field(line, "arrays"), peak = benchview::field(line, "peak");
        const double stall = benchview::field(line, "stall");
        std::printf("%s: crop handed over %.3f s after Delete (the work itself %.3f s) against a %.3f s draw: %s\n"
                    "%s: peak memory added %.1f MB against %.1f MB of drawn arrays (goal at most %.1f MB): %s\n"
                    "%s: GUI thread's longest stall %.0f ms (goal at most 200 ms): %s\n\n",
                    qPrintable(what), handed, work, draw, handed <= draw ? "met" : "missed", qPrintable(what), peak,
                    arrays, 2.0 * arrays, peak <= 2.0 * arrays ? "met" : "missed", qPrintable(what), stall,
                    stall <= 200.0 ? "met" : "missed");
        std::fflush(stdout);
    }
    return 0;
}
