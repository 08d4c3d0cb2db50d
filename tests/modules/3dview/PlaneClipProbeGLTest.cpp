// The plane clip of a coloured point cloud and of a lit dome drawn through
// Mesa under Xvfb, probed on a grid of pixels: after a line across the view
// the picture keeps the model only on the side the crop keeps, unchanged
// there, and the crop itself (the selection the container's Delete applies)
// holds exactly the model on that side. Each case is cut, then inverted;
// the pictures go to /tmp/planeclip-probe-*.png.
#include "ViewFixtures.h"

#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "SelectionFixtures.h"
#include "SelectionResult.h"
#include "SelectorParam.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Quat>
#include <osg/Uniform>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace clipprobe {

using namespace viewtest;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Probes closer than this to the drawn line (pixels) are not judged: the
// red line and its arrow lie there, and pixels there are half covered.
constexpr double kLineMargin = 12.0;
constexpr int kProbeStep = 6;
// Model units (the models are 8 across).
constexpr double kSideTolerance = 1e-4;

struct ProbeCase
{
    const char* name;
    bool cloud;
    // The container hands the selector the model the view was drawn from;
    // without it the drawn geometry is converted.
    bool sourceGiven;
};

std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

// A 61 x 61 grid over 8 x 8 with a gentle swell in z, coloured by place
// (bright enough to stand out from the background everywhere).
std::shared_ptr<DIZ::PointCloud> colouredCloud()
{
    CloudParts parts;
    parts.normals = true;
    const int n = 61;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = -4.0 + 8.0 * i / (n - 1);
            const double y = -4.0 + 8.0 * j / (n - 1);
            parts.points.emplace_back(x, y, 0.8 * std::cos(x * 0.4) * std::cos(y * 0.4));
            parts.colours.emplace_back(std::uint8_t(90 + 160 * i / (n - 1)), std::uint8_t(250 - 160 * j / (n - 1)),
                                       std::uint8_t(120 + 7 * ((i + j) % 10)), 255);
        }
    }
    return makeCloud(parts);
}

// A dome of radius 4 on the origin, 10 rings of 32 segments, with outward
// vertex normals; its pole leans off +z, so that the line cuts across a
// surface whose depth changes along it.
std::shared_ptr<DIZ::TriMesh> litDome()
{
    constexpr double radius = 4.0;
    constexpr int rings = 10;
    constexpr int segments = 32;
    constexpr double pi = 3.14159265358979323846;
    const osg::Quat lean(-1.0, osg::Vec3d(1.0, 0.4, 0.0));
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasVertexNormal(true);
    auto insert = [&](const osg::Vec3d& unit) {
        const osg::Vec3d n = lean * unit;
        mesh->InsertVertex({n.x() * radius, n.y() * radius, n.z() * radius}, {n.x(), n.y(), n.z()});
    };
    insert({0, 0, 1});
    for (int r = 1; r <= rings; ++r) {
        const double polar = 0.5 * pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * pi * s / segments;
            insert({std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar)});
        }
    }
    auto at = [](int ring, int s) { return ring == 0 ? 0 : 1 + (ring - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) {
        mesh->InsertTriangle(0, at(1, s), at(1, s + 1));
    }
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            mesh->InsertTriangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            mesh->InsertTriangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    return mesh;
}

// The clipping plane in the geometry's clip uniforms, its normal turned to
// the side the crop keeps: the side most of the kept model lies on.
struct KeptSide
{
    osg::Vec3d point;
    osg::Vec3d keep; // unit, towards the kept side

    double distance(const osg::Vec3d& v) const { return keep * (v - point); }
    double distance(const DIZ::Vector3& v) const { return distance(osg::Vec3d(v.x, v.y, v.z)); }
};

KeptSide keptSideOf(const osg::Geometry& geometry, const nl::SelectionResult& result)
{
    const osg::StateSet* stateSet = geometry.getStateSet();
    bool on = false;
    osg::Vec3f normal;
    osg::Vec3f point;
    if (stateSet != nullptr) {
        if (const osg::Uniform* u = stateSet->getUniform("isLineClipMode")) {
            u->get(on);
        }
        if (const osg::Uniform* u = stateSet->getUniform("normalOfPlane")) {
            u->get(normal);
        }
        if (const osg::Uniform* u = stateSet->getUniform("pOnPlane")) {
            u->get(point);
        }
    }
    EXPECT_TRUE(on);
    EXPECT_GT(normal.length(), 0.5f);
    KeptSide side{osg::Vec3d(point), osg::Vec3d(normal)};
    side.keep.normalize();
    double sum = 0.0;
    if (result.pointCloud) {
        for (int i = 0; i < result.pointCloud->GetPointCount(); ++i) {
            sum += side.distance(result.pointCloud->GetPointCoord(i));
        }
    } else if (result.triMesh) {
        for (int i = 0; i < result.triMesh->GetVertexCount(); ++i) {
            sum += side.distance(result.triMesh->GetVertexCoord(i));
        }
    }
    if (sum < 0.0) {
        side.keep = -side.keep;
    }
    return side;
}

bool differs(QColor a, QColor b, int threshold)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > threshold;
}

std::string rgb(QColor c)
{
    std::ostringstream out;
    out << "(" << c.red() << "," << c.green() << "," << c.blue() << ")";
    return out.str();
}

// The line drawTiltedLineAcross draws, in window pixels (origin lower left).
struct ScreenLine
{
    osg::Vec2d start;
    osg::Vec2d end;

    // Signed distance in pixels, positive on the left of the drawing.
    double side(const osg::Vec2d& w) const
    {
        const osg::Vec2d d = end - start;
        const osg::Vec2d r = w - start;
        return (d.x() * r.y() - d.y() * r.x()) / d.length();
    }
};

// Probes the frame on a grid against the frame before the cut: away from
// the line, on the kept side every model pixel stays as it was, on the
// other side only background is left.
void expectProbes(const QImage& before, const QImage& after, const ScreenLine& line, double keptSign)
{
    const QColor background = before.pixelColor(2, 2);
    int keptModel = 0;
    int removedModel = 0;
    std::vector<std::string> faults;
    for (int py = kProbeStep / 2; py < kHeight; py += kProbeStep) {
        for (int px = kProbeStep / 2; px < kWidth; px += kProbeStep) {
            const double side = line.side(osg::Vec2d(px + 0.5, kHeight - 1 - py + 0.5));
            if (std::abs(side) < kLineMargin) {
                continue;
            }
            const QColor was = before.pixelColor(px, py);
            const QColor is = after.pixelColor(px, py);
            if (!differs(was, background, 30)) {
                continue;
            }
            const bool kept = side * keptSign > 0.0;
            (kept ? keptModel : removedModel) += 1;
            if (kept ? differs(is, was, 12) : differs(is, background, 30)) {
                faults.push_back(std::string(kept ? "kept" : "removed") + " (" + std::to_string(px) + "," +
                                 std::to_string(py) + ") was " + rgb(was) + " is " + rgb(is));
            }
        }
    }
    EXPECT_GT(keptModel, 100);
    EXPECT_GT(removedModel, 100);
    std::string shown;
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 8); ++i) {
        shown += "\n  " + faults[i];
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " probes wrong, background " << rgb(background) << shown;
}

void expectKeptCount(int kept, int whole)
{
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, whole);
}

// The cloud crop: kept points on the kept side, removed indices on the
// other, together the original, the kept ones in order with their colours.
void expectCloudCrop(const nl::SelectionResult& result, const DIZ::PointCloud& original, const KeptSide& side,
                     bool exactColours)
{
    ASSERT_TRUE(result.pointCloud);
    EXPECT_FALSE(result.triMesh);
    const DIZ::PointCloud& kept = *result.pointCloud;
    const int total = original.GetPointCount();
    expectKeptCount(kept.GetPointCount(), total);
    EXPECT_EQ(std::size_t(kept.GetPointCount()) + result.indices.size(), std::size_t(total));
    ASSERT_TRUE(kept.HasColor());
    // Walks the original: a removed point must lie off the kept side, any
    // other is the next kept point, on the kept side.
    int k = 0;
    int faults = 0;
    int firstFault = -1;
    auto fault = [&](int i) {
        firstFault = faults++ == 0 ? i : firstFault;
    };
    const int slack = exactColours ? 0 : 1; // through float colours and back
    for (int i = 0; i < total; ++i) {
        const DIZ::Vector3 q = original.GetPointCoord(i);
        const double d = side.distance(q);
        if (result.indices.count(std::uint32_t(i)) != 0) {
            if (d > kSideTolerance) {
                fault(i);
            }
            continue;
        }
        if (k == kept.GetPointCount()) {
            fault(i);
            break;
        }
        const DIZ::Vector3 p = kept.GetPointCoord(k);
        const DIZ::Color4 c = kept.GetPointColor(k);
        const DIZ::Color4 o = original.GetPointColor(i);
        if (d < -kSideTolerance || p.x != q.x || p.y != q.y || p.z != q.z || std::abs(c.r - o.r) > slack ||
            std::abs(c.g - o.g) > slack || std::abs(c.b - o.b) > slack) {
            fault(i);
        }
        ++k;
    }
    EXPECT_EQ(k, kept.GetPointCount());
    EXPECT_EQ(faults, 0) << "points on the wrong side or not the original ones, the first at " << firstFault;
}

double triangleArea(const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& c)
{
    return 0.5 * ((b - a) ^ (c - a)).length();
}

// The area of the triangle's part on the kept side (the polygon cut by the
// plane, fanned out).
double keptArea(const osg::Vec3d corners[3], const KeptSide& side)
{
    std::vector<osg::Vec3d> polygon;
    for (int i = 0; i < 3; ++i) {
        const osg::Vec3d& a = corners[i];
        const osg::Vec3d& b = corners[(i + 1) % 3];
        const double da = side.distance(a);
        const double db = side.distance(b);
        if (da > 0.0) {
            polygon.push_back(a);
        }
        if ((da > 0.0) != (db > 0.0)) {
            polygon.push_back(a + (b - a) * (da / (da - db)));
        }
    }
    double area = 0.0;
    for (std::size_t i = 2; i < polygon.size(); ++i) {
        area += triangleArea(polygon[0], polygon[i - 1], polygon[i]);
    }
    return area;
}

osg::Vec3d vec(const DIZ::Vector3& v) { return {v.x, v.y, v.z}; }

// The mesh crop: every vertex of every triangle on the kept side; every
// original vertex on the kept side is kept, none from the other side, and
// each other vertex lies on the plane; the kept surface is the original's
// surface on that side.
void expectMeshCrop(const nl::SelectionResult& result, const DIZ::TriMesh& original, const KeptSide& side)
{
    ASSERT_TRUE(result.triMesh);
    EXPECT_FALSE(result.pointCloud);
    const DIZ::TriMesh& kept = *result.triMesh;
    ASSERT_GT(kept.GetTriangleCount(), 0);

    using Key = std::tuple<double, double, double>;
    auto key = [](const DIZ::Vector3& v) { return Key(v.x, v.y, v.z); };
    std::map<Key, double> originals;
    double wholeArea = 0.0;
    double expectedArea = 0.0;
    for (int v = 0; v < original.GetVertexCount(); ++v) {
        originals.emplace(key(original.GetVertexCoord(v)), side.distance(original.GetVertexCoord(v)));
    }
    for (int t = 0; t < original.GetTriangleCount(); ++t) {
        int ids[3];
        original.GetTriangleVertexIds(t, ids);
        const osg::Vec3d corners[3] = {vec(original.GetVertexCoord(ids[0])), vec(original.GetVertexCoord(ids[1])),
                                       vec(original.GetVertexCoord(ids[2]))};
        wholeArea += triangleArea(corners[0], corners[1], corners[2]);
        expectedArea += keptArea(corners, side);
    }

    std::set<Key> seen;
    int wrongSide = 0;
    for (int v = 0; v < kept.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = kept.GetVertexCoord(v);
        const double d = side.distance(p);
        const bool fromOriginal = originals.count(key(p)) != 0;
        wrongSide += (d < -kSideTolerance || (!fromOriginal && d > kSideTolerance)) ? 1 : 0;
        if (fromOriginal) {
            seen.insert(key(p));
        }
    }
    EXPECT_EQ(wrongSide, 0) << "kept vertices off the kept side, or new ones off the plane";
    int keptOriginals = 0;
    int lost = 0;
    for (const auto& [p, d] : originals) {
        const bool isKept = seen.count(p) != 0;
        keptOriginals += isKept ? 1 : 0;
        lost += (d > kSideTolerance && !isKept) ? 1 : 0;
    }
    EXPECT_EQ(lost, 0) << "vertices of the kept side missing from the crop";
    expectKeptCount(keptOriginals, int(originals.size()));

    double area = 0.0;
    int badTriangles = 0;
    for (int t = 0; t < kept.GetTriangleCount(); ++t) {
        int ids[3];
        kept.GetTriangleVertexIds(t, ids);
        bool valid = true;
        for (int id : ids) {
            valid = valid && id >= 0 && id < kept.GetVertexCount() &&
                    side.distance(kept.GetVertexCoord(id)) >= -kSideTolerance;
        }
        badTriangles += valid ? 0 : 1;
        if (valid) {
            area += triangleArea(vec(kept.GetVertexCoord(ids[0])), vec(kept.GetVertexCoord(ids[1])),
                                 vec(kept.GetVertexCoord(ids[2])));
        }
    }
    EXPECT_EQ(badTriangles, 0);
    EXPECT_NEAR(area, expectedArea, 1e-4 * wholeArea);
    EXPECT_LT(area, wholeArea);
}

class GLPlaneClipProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(GLPlaneClipProbe, PictureAndCropKeepOnlyTheSideOfTheLine)
{
    const ProbeCase& c = GetParam();
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    showView(*view, QSize(kWidth, kHeight));
    view->applyViewportSize(kWidth, kHeight, 1.0);
    osg::ref_ptr<osg::Geode> node = view->addNode();
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    if (c.cloud) {
        cloud = colouredCloud();
        view->updatePointCloudGeode(node, cloud, true, false, nullptr);
        ASSERT_TRUE(view->setPointSize(node, 3.0f));
    } else {
        mesh = litDome();
        view->updateTriMeshGeode(node, mesh, nullptr, GL_FILL, false, nullptr);
    }
    view->home();
    view->grabFramebuffer(); // the first frame sets the projection up
    const QImage whole = view->grabFramebuffer();
    whole.save(QString("/tmp/planeclip-probe-%1-whole.png").arg(c.name));
    osg::Geometry* geometry = geometryOf(node);
    ASSERT_NE(geometry->getVertexArray(), nullptr);
    ASSERT_EQ(geometry->getVertexArray()->getNumElements(),
              c.cloud ? unsigned(cloud->GetPointCount()) : unsigned(mesh->GetVertexCount()))
        << "drawn one vertex per point or mesh vertex";

    nl::SelectorParam param;
    param.modelNode = node;
    if (c.sourceGiven) {
        param.pointCloud = cloud;
        param.triMesh = mesh;
    }
    nl::PlaneClipSelector selector(view.get(), param);
    seltest::drawTiltedLineAcross(selector, *view->viewer(), geometry);
    ASSERT_NE(selector.tool()->planeDragger(), nullptr);
    const nl::selshape::WindowProjection projection(*view->viewer()->getCamera(), geometry);
    const osg::Vec3d centre = projection.window(osg::Vec3d());
    const ScreenLine line{{centre.x() - 80, centre.y() - 20}, {centre.x() + 80, centre.y() + 20}};

    osg::Vec3d firstKept;
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "cut");
        if (inverted) {
            selector.setSelection({}, true);
        }
        const QImage cut = view->grabFramebuffer();
        cut.save(QString("/tmp/planeclip-probe-%1%2.png").arg(c.name).arg(inverted ? "-inverted" : ""));

        nl::SelectionResult result;
        selector.selection(result);
        const KeptSide side = keptSideOf(*geometry, result);
        if (c.cloud) {
            expectCloudCrop(result, *cloud, side, c.sourceGiven);
        } else {
            expectMeshCrop(result, *mesh, side);
        }
        // Inverting keeps the other side of the same plane.
        if (inverted) {
            EXPECT_LT(side.keep * firstKept, -0.999);
        }
        firstKept = side.keep;

        // The screen side of the line the kept side lies on: the plane holds
        // the viewing direction, so a point off it on the kept side shows
        // there.
        const osg::Vec3d keptPoint = projection.window(side.point + side.keep * 2.0);
        const double keptSign = line.side(osg::Vec2d(keptPoint.x(), keptPoint.y())) > 0.0 ? 1.0 : -1.0;
        expectProbes(whole, cut, line, keptSign);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, GLPlaneClipProbe,
                         ::testing::Values(ProbeCase{"cloud", true, true}, ProbeCase{"mesh", false, true},
                                           ProbeCase{"drawnCloud", true, false},
                                           ProbeCase{"drawnMesh", false, false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

} // namespace clipprobe
