/*
 * Turns the clip plane set in the drawn geometry's uniforms into a cut mesh or a reduced point
 * cloud. Reads go through current(), which compares geometry and plane with the cached conversion
 * and, when they differ, first tries convertSource() on the model given at construction, then
 * falls back to the geometry the clipping tool returns. Both routes leave their product in
 * m_cache, which selection() and clipOutcome() share. The source cut works on signed distances,
 * positive on the kept side and computed once per vertex or point, so MeshCutter and keepMarked
 * need no plane of their own.
 */
#include "PlaneClipSelector.h"

#include "Color4.h"
#include "ISelectionView.h"
#include "LineClipTool.h"
#include "PlaneClipGeometry.h"
#include "PointCloud.h"
#include "SelectorParam.h"
#include "TriMesh.h"
#include "PointThinning.h"

#include <osg/Geometry>
#include <osg/Group>
#include <osg/Uniform>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace nl {

namespace {

// The tool's count reports as the view's notifications of the plane kind.
class DrawLineClippingToolCallback : public qd3DClip::DrawLineClippingHandler::Callback
{
public:
    // The view is a plain pointer, not owned, and may be null because the selector passes on
    // whatever view it was given.
    explicit DrawLineClippingToolCallback(ISelectionView* view) : m_view(view) {}

    void countChanged(unsigned int count) override
    {
        if (m_view != nullptr) {
            m_view->notifyCountChanged(kSelectorPlaneClip, count);
        }
    }

private:
    ISelectionView* m_view;
};

// A colour channel in [0, 1] as a byte, truncated; out-of-range values are
// held at the ends.
std::uint8_t channel(float value)
{
    const float scaled = value * 255.0f;
    // Written as a negated comparison so that NaN also ends at 0 instead of reaching the cast,
    // where it would be undefined. For ordinary input 0.5 scales to 127.5 and gives 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// Leaves value untouched when the state set or the uniform is absent, so the caller's initial
// value serves as the default: without "isLineClipMode" the clip reads as off.
template <typename T> void readUniform(const osg::StateSet* stateSet, const char* name, T& value)
{
    const osg::Uniform* uniform = stateSet != nullptr ? stateSet->getUniform(name) : nullptr;
    if (uniform != nullptr) {
        uniform->get(value);
    }
}


// Below this squared cross product a cut triangle is degenerate and dropped
// (as the view geometry's clip does).
constexpr double kDegenerateArea = 1e-8;

// A plane as unit normal and offset along it, so a distance is one dot product less np. The normal
// (0, 0, 2) through the point (0, 0, 3) becomes (0, 0, 1) with np = 3; a point at z = 5 then lies
// at +2, one at z = 1 at -2.
struct Plane
{
    double nx = 0.0, ny = 0.0, nz = 0.0, np = 0.0;
    bool valid = false;

    Plane(const osg::Vec3f& point, const osg::Vec3f& keepNormal)
    {
        osg::Vec3f n = keepNormal;
        // A zero or NaN normal leaves valid false. Callers test valid before using distance(),
        // which with the zeroed members would put every finite point exactly on the plane.
        if (!(n.length() > 0.0f)) {
            return;
        }
        n.normalize();
        nx = n.x();
        ny = n.y();
        nz = n.z();
        np = nx * point.x() + ny * point.y() + nz * point.z();
        valid = true;
    }
    double distance(float x, float y, float z) const { return nx * x + ny * y + nz * z - np; }
};

// Declared without a body, so that a type needs its own specialisation below before it can be
// blended.
template <typename T> T lerp(const T& a, const T& b, double t);

template <> DIZ::Vector3f lerp(const DIZ::Vector3f& a, const DIZ::Vector3f& b, double t)
{
    const auto f = static_cast<float>(t);
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

template <> DIZ::Vector2f lerp(const DIZ::Vector2f& a, const DIZ::Vector2f& b, double t)
{
    const auto f = static_cast<float>(t);
    return {a.u + (b.u - a.u) * f, a.v + (b.v - a.v) * f};
}

template <> DIZ::Color4 lerp(const DIZ::Color4& a, const DIZ::Color4& b, double t)
{
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        // Rounds to the nearest byte, and works for falling channels too: from 200 to 101 at t =
        // 0.5 the sum is 150.5 and the result 151. With t in [0, 1] the value stays between the
        // two ends and so fits a byte.
        return static_cast<std::uint8_t>(std::lround(x + (double(y) - double(x)) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

DIZ::Vector3f unit(DIZ::Vector3f v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged rather than divided by 0; opposite normals blended
    // halfway can cancel to one.
    return length > 0.0f ? DIZ::Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

// Builds the kept part of a mesh; see clipTriMeshByPlane.
class MeshCutter
{
public:
    // Expects one distance per vertex of the mesh, in vertex order. The mesh is held by reference
    // and must outlive the cutter. All vertices on the kept side are copied here, before any edge
    // vertex exists, which puts them first in the output in their old order, whether or not a
    // triangle uses them.
    MeshCutter(const DIZ::TriMesh& in, std::vector<double> d) : m_in(in), m_d(std::move(d))
    {
        m_out = std::make_shared<DIZ::TriMesh>(in.HasVertexNormal(), in.HasVertexColor(), in.HasVertexTexCoord());
        // The attribute flags are set before the first vertex or triangle goes in, because the
        // later writes address the attribute lists by index.
        m_out->SetHasTriangleNormal(in.HasTriangleNormal());
        m_out->SetHasTriangleTexCoord(in.HasTriangleTexCoord());
        m_out->SetHasTriangleColor(in.HasTriangleColor());
        m_out->Clear();
        // Maps source to output numbers, with -1 for a vertex not copied: distances {2, -1, 3}
        // give {0, -1, 1}.
        m_renumber.assign(m_d.size(), -1);
        for (std::size_t i = 0; i < m_d.size(); ++i) {
            if (m_d[i] > 0.0) {
                m_renumber[i] = copyVertex(int(i));
            }
        }
    }

    // Sorts triangles by how many corners lie strictly on the kept side: three copy the triangle,
    // one leaves a smaller triangle, two leave a quadrilateral made of two triangles, and none
    // leaves nothing. A corner exactly on the plane counts as cut.
    void cut()
    {
        const int count = m_in.GetTriangleCount();
        const int vertices = int(m_d.size());
        for (int t = 0; t < count; ++t) {
            int ids[3];
            m_in.GetTriangleVertexIds(t, ids);
            // Triangles naming a vertex that does not exist are skipped, as their ids index m_d
            // and m_renumber below.
            if (ids[0] < 0 || ids[1] < 0 || ids[2] < 0 || ids[0] >= vertices || ids[1] >= vertices ||
                ids[2] >= vertices) {
                continue;
            }
            int survivors = 0;
            for (int id : ids) {
                survivors += m_d[std::size_t(id)] > 0.0 ? 1 : 0;
            }
            if (survivors == 3) {
                const Corner a{m_renumber[std::size_t(ids[0])], uv(t, 0)};
                const Corner b{m_renumber[std::size_t(ids[1])], uv(t, 1)};
                const Corner c{m_renumber[std::size_t(ids[2])], uv(t, 2)};
                // An uncut triangle is passed on without the area check, so thin triangles of the
                // source survive as they are.
                addTriangle(t, a, b, c, false);
            } else if (survivors == 1) {
                // k is the one kept corner; u and w follow it in cyclic order, so the new triangle
                // keeps the winding of the source. For k = 1 they are 2 and 0.
                const int k = m_d[std::size_t(ids[0])] > 0.0 ? 0 : (m_d[std::size_t(ids[1])] > 0.0 ? 1 : 2);
                const int u = (k + 1) % 3;
                const int w = (k + 2) % 3;
                const Corner K{m_renumber[std::size_t(ids[k])], uv(t, k)};
                addTriangle(t, K, edgeCorner(t, ids, k, u), edgeCorner(t, ids, k, w), true);
            } else if (survivors == 2) {
                // x is the one cut corner, and y and z follow it cyclically. Walking p1, Y, Z, p2
                // goes round the remaining quadrilateral in the source's winding.
                const int x = m_d[std::size_t(ids[0])] <= 0.0 ? 0 : (m_d[std::size_t(ids[1])] <= 0.0 ? 1 : 2);
                const int y = (x + 1) % 3;
                const int z = (x + 2) % 3;
                const Corner p1 = edgeCorner(t, ids, y, x);
                const Corner p2 = edgeCorner(t, ids, z, x);
                const Corner Y{m_renumber[std::size_t(ids[y])], uv(t, y)};
                const Corner Z{m_renumber[std::size_t(ids[z])], uv(t, z)};
                addTriangle(t, p1, Y, Z, true);
                // The quadrilateral is split along the diagonal from p1 to Z. With distances {0,
                // 1, 1} both edges end at corner x itself, p1 and p2 coincide, and this second
                // triangle is dropped by the area check while the first restores the whole
                // triangle.
                addTriangle(t, p1, Z, p2, true);
            }
        }
    }

    // Moves the mesh out, so it is to be called once, after cut(); a second call returns null.
    std::shared_ptr<DIZ::TriMesh> result() { return std::move(m_out); }

private:
    // A triangle corner in the output. The texture coordinate travels beside the vertex number
    // because triangles sharing a vertex may each have their own coordinate there.
    struct Corner
    {
        int vertex;
        DIZ::Vector2f uv;
    };

    DIZ::Vector2f uv(int t, int corner) const
    {
        if (!m_in.HasTriangleTexCoord()) {
            return {};
        }
        const auto& list = *m_in.GetTriangleTexcoordList();
        // The list holds three entries per triangle, so corner 1 of triangle 2 is entry 7. A list
        // that is too short yields a default coordinate instead of a read past its end.
        const std::size_t at = std::size_t(3 * t + corner);
        return at < list.size() ? list[at] : DIZ::Vector2f();
    }

    int copyVertex(int i)
    {
        // Only the position is passed in; the attributes are then written at the returned index,
        // which counts on InsertVertex having extended each list whose flag is set.
        const int v = m_out->InsertVertex(m_in.GetVertexCoord(i));
        if (m_in.HasVertexNormal()) {
            (*m_out->GetVertexNormalList())[std::size_t(v)] = (*m_in.GetVertexNormalList())[std::size_t(i)];
        }
        if (m_in.HasVertexColor()) {
            (*m_out->GetVertexColorList())[std::size_t(v)] = (*m_in.GetVertexColorList())[std::size_t(i)];
        }
        if (m_in.HasVertexTexCoord()) {
            (*m_out->GetVertexTexcoordList())[std::size_t(v)] = (*m_in.GetVertexTexcoordList())[std::size_t(i)];
        }
        return v;
    }

    // The share of the way from a to b where the edge meets the plane.
    double edgeRatio(int a, int b) const
    {
        const double da = m_d[std::size_t(a)];
        const double db = m_d[std::size_t(b)];
        // With the kept end above 0 and the cut end at or below 0 the denominator is negative,
        // never 0. Distances 3 and -1 give |3 / -4| = 0.75, three quarters of the way from a to b.
        return std::abs(da / (db - da));
    }

    // The vertex where the edge from the kept corner `kept` to the cut
    // corner `gone` of triangle t meets the plane (made once per edge), and
    // the corner's texture coordinate there.
    Corner edgeCorner(int t, const int ids[3], int kept, int gone)
    {
        const int a = ids[kept];
        const int b = ids[gone];
        const double ratio = edgeRatio(a, b);
        // Worked out on every call, before the lookup, because two triangles sharing this edge can
        // have different texture coordinates along it even though they share the new vertex.
        const DIZ::Vector2f cornerUv = lerp(uv(t, kept), uv(t, gone), ratio);
        // The kept end comes first in the key. Neighbouring triangles that run along the edge in
        // opposite directions therefore find the same vertex, and swapping the ends for one of
        // them would open the seam.
        const auto key = std::make_pair(a, b);
        const auto found = m_edgeVertices.find(key);
        if (found != m_edgeVertices.end()) {
            return {found->second, cornerUv};
        }
        const std::size_t ia = std::size_t(a);
        const std::size_t ib = std::size_t(b);
        const DIZ::Vector3f p = lerp((*m_in.GetVertexList())[ia], (*m_in.GetVertexList())[ib], ratio);
        const int v = m_out->InsertVertex(p.ToVector3());
        const std::size_t iv = std::size_t(v);
        if (m_in.HasVertexNormal()) {
            // A blend of two unit normals is shorter than 1, about 0.71 halfway between
            // perpendicular ones, so it is brought back to unit length.
            const auto& n = *m_in.GetVertexNormalList();
            (*m_out->GetVertexNormalList())[iv] = unit(lerp(n[ia], n[ib], ratio));
        }
        if (m_in.HasVertexColor()) {
            const auto& c = *m_in.GetVertexColorList();
            (*m_out->GetVertexColorList())[iv] = lerp(c[ia], c[ib], ratio);
        }
        if (m_in.HasVertexTexCoord()) {
            const auto& c = *m_in.GetVertexTexcoordList();
            (*m_out->GetVertexTexcoordList())[iv] = lerp(c[ia], c[ib], ratio);
        }
        m_edgeVertices.emplace(key, v);
        return {v, cornerUv};
    }

    // Adds one output triangle and gives it the attributes of the source triangle it was cut from.
    // checkArea is set for the pieces of cut triangles, which can shrink to slivers when the plane
    // passes close to a corner.
    void addTriangle(int source, const Corner& a, const Corner& b, const Corner& c, bool checkArea)
    {
        if (checkArea) {
            const auto& list = *m_out->GetVertexList();
            const osg::Vec3d p0(list[std::size_t(a.vertex)].x, list[std::size_t(a.vertex)].y,
                                list[std::size_t(a.vertex)].z);
            const osg::Vec3d p1(list[std::size_t(b.vertex)].x, list[std::size_t(b.vertex)].y,
                                list[std::size_t(b.vertex)].z);
            const osg::Vec3d p2(list[std::size_t(c.vertex)].x, list[std::size_t(c.vertex)].y,
                                list[std::size_t(c.vertex)].z);
            // The squared cross product is the square of twice the area. Perpendicular sides of
            // 0.1 and 0.0005 give 0.00005 squared, 2.5e-9, and are dropped; sides of 0.01 and 0.02
            // give 4e-8 and stay. The limit is absolute, so it depends on the model's units.
            if (((p1 - p0) ^ (p2 - p0)).length2() <= kDegenerateArea) {
                return;
            }
        }
        const int t = m_out->InsertTriangle(a.vertex, b.vertex, c.vertex);
        // A negative number means that the mesh did not take the triangle, so there is nothing to
        // attach attributes to.
        if (t < 0) {
            return;
        }
        // Normal and colour are copied without blending, since each piece lies in the plane of its
        // source triangle.
        if (m_in.HasTriangleNormal()) {
            m_out->SetTriangleNormal(t, m_in.GetTriangleNormal(source));
        }
        if (m_in.HasTriangleColor()) {
            m_out->SetTriangleColor(t, m_in.GetTriangleColor(source));
        }
        if (m_in.HasTriangleTexCoord()) {
            m_out->SetTriangleTexcoord(t, 0, a.uv.ToVector3());
            m_out->SetTriangleTexcoord(t, 1, b.uv.ToVector3());
            m_out->SetTriangleTexcoord(t, 2, c.uv.ToVector3());
        }
    }

    const DIZ::TriMesh& m_in;
    // Signed distance for each source vertex; above 0 is kept.
    std::vector<double> m_d;
    std::shared_ptr<DIZ::TriMesh> m_out;
    std::vector<int> m_renumber;
    // From the (kept, cut) pair of source vertex numbers to the output vertex on that edge.
    std::map<std::pair<int, int>, int> m_edgeVertices;
};

// Whether any vertex lies off the plane: a plane through every vertex cuts
// nothing (as with the view geometry).
bool separatesSomething(const std::vector<double>& d)
{
    // A model wholly on one side still counts as separated: {5, 7} gives true and {0, 0} false.
    // Whether something or nothing is kept is settled after the cut. NaN distances have no say.
    return std::any_of(d.begin(), d.end(), [](double x) { return x != 0.0 && !std::isnan(x); });
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without a Qt application there is no GUI thread to tell apart, so any thread counts as it.
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

namespace {

// The signed distances of a mesh's vertices or a cloud's points to a plane.
std::vector<double> planeDistances(const Plane& plane, const DIZ::TriMesh& mesh)
{
    const auto& vertices = *mesh.GetVertexList();
    std::vector<double> d(vertices.size());
    // The counter is signed because OpenMP 2 accepts no unsigned loop variable. Each pass writes
    // only its own element, so the threads need no lock.
    const auto n = static_cast<std::ptrdiff_t>(d.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        d[i] = plane.distance(vertices[i].x, vertices[i].y, vertices[i].z);
    }
    return d;
}

// Which points of a cloud lie strictly on the kept side of a plane (1), and
// whether any point lies off the plane at all (a NaN counts as on it).
struct CloudSides
{
    // A byte for each point, not std::vector<bool>, whose packed bits would make threads writing
    // neighbouring points touch the same storage.
    std::vector<std::uint8_t> kept;
    bool separates = false;
};

CloudSides cloudSides(const Plane& plane, const DIZ::PointCloud& cloud)
{
    // Held at 0 so that a negative count cannot turn into a huge size in the resize below.
    const auto n = static_cast<std::ptrdiff_t>(std::max(cloud.GetPointCount(), 0));
    const auto& x = *cloud.GetCoordXList();
    const auto& y = *cloud.GetCoordYList();
    const auto& z = *cloud.GetCoordZList();
    CloudSides out;
    out.kept.resize(static_cast<std::size_t>(n));
    // An int rather than the bool member, so that the reduction can give each thread its own copy
    // and join them by a bitwise or.
    int separates = 0;
#pragma omp parallel for schedule(static) reduction(| : separates)
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double d = plane.distance(x[i], y[i], z[i]);
        // A NaN distance fails this test, so a point with a NaN coordinate ends up among the
        // removed ones.
        out.kept[i] = d > 0.0 ? 1 : 0;
        separates |= d != 0.0 && !std::isnan(d) ? 1 : 0;
    }
    out.separates = separates != 0;
    return out;
}

// The points marked kept, with all their attributes; removed receives the
// indices of the others, ascending.
std::shared_ptr<DIZ::PointCloud> keepMarked(const DIZ::PointCloud& cloud, const std::vector<std::uint8_t>& marks,
                                            std::vector<std::uint32_t>& removed)
{
    removed.clear();
    const std::size_t n = marks.size();
    // The marks are 0 or 1, so this count is the exact size of the kept list and the rest that of
    // the removed one.
    const auto keptCount = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), std::uint8_t(1)));
    std::vector<std::uint32_t> kept;
    // This index list drives every attribute copy, which keeps the lists in step: marks {1, 0, 1,
    // 1} give kept {0, 2, 3} and removed {1}, and each output list takes entries 0, 2 and 3.
    kept.reserve(keptCount);
    removed.reserve(n - keptCount);
    for (std::size_t i = 0; i < n; ++i) {
        (marks[i] != 0 ? kept : removed).push_back(std::uint32_t(i));
    }
    // A copy keeps the attribute flags; the grid goes, the count changes.
    // Each attribute list is sized and filled by a thread of its own: the
    // first writes to fresh memory of a large cloud cost more than the copy.
    auto out = std::make_shared<DIZ::PointCloud>(cloud.HasNormal(), cloud.HasColor(), cloud.HasGrey(), false);
    std::vector<std::function<void()>> fills;
    auto fill = [&kept, &fills](const auto& from, auto& to) {
        // The job holds references to kept and to lists inside the two clouds, so it has to run
        // before this function returns.
        fills.emplace_back([&kept, &from, &to] {
            to.resize(kept.size());
            for (std::size_t k = 0; k < kept.size(); ++k) {
                to[k] = from[kept[k]];
            }
        });
    };
    fill(*cloud.GetCoordXList(), *out->GetCoordXList());
    fill(*cloud.GetCoordYList(), *out->GetCoordYList());
    fill(*cloud.GetCoordZList(), *out->GetCoordZList());
    if (cloud.HasNormal()) {
        fill(*cloud.GetNormalXList(), *out->GetNormalXList());
        fill(*cloud.GetNormalYList(), *out->GetNormalYList());
        fill(*cloud.GetNormalZList(), *out->GetNormalZList());
    }
    if (cloud.HasColor()) {
        fill(*cloud.GetColorList(), *out->GetColorList());
    }
    if (cloud.HasGrey()) {
        fill(*cloud.GetGreyList(), *out->GetGreyList());
    }
#pragma omp parallel for schedule(dynamic, 1)
    // Jobs are handed out one at a time, since lists of different element types take different
    // times. Each job resizes and writes a list no other job touches.
    for (std::ptrdiff_t f = 0; f < static_cast<std::ptrdiff_t>(fills.size()); ++f) {
        fills[f]();
    }
    return out;
}

} // namespace

std::shared_ptr<DIZ::TriMesh> clipTriMeshByPlane(const DIZ::TriMesh& mesh, const osg::Vec3f& point,
                                                 const osg::Vec3f& keepNormal)
{
    // Null comes back only for an unusable normal. A plane that keeps nothing gives a mesh without
    // triangles, and one that touches nothing gives the whole mesh, so the caller has to tell
    // these apart.
    const Plane plane(point, keepNormal);
    if (!plane.valid) {
        return nullptr;
    }
    MeshCutter cutter(mesh, planeDistances(plane, mesh));
    cutter.cut();
    return cutter.result();
}

std::shared_ptr<DIZ::PointCloud> clipPointCloudByPlane(const DIZ::PointCloud& cloud, const osg::Vec3f& point,
                                                       const osg::Vec3f& keepNormal, std::set<std::uint32_t>& removed)
{
    // Cleared before the plane is tested, so the caller gets no stale indices along with a null
    // cloud.
    removed.clear();
    const Plane plane(point, keepNormal);
    if (!plane.valid) {
        return nullptr;
    }
    std::vector<std::uint32_t> cut;
    std::shared_ptr<DIZ::PointCloud> out = keepMarked(cloud, cloudSides(plane, cloud).kept, cut);
    removed.insert(cut.begin(), cut.end());
    return out;
}

PlaneClipSelector::PlaneClipSelector(ISelectionView* view, const SelectorParam& param)
    : ModelSelectorBase(view, kSelectorPlaneClip), m_sourceMesh(param.triMesh), m_sourceCloud(param.pointCloud)
{
    // Made first because the handler takes this group in its constructor.
    _clipPlaneGroup = addModelGroupChild("clipPlane");
    _handler = new qd3DClip::DrawLineClippingHandler(modelGroup(), _clipPlaneGroup.get(),
                                                     view != nullptr ? view->selectionPixelRatio() : 1,
                                                     param.modelNode);
    _handler->addCallback(new DrawLineClippingToolCallback(view));
    installTool(_handler.get());
    takeKeyboardFocus();
    enterToolMode();
}

PlaneClipSelector::~PlaneClipSelector()
{
    // Out of the viewer first, then the clip undone (uniforms off, dragger
    // and line gone, model group children back); the base removes
    // "clipPlane" and ends the tool mode.
    removeTools();
    _handler->reset();
    _handler = nullptr;
    _clipPlaneGroup = nullptr;
}

// Reads the plane from the uniforms on each call and converts only when something differs from the
// cached key. The reference returned points into the cache, so a later call after a change of
// plane overwrites what it shows. Nothing here locks the cache, so calls from two threads must not
// overlap.
const PlaneClipSelector::Conversion& PlaneClipSelector::current() const
{
    Conversion key;
    key.geometry = _handler->modelGeometry();
    if (key.geometry != nullptr && _handler->planeDragger() != nullptr) {
        key.vertices = key.geometry->getVertexArray();
        // The count catches an array edited in place and marked dirty, which its unchanged address
        // would hide.
        key.verticesModified = key.vertices != nullptr ? key.vertices->getModifiedCount() : 0;
        const osg::StateSet* stateSet = key.geometry->getStateSet();
        readUniform(stateSet, "isLineClipMode", key.on);
        readUniform(stateSet, "normalOfPlane", key.normal);
        readUniform(stateSet, "pOnPlane", key.point);
    } else {
        // Without a dragger there is no plane, so the geometry is dropped from the key; all such
        // states then compare equal and share one cached NoPlane answer.
        key.geometry = nullptr;
    }
    // Normal and point are compared exactly, so the smallest move of the plane brings a new
    // conversion.
    if (m_cacheValid && m_cache.geometry == key.geometry && m_cache.vertices == key.vertices &&
        m_cache.verticesModified == key.verticesModified && m_cache.on == key.on &&
        m_cache.normal == key.normal && m_cache.point == key.point) {
        return m_cache;
    }
    // Replaces the previous result along with the key. The fresh key carries NoPlane and no model,
    // which is what each early return below relies on, and convertSource() reads its input from
    // here. Models handed out earlier live on through their shared pointers.
    m_cache = key;
    m_cacheValid = true;
    // True means that the question is settled, not that something was kept: the outcome may still
    // be NoPlane or NothingKept.
    if (key.geometry != nullptr && key.on && convertSource()) {
        return m_cache;
    }

    osg::ref_ptr<osg::Geometry> clipped = key.geometry != nullptr ? _handler->clippedGeometry() : nullptr;
    if (!clipped.valid()) {
        return m_cache;
    }
    // Counted only from here, so reads without a clipped geometry do not show up as conversions.
    ++m_conversions;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(clipped->getVertexArray());
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(clipped->getNormalArray());
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(clipped->getColorArray());
    // Only the first primitive set is looked at. Without a filled list of unsigned int indices
    // there, the geometry is converted as a point cloud.
    const auto* elements =
        clipped->getNumPrimitiveSets() > 0 ? dynamic_cast<const osg::DrawElementsUInt*>(clipped->getPrimitiveSet(0))
                                           : nullptr;
    const std::size_t n = vertices != nullptr ? vertices->size() : 0;
    // Attributes are used only with one entry per vertex. A single overall colour or normal beside
    // 500 vertices fails the size test and is left out, which also keeps the indexed reads below
    // within range.
    const bool hasNormals = normals != nullptr && !normals->empty() && normals->size() == n;
    const bool hasColours = colours != nullptr && !colours->empty() && colours->size() == n;
    if (qd3DClip::isEmptyClipResult(*clipped)) {
        m_cache.outcome = ClipOutcome::NothingKept;
        return m_cache;
    }
    m_cache.outcome = ClipOutcome::Kept;

    if (elements != nullptr && !elements->empty()) {
        auto mesh = std::make_shared<DIZ::TriMesh>(hasNormals, hasColours, false);
        for (std::size_t i = 0; i < n; ++i) {
            const osg::Vec3f& v = (*vertices)[i];
            // A mesh drawn with one overall normal has no vertex normals.
            const osg::Vec3f normal = hasNormals ? (*normals)[i] : osg::Vec3f();
            mesh->InsertVertex(DIZ::Vector3(v.x(), v.y(), v.z()), DIZ::Vector3(normal.x(), normal.y(), normal.z()));
        }
        // Adding to k instead of subtracting from the size avoids an unsigned wrap for lists
        // shorter than 3. Leftover indices are ignored: 7 of them give the triangles at 0 and 3.
        for (std::size_t k = 0; k + 2 < elements->size(); k += 3) {
            mesh->InsertTriangle(int((*elements)[k]), int((*elements)[k + 1]), int((*elements)[k + 2]));
        }
        mesh->SetHasVertexColor(hasColours);
        if (hasColours) {
            for (std::size_t i = 0; i < n; ++i) {
                const osg::Vec4f& c = (*colours)[i];
                // Mesh colours are made opaque, while the cloud branch below carries the drawn
                // alpha over.
                mesh->SetVertexColor(int(i), DIZ::Color4(channel(c.r()), channel(c.g()), channel(c.b()), 255));
            }
        }
        m_cache.triMesh = std::move(mesh);
        return m_cache;
    }

    // The indices cut away come attached to the clipped geometry as user data; without it the
    // removed list stays empty although points may be missing.
    if (const auto* removed = dynamic_cast<const qd3DClip::SetIntUserData*>(clipped->getUserData())) {
        m_cache.removed.reserve(removed->indices().size());
        for (int index : removed->indices()) {
            m_cache.removed.push_back(static_cast<std::uint32_t>(index));
        }
    }
    // The drawn geometry offers positions, normals and colours, so no grey values are set up on
    // this route.
    auto cloud = std::make_shared<DIZ::PointCloud>(hasNormals, hasColours, false, false);
    cloud->GetCoordXList()->resize(n);
    cloud->GetCoordYList()->resize(n);
    cloud->GetCoordZList()->resize(n);
    if (hasNormals) {
        cloud->GetNormalXList()->resize(n);
        cloud->GetNormalYList()->resize(n);
        cloud->GetNormalZList()->resize(n);
    }
    if (hasColours) {
        cloud->GetColorList()->resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3f& v = (*vertices)[i];
        (*cloud->GetCoordXList())[i] = v.x();
        (*cloud->GetCoordYList())[i] = v.y();
        (*cloud->GetCoordZList())[i] = v.z();
        if (hasNormals) {
            const osg::Vec3f& nv = (*normals)[i];
            (*cloud->GetNormalXList())[i] = nv.x();
            (*cloud->GetNormalYList())[i] = nv.y();
            (*cloud->GetNormalZList())[i] = nv.z();
        }
        if (hasColours) {
            const osg::Vec4f& c = (*colours)[i];
            (*cloud->GetColorList())[i] = DIZ::Color4(channel(c.r()), channel(c.g()), channel(c.b()), channel(c.a()));
        }
    }
    m_cache.pointCloud = std::move(cloud);
    return m_cache;
}

// Needs m_cache to hold the new key with a geometry that is not null. It writes outcome, model and
// removed indices into that same cache; on returning false it has changed none of them, so
// current() can go on with the drawn geometry.
bool PlaneClipSelector::convertSource() const
{
    const osg::Geometry* geometry = m_cache.geometry;
    const std::size_t drawn = m_cache.vertices != nullptr ? m_cache.vertices->getNumElements() : 0;
    bool triangles = false;
    for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
        const auto* elements = dynamic_cast<const osg::DrawElementsUInt*>(geometry->getPrimitiveSet(i));
        // One filled triangle list is enough to make the drawing a mesh. This keeps a cloud and a
        // mesh that happen to have the same vertex count from being taken for each other.
        triangles = triangles || (elements != nullptr && elements->getMode() == GL_TRIANGLES && !elements->empty());
    }
    // The model must be the one drawn: a mesh draws a vertex per vertex or
    // per triangle corner, a cloud a vertex per point or, thinned, one of
    // each run of its stride. The plane cuts the whole model: what is not
    // drawn goes with the side it lies on.
    int stride = 1;
    // The stride stays 1 when the geometry carries no such value, which means that every point is
    // drawn.
    geometry->getUserValue("pointStride", stride);
    // A mesh of 4 vertices and 2 triangles matches a drawing of 4 shared vertices or of 3 * 2 = 6
    // separate corners, but not one of 5. The check compares counts only, not positions.
    const bool mesh = triangles && m_sourceMesh &&
                      (drawn == std::size_t(m_sourceMesh->GetVertexCount()) ||
                       drawn == 3 * std::size_t(m_sourceMesh->GetTriangleCount()));
    const std::size_t points = m_sourceCloud ? std::size_t(std::max(m_sourceCloud->GetPointCount(), 0)) : 0;
    const bool cloud = !triangles && m_sourceCloud &&
                       (drawn == points || (stride > 1 && drawn == view::thinnedPointCount(stride, points)));
    if (!mesh && !cloud) {
        return false;
    }
    // The shaders hide where normal·(v − point) < 0: the kept side is the
    // one the uniform's normal points to.
    const Plane plane(m_cache.point, m_cache.normal);
    if (!plane.valid) {
        return true; // no plane: NoPlane
    }
    if (mesh) {
        std::vector<double> d = planeDistances(plane, *m_sourceMesh);
        // The outcome is still NoPlane here and no conversion is counted.
        if (!separatesSomething(d)) {
            return true;
        }
        ++m_conversions;
        MeshCutter cutter(*m_sourceMesh, std::move(d));
        cutter.cut();
        std::shared_ptr<DIZ::TriMesh> kept = cutter.result();
        // Judged by triangles, because the cutter copies kept vertices even when no triangle
        // survives.
        if (!kept || kept->GetTriangleCount() == 0) {
            m_cache.outcome = ClipOutcome::NothingKept;
            return true;
        }
        m_cache.outcome = ClipOutcome::Kept;
        m_cache.triMesh = std::move(kept);
        return true;
    }
    // One pass yields both the answer whether the plane separates anything and the marks that
    // keepMarked needs.
    const CloudSides sides = cloudSides(plane, *m_sourceCloud);
    if (!sides.separates) {
        return true;
    }
    ++m_conversions;
    std::vector<std::uint32_t> removed;
    std::shared_ptr<DIZ::PointCloud> kept = keepMarked(*m_sourceCloud, sides.kept, removed);
    if (!kept || kept->IsEmpty()) {
        m_cache.outcome = ClipOutcome::NothingKept;
        return true;
    }
    m_cache.outcome = ClipOutcome::Kept;
    m_cache.pointCloud = std::move(kept);
    m_cache.removed = std::move(removed);
    return true;
}

void PlaneClipSelector::selection(SelectionResult& result) const
{
    // Converts on the calling thread if the plane has changed since the last read, which can take
    // a while for a large model.
    const Conversion& conversion = current();
    // A crop that keeps nothing hands out nothing: the caller reports the
    // failed crop and the model stays as it is.
    if (conversion.triMesh) {
        result.triMesh = conversion.triMesh;
    } else if (conversion.pointCloud) {
        result.pointCloud = conversion.pointCloud;
        // Ascending: the set is built at its end, in linear time.
        if (result.wantIndices) {
            result.indices = std::set<std::uint32_t>(conversion.removed.begin(), conversion.removed.end());
        }
    }
    // Marking the bound writes to the scene: only the GUI thread does it (a
    // crop reads the selection on a worker while the GUI thread waits in
    // the progress dialog).
    if (modelGroup() != nullptr && onGuiThread()) {
        modelGroup()->dirtyBound();
    }
}

PlaneClipSelector::ClipOutcome PlaneClipSelector::clipOutcome() const { return current().outcome; }

// Invert takes precedence over whatever the result holds. A result with a mesh or cloud and no
// invert changes nothing: a plane cannot be restored from the part it left.
void PlaneClipSelector::setSelection(const SelectionResult& result, bool invert)
{
    if (invert) {
        _handler->invertClip();
    } else if (!result.pointCloud && !result.triMesh) {
        _handler->reset();
    }
}

// Nothing to take over: the plane is set by the drawn line and not by a pair of values.
void PlaneClipSelector::setValuePair(const PlainValue&, const PlainValue&) {}

bool PlaneClipSelector::isIdle() const { return !_handler->drawing() && !_handler->modifierPress(); }

std::shared_ptr<IModelSelector> makePlaneClipSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<PlaneClipSelector>(view, param);
}

} // namespace nl
