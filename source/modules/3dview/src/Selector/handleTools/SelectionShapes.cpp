/*
 * Draws the outlines of the selection tools and decides which model points fall inside them. The
 * outline builders all go through plainGeometry, and showOutline hangs the result under the camera
 * that findHudCamera returns. For a selection pass, WindowProjection chains the matrices from
 * local space to window pixels, VertexProjector applies that chain vertex by vertex, and the shape
 * tests and DepthTest judge the resulting points. SavedModelGroup stands apart: it is built before
 * a tool changes the model group and puts children and colours back afterwards. The modifier
 * source is the only state shared by the whole process.
 */
#include "SelectionShapes.h"

#include "GeometryLookup.h"

#include <QGuiApplication>

#include <osg/CullFace>
#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Transform>
#include <osg/Uniform>
#include <osg/ValueObject>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <utility>

namespace nl {
namespace selshape {

namespace {

// The look every outline shares: normal and colour bound overall, unlit,
// 1.5 x the pixel ratio wide.
osg::ref_ptr<osg::Geometry> outlineGeometry(osg::Vec3Array* vertices, GLenum mode, const osg::Vec4f& colour,
                                            int pixelRatio)
{
    osg::ref_ptr<osg::Geometry> geometry = plainGeometry(vertices, colour);
    geometry->getOrCreateStateSet()->setAttribute(new osg::LineWidth(1.5f * static_cast<float>(pixelRatio)));
    // The vertex count is read here, so the array must be filled before this call; vertices added
    // later would not be drawn.
    geometry->addPrimitiveSet(new osg::DrawArrays(mode, 0, static_cast<GLsizei>(vertices->size())));
    return geometry;
}

// A function-local static, so the source exists from its first use on and starts empty, which
// heldModifiers takes as the application's own keyboard state.
std::function<Qt::KeyboardModifiers()>& modifiersSource()
{
    static std::function<Qt::KeyboardModifiers()> source;
    return source;
}

} // namespace

// Builds three parallel lists, one entry per child, so that index i names the same child in each.
// A child without a geometry or without Vec4 colours still gets an entry, with a null colour copy,
// which restoreColours reads as "had none".
SavedModelGroup::SavedModelGroup(osg::Group* modelGroup) : m_group(modelGroup)
{
    if (modelGroup == nullptr) {
        return;
    }
    for (unsigned i = 0; i < modelGroup->getNumChildren(); ++i) {
        osg::Node* child = modelGroup->getChild(i);
        m_children.emplace_back(child);
        osg::ref_ptr<osg::Vec4Array> copy;
        osg::Array::Binding binding = osg::Array::BIND_PER_VERTEX;
        if (osg::Geometry* geometry = firstGeometry(child)) {
            const auto* colours = dynamic_cast<const osg::Vec4Array*>(geometry->getColorArray());
            if (colours != nullptr && !colours->empty()) {
                // A deep copy: restoreColours has to find the old values even when the geometry's
                // own array was painted in place.
                copy = new osg::Vec4Array(colours->begin(), colours->end());
                binding = colours->getBinding();
            }
        }
        m_colours.push_back(copy);
        m_bindings.push_back(binding);
    }
}

// Rebuilds the child list from scratch, so saved children that were taken out come back too. With
// A and B saved and the group now holding B and M, the result is A, B, M.
void SavedModelGroup::restoreChildren() const
{
    if (!m_group.valid()) {
        return;
    }
    // These references keep the added children alive: removeChildren below may drop the last other
    // reference to them.
    std::vector<osg::ref_ptr<osg::Node>> added;
    for (unsigned i = 0; i < m_group->getNumChildren(); ++i) {
        osg::Node* child = m_group->getChild(i);
        if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) {
            added.emplace_back(child);
        }
    }
    m_group->removeChildren(0, m_group->getNumChildren());
    for (const auto& child : m_children) {
        m_group->addChild(child.get());
    }
    for (const auto& child : added) {
        m_group->addChild(child.get());
    }
    m_group->dirtyBound();
}

// The children go back first, then each colour array is refilled from the saved copy. The copy
// itself is never handed to the geometry, so the same object can restore any number of times.
void SavedModelGroup::restoreColours() const
{
    restoreChildren();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        osg::Geometry* geometry = firstGeometry(m_children[i].get());
        if (geometry == nullptr) {
            continue;
        }
        auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
        const osg::Vec4Array* original = m_colours[i].get();
        // Stays false when the geometry carries no such user value, which then counts as not
        // showing the model's own colours.
        bool shown = false;
        geometry->getUserValue("isShowColor", shown);
        if (original == nullptr) {
            // The child had no colours of its own: whatever was painted goes.
            if (colours != nullptr) {
                colours->clear();
                // The binding has to go with the values: an empty array still bound per vertex
                // would be read past its end.
                colours->setBinding(osg::Array::BIND_OFF);
                colours->dirty();
            }
            // Without colours of its own the child has nothing to show, so the uniforms below are
            // switched off whatever the user value says.
            shown = false;
        } else {
            if (colours == nullptr) {
                colours = new osg::Vec4Array;
            }
            colours->assign(original->begin(), original->end());
            // The binding they had: one colour bound overall stays overall
            // (per vertex it would be read past its end).
            geometry->setColorArray(colours, m_bindings[i]);
            colours->dirty();
        }
        if (!shown) {
            setBoolUniform(geometry, "showVertexColor", false);
            setBoolUniform(geometry, "hasColorNeedLight", false);
        }
    }
    if (m_group.valid()) {
        m_group->dirtyBound();
    }
}

// Only an existing uniform is written, because the shaders that read it are set up elsewhere. The
// node gets a state set as a side effect even when the result is false.
bool setBoolUniform(osg::Node* node, const char* name, bool on)
{
    if (node == nullptr) {
        return false;
    }
    osg::Uniform* uniform = node->getOrCreateStateSet()->getUniform(name);
    if (uniform == nullptr) {
        return false;
    }
    uniform->set(on);
    return true;
}

// The geometry takes a reference to the vertex array rather than copying it, so later changes to
// the array reach the geometry as well. One normal and one colour serve all vertices through the
// overall binding.
osg::ref_ptr<osg::Geometry> plainGeometry(osg::Vec3Array* vertices, const osg::Vec4f& colour)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    geometry->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geometry;
}

// True means that a lasso is under way, not that the point was added: a step that is too short
// also returns true. Only x and y count for the distance.
bool appendLassoPoint(std::vector<osg::Vec3f>& path, const osg::Vec3f& point, osgGA::GUIActionAdapter& aa)
{
    if (path.empty()) {
        return false;
    }
    const osg::Vec3f& last = path.back();
    const double d = std::hypot(double(point.x()) - last.x(), double(point.y()) - last.y());
    double height = 400.0;
    if (auto* viewer = dynamic_cast<osgViewer::Viewer*>(&aa)) {
        if (const osg::Viewport* viewport = viewer->getCamera()->getViewport()) {
            height = viewport->height();
        }
    }
    // At the default height of 400 a step must be longer than 2 / 400 = 0.005 in the path's units
    // to be kept.
    if (height * d > 2.0) {
        path.push_back(point);
    }
    return true;
}

osg::ref_ptr<osg::Geode> rectangleGeode(const osg::Vec3f& start, const osg::Vec3f& end, const osg::Vec4f& colour,
                                        int pixelRatio)
{
    // Sorting the corners makes the loop independent of the drag direction: a drag from (5, 1) to
    // (2, 7) gives x from 2 to 5 and y from 1 to 7. The z of both corners is dropped.
    const float x0 = std::min(start.x(), end.x());
    const float x1 = std::max(start.x(), end.x());
    const float y0 = std::min(start.y(), end.y());
    const float y1 = std::max(start.y(), end.y());
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3f(x0, y0, 0.0f));
    vertices->push_back(osg::Vec3f(x1, y0, 0.0f));
    vertices->push_back(osg::Vec3f(x1, y1, 0.0f));
    vertices->push_back(osg::Vec3f(x0, y1, 0.0f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(outlineGeometry(vertices.get(), GL_LINE_LOOP, colour, pixelRatio).get());
    return geode;
}

osg::ref_ptr<osg::Geode> lassoGeode(const std::vector<osg::Vec3f>& points, const osg::Vec4f& colour, int pixelRatio)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(points.begin(), points.end());
    osg::ref_ptr<osg::Geometry> geometry = outlineGeometry(vertices.get(), GL_LINE_LOOP, colour, pixelRatio);
    osg::StateSet* state = geometry->getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    // Set without its mode, and the mode is switched off on the next line, so the attribute culls
    // nothing.
    state->setAttribute(new osg::CullFace(osg::CullFace::FRONT_AND_BACK));
    state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

osg::ref_ptr<osg::Geode> polygonGeode(const std::vector<osg::Vec3f>& points, const osg::Vec4f& colour, int pixelRatio,
                                      osg::ref_ptr<osg::Geometry>& closeLine)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    // GL_LINES needs both ends of each segment, so inner points appear twice: 4 points give 3
    // segments and 6 vertices. Writing i + 1 < size instead of i < size - 1 keeps an empty list
    // from wrapping the unsigned count.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        vertices->push_back(points[i]);
        vertices->push_back(points[i + 1]);
    }
    osg::ref_ptr<osg::Geometry> geometry = outlineGeometry(vertices.get(), GL_LINES, colour, pixelRatio);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    if (points.size() > 1) {
        closeLine = new osg::Geometry;
        osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
        ends->push_back(points.front());
        ends->push_back(points.back());
        closeLine->setVertexArray(ends.get());
        // The closing line shares the colour array and the line width object of the open path, so
        // a change to either shows on both.
        closeLine->setColorArray(geometry->getColorArray(), osg::Array::BIND_OVERALL);
        osg::StateSet* state = closeLine->getOrCreateStateSet();
        state->setAttributeAndModes(new osg::LineStipple(2, 0x0F0F), osg::StateAttribute::ON);
        state->setAttribute(geometry->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
        closeLine->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
        geode->addDrawable(closeLine.get());
    }
    return geode;
}

// The old children are released before the new one is added, so a caller that passes a geode
// already shown must hold its own reference to it.
void showOutline(osg::Camera* hudCamera, osg::Node* geode)
{
    if (hudCamera == nullptr) {
        return;
    }
    hudCamera->removeChildren(0, hudCamera->getNumChildren());
    if (geode != nullptr) {
        hudCamera->addChild(geode);
    }
    hudCamera->dirtyBound();
}

// Searches upwards from the model group, since the camera is its sibling under the root. The
// returned pointer carries no reference.
osg::Camera* findHudCamera(osg::Group* modelGroup)
{
    if (modelGroup == nullptr) {
        return nullptr;
    }
    for (unsigned p = 0; p < modelGroup->getNumParents(); ++p) {
        osg::Group* parent = modelGroup->getParent(p);
        if (parent->getName() != "root_node") {
            continue;
        }
        for (unsigned c = 0; c < parent->getNumChildren(); ++c) {
            osg::Node* child = parent->getChild(c);
            if (child->getName() == "HUDCamera") {
                return child->asCamera();
            }
        }
    }
    return nullptr;
}

// Casts a ray from the point towards larger x and flips the result at each edge it crosses. In the
// square (0, 0), (4, 0), (4, 4), (0, 4) the point (1, 2) crosses only the edge at x = 4, one flip,
// so it is inside.
bool pointInPolygon(const osg::Vec3f& point, const std::vector<osg::Vec3f>& polygon)
{
    if (polygon.size() <= 2) {
        return false;
    }
    float xMin = polygon.front().x();
    float xMax = xMin;
    float yMin = polygon.front().y();
    float yMax = yMin;
    for (const osg::Vec3f& p : polygon) {
        xMin = std::min(xMin, p.x());
        xMax = std::max(xMax, p.x());
        yMin = std::min(yMin, p.y());
        yMax = std::max(yMax, p.y());
    }
    const double x = point.x();
    const double y = point.y();
    if (x < xMin || x > xMax || y < yMin || y > yMax) {
        return false;
    }
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one and starts at the last point, which brings in the closing edge.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x();
        const double yi = polygon[i].y();
        const double xj = polygon[j].x();
        const double yj = polygon[j].y();
        // A horizontal edge would divide by zero in the crossing formula below.
        if (yi == yj) {
            continue;
        }
        // The y range is half open, so where one edge ends at a vertex and the next goes on in the
        // same direction, a ray through that vertex counts one crossing and not two.
        if (std::min(yi, yj) <= y && y < std::max(yi, yj) && x < (y - yi) * (xj - xi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

// Compares squares, which saves the root; a point exactly on the circle, or any point with radius
// 0, is outside.
bool pointInCircle(const osg::Vec3f& point, const osg::Vec3f& centre, float radius)
{
    const float dx = point.x() - centre.x();
    const float dy = point.y() - centre.y();
    return radius * radius > dx * dx + dy * dy;
}

WindowProjection::WindowProjection(const osg::Matrixd& view, const osg::Matrixd& projection,
                                   const osg::Viewport* viewport, const osg::Node* geometry)
{
    if (geometry != nullptr) {
        const osg::NodePathList paths = geometry->getParentalNodePaths();
        if (!paths.empty()) {
            // Cameras are left out of the path because the view matrix is multiplied in separately
            // below. Without a geometry or a path the matrix stays the identity, so local
            // coordinates count as world coordinates.
            m_localToWorld = osg::computeLocalToWorld(paths.back(), true);
        }
    }
    // osg multiplies row vectors from the left, so the matrix applied first stands first.
    m_localToEye = m_localToWorld * view;
    m_localToWindow = m_localToEye * projection;
    if (viewport != nullptr) {
        const osg::Matrixd window = viewport->computeWindowMatrix();
        m_localToWindow = m_localToWindow * window;
        // The window matrix holds half the width at (0, 0) and x plus half the width at (3, 0).
        // For x = 10 and width 801 that is 410.5 - 400 = 10.5, cut to 10; truncating the half
        // width first keeps odd sizes from losing a pixel.
        m_originX = static_cast<int>(window(3, 0) - static_cast<int>(window(0, 0)));
        m_originY = static_cast<int>(window(3, 1) - static_cast<int>(window(1, 1)));
    }
}

WindowProjection::WindowProjection(const osg::Camera& camera, const osg::Node* geometry)
    : WindowProjection(camera.getViewMatrix(), camera.getProjectionMatrix(), camera.getViewport(), geometry)
{
}

// The division by w assumes a point that is not in the eye plane, where w is 0 under a perspective
// projection.
osg::Vec3d WindowProjection::window(const osg::Vec3d& local) const
{
    const osg::Vec4d c = osg::Vec4d(local, 1.0) * m_localToWindow;
    return osg::Vec3d(c.x() / c.w() - m_originX, c.y() / c.w() - m_originY, c.z() / c.w());
}

double WindowProjection::eyeDepth(const osg::Vec3d& local) const { return -(local * m_localToEye).z(); }

osg::Vec3d WindowProjection::localViewDirection() const
{
    // The eye looks down its -z axis; take that direction back through the
    // linear part of the local-to-eye map.
    const osg::Matrixd eyeToLocal = osg::Matrixd::inverse(m_localToEye);
    osg::Vec3d direction = osg::Matrixd::transform3x3(osg::Vec3d(0.0, 0.0, -1.0), eyeToLocal);
    // The inverse also carries the model's scale: a model scaled by 2 gives a vector of length 0.5
    // before this.
    direction.normalize();
    return direction;
}

// With row vectors each output coordinate is formed from one matrix column, so the columns are
// copied out here. Later changes to the projection do not reach this copy.
VertexProjector::VertexProjector(const WindowProjection& projection)
{
    const osg::Matrixd& m = projection.m_localToWindow;
    const osg::Matrixd& e = projection.m_localToEye;
    for (int row = 0; row < 4; ++row) {
        m_x[row] = m(row, 0);
        m_y[row] = m(row, 1);
        m_w[row] = m(row, 3);
        m_z[row] = e(row, 2);
        m_ew[row] = e(row, 3);
    }
    // An exact comparison on purpose: the division is left out only when it would be by exactly 1.
    m_affineEye = m_ew[0] == 0.0 && m_ew[1] == 0.0 && m_ew[2] == 0.0 && m_ew[3] == 1.0;
    m_originX = projection.m_originX;
    m_originY = projection.m_originY;
}

// The third component is the eye depth, not the window depth, so it can go to DepthTest::visible
// as it is.
std::vector<osg::Vec3f> projectVerticesToWindow(const WindowProjection& projection, const osg::Geometry& geometry)
{
    std::vector<osg::Vec3f> out;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    if (vertices == nullptr) {
        return out;
    }
    out.reserve(vertices->size());
    const VertexProjector project(projection);
    for (const osg::Vec3f& v : *vertices) {
        out.push_back(project(v));
    }
    return out;
}

// Keeps a plain pointer to the image, so the image must outlive the test.
DepthTest::DepthTest(const SelectionDepth& depth, double relativeTolerance)
    : m_image(depth.image), m_tolerance(relativeTolerance)
{
    if (m_image == nullptr) {
        return;
    }
    // A window depth d is the normalised z = 2d - 1 of the point (x, y, z) in
    // clip space; its eye-space z follows from the inverse projection's third
    // and fourth columns alone.
    const osg::Matrixd inverse = osg::Matrixd::inverse(depth.projection);
    m_a = inverse(2, 2);
    m_b = inverse(3, 2);
    m_c = inverse(2, 3);
    m_e = inverse(3, 3);
    // One 32-bit float per pixel is the only layout that visible may read by byte offset; other
    // images go through getColor.
    if (m_image->getDataType() == GL_FLOAT && m_image->data() != nullptr && m_image->getPixelSizeInBits() == 32) {
        m_floatRows = m_image->data();
        m_rowBytes = m_image->getRowStepInBytes();
    }
}

bool DepthTest::visible(const osg::Vec3d& window, double eyeDepth) const
{
    if (eyeDepth <= 0.0) {
        return false;
    }
    if (m_image == nullptr) {
        return true;
    }
    // Written as a negated conjunction so that a NaN coordinate fails too; the casts to int below
    // need values already known to be in range.
    if (!(window.x() >= 0.0 && window.y() >= 0.0 && window.x() < m_image->s() && window.y() < m_image->t())) {
        return false;
    }
    const int column = static_cast<int>(window.x());
    const int row = static_cast<int>(window.y());
    float drawn = 1.0f;
    if (m_floatRows != nullptr) {
        // In a tightly packed image 100 pixels wide, column 3 of row 2 lies at byte 2 * 400 + 12 =
        // 812. memcpy avoids any demand on the alignment of the data.
        std::memcpy(&drawn, m_floatRows + static_cast<std::size_t>(row) * m_rowBytes + 4u * column, sizeof drawn);
    } else {
        drawn = m_image->getColor(column, row).r();
    }
    // The far plane: nothing drawn there hides anything.
    if (drawn >= 1.0f) {
        return true;
    }
    const double z = 2.0 * drawn - 1.0;
    const double drawnDepth = -(m_a * z + m_b) / (m_c * z + m_e);
    // With the default tolerance of 0.005 and a surface drawn at distance 10, points up to 10.05
    // count as visible.
    return eyeDepth <= drawnDepth * (1.0 + m_tolerance);
}

// Inverts the projection on each call; a loop over many points should keep one DepthTest instead.
bool isPointVisible(const SelectionDepth& depth, const osg::Vec3d& window, double eyeDepth, double relativeTolerance)
{
    return DepthTest(depth, relativeTolerance).visible(window, eyeDepth);
}

// Other modifiers held at the same time do not matter.
bool removeModifiersHeld()
{
    const Qt::KeyboardModifiers held = heldModifiers();
    return held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
}

Qt::KeyboardModifiers heldModifiers()
{
    const auto& source = modifiersSource();
    return source ? source() : QGuiApplication::keyboardModifiers();
}

// Replaces the source for the whole process and takes no lock, so it must not run while another
// thread asks for the modifiers.
void setHeldModifiersSource(std::function<Qt::KeyboardModifiers()> source) { modifiersSource() = std::move(source); }

} // namespace selshape
} // namespace nl
