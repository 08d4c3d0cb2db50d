/*
 * Tests the way from a depth image to a point cloud and the grid operations on that cloud. A
 * rendered tilted plane gives depth whose true surface is known, so parsed points, normals and
 * sampled colours are checked against geometry, while a tiny hand-made depth image pins down
 * limits, clipping, rotation and stride by exact counts. The last two tests build grid clouds
 * directly, to check the removal of small islands and the conversion of indices to grid
 * coordinates. Pixels without a usable depth stay in the grid as non-finite points, and the checks
 * rely on that.
 */
#include "AiLookUtils.h"
#include "Frontend.h"
#include "ModelProcess.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include "CameraRig.h"
#include "Frame.h"
#include "Renderer.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Lens distortion is not carried over, so a caller that projects with the result must compare
// against a pinhole without distortion. The sizes are narrowed to 16 bits.
AS::CameraParams::Intrinsics toIntrinsics(const sim::CameraIntrinsics& c)
{
    AS::CameraParams::Intrinsics in;
    in.width = static_cast<std::uint16_t>(c.width);
    in.height = static_cast<std::uint16_t>(c.height);
    in.K << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1;
    return in;
}

// Takes the rotation from the upper left 3 x 3 block and the translation from the fourth column.
// The bottom row is dropped, so m has to be a rigid transform with 0 0 0 1 there.
AS::CameraParams::Extrinsics toExtrinsics(const DIZ::Matrix4x4& m)
{
    AS::CameraParams::Extrinsics e;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            e.R(r, c) = m(r, c);
        e.T(r) = m(r, 3);
    }
    return e;
}

// An organised cloud keeps a slot for a pixel without depth, so index i still names the same
// pixel; such a slot has non-finite coordinates.
bool finitePoint(const DIZ::PointCloud& cloud, int i)
{
    const DIZ::Vector3 p = cloud.GetPointCoord(i);
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A tilted plane n . p = d in front of the default rig (camera at the
// origin looking along +z), rendered without noise or dropout.
struct PlaneFrame
{
    sim::CameraRig rig = sim::CameraRig::makeDefault();
    DIZ::Vector3 normal = DIZ::Vector3(0.3, -0.2, -1.0).Normalized();
    double d = 0.0;
    sim::Frame frame;

    PlaneFrame()
    {
        const DIZ::Vector3 centre(0, 0, 400);
        // normal has unit length, so normal . p - d is the signed distance of p from the plane in
        // mm. Here d is about -376; the negative sign means that the normal points back to the
        // camera.
        d = normal.Dot(centre);
        // a and b are perpendicular unit vectors in the plane, so the corners below form a square
        // of side 4000 centred 400 mm in front of the camera, far wider than it is distant.
        DIZ::Vector3 a = normal.Cross(DIZ::Vector3(0, 1, 0)).Normalized();
        DIZ::Vector3 b = normal.Cross(a);
        auto mesh = std::make_shared<DIZ::TriMesh>();
        const double s = 2000.0;
        const int v0 = mesh->InsertVertex(centre + (a + b) * s);
        const int v1 = mesh->InsertVertex(centre + (a - b) * s);
        const int v2 = mesh->InsertVertex(centre + (-a - b) * s);
        const int v3 = mesh->InsertVertex(centre + (-a + b) * s);
        // Both triangles wind so that they face along -normal, away from the camera. That is why
        // back-face culling is switched off below; with it the plane would not be seen.
        mesh->InsertTriangle(v0, v1, v2);
        mesh->InsertTriangle(v0, v2, v3);
        sim::Renderer renderer(std::make_shared<sim::Scene>(mesh));
        sim::RenderSettings settings;
        // The tests here read the depth image alone and make their own colour image.
        settings.infrared = settings.colour = false;
        settings.depthNoiseBase = settings.depthNoiseQuadratic = 0.0;
        settings.dropoutStartAngle = 89.0;
        settings.dropoutMaxAngle = 89.9;
        settings.cullBackFaces = false;
        // An ASSERT macro returns from the function and can't be used in a constructor, so a
        // failed render is recorded and the test goes on.
        EXPECT_TRUE(renderer.render(rig, DIZ::Matrix4x4::Identity(), settings, frame));
    }
};

// Colour of a pattern image pixel: the column and row coded in r, g, b.
DIZ::Color4 patternColour(int u, int v)
{
    // r and g hold the low 8 bits, b holds the bits above them, 4 for u and 4 for v, so positions
    // below 4096 are unique. u = 1000 and v = 700 give r = 232, g = 188 and b = 3 + 2 * 16 = 35.
    return DIZ::Color4(static_cast<std::uint8_t>(u & 255), static_cast<std::uint8_t>(v & 255),
                       static_cast<std::uint8_t>((u >> 8) | ((v >> 8) << 4)));
}

} // namespace

TEST(AiLookUtils, RenderedPlaneParsesOntoSurfaceWithNormalsFacingSensor)
{
    PlaneFrame pf;
    const auto pl = toIntrinsics(pf.rig.depth);
    auto cloud = AS::AiLookUtils::ParsePointCloud(pf.frame.depth.data.data(), &pl,
                                                  static_cast<float>(pf.rig.depthScale),
                                                  AS::DepthReconstructExtraParam(),
                                                  AS::DepthReconstructTextureParam());
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(cloud->HasGrid());
    EXPECT_EQ(cloud->GetGridWidth(), 640);
    EXPECT_EQ(cloud->GetGridHeight(), 400);
    EXPECT_FALSE(cloud->HasColor());
    // Guards the loops below: at least nine tenths of the 256000 pixels must have hit the plane.
    ASSERT_GT(cloud->GetValidPointCount(), 640 * 400 * 9 / 10);

    double worst = 0.0;
    for (int i = 0; i < cloud->GetPointCount(); ++i) {
        const bool hasDepth = pf.frame.depth.data[i] != 0;
        // With stride 1 the cloud index equals the pixel index, so a depth of zero and a
        // non-finite point must occur at the same places.
        ASSERT_EQ(finitePoint(*cloud, i), hasDepth) << i;
        if (hasDepth)
            worst = std::max(worst, std::fabs(pf.normal.Dot(cloud->GetPointCoord(i)) - pf.d));
    }
    EXPECT_LT(worst, 1.0);

    // Works in place on the grid, with the last argument asking for normals turned towards the
    // sensor.
    ASSERT_TRUE(AS::ModelProcess::ComputeNormalGrid(*cloud, 3, true));
    ASSERT_TRUE(cloud->HasNormal());
    int checked = 0;
    for (int i = 0; i < cloud->GetPointCount(); ++i) {
        if (!finitePoint(*cloud, i))
            continue;
        const DIZ::Vector3 n = cloud->GetPointNormal(i);
        // Holds for finite points at the image border and beside holes as well: none may be left
        // without a unit normal.
        ASSERT_NEAR(n.Length(), 1.0, 1e-3) << i;
        // The sensor sits at the origin, so the point itself is the viewing direction, and a
        // normal facing the sensor has a negative product with it.
        EXPECT_LT(n.Dot(cloud->GetPointCoord(i)), 0.0) << i;    // faces the sensor
        EXPECT_GT(n.Dot(pf.normal), std::cos(8.0 * M_PI / 180)) << i;  // the true normal also faces it
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // Away from the sensor when not turned.
    ASSERT_TRUE(AS::ModelProcess::ComputeNormalGrid(*cloud, 1, false));
    // Pixel (320, 200), near the middle of the view.
    const int centre = 200 * 640 + 320;
    EXPECT_GT(cloud->GetPointNormal(centre).Dot(cloud->GetPointCoord(centre)), 0.0);

    // Without a grid there are no neighbours to fit a normal to; the call must refuse and leave
    // the cloud without the attribute.
    DIZ::PointCloud unorganised;
    unorganised.InsertPoint(1, 2, 3);
    EXPECT_FALSE(AS::ModelProcess::ComputeNormalGrid(unorganised, 3, true));
    EXPECT_FALSE(unorganised.HasNormal());
}

TEST(AiLookUtils, ColoursComeFromTheProjectedPixel)
{
    PlaneFrame pf;
    const auto pl = toIntrinsics(pf.rig.depth);
    // The colour image at the calibration size and at half of it (the
    // intrinsics follow the image size).
    for (int divisor : {1, 2}) {
        SCOPED_TRACE(divisor);
        // The half-size pass keeps the full-size intrinsics in tex.prgb, so the parser itself has
        // to scale them to tex.width and tex.height.
        const int w = pf.rig.colour.width / divisor, h = pf.rig.colour.height / divisor;
        // Three bytes a pixel in r, g, b order, rows packed without padding.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(w) * h * 3);
        for (int v = 0; v < h; ++v) {
            for (int u = 0; u < w; ++u) {
                const DIZ::Color4 c = patternColour(u, v);
                std::uint8_t* px = &image[(static_cast<std::size_t>(v) * w + u) * 3];
                px[0] = c.r;
                px[1] = c.g;
                px[2] = c.b;
            }
        }
        AS::DepthReconstructTextureParam tex;
        tex.enabled = 1;
        tex.data = image.data();
        tex.dataSize = static_cast<std::uint32_t>(image.size());
        tex.width = w;
        tex.height = h;
        sim::CameraIntrinsics colourPinhole = pf.rig.colour;
        // The parser is given a plain pinhole, so the expected projection must use one too.
        colourPinhole.distortion = sim::LensDistortion();
        tex.prgb = toIntrinsics(colourPinhole);
        // Moves points from the depth camera into the colour camera; the loop below applies the
        // same transform to predict the pixel.
        tex.rt = toExtrinsics(pf.rig.depthToColour);
        auto cloud = AS::AiLookUtils::ParsePointCloud(pf.frame.depth.data.data(), &pl,
                                                      static_cast<float>(pf.rig.depthScale),
                                                      AS::DepthReconstructExtraParam(), tex);
        ASSERT_TRUE(cloud);
        ASSERT_TRUE(cloud->HasColor());
        const sim::CameraIntrinsics scaled = colourPinhole.scaled(w, h);
        int inside = 0, outside = 0;
        // A step of 7 does not divide the row length of 640, so the sampled columns shift from row
        // to row.
        for (int i = 0; i < cloud->GetPointCount(); i += 7) {
            if (!finitePoint(*cloud, i))
                continue;
            const DIZ::Vector3 q = pf.rig.depthToColour.TransformPoint(cloud->GetPointCoord(i));
            double u = 0, v = 0;
            ASSERT_TRUE(scaled.project(q, u, v));
            const DIZ::Color4 got = cloud->GetPointColor(i);
            // Near the border the nearest pixel may fall on either side, so that band is skipped.
            // For w = 1280, u = 1278.5 is not judged, u = 1280.2 must give the default colour, and
            // u from 1 to 1278 must decode.
            if (u < 1 || v < 1 || u > w - 2 || v > h - 2) {
                if (u < -1 || v < -1 || u > w || v > h) {
                    EXPECT_EQ(got, DIZ::Color4()) << i;
                    ++outside;
                }
                continue;
            }
            // Reverses patternColour: r = 232 and b = 35 give 232 + 3 * 256 = column 1000.
            const int gu = got.r | ((got.b & 15) << 8), gv = got.g | ((got.b >> 4) << 8);
            // Half a pixel is the largest error of nearest-pixel sampling; the rest is allowance
            // for rounding. Blending neighbours would fail where r falls from 255 to 0 between
            // columns 255 and 256.
            ASSERT_LE(std::fabs(gu - u), 0.5 + 1e-3) << i;
            ASSERT_LE(std::fabs(gv - v), 0.5 + 1e-3) << i;
            ++inside;
        }
        // About 36500 points are sampled, and both counts must be reached so that neither branch
        // passes without being exercised.
        EXPECT_GT(inside, 10000);
        EXPECT_GT(outside, 0);
    }

    // An image that does not fit its buffer, an unknown channel count or an
    // oversized image is not sampled.
    std::vector<std::uint8_t> small(100);
    AS::DepthReconstructTextureParam bad;
    bad.enabled = 1;
    bad.data = small.data();
    // 1280 x 800 pixels of three bytes need 3072000 bytes. The texture is ignored, but the cloud
    // itself must still be delivered.
    bad.dataSize = 100;
    bad.width = 1280;
    bad.height = 800;
    bad.prgb = toIntrinsics(pf.rig.colour);
    auto plain = AS::AiLookUtils::ParsePointCloud(pf.frame.depth.data.data(), &pl, 0.1f,
                                                  AS::DepthReconstructExtraParam(), bad);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasColor());
}

TEST(AiLookUtils, DepthLimitsClipPlaneRotationAndStride)
{
    // 8 x 4 pixels, depth 100 + 10 * column mm, pixel (7, 3) without depth.
    const int W = 8, H = 4;
    // With a focal length of 100 and the centre at (3.5, 1.5), pixel (u, v) at depth z lies at ((u
    // - 3.5) * z / 100, (v - 1.5) * z / 100, z).
    AS::CameraParams::Intrinsics pl;
    pl.width = W;
    pl.height = H;
    pl.K << 100, 0, 3.5, 0, 100, 1.5, 0, 0, 1;
    std::vector<std::uint16_t> depth(W * H);
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u)
            depth[v * W + u] = static_cast<std::uint16_t>(1000 + 100 * u);
    // Leaves 31 of the 32 pixels valid, the count expected wherever nothing is clipped.
    depth[3 * W + 7] = 0;

    // One parse and what it must give. The probe is a column and row of the resulting grid, which
    // is smaller than the image when stride is above 1.
    struct Case
    {
        const char* name;
        float nearZ, farZ;
        int clipOn;
        float plane[4];
        float margin;
        int rotate;
        int stride;
        int gridW, gridH, valid;
        int probeCol, probeRow;
        bool probeValid;
    };
    // A point stays when its distance to the plane is at least margin: for (0, 0, -1, 135) and 3
    // that is z <= 132, columns 0 to 3, 16 points. The window 120 to 150 keeps columns 2 to 5.
    // Clipping follows rotation: y >= 0 keeps rows 2 and 3 less the empty pixel, 15 points, but
    // after a half turn rows 0 and 1, 16 points. Stride 3 takes columns 0, 3, 6 and rows 0, 3,
    // rounding the grid up to 3 x 2.
    const Case cases[] = {
        {"defaults", 0.1f, 1e10f, 0, {0, 0, 0, 0}, 3, -1, 1, 8, 4, 31, 7, 3, false},
        {"depth window", 120, 150, 0, {0, 0, 0, 0}, 3, -1, 1, 8, 4, 16, 1, 0, false},
        {"window edges kept", 120, 150, 0, {0, 0, 0, 0}, 3, -1, 1, 8, 4, 16, 5, 2, true},
        {"clip keeps z < 132", 0.1f, 1e10f, 1, {0, 0, -1, 135}, 3, -1, 1, 8, 4, 16, 4, 0, false},
        {"clip plane unnormalised", 0.1f, 1e10f, 1, {0, 0, -2, 270}, 3, -1, 1, 8, 4, 16, 3, 0, true},
        {"zero plane clips nothing", 0.1f, 1e10f, 1, {0, 0, 0, 0}, 3, -1, 1, 8, 4, 31, 0, 0, true},
        {"clip off ignores plane", 0.1f, 1e10f, 0, {0, 0, -1, 135}, 3, -1, 1, 8, 4, 31, 7, 0, true},
        {"clip y >= 0 unrotated", 0.1f, 1e10f, 1, {0, 1, 0, 0}, 0, -1, 1, 8, 4, 15, 0, 0, false},
        {"clip y >= 0 after half turn", 0.1f, 1e10f, 1, {0, 1, 0, 0}, 0, 2, 1, 8, 4, 16, 0, 0, true},
        {"stride 2", 0.1f, 1e10f, 0, {0, 0, 0, 0}, 3, -1, 2, 4, 2, 8, 3, 1, true},
        {"stride 3", 0.1f, 1e10f, 0, {0, 0, 0, 0}, 3, -1, 3, 3, 2, 6, 2, 1, true},
    };
    // One cloud reused through every case (grid sizes change with the
    // stride), starting larger and with attributes a parse does not give.
    DIZ::PointCloud reused(true, true, true, true);
    reused.Resize(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AS::DepthReconstructExtraParam extra;
        extra.depthNear = c.nearZ;
        extra.depthFar = c.farZ;
        extra.clipPlaneOn = static_cast<std::uint8_t>(c.clipOn);
        std::copy(c.plane, c.plane + 4, extra.clipPlane);
        extra.clipDistance = c.margin;
        extra.sensorRotate = c.rotate;
        extra.strideU = extra.strideV = c.stride;
        auto cloud = AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.1f, extra,
                                                      AS::DepthReconstructTextureParam());
        ASSERT_TRUE(cloud);
        ASSERT_TRUE(cloud->CheckConsistency());
        EXPECT_EQ(cloud->GetGridWidth(), c.gridW);
        EXPECT_EQ(cloud->GetGridHeight(), c.gridH);
        EXPECT_EQ(cloud->GetValidPointCount(), c.valid);
        EXPECT_EQ(finitePoint(*cloud, cloud->GetGridIndex(c.probeCol, c.probeRow)), c.probeValid);

        // This overload fills a cloud the caller owns and reports success as a bool; it must match
        // the freshly made cloud, whatever the previous case left behind.
        ASSERT_TRUE(AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.1f, extra, {}, reused));
        ASSERT_TRUE(reused.CheckConsistency());
        EXPECT_EQ(reused.GetGridWidth(), c.gridW);
        EXPECT_EQ(reused.GetPointCount(), cloud->GetPointCount());
        // The normal attribute is still there after the parse, while colours and greys are gone,
        // as no texture was given.
        EXPECT_TRUE(reused.HasNormal());
        EXPECT_FALSE(reused.HasColor() || reused.HasGrey());
        for (int i = 0; i < cloud->GetPointCount(); ++i) {
            ASSERT_EQ(finitePoint(reused, i), finitePoint(*cloud, i)) << i;
            if (finitePoint(*cloud, i)) {
                // Exact equality, since both overloads must compute alike. Non-finite points are
                // left out because NaN does not equal itself.
                ASSERT_EQ(reused.GetPointCoord(i), cloud->GetPointCoord(i)) << i;
            }
        }
    }

    // Unprojection and the half turn about z, pixel (0, 0) at 100 mm.
    AS::DepthReconstructExtraParam extra;
    auto straight = AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.1f, extra, {});
    extra.sensorRotate = 2;
    auto turned = AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.1f, extra, {});
    ASSERT_TRUE(straight && turned);
    // (0 - 3.5) * 100 / 100 = -3.5 and (0 - 1.5) * 100 / 100 = -1.5; the half turn about z negates
    // x and y and leaves z.
    const DIZ::Vector3 p = straight->GetPointCoord(0), q = turned->GetPointCoord(0);
    EXPECT_NEAR(p.x, -3.5, 1e-4);
    EXPECT_NEAR(p.y, -1.5, 1e-4);
    EXPECT_NEAR(p.z, 100.0, 1e-4);
    EXPECT_NEAR(q.x, 3.5, 1e-4);
    EXPECT_NEAR(q.y, 1.5, 1e-4);
    EXPECT_NEAR(q.z, 100.0, 1e-4);
    // The series that hold the sensor upside down: y up, looking along -z.
    struct Turned
    {
        int rotation;
        DIZ::Vector3 expected;
    };
    // From (-3.5, -1.5, 100), rotation 4 negates x and z. Rotation 5 gives (-y, -x, -z).
    for (const Turned& t : {Turned{4, {3.5, -1.5, -100.0}}, Turned{5, {1.5, 3.5, -100.0}}}) {
        SCOPED_TRACE(t.rotation);
        extra.sensorRotate = t.rotation;
        auto cloud = AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.1f, extra, {});
        ASSERT_TRUE(cloud);
        const DIZ::Vector3 r = cloud->GetPointCoord(0);
        EXPECT_NEAR(r.x, t.expected.x, 1e-4);
        EXPECT_NEAR(r.y, t.expected.y, 1e-4);
        EXPECT_NEAR(r.z, t.expected.z, 1e-4);
    }

    // Refused input.
    AS::CameraParams::Intrinsics empty;
    // A refusal is an empty pointer. NaN has a case of its own because it compares false with
    // everything, so a test for scale <= 0 alone would let it pass.
    EXPECT_FALSE(AS::AiLookUtils::ParsePointCloud(depth.data(), nullptr, 0.1f, {}, {}));
    EXPECT_FALSE(AS::AiLookUtils::ParsePointCloud(nullptr, &pl, 0.1f, {}, {}));
    EXPECT_FALSE(AS::AiLookUtils::ParsePointCloud(depth.data(), &empty, 0.1f, {}, {}));
    EXPECT_FALSE(AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, 0.0f, {}, {}));
    EXPECT_FALSE(AS::AiLookUtils::ParsePointCloud(depth.data(), &pl, NAN, {}, {}));
}

TEST(Frontend, DeleteIsolationRemovesSmallIslandsOnly)
{
    // 40 x 40 grid: a plane at 500 mm, a 3 x 3 patch lifted to 600 mm, a
    // single point cut off by invalid neighbours, and a 20 x 10 block at
    // 560 mm.
    auto makeCloud = [] {
        // Made anew for each case, since DeleteIsolation invalidates points in place. Of 1600
        // points 1592 are valid: 1382 in the plane, 200 in the block, 9 in the patch and the
        // single one.
        DIZ::PointCloud cloud;
        cloud.SetGrid(40, 40);
        for (int r = 0; r < 40; ++r) {
            for (int c = 0; c < 40; ++c) {
                double z = 500;
                if (c >= 10 && c < 13 && r >= 10 && r < 13)
                    z = 600;
                if (r >= 25 && r < 35 && c >= 5 && c < 25)
                    z = 560;
                cloud.SetPointCoord(cloud.GetGridIndex(c, r), c, r, z);
            }
        }
        // Invalidates the 8 neighbours of (30, 30), diagonals included, which leaves that point
        // with no valid neighbour though its depth matches the plane.
        for (int r = 29; r <= 31; ++r)
            for (int c = 29; c <= 31; ++c)
                if (r != 30 || c != 30)
                    cloud.SetPointInvalid(cloud.GetGridIndex(c, r));
        return cloud;
    };
    std::vector<int> patch;
    for (int r = 10; r < 13; ++r)
        for (int c = 10; c < 13; ++c)
            patch.push_back(r * 40 + c);
    const int single = 30 * 40 + 30;
    std::vector<int> both = patch;
    // Index 1230 is larger than those of the patch, so the list is ascending, the order in which
    // the removed indices are expected.
    both.push_back(single);

    struct Case
    {
        double ratio;
        std::vector<int> removed;
    };
    // The ratio is a share of the valid points: an island with fewer than ratio * 1592 points
    // goes.
    const Case cases[] = {
        {0.0, {}},
        {0.001, {single}},          // 1.59 points
        {0.005, {single}},          // 7.96 points: the 9-point patch stays
        {0.01, both},               // 15.9 points
        {0.1, both},                // 159 points: the 200-point block stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        DIZ::PointCloud cloud = makeCloud();
        const std::vector<int>& expected = c.removed;
        // The old entry must be gone afterwards: the list is replaced, not appended to.
        std::vector<int> removed{42};
        const int n = AS::SLAM::Frontend::DeleteIsolation(cloud, c.ratio, &removed);
        EXPECT_EQ(removed, expected);
        EXPECT_EQ(n, static_cast<int>(expected.size()));
        // Removed points become invalid but keep their slots, so the grid keeps its size.
        EXPECT_EQ(cloud.GetValidPointCount(), 1592 - n);
        EXPECT_EQ(cloud.GetGridWidth(), 40);
        for (int i : expected)
            EXPECT_FALSE(cloud.IsPointValid(i));
        EXPECT_TRUE(cloud.IsPointValid(27 * 40 + 10));  // the block
    }

    DIZ::PointCloud cloud = makeCloud();
    // The list is optional; the count is still returned, 9 + 1 = 10.
    EXPECT_EQ(AS::SLAM::Frontend::DeleteIsolation(cloud, 0.01, nullptr), 10);
    DIZ::PointCloud unorganised;
    unorganised.InsertPoint(1, 2, 3);
    // Without a grid nothing is removed, even at a ratio of one half.
    EXPECT_EQ(AS::SLAM::Frontend::DeleteIsolation(unorganised, 0.5, nullptr), 0);
    EXPECT_TRUE(unorganised.IsPointValid(0));
}

TEST(ModelProcessGrid, GridCoords)
{
    DIZ::PointCloud cloud;
    cloud.SetGrid(5, 3);
    struct Case
    {
        std::vector<int> indices;
        bool ok;
        std::vector<AS::GridCoord> coords;
    };
    // Index i maps to column i % 5 and row i / 5, so 14 gives (4, 2). Valid indices are 0 to 14;
    // one bad index fails the whole call and no coordinates are kept, not even for the good 3
    // before 15. An empty list also counts as failure.
    const Case cases[] = {
        {{0, 4, 5, 14, 7}, true, {{0, 0}, {4, 0}, {0, 1}, {4, 2}, {2, 1}}},
        {{3, 15}, false, {}},
        {{-1}, false, {}},
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        // Starts with a stale entry to show that it is cleared on failure too.
        std::vector<AS::GridCoord> coords{{9, 9}};
        EXPECT_EQ(AS::ModelProcess::GetGridCoords(cloud, c.indices, coords), c.ok);
        EXPECT_EQ(coords, c.coords);
    }
    DIZ::PointCloud unorganised;
    unorganised.InsertPoint(1, 2, 3);
    std::vector<AS::GridCoord> coords;
    EXPECT_FALSE(AS::ModelProcess::GetGridCoords(unorganised, {0}, coords));
}
