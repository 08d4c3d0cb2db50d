// The built-in scene: a sculpted object on a plate with markers.
#include "Scene.h"

#include "SimRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

void addSurface(DIZ::TriMesh& mesh, const Surface& s)
{
    const int rows = s.wrapT ? s.nt : s.nt + 1;
    std::vector<std::vector<int>> ring(static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j) {
        const double t = double(j) / s.nt;
        const bool pole = (j == 0 && s.poleStart) || (j == s.nt && s.poleEnd);
        const int count = pole ? 1 : s.ns;
        for (int i = 0; i < count; ++i) {
            const double u = double(i) / s.ns;
            ring[j].push_back(mesh.InsertVertex(s.position(u, t), Vector3(), s.colour(u, t)));
        }
    }
    const std::vector<DIZ::Vector3f>& verts = *mesh.GetVertexList();
    auto emit = [&](int a, int b, int c) {
        const Vector3 pa = verts[a].ToVector3(), pb = verts[b].ToVector3(), pc = verts[c].ToVector3();
        const Vector3 n = (pb - pa).Cross(pc - pa);
        if (n.LengthSquared() <= 0.0) {
            return;
        }
        const Vector3 centroid = (pa + pb + pc) / 3.0;
        if (n.Dot(centroid - s.inside(centroid)) < 0.0) {
            std::swap(b, c);
        }
        mesh.InsertTriangle(a, b, c);
    };
    const int bands = s.nt;
    for (int j = 0; j < bands; ++j) {
        const std::vector<int>& r0 = ring[j];
        const std::vector<int>& r1 = ring[(j + 1) % rows];
        for (int i = 0; i < s.ns; ++i) {
            const int i1 = (i + 1) % s.ns;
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
    u = (std::fabs(a.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0)).Cross(a).Normalized();
    v = a.Cross(u);
}

void addPlate(DIZ::TriMesh& mesh, double d)
{
    const double R = 160.0;
    const double thick = 8.0;
    const Vector3 interior(0.0, 0.0, -thick / 2);
    auto inside = [interior](const Vector3&) { return interior; };
    auto plateColour = [](double s, double t) {
        const double r = t * 160.0;
        if (r > 100.0 && r < 104.0) {
            return Color4(60, 60, 60);
        }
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
    side.ns = cells(360, d);
    side.nt = 2;
    side.position = [R, thick](double s, double t) {
        return Vector3(R * std::cos(kTwoPi * s), R * std::sin(kTwoPi * s), -thick * t);
    };
    side.colour = [](double, double) { return Color4(70, 70, 74); };
    side.inside = inside;
    addSurface(mesh, side);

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
    const double z0 = -1.0, z1 = 15.0;
    Surface side;
    side.ns = cells(180, d);
    side.nt = cells(8, d);
    side.position = [=](double s, double t) {
        return Vector3(c.x + r * std::cos(kTwoPi * s), c.y + r * std::sin(kTwoPi * s), z0 + (z1 - z0) * t);
    };
    side.colour = [](double, double t) {
        return (t > 0.45 && t < 0.6) ? Color4(220, 220, 230) : Color4(40, 60, 140);
    };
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
        if (std::hypot(s - 0.3, t - 0.45) < 0.07) {
            return Color4(120, 40, 150);
        }
        return ((cs + ct) % 2) ? Color4(230, 140, 40) : Color4(240, 230, 200);
    };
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
        const Vector3 radial = u * std::cos(a) + v * std::sin(a);
        return c + radial * (R + r * std::cos(b)) + axis * (r * std::sin(b));
    };
    ring.colour = [](double s, double) {
        return (int(std::floor(s * 24.0)) % 2) ? Color4(200, 30, 40) : Color4(245, 245, 245);
    };
    ring.inside = [=](const Vector3& p) {
        // Nearest point of the core circle.
        const Vector3 q = p - c;
        Vector3 inPlane = q - axis * q.Dot(axis);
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
        const double f = (1.0 - t) / 0.2;
        return base + radial * (r * f);
    };
    cone.colour = [](double, double t) {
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

std::vector<Marker> plateMarkers(const Scene::BuiltInOptions& o)
{
    std::vector<Marker> markers;
    rnd::Sequence rng(o.seed);
    const double minGap = 4.0 * o.markerRadius + 6.0;
    for (int attempt = 0; attempt < 100000 && int(markers.size()) < o.markerCount; ++attempt) {
        const double a = rng.uniform(0.0, kTwoPi);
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

} // namespace

std::shared_ptr<Scene> Scene::makeBuiltIn(const BuiltInOptions& options)
{
    const double d = std::clamp(options.detail, 0.1, 20.0);
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
    addPlate(*mesh, d);
    addPedestal(*mesh, d);
    addBody(*mesh, d);
    addRing(*mesh, d);
    addCone(*mesh, d);
    addBall(*mesh, d);
    mesh->UpdateNormal();
    auto scene = std::make_shared<Scene>(mesh);
    scene->setMarkers(plateMarkers(options));
    return scene;
}

} // namespace sim
