// Renderer: depth against analytic geometry, noise and dropout, infrared
// exposure, markers, colour registration and thread independence.

#include "SimTestScenes.h"

#include "CameraRig.h"
#include "Renderer.h"
#include "Scene.h"
#include "Trajectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace simtest;

namespace {

// The pixel windows hard-coded in these tests, such as rows 95 to 105 and columns 100 to 220,
// assume this 320 x 200 depth image, so a change of size here means choosing them again.
sim::CameraRig smallRig()
{
    return sim::CameraRig::makeDefault(320, 200, 640, 400);
}

// Camera at the scene origin looking along +z (identity pose).
const DIZ::Matrix4x4 kIdentity;

// Has the signature of addPlane's colour callback and ignores the position, so that differences in
// brightness come from the light and not from the paint.
DIZ::Color4 grey(const Vector3&)
{
    return DIZ::Color4(180, 180, 180);
}

// A plane through (0, 0, z) facing the camera, turned by tiltDeg about the
// camera's x axis.
std::shared_ptr<sim::Scene> tiltedPlane(double z, double tiltDeg, double size = 600.0, int n = 60)
{
    // The in-plane axes are u = (1, 0, 0) and v = (0, -cos a, sin a), whose cross product (0, -sin
    // a, -cos a) points back at the camera. Tests that need the plane's normal or its extent
    // rebuild these same vectors, so a change of convention here has to be made there too.
    const double a = tiltDeg * kPi / 180.0;
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
    addPlane(*mesh, Vector3(0, 0, z), Vector3(1, 0, 0), Vector3(0, -std::cos(a), std::sin(a)), size, n, grey);
    return sceneOf(mesh);
}

// The window is half open: x1 and y1 are not sampled. It must hold at least one pixel, or the
// division is 0 / 0, and it must lie inside the image.
double meanOver(const sim::GreyImage& img, int x0, int y0, int x1, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += img.at(x, y);
        }
    }
    return sum / double((x1 - x0) * (y1 - y0));
}

} // namespace

// Works out for each pixel where its viewing ray meets the ideal surface and compares that with
// the rendered depth. Coverage and accuracy are judged separately: pixels well inside the outline
// must have a depth, while pixels near the outline may go either way.
TEST(SimRenderer, DepthMatchesAnalyticSurfaces)
{
    const sim::CameraRig rig = smallRig();
    const sim::CameraIntrinsics& k = rig.depth;
    struct Case
    {
        const char* name;
        bool sphere;
        double tilt;
        double size;  // of the plane
    } cases[] = {{"plane facing", false, 0.0, 600.0},
                 {"plane tilted 40", false, 40.0, 600.0},
                 {"plane reaching behind the camera", false, 75.0, 4000.0},
                 {"sphere", true, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 centre(20.0, -10.0, 500.0);
        const double radius = 90.0;
        std::shared_ptr<sim::Scene> scene;
        if (c.sphere) {
            auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
            addSphere(*mesh, centre, radius, 200, 400);
            scene = sceneOf(mesh);
        } else {
            scene = tiltedPlane(450.0, c.tilt, c.size, 100);
        }
        sim::Renderer renderer(scene);
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, kIdentity, exactSettings(), frame));
        ASSERT_EQ(frame.depth.width, k.width);
        ASSERT_EQ(frame.depth.height, k.height);
        const double a = c.tilt * kPi / 180.0;
        // The sign does not matter because the normal appears in both the numerator and the
        // denominator of the plane's depth below, where a flip cancels.
        const Vector3 n(0.0, std::sin(a), std::cos(a));  // plane normal (either sign)
        int covered = 0, expected = 0;
        double worst = 0.0;
        for (int y = 0; y < k.height; ++y) {
            for (int x = 0; x < k.width; ++x) {
                // With its z component equal to 1, the ray's parameter is the depth itself. The
                // solutions below are therefore depths along the optical axis, as the image stores
                // them, and not distances along the ray.
                const Vector3 d((x - k.cx) / k.fx, (y - k.cy) / k.fy, 1.0);
                double z = 0.0;
                bool inside = false;  // well inside the surface's outline
                if (c.sphere) {
                    // Solves |t * d - centre|^2 = radius^2 for t. The smaller root is the side
                    // that faces the camera. For the ray through the centre, d = (0.04, -0.02, 1),
                    // so b = 501, dd = 1.002 and disc is about 8116, which gives z = (501 - 90.09)
                    // / 1.002, about 410.1 mm.
                    const double b = d.Dot(centre), dd = d.Dot(d);
                    const double disc = b * b - dd * (centre.LengthSquared() - radius * radius);
                    if (disc > 0.0) {
                        z = (b - std::sqrt(disc)) / dd;
                        // Distance from the centre to the ray, whose nearest point is at t = b /
                        // dd. The last 3 mm before the silhouette are left out because depth
                        // changes steeply there and the flat facets do not follow the true outline
                        // exactly.
                        const double miss = (centre - d * (b / dd)).Length();
                        inside = miss < radius - 3.0;
                    }
                } else {
                    // From n.Dot(d * z - (0, 0, 450)) = 0. On the steep plane n.Dot(d) can turn
                    // negative, which means a hit behind the camera; the negative z then fails the
                    // range test below, and so does an infinite one from a ray parallel to the
                    // plane.
                    z = 450.0 * n.z / n.Dot(d);
                    // Within the square, 2 mm from its edges, and in the
                    // depth range.
                    const Vector3 p = d * z - Vector3(0.0, 0.0, 450.0);
                    // The plane's second edge direction, as in tiltedPlane. Distance along it has
                    // to be measured in the plane, since p.y alone is shortened by the tilt.
                    const Vector3 v(0.0, -std::cos(a), std::sin(a));
                    const double half = c.size / 2 - 2.0;
                    inside = z > 100.0 && z < 1500.0 && std::fabs(p.x) < half && std::fabs(p.Dot(v)) < half;
                }
                const int v = frame.depth.at(x, y);
                if (inside) {
                    ++expected;
                    EXPECT_GT(v, 0) << "no depth at " << x << "," << y;
                }
                // Pixels outside the margin count as covered too, but their depth is not compared,
                // as the expected z holds for the unbounded plane or the smooth sphere.
                if (v > 0) {
                    ++covered;
                    if (inside) {
                        worst = std::max(worst, std::fabs(v * rig.depthScale - z));
                    }
                }
            }
        }
        // Without this, a case whose surface missed the image would pass with nothing compared.
        EXPECT_GT(expected, 1000);
        EXPECT_GE(covered, expected);
        // Half a depth unit of rounding, a little for float arithmetic and
        // the tessellation of the sphere.
        EXPECT_LE(worst, 0.5 * rig.depthScale + 0.02);
    }
}

// Three properties of the depth channel in turn: the share of pixels lost at steep angles, the
// statistics and repeatability of the noise, and the cut at the near limit.
TEST(SimRenderer, DepthRangeNoiseAndDropout)
{
    const sim::CameraRig rig = smallRig();
    // Angle between view and normal at the image centre -> share of pixels
    // kept, with the default dropout from 70 to 80 degrees.
    struct Case
    {
        double tilt;
        double minKept;
        double maxKept;
    } cases[] = {{0.0, 1.0, 1.0}, {60.0, 0.97, 1.0}, {75.0, 0.2, 0.8}, {84.0, 0.0, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tilt);
        // The plane is 4000 mm wide so that it still fills the window when nearly edge-on. At 84
        // degrees it reaches a depth of about 400 + 2000 * sin(84 deg) = 2389 mm, which the far
        // limit of 5000 leaves in, so a missing pixel is due to dropout and not to range.
        sim::Renderer renderer(tiltedPlane(400.0, c.tilt, 4000.0, 100));
        sim::RenderSettings s;
        s.farDepth = 5000.0;
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));
        // A central window where the angle varies little.
        int kept = 0, total = 0;
        // The tilt is about the x axis, so the viewing angle changes mostly from row to row: the
        // window is ten rows high but 120 columns wide. Of its 1200 pixels, a share of 0.97 allows
        // 36 to be lost, and 0.02 allows 24 to be kept.
        for (int y = 95; y < 105; ++y) {
            for (int x = 100; x < 220; ++x) {
                ++total;
                kept += frame.depth.at(x, y) > 0;
            }
        }
        const double share = double(kept) / total;
        EXPECT_GE(share, c.minKept);
        EXPECT_LE(share, c.maxKept);
    }

    // Noise: unbiased, spread near base + quadratic * z^2, reproducible.
    sim::Renderer renderer(tiltedPlane(400.0, 0.0));
    sim::RenderSettings s;
    s.depthNoiseBase = 0.05;
    s.depthNoiseQuadratic = 1.0e-6;  // 0.21 mm at 400 mm
    sim::Frame a, b, other;
    ASSERT_TRUE(renderer.render(rig, kIdentity, s, a));
    ASSERT_TRUE(renderer.render(rig, kIdentity, s, b));
    // A new seed must change the noise; the two renders before it share a seed and must agree in
    // each pixel.
    s.seed = 99;
    ASSERT_TRUE(renderer.render(rig, kIdentity, s, other));
    EXPECT_EQ(a.depth.data, b.depth.data);
    EXPECT_NE(a.depth.data, other.depth.data);
    double sum = 0.0, sum2 = 0.0;
    // Counts all 64000 pixels, so the statistics also fail if some are empty. A single zero depth
    // would enter as an error of -400 mm and add 160000 / 64000 = 2.5 to the variance, which lifts
    // sigma from 0.21 to about 1.6.
    const int n = int(a.depth.data.size());
    for (std::uint16_t v : a.depth.data) {
        // The plane faces the camera, so its depth is 400 mm at every pixel and the remainder is
        // noise plus rounding to depth units.
        const double e = v * rig.depthScale - 400.0;
        sum += e;
        sum2 += e * e;
    }
    const double mean = sum / n;
    const double sigma = std::sqrt(sum2 / n - mean * mean);
    // The mean of 64000 samples with a spread of 0.21 mm strays by about 0.21 / 253 = 0.0008 mm,
    // so 0.01 leaves ample room for chance but not for a bias such as truncation to whole units
    // would bring with coarse steps.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(sigma, 0.21, 0.03);

    // Outside the depth range: nothing.
    s.nearDepth = 450.0;
    // The near limit of 450 lies beyond the plane at 400 mm. The frame still holds the depth of
    // the earlier render, so the check also shows that old values are cleared.
    ASSERT_TRUE(renderer.render(rig, kIdentity, s, a));
    EXPECT_TRUE(std::all_of(a.depth.data.begin(), a.depth.data.end(), [](std::uint16_t v) { return v == 0; }));
}

// Renders one scene at rising products of exposure and gain and follows two levels through them: a
// patch of plain surface and the marker's centre pixel.
TEST(SimRenderer, InfraredGrowsWithExposureAndGain)
{
    const sim::CameraRig rig = smallRig();
    auto scene = tiltedPlane(450.0, 20.0);
    sim::Marker marker;
    marker.position = Vector3(0.0, 0.0, 450.0);
    // Equals u x v of tiltedPlane at 20 degrees, so the marker lies flat on the plane and faces
    // the camera with it.
    marker.normal = Vector3(0.0, -std::sin(20.0 * kPi / 180.0), -std::cos(20.0 * kPi / 180.0));
    scene->addMarker(marker);
    sim::Renderer renderer(scene);
    // Increasing exposure x gain; the surface stays below saturation, the
    // marker saturates at the end.
    const std::pair<double, double> steps[] = {{100, 1.0}, {250, 1.0}, {250, 2.0}, {1000, 1.0}, {1000, 1.2}};
    // Below the lowest possible pixel value, so that the first step passes the comparison with its
    // predecessor.
    double lastSurface = -1.0, lastMarker = -1.0;
    for (const auto& [exposure, gain] : steps) {
        SCOPED_TRACE(exposure * gain);
        sim::RenderSettings s = exactSettings();
        s.colour = false;
        s.exposure = exposure;
        s.gain = gain;
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));
        ASSERT_EQ(frame.infrared.width, rig.depth.width);
        // A corner window of 60 x 40 pixels, clear of the marker. The marker sits on the optical
        // axis, so its centre is read at (cx, cy).
        const double surface = meanOver(frame.infrared, 20, 20, 80, 60);
        const double markerLevel = frame.infrared.at(int(std::lround(rig.depth.cx)), int(std::lround(rig.depth.cy)));
        EXPECT_GT(surface, lastSurface);
        // The marker may stay equal where the surface must grow: once it is clipped at 255 a
        // stronger exposure can no longer raise it.
        EXPECT_GE(markerLevel, lastMarker);
        EXPECT_GT(markerLevel, surface);
        EXPECT_LT(surface, 250.0);
        lastSurface = surface;
        lastMarker = markerLevel;
    }
    EXPECT_EQ(lastMarker, 255.0);
}

// Checks a marker in two independent ways: the record the renderer reports, against the exact
// projection of its centre, and the bright blob in the infrared image, by its centroid, its
// proportions and its area.
TEST(SimRenderer, MarkersAppearAsEllipsesWhereProjected)
{
    const sim::CameraRig rig = sim::CameraRig::makeDefault();
    const sim::CameraIntrinsics& k = rig.depth;
    struct Case
    {
        const char* name;
        double tilt;       // of plane and marker about the camera's x axis
        bool occluder;     // a card in front of the marker
        bool reported;
    } cases[] = {{"facing", 0.0, false, true},
                 {"tilted 55", 55.0, false, true},
                 {"tilted 80 (beyond the report angle)", 80.0, false, false},
                 {"hidden", 0.0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double a = c.tilt * kPi / 180.0;
        const Vector3 centre(30.0, 20.0, 400.0);
        auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
        const Vector3 u(1, 0, 0), v(0, -std::cos(a), std::sin(a));
        addPlane(*mesh, centre, u, v, 300.0, 30, grey);
        if (c.occluder) {
            // The ray to the marker crosses z = 300 at (30, 20) * 300 / 400 = (22.5, 15), while
            // the card spans x from 10 to 50 and y from 0 to 40. The marker's 4 mm radius shrinks
            // to 3 mm there, so the card hides all of it from the left camera.
            addPlane(*mesh, Vector3(30.0, 20.0, 300.0), Vector3(1, 0, 0), Vector3(0, -1, 0), 40.0, 4, grey);
        }
        auto scene = sceneOf(mesh);
        sim::Marker marker;
        marker.position = centre;
        // Must be the plane's own normal towards the camera, as the reported normal is compared
        // with it.
        marker.normal = u.Cross(v);
        marker.radius = 4.0;
        scene->addMarker(marker);
        sim::Renderer renderer(scene);
        sim::RenderSettings s = exactSettings();
        s.infraredRight = true;
        s.exposure = 300.0;  // marker bright but not clipped
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));

        double pu = 0.0, pv = 0.0;
        ASSERT_TRUE(k.project(centre, pu, pv));
        ASSERT_EQ(frame.markers.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            const sim::MarkerObservation& o = frame.markers[0];
            EXPECT_EQ(o.markerIndex, 0);
            // With the identity pose camera and scene coordinates coincide, so the record can be
            // compared with the marker's position directly.
            EXPECT_NEAR(o.record.x, centre.x, 1e-9);
            EXPECT_NEAR(o.record.z, centre.z, 1e-9);
            // The marker's normal has unit length, so a dot product of 1 holds the reported
            // direction and length to it at once.
            EXPECT_NEAR(Vector3(o.record.nx, o.record.ny, o.record.nz).Dot(marker.normal), 1.0, 1e-9);
            EXPECT_DOUBLE_EQ(o.record.diameter, 8.0);
            EXPECT_NEAR(o.u, pu, 1e-9);
            EXPECT_NEAR(o.v, pv, 1e-9);
            // The right camera sits at +baseline along x, which moves the point left in its image
            // by the disparity fx * baseline / z.
            EXPECT_NEAR(o.uRight, pu - k.fx * rig.baseline / centre.z, 1e-9);
        }
        if (c.occluder) {
            // Nothing bright where the marker would be.
            EXPECT_LT(frame.infrared.at(int(std::lround(pu)), int(std::lround(pv))), 100);
            continue;
        }
        // At 80 degrees the disc is squeezed to cos(80 deg) = 0.17 of its width, too thin for the
        // blob measurements; only the missing report is checked.
        if (c.tilt > 60.0) {
            continue;
        }
        // Blob of the bright disc: centroid and second moments.
        const int bright = frame.infrared.at(int(std::lround(pu)), int(std::lround(pv)));
        const int background = frame.infrared.at(10, 10);
        ASSERT_GT(bright, background + 40);
        // Half the marker's brightness separates disc from surroundings. This works as long as the
        // plane around it stays below that half, which the chosen exposure provides for.
        const double threshold = 0.5 * (bright + 0.0);
        // m0 is the number of bright pixels; mx and my are first sums of coordinates and become
        // the centroid after the division by m0.
        double m0 = 0, mx = 0, my = 0;
        std::vector<std::pair<int, int>> pixels;
        for (int y = int(pv) - 20; y <= int(pv) + 20; ++y) {
            for (int x = int(pu) - 20; x <= int(pu) + 20; ++x) {
                const double value = frame.infrared.at(x, y);
                if (value > threshold) {
                    m0 += 1;
                    mx += x;
                    my += y;
                    pixels.emplace_back(x, y);
                }
            }
        }
        // Also protects the divisions by m0 and sxx below from an empty blob.
        ASSERT_GT(m0, 10);
        mx /= m0;
        my /= m0;
        EXPECT_NEAR(mx, pu, 0.3);
        EXPECT_NEAR(my, pv, 0.3);
        double sxx = 0, syy = 0;
        for (auto [x, y] : pixels) {
            sxx += (x - mx) * (x - mx);
            syy += (y - my) * (y - my);
        }
        // The disc shrinks along the tilt (image y) by about cos(tilt).
        EXPECT_NEAR(std::sqrt(syy / sxx), std::cos(a), 0.08);
        // Area of an ellipse, pi times its two half axes. The 4 mm radius projects to 4 * fx / z
        // pixels across and to 4 * fy / z * cos(a) along the tilt. Counting whole pixels on a
        // small disc is coarse, hence the 12 percent.
        const double expectedArea = kPi * (4.0 * k.fx / centre.z) * (4.0 * k.fy / centre.z) * std::cos(a);
        EXPECT_NEAR(m0, expectedArea, 0.12 * expectedArea);
        // The right camera sees it shifted by the disparity.
        const int ur = int(std::lround(pu - k.fx * rig.baseline / centre.z));
        EXPECT_GT(frame.infraredRight.at(ur, int(std::lround(pv))), background + 40);
    }
}

// Follows a point through the whole registration chain: from a depth pixel and its measured depth,
// through depthToColour, to the colour pixel, where the painted square must be found.
TEST(SimRenderer, ColourIsRegisteredToDepth)
{
    // A white card at 500 mm with a red square; the colour camera's pixel
    // for the depth pixel at the square's centre must be red, with and
    // without lens distortion.
    const Vector3 patch(-40.0, 25.0, 500.0);
    auto colour = [patch](const Vector3& p) {
        return (std::fabs(p.x - patch.x) < 12.0 && std::fabs(p.y - patch.y) < 12.0) ? DIZ::Color4(220, 20, 20)
                                                                                       : DIZ::Color4(235, 235, 235);
    };
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
    // 400 cells over 800 mm put a vertex every 2 mm. In x the last red vertex is 10 mm from the
    // square's centre and the first white one 12 mm, so the edge blends between them and the
    // probes at 9 and 15 mm fall on plain colour.
    addPlane(*mesh, Vector3(0, 0, 500.0), Vector3(1, 0, 0), Vector3(0, -1, 0), 800.0, 400, colour);
    sim::Renderer renderer(sceneOf(mesh));
    for (double k1 : {0.0, -0.12}) {
        SCOPED_TRACE(k1);
        sim::CameraRig rig = smallRig();
        rig.colour.distortion.k1 = k1;
        // A little tangential distortion goes with the radial one: -0.0012 in the second pass, and
        // zero in the first, which is the undistorted case.
        rig.colour.distortion.p1 = k1 * 0.01;
        sim::RenderSettings s = exactSettings();
        // Without shading the image shows the painted values, so fixed limits between 20 and 235
        // can be used.
        s.colourShading = 0.0;
        sim::Frame frame;
        ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));
        ASSERT_EQ(frame.colour.width, rig.colour.width);
        ASSERT_EQ(frame.colour.channels, 3);
        // Depth pixel -> 3-D point -> colour pixel.
        double du = 0.0, dv = 0.0;
        ASSERT_TRUE(rig.depth.project(patch, du, dv));
        const int dx = int(std::lround(du)), dy = int(std::lround(dv));
        // Starts from the whole pixel (dx, dy) and the rendered depth, not from the exact patch
        // position, so an error in the depth image would also move the colour pixel.
        const Vector3 p = rig.depth.unproject(dx, dy, frame.depth.at(dx, dy) * rig.depthScale);
        double cu = 0.0, cv = 0.0;
        ASSERT_TRUE(rig.colour.project(rig.depthToColour.TransformPoint(p), cu, cv));
        const int x = int(std::lround(cu)), y = int(std::lround(cv));
        EXPECT_GT(frame.colour.at(x, y, 0), 200);
        // Green decides between the colours: red is high on the card (235) as well as on the
        // square (220), while green is 235 against 20.
        EXPECT_LT(frame.colour.at(x, y, 1), 40);
        // The square's edge lies where projected: 12 mm is ~ 13 colour
        // pixels; 16 pixels out is white, 9 in is red.
        double eu = 0.0, ev = 0.0;
        ASSERT_TRUE(rig.colour.project(rig.depthToColour.TransformPoint(patch + Vector3(15.0, 0, 0)), eu, ev));
        EXPECT_GT(frame.colour.at(int(std::lround(eu)), int(std::lround(ev)), 1), 200);
        ASSERT_TRUE(rig.colour.project(rig.depthToColour.TransformPoint(patch + Vector3(9.0, 0, 0)), eu, ev));
        EXPECT_LT(frame.colour.at(int(std::lround(eu)), int(std::lround(ev)), 1), 40);
    }
}

// Compares whole images for exact equality between one, three and eight threads, so neither the
// random dropout nor the drawing may depend on how the work is split.
TEST(SimRenderer, ThreadCountAndCullingDoNotChangeTheFrame)
{
    auto scene = sim::Scene::makeBuiltIn();
    const sim::CameraRig rig = smallRig();
    const sim::Trajectory path;
    sim::Renderer renderer(scene);
    sim::RenderSettings s;
    // The right infrared image is switched on so that it takes part in the comparison.
    s.infraredRight = true;
    std::vector<sim::Frame> frames;
    for (int threads : {1, 3, 8}) {
        renderer.setThreadCount(threads);
        frames.emplace_back();
        ASSERT_TRUE(renderer.render(rig, path.poseAt(0.4), s, frames.back()));
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].depth.data, frames[0].depth.data);
        EXPECT_EQ(frames[i].infrared.data, frames[0].infrared.data);
        EXPECT_EQ(frames[i].infraredRight.data, frames[0].infraredRight.data);
        EXPECT_EQ(frames[i].colour.data, frames[0].colour.data);
        ASSERT_EQ(frames[i].markers.size(), frames[0].markers.size());
    }
    // Equal marker counts would mean little if all of them were zero.
    EXPECT_FALSE(frames[0].markers.empty());

    // The built-in solids face outwards: drawing back faces as well changes
    // (almost) nothing.
    s.cullBackFaces = false;
    sim::Frame both;
    ASSERT_TRUE(renderer.render(rig, path.poseAt(0.4), s, both));
    std::size_t differ = 0, seen = 0;
    for (std::size_t i = 0; i < both.depth.data.size(); ++i) {
        seen += both.depth.data[i] > 0;
        differ += both.depth.data[i] != frames[0].depth.data[i];
    }
    // Ensures that enough surface is in view for the ratio below: more than 21333 of the 64000
    // pixels, which then allows about 21 of them to differ.
    EXPECT_GT(seen, both.depth.data.size() / 3);
    EXPECT_LE(differ, seen / 1000);
}

// The infrared image against the light model worked out for each pixel: a
// plane whose grey runs across it, facing the camera head-on, turned, and
// seen at a grazing angle, each in coarse triangles (long runs of pixels on
// one triangle) and in fine ones, with face normals and with smooth ones.
TEST(SimRenderer, InfraredFollowsTheLightModelAtEveryPixel)
{
    const sim::CameraRig rig = smallRig();
    const double z = 450.0;
    const double size = 600.0;
    for (const double tiltDeg : {0.0, 35.0, 70.0}) {
        for (const int cells : {3, 60}) {
            for (const bool smooth : {false, true}) {
                SCOPED_TRACE(testing::Message() << "tilt " << tiltDeg << ", " << cells << " cells"
                                                << (smooth ? ", smooth normals" : ""));
                const double a = tiltDeg * kPi / 180.0;
                const Vector3 centre(0, 0, z), u(1, 0, 0), v(0, -std::cos(a), std::sin(a));
                // Grey from 60 to 180 across the plane, whole at its corners.
                const auto greyAcross = [&](const Vector3& p) {
                    // Linear in p.x: 60 at -300 mm, 120 in the middle and 180 at 300 mm. Three
                    // cells put vertices at 60, 100, 140 and 180, and sixty cells step by 2, so
                    // rounding to a byte changes nothing and interpolation between vertices gives
                    // the same ramp.
                    const double g = 60.0 + 120.0 * (p.x + size / 2) / size;
                    const auto level = static_cast<std::uint8_t>(std::lround(g));
                    return DIZ::Color4(level, level, level);
                };
                auto mesh = std::make_shared<DIZ::TriMesh>(smooth, true, false);
                addPlane(*mesh, centre, u, v, size, cells, greyAcross);
                if (smooth) {
                    // Gives all vertices the plane's own normal. Interpolated normals then equal
                    // the face normal, and both shading paths must match the same expected values.
                    for (DIZ::Vector3f& n : *mesh->GetVertexNormalList()) {
                        n = DIZ::Vector3f(u.Cross(v).Normalized());
                    }
                }
                sim::Renderer renderer(sceneOf(mesh));
                sim::RenderSettings s = exactSettings();
                s.depth = false;
                s.colour = false;
                sim::Frame frame;
                ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));

                const Vector3 normal = u.Cross(v).Normalized();  // faces the camera
                const Vector3 projector = rig.projectorPosition;
                int checked = 0, off = 0;
                for (int y = 0; y < rig.depth.height; ++y) {
                    for (int x = 0; x < rig.depth.width; ++x) {
                        const Vector3 ray((x - rig.depth.cx) / rig.depth.fx, (y - rig.depth.cy) / rig.depth.fy, 1.0);
                        const Vector3 p = ray * (normal.Dot(centre) / normal.Dot(ray));
                        const Vector3 onPlane = p - centre;
                        // Clear of the plane's border, where pixel coverage decides.
                        const double border = size / 2 - 10.0;
                        // Keeps points within 290 mm of the centre along both axes. This also
                        // drops intersections behind the camera: at 70 degrees a point with
                        // negative z lies more than 450 / sin(70 deg) = 479 mm from the centre.
                        if (std::fabs(onPlane.Dot(u)) > border || std::fabs(onPlane.Dot(v)) > border) {
                            continue;
                        }
                        const Vector3 toProjector = projector - p;
                        const double dist = toProjector.Length();
                        // Cosine between the surface normal and the direction to the projector,
                        // held at zero for surfaces turned away from it.
                        const double lambert = std::max(0.0, normal.Dot(toProjector) / dist);
                        const double grey = (60.0 + 120.0 * (p.x + size / 2) / size) / 255.0;
                        const double fall = 400.0 / dist;
                        // Ambient offset plus albedo, angle and inverse-square falloff relative to
                        // 400 mm. Mid grey 120 / 255 = 0.47 lit head-on from 450 mm gives 6 + 200
                        // * 0.576 * 0.79, about 97. The constants mirror the renderer under
                        // exactSettings(), so a change of its light model must be repeated here.
                        const double expected = 6.0 + 200.0 * (0.2 + 0.8 * grey) * lambert * fall * fall;
                        ++checked;
                        if (std::fabs(frame.infrared.at(x, y) - expected) > 1.0) {
                            ++off;
                            EXPECT_LT(off, 5) << "pixel " << x << ", " << y << ": " << int(frame.infrared.at(x, y))
                                              << " for " << expected;
                        }
                    }
                }
                // Proves that the border test has left a useful number of pixels to compare.
                EXPECT_GT(checked, 5000);
                EXPECT_EQ(off, 0);
            }
        }
    }
}

// Depth asked at some pixels only: the same values there as a full frame
// (noise and dropout included), none elsewhere, the infrared images and the
// markers unchanged.
TEST(SimRenderer, DepthAtListedPixelsMatchesTheFullFrame)
{
    auto scene = sim::Scene::makeBuiltIn();
    const sim::CameraRig rig = smallRig();
    const int w = rig.depth.width;
    const int h = rig.depth.height;
    sim::Renderer renderer(scene);
    sim::RenderSettings s;
    s.infraredRight = true;
    s.colour = false;
    const DIZ::Matrix4x4 pose = sim::Trajectory().poseAt(0.4);
    sim::Frame frame;
    ASSERT_TRUE(renderer.render(rig, pose, s, frame));
    // A copy, because the same frame object is rendered into again below.
    const sim::Frame full = frame;

    // Corners, the first and last pixel of a band of rows, a column down
    // the middle, a pixel named twice and one beyond the image.
    std::vector<std::int32_t> listed = {0, w - 1, 15 * w, 16 * w - 1, 16 * w, w * h - 1};
    for (int y = 0; y < h; ++y) {
        // One pixel in each row, x = 160, so that every band of rows has something to measure.
        listed.push_back(y * w + w / 2);
    }
    // Repeats pixel 12960 of the column above; the next entry, 64003, is past the last index
    // 63999. Neither may disturb the other pixels.
    listed.push_back(40 * w + w / 2);
    listed.push_back(w * h + 3);
    // The comparison loop looks pixels up with binary_search, which needs ascending order; equal
    // neighbours are allowed.
    std::sort(listed.begin(), listed.end());
    s.depthPixels = listed;
    // Into the same frame: none of the full frame's depth may stay.
    ASSERT_TRUE(renderer.render(rig, pose, s, frame));
    const sim::Frame& part = frame;

    ASSERT_EQ(part.depth.data.size(), full.depth.data.size());
    int measured = 0, wrong = 0;
    for (std::size_t i = 0; i < part.depth.data.size(); ++i) {
        const bool asked = std::binary_search(listed.begin(), listed.end(), std::int32_t(i));
        // Unlisted pixels must be zero. The count goes up for each mismatch, but only the first
        // four are printed, to keep a total failure readable.
        if (part.depth.data[i] != (asked ? full.depth.data[i] : 0) && ++wrong < 5) {
            ADD_FAILURE() << "pixel " << i << (asked ? " (asked)" : "") << ": " << part.depth.data[i];
        }
        measured += asked && part.depth.data[i] != 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(measured, h / 3);
    EXPECT_EQ(part.infrared.data, full.infrared.data);
    EXPECT_EQ(part.infraredRight.data, full.infraredRight.data);
    EXPECT_EQ(part.markers.size(), full.markers.size());
}

TEST(SimRenderer, RefusesInvalidRigAndPose)
{
    sim::Renderer renderer(sim::Scene::makeBuiltIn());
    sim::Frame frame;
    sim::CameraRig rig = smallRig();
    // A valid render first, so that the frame has content and the emptiness checked after a
    // refusal shows that it was cleared.
    ASSERT_TRUE(renderer.render(rig, sim::Trajectory().poseAt(0.0), sim::RenderSettings(), frame));
    EXPECT_FALSE(frame.depth.empty());
    DIZ::Matrix4x4 scaled = sim::Trajectory().poseAt(0.0) * DIZ::Matrix4x4(2.0);
    // Puts the corner element back to 1, so that the refusal has to come from the rest of the
    // matrix.
    scaled(3, 3) = 1.0;
    EXPECT_FALSE(renderer.render(rig, scaled, sim::RenderSettings(), frame));
    EXPECT_TRUE(frame.depth.empty());
    EXPECT_TRUE(frame.colour.empty());
    rig.baseline = 0.0;
    // The pose is valid again here, which leaves the zero baseline as the reason for the refusal.
    EXPECT_FALSE(renderer.render(rig, sim::Trajectory().poseAt(0.0), sim::RenderSettings(), frame));
    EXPECT_TRUE(frame.infrared.empty());

    // An empty scene: background only.
    sim::Renderer empty(std::make_shared<sim::Scene>());
    ASSERT_TRUE(empty.render(smallRig(), kIdentity, sim::RenderSettings(), frame));
    EXPECT_TRUE(std::all_of(frame.depth.data.begin(), frame.depth.data.end(), [](std::uint16_t v) { return v == 0; }));
    EXPECT_TRUE(frame.markers.empty());
}

TEST(SimRenderer, TextureColoursTheSurface)
{
    // A card facing the camera, texture coordinates u to the right and v
    // upwards in the image; the texture's quadrants red, green (top row of
    // the image), blue, white (bottom).
    sim::ColourImage texture;
    texture.resize(64, 64, 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const DIZ::Color4 c = y < 32 ? (x < 32 ? DIZ::Color4(230, 0, 0) : DIZ::Color4(0, 230, 0))
                                         : (x < 32 ? DIZ::Color4(0, 0, 230) : DIZ::Color4(230, 230, 230));
            for (int k = 0; k < 3; ++k) {
                texture.at(x, y, k) = c[k];
            }
        }
    }
    auto mesh = std::make_shared<DIZ::TriMesh>(false, false, true);
    const double size = 200.0, z = 400.0;
    // Vertices are numbered 2 * j + i: 0 and 1 at the bottom left and right, 2 and 3 at the top.
    // With v = j the top edge has v = 1 and must show texture row 0, so a vertical flip would swap
    // the quadrants.
    for (int j = 0; j <= 1; ++j) {
        for (int i = 0; i <= 1; ++i) {
            // Camera y points down: the card's top edge has y = -size / 2.
            mesh->InsertVertex(Vector3(size * (i - 0.5), -size * (j - 0.5), z), Vector3(), DIZ::Color4(),
                               Vector3(i, j, 0.0));
        }
    }
    mesh->InsertTriangle(0, 1, 3);
    mesh->InsertTriangle(0, 3, 2);
    auto scene = sceneOf(mesh);
    scene->setTexture(texture);
    const sim::CameraRig rig = smallRig();
    sim::Renderer renderer(scene);
    sim::RenderSettings s = exactSettings();
    s.colourShading = 0.0;
    // Makes the result independent of the winding of the two triangles.
    s.cullBackFaces = false;
    sim::Frame frame;
    ASSERT_TRUE(renderer.render(rig, kIdentity, s, frame));
    // Each probe is the middle of a quadrant. 50 mm on the 200 mm card are 16 of the 64 texels, so
    // filtering across the colour borders cannot reach it.
    const struct
    {
        double x, y;
        DIZ::Color4 colour;
    } probes[] = {{-50, -50, {230, 0, 0}}, {50, -50, {0, 230, 0}}, {-50, 50, {0, 0, 230}}, {50, 50, {230, 230, 230}}};
    for (const auto& p : probes) {
        double u = 0.0, v = 0.0;
        ASSERT_TRUE(rig.colour.project(rig.depthToColour.TransformPoint(Vector3(p.x, p.y, z)), u, v));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(frame.colour.at(int(std::lround(u)), int(std::lround(v)), k), p.colour[k], 2)
                << p.x << "," << p.y << " channel " << k;
        }
    }
}
