// The built-in scene: a sculpted object on a plate with markers; another
// object on the same plate.
#include "Scene.h"

#include "SimRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace sim {

namespace {

using DIZ::Color4;
using DIZ::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// A surface over (s, t) in [0, 1] x [0, 1] with ns x nt cells, periodic in
// s; the rows t = 0 and t = 1 collapse to single vertices when they are
// poles, and t is periodic as well when wrapT (a torus).
struct Surface
{
    int ns = 8;
    int nt = 8;
    bool poleStart = false;
    bool poleEnd = false;
    bool wrapT = false;
    std::function<Vector3(double s, double t)> position;
    std::function<Color4(double s, double t)> colour;
    // A point inside the solid near the given surface point: each triangle
    // is turned so that its normal points away from it.
    std::function<Vector3(const Vector3& p)> inside;
};

// Inserts the vertices row by row, keeping their mesh indices in ring, then joins neighbouring
// rows with triangles. position, colour and inside must all be set, because calling an empty
// std::function throws. Vertices go in with zero normals, so the callers that build a mesh run
// UpdateNormal after their surfaces are in.
void addSurface(DIZ::TriMesh& mesh, const Surface& s)
{
    // With wrapT the row t = 1 would repeat t = 0, so nt bands need nt rows; an open surface needs
    // one more to close its last band.
    const int rows = s.wrapT ? s.nt : s.nt + 1;
    std::vector<std::vector<int>> ring(static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j) {
        const double t = double(j) / s.nt;
        const bool pole = (j == 0 && s.poleStart) || (j == s.nt && s.poleEnd);
        const int count = pole ? 1 : s.ns;
        for (int i = 0; i < count; ++i) {
            // u stops short of 1: the last cell reaches back to column 0, so the seam has no
            // doubled vertices.
            const double u = double(i) / s.ns;
            ring[j].push_back(mesh.InsertVertex(s.position(u, t), Vector3(), s.colour(u, t)));
        }
    }
    const std::vector<DIZ::Vector3f>& verts = *mesh.GetVertexList();
    auto emit = [&](int a, int b, int c) {
        const Vector3 pa = verts[a].ToVector3(), pb = verts[b].ToVector3(), pc = verts[c].ToVector3();
        const Vector3 n = (pb - pa).Cross(pc - pa);
        // A triangle without area has no normal to turn outwards and is dropped; its vertices stay
        // in the mesh.
        if (n.LengthSquared() <= 0.0) {
            return;
        }
        const Vector3 centroid = (pa + pb + pc) / 3.0;
        // Swapping two corners reverses the normal, so position functions need not care which way
        // s and t run. The quads of the plate's top and bottom both leave the grid facing down:
        // the top's are swapped, the bottom's kept.
        if (n.Dot(centroid - s.inside(centroid)) < 0.0) {
            std::swap(b, c);
        }
        mesh.InsertTriangle(a, b, c);
    };
    const int bands = s.nt;
    for (int j = 0; j < bands; ++j) {
        const std::vector<int>& r0 = ring[j];
        // The remainder matters for a torus, whose last band joins row nt - 1 to row 0; an open
        // surface has a row j + 1 for each band.
        const std::vector<int>& r1 = ring[(j + 1) % rows];
        for (int i = 0; i < s.ns; ++i) {
            const int i1 = (i + 1) % s.ns;
            // Next to a pole a cell is one triangle, since two corners of its quad would be the
            // same vertex. A surface of ns x nt cells thus has 2 * ns * nt triangles less ns for
            // each pole: the body's 240 x 120 cells give 57,120.
            if (r0.size() == 1) {
                emit(r0[0], r1[i], r1[i1]);
            } else if (r1.size() == 1) {
                emit(r0[i], r0[i1], r1[0]);
            } else {
                emit(r0[i], r0[i1], r1[i1]);
                emit(r0[i], r1[i1], r1[i]);
            }
        }
    }
}

int cells(double base, double detail)
{
    return std::max(4, int(std::lround(base * detail)));
}

// Blends from a (f = 0) to b (f = 1). The difference is taken as int, so it may be negative: 196
// towards 176 at f = 0.25 gives 191. Callers may pass f beyond the range and get the end colour.
Color4 mixColour(const Color4& a, const Color4& b, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    auto m = [f](std::uint8_t x, std::uint8_t y) { return std::uint8_t(std::lround(x + (y - x) * f)); };
    return Color4(m(a.r, b.r), m(a.g, b.g), m(a.b, b.b));
}

// An orthonormal frame (u, v) perpendicular to axis.
void basis(const Vector3& axis, Vector3& u, Vector3& v)
{
    const Vector3 a = axis.Normalized();
    // Starts from the x axis unless the given axis runs nearly along it, where the cross product
    // would be close to zero and its direction unreliable. The axis itself must not be zero.
    u = (std::fabs(a.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0)).Cross(a).Normalized();
    v = a.Cross(u);
}

// Builds the plate as three surfaces that share no vertices, so each keeps its own colour right up
// to the rim.
void addPlate(DIZ::TriMesh& mesh, double d)
{
    const double R = 160.0;
    const double thick = 8.0;
    // The plate is convex, so one point at half its thickness serves as the inside of all three
    // surfaces.
    const Vector3 interior(0.0, 0.0, -thick / 2);
    auto inside = [interior](const Vector3&) { return interior; };
    auto plateColour = [](double s, double t) {
        // t is the fraction of the radius, so this factor must stay equal to R for the grey circle
        // to lie at 100 to 104 mm.
        const double r = t * 160.0;
        if (r > 100.0 && r < 104.0) {
            return Color4(60, 60, 60);
        }
        // Eight sectors of 45 degrees with alternating tints; the even number lets the pattern
        // close at the seam.
        const int sector = int(std::floor(s * 8.0)) % 2;
        const double rings = 0.5 + 0.5 * std::cos(r * 0.15);
        return sector ? mixColour(Color4(196, 192, 184), Color4(176, 172, 164), rings)
                      : mixColour(Color4(176, 184, 196), Color4(156, 164, 176), rings);
    };
    Surface top;
    top.ns = cells(360, d);
    top.nt = cells(60, d);
    top.poleStart = true;
    top.position = [R](double s, double t) {
        return Vector3(R * t * std::cos(kTwoPi * s), R * t * std::sin(kTwoPi * s), 0.0);
    };
    top.colour = plateColour;
    top.inside = inside;
    addSurface(mesh, top);

    Surface side;
    // The same number of cells as the top, so that the rim vertices of both coincide and no gap
    // opens between them.
    side.ns = cells(360, d);
    side.nt = 2;
    side.position = [R, thick](double s, double t) {
        return Vector3(R * std::cos(kTwoPi * s), R * std::sin(kTwoPi * s), -thick * t);
    };
    side.colour = [](double, double) { return Color4(70, 70, 74); };
    side.inside = inside;
    addSurface(mesh, side);

    // Takes over the top's cells round the rim, its pole and its inside point. Four bands are
    // enough at any detail, because the disc is flat and of one colour.
    Surface bottom = top;
    bottom.nt = 4;
    bottom.position = [R, thick](double s, double t) {
        return Vector3(R * t * std::cos(kTwoPi * s), R * t * std::sin(kTwoPi * s), -thick);
    };
    bottom.colour = [](double, double) { return Color4(70, 70, 74); };
    addSurface(mesh, bottom);
}

void addPedestal(DIZ::TriMesh& mesh, double d)
{
    const Vector3 c(10.0, -5.0, 0.0);
    const double r = 45.0;
    // The foot sinks 1 mm into the plate, so its open lower end is hidden. The top at 15 mm covers
    // the body's lowest point at about 13 mm.
    const double z0 = -1.0, z1 = 15.0;
    Surface side;
    side.ns = cells(180, d);
    side.nt = cells(8, d);
    side.position = [=](double s, double t) {
        return Vector3(c.x + r * std::cos(kTwoPi * s), c.y + r * std::sin(kTwoPi * s), z0 + (z1 - z0) * t);
    };
    side.colour = [](double, double t) {
        // Colours are sampled at the vertices: at detail 1 the rows are 0.125 apart, so the light
        // band comes from the single row t = 0.5, at z = 7.
        return (t > 0.45 && t < 0.6) ? Color4(220, 220, 230) : Color4(40, 60, 140);
    };
    // The axis point at the same height makes the outward direction horizontal.
    side.inside = [=](const Vector3& p) { return Vector3(c.x, c.y, p.z); };
    addSurface(mesh, side);
    Surface cap;
    cap.ns = side.ns;
    cap.nt = cells(10, d);
    cap.poleStart = true;
    cap.position = [=](double s, double t) {
        return Vector3(c.x + r * t * std::cos(kTwoPi * s), c.y + r * t * std::sin(kTwoPi * s), z1);
    };
    cap.colour = [](double, double) { return Color4(40, 60, 140); };
    cap.inside = [=](const Vector3&) { return Vector3(c.x, c.y, z1 - 5.0); };
    addSurface(mesh, cap);
}

void addBody(DIZ::TriMesh& mesh, double d)
{
    const Vector3 c(0.0, 0.0, 75.0);
    Surface body;
    body.ns = cells(240, d);
    body.nt = cells(120, d);
    body.poleStart = body.poleEnd = true;
    body.position = [c](double s, double t) {
        const double phi = kTwoPi * s;
        const double theta = kPi * t;
        // Scales the ellipsoid about c by roughly 0.89 to 1.16. The whole multiples of phi make
        // the surface meet itself at the seam; the exponential bulge is not periodic but has faded
        // to practically nothing there. The sine factors vanish at the poles, where a row is one
        // vertex.
        const double bump = 1.0 + 0.07 * std::sin(3.0 * phi) * std::sin(2.0 * theta) +
                            0.04 * std::cos(5.0 * phi + 1.0) * std::sin(theta) +
                            0.05 * std::exp(-8.0 * ((theta - 0.9) * (theta - 0.9) + (phi - 4.0) * (phi - 4.0)));
        return c + Vector3(60.0 * std::sin(theta) * std::cos(phi), 45.0 * std::sin(theta) * std::sin(phi),
                           62.0 * std::cos(theta)) *
                       bump;
    };
    body.colour = [](double s, double t) {
        const int cs = int(std::floor(s * 12.0));
        const int ct = int(std::floor(t * 8.0));
        // Tested before the chequer so that the patch covers it. The distance is in (s, t), so the
        // patch is not a true circle on the surface.
        if (std::hypot(s - 0.3, t - 0.45) < 0.07) {
            return Color4(120, 40, 150);
        }
        // Twelve fields round the body, an even number, so that fields 11 and 0 differ in colour
        // at the seam.
        return ((cs + ct) % 2) ? Color4(230, 140, 40) : Color4(240, 230, 200);
    };
    // The bump factor stays positive, so every ray from c meets the surface once and c serves for
    // all triangles.
    body.inside = [c](const Vector3&) { return c; };
    addSurface(mesh, body);
}

void addRing(DIZ::TriMesh& mesh, double d)
{
    const Vector3 c(55.0, 15.0, 95.0);
    const double R = 32.0, r = 9.0;
    Vector3 u, v;
    const Vector3 axis = Vector3(0.3, 1.0, 0.4).Normalized();
    basis(axis, u, v);
    Surface ring;
    ring.ns = cells(180, d);
    ring.nt = cells(48, d);
    ring.wrapT = true;
    ring.position = [=](double s, double t) {
        const double a = kTwoPi * s, b = kTwoPi * t;
        // Points from c to the core circle. The tube angle b then moves between the outer side (b
        // = 0, 41 mm from c) and the inner side (b = half a turn, 23 mm from c).
        const Vector3 radial = u * std::cos(a) + v * std::sin(a);
        return c + radial * (R + r * std::cos(b)) + axis * (r * std::sin(b));
    };
    ring.colour = [](double s, double) {
        return (int(std::floor(s * 24.0)) % 2) ? Color4(200, 30, 40) : Color4(245, 245, 245);
    };
    // The ring's centre would not do here, since it lies outside the tube and would turn the
    // triangles on the inner side the wrong way.
    ring.inside = [=](const Vector3& p) {
        // Nearest point of the core circle.
        const Vector3 q = p - c;
        Vector3 inPlane = q - axis * q.Dot(axis);
        // A point on the ring's axis is equally far from the whole core circle, so any direction
        // in the plane will do.
        if (inPlane.Normalize() == 0.0) {
            inPlane = u;
        }
        return c + inPlane * R;
    };
    addSurface(mesh, ring);
}

void addCone(DIZ::TriMesh& mesh, double d)
{
    const Vector3 base(-35.0, -30.0, 95.0);
    const Vector3 apex(-88.0, -62.0, 122.0);
    const double r = 18.0;
    const Vector3 axis = (apex - base).Normalized();
    const double length = (apex - base).Length();
    Vector3 u, v;
    basis(axis, u, v);
    Surface cone;
    cone.ns = cells(120, d);
    // The rim is sharp when a row falls on t = 0.8, as row 32 of 40 does at detail 1. With four
    // cells the rows nearest to it are 0.75 and 1, and the edge is cut off.
    cone.nt = cells(40, d);
    cone.poleStart = cone.poleEnd = true;
    // t: apex (0) -> base rim (0.8) -> base centre (1).
    cone.position = [=](double s, double t) {
        const double a = kTwoPi * s;
        const Vector3 radial = u * std::cos(a) + v * std::sin(a);
        if (t <= 0.8) {
            const double f = t / 0.8;
            return apex - axis * (length * f) + radial * (r * f);
        }
        // Runs from 1 at the rim to 0 at the base centre. Both formulas give base + radial * r at
        // t = 0.8, so side and base join.
        const double f = (1.0 - t) / 0.2;
        return base + radial * (r * f);
    };
    cone.colour = [](double, double t) {
        // On the base t / 0.8 exceeds 1, and the clamp in mixColour gives it the rim's colour.
        return mixColour(Color4(40, 170, 70), Color4(235, 220, 60), t / 0.8);
    };
    const Vector3 mid = base + axis * (length * 0.3);
    cone.inside = [mid](const Vector3&) { return mid; };
    addSurface(mesh, cone);
}

void addBall(DIZ::TriMesh& mesh, double d)
{
    const Vector3 c(-15.0, 42.0, 118.0);
    const double r = 16.0;
    const Vector3 look = Vector3(-0.3, 1.0, 0.2).Normalized();
    Surface ball;
    ball.ns = cells(80, d);
    ball.nt = cells(40, d);
    ball.poleStart = ball.poleEnd = true;
    auto dir = [](double s, double t) {
        const double phi = kTwoPi * s, theta = kPi * t;
        return Vector3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    };
    ball.position = [=](double s, double t) { return c + dir(s, t) * r; };
    ball.colour = [=](double s, double t) {
        // Cosine of the angle to look: above 0.93 is within about 22 degrees, above 0.8 within
        // about 37. The narrower cap must be tested first, or the wider one would swallow it.
        const double a = dir(s, t).Dot(look);
        if (a > 0.93) {
            return Color4(15, 15, 20);
        }
        if (a > 0.8) {
            return Color4(50, 90, 200);
        }
        return Color4(250, 250, 245);
    };
    ball.inside = [c](const Vector3&) { return c; };
    addSurface(mesh, ball);
}

// Places markers by trial: a random spot is kept when it is far enough from those already kept.
// Both scene makers call this, so equal options give equal plate markers.
std::vector<Marker> plateMarkers(const Scene::BuiltInOptions& o)
{
    std::vector<Marker> markers;
    rnd::Sequence rng(o.seed);
    // Smallest distance between marker centres: 16 mm for the default radius of 2.5 mm.
    const double minGap = 4.0 * o.markerRadius + 6.0;
    // The limit on attempts ends the search when the plate is too crowded, so fewer markers than
    // asked for may come back.
    for (int attempt = 0; attempt < 100000 && int(markers.size()) < o.markerCount; ++attempt) {
        const double a = rng.uniform(0.0, kTwoPi);
        // The outer bound leaves room to the rim: 153 mm for a radius of 2.5 mm. It stays above
        // the inner bound for radii below 24 mm. Angle and radius are drawn in this order, and
        // changing it would change the layout for a given seed.
        const double rad = rng.uniform(110.0, 160.0 - 2.0 * o.markerRadius - 2.0);
        const Vector3 p(rad * std::cos(a), rad * std::sin(a), 0.0);
        bool free = true;
        for (const Marker& m : markers) {
            if ((m.position - p).Length() < minGap) {
                free = false;
                break;
            }
        }
        if (free) {
            Marker m;
            m.position = p;
            m.normal = Vector3(0.0, 0.0, 1.0);
            m.radius = o.markerRadius;
            markers.push_back(m);
        }
    }
    return markers;
}

// The room an object has on the plate: within this radius of the plate's
// axis (the markers begin at 110 mm) and up to this height.
constexpr double kObjectRadius = 100.0;
constexpr double kObjectHeight = 138.0;

} // namespace

// Checks and measures the object first, so that each null return comes before the plate is built.
// The object is then prepared in a mesh of its own, where its normals are settled, and appended
// behind the plate.
std::shared_ptr<Scene> Scene::makeOnPlate(const DIZ::TriMesh& object, const BuiltInOptions& options,
                                          const std::vector<Marker>& objectMarkers)
{
    const int nv = object.GetVertexCount();
    const int nt = object.GetTriangleCount();
    if (nt == 0) {
        return nullptr;
    }
    // Only the vertices the triangles use count (a file may hold others).
    std::vector<char> used(std::size_t(nv), 0);
    for (const DIZ::Triangle& t : *object.GetTriangleList()) {
        for (int k = 0; k < 3; ++k) {
            // Must precede any use of the index, here for used and later for coordinates and id.
            if (t[k] < 0 || t[k] >= nv) {
                return nullptr;
            }
            used[std::size_t(t[k])] = 1;
        }
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Starting from opposite infinities lets the first used vertex set both corners.
    Vector3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (int v = 0; v < nv; ++v) {
        if (!used[std::size_t(v)]) {
            continue;
        }
        const Vector3 p = object.GetVertexCoord(v);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return nullptr;
        }
        lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const Vector3 base((lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, lo.z);
    double reach = 0.0;  // the farthest vertex from the vertical through base
    for (int v = 0; v < nv; ++v) {
        if (used[std::size_t(v)]) {
            const Vector3 p = object.GetVertexCoord(v);
            reach = std::max(reach, std::hypot(p.x - base.x, p.y - base.y));
        }
    }
    const double height = hi.z - lo.z;
    double scale = inf;
    // Each extent bounds the scale unless it is zero, as for a flat or a needle-like object. A
    // reach of 50 allows 2, a height of 276 allows 0.5; the smaller wins, and the object ends up
    // 138 mm high with a reach of 25.
    if (reach > 0.0) {
        scale = kObjectRadius / reach;
    }
    if (height > 0.0) {
        scale = std::min(scale, kObjectHeight / height);
    }
    // The scale is still infinite when all used vertices coincide, and it becomes zero when an
    // extent overflowed.
    if (!std::isfinite(scale) || !(scale > 0.0)) {
        return nullptr;
    }
    auto place = [&](const Vector3& p) { return (p - base) * scale; };

    // The plate, then the object: vertex normals throughout; the object's
    // colours decide whether the scene is coloured by vertex or by triangle.
    const bool vertexColours = object.HasVertexColor() && int(object.GetVertexColorList()->size()) == nv;
    // Vertex colours win over triangle colours. A colour list whose length does not match is
    // ignored, and without a usable one the object is grey.
    const bool triangleColours =
        !vertexColours && object.HasTriangleColor() && int(object.GetTriangleColorList()->size()) == nt;
    auto mesh = std::make_shared<DIZ::TriMesh>(true, true, false);
    addPlate(*mesh, std::clamp(options.detail, 0.1, 20.0));
    // Run while the mesh holds just the plate; a later call would overwrite the object's own
    // normals.
    mesh->UpdateNormal();
    // Both counts are taken before the object is appended: one shifts its vertex indices, the
    // other tells the plate's triangles from the object's.
    const int plateVertices = mesh->GetVertexCount();
    const int plateTriangles = mesh->GetTriangleCount();

    // The vertices the triangles use, in their order.
    DIZ::TriMesh placed(true, true, false);
    const Color4 grey(200, 200, 200);
    const bool ownNormals = object.HasVertexNormal() && int(object.GetVertexNormalList()->size()) == nv;
    // Maps the object's vertex indices to the compacted ones, -1 for unused: if 0, 2 and 5 are
    // used, they become 0, 1 and 2.
    std::vector<int> id(std::size_t(nv), -1);
    for (int v = 0; v < nv; ++v) {
        if (used[std::size_t(v)]) {
            id[std::size_t(v)] = placed.InsertVertex(
                place(object.GetVertexCoord(v)), Vector3(),
                vertexColours ? (*object.GetVertexColorList())[std::size_t(v)] : grey);
        }
    }
    for (const DIZ::Triangle& t : *object.GetTriangleList()) {
        // One triangle for each of the object's, in the same order, because its triangle colours
        // are later matched by position.
        placed.GetTriangleList()->emplace_back(id[std::size_t(t[0])], id[std::size_t(t[1])], id[std::size_t(t[2])]);
    }
    // Computed normals come first as a fallback: a vertex whose own normal is zero or not finite
    // keeps the computed one.
    placed.UpdateNormal();
    if (ownNormals) {
        // A uniform scale and a shift leave the normals as they are.
        for (int v = 0; v < nv; ++v) {
            const Vector3 n = object.GetVertexNormal(v);
            if (id[std::size_t(v)] >= 0 && n.LengthSquared() > 0.0 && std::isfinite(n.LengthSquared())) {
                placed.SetVertexNormal(id[std::size_t(v)], n.Normalized());
            }
        }
    }
    for (int v = 0; v < placed.GetVertexCount(); ++v) {
        mesh->InsertVertex(placed.GetVertexCoord(v), placed.GetVertexNormal(v), placed.GetVertexColor(v));
    }
    for (const DIZ::Triangle& t : *placed.GetTriangleList()) {
        // With 1000 plate vertices, the object's corner 3 becomes 1003.
        mesh->InsertTriangle(t[0] + plateVertices, t[1] + plateVertices, t[2] + plateVertices);
    }
    if (triangleColours) {
        // The plate's triangles take the colour of their first corner.
        std::vector<Color4> colours;
        colours.reserve(std::size_t(mesh->GetTriangleCount()));
        for (int t = 0; t < plateTriangles; ++t) {
            // Reads the plate's vertex colours, so this must happen before they are switched off
            // below.
            colours.push_back(mesh->GetVertexColor(mesh->GetTriangle(t)[0]));
        }
        const std::vector<Color4>& own = *object.GetTriangleColorList();
        // The object's colours follow the plate's, as its triangles do, so the list has one entry
        // per triangle of the mesh.
        colours.insert(colours.end(), own.begin(), own.end());
        mesh->SetHasVertexColor(false);
        mesh->SetHasTriangleColor(true);
        *mesh->GetTriangleColorList() = std::move(colours);
    }

    // Triangle normals were the plate's only; nothing renders by them.
    mesh->SetHasTriangleNormal(false);

    auto scene = std::make_shared<Scene>(mesh);
    std::vector<Marker> markers = plateMarkers(options);
    // Works on a copy of each marker. Its normal needs no change, since the object is shifted and
    // scaled but not turned.
    for (Marker m : objectMarkers) {
        m.position = place(m.position);
        m.radius *= scale;
        markers.push_back(m);
    }
    scene->setMarkers(std::move(markers));
    return scene;
}

std::shared_ptr<Scene> Scene::makeBuiltIn(const BuiltInOptions& options)
{
    // The same limits as in makeOnPlate, so that equal options give the same plate in both.
    const double d = std::clamp(options.detail, 0.1, 20.0);
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
    addPlate(*mesh, d);
    addPedestal(*mesh, d);
    addBody(*mesh, d);
    addRing(*mesh, d);
    addCone(*mesh, d);
    addBall(*mesh, d);
    // One pass after the last solid gives all vertices their normals. The solids overlap and are
    // not merged, so parts of their surfaces lie hidden inside one another.
    mesh->UpdateNormal();
    auto scene = std::make_shared<Scene>(mesh);
    scene->setMarkers(plateMarkers(options));
    return scene;
}

} // namespace sim
