// Region selection of holes: every hole whose whole outline lies inside the
// drawn rectangle, lasso or polygon and that is not hidden behind the mesh.
// The holes are tested one task each on the tool's own pool while the GUI
// thread waits; the results are applied on the GUI thread afterwards.
#include "PickHighLightMeshHoleTool.h"

#include "GeometryLookup.h"
#include "LogRecord.h"
#include "SelectionShapes.h"

#include <osg/NodeVisitor>
#include <osgViewer/Viewer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qd3DGA {

namespace {

// Computes every bound of the scene below the node now, so that the
// tasks' ray tests only read them (a bound left dirty would be computed,
// that is written, during the first traversal that needs it).
class HoleRegionBoundsVisitor : public osg::NodeVisitor
{
public:
    HoleRegionBoundsVisitor() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
    {
        setTraversalMask(~0u);
        setNodeMaskOverride(~0u);
    }
    void apply(osg::Node& node) override
    {
        node.getBound();
        traverse(node);
    }
    void apply(osg::Drawable& drawable) override
    {
        drawable.getBoundingBox();
        drawable.getBound();
    }
};

} // namespace

std::size_t holeSampleStep(std::size_t m)
{
    if (m <= 20) {
        return 1;
    }
    std::size_t k = 60;
    if (m <= 100) {
        k = 20;
    } else if (m <= 500) {
        k = 30;
    } else if (m <= 1000) {
        k = 40;
    } else if (m <= 10000) {
        k = 50;
    }
    return m / (m / k);
}

// One hole of a running region selection, gathered on the GUI thread.
struct PickHighLightMeshHoleTool::HoleTask
{
    int position = 0; // hole geometry position: hole index + 1
    osg::ref_ptr<const osg::Vec3Array> vertices;
    nl::selshape::WindowProjection projection{osg::Matrixd(), osg::Matrixd(), nullptr, nullptr};
    // Whether applying the hit would change the hole's state.
    bool wouldChange = false;
    // Shared by every task of the selection, read only.
    const std::vector<osg::Vec3f>* polygon = nullptr;
    osg::Camera* camera = nullptr;
    osg::Vec2d viewportOrigin;
    bool selectThrough = false;
    // Written by the task.
    bool hit = false;
};

void PickHighLightMeshHoleTool::selectInRectangle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    const float xMin = std::min(_rectStart.x(), _rectEnd.x());
    const float xMax = std::max(_rectStart.x(), _rectEnd.x());
    const float yMin = std::min(_rectStart.y(), _rectEnd.y());
    const float yMax = std::max(_rectStart.y(), _rectEnd.y());
    const std::vector<osg::Vec3f> polygon{osg::Vec3f(xMin, yMin, 0.0f), osg::Vec3f(xMax, yMin, 0.0f),
                                          osg::Vec3f(xMax, yMax, 0.0f), osg::Vec3f(xMin, yMax, 0.0f)};
    selectInPolygon(ea, aa, polygon);
}

void PickHighLightMeshHoleTool::selectInPolygon(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter& aa,
                                                const std::vector<osg::Vec3f>& polygon)
{
    auto* viewer = dynamic_cast<osgViewer::Viewer*>(&aa);
    if (nl::firstGeometry(_modelNode.get()) == nullptr || viewer == nullptr) {
        return;
    }
    _removeFromSelection = nl::selshape::removeModifiersHeld();
    osg::Camera* camera = viewer->getCamera();
    const std::vector<osg::Geometry*> holes = holeGeometries();
    if (camera == nullptr || holes.size() < 2) {
        return;
    }

    // Everything the tasks read is settled here, on the GUI thread.
    HoleRegionBoundsVisitor bounds;
    camera->accept(bounds);
    osg::Vec2d origin;
    if (const osg::Viewport* viewport = camera->getViewport()) {
        const osg::Matrixd window = viewport->computeWindowMatrix();
        origin.set(static_cast<int>(window(3, 0) - static_cast<int>(window(0, 0))),
                   static_cast<int>(window(3, 1) - static_cast<int>(window(1, 1))));
    }
    std::vector<HoleTask> tasks(holes.size() - 1);
    for (std::size_t k = 1; k < holes.size(); ++k) {
        HoleTask& task = tasks[k - 1];
        task.position = static_cast<int>(k);
        task.vertices = dynamic_cast<const osg::Vec3Array*>(holes[k]->getVertexArray());
        task.projection = nl::selshape::WindowProjection(*camera, holes[k]);
        const bool selected = _selectedIndices.count(static_cast<int>(k) - 1) != 0;
        task.wouldChange = selected == _removeFromSelection;
        task.polygon = &polygon;
        task.camera = camera;
        task.viewportOrigin = origin;
        task.selectThrough = _selectThrough;
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::size_t remaining = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        remaining = tasks.size();
    }
    for (HoleTask& task : tasks) {
        _pool->start([this, &task, &mutex, &finished, &remaining] {
            {
                // Pairs with the lock above: the task sees what was gathered.
                std::lock_guard<std::mutex> lock(mutex);
            }
            NL_INFO << "thread begin";
            const bool hit = testHole(task);
            NL_INFO << "thread end";
            std::lock_guard<std::mutex> lock(mutex);
            task.hit = hit;
            --remaining;
            finished.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&remaining] { return remaining == 0; });
    }
    // The tasks have left the pool (and the objects above) before they go.
    _pool->waitForDone();

    for (const HoleTask& task : tasks) {
        if (!task.hit) {
            continue;
        }
        const int index = task.position - 1;
        if (_removeFromSelection) {
            setHoleColor(holes[task.position], _unselectedColor);
            _selectedIndices.erase(index);
        } else {
            setHoleColor(holes[task.position], _selectedColor);
            _selectedIndices.insert(index);
        }
    }
}

bool PickHighLightMeshHoleTool::testHole(const HoleTask& task) const
{
    if (task.camera == nullptr || task.polygon == nullptr) {
        return false;
    }
    std::vector<osg::Vec3f> points;
    if (task.vertices.valid()) {
        points.reserve(task.vertices->size());
        for (const osg::Vec3f& v : *task.vertices) {
            const double eye = task.projection.eyeDepth(osg::Vec3d(v));
            // A point behind the eye comes out mirrored: never inside.
            if (!(eye > 0.0)) {
                return false;
            }
            const osg::Vec3d w = task.projection.window(osg::Vec3d(v));
            const osg::Vec3f point(static_cast<float>(w.x()), static_cast<float>(w.y()), static_cast<float>(eye));
            if (!nl::selshape::pointInPolygon(point, *task.polygon)) {
                return false;
            }
            points.push_back(point);
        }
    }
    if (task.selectThrough || !task.wouldChange) {
        return true;
    }

    // Visible when some sampled outline point is not hidden by a nearer
    // surface. A sample on the pixel of the last hidden one and behind it
    // is hidden too.
    const std::size_t m = points.size();
    if (m == 0) {
        return false;
    }
    const std::size_t step = holeSampleStep(m);
    osg::Vec3f lastHidden = points[0];
    for (std::size_t i = 0; i < m; i += step) {
        const osg::Vec3f& w = points[i];
        if (i > 0 && static_cast<int>(w.x()) == static_cast<int>(lastHidden.x()) &&
            static_cast<int>(w.y()) == static_cast<int>(lastHidden.y()) && w.z() > lastHidden.z()) {
            continue;
        }
        const double surface =
            nearestSurfaceEyeDistance(task.camera, w.x() + task.viewportOrigin.x(), w.y() + task.viewportOrigin.y());
        if (!surfaceHidesPoint(surface, w.z())) {
            return true;
        }
        lastHidden = w;
    }
    return false;
}

} // namespace qd3DGA
