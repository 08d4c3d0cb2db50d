// Rotation-centre picking: the model point under the cursor nearest to the
// viewer becomes the camera's orbit centre.
#include "ASGLWidget.h"

#include "ASGLManipulator.h"
#include "ViewRules.h"

#include "PointCloud.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/UserDataContainer>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nl {

namespace {

// Turns a screen point into a new orbit centre by gathering world-space candidates and keeping the
// one with the least window depth. Each cloud is projected into a per-pixel image of point
// indices, which is then read at the cursor and, if empty there, around it; meshes are tested
// together with one ray through the scene. Cloud hits are looked up again in the source cloud for
// their coordinates. Everything is compared in the main camera's window space, so clouds and
// meshes under different matrices can compete, and with no candidate the centre is left unchanged.
osg::Matrixd localToWorld(const osg::Node* node)
{
    if (node == nullptr || node->getNumParents() == 0) {
        return {};
    }
    const osg::NodePathList paths = node->getParentalNodePaths();
    // A node reachable by several paths is placed by the first one. The flag leaves the viewing
    // camera's own transform out, so worldToWindow can apply the view exactly once.
    return paths.empty() ? osg::Matrixd() : osg::computeLocalToWorld(paths.front(), true);
}

// World point to window coordinates (x, y in pixels from the bottom left,
// z the window depth 0 near .. 1 far).
osg::Matrixd worldToWindow(osg::Camera* camera)
{
    // OSG multiplies row vectors from the left, so the factors apply in reading order: view,
    // projection, then window.
    return camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
}

} // namespace

// Projects every vertex and keeps, for each pixel, the index of the nearest one, or -1 where none
// lands. Returns false with the outputs untouched if the geode has no model geometry; without a
// viewport or a usable vertex array it still returns true, with no index set.
bool ASGLWidget::buildVertexIndexMap(osg::ref_ptr<osg::Geode> geode, std::vector<std::vector<int>>& indexImage,
                                     std::vector<std::vector<float>>* depthImage)
{
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr) {
        return false;
    }
    osg::Camera* camera = m_viewer->getCamera();
    const osg::Viewport* vp = camera->getViewport();
    // Rounds down to an even size: a width of 801 gives 800 columns.
    const int columns = vp != nullptr ? 2 * static_cast<int>(vp->width() / 2) : 0;
    const int rows = vp != nullptr ? 2 * static_cast<int>(vp->height() / 2) : 0;
    const double ox = vp != nullptr ? vp->x() : 0.0;
    const double oy = vp != nullptr ? vp->y() : 0.0;
    indexImage.assign(rows, std::vector<int>(columns, -1));
    // Depth per pixel as the window depth itself, so near and far points
    // compare right at any distance and in either projection.
    std::vector<std::vector<float>> depth(rows, std::vector<float>(columns, std::numeric_limits<float>::infinity()));
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    if (vp != nullptr && vertices != nullptr) {
        const osg::Matrixd m = localToWorld(geode.get()) * worldToWindow(camera);
        for (std::size_t i = 0; i < vertices->size(); ++i) {
            const osg::Vec4d w = osg::Vec4d(osg::Vec3d((*vertices)[i]), 1.0) * m;
            // A zero w cannot be divided by.
            if (!(w.w() != 0.0)) {
                continue;
            }
            const double fx = w.x() / w.w() - ox;
            const double fy = w.y() / w.w() - oy;
            const double z = w.z() / w.w();
            // Written as negated range tests so that NaN is rejected too. In a perspective view,
            // points behind the eye divide to a depth above 1 and drop out here.
            if (!(fx >= 0.0 && fx < columns && fy >= 0.0 && fy < rows) || !(z >= 0.0 && z <= 1.0)) {
                continue;
            }
            const int px = static_cast<int>(fx);
            const int py = static_cast<int>(fy);
            // The strict comparison keeps the lower index when two points share a pixel and a
            // depth.
            if (static_cast<float>(z) < depth[py][px]) {
                depth[py][px] = static_cast<float>(z);
                indexImage[py][px] = static_cast<int>(i);
            }
        }
    }
    // Window rows count up from the bottom while screen points count down from the top. With 600
    // rows, window row 10 becomes image row 589.
    std::reverse(indexImage.begin(), indexImage.end());
    if (depthImage != nullptr) {
        std::reverse(depth.begin(), depth.end());
        *depthImage = std::move(depth);
    }
    return true;
}

// Finds the nearest mesh hit on the ray through a window position. The hits come sorted from near
// to far, so the first accepted one is the answer.
bool ASGLWidget::pickMeshPoint(float x, float y, osg::Vec3d& worldPoint)
{
    osgUtil::LineSegmentIntersector::Intersections hits;
    // Window coordinates with the origin at the bottom left, as given.
    if (!m_viewer->computeIntersections(m_viewer->getCamera(), osgUtil::Intersector::WINDOW, x, y, hits,
                                        0xFFFFFFFFu)) {
        return false;
    }
    for (const auto& hit : hits) {
        const osg::Drawable* drawable = hit.drawable.get();
        if (drawable == nullptr) {
            continue;
        }
        const std::string& name = drawable->getName();
        // Drawables with another name are passed over, so a named helper in front does not hide
        // the mesh behind it; unnamed ones count as model parts.
        if (!name.empty() && name != "MeshModel") {
            continue;
        }
        if (std::string(drawable->className()).find("Geometry") != std::string::npos) {
            worldPoint = hit.getWorldIntersectPoint();
            return true;
        }
    }
    return false;
}

// The screen point is in Qt's logical pixels from the top left and is scaled by the pixel ratio: x
// = 100 at ratio 1.5 reads column 150.
void ASGLWidget::pickRotationCenter(const QPoint& screenPoint,
                                    const std::map<std::string, osg::ref_ptr<osg::Geode>>& cloudGeodes,
                                    const std::map<std::string, osg::ref_ptr<osg::Geode>>& meshGeodes,
                                    const std::map<std::string, std::shared_ptr<DIZ::PointCloud>>& clouds)
{
    osg::Camera* camera = m_viewer->getCamera();
    if (camera->getViewport() == nullptr) {
        return;
    }
    const double r = devicePixelRatioF();
    // Candidates in world coordinates, each through its own geode's matrix.
    std::vector<osg::Vec3d> candidates;
    for (const auto& [name, geode] : cloudGeodes) {
        std::vector<std::vector<int>> image;
        if (!buildVertexIndexMap(geode, image)) {
            continue;
        }
        const int col = static_cast<int>(screenPoint.x() * r);
        const int row = static_cast<int>(screenPoint.y() * r);
        // Gives -1 outside the image, so a cursor at the border can probe its neighbours without
        // extra tests.
        auto at = [&](int c, int rr) {
            if (rr < 0 || c < 0 || rr >= static_cast<int>(image.size()) || c >= static_cast<int>(image[rr].size())) {
                return -1;
            }
            return image[rr][c];
        };
        int index = at(col, row);
        // Points are sparse, so a miss by one pixel is forgiven. The first filled neighbour in
        // list order is taken, not the nearest in depth.
        if (index < 0) {
            const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
            for (const auto& o : around) {
                index = at(col + o[0], row + o[1]);
                if (index >= 0) {
                    break;
                }
            }
        }
        const auto model = clouds.find(name);
        if (index < 0 || model == clouds.end() || !model->second) {
            continue;
        }
        // A thinned live cloud draws one point of each run of its cloud.
        int stride = 1;
        if (const osg::Geometry* geometry = modelGeometry(geode.get());
            geometry != nullptr && geometry->getUserValue("pointStride", stride) && stride > 1) {
            // A negative count would become huge as an unsigned value, hence the clamp to zero.
            const auto count = static_cast<std::size_t>(std::max(model->second->GetPointCount(), 0));
            const std::size_t point = view::thinnedPointIndex(static_cast<std::size_t>(index), stride, count);
            // A drawn index that maps past the cloud's end becomes -1 and is dropped by the next
            // test.
            index = point < count ? static_cast<int>(point) : -1;
        }
        if (index < 0 || index >= model->second->GetPointCount()) {
            continue;
        }
        const DIZ::Vector3 p = model->second->GetPointCoord(index);
        candidates.push_back(osg::Vec3d(p.x, p.y, p.z) * localToWorld(geode.get()));
    }
    if (!meshGeodes.empty()) {
        osg::Vec3d hit;
        // Here y is flipped, as the intersection test counts from the bottom: height 600, y = 100
        // and ratio 2 give 1000.
        if (pickMeshPoint(static_cast<float>(screenPoint.x() * r),
                          static_cast<float>((height() - screenPoint.y()) * r), hit)) {
            candidates.push_back(hit);
        }
    }
    if (candidates.empty()) {
        return;
    }
    const osg::Matrixd toWindow = worldToWindow(camera);
    double best = std::numeric_limits<double>::infinity();
    osg::Vec3d centre;
    bool found = false;
    for (const auto& c : candidates) {
        const osg::Vec4d w = osg::Vec4d(c, 1.0) * toWindow;
        const double z = w.w() != 0.0 ? w.z() / w.w() : std::numeric_limits<double>::infinity();
        // The first candidate is accepted whatever its depth, so a centre exists even when that
        // depth is infinite.
        if (!found || z < best) {
            best = z;
            centre = c;
            found = true;
        }
    }
    manipulator()->setCenter(centre);
}

} // namespace nl
