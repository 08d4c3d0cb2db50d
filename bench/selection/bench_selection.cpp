// Speed and memory of the view's shape selections on a 5-million-point cloud
// with normals and colours, in the real view at 1280 x 800: the time from the
// mouse release (a brush: each drag step) to the count the view reports and
// to the end of the paint that shows the selection, against the view's draw
// time of the same cloud in the same run; and the resident memory the
// selector adds, against the size of the cloud's drawn arrays.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_selection [rectangle|lasso|brush|through ...]
//
// rectangle and lasso go round the whole sphere of points and select its
// front half (three times each, the selection emptied between); brush makes
// ten steps of 15 pixels; through is the rectangle selecting through the
// model, every point. Each gesture runs in a child process of its own, so
// its memory is measured from a clean start. The mouse events go through the
// widget as the user's do (the view's event filter hands them to the viewer,
// the tool handles them inside the paint); every paint is timed up to
// glFinish. After the gestures the pieces of the pass run again one at a
// time, to show where its time goes.
//
// With BENCH_PERF_CTL naming the control fifo of
//   perf record -D -1 --control fifo:<fifo> ...
// the profile covers only the measured gestures.
#include "../support/BenchTimedView.h"
#include "../support/BenchView.h"
#include "ASGLManipulator.h"
#include "ASGLWidget.h"
#include "Logger.h"
#include "Selector/GeometryLookup.h"
#include "Selector/SelectorParam.h"
#include "BoxSelectPasses.h"
#include "SelectionShapes.h"

#include "PointCloud.h"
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
#include <osgViewer/Viewer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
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
constexpr int kDraws = 3;
constexpr int kBrushSteps = 10;
constexpr int kRepeats = 3;
constexpr double kTimeoutSeconds = 120.0;

// The bytes malloc has handed out and not taken back, in MB.
double heapInUseMb()
{
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// Turns the profile of a perf record run on or off (BENCH_PERF_CTL).
void perfControl(const char* command)
{
    static const char* const path = std::getenv("BENCH_PERF_CTL");
    if (path != nullptr) {
        std::ofstream control(path);
        control << command << '\n';
    }
}

double arraysMb(const osg::Geometry& geometry)
{
    double bytes = 0;
    for (const osg::Array* array : {geometry.getVertexArray(), geometry.getNormalArray(), geometry.getColorArray()}) {
        if (array != nullptr) {
            bytes += array->getTotalDataSize();
        }
    }
    return bytes / (1024.0 * 1024.0);
}

// What one gesture measured: from the event to the count the view reports
// and to the end of the paint that shows it; the paint's own length and how
// long it ran before the count came (the tool's pass); the count.
struct Step
{
    double count = 0, painted = 0, paint = 0, pass = 0, resident = 0, heap = 0;
    unsigned selected = 0;
    bool ok = false;
};

struct Counts
{
    unsigned value = 0;
    int reports = 0;
    Clock::time_point at;
};

// Sends the event and runs the event loop until the view reported a count
// and a paint that began no later than the count has ended.
Step measure(TimedView& view, const Counts& counts, const std::function<void()>& send)
{
    Step step;
    const int reportsBefore = counts.reports;
    const std::size_t paintsBefore = view.paints.size();
    perfControl("enable");
    const auto t0 = Clock::now();
    send();
    if (!runUntil([&] { return counts.reports > reportsBefore; })) {
        perfControl("disable");
        return step;
    }
    // The count comes from inside a paint: that paint draws the selection.
    auto shown = [&]() -> const TimedView::Paint* {
        for (std::size_t i = paintsBefore; i < view.paints.size(); ++i) {
            if (view.paints[i].end >= counts.at) {
                return &view.paints[i];
            }
        }
        return nullptr;
    };
    const bool painted = runUntil([&] { return shown() != nullptr; });
    perfControl("disable");
    if (!painted) {
        return step;
    }
    const TimedView::Paint& paint = *shown();
    step.count = seconds(t0, counts.at);
    step.painted = seconds(t0, paint.end);
    step.paint = seconds(paint.start, paint.end);
    step.pass = seconds(paint.start, counts.at);
    step.selected = counts.value;
    step.resident = benchview::residentMb();
    step.heap = heapInUseMb();
    step.ok = true;
    return step;
}

// The vertices of a cloud in front of the eye, facing the camera, inside
// the window polygon and not hidden in the scene's depth image (drawn with
// the camera's own matrices), in ascending order: what the polygon pass
// selects, in one loop over the vertices split into `threads` parts.
std::vector<int> fusedCloudPass(const qd3DSelect::PassScene& scene, const std::vector<osg::Vec3f>& polygon,
                                int threads)
{
    const osg::Geometry& geometry = *scene.geometry;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry.getNormalArray());
    const osg::Camera& camera = *scene.camera;
    if (vertices == nullptr || normals == nullptr || normals->size() < vertices->size() || polygon.size() < 3) {
        return {};
    }
    // The model's place in the scene as the tool takes it.
    const nl::selshape::WindowProjection projection(camera, &geometry);
    const osg::Matrixf toClip(projection.localToWorld() * camera.getViewMatrix() * camera.getProjectionMatrix());
    const osg::Viewport& viewport = *camera.getViewport();
    const float halfWidth = 0.5f * static_cast<float>(viewport.width());
    const float halfHeight = 0.5f * static_cast<float>(viewport.height());
    const osg::Vec3f viewDirection(projection.localViewDirection());
    float xMin = polygon[0].x(), xMax = xMin, yMin = polygon[0].y(), yMax = yMin;
    for (const osg::Vec3f& p : polygon) {
        xMin = std::min(xMin, p.x());
        xMax = std::max(xMax, p.x());
        yMin = std::min(yMin, p.y());
        yMax = std::max(yMax, p.y());
    }
    // Window depth d to eye distance: -z of (0, 0, 2d - 1) through the
    // inverse projection, i.e. -(b / (a (2d - 1) + c)) with the terms below.
    const osg::Image* image = scene.depth.image;
    const osg::Matrixd inverse = osg::Matrixd::inverse(scene.depth.projection);
    const auto* depth = image != nullptr ? reinterpret_cast<const float*>(image->data()) : nullptr;
    const std::size_t row = image != nullptr ? image->getRowSizeInBytes() / sizeof(float) : 0;
    const int columns = image != nullptr ? image->s() : 0, rows = image != nullptr ? image->t() : 0;
    auto part = [&](std::size_t from, std::size_t to, std::vector<int>& out) {
        out.reserve((to - from) / 2);
        for (std::size_t i = from; i < to; ++i) {
            const osg::Vec3f& v = (*vertices)[i];
            const osg::Vec4f c = osg::Vec4f(v, 1.0f) * toClip;
            // Perspective: w is the distance in front of the eye.
            if (!(c.w() > 0.0f) || (*normals)[i] * viewDirection >= 0.0f) {
                continue;
            }
            const float x = (c.x() / c.w() + 1.0f) * halfWidth, y = (c.y() / c.w() + 1.0f) * halfHeight;
            if (x < xMin || x > xMax || y < yMin || y > yMax ||
                !nl::selshape::pointInPolygon(osg::Vec3f(x, y, 0.0f), polygon)) {
                continue;
            }
            if (depth != nullptr) {
                if (!(x >= 0.0f && y >= 0.0f && x < columns && y < rows)) {
                    continue;
                }
                const float drawn = depth[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x)];
                if (drawn < 1.0f) {
                    const osg::Vec3d eye = osg::Vec3d(0.0, 0.0, 2.0 * drawn - 1.0) * inverse;
                    if (c.w() > -eye.z() * (1.0 + 5e-3)) {
                        continue;
                    }
                }
            }
            out.push_back(static_cast<int>(i));
        }
    };
    const std::size_t n = vertices->size();
    std::vector<std::vector<int>> parts(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t from = n * k / parts.size(), to = n * (k + 1) / parts.size();
        workers.emplace_back([&, from, to, k] { part(from, to, parts[k]); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::vector<int> out;
    for (const std::vector<int>& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Where the time of a pass goes: its pieces run again, one at a time, on
// the scene as the gesture left it (the same camera and depth image).
// polygon: the shape in window pixels (origin bottom left); a brush has a
// centre and radius instead.
void printBreakdown(TimedView& view, osg::Geometry& geometry, const std::vector<osg::Vec3f>& polygon,
                    const osg::Vec3f& brushCentre, float brushRadius)
{
    qd3DSelect::PassScene scene;
    scene.geometry = &geometry;
    scene.camera = view.viewer()->getCamera();
    scene.depth = view.currentDepth();
    const bool depth = scene.depth.image != nullptr;
    auto timed = [](const char* what, const std::function<void()>& piece) {
        const double rss = benchview::residentMb();
        const auto t0 = Clock::now();
        piece();
        std::printf("    %-58s %7.3f s  %+8.1f MB resident\n", what, seconds(t0, Clock::now()), benchview::residentMb() - rss);
    };
    std::printf("  where the time goes (pieces of the pass run again; depth image %s):\n", depth ? "yes" : "NO");
    const nl::selshape::WindowProjection projection(*scene.camera, &geometry);
    std::vector<osg::Vec3f> window;
    timed("projectVerticesToWindow (every vertex)",
          [&] { window = nl::selshape::projectVerticesToWindow(projection, geometry); });
    if (!polygon.empty()) {
        qd3DSelect::PassResult found;
        timed("elementsInPolygon, facing and visibility", [&] {
            found = qd3DSelect::elementsInPolygon(scene, polygon, false);
        });
        qd3DSelect::PassScene noDepth = scene;
        noDepth.depth = nl::SelectionDepth();
        timed("elementsInPolygon, facing only (no depth image)", [&] {
            (void)qd3DSelect::elementsInPolygon(noDepth, polygon, false);
        });
        timed("elementsInPolygon, select-through", [&] { (void)qd3DSelect::elementsInPolygon(scene, polygon, true); });
        if (depth) {
            std::size_t visible = 0;
            timed("isPointVisible over the found vertices", [&] {
                for (int i : found.indices) {
                    const osg::Vec3f& w = window[static_cast<std::size_t>(i)];
                    visible += nl::selshape::isPointVisible(scene.depth, osg::Vec3d(w.x(), w.y(), 0.0), w.z());
                }
            });
            // The same test with what does not change per point taken out
            // of the loop: the inverse projection and the image's row.
            const osg::Matrixd inverse = osg::Matrixd::inverse(scene.depth.projection);
            const osg::Image& image = *scene.depth.image;
            const auto* data = reinterpret_cast<const float*>(image.data());
            const std::size_t row = image.getRowSizeInBytes() / sizeof(float);
            std::size_t same = 0;
            timed("  the same, inverse projection and row size computed once", [&] {
                for (int i : found.indices) {
                    const osg::Vec3f& w = window[static_cast<std::size_t>(i)];
                    const auto c = static_cast<std::size_t>(w.x()), r = static_cast<std::size_t>(w.y());
                    const float drawn = data[r * row + c];
                    if (drawn >= 1.0f) {
                        ++same;
                        continue;
                    }
                    const osg::Vec3d eye = osg::Vec3d(0.0, 0.0, 2.0 * drawn - 1.0) * inverse;
                    same += w.z() <= -eye.z() * (1.0 + 5e-3);
                }
            });
            if (same != visible) {
                std::printf("    (the two visibility loops disagree: %zu against %zu)\n", same, visible);
            }
        }
        // For comparison: the same selection in one loop over the vertices,
        // in float with one matrix product per vertex and the depth lookup's
        // constants taken out of the loop, on one thread and on six.
        const std::vector<int> fusedOne = fusedCloudPass(scene, polygon, 1);
        std::vector<int> fused;
        timed("  one loop over the vertices (float, constants hoisted)",
              [&] { fused = fusedCloudPass(scene, polygon, 1); });
        timed("  the same loop on six threads", [&] { fused = fusedCloudPass(scene, polygon, 6); });
        if (fused != found.indices || fusedOne != found.indices) {
            // float against double: a few points on pixel and shape edges
            std::printf("    (the loop found %zu elements, the pass %zu)\n", fused.size(), found.indices.size());
        }
        std::set<int> selection;
        timed("std::set<int> insert of the found indices, one by one", [&] {
            for (int i : found.indices) {
                selection.insert(i);
            }
        });
        auto* colours = dynamic_cast<osg::Vec4Array*>(geometry.getColorArray());
        if (colours != nullptr) {
            osg::ref_ptr<osg::Vec4Array> copy;
            timed("copy of the colour array (made with the selector)", [&] {
                copy = new osg::Vec4Array(colours->begin(), colours->end());
            });
            timed("colours assigned back (restoreModelColors)",
                  [&] { copy->assign(colours->begin(), colours->end()); });
            timed("red over the std::set (paintSelection)", [&] {
                for (int i : selection) {
                    (*copy)[static_cast<std::size_t>(i)] = osg::Vec4f(1.0f, 0.0f, 0.0f, -1.0f);
                }
            });
            timed("red over a sorted std::vector<int>", [&] {
                for (int i : found.indices) {
                    (*copy)[static_cast<std::size_t>(i)] = osg::Vec4f(1.0f, 0.0f, 0.0f, -1.0f);
                }
            });
        }
        timed("std::set<int> copied twice (fillSelection)", [&] {
            std::set<int> out = selection;
            std::set<std::uint32_t> result(out.begin(), out.end());
        });
    } else {
        timed("elementsInBrush", [&] { (void)qd3DSelect::elementsInBrush(scene, brushCentre, brushRadius); });
    }
    std::fflush(stdout);
}

struct Figures
{
    double draw = 0, arrays = 0, before = 0, made = 0, selection = 0, live = 0, peak = 0, reading = 0;
    // The colour copy the selector keeps and the heap its index set holds.
    double colourCopy = 0, indexSet = 0;
    std::vector<Step> steps;
};

Figures run(const std::string& mode)
{
    Figures f;
    const std::shared_ptr<DIZ::PointCloud> cloud = benchview::sphereCloud(kPoints);
    TimedView view(nullptr, false, QCoreApplication::applicationDirPath().toStdString());
    view.resize(kWidth, kHeight);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the view's window was not shown\n");
    }
    view.update();
    waitForPaint(view);
    osg::ref_ptr<osg::Geode> geode = view.addNode();
    view.updatePointCloudGeode(geode, cloud, true, true, nullptr);
    osg::Geometry* geometry = nl::firstGeometry(geode.get());
    if (geometry == nullptr) {
        std::fprintf(stderr, "the cloud's geometry is missing\n");
        return f;
    }
    f.arrays = arraysMb(*geometry);
    if (const osg::Array* colours = geometry->getColorArray()) {
        f.colourCopy = colours->getTotalDataSize() / (1024.0 * 1024.0);
    }
    // The whole sphere in sight, its front half facing the camera.
    const osg::BoundingSphere sphere = view.modelGroup()->getBound();
    const osg::Vec3d centre(sphere.center());
    view.manipulator()->setTransformation(centre + osg::Vec3d(0.0, -5.0 * sphere.radius(), 0.0), centre,
                                          osg::Vec3d(0, 0, 1));
    view.update();
    waitForPaint(view);
    view.update();
    waitForPaint(view);

    // The draw time: a paint of the unchanged scene, asked for as a tool
    // asks; some before the selector, some after the gesture.
    std::vector<double> draws;
    auto timeDraws = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto t0 = Clock::now();
            view.update();
            const int p = waitForPaint(view);
            if (p >= 0) {
                draws.push_back(seconds(t0, view.paints[static_cast<std::size_t>(p)].end));
            }
        }
    };
    timeDraws(kDraws);
    // The renderer's own memory for the depth pass the tools ask for is in
    // place before the selector is measured.
    for (int i = 0; i < 3; ++i) {
        view.requestDepthImage();
        waitForPaint(view);
    }

    Counts counts;
    QObject::connect(&view, &nl::ASGLWidget::signalModelSelectedChanged, [&counts](uint value) {
        counts.at = Clock::now();
        counts.value = value;
        ++counts.reports;
    });

    f.before = benchview::residentMb();
    resetPeak();
    nl::SelectorParam param;
    param.modelNode = geode;
    param.pointCloud = cloud;
    const std::shared_ptr<nl::ISelectorHolder> holder = view.selectorHolder();
    holder->setSelector(nl::kSelectorShape, param);
    if (holder->selectorType() != nl::kSelectorShape) {
        std::fprintf(stderr, "the view's holder made no shape selector\n");
        return f;
    }
    // "through": the rectangle selecting through the model, so every point.
    const bool through = mode == "through";
    const bool rectangle = mode == "rectangle" || through;
    holder->setOption(nl::kOptionMode, rectangle ? 1 : mode == "lasso" ? 2 : 6);
    holder->setOption(nl::kOptionSelectThrough, through);
    const double madeOnly = benchview::residentMb() - f.before;
    // The paint the selector asked for draws the depth it tests against.
    view.update();
    waitForPaint(view);
    f.made = benchview::residentMb() - f.before;
    std::printf("  %s: the selector adds %.1f MB when made, %.1f MB after its first paint (the depth pass)\n",
                mode.c_str(), madeOnly, f.made);

    const QRectF box = modelOnScreen(view, *geometry);
    const QPointF mid = box.center();
    const Qt::MouseButton left = Qt::LeftButton;
    auto press = [&](const QPointF& at) { sendMouse(view, QEvent::MouseButtonPress, at, left, left); };
    auto drag = [&](const QPointF& at) { sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, left); };
    auto release = [&](const QPointF& at) { sendMouse(view, QEvent::MouseButtonRelease, at, left, Qt::NoButton); };
    // Each event drawn before the next, as at a user's pace; the press's
    // depth pass included.
    auto paced = [&](const std::function<void()>& send) {
        send();
        waitForPaint(view);
    };
    // A widget point in window pixels, as the tool sees it.
    const double ratio = view.devicePixelRatioF();
    const double viewportHeight = view.viewer()->getCamera()->getViewport()->height();
    auto inWindow = [&](const QPointF& p) {
        return osg::Vec3f(static_cast<float>(p.x() * ratio), static_cast<float>(viewportHeight - p.y() * ratio),
                          0.0f);
    };
    std::vector<osg::Vec3f> polygon;
    osg::Vec3f brushCentre;
    bool depthReady = true;
    // Resident memory after a selection as it is, and once the allocator
    // has given back what it keeps of freed blocks (what is still in use).
    auto noteHeld = [&] {
        f.selection = benchview::residentMb() - f.before;
        malloc_trim(0);
        f.live = benchview::residentMb() - f.before;
    };
    // A rectangle or lasso drawn kRepeats times, the selection emptied
    // before each; memory is taken after the first.
    auto repeated = [&](const std::function<void()>& gesture) {
        for (int r = 0; r < kRepeats; ++r) {
            if (r > 0) {
                // What the emptied selection gives back is what it held.
                const double held = heapInUseMb();
                holder->setSelection(nl::SelectionResult(), false);
                waitForPaint(view);
                if (r == 1) {
                    f.indexSet = held - heapInUseMb();
                }
            }
            gesture();
            if (r == 0) {
                noteHeld();
            }
        }
    };
    if (rectangle) {
        // Around the whole sphere: its front half is selected (all of it
        // through the model).
        const QPointF a = box.topLeft() - QPointF(10, 10);
        const QPointF b = box.bottomRight() + QPointF(10, 10);
        polygon = {inWindow(a), inWindow(QPointF(b.x(), a.y())), inWindow(b), inWindow(QPointF(a.x(), b.y()))};
        repeated([&] {
            paced([&] { press(a); });
            for (int i = 1; i <= 6; ++i) {
                paced([&] { drag(a + (b - a) * (i / 6.0)); });
            }
            depthReady = depthReady && view.currentDepth().image != nullptr;
            f.steps.push_back(measure(view, counts, [&] { release(b); }));
        });
    } else if (mode == "lasso") {
        // Twenty points on an ellipse around the sphere.
        const double rx = box.width() * 0.55, ry = box.height() * 0.55;
        auto at = [&](int k) {
            const double a = 2.0 * M_PI * k / 20.0;
            return mid + QPointF(rx * std::cos(a), ry * std::sin(a));
        };
        const QPointF last = at(0) + QPointF(1, 1);
        for (int k = 0; k < 20; ++k) {
            polygon.push_back(inWindow(at(k)));
        }
        polygon.push_back(inWindow(last));
        repeated([&] {
            paced([&] { press(at(0)); });
            for (int k = 1; k < 20; ++k) {
                paced([&] { drag(at(k)); });
            }
            depthReady = depthReady && view.currentDepth().image != nullptr;
            f.steps.push_back(measure(view, counts, [&] { release(last); }));
        });
    } else {
        // Steps of 15 pixels across the front of the sphere. The press
        // makes the first step; the tool takes the first drag for the
        // press's own.
        const QPointF start = mid - QPointF(15.0 * kBrushSteps / 2.0, 0.0);
        f.steps.push_back(measure(view, counts, [&] { press(start); }));
        paced([&] { drag(start); });
        for (int i = 1; i <= kBrushSteps; ++i) {
            f.steps.push_back(measure(view, counts, [&] { drag(start + QPointF(15.0 * i, 0.0)); }));
        }
        const QPointF end = start + QPointF(15.0 * kBrushSteps, 0.0);
        paced([&] { release(end); });
        brushCentre = inWindow(end);
        noteHeld();
    }
    if (!depthReady) {
        std::printf("  (no depth image of this camera at a release: that pass tested no visibility)\n");
    }
    f.peak = peakMb() - f.before;
    // The caller's read of the selection (as before a deletion).
    resetPeak();
    const double beforeRead = benchview::residentMb();
    {
        nl::SelectionResult result;
        holder->fillSelection(result);
        f.reading = peakMb() - beforeRead;
    }
    timeDraws(kDraws);
    f.draw = median(draws);
    nl::OptionValue radius = 20;
    holder->option(nl::kOptionBrushRadius, radius);
    printBreakdown(view, *geometry, polygon, brushCentre, static_cast<float>(std::get<int>(radius)));
    // What a paint costs when the colours must be uploaded again, as after
    // the tool painted them, against plain paints next to it.
    if (osg::Array* colours = geometry->getColorArray()) {
        std::vector<double> plain, upload;
        for (int i = 0; i < 3; ++i) {
            for (int dirty = 0; dirty < 2; ++dirty) {
                if (dirty == 1) {
                    colours->dirty();
                }
                view.update();
                const int p = waitForPaint(view);
                if (p >= 0) {
                    const TimedView::Paint& paint = view.paints[static_cast<std::size_t>(p)];
                    (dirty == 1 ? upload : plain).push_back(seconds(paint.start, paint.end));
                }
            }
        }
        std::printf("    %-58s %7.3f s  (plain paints %.3f s)\n", "paint with the colour array uploaded again",
                    median(upload), median(plain));
    }
    std::printf("  draws:");
    for (double d : draws) {
        std::printf(" %.3f", d);
    }
    std::printf(" s\n");
    return f;
}

void printFigures(const std::string& mode, const Figures& f)
{
    for (std::size_t i = 0; i < f.steps.size(); ++i) {
        const Step& s = f.steps[i];
        if (!s.ok) {
            std::printf("  %s step %zu: no count or paint within %.0f s\n", mode.c_str(), i, kTimeoutSeconds);
            continue;
        }
        std::printf("  %s step %zu: count %.3f s  painted %.3f s  (paint %.3f s, of it before the count %.3f s)  "
                    "selected %u  resident %+.1f MB  heap in use %.1f MB\n",
                    mode.c_str(), i, s.count, s.painted, s.paint, s.pass, s.selected, s.resident - f.before, s.heap);
    }
    std::vector<double> count, painted, pass;
    unsigned selected = 0;
    for (const Step& s : f.steps) {
        if (s.ok) {
            count.push_back(s.count);
            painted.push_back(s.painted);
            pass.push_back(s.pass);
            selected = s.selected;
        }
    }
    std::printf("RESULT %s draw %.3f s  count %.3f s  painted %.3f s  extra %.3f s  pass %.3f s  selected %u  "
                "arrays %.1f MB  made %.1f MB  selection %.1f MB  live %.1f MB  peak %.1f MB  colours %.1f MB  "
                "set %.1f MB  reading %.1f MB  ok %d\n",
                mode.c_str(), f.draw, median(count), median(painted), median(painted) - f.draw, median(pass),
                selected, f.arrays, f.made, f.selection, f.live, f.peak, f.colourCopy, f.indexSet, f.reading,
                count.empty() ? 0 : 1);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    benchview::timeoutSeconds() = kTimeoutSeconds;
    util::restartWithPassiveOpenMpWait(argc, argv);
    QApplication app(argc, argv);
    nl::Logger::setSinks(2);
    nl::Logger::setLevel(3);
    nl::Logger::setup();
    if (argc >= 3 && std::string(argv[1]) == "child") {
        const std::string mode = argv[2];
        printFigures(mode, run(mode));
        return 0;
    }
    QStringList modes;
    for (int i = 1; i < argc; ++i) {
        modes << QString::fromLatin1(argv[i]);
    }
    if (modes.isEmpty()) {
        modes = QStringList{"rectangle", "lasso", "brush", "through"};
    }
    std::printf("bench_selection: %d points with normals and colours, %d x %d\n"
                "  draw: median of %d paints of the unchanged scene (half before the selector, half after the "
                "gestures)\n"
                "  count / painted: from the release (brush: each step; median of the gestures) to the view's "
                "count and to the end of the paint that shows the selection; extra: painted - draw\n"
                "  pass: the part of that paint before the count, the tool's own work (the rest of the paint is "
                "a draw: see the paint with the colours uploaded again)\n"
                "  memory: resident MB the selector adds when made, after a selection (as it is, and in use: once "
                "the allocator gave back its free blocks), at the peak of the gestures; reading: the peak of one "
                "fillSelection\n\n",
                kPoints, kWidth, kHeight, 2 * kDraws);
    std::fflush(stdout);
    for (const QString& mode : modes) {
        const QString line = runChild(mode);
        const double draw = benchview::field(line, "draw"), pass = benchview::field(line, "pass");
        const double arrays = benchview::field(line, "arrays"), held = benchview::field(line, "selection"), peak = benchview::field(line, "peak");
        const double own = benchview::field(line, "colours") + benchview::field(line, "set");
        const double share = mode == "brush" ? 0.1 : 0.25;
        std::printf("%s: the tool works %.3f s in the paint before the count, against a goal of %.3f s (%s of a "
                    "%.3f s draw): %s\n"
                    "%s: the selector's own data (colour copy and index set) %.1f MB, resident after the selection "
                    "+%.1f MB (peak +%.1f MB), against %.1f MB of drawn arrays: %s\n\n",
                    qPrintable(mode), pass, share * draw, mode == "brush" ? "a tenth" : "a quarter", draw,
                    pass <= share * draw ? "met" : "missed", qPrintable(mode), own, held, peak, arrays,
                    own < arrays ? (held < arrays ? "met" : "met by its data, missed resident") : "missed");
        std::fflush(stdout);
    }
    return 0;
}
