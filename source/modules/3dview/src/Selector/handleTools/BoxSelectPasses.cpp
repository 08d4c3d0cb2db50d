#include "BoxSelectPasses.h"

#include "SelectionShapes.h"

#include "ConnectedRegion.h"
#include "LogRecord.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <osg/PrimitiveSet>
#include <osg/Viewport>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

namespace qd3DSelect {

namespace {
namespace boxpass {

// The index lists that number a mesh's triangles.
const osg::DrawElementsUInt* triangleList(const osg::PrimitiveSet* set)
{
    const auto* elements = dynamic_cast<const osg::DrawElementsUInt*>(set);
    return elements != nullptr && elements->getMode() == GL_TRIANGLES ? elements : nullptr;
}

std::size_t triangleCount(const osg::Geometry& geometry)
{
    std::size_t count = 0;
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        if (const osg::DrawElementsUInt* list = triangleList(geometry.getPrimitiveSet(i))) {
            count += list->size() / 3;
        }
    }
    return count;
}

// A window point that is in front of the eye: a point at or behind the eye
// projects mirrored and lies inside no shape.
inline bool inFront(const osg::Vec3f& window) { return window.z() > 0.0f; }

// Whether a pass has a model and a camera with a viewport to work with.
bool canPass(const PassScene& scene)
{
    return scene.geometry != nullptr && scene.camera != nullptr && scene.camera->getViewport() != nullptr;
}

// What every pass reads of the model and the camera, gathered once (the
// scene as canPass accepts it).
struct Model
{
    explicit Model(const PassScene& scene) : projection(*scene.camera, scene.geometry) {}

    const osg::Vec3Array* vertices = nullptr;
    // Per-vertex normals: vertices below ownNormals have their own.
    const osg::Vec3Array* normals = nullptr;
    std::size_t ownNormals = 0;
    osg::Vec3f viewDirection;
    nl::selshape::WindowProjection projection;
    // (x, y) in viewport pixels and the eye depth of every vertex; left
    // empty for a cloud's polygon pass, which projects each vertex as it
    // goes.
    std::vector<osg::Vec3f> window;
    bool mesh = false;
    // Triangles of a mesh, in selection order.
    std::vector<osg::Vec3i> triangles;

    // A vertex faces the camera when its normal points against the viewing
    // direction; one without a normal of its own faces it, as the view
    // lights it.
    bool vertexFaces(std::size_t i) const
    {
        return i >= ownNormals || (*normals)[i] * viewDirection < 0.0f;
    }

    // Each corner by its normal; a triangle with a corner that has none, by
    // its winding: counter-clockwise in the window faces the camera.
    bool triangleFaces(const osg::Vec3i& t) const
    {
        const auto a = static_cast<std::size_t>(t.x());
        const auto b = static_cast<std::size_t>(t.y());
        const auto c = static_cast<std::size_t>(t.z());
        if (a < ownNormals && b < ownNormals && c < ownNormals) {
            return vertexFaces(a) && vertexFaces(b) && vertexFaces(c);
        }
        const osg::Vec3f& p = window[a];
        const osg::Vec3f& q = window[b];
        const osg::Vec3f& r = window[c];
        const double area = (double(q.x()) - p.x()) * (double(r.y()) - p.y()) -
                            (double(r.x()) - p.x()) * (double(q.y()) - p.y());
        return area > 0.0;
    }

    // Corner ids inside the vertex array and all three in front of the eye.
    bool triangleInFront(const osg::Vec3i& t) const
    {
        const int n = static_cast<int>(window.size());
        return t.x() >= 0 && t.y() >= 0 && t.z() >= 0 && t.x() < n && t.y() < n && t.z() < n &&
               inFront(window[t.x()]) && inFront(window[t.y()]) && inFront(window[t.z()]);
    }

    osg::Vec3d centroid(const osg::Vec3i& t) const
    {
        return (osg::Vec3d((*vertices)[t.x()]) + osg::Vec3d((*vertices)[t.y()]) + osg::Vec3d((*vertices)[t.z()])) /
               3.0;
    }
};

// Whether two projections map eye points to the same window x and y, to the
// bit: all but their third column (the window depth, where the view's near
// and far planes, computed anew at every frame, go) are equal. The eye
// depth does not depend on the projection at all. (The brush reads no
// window depth.)
bool sameWindowMap(const osg::Matrixd& a, const osg::Matrixd& b)
{
    for (int row = 0; row < 4; ++row) {
        for (int column : {0, 1, 3}) {
            if (a(row, column) != b(row, column)) {
                return false;
            }
        }
    }
    return true;
}

// Reads the model for a pass; false when it has no vertices to pass over.
// The window points are projected for a mesh, or when asked for.
bool readModel(const PassScene& scene, Model& model, bool cloudWindow)
{
    const osg::Geometry& geometry = *scene.geometry;
    model.vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    if (model.vertices == nullptr || model.vertices->empty()) {
        return false;
    }
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry.getNormalArray());
    if (normals != nullptr && normals->getBinding() == osg::Array::BIND_PER_VERTEX) {
        model.normals = normals;
        model.ownNormals = std::min<std::size_t>(normals->size(), model.vertices->size());
    }
    model.viewDirection = osg::Vec3f(model.projection.localViewDirection());
    model.mesh = isTriangleMesh(geometry);
    if (model.mesh || cloudWindow) {
        model.window = nl::selshape::projectVerticesToWindow(model.projection, geometry);
    }
    if (model.mesh) {
        model.triangles = geometryTriangles(geometry);
    }
    return true;
}

// The visibility test of a pass against the view's drawn depth, under the
// matrices the depth was drawn with; without a depth image everything in
// front of the eye is visible.
class Visibility
{
public:
    Visibility(const PassScene& scene, const Model& model)
        : m_depth(scene.depth),
          m_active(scene.depth.image != nullptr),
          m_sameCamera(scene.depth.view == scene.camera->getViewMatrix() &&
                       scene.depth.projection == scene.camera->getProjectionMatrix()),
          m_projection(scene.depth.view, scene.depth.projection, scene.camera->getViewport(), scene.geometry),
          m_model(model)
    {
    }

    // Vertex i, whose window point is w.
    bool vertex(std::size_t i, const osg::Vec3f& w) const
    {
        if (!m_active) {
            return true;
        }
        if (m_sameCamera) {
            return m_depth.visible(osg::Vec3d(w.x(), w.y(), 0.0), w.z());
        }
        return point(osg::Vec3d((*m_model.vertices)[i]));
    }

    bool point(const osg::Vec3d& local) const
    {
        if (!m_active) {
            return true;
        }
        return m_depth.visible(m_projection.window(local), m_projection.eyeDepth(local));
    }

private:
    nl::selshape::DepthTest m_depth;
    bool m_active;
    bool m_sameCamera;
    nl::selshape::WindowProjection m_projection;
    const Model& m_model;
};

// The polygon as nl::selshape::pointInPolygon tests it (bounding box, then
// a crossing count over the edges, the last point joined to the first,
// horizontal edges never counting), with the edges sorted into horizontal
// bands so that a point meets only the edges of its band: a lasso of
// hundreds of points costs a few edges per vertex instead of all of them.
class Shape
{
public:
    explicit Shape(const std::vector<osg::Vec3f>& polygon)
    {
        if (polygon.size() < 3) {
            return;
        }
        m_valid = true;
        m_xMin = m_xMax = polygon.front().x();
        m_yMin = m_yMax = polygon.front().y();
        for (const osg::Vec3f& p : polygon) {
            m_xMin = std::min(m_xMin, p.x());
            m_xMax = std::max(m_xMax, p.x());
            m_yMin = std::min(m_yMin, p.y());
            m_yMax = std::max(m_yMax, p.y());
        }
        const std::size_t n = polygon.size();
        m_box = isBox(polygon);
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double yi = polygon[i].y();
            const double yj = polygon[j].y();
            if (yi != yj) {
                m_edges.push_back({polygon[i].x(), yi, polygon[j].x(), yj});
            }
        }
        if (m_edges.empty()) {
            return;
        }
        m_bandCount = static_cast<int>(std::min<std::size_t>(m_edges.size(), 4096));
        m_bandHeight = (double(m_yMax) - double(m_yMin)) / m_bandCount;
        // Every edge goes into each band its y extent touches.
        std::vector<std::size_t> sizes(static_cast<std::size_t>(m_bandCount) + 1, 0);
        for (const Edge& e : m_edges) {
            for (int b = band(std::min(e.yi, e.yj)); b <= band(std::max(e.yi, e.yj)); ++b) {
                ++sizes[static_cast<std::size_t>(b) + 1];
            }
        }
        std::partial_sum(sizes.begin(), sizes.end(), sizes.begin());
        m_bandStart = sizes;
        m_bandEdges.resize(sizes.back());
        for (std::size_t k = 0; k < m_edges.size(); ++k) {
            const Edge& e = m_edges[k];
            for (int b = band(std::min(e.yi, e.yj)); b <= band(std::max(e.yi, e.yj)); ++b) {
                m_bandEdges[sizes[static_cast<std::size_t>(b)]++] = static_cast<std::uint32_t>(k);
            }
        }
    }

    bool valid() const { return m_valid; }

    bool contains(const osg::Vec3f& p) const
    {
        if (m_box) {
            // The crossing count of a box: its vertical sides cross at
            // their own x exactly, its horizontal sides never count.
            return p.x() >= m_xMin && p.x() < m_xMax && p.y() >= m_yMin && p.y() < m_yMax;
        }
        if (!m_valid || p.x() < m_xMin || p.x() > m_xMax || p.y() < m_yMin || p.y() > m_yMax || m_edges.empty()) {
            return false;
        }
        const double x = p.x();
        const double y = p.y();
        const auto b = static_cast<std::size_t>(band(y));
        bool inside = false;
        for (std::size_t k = m_bandStart[b]; k < m_bandStart[b + 1]; ++k) {
            const Edge& e = m_edges[m_bandEdges[k]];
            if (std::min(e.yi, e.yj) <= y && y < std::max(e.yi, e.yj) &&
                x < (y - e.yi) * (e.xj - e.xi) / (e.yj - e.yi) + e.xi) {
                inside = !inside;
            }
        }
        return inside;
    }

private:
    struct Edge
    {
        double xi;
        double yi;
        double xj;
        double yj;
    };

    // Four distinct corners of the bounding box joined by horizontal and
    // vertical sides: a dragged rectangle.
    bool isBox(const std::vector<osg::Vec3f>& polygon) const
    {
        if (polygon.size() != 4 || !(m_xMin < m_xMax) || !(m_yMin < m_yMax)) {
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const osg::Vec3f& p = polygon[i];
            const osg::Vec3f& q = polygon[(i + 1) % 4];
            if ((p.x() != m_xMin && p.x() != m_xMax) || (p.y() != m_yMin && p.y() != m_yMax) ||
                (p.x() != q.x()) == (p.y() != q.y())) {
                return false;
            }
        }
        // Opposite corners apart too: all four corners, each once.
        const auto apart = [](const osg::Vec3f& a, const osg::Vec3f& b) { return a.x() != b.x() || a.y() != b.y(); };
        return apart(polygon[0], polygon[2]) && apart(polygon[1], polygon[3]);
    }

    // The band of a height: rises with y (every step of it rounds
    // monotonically), so an edge whose y extent holds a point's y lies in
    // the point's band.
    int band(double y) const
    {
        const double b = (y - double(m_yMin)) / m_bandHeight;
        if (!(b > 0.0)) {
            return 0;
        }
        return b >= m_bandCount ? m_bandCount - 1 : static_cast<int>(b);
    }

    bool m_valid = false;
    bool m_box = false;
    float m_xMin = 0.0f;
    float m_xMax = 0.0f;
    float m_yMin = 0.0f;
    float m_yMax = 0.0f;
    std::vector<Edge> m_edges;
    int m_bandCount = 0;
    double m_bandHeight = 0.0;
    std::vector<std::size_t> m_bandStart;
    std::vector<std::uint32_t> m_bandEdges;
};

// Vertices of a cloud in front of the eye, facing the camera (unless
// through), inside the polygon and visible (unless through).
void cloudInPolygon(const Model& model, const Visibility& visibility, const Shape& shape, bool through,
                    std::vector<int>& out)
{
    // Each vertex is projected as it comes (no window array for millions of
    // points); facing, the cheapest test, goes first.
    const nl::selshape::VertexProjector project(model.projection);
    const osg::Vec3Array& vertices = *model.vertices;
    const std::size_t n = vertices.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!through && !model.vertexFaces(i)) {
            continue;
        }
        const osg::Vec3f w = project(vertices[i]);
        if (!inFront(w) || !shape.contains(w) || (!through && !visibility.vertex(i, w))) {
            continue;
        }
        out.push_back(static_cast<int>(i));
    }
}

// Triangles of a mesh with all three corners in front of the eye, facing
// (unless through) and inside the polygon, and a visible centroid (unless
// through).
void meshInPolygon(const Model& model, const Visibility& visibility, const Shape& shape, bool through,
                   std::vector<int>& out)
{
    out.reserve(model.triangles.size());
    for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        const osg::Vec3i& tri = model.triangles[t];
        if (!model.triangleInFront(tri) || (!through && !model.triangleFaces(tri)) ||
            !shape.contains(model.window[tri.x()]) || !shape.contains(model.window[tri.y()]) ||
            !shape.contains(model.window[tri.z()]) || (!through && !visibility.point(model.centroid(tri)))) {
            continue;
        }
        out.push_back(static_cast<int>(t));
    }
}

// Whether the display geometry gives every triangle corner its own vertex:
// the mesh has per-corner texture coordinates and no vertex texture
// coordinate that is not zero.
bool meshCornerMode(const DIZ::TriMesh& mesh)
{
    if (!mesh.HasTriangleTexCoord()) {
        return false;
    }
    if (mesh.HasVertexTexCoord()) {
        for (const auto& uv : *mesh.GetVertexTexcoordList()) {
            if (uv.ToVector3().LengthSquared() > 0.0) {
                return false;
            }
        }
    }
    return true;
}

// The mesh triangles the display geometry draws, in its order: every
// triangle whose ids lie inside the vertex range (the view leaves the
// others out).
std::vector<int> drawnMeshTriangles(const DIZ::TriMesh& mesh)
{
    const int vertexCount = mesh.GetVertexCount();
    const int count = mesh.GetTriangleCount();
    std::vector<int> drawn;
    drawn.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int t = 0; t < count; ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        if (ids[0] >= 0 && ids[1] >= 0 && ids[2] >= 0 && ids[0] < vertexCount && ids[1] < vertexCount &&
            ids[2] < vertexCount) {
            drawn.push_back(t);
        }
    }
    return drawn;
}

void cloudRegion(const Model& model, const Visibility& visibility, const Shape& shape, const DIZ::PointCloud* cloud,
                 std::vector<int>& out)
{
    if (cloud == nullptr) {
        return;
    }
    if (static_cast<std::size_t>(cloud->GetPointCount()) != model.vertices->size()) {
        // The seeds are vertices of the shown geometry: with another cloud
        // they would name other points.
        NL_WARN << "connectDomainPick2: point cloud of " << cloud->GetPointCount() << " points does not match "
                << model.vertices->size() << " vertices";
        return;
    }
    std::vector<int> seeds;
    cloudInPolygon(model, visibility, shape, false, seeds);
    NL_INFO << "connectDomainPick2 CalcConnectedRegionBySeeds pc begin";
    DIZ::ConnectedRegion::FromSeeds(*cloud, seeds, out);
    NL_INFO << "connectDomainPick2 CalcConnectedRegionBySeeds pc end";
}

void meshRegion(const Model& model, const Visibility& visibility, const Shape& shape, const DIZ::TriMesh* mesh,
                std::vector<int>& out)
{
    if (mesh == nullptr) {
        return;
    }
    // Display triangle t is mesh triangle drawn[t]; when the mesh does not
    // give the geometry's triangles, its ids would name other triangles.
    const std::vector<int> drawn = drawnMeshTriangles(*mesh);
    const bool corner = meshCornerMode(*mesh);
    if (drawn.size() != model.triangles.size() ||
        (!corner && static_cast<std::size_t>(mesh->GetVertexCount()) != model.window.size())) {
        NL_WARN << "connectDomainPick2: mesh of " << mesh->GetVertexCount() << " vertices and " << drawn.size()
                << " drawn triangles does not match " << model.window.size() << " vertices and "
                << model.triangles.size() << " triangles";
        return;
    }
    std::vector<int> seedTriangles;
    meshInPolygon(model, visibility, shape, false, seedTriangles);
    // Seed vertices: the corners of every seed triangle, in corner order;
    // with a corner per vertex in the geometry, the mesh's own ids.
    std::vector<int> seeds;
    seeds.reserve(3 * seedTriangles.size());
    for (int t : seedTriangles) {
        if (corner) {
            int ids[3];
            mesh->GetTriangleVertexIds(drawn[static_cast<std::size_t>(t)], ids);
            seeds.insert(seeds.end(), ids, ids + 3);
        } else {
            const osg::Vec3i& tri = model.triangles[static_cast<std::size_t>(t)];
            seeds.insert(seeds.end(), {tri.x(), tri.y(), tri.z()});
        }
    }
    NL_INFO << "connectDomainPick2 CalcConnectedRegionBySeeds mesh begin";
    std::vector<int> regionVertices;
    std::vector<int> regionTriangles;
    DIZ::ConnectedRegion::FromSeeds(*mesh, seeds, regionVertices, &regionTriangles);
    NL_INFO << "connectDomainPick2 CalcConnectedRegionBySeeds mesh end";
    // Back to the geometry's numbering (drawn rises with t, so the ids stay
    // ascending; triangles the view does not draw belong to no region).
    out.reserve(regionTriangles.size());
    for (int id : regionTriangles) {
        const auto it = std::lower_bound(drawn.begin(), drawn.end(), id);
        if (it != drawn.end() && *it == id) {
            out.push_back(static_cast<int>(it - drawn.begin()));
        }
    }
}

} // namespace boxpass
} // namespace

bool isTriangleMesh(const osg::Geometry& geometry)
{
    bool mesh = false;
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        if (const osg::DrawElementsUInt* list = boxpass::triangleList(geometry.getPrimitiveSet(i))) {
            mesh = !list->empty();
        }
    }
    return mesh;
}

std::vector<osg::Vec3i> geometryTriangles(const osg::Geometry& geometry)
{
    std::vector<osg::Vec3i> triangles;
    triangles.reserve(boxpass::triangleCount(geometry));
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        const osg::DrawElementsUInt* list = boxpass::triangleList(geometry.getPrimitiveSet(i));
        if (list == nullptr) {
            continue;
        }
        for (std::size_t k = 0; k + 2 < list->size(); k += 3) {
            // Ids beyond int come out negative and are refused by the passes.
            triangles.emplace_back(static_cast<int>((*list)[k]), static_cast<int>((*list)[k + 1]),
                                   static_cast<int>((*list)[k + 2]));
        }
    }
    return triangles;
}

std::size_t elementCount(const osg::Geometry& geometry)
{
    if (isTriangleMesh(geometry)) {
        return boxpass::triangleCount(geometry);
    }
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    return vertices != nullptr ? vertices->size() : 0;
}

PassResult elementsInPolygon(const PassScene& scene, const std::vector<osg::Vec3f>& polygon, bool selectThrough)
{
    PassResult result;
    if (!boxpass::canPass(scene)) {
        return result;
    }
    boxpass::Model model(scene);
    if (!boxpass::readModel(scene, model, false)) {
        return result;
    }
    result.ran = true;
    const boxpass::Shape shape(polygon);
    if (!shape.valid()) {
        return result;
    }
    const boxpass::Visibility visibility(scene, model);
    if (model.mesh) {
        boxpass::meshInPolygon(model, visibility, shape, selectThrough, result.indices);
    } else {
        boxpass::cloudInPolygon(model, visibility, shape, selectThrough, result.indices);
    }
    return result;
}

PassResult elementsInBrush(const PassScene& scene, const osg::Vec3f& centre, float radius)
{
    BrushStroke stroke;
    return stroke.step(scene, centre, radius);
}

// The window points of a stroke and what they were projected from.
struct BrushStroke::Projected
{
    explicit Projected(const PassScene& scene)
        : model(scene),
          geometry(scene.geometry),
          vertices(scene.geometry->getVertexArray()),
          normals(scene.geometry->getNormalArray()),
          vertexCount(vertices.valid() ? vertices->getNumElements() : 0),
          vertexRevision(vertices.valid() ? vertices->getModifiedCount() : 0),
          normalRevision(normals.valid() ? normals->getModifiedCount() : 0),
          primitiveSets(scene.geometry->getNumPrimitiveSets()),
          view(scene.camera->getViewMatrix()),
          projection(scene.camera->getProjectionMatrix()),
          viewport(scene.camera->getViewport()->x(), scene.camera->getViewport()->y(),
                   scene.camera->getViewport()->width(), scene.camera->getViewport()->height())
    {
    }

    bool sameScene(const PassScene& scene) const
    {
        const osg::Array* v = scene.geometry->getVertexArray();
        const osg::Array* n = scene.geometry->getNormalArray();
        const osg::Viewport* vp = scene.camera->getViewport();
        return scene.geometry == geometry.get() && v == vertices.get() && n == normals.get() &&
               v->getNumElements() == vertexCount && v->getModifiedCount() == vertexRevision &&
               (n == nullptr || n->getModifiedCount() == normalRevision) &&
               scene.geometry->getNumPrimitiveSets() == primitiveSets && scene.camera->getViewMatrix() == view &&
               boxpass::sameWindowMap(scene.camera->getProjectionMatrix(), projection) &&
               osg::Vec4d(vp->x(), vp->y(), vp->width(), vp->height()) == viewport &&
               nl::selshape::WindowProjection(*scene.camera, scene.geometry).localToWorld() ==
                   model.projection.localToWorld();
    }

    boxpass::Model model;
    osg::ref_ptr<const osg::Geometry> geometry;
    osg::ref_ptr<const osg::Array> vertices;
    osg::ref_ptr<const osg::Array> normals;
    unsigned vertexCount;
    unsigned vertexRevision;
    unsigned normalRevision;
    unsigned primitiveSets;
    osg::Matrixd view;
    osg::Matrixd projection;
    osg::Vec4d viewport;
};

BrushStroke::BrushStroke() = default;
BrushStroke::~BrushStroke() = default;

void BrushStroke::reset() { m_model.reset(); }

PassResult BrushStroke::step(const PassScene& scene, const osg::Vec3f& centre, float radius)
{
    PassResult result;
    if (!boxpass::canPass(scene)) {
        return result;
    }
    if (!m_model || !m_model->sameScene(scene)) {
        m_model.reset();
        auto fresh = std::make_unique<Projected>(scene);
        if (!boxpass::readModel(scene, fresh->model, true)) {
            return result;
        }
        m_model = std::move(fresh);
    }
    const boxpass::Model& model = m_model->model;
    result.ran = true;
    const auto inside = [&](const osg::Vec3f& w) {
        return boxpass::inFront(w) && nl::selshape::pointInCircle(w, centre, radius);
    };
    if (model.mesh) {
        for (std::size_t t = 0; t < model.triangles.size(); ++t) {
            const osg::Vec3i& tri = model.triangles[t];
            if (model.triangleInFront(tri) && inside(model.window[tri.x()]) && inside(model.window[tri.y()]) &&
                inside(model.window[tri.z()]) && model.triangleFaces(tri)) {
                result.indices.push_back(static_cast<int>(t));
            }
        }
    } else {
        for (std::size_t i = 0; i < model.window.size(); ++i) {
            if (inside(model.window[i]) && model.vertexFaces(i)) {
                result.indices.push_back(static_cast<int>(i));
            }
        }
    }
    return result;
}

PassResult connectedRegion(const PassScene& scene, const std::vector<osg::Vec3f>& polygon,
                           const DIZ::PointCloud* cloud, const DIZ::TriMesh* mesh)
{
    PassResult result;
    if (!boxpass::canPass(scene)) {
        return result;
    }
    boxpass::Model model(scene);
    if (!boxpass::readModel(scene, model, false)) {
        return result;
    }
    result.ran = true;
    const boxpass::Shape shape(polygon);
    const boxpass::Visibility visibility(scene, model);
    if (model.mesh) {
        boxpass::meshRegion(model, visibility, shape, mesh, result.indices);
    } else {
        boxpass::cloudRegion(model, visibility, shape, cloud, result.indices);
    }
    return result;
}

} // namespace qd3DSelect
