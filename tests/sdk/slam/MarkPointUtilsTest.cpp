/*
 * Checks stereo marker detection against synthetic image pairs whose true disc positions are
 * known. Rig supplies both the Q matrix given to the detector and the numbers render projects
 * with, so the found markers can be compared directly with the drawn discs once both are in the
 * same axes. The detector's settings outlive a call, so the fixture resets and reloads them before
 * its tests and resets them afterwards. Q has to describe the rig the images were drawn with, so
 * tests that change the rig supply a new Q before detecting. The last test needs no images and
 * covers MarkerPoint's transform and list helpers alone.
 */
#include "FrameFileConversion.h"
#include "MarkPointUtils.h"
#include "MarkerPoint.h"

#include "CameraParamFiles.h"
#include "CameraRig.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A rectified stereo rig: right camera baseline millimetres along +x (or +y
// for a vertical rig, drawn as the transposed images of a horizontal one).
struct Rig
{
    double f = 600.0;
    double cx = 320.0;
    double cy = 200.0;
    double baseline = 60.0;
    int width = 640;
    int height = 400;

    cv::Mat q() const
    {
        // Multiplying (u, v, disparity, 1) by this gives (u - cx, v - cy, f, disparity /
        // baseline), so depth is f * baseline / disparity. With the defaults, a disparity of 120
        // px gives 600 * 60 / 120 = 300 mm.
        return (cv::Mat_<double>(4, 4) << 1, 0, 0, -cx, 0, 1, 0, -cy, 0, 0, 0, f, 0, 0, 1.0 / baseline, 0);
    }
};

// A marker disc in OpenCV camera coordinates (y down, z forward).
struct Disc
{
    // z must be positive, as render divides by it.
    cv::Vec3d centre;
    // Need not have unit length; its users normalise it first.
    cv::Vec3d normal;
    // The default matches the 5.0 that SetUp passes to setMarkerDiameter.
    double radius = 2.5;
};

// Needs a non-zero vector; a zero one would give NaN components.
cv::Vec3d unit(cv::Vec3d v)
{
    return v / cv::norm(v);
}

// Bright discs on a dim noisy background, drawn 8 x oversampled and
// averaged down so that the rims are anti-aliased. shiftX moves the camera
// centre along +x (the right camera of the rig).
cv::Mat render(const Rig& rig, const std::vector<Disc>& discs, double shiftX)
{
    const int over = 8;
    cv::Mat big(rig.height * over, rig.width * over, CV_8UC1, cv::Scalar(0));
    for (const Disc& d : discs) {
        const cv::Vec3d n = unit(d.normal);
        // The helper axis must not be nearly parallel to n, or the cross product shrinks towards
        // zero and has no usable direction. The x axis serves unless n itself lies close to it.
        cv::Vec3d e1 = unit(n.cross(std::abs(n[0]) < 0.9 ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0)));
        const cv::Vec3d e2 = n.cross(e1);
        std::vector<cv::Point> polygon;
        // Projects the rim point by point at half-degree steps instead of drawing an ellipse
        // around the projected centre. This keeps the perspective effect that shifts a tilted
        // disc's image centre slightly away from the projection of its true centre.
        for (int k = 0; k < 720; ++k) {
            const double a = 2.0 * CV_PI * k / 720.0;
            const cv::Vec3d p = d.centre + d.radius * (std::cos(a) * e1 + std::sin(a) * e2);
            const double u = rig.f * (p[0] - shiftX) / p[2] + rig.cx;
            const double v = rig.f * p[1] / p[2] + rig.cy;
            // Pixel centres sit at integer coordinates: sample (u, v) covers
            // [u - 0.5, u + 0.5) of the small image.
            polygon.emplace_back(cvRound((u + 0.5) * over * 16.0), cvRound((v + 0.5) * over * 16.0));
        }
        // The last argument says that the coordinates carry 4 fractional bits, which is why they
        // were multiplied by 16 above. The two must change together.
        cv::fillPoly(big, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(220), cv::LINE_8, 4);
    }
    cv::Mat small;
    cv::resize(big, small, cv::Size(rig.width, rig.height), 0, 0, cv::INTER_AREA);
    cv::Mat noise(small.size(), CV_8UC1);
    // The fixed seed gives the same noise in each image and each run, so results are repeatable.
    // Values run from 10 to 24, as the upper bound is exclusive, and a disc at 220 therefore stays
    // below 255.
    cv::RNG rng(12345);
    rng.fill(noise, cv::RNG::UNIFORM, 10, 25);
    cv::add(small, noise, small);
    return small;
}

struct Scene
{
    cv::Mat left;
    cv::Mat right;
};

// Moving the camera along +x shifts a disc to the left in the right image: at 300 mm depth by 600
// * 60 / 300 = 120 px, with the row unchanged.
Scene renderPair(const Rig& rig, const std::vector<Disc>& discs)
{
    return {render(rig, discs, 0.0), render(rig, discs, rig.baseline)};
}

// Expected output position/normal: x right, y up, z towards the viewer.
cv::Vec3d engineFrame(const cv::Vec3d& v)
{
    // Negating two axes is a half turn about x, not a mirroring, so handedness is kept: (35, 25,
    // 380) becomes (35, -25, -380).
    return {v[0], -v[1], -v[2]};
}

class MarkPointUtilsTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on half-loaded
    // settings.
    void SetUp() override
    {
        AS::MarkPointUtils::ResetSettings();
        ASSERT_TRUE(AS::MarkPointUtils::SetQMat(rig.q()));
        AS::MarkPointUtils::SetEpipolarDir(true);
        ASSERT_TRUE(AS::MarkPointUtils::SetCalibrationSize(rig.width, rig.height));
        ASSERT_TRUE(AS::MarkPointUtils::setMarkerThreshold(0.5, 0.3, 0.6, 3, 1.5));
        ASSERT_TRUE(AS::MarkPointUtils::setMarkerDiameter(5.0));
        ASSERT_TRUE(AS::MarkPointUtils::setEllipseAbThreshold(0.5));
    }
    void TearDown() override { AS::MarkPointUtils::ResetSettings(); }

    // The detected marker nearest to truth (engine frame).
    static const AS::MarkerPoint* nearest(const std::vector<AS::MarkerPoint>& markers, const cv::Vec3d& truth)
    {
        const AS::MarkerPoint* best = nullptr;
        double bestDistance = 1e300;
        for (const AS::MarkerPoint& m : markers) {
            const double d = cv::norm(cv::Vec3d(m.x, m.y, m.z) - truth);
            if (d < bestDistance) {
                bestDistance = d;
                best = &m;
            }
        }
        return best;
    }

    Rig rig;
};

// Markers at several depths and tilts, two of them on one image row; the
// pair of images is also given transposed to a vertical rig, and turned by
// the sensor rotation.
TEST_F(MarkPointUtilsTest, TriangulatesMarkersWithinTolerance)
{
    // The third and sixth discs both project to row 239.5, so the row alone cannot pair them.
    // Pairing the sixth disc's left image (u = 290) with the third's right image (u = 280.5) would
    // give a disparity of about 9.5 px and a depth near 3800 mm.
    const std::vector<Disc> discs = {
        {{0, 0, 300}, {0, 0, -1}},
        {{-40, -30, 260}, {0.3, 0.2, -1}},
        {{35, 25, 380}, {-0.5, 0, -1}},
        {{-60, 45, 420}, {0, 0.6, -1}},
        {{50, -40, 330}, {0.2, -0.4, -1}},
        {{-15, 25.0 * 300.0 / 380.0, 300}, {0, 0, -1}},  // on the image row of the third disc
    };
    // The rotations of the series that hold the sensor upside down (4, 5)
    // turn the depth camera's axes, where the depth image's points lie; the
    // others turn the y-up, z-back axes.
    struct Case
    {
        const char* name;
        bool vertical;
        int rotation;
        bool fromCameraAxes;
    };
    const Case cases[] = {{"horizontal", false, 0, false},
                          {"vertical", true, 0, false},
                          {"rotated", false, 1, false},
                          {"upside-down series", false, 4, true},
                          {"upside-down series, turned", false, 5, true}};
    const Scene scene = renderPair(rig, discs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These copies share pixels with scene. That is harmless while the images are not square:
        // transpose then needs another size and allocates a new buffer. With a square rig it would
        // turn the shared pixels in place and spoil the later cases.
        cv::Mat left = scene.left;
        cv::Mat right = scene.right;
        Rig used = rig;
        // Set again for each case, because the vertical case leaves its swapped Q and size behind.
        ASSERT_TRUE(AS::MarkPointUtils::SetQMat(rig.q()));
        ASSERT_TRUE(AS::MarkPointUtils::SetCalibrationSize(rig.width, rig.height));
        if (c.vertical) {
            // The transposed images of this rig are those of a vertical rig
            // with the principal point swapped; its points are (Y, X, Z).
            cv::transpose(scene.left, left);
            cv::transpose(scene.right, right);
            std::swap(used.cx, used.cy);
            std::swap(used.width, used.height);
            ASSERT_TRUE(AS::MarkPointUtils::SetQMat(used.q()));
            ASSERT_TRUE(AS::MarkPointUtils::SetCalibrationSize(used.width, used.height));
        }
        AS::MarkPointUtils::SetEpipolarDir(!c.vertical);
        std::vector<AS::MarkerPoint> markers;
        AS::MarkPointUtils::DetectionStats stats;
        ASSERT_TRUE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(left, right, false, markers, 0, c.rotation,
                                                                      &stats));
        EXPECT_EQ(markers.size(), discs.size());
        EXPECT_EQ(stats.unmatched, 0);
        // The expected values go through the same matrix source, so this checks that markers
        // follow the sensor rotation, not the matrix entries themselves.
        const DIZ::Matrix4x4 turn = AS::FrameFileConversion::SensorRotateMatrix(c.rotation);
        for (const Disc& d : discs) {
            cv::Vec3d centre = d.centre;
            cv::Vec3d normal = unit(d.normal);
            // Must come before engineFrame, which negates y. The third disc (35, 25, 380) becomes
            // (25, 35, 380) and then (25, -35, -380); in the other order the minus sign would land
            // on x.
            if (c.vertical) {
                std::swap(centre[0], centre[1]);
                std::swap(normal[0], normal[1]);
            }
            if (!c.fromCameraAxes) {
                centre = engineFrame(centre);
                normal = engineFrame(normal);
            }
            const DIZ::Vector3 p = turn.TransformPoint({centre[0], centre[1], centre[2]});
            const DIZ::Vector3 n = turn.TransformVector({normal[0], normal[1], normal[2]});
            const cv::Vec3d truth(p.x, p.y, p.z);
            const AS::MarkerPoint* m = nearest(markers, truth);
            ASSERT_NE(m, nullptr);
            EXPECT_LT(cv::norm(cv::Vec3d(m->x, m->y, m->z) - truth), 0.2)
                << "marker at " << d.centre << " found at " << m->x << ", " << m->y << ", " << m->z;
            // The sign counts: a normal pointing away from the viewer gives a cosine near -1 and
            // fails, as does a tilt error above 10 degrees.
            const double cosine = m->nx * n.x + m->ny * n.y + m->nz * n.z;
            EXPECT_GT(cosine, std::cos(10.0 * CV_PI / 180.0)) << "normal of marker at " << d.centre;
            EXPECT_NEAR(m->attribute0, 5.0, 1.0);
        }
    }
}

// Blobs that are no markers: each case adds one to a scene with one real
// marker, which alone must come out.
TEST_F(MarkPointUtilsTest, RefusesBlobsThatAreNoMatchedMarkers)
{
    const Disc real{{0, 0, 300}, {0, 0, -1}};
    // Each case pairs a drawing function with the counter expected to record the refusal. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case
    {
        const char* name;
        void (*spoil)(cv::Mat& left, cv::Mat& right);
        int AS::MarkPointUtils::DetectionStats::*counter;
    };
    const Case cases[] = {
        {"tiny blob in both images",
         [](cv::Mat& l, cv::Mat& r) {
             cv::rectangle(l, cv::Rect(100, 100, 2, 2), cv::Scalar(230), cv::FILLED);
             cv::rectangle(r, cv::Rect(90, 100, 2, 2), cv::Scalar(230), cv::FILLED);
         },
         &AS::MarkPointUtils::DetectionStats::refusedSize},
        {"elongated streak",
         [](cv::Mat& l, cv::Mat& r) {
             // Half axes of 20 and 3 give a ratio of 0.15, well under the 0.5 that SetUp passes to
             // setEllipseAbThreshold.
             cv::ellipse(l, cv::Point(120, 300), cv::Size(20, 3), 10, 0, 360, cv::Scalar(230), cv::FILLED);
             cv::ellipse(r, cv::Point(100, 300), cv::Size(20, 3), 10, 0, 360, cv::Scalar(230), cv::FILLED);
         },
         &AS::MarkPointUtils::DetectionStats::refusedShape},
        {"ragged blob",
         [](cv::Mat& l, cv::Mat& r) {
             // A square with a small tab at one corner. The bounding box is only 20 by 14, so the
             // stepped outline, not elongation, sets it apart from an ellipse.
             for (cv::Mat* m : {&l, &r}) {
                 const int x = m == &l ? 500 : 480;
                 cv::rectangle(*m, cv::Rect(x, 80, 14, 14), cv::Scalar(230), cv::FILLED);
                 cv::rectangle(*m, cv::Rect(x + 14, 80, 6, 4), cv::Scalar(230), cv::FILLED);
             }
         },
         &AS::MarkPointUtils::DetectionStats::refusedFit},
        {"disc in the left image only",
         [](cv::Mat& l, cv::Mat&) { cv::circle(l, cv::Point(200, 320), 6, cv::Scalar(230), cv::FILLED); },
         &AS::MarkPointUtils::DetectionStats::unmatched},
        {"partner off the epipolar line",
         [](cv::Mat& l, cv::Mat& r) {
             // The horizontal offset of 20 px is plausible, but the partner lies 4 rows lower.
             cv::circle(l, cv::Point(200, 320), 6, cv::Scalar(230), cv::FILLED);
             cv::circle(r, cv::Point(180, 324), 6, cv::Scalar(230), cv::FILLED);
         },
         &AS::MarkPointUtils::DetectionStats::unmatched},
        {"partner of another size",
         [](cv::Mat& l, cv::Mat& r) {
             // Same row this time; only the radii, 6 against 16, disagree.
             cv::circle(l, cv::Point(200, 320), 6, cv::Scalar(230), cv::FILLED);
             cv::circle(r, cv::Point(180, 320), 16, cv::Scalar(230), cv::FILLED);
         },
         &AS::MarkPointUtils::DetectionStats::unmatched},
        {"disc far too large for the marker diameter",
         [](cv::Mat& l, cv::Mat& r) {
             // A 30 mm disc at 300 mm: six times the marker diameter.
             const Scene big = renderPair(Rig(), {{{60, 40, 300}, {0, 0, -1}, 15.0}});
             // Taking the brighter pixel adds the large disc without erasing the real one. The
             // backgrounds carry identical noise, so they stay as they were. Row and size agree
             // between the two views, leaving the physical diameter as the only mismatch.
             cv::max(l, big.left, l);
             cv::max(r, big.right, r);
         },
         &AS::MarkPointUtils::DetectionStats::unmatched},
    };
    const Scene scene = renderPair(rig, {real});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // spoil draws into the pixels, so without clones one case's blob would remain in the next.
        cv::Mat left = scene.left.clone();
        cv::Mat right = scene.right.clone();
        c.spoil(left, right);
        std::vector<AS::MarkerPoint> markers;
        AS::MarkPointUtils::DetectionStats stats;
        ASSERT_TRUE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(left, right, false, markers, 0, 0, &stats));
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_LT(cv::norm(cv::Vec3d(markers[0].x, markers[0].y, markers[0].z) - engineFrame(real.centre)), 0.2);
        // Only a minimum is required, so it does not matter whether a blob drawn in both images
        // counts once or twice.
        EXPECT_GE(stats.*(c.counter), 1) << stats.refusedSize << " " << stats.refusedShape << " "
                                          << stats.refusedFit << " " << stats.unmatched;
    }
}

TEST_F(MarkPointUtilsTest, RefusesBadInputAndSettings)
{
    const Scene scene = renderPair(rig, {{{0, 0, 300}, {0, 0, -1}}});
    // Starts with three stale entries, so the first refused call also shows that the output is
    // emptied on failure.
    std::vector<AS::MarkerPoint> markers(3);
    // Full size, so that the channel count is the only thing wrong with it.
    const cv::Mat colour(rig.height, rig.width, CV_8UC3, cv::Scalar(0));
    const cv::Mat smaller(rig.height / 2, rig.width / 2, CV_8UC1, cv::Scalar(0));
    struct ImageCase
    {
        const char* name;
        cv::Mat left;
        cv::Mat right;
        bool raw;
    };
    const ImageCase images[] = {{"empty", cv::Mat(), scene.right, false},
                                {"colour", colour, scene.right, false},
                                {"sizes differ", scene.left, smaller, false},
                                {"raw without maps", scene.left, scene.right, true}};
    for (const ImageCase& c : images) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(c.left, c.right, c.raw, markers, 0, 0, nullptr));
        EXPECT_TRUE(markers.empty());
    }

    EXPECT_FALSE(AS::MarkPointUtils::SetQMat(cv::Mat::eye(3, 3, CV_64F)));
    // Each of these calls spoils one argument and keeps the others at SetUp's accepted values, so
    // a refusal can only come from that argument. NaN has its own case because it compares false
    // with any bound, and a plain "too small" test would let it pass.
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerThreshold(0.0, 0.3, 0.6, 3, 1.5));
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerThreshold(0.5, -1.0, 0.6, 3, 1.5));
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerThreshold(0.5, 0.3, NAN, 3, 1.5));
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerThreshold(0.5, 0.3, 0.6, 0, 1.5));
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerThreshold(0.5, 0.3, 0.6, 3, 0.0));
    EXPECT_FALSE(AS::MarkPointUtils::setMarkerDiameter(0.0));
    EXPECT_FALSE(AS::MarkPointUtils::setEllipseAbThreshold(1.5));
    EXPECT_FALSE(AS::MarkPointUtils::SetCalibrationSize(640, 0));
    // The refused setters left the working settings in place.
    ASSERT_TRUE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(scene.left, scene.right, false, markers, 0, 0, nullptr));
    EXPECT_EQ(markers.size(), 1u);

    // The same images were accepted just before, so the failure comes from the reset alone.
    AS::MarkPointUtils::ResetSettings();
    EXPECT_FALSE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(scene.left, scene.right, false, markers, 0, 0, nullptr))
        << "no Q set";
}

// The calibration text of the simulated scanner supplies Q and the size;
// text that is no calibration is refused and changes nothing.
TEST_F(MarkPointUtilsTest, TakesQFromTheCalibrationText)
{
    const sim::CameraRig simRig = sim::CameraRig::makeDefault();
    const std::string text = sim::CameraParamFiles::calibrationText(simRig);
    // The explicit length keeps the two zero bytes, which would otherwise end the string at once.
    // The last entry is readable YAML, but its Q is a single number instead of a matrix.
    const std::vector<std::string> refused = {"", std::string("\0\0", 2), "not: [yaml", "%YAML:1.0\nQ: 3\n"};
    for (const std::string& bad : refused) {
        EXPECT_FALSE(AS::MarkPointUtils::setCamparam(std::vector<std::uint8_t>(bad.begin(), bad.end())));
    }
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Text ending in a zero byte, like a C string, must be accepted too.
    bytes.push_back(0);
    ASSERT_TRUE(AS::MarkPointUtils::setCamparam(bytes));
    AS::MarkPointUtils::setRemapFlag(false);

    // Drawn with the simulator's own numbers, so the position comes out right only if the Q read
    // from the text agrees with them. Rig has a single focal length, so fx stands for both axes.
    Rig other;
    other.f = simRig.depth.fx;
    other.cx = simRig.depth.cx;
    other.cy = simRig.depth.cy;
    other.baseline = simRig.baseline;
    other.width = simRig.depth.width;
    other.height = simRig.depth.height;
    const Disc disc{{20, -10, 350}, {0, 0, -1}};
    const Scene scene = renderPair(other, {disc});
    std::vector<AS::MarkerPoint> markers;
    ASSERT_TRUE(AS::MarkPointUtils::CalcMarkPointsByRectifyImage(scene.left, scene.right, false, markers, 0, 0, nullptr));
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_LT(cv::norm(cv::Vec3d(markers[0].x, markers[0].y, markers[0].z) - engineFrame(disc.centre)), 0.2);
}

TEST(MarkerPointTest, TransformsAndListsPointsAndNormals)
{
    std::vector<AS::MarkerPoint> markers = {{1, 2, 3, 0, 0, 1, 1.0f, 3.0f}, {-4, 5, -6, 1, 0, 0, 1.0f, 3.0f}};
    // A half turn about y followed by a shift of 10 along y: (1, 2, 3) becomes (-1, 12, -3). The
    // shift sits in the last column, as for column vectors.
    DIZ::Matrix4x4 axes = DIZ::Matrix4x4::Identity();
    axes(0, 0) = -1;
    axes(2, 2) = -1;
    axes(1, 3) = 10;
    for (AS::MarkerPoint& m : markers) {
        m.transform(axes);
    }
    // The leftover point must be replaced, not appended to, hence the expected size of 2 below.
    std::vector<DIZ::Vector3> points{{9, 9, 9}};
    std::vector<DIZ::Vector3> normals;
    AS::MarkerPoint::GetPointList(markers, points);
    AS::MarkerPoint::GetNormalList(markers, normals);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(normals.size(), 2u);
    // Exact comparison works because small whole numbers have exact floating-point values.
    EXPECT_EQ(points[0].x, -1);
    EXPECT_EQ(points[0].y, 12);
    EXPECT_EQ(points[0].z, -3);
    EXPECT_EQ(points[1].x, 4);
    EXPECT_EQ(points[1].y, 15);
    EXPECT_EQ(points[1].z, 6);
    EXPECT_NEAR(normals[0].z, -1, 1e-6);
    EXPECT_NEAR(normals[1].x, -1, 1e-6);
    // The attributes are not geometry and must come through transform unchanged.
    EXPECT_EQ(markers[1].attribute0, 1.0f);
    EXPECT_EQ(markers[1].attribute1, 3.0f);
}

} // namespace
