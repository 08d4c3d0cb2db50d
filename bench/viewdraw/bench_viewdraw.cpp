// Drawing speed and memory of the 3-D view against a bare OpenSceneGraph
// viewer, for a 5-million-point cloud with normals and colours and a
// 2-million-triangle mesh, at 1280 x 800 with the camera turning each frame.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_viewdraw [frames]
//
// Each of the four runs (view or bare viewer, cloud or mesh) is a child
// process of its own, so the memory one run adds is measured from a clean
// start. The view draws through its programs and its depth pass; the bare
// viewer draws one geode of the same arrays with the fixed pipeline.
#include "../support/BenchView.h"
#include "ASGLWidget.h"
#include "ASGLManipulator.h"
#include "ModelArrays.h"

#include "PointCloud.h"
#include "TriMesh.h"
#include "UtilProcessStart.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Point>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
// The window size of both runs, so the two draw the same number of pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Uses the steady clock, which a change of the system time does not shift.
double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Eye on a circle around the model, turned a little each frame.
void placeCamera(osgGA::OrbitManipulator* m, const osg::BoundingSphere& s, int frame)
{
    // The angle is in radians: frame 0 looks from the -y side, and frame 10, the last of a default
    // run, has turned by 1.5, about 86 degrees. It depends on the frame number alone, so both runs
    // see the same sequence of views.
    const double a = frame * 0.15;
    // Scaled by the bounding radius, so the same path fits the cloud and the mesh. The eye also
    // stands 0.3 d above the centre, which puts it about 2.6 radii away.
    const double d = 2.5 * s.radius();
    const osg::Vec3d c(s.center());
    m->setTransformation(c + osg::Vec3d(std::sin(a) * d, -std::cos(a) * d, 0.3 * d), c, osg::Vec3d(0, 0, 1));
}

// Times are in seconds and memory in MB. addedMb is counted from the same start as fillMb and so
// includes it; the difference is what came with drawing.
struct Result
{
    double fill = 0, fps = 0, modelMb = 0, addedMb = 0, fillMb = 0;
};

void print(const char* who, const char* what, const Result& r)
{
    // The parent reads this line back by words: the frame rate is the number after the lone "s",
    // the added memory the one after "adds". In "fill 0.412 s  12.500 frames/s" the word after "s"
    // is 12.500. A reworded line must keep both, with no earlier "s" or "adds" standing alone.
    std::printf("RESULT %s %s fill %.3f s  %.3f frames/s  model %.1f MB  drawing adds %.1f MB (fill %.1f MB)\n", who,
                what, r.fill, r.fps, r.modelMb, r.addedMb, r.fillMb);
    // In a child run stdout is a pipe and buffered; flushing hands the line over before the
    // application is torn down.
    std::fflush(stdout);
}

// The drawn model: a 5-million-point cloud or a 2-million-triangle mesh.
struct Model
{
    // One of the two pointers is set and the other stays null; the runs choose their path by
    // testing cloud.
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
};

Model makeModel(const std::string& what)
{
    Model model;
    if (what == "cloud") {
        model.cloud = benchview::sphereCloud(5000000);
    } else {
        // 1001 vertices a side give 2 x 1000 x 1000 = 2,000,000 triangles.
        model.mesh = benchview::wavyGridMesh(1001);
    }
    return model;
}

Result runView(const std::string& what, int frames)
{
    Result r;
    // Taken before the model is made, so modelMb holds the model together with the window and its
    // first, empty frame.
    const double base = benchview::residentMb();
    const Model model = makeModel(what);
    const std::shared_ptr<DIZ::PointCloud>& cloud = model.cloud;
    const std::shared_ptr<DIZ::TriMesh>& mesh = model.mesh;
    nl::ASGLWidget view(nullptr, false, QCoreApplication::applicationDirPath().toStdString());
    view.resize(kWidth, kHeight);
    view.show();
    // A failed wait is only reported; the run goes on and still gives a result.
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the view's window was not shown\n");
    }
    // Draws once with no model, so that the cost of the first frame falls before the baseline and
    // is not charged to the model's drawing.
    view.grabFramebuffer();
    const double before = benchview::residentMb();
    r.modelMb = before - base;
    auto geode = view.addNode();
    const auto t0 = Clock::now();
    if (cloud) {
        view.updatePointCloudGeode(geode, cloud, true, true, nullptr);
    } else {
        view.updateTriMeshGeode(geode, mesh, nullptr, GL_FILL, false, nullptr);
    }
    r.fill = seconds(t0);
    r.fillMb = benchview::residentMb() - before;
    // Read after the model is in the scene, since the camera path needs its bounds, and only once,
    // so the path stays the same for the whole run.
    const osg::BoundingSphere sphere = view.modelGroup()->getBound();
    placeCamera(view.manipulator(), sphere, 0);
    // The first frame with the model is left out of the frame rate, as it may carry one-time work;
    // its memory still counts in addedMb.
    view.grabFramebuffer();
    const auto t1 = Clock::now();
    for (int f = 1; f <= frames; ++f) {
        placeCamera(view.manipulator(), sphere, f);
        view.grabFramebuffer();
    }
    r.fps = frames / seconds(t1);
    r.addedMb = benchview::residentMb() - before;
    return r;
}

// Takes the same steps and readings in the same order as runView, so the figures can be compared
// one by one.
Result runBare(const std::string& what, int frames)
{
    Result r;
    const double base = benchview::residentMb();
    const Model model = makeModel(what);
    const std::shared_ptr<DIZ::PointCloud>& cloud = model.cloud;
    const std::shared_ptr<DIZ::TriMesh>& mesh = model.mesh;
    osgViewer::Viewer viewer;
    // Culling and drawing then run inside frame() on this thread, within the timed loop.
    viewer.setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    viewer.setUpViewInWindow(0, 0, kWidth, kHeight);
    // A quarter turn about x takes the model's +z to -y, so the mesh's upper side faces the camera
    // at frame 0.
    osg::ref_ptr<osg::MatrixTransform> group =
        new osg::MatrixTransform(osg::Matrix::rotate(osg::PI_2, osg::Vec3d(1, 0, 0)));
    viewer.setSceneData(group.get());
    osg::ref_ptr<osgGA::TrackballManipulator> manipulator = new osgGA::TrackballManipulator;
    // With false the manipulator does not move to its home position; placeCamera sets the view.
    viewer.setCameraManipulator(manipulator.get(), false);
    viewer.realize();
    viewer.frame();
    const double before = benchview::residentMb();
    r.modelMb = before - base;
    const auto t0 = Clock::now();
    // The conversion belongs to the fill time, as the bare viewer cannot draw the model without
    // these arrays.
    const nl::ModelArrays arrays = cloud ? nl::convertPointCloud(*cloud, true, true, nl::modelColourFrom(nullptr))
                                         : nl::convertTriMesh(*mesh, nullptr, GL_FILL, false,
                                                              nl::modelColourFrom(nullptr));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    // Display lists are off so that the arrays are drawn from buffer objects.
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(arrays.vertices.get());
    geometry->setNormalArray(arrays.normals.get(), arrays.normalBinding);
    geometry->setColorArray(arrays.colours.get(), arrays.colourBinding);
    geometry->addPrimitiveSet(arrays.primitive.get());
    geometry->getOrCreateStateSet()->setAttribute(new osg::Point(2.0f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    group->addChild(geode.get());
    r.fill = seconds(t0);
    r.fillMb = benchview::residentMb() - before;
    const osg::BoundingSphere sphere = group->getBound();
    placeCamera(manipulator.get(), sphere, 0);
    viewer.frame();
    const auto t1 = Clock::now();
    for (int f = 1; f <= frames; ++f) {
        placeCamera(manipulator.get(), sphere, f);
        viewer.frame();
    }
    r.fps = frames / seconds(t1);
    r.addedMb = benchview::residentMb() - before;
    return r;
}

// Runs one measurement in a child process and returns its result line.
QString runChild(const QString& who, const QString& what, int frames)
{
    QProcess child;
    // Errors go straight to the parent's stderr, leaving stdout to be searched for the result.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {who, what, QString::number(frames)});
    // Waits without a time limit, so the runs follow one another and do not compete for the
    // machine.
    child.waitForFinished(-1);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : out.split('\n')) {
        // Other lines that a library may print to stdout are passed over.
        if (line.startsWith("RESULT")) {
            return line;
        }
    }
    // This text has neither "s" nor "adds" as a word, so field() gives 0 for both figures of a
    // failed run.
    return QString("RESULT %1 %2 failed (exit %3)").arg(who, what).arg(child.exitCode());
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    QApplication app(argc, argv);
    // Three arguments mark a child run: who, what and frames. Any who but "view" is the bare
    // viewer, and any what but "cloud" the mesh.
    if (argc >= 4) {
        const std::string who = argv[1], what = argv[2];
        const int frames = std::max(1, std::atoi(argv[3]));
        const Result r = who == "view" ? runView(what, frames) : runBare(what, frames);
        print(who.c_str(), what.c_str(), r);
        return 0;
    }
    // Text that is not a number counts as 0 and is raised to 1, so at least one frame is timed.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("bench_viewdraw: %d x %d, %d frames per run, camera turning each frame\n", kWidth, kHeight, frames);
    for (const char* name : {"cloud", "mesh"}) {
        const QString what = QString::fromLatin1(name);
        const QString view = runChild("view", what, frames);
        const QString bare = runChild("bare", what, frames);
        std::printf("%s\n%s\n", qPrintable(view), qPrintable(bare));
        const double fpsView = benchview::field(view, "s"), fpsBare = benchview::field(bare, "s");
        const double addView = benchview::field(view, "adds"), addBare = benchview::field(bare, "adds");
        // With 30 frames/s against 40 the view draws at 75 %; 300 MB against 200 MB prints as +50
        // %. A bare figure of 0 prints 0 % instead of dividing by it.
        std::printf("%s: view draws at %.0f %% of the bare viewer's rate; drawing adds %.1f MB in the view "
                    "against %.1f MB in the bare viewer (%+.0f %%)\n\n",
                    qPrintable(what), fpsBare > 0 ? 100.0 * fpsView / fpsBare : 0.0, addView, addBare,
                    addBare > 0 ? 100.0 * (addView - addBare) / addBare : 0.0);
    }
    return 0;
}
