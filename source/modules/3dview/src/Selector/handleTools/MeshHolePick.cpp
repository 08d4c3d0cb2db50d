// Picking the hole outline under the cursor, and the ray test that tells
// whether an outline point is hidden by a nearer surface.
#include "PickHighLightMeshHoleTool.h"

#include "GeometryLookup.h"

#include <osg/Transform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <cmath>

namespace qd3DGA {

namespace {

// Outline points hidden only by a surface more than this share of their
// distance nearer to the eye.
constexpr double kHoleHiddenShare = 5e-3;

// Local -> world of one parental path of the node (cameras ignored).
osg::Matrixd holePickLocalToWorld(const osg::Node* node, bool firstPath)
{
    // A node reached through several parents has one path for each, and the flag chooses between
    // the first and the last of them.
    const osg::NodePathList paths = node->getParentalNodePaths();
    if (paths.empty()) {
        return osg::Matrixd();
    }
    return osg::computeLocalToWorld(firstPath ? paths.front() : paths.back(), true);
}

} // namespace

// Measures depth along the viewing axis, not the length of the ray, so that it compares directly
// with the depths in pickHoleVertex. A result of -1 means that there is no camera or that the ray
// hit nothing.
double nearestSurfaceEyeDistance(osg::Camera* camera, double x, double y)
{
    if (camera == nullptr) {
        return -1.0;
    }
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    intersector->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
    intersector->setPrecisionHint(osgUtil::Intersector::USE_FLOAT_CALCULATIONS);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    camera->accept(visitor);
    if (!intersector->containsIntersections()) {
        return -1.0;
    }
    const osgUtil::LineSegmentIntersector::Intersection& hit = intersector->getFirstIntersection();
    const osg::Vec3d eye = hit.getWorldIntersectPoint() * camera->getViewMatrix();
    // The eye looks down its negative z axis, so a hit at z = -12 is 12 in front of it.
    return -eye.z();
}

bool surfaceHidesPoint(double surfaceEye, double pointEye)
{
    // The margin is needed because an outline point can lie on the surface the ray hits, at nearly
    // the same depth. For a point at depth 100 the limit is 99.5: a surface at 99.4 hides it, one
    // at 99.6 does not. A surface depth of -1 hides nothing.
    return surfaceEye >= 0.0 && surfaceEye < pointEye * (1.0 - kHoleHiddenShare);
}

bool PickHighLightMeshHoleTool::pickHoleVertex(osg::Node* holeNode, osg::Camera* camera, float x, float y,
                                               osg::Vec3f& vertex, bool useFirstParentPath) const
{
    if (holeNode == nullptr || camera == nullptr) {
        return false;
    }
    const std::vector<osg::Geometry*> holes = nl::geometries(holeNode);
    if (holes.empty()) {
        return false;
    }
    const osg::Matrixd localToEye = holePickLocalToWorld(holeNode, useFirstParentPath) * camera->getViewMatrix();
    osg::Matrixd localToWindow = localToEye * camera->getProjectionMatrix();
    if (const osg::Viewport* viewport = camera->getViewport()) {
        localToWindow = localToWindow * viewport->computeWindowMatrix();
    }

    // Every outline vertex in front of the eye with its window position (a
    // vertex behind the eye would come out mirrored onto the screen).
    struct Candidate
    {
        osg::Vec3f local;
        osg::Vec3d window;
        double eye;
    };
    std::vector<Candidate> candidates;
    // Geometry 0 is left out; outlines start at 1, the same numbering that toggleHoleAt uses.
    for (std::size_t k = 1; k < holes.size(); ++k) {
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(holes[k]->getVertexArray());
        if (vertices == nullptr) {
            continue;
        }
        for (const osg::Vec3f& v : *vertices) {
            const double eye = -(osg::Vec3d(v) * localToEye).z();
            if (!(eye > 0.0)) {
                continue;
            }
            candidates.push_back({v, osg::Vec3d(v) * localToWindow, eye});
        }
    }
    if (candidates.empty()) {
        return false;
    }

    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates) {
        // The first vertex within half a pixel in both directions wins at once, in list order,
        // before distances are compared.
        if (std::abs(c.window.x() - x) < 0.5 && std::abs(c.window.y() - y) < 0.5) {
            chosen = &c;
            break;
        }
    }
    if (chosen == nullptr) {
        // A squared distance, so the reach is about 14.1 pixels. Offsets of 10 and 9 give 181 and
        // are accepted; 10 and 10 give exactly 200 and are not.
        double best = 200.0;
        for (const Candidate& c : candidates) {
            const double dx = c.window.x() - x;
            const double dy = c.window.y() - y;
            const double d2 = dx * dx + dy * dy;
            if (d2 < best) {
                best = d2;
                chosen = &c;
            }
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    // The ray goes through the vertex's own window position, not the cursor's, because the depth
    // is compared with that vertex. If it is hidden the pick fails; the next nearest candidate is
    // not tried.
    const double surface = nearestSurfaceEyeDistance(camera, chosen->window.x(), chosen->window.y());
    if (surfaceHidesPoint(surface, chosen->eye)) {
        return false;
    }
    vertex = chosen->local;
    return true;
}

// Finds the hole by comparing vertices, so the point must be in the outline's own coordinates, as
// pickHoleVertex returns it.
void PickHighLightMeshHoleTool::toggleHoleAt(const osg::Vec3d& point)
{
    const std::vector<osg::Geometry*> holes = holeGeometries();
    if (holes.size() < 2) {
        return;
    }
    int index = -1;
    for (std::size_t k = 1; k < holes.size() && index < 0; ++k) {
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(holes[k]->getVertexArray());
        if (vertices == nullptr) {
            continue;
        }
        for (const osg::Vec3f& v : *vertices) {
            // Geometry k is hole k - 1, so a match in geometry 3 gives index 2, and the colour
            // calls below add the 1 back. The first matching outline ends both loops.
            if ((osg::Vec3d(v) - point).length() < 0.01) {
                index = static_cast<int>(k) - 1;
                break;
            }
        }
    }
    if (index < 0) {
        return;
    }
    const osg::Vec3d origin(0.0, 0.0, 0.0);
    // A receiver may change the list while it is told.
    const std::vector<osg::ref_ptr<Callback>> callbacks = _callbacks;
    // The set and the colour change before the receivers are called, so they already see the new
    // selection. They get the index and a zero point, so only the index identifies the hole.
    if (_selectedIndices.count(index) == 0) {
        _selectedIndices.insert(index);
        setHoleColor(holes[index + 1], _selectedColor);
        for (const auto& callback : callbacks) {
            callback->pointAdded(static_cast<unsigned>(index), origin);
        }
    } else {
        _selectedIndices.erase(index);
        setHoleColor(holes[index + 1], _unselectedColor);
        for (const auto& callback : callbacks) {
            callback->pointRemoved(static_cast<unsigned>(index), origin);
        }
    }
}

} // namespace qd3DGA
