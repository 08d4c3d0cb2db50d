/*
 * Builds a box whose colour is known by formula at every surface point, renders it from simulated
 * cameras, has it textured and measures how far the texture strays from the formula. The fixture
 * makes the box and its views once for the suite; tests work on copies of the mesh, because
 * texturing writes coordinates into it. ViewsOf hands the rendered views to the texturing code and
 * can raise the abort switch in the middle of a run. That switch is shared by all TextureUtils
 * objects, so it is cleared after each test. The last two tests need no fixture: one rasterises an
 * atlas to look for overlaps, the other checks the size and time estimates.
 */
#include "MeshTextureUtils.h"
#include "MeshUVAtlas.h"
#include "TextureUtils.h"
#include "TextureViewList.h"
#include "TextureViewSet.h"

#include "ImageInfo.h"
#include "ImageUtils.h"
#include "ModelParser.h"
#include "TriMesh.h"

#include "CameraRig.h"
#include "Scene.h"
#include "SyntheticScan.h"
#include "Trajectory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using AS::MeshTextureUtils;
using AS::SLAM::TextureUtils;
using AS::SLAM::TextureView;
using AS::SLAM::TextureViewList;

namespace {

// An open box (no bottom) of side 120 mm standing on z = 0, each side a
// grid of triangles with vertex colours from a per-side linear function of
// the position, so the true colour of any surface point is known.
struct BoxFace
{
    // A face point is origin + a * e1 + b * e2 with a and b in 0..1. In all five faces e1 x e2
    // points out of the box, which gives makeBox its outward winding; keep that order when
    // changing a face.
    DIZ::Vector3 origin, e1, e2;
    // Colour at x = y = 0, z = 60, the centre of the box, from which the gradients in trueChannel
    // are measured.
    double base[3];
};

const BoxFace kFaces[5] = {
    {{60, -60, 0}, {0, 120, 0}, {0, 0, 120}, {200, 40, 40}},
    {{-60, 60, 0}, {0, -120, 0}, {0, 0, 120}, {40, 180, 60}},
    {{60, 60, 0}, {-120, 0, 0}, {0, 0, 120}, {50, 60, 200}},
    {{-60, -60, 0}, {120, 0, 0}, {0, 0, 120}, {210, 190, 50}},
    {{-60, -60, 120}, {120, 0, 0}, {0, 120, 0}, {170, 70, 190}},
};

// Example: face 0 at (60, 0, 60) gives 200 + 15 = 215 red, 40 green and 40 - 12 = 28 blue. On the
// box the gradients add at most 24 to red or green and 36 to blue, either way, so with the bases
// above values stay between 4 and 236 and fit a byte without clipping. Larger gradients or bases
// would break that.
double trueChannel(int face, const DIZ::Vector3& p, int c)
{
    const double g[3][3] = {{0.25, 0.0, 0.15}, {0.0, 0.3, -0.1}, {-0.2, 0.1, 0.3}};
    return kFaces[face].base[c] + g[c][0] * p.x + g[c][1] * p.y + g[c][2] * (p.z - 60.0);
}

// Each face gets its own (n + 1)^2 vertices, so faces share none along the box edges and the
// colour can jump there without blending. With n = 6 that is 245 vertices and 360 triangles. n
// must be at least 1, since it divides the grid steps.
std::shared_ptr<DIZ::TriMesh> makeBox(int n, std::vector<int>* faceOfTriangle = nullptr)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true, false);
    for (int f = 0; f < 5; ++f) {
        const BoxFace& bf = kFaces[f];
        const int first = mesh->GetVertexCount();
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const double a = double(i) / n, b = double(j) / n;
                const DIZ::Vector3 p{bf.origin.x + a * bf.e1.x + b * bf.e2.x, bf.origin.y + a * bf.e1.y + b * bf.e2.y,
                                     bf.origin.z + a * bf.e1.z + b * bf.e2.z};
                DIZ::Color4 c;
                for (int k = 0; k < 3; ++k) {
                    // Rounding to a byte moves a channel by at most half a level from the formula.
                    c[k] = static_cast<std::uint8_t>(std::lround(trueChannel(f, p, k)));
                }
                mesh->InsertVertex(p, DIZ::Vector3{}, c);
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const int v00 = first + j * (n + 1) + i, v10 = v00 + 1, v01 = v00 + n + 1, v11 = v01 + 1;
                // Both triangles run counter-clockwise seen from outside, following e1 x e2.
                mesh->InsertTriangle(v00, v10, v11);
                mesh->InsertTriangle(v00, v11, v01);
                // One entry per triangle, in insertion order, so that the list can be indexed by
                // triangle number.
                if (faceOfTriangle != nullptr) {
                    faceOfTriangle->push_back(f);
                    faceOfTriangle->push_back(f);
                }
            }
        }
    }
    return mesh;
}

// Copies element by element through (row, column), so the storage order of the two matrix types
// does not matter.
Eigen::Matrix4d toEigen(const DIZ::Matrix4x4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            e(r, c) = m(r, c);
        }
    }
    return e;
}

// Colour views of the box from an orbit: 6 views 60 degrees apart, 35
// degrees above the horizon, flat colours (no shading).
std::vector<TextureView> renderViews(const std::shared_ptr<DIZ::TriMesh>& box)
{
    auto scene = std::make_shared<sim::Scene>(std::shared_ptr<const DIZ::TriMesh>(box));
    const sim::CameraRig rig = sim::CameraRig::makeDefault(160, 100, 320, 200);
    sim::Trajectory::Orbit orbit;
    // Without amplitudes and jitter the six views are evenly spaced and close the full circle: 20,
    // 80, 140, 200, 260 and 320 degrees.
    orbit.distanceAmplitude = 0.0;
    orbit.elevationAmplitude = 0.0;
    orbit.angularSpeed = 60.0;
    orbit.startAngle = 20.0;
    orbit.jitterPosition = 0.0;
    orbit.jitterRotation = 0.0;
    sim::RenderSettings settings;
    settings.depth = false;
    settings.infrared = false;
    settings.colourShading = 0.0;
    settings.colourNoise = 1.0;
    sim::SyntheticScan scan(scene, rig, sim::Trajectory(orbit), 6, 1.0, settings);
    std::vector<TextureView> views;
    for (int i = 0; i < scan.frameCount(); ++i) {
        const sim::Frame frame = scan.frame(i);
        EXPECT_FALSE(frame.colour.empty());
        TextureView v;
        // The Mat built on the frame's buffer does not own it, and the frame dies at the end of
        // this pass; clone() gives the view its own pixels. The const_cast only satisfies the
        // constructor, as the buffer is just read.
        v.image = cv::Mat(frame.colour.height, frame.colour.width, CV_8UC3,
                          const_cast<std::uint8_t*>(frame.colour.data.data()))
                      .clone();
        const sim::CameraIntrinsics& k = rig.colour;
        v.intrinsics.width = static_cast<std::uint16_t>(k.width);
        v.intrinsics.height = static_cast<std::uint16_t>(k.height);
        v.intrinsics.K << k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1;
        // OpenCV's order of distortion coefficients: k3 comes last, after the two tangential
        // terms.
        v.intrinsics.D << k.distortion.k1, k.distortion.k2, k.distortion.p1, k.distortion.p2, k.distortion.k3;
        // colourPose places the colour camera in the world; the view wants the opposite direction,
        // hence the inverse.
        v.worldToCamera = toEigen(rig.colourPose(frame.pose)).inverse();
        views.push_back(v);
    }
    return views;
}

// Bilinear texture colour at (u, v) (v upwards).
void sampleTexture(const DIZ::ImageInfo& img, double u, double v, double rgb[3])
{
    const int s = img.GetWidth();
    // Texel centres lie at half-integers, hence the - 0.5: with s = 512, u = 0.5 gives x = 255.5,
    // halfway between texels 255 and 256. The upper bound s - 1.001 keeps x0 + 1 inside the image:
    // u = 1 is clamped to 510.999, so texels 510 and 511 are read. v is flipped because row 0 is
    // the top.
    const double x = std::clamp(u * s - 0.5, 0.0, s - 1.001), y = std::clamp((1.0 - v) * s - 0.5, 0.0, s - 1.001);
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 3; ++c) {
        const double a = img.GetPixel(x0, y0)[c], b = img.GetPixel(x0 + 1, y0)[c];
        const double d = img.GetPixel(x0, y0 + 1)[c], e = img.GetPixel(x0 + 1, y0 + 1)[c];
        rgb[c] = (a + fx * (b - a)) * (1 - fy) + (d + fx * (e - d)) * fy;
    }
}

struct ColourError
{
    // Mean distance between texture and true colour, taken as the Euclidean length over the three
    // channels in levels of 0..255.
    double mean = 0.0;
    double largeShare = 0.0;  // share of samples off by more than 20
};

// Texture colour vs the truth at random points of every triangle.
ColourError measure(const DIZ::TriMesh& mesh, const DIZ::ImageInfo& img, const std::vector<int>& faceOf)
{
    // The fixed seed gives the same sample points on each call for a given mesh, so results of
    // different texturing runs can be compared.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    const auto& uv = *mesh.GetTriangleTexcoordList();
    double sum = 0.0;
    int n = 0, large = 0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        for (int s = 0; s < 8; ++s) {
            double a = uni(rng), b = uni(rng);
            // Folds the far half of the unit square back into the triangle, which keeps the points
            // uniform: a = 0.8, b = 0.6 becomes 0.2 and 0.4, with 0.4 left for the first corner.
            if (a + b > 1.0) {
                a = 1.0 - a;
                b = 1.0 - b;
            }
            const double l[3] = {1.0 - a - b, a, b};
            DIZ::Vector3 p{0, 0, 0};
            double u = 0, v = 0;
            for (int k = 0; k < 3; ++k) {
                const DIZ::Vector3 q = mesh.GetVertexCoord(ids[k]);
                p.x += l[k] * q.x;
                p.y += l[k] * q.y;
                p.z += l[k] * q.z;
                // Coordinates are stored per triangle corner, three in a row for each triangle,
                // not per vertex.
                u += l[k] * uv[3 * std::size_t(t) + k].u;
                v += l[k] * uv[3 * std::size_t(t) + k].v;
            }
            double rgb[3];
            sampleTexture(img, u, v, rgb);
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double d = rgb[c] - trueChannel(faceOf[std::size_t(t)], p, c);
                d2 += d * d;
            }
            const double d = std::sqrt(d2);
            sum += d;
            // The limit is on the combined distance: 12 levels off in all three channels is 20.8
            // and already counts as large.
            large += d > 20.0 ? 1 : 0;
            ++n;
        }
    }
    return {sum / n, double(large) / n};
}

// View source backed by a vector. Reading view abortAt raises the abort switch as a side effect,
// which lets a test stop a run at a known point without a second thread; the default -1 matches no
// valid index.
class ViewsOf final : public AS::SLAM::TextureViewSource
{
public:
    explicit ViewsOf(std::vector<TextureView> v, int abortAt = -1) : m_views(std::move(v)), m_abortAt(abortAt) {}
    int count() const override { return int(m_views.size()); }
    bool view(int i, TextureView& out) const override
    {
        // The view is still delivered after the switch is set, so the run has to notice the abort
        // itself rather than fail on a missing view.
        if (i == m_abortAt) {
            TextureUtils::SetAbort(true);
        }
        if (i < 0 || i >= count()) {
            return false;
        }
        out = m_views[std::size_t(i)];
        return true;
    }

private:
    std::vector<TextureView> m_views;
    int m_abortAt;
};

class TextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_box = makeBox(6, &s_faceOf);
        s_views = renderViews(s_box);
    }
    static void TearDownTestSuite()
    {
        s_box.reset();
        s_views.clear();
    }
    // The abort switch outlives the TextureUtils object that a test used. Clearing it here keeps a
    // test that failed halfway from aborting the tests after it.
    void TearDown() override { TextureUtils::SetAbort(false); }

    static std::shared_ptr<DIZ::TriMesh> s_box;
    static std::vector<int> s_faceOf;
    static std::vector<TextureView> s_views;
};

std::shared_ptr<DIZ::TriMesh> TextureTest::s_box;
std::vector<int> TextureTest::s_faceOf;
std::vector<TextureView> TextureTest::s_views;

} // namespace

TEST_F(TextureTest, ColourViewsGiveTheTrueSurfaceColours)
{
    // A copy, because texturing adds coordinates to the mesh and the box is shared by the suite.
    DIZ::TriMesh mesh = *s_box;
    DIZ::ImageInfo image;
    TextureUtils tu;
    tu.setTextureSize(512);
    ViewsOf views(s_views);
    ASSERT_EQ(tu.textureByColorImage(mesh, image, views), 0);
    EXPECT_DOUBLE_EQ(tu.getProgress(), 1.0);
    tu.resetProgress();
    EXPECT_DOUBLE_EQ(tu.getProgress(), 0.0);
    ASSERT_EQ(image.GetWidth(), 512);
    ASSERT_EQ(image.GetChannels(), 3);
    ASSERT_TRUE(mesh.HasTriangleTexCoord());
    const ColourError err = measure(mesh, image, s_faceOf);
    EXPECT_LT(err.mean, 6.0);
    EXPECT_LT(err.largeShare, 0.04);  // image pixels straddling the box edges
}

TEST_F(TextureTest, ViewsOfTwoScansPlacedByPoses)
{
    // The second scan lives in its own coordinates: scan = P^-1 * mesh.
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.7, Eigen::Vector3d(0.2, 0.3, 0.9).normalized()).toRotationMatrix();
    pose.topRightCorner<3, 1>() = Eigen::Vector3d(35, -80, 12);
    std::vector<TextureView> first(s_views.begin(), s_views.begin() + 3), second(s_views.begin() + 3, s_views.end());
    for (TextureView& v : second) {
        // With W as the old matrix this stores W * P, which takes the second scan's own
        // coordinates to the camera. Given P, the set has to get back to (W * P) * P^-1 = W for
        // mesh coordinates; a swapped or missing inverse would put these three views in the wrong
        // place.
        v.worldToCamera = v.worldToCamera * pose;
    }
    AS::SLAM::TextureViewSet set;
    ASSERT_TRUE(set.add(std::make_shared<ViewsOf>(first), Eigen::Matrix4d::Identity()));
    ASSERT_TRUE(set.add(std::make_shared<ViewsOf>(second), pose));
    // A zero matrix cannot be inverted, so it is no pose. This refusal and that of the null source
    // must leave the set unchanged, which the count of six confirms.
    EXPECT_FALSE(set.add(std::make_shared<ViewsOf>(first), Eigen::Matrix4d::Zero()));
    EXPECT_FALSE(set.add(nullptr, Eigen::Matrix4d::Identity()));
    ASSERT_EQ(set.count(), 6);

    DIZ::TriMesh mesh = *s_box;
    DIZ::ImageInfo image;
    TextureUtils tu;
    tu.setTextureSize(512);
    ASSERT_EQ(tu.textureByColorImage(mesh, image, set), 0);
    const ColourError err = measure(mesh, image, s_faceOf);
    // Same limits as with all views in one source, so placing views by pose may not cost accuracy.
    EXPECT_LT(err.mean, 6.0);
    EXPECT_LT(err.largeShare, 0.04);  // image pixels straddling the box edges
}

TEST_F(TextureTest, VertexColourBakeReproducesTheColours)
{
    DIZ::TriMesh mesh = *s_box;
    DIZ::ImageInfo image;
    TextureUtils tu;
    tu.setTextureSize(256);
    ASSERT_EQ(tu.textureByVertexColor(mesh, image), 0);
    EXPECT_DOUBLE_EQ(tu.getProgress(), 1.0);
    const ColourError err = measure(mesh, image, s_faceOf);
    // Tighter than for camera views: the colours are linear on each face, so interpolating between
    // vertices adds no error of its own and what remains is rounding and resampling. No sample may
    // be off by more than 20, not even at the box edges.
    EXPECT_LT(err.mean, 2.5);
    EXPECT_EQ(err.largeShare, 0.0);
}

TEST_F(TextureTest, ExistingTextureCoordinatesAreKeptOnRequest)
{
    DIZ::TriMesh mesh = *s_box;
    DIZ::ImageInfo image;
    TextureUtils tu;
    tu.setTextureSize(256);
    ASSERT_EQ(tu.textureByVertexColor(mesh, image), 0);
    // Copied by value, as the list inside the mesh is overwritten below.
    const std::vector<DIZ::Vector2f> atlas = *mesh.GetTriangleTexcoordList();
    // Same mesh, given coordinates squeezed into the left half.
    std::vector<DIZ::Vector2f> half = atlas;
    for (DIZ::Vector2f& t : half) {
        t.u *= 0.5f;
    }
    *mesh.GetTriangleTexcoordList() = half;
    tu.setTextureParameterizedType(true);
    ASSERT_EQ(tu.textureByVertexColor(mesh, image), 0);
    // Exact comparison: the given coordinates must come back untouched, not merely close.
    EXPECT_EQ(*mesh.GetTriangleTexcoordList(), half);
    // Slightly looser than the 2.5 of the full atlas, since the squeezed charts have half as many
    // texels across.
    EXPECT_LT(measure(mesh, image, s_faceOf).mean, 3.0);
    // Without the flag a new atlas replaces them.
    tu.setTextureParameterizedType(false);
    // Equality with the first atlas also requires the unwrapping to be repeatable for the same
    // mesh and size.
    ASSERT_EQ(tu.textureByVertexColor(mesh, image), 0);
    EXPECT_EQ(*mesh.GetTriangleTexcoordList(), atlas);
}

TEST_F(TextureTest, ErrorCodes)
{
    DIZ::TriMesh empty;
    DIZ::TriMesh plain = *s_box;
    plain.SetHasVertexColor(false);
    TextureView blank = s_views[0];
    // Replaces the image of this copy alone; the pixels held by s_views[0] stay as they are.
    blank.image = cv::Mat();
    TextureView away = s_views[0];
    Eigen::Matrix4d flip = Eigen::Matrix4d::Identity();
    // Negating x and z together is a half turn about the camera's y axis, not a mirroring.
    // Multiplied from the left it acts in camera space, so a point in front at depth z ends up
    // behind at -z.
    flip(0, 0) = -1;
    flip(2, 2) = -1;  // turned round: looks away from the box
    away.worldToCamera = flip * away.worldToCamera;

    struct Case
    {
        const char* what;
        const DIZ::TriMesh* mesh;
        // Selects textureByVertexColor, which takes no views; otherwise the views are passed to
        // textureByColorImage.
        bool byVertex;
        std::vector<TextureView> views;
        int size;
        int expected;
    };
    const Case cases[] = {
        {"empty mesh, colours", &empty, false, s_views, 256, MeshTextureUtils::EmptyMesh},
        {"empty mesh, vertex", &empty, true, {}, 256, MeshTextureUtils::EmptyMesh},
        {"no views", s_box.get(), false, {}, 256, MeshTextureUtils::NoViews},
        {"unreadable view", s_box.get(), false, {blank}, 256, MeshTextureUtils::NoViews},
        {"no vertex colours", &plain, true, {}, 256, MeshTextureUtils::NoVertexColor},
        {"size too small", s_box.get(), true, {}, 64, MeshTextureUtils::InvalidTextureSize},
        {"size too large", s_box.get(), false, s_views, 20000, MeshTextureUtils::InvalidTextureSize},
        {"view sees nothing", s_box.get(), false, {away}, 256, MeshTextureUtils::NoVisibleSurface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DIZ::TriMesh mesh = *c.mesh;
        DIZ::ImageInfo image;
        TextureUtils tu;
        tu.setTextureSize(c.size);
        ViewsOf views(c.views);
        EXPECT_EQ(c.byVertex ? tu.textureByVertexColor(mesh, image) : tu.textureByColorImage(mesh, image, views),
                  c.expected);
        // A failed run must leave no partial result: neither an image nor texture coordinates.
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_FALSE(mesh.HasTriangleTexCoord());
    }
}

TEST_F(TextureTest, AbortStopsAndLeavesTheMeshAlone)
{
    // Stops once at the first view and once at the fifth of six, when some views have already been
    // read.
    for (int abortAt : {0, 4}) {
        SCOPED_TRACE(abortAt);
        DIZ::TriMesh mesh = *s_box;
        DIZ::ImageInfo image;
        TextureUtils tu;
        tu.setTextureSize(256);
        ViewsOf views(s_views, abortAt);  // the source sets the abort switch when view abortAt is read
        EXPECT_EQ(tu.textureByColorImage(mesh, image, views), MeshTextureUtils::Aborted);
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_FALSE(mesh.HasTriangleTexCoord());
        EXPECT_LT(tu.getProgress(), 1.0);
        // Stays set for new runs until cleared.
        EXPECT_EQ(tu.textureByVertexColor(mesh, image), MeshTextureUtils::Aborted);
        // The same object and mesh must work again once the switch is cleared, so an abort leaves
        // no lasting state behind.
        TextureUtils::SetAbort(false);
        EXPECT_EQ(tu.textureByVertexColor(mesh, image), 0);
    }
}

TEST_F(TextureTest, SaveWritesMeshAndImageThatReadBack)
{
    DIZ::TriMesh mesh = *s_box;
    DIZ::ImageInfo image;
    TextureUtils tu;
    tu.setTextureSize(256);
    ASSERT_EQ(tu.textureByVertexColor(mesh, image), 0);
    nltest::TempDir dir;
    // File to save, image name asked for, and the image file name expected at the end of the path
    // that the importer returns.
    struct Case
    {
        const char* file;
        const char* name;
        const char* image;
    };
    // An empty name takes the stem of the mesh file, a name without extension gets .jpg, and
    // another extension is replaced by .jpg. The upper-case .PLY checks that the file type is
    // recognised whatever its case.
    const Case cases[] = {
        {"model_mesh_text.ply", "", "model_mesh_text.jpg"},
        {"scan.PLY", "fuse_mesh_tex", "fuse_mesh_tex.jpg"},
        {"model.obj", "tex.png", "tex.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.pathStd() + "/" + c.file;
        ASSERT_TRUE(tu.save(path, mesh, image, c.name));
        std::string texture;
        const auto back = AS::ModelParser::ImportTriMesh(path, texture);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetTriangleCount(), mesh.GetTriangleCount());
        ASSERT_TRUE(back->HasTriangleTexCoord());
        const auto& a = *mesh.GetTriangleTexcoordList();
        const auto& b = *back->GetTriangleTexcoordList();
        ASSERT_EQ(a.size(), b.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            worst = std::max({worst, std::abs(double(a[i].u) - b[i].u), std::abs(double(a[i].v) - b[i].v)});
        }
        // On a 256-pixel texture 1e-5 is under 0.003 of a texel, enough room for coordinates
        // written as text.
        EXPECT_LT(worst, 1e-5);
        // Must come before the suffix check: with a shorter path the unsigned subtraction there
        // would wrap and substr would throw.
        ASSERT_GE(texture.size(), std::string(c.image).size());
        EXPECT_EQ(texture.substr(texture.size() - std::string(c.image).size()), c.image);
        const cv::Mat jpg = AS::ImageUtils::ImageRead(texture);
        ASSERT_FALSE(jpg.empty());
        EXPECT_EQ(jpg.cols, 256);
        // Same colours (JPEG tolerance), blue first on disk.
        const std::uint8_t* px = image.GetPixel(128, 128);
        const cv::Vec3b q = jpg.at<cv::Vec3b>(128, 128);
        EXPECT_NEAR(q[2], px[0], 12);
        EXPECT_NEAR(q[0], px[2], 12);
    }
    // Refused: a name leaving the folder, an untextured mesh, an empty image.
    EXPECT_FALSE(tu.save(dir.pathStd() + "/x.ply", mesh, image, "../escape"));
    EXPECT_FALSE(tu.save(dir.pathStd() + "/x.ply", *s_box, image, ""));
    EXPECT_FALSE(tu.save(dir.pathStd() + "/x.ply", mesh, DIZ::ImageInfo(), ""));
    // Mesh, image and name are all valid here, so the refusal can come from the file type alone.
    EXPECT_FALSE(tu.save(dir.pathStd() + "/x.stl", mesh, image, ""));
}

// Rasterises the atlas triangle by triangle into a map of taken texels, which finds overlaps
// between charts as well as within one.
TEST(MeshUVAtlasTest, ChartsOfASculptedMeshNeverOverlap)
{
    sim::Scene::BuiltInOptions opt;
    opt.detail = 0.2;
    const auto scene = sim::Scene::makeBuiltIn(opt);
    const DIZ::TriMesh& mesh = scene->mesh();
    ASSERT_GT(mesh.GetTriangleCount(), 3000);
    const int size = 1024;
    std::vector<DIZ::Vector2f> uv;
    int charts = 0;
    ASSERT_EQ(AS::SLAM::MeshUVAtlas::Build(mesh, size, 2, uv, {}, &charts), 0);
    ASSERT_EQ(uv.size(), std::size_t(mesh.GetTriangleCount()) * 3);
    EXPECT_GT(charts, 5);
    // Charts must hold more than four triangles on average; one chart per triangle would pass the
    // overlap check too, but make a useless atlas.
    EXPECT_LT(charts, mesh.GetTriangleCount() / 4);
    // Every texel centre is inside at most one triangle; a fair share of
    // the texture is used.
    std::vector<std::uint8_t> owners(std::size_t(size) * size, 0);
    // covered counts a texel at its first claim, overlaps at each further one, so covered never
    // exceeds the number of texels.
    std::size_t overlaps = 0, covered = 0;
    for (std::size_t t = 0; t < uv.size() / 3; ++t) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(uv[3 * t + k].u >= 0.0f && uv[3 * t + k].u <= 1.0f);
            ASSERT_TRUE(uv[3 * t + k].v >= 0.0f && uv[3 * t + k].v <= 1.0f);
            x[k] = uv[3 * t + k].u * size;
            y[k] = (1.0 - uv[3 * t + k].v) * size;
        }
        // Twice the signed area. Dividing by it with its sign makes the weights below positive
        // inside the triangle for either winding.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        // A degenerate triangle covers no texel centre and would lead to a division by almost
        // zero.
        if (std::abs(area) < 1e-9) {
            continue;
        }
        // A coordinate at the very edge maps to size itself (v = 0 gives y = 1024), hence the
        // extra bound that keeps the index inside the map.
        for (int py = int(std::min({y[0], y[1], y[2]})); py <= int(std::max({y[0], y[1], y[2]})) && py < size; ++py) {
            for (int px = int(std::min({x[0], x[1], x[2]})); px <= int(std::max({x[0], x[1], x[2]})) && px < size; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // Barycentric weights of corners 1 and 2. For the triangle (0,0), (4,0), (0,4) the
                // area term is 16, and the centre (0.5, 0.5) gets l1 = l2 = 2 / 16 = 0.125,
                // leaving 0.75 for corner 0: inside.
                const double l1 = ((cx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (cy - y[0])) / area;
                const double l2 = ((x[1] - x[0]) * (cy - y[0]) - (cx - x[0]) * (y[1] - y[0])) / area;
                // The small margin leaves out centres lying exactly on an edge, which two
                // neighbours in one chart would otherwise both claim and report as an overlap.
                if (l1 > 1e-6 && l2 > 1e-6 && 1.0 - l1 - l2 > 1e-6) {
                    std::uint8_t& o = owners[std::size_t(py) * size + px];
                    overlaps += o != 0 ? 1 : 0;
                    covered += o == 0 ? 1 : 0;
                    o = 1;
                }
            }
        }
    }
    EXPECT_EQ(overlaps, 0u);
    EXPECT_GT(double(covered) / (double(size) * size), 0.25);

    std::vector<DIZ::Vector2f> unused;
    EXPECT_EQ(AS::SLAM::MeshUVAtlas::Build(DIZ::TriMesh(), size, 2, unused), MeshTextureUtils::EmptyMesh);
    EXPECT_EQ(AS::SLAM::MeshUVAtlas::Build(mesh, 100, 2, unused), MeshTextureUtils::InvalidTextureSize);
    // The callback asks for a stop at once. As with the two errors above, the output list must
    // stay empty.
    EXPECT_EQ(AS::SLAM::MeshUVAtlas::Build(mesh, size, 2, unused, [] { return true; }), MeshTextureUtils::Aborted);
    EXPECT_TRUE(unused.empty());
}

TEST(MeshTextureUtilsTest, RecommendedSizeAndEstimate)
{
    // Box of 5 x 120^2 mm^2: sqrt(72000 / 0.04 / 0.6) = 1732 -> 2048.
    const auto box = makeBox(2);
    DIZ::TriMesh big = *box;
    // Four times the side means sixteen times the area and four times the texture side: about
    // 6928, which rounds up to 8192 where maxSize allows it and is held to 4096 otherwise.
    for (DIZ::Vector3f& p : *big.GetVertexList()) {
        p.x *= 4;
        p.y *= 4;
        p.z *= 4;
    }
    struct Case
    {
        const DIZ::TriMesh* mesh;
        int maxSize, minSize, expected;
    };
    const DIZ::TriMesh empty;
    const Case cases[] = {
        {nullptr, 4096, 2048, 2048}, {&empty, 4096, 2048, 2048}, {box.get(), 4096, 2048, 2048},
        {box.get(), 4096, 512, 2048}, {box.get(), 1024, 512, 1024}, {&big, 4096, 2048, 4096},
        {&big, 100000, 2048, 8192},  {box.get(), 4096, 64, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeshTextureUtils::CalcRecommendTextureSize(c.mesh, c.maxSize, c.minSize), c.expected)
            << c.maxSize << " " << c.minSize;
    }
    EXPECT_GT(MeshTextureUtils::EstimateTextureTime(100, 4096), MeshTextureUtils::EstimateTextureTime(10, 4096));
    EXPECT_GT(MeshTextureUtils::EstimateTextureTime(10, 4096), MeshTextureUtils::EstimateTextureTime(10, 1024));
    // A negative first argument must count as zero, not shorten the estimate.
    EXPECT_FLOAT_EQ(MeshTextureUtils::EstimateTextureTime(-5, 1024), MeshTextureUtils::EstimateTextureTime(0, 1024));
}
