/*
 * Cuts a geometry in two steps: signed distances from the plane are worked out once for the
 * vertices, then either the cloud or the mesh path fills an output that becomes a new geometry.
 * Which path runs depends on whether usable triangles were read. Both paths test for a distance
 * above zero, so a vertex exactly on the plane counts as cut. The batch entry point takes the
 * plane from the state set's uniforms and classifies the vertices first, so a plane that separates
 * nothing yields null instead of a copy.
 */
#include "PlaneClipGeometry.h"

#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osg/Uniform>

#include <cmath>
#include <array>
#include <map>

namespace qd3DClip {

namespace {

// Below this squared cross product a cut triangle is degenerate and dropped.
constexpr double kDegenerateArea = 1e-8;

// A zero vector comes back unchanged instead of being divided by its length. The distances taken
// from it are then all 0, which classifyAgainstPlane reports as 0.
osg::Vec3f normalised(osg::Vec3f n)
{
    if (n.length() > 0.0f) {
        n.normalize();
    }
    return n;
}

// Computes n·v − n·p in double, since float products of large coordinates would lose the small
// differences that decide the side. With a unit normal the result is in model units: n = (0, 1,
// 0), p at y = 5 and v at y = 7 give 2, the kept side.
double signedDistance(const osg::Vec3f& n, const osg::Vec3f& p, const osg::Vec3f& v)
{
    const double nv = double(n.x()) * v.x() + double(n.y()) * v.y() + double(n.z()) * v.z();
    const double np = double(n.x()) * p.x() + double(n.y()) * p.y() + double(n.z()) * p.z();
    return nv - np;
}

// An absent array, one of another element type and an empty one all give null, so callers need a
// single test.
const osg::Vec3Array* vertexArray(const osg::Geometry& geometry)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    return (vertices != nullptr && !vertices->empty()) ? vertices : nullptr;
}

// The input's index triples, and its attribute arrays shared, not copied.
struct Input
{
    // Borrowed pointers into the geometry: an Input must not outlive the geometry it was read
    // from. Null stands for absent, empty or of another type.
    const osg::Vec3Array* vertices = nullptr;
    const osg::Vec4Array* colours = nullptr;
    const osg::Vec3Array* normals = nullptr;
    std::vector<std::array<unsigned, 3>> triangles;
};

// Primitive sets other than GL_TRIANGLES in a DrawElementsUInt are passed over, and if no triangle
// is found clipGeometry treats the vertices as a point cloud.
Input readInput(const osg::Geometry& geometry)
{
    Input in;
    in.vertices = vertexArray(geometry);
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(geometry.getColorArray());
    if (colours != nullptr && !colours->empty()) {
        in.colours = colours;
    }
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry.getNormalArray());
    if (normals != nullptr && !normals->empty()) {
        in.normals = normals;
    }
    const std::size_t count = in.vertices != nullptr ? in.vertices->size() : 0;
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        const auto* elements = dynamic_cast<const osg::DrawElementsUInt*>(geometry.getPrimitiveSet(i));
        if (elements == nullptr || elements->getMode() != GL_TRIANGLES) {
            continue;
        }
        // Comparing k + 2 with the size leaves out an incomplete last triple and cannot wrap below
        // zero on a short list: 7 indices give the triples at 0 and 3, and the last index is
        // ignored.
        for (std::size_t k = 0; k + 2 < elements->size(); k += 3) {
            const std::array<unsigned, 3> t{(*elements)[k], (*elements)[k + 1], (*elements)[k + 2]};
            // An index past the vertices names nothing; such a triangle is skipped.
            if (t[0] < count && t[1] < count && t[2] < count) {
                in.triangles.push_back(t);
            }
        }
    }
    return in;
}

// Collects the result of either path. The triangles are a flat list, three indices into the new
// vertices per triangle; removed holds input indices and is filled by clipCloud alone.
struct Output
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    std::vector<unsigned> triangles;
    std::set<int> removed;
};

// Builds the cut triangles of a mesh: fresh vertices for every triangle.
class CutEmitter
{
public:
    // The flags may be true only when the matching input array has one entry per input vertex,
    // because add indexes it with input vertex numbers. The references must stay valid while the
    // emitter is in use.
    CutEmitter(const Input& in, const std::vector<double>& d, Output& out, bool perVertexColour, bool perVertexNormal)
        : m_in(in), m_d(d), m_out(out), m_colour(perVertexColour), m_normal(perVertexNormal)
    {
    }

    // The point where the edge from a to b meets the plane.
    osg::Vec3f cut(unsigned a, unsigned b) const
    {
        const osg::Vec3f& A = (*m_in.vertices)[a];
        const osg::Vec3f& B = (*m_in.vertices)[b];
        // The distances must differ, which holds because callers pass one end above zero and the
        // other at or below it. With d[a] = 2 and d[b] = −1 the ratio is |2 / −3| = 2/3 of the way
        // from a to b; with d[a] = 0 it is 0 and the point is a itself.
        const double ratio = std::abs(m_d[a] / (m_d[b] - m_d[a]));
        return A + (B - A) * float(ratio);
    }

    // A triangle of three positions whose attributes come from the input
    // vertices s0, s1, s2; dropped when degenerate.
    void add(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2, unsigned s0, unsigned s1, unsigned s2)
    {
        const osg::Vec3d e1 = osg::Vec3d(p1) - osg::Vec3d(p0);
        const osg::Vec3d e2 = osg::Vec3d(p2) - osg::Vec3d(p0);
        // The length of the cross product is twice the area, so its square is compared with a
        // squared limit. Edges of 0.01 and 0.001 at a right angle give 1e-5, squared 1e-10, and
        // the triangle is dropped. The limit is absolute, in model units, and does not scale with
        // the mesh.
        if ((e1 ^ e2).length2() <= kDegenerateArea) {
            return;
        }
        // Must be read before the corners are appended, as it is the index the first of them gets.
        const unsigned base = unsigned(m_out.vertices->size());
        const osg::Vec3f points[3] = {p0, p1, p2};
        const unsigned sources[3] = {s0, s1, s2};
        for (int k = 0; k < 3; ++k) {
            m_out.vertices->push_back(points[k]);
            // Attributes are appended in step with the vertices, because clipGeometry picks the
            // per-vertex binding by comparing array sizes.
            if (m_colour) {
                m_out.colours->push_back((*m_in.colours)[sources[k]]);
            }
            if (m_normal) {
                m_out.normals->push_back((*m_in.normals)[sources[k]]);
            }
            m_out.triangles.push_back(base + unsigned(k));
        }
    }

private:
    const Input& m_in;
    const std::vector<double>& m_d;
    Output& m_out;
    bool m_colour;
    bool m_normal;
};

// Colours and normals are carried over only when their count equals the vertex count; otherwise
// the output has none. With distances 1, 0 and −2, point 0 survives and removed becomes {0... 2}
// without 0, that is 1 and 2.
void clipCloud(const Input& in, const std::vector<double>& d, Output& out)
{
    const std::size_t n = in.vertices->size();
    const bool perVertexColour = in.colours != nullptr && in.colours->size() == n;
    const bool perVertexNormal = in.normals != nullptr && in.normals->size() == n;
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] > 0.0) {
            out.vertices->push_back((*in.vertices)[i]);
            if (perVertexColour) {
                out.colours->push_back((*in.colours)[i]);
            }
            if (perVertexNormal) {
                out.normals->push_back((*in.normals)[i]);
            }
        } else {
            out.removed.insert(int(i));
        }
    }
}

// Works in two passes: surviving vertices are copied and the whole triangles renumbered onto them,
// then the crossing triangles are appended with vertices of their own. The original vertices
// therefore come first in the output.
void clipMesh(const Input& in, const std::vector<double>& d, Output& out)
{
    const std::size_t n = in.vertices->size();
    const std::size_t colourCount = in.colours != nullptr ? in.colours->size() : 0;
    const std::size_t normalCount = in.normals != nullptr ? in.normals->size() : 0;
    const bool sharedColour = colourCount == 1;
    const bool sharedNormal = normalCount == 1;

    // Maps input indices to output indices for the survivors. If vertices 0 and 2 of three
    // survive, they become 0 and 1.
    std::map<unsigned, unsigned> renumber;
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] <= 0.0) {
            continue;
        }
        renumber.emplace(unsigned(i), unsigned(out.vertices->size()));
        out.vertices->push_back((*in.vertices)[i]);
        if (!sharedColour && i < colourCount) {
            out.colours->push_back((*in.colours)[i]);
        }
        if (!sharedNormal && i < normalCount) {
            out.normals->push_back((*in.normals)[i]);
        }
    }
    for (const auto& t : in.triangles) {
        if (d[t[0]] > 0.0 && d[t[1]] > 0.0 && d[t[2]] > 0.0) {
            for (unsigned v : t) {
                // The lookup cannot throw: all three corners have a distance above zero, so the
                // first loop entered each of them.
                out.triangles.push_back(renumber.at(v));
            }
        }
    }

    CutEmitter emitter(in, d, out, !sharedColour && colourCount == n, !sharedNormal && normalCount == n);
    for (const auto& t : in.triangles) {
        int survivors = 0;
        for (unsigned v : t) {
            survivors += d[v] > 0.0 ? 1 : 0;
        }
        if (survivors == 1) {
            // One corner survives: the triangle shrinks to K and the two points where its edges
            // meet the plane. Taking U and W in cyclic order keeps the winding, so {4, 7, 9} with
            // only 7 kept gives K = 7, U = 9, W = 4. The cut points take K's colour and normal,
            // without blending.
            const int k = d[t[0]] > 0.0 ? 0 : (d[t[1]] > 0.0 ? 1 : 2);
            const unsigned K = t[k];
            const unsigned U = t[(k + 1) % 3];
            const unsigned W = t[(k + 2) % 3];
            emitter.add((*in.vertices)[K], emitter.cut(K, U), emitter.cut(K, W), K, K, K);
        } else if (survivors == 2) {
            // One corner is cut: what remains is the quad p1, Y, Z, p2, split along p1 to Z with
            // the winding kept. If X lies on the plane, p1 and p2 both equal X, so the first
            // triangle is the original one and the second is degenerate and dropped by add.
            const int x = d[t[0]] <= 0.0 ? 0 : (d[t[1]] <= 0.0 ? 1 : 2);
            const unsigned X = t[x];
            const unsigned Y = t[(x + 1) % 3];
            const unsigned Z = t[(x + 2) % 3];
            const osg::Vec3f p1 = emitter.cut(X, Y);
            const osg::Vec3f p2 = emitter.cut(X, Z);
            emitter.add(p1, (*in.vertices)[Y], (*in.vertices)[Z], Y, Y, Z);
            emitter.add(p1, (*in.vertices)[Z], p2, Z, Z, Z);
        }
    }

    // Stands in for an empty mesh with three equal corners, in the exact shape isEmptyClipResult
    // looks for, so the two must change together. Returning here also keeps a shared normal from
    // being appended to the three set above.
    if (out.vertices->empty()) {
        out.colours->clear();
        out.normals->clear();
        out.vertices->assign(3, osg::Vec3f());
        out.normals->assign(3, osg::Vec3f(0.0f, 0.0f, 1.0f));
        out.triangles = {0, 1, 2};
        return;
    }
    // A shared colour or normal is added once at the end; the steps before leave its array empty,
    // and its size of one then leads clipGeometry to the overall binding.
    if (sharedColour) {
        out.colours->push_back((*in.colours)[0]);
    }
    if (sharedNormal) {
        out.normals->push_back((*in.normals)[0]);
    }
}

// Returns false and leaves value as it was when the uniform is missing or cannot be read as T, so
// the caller's initial value serves as the default.
template <typename T> bool readUniform(osg::StateSet* stateSet, const char* name, T& value)
{
    osg::Uniform* uniform = stateSet->getUniform(name);
    return uniform != nullptr && uniform->get(value);
}

} // namespace

int classifyAgainstPlane(const osg::Geometry& geometry, const osg::Vec3f& point, const osg::Vec3f& keepNormal)
{
    const osg::Vec3Array* vertices = vertexArray(geometry);
    if (vertices == nullptr) {
        return 0;
    }
    const osg::Vec3f n = normalised(keepNormal);
    bool above = false;
    bool below = false;
    for (const osg::Vec3f& v : *vertices) {
        const double d = signedDistance(n, point, v);
        above = above || d > 0.0;
        below = below || d < 0.0;
        // Once both sides are seen no further vertex can change the answer.
        if (above && below) {
            return 3;
        }
    }
    return above ? 1 : (below ? 2 : 0);
}

osg::ref_ptr<osg::Geometry> clipGeometry(const osg::Geometry& geometry, const osg::Vec3f& point,
                                         const osg::Vec3f& keepNormal)
{
    const Input in = readInput(geometry);
    Output out;
    if (in.vertices != nullptr) {
        const osg::Vec3f n = normalised(keepNormal);
        std::vector<double> d(in.vertices->size());
        for (std::size_t i = 0; i < d.size(); ++i) {
            d[i] = signedDistance(n, point, (*in.vertices)[i]);
        }
        // The test is on the input's triangles, not on what survives, so a mesh that is cut away
        // entirely still takes the mesh path.
        if (in.triangles.empty()) {
            clipCloud(in, d, out);
        } else {
            clipMesh(in, d, out);
        }
    }

    osg::ref_ptr<osg::Geometry> result = new osg::Geometry;
    result->setVertexArray(out.vertices.get());
    const std::size_t count = out.vertices->size();
    if (!out.colours->empty()) {
        result->setColorArray(out.colours.get(), out.colours->size() == count ? osg::Array::BIND_PER_VERTEX
                                                                              : osg::Array::BIND_OVERALL);
    }
    if (!out.normals->empty()) {
        result->setNormalArray(out.normals.get(), out.normals->size() == count ? osg::Array::BIND_PER_VERTEX
                                                                               : osg::Array::BIND_OVERALL);
    }
    if (!out.triangles.empty()) {
        result->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, out.triangles.begin(), out.triangles.end()));
    } else {
        result->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, GLsizei(count)));
    }
    result->setUserData(new SetIntUserData(std::move(out.removed)));
    // The state set is shared, not cloned, hence the cast from const. Later changes to its
    // uniforms, the plane's included, reach both the input and the result.
    result->setStateSet(const_cast<osg::StateSet*>(geometry.getStateSet()));
    result->dirtyDisplayList();
    result->dirtyBound();
    return result;
}

// The results match the input by position, with null holding the place of a geometry that was not
// clipped. A geometry lying wholly on the cut side is not null: it gives a result that
// isEmptyClipResult recognises.
std::vector<osg::ref_ptr<osg::Geometry>> clipGeometries(const std::vector<osg::Geometry*>& geometries)
{
    std::vector<osg::ref_ptr<osg::Geometry>> results;
    results.reserve(geometries.size());
    for (osg::Geometry* geometry : geometries) {
        if (geometry == nullptr) {
            results.emplace_back();
            continue;
        }
        osg::StateSet* stateSet = geometry->getOrCreateStateSet();
        bool on = false;
        readUniform(stateSet, "isLineClipMode", on);
        if (!on) {
            results.emplace_back();
            continue;
        }
        // Both start as zero vectors, so an unreadable normal makes classifyAgainstPlane return 0
        // and the entry becomes null.
        osg::Vec3f normal;
        osg::Vec3f point;
        readUniform(stateSet, "normalOfPlane", normal);
        readUniform(stateSet, "pOnPlane", point);
        // The shaders hide where normal·(v − point) < 0: the kept side is
        // the one the uniform's normal points to.
        if (classifyAgainstPlane(*geometry, point, normal) == 0) {
            results.emplace_back();
            continue;
        }
        results.push_back(clipGeometry(*geometry, point, normal));
    }
    return results;
}

bool isEmptyClipResult(const osg::Geometry& clipped)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(clipped.getVertexArray());
    if (vertices == nullptr || vertices->empty()) {
        return true;
    }
    const auto* elements = clipped.getNumPrimitiveSets() == 1
                               ? dynamic_cast<const osg::DrawElementsUInt*>(clipped.getPrimitiveSet(0))
                               : nullptr;
    // A cloud of three points at the origin does not match, as clouds are drawn with DrawArrays
    // and elements is null for them.
    if (vertices->size() != 3 || elements == nullptr || elements->size() != 3) {
        return false;
    }
    for (const osg::Vec3f& v : *vertices) {
        if (v != osg::Vec3f()) {
            return false;
        }
    }
    return true;
}

} // namespace qd3DClip
