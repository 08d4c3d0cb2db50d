/*
 * Draws a handful of small icons and one band of light in code and returns them as BGRA images
 * with transparency. Each picture starts from an empty AlphaCanvas, lays shapes over it from back
 * to front through fill() or over(), and ends with bgra(), which turns the premultiplied floats
 * into ordinary 8-bit pixels. Shape coordinates are pixels of the finished picture, and the factor
 * k given to a drawing callback takes them to the enlarged mask. Nothing is shared between
 * pictures, so they can be drawn in any order.
 */
#include "PicturePainter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace calibmedia {

namespace {

// Shapes are drawn as coverage masks at eight times the size and reduced,
// then laid over the picture, which is kept premultiplied in floats.
constexpr int kOver = 8;

class AlphaCanvas
{
public:
    // cv::Mat takes rows before columns, hence height before width. Zero alpha makes the empty
    // canvas fully transparent.
    AlphaCanvas(int width, int height) : m_colour(height, width, CV_32FC3, cv::Scalar::all(0)),
                                         m_alpha(height, width, CV_32FC1, cv::Scalar(0)) {}

    // Draw receives a mask kOver times the size and the factor kOver; it
    // paints coverage 255 where the shape is.
    void fill(const std::function<void(cv::Mat&, double)>& draw, const cv::Scalar& bgr, double opacity = 1.0)
    {
        cv::Mat big(m_alpha.rows * kOver, m_alpha.cols * kOver, CV_8UC1, cv::Scalar(0));
        draw(big, kOver);
        cv::Mat coverage;
        // INTER_AREA averages blocks of 8 x 8 mask pixels, and this is what smooths the edges: a
        // block half painted gives about 128, which the next line turns into an opacity of about
        // 0.5.
        cv::resize(big, coverage, m_alpha.size(), 0, 0, cv::INTER_AREA);
        coverage.convertTo(coverage, CV_32F, opacity / 255.0);
        over(coverage, bgr);
    }

    // Lays a colour over the picture with the given per-pixel opacity.
    void over(const cv::Mat& opacity, const cv::Scalar& bgr)
    {
        for (int y = 0; y < m_alpha.rows; ++y) {
            const float* a = opacity.ptr<float>(y);
            float* da = m_alpha.ptr<float>(y);
            cv::Vec3f* dc = m_colour.ptr<cv::Vec3f>(y);
            for (int x = 0; x < m_alpha.cols; ++x) {
                const float k = a[x];
                // Colour and alpha follow the same rule because the stored colour already carries
                // its alpha. White at 0.9 over black at 0.45 gives colour 229.5 and alpha 0.9 +
                // 0.45 * 0.1 = 0.945.
                for (int ch = 0; ch < 3; ++ch) {
                    dc[x][ch] = static_cast<float>(bgr[ch]) * k + dc[x][ch] * (1.0f - k);
                }
                da[x] = k + da[x] * (1.0f - k);
            }
        }
    }

    cv::Mat bgra() const
    {
        cv::Mat out(m_alpha.size(), CV_8UC4);
        for (int y = 0; y < m_alpha.rows; ++y) {
            const float* a = m_alpha.ptr<float>(y);
            const cv::Vec3f* c = m_colour.ptr<cv::Vec3f>(y);
            cv::Vec4b* o = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < m_alpha.cols; ++x) {
                const float alpha = std::clamp(a[x], 0.0f, 1.0f);
                for (int ch = 0; ch < 3; ++ch) {
                    // Dividing by alpha undoes the premultiplying, so white at opacity 0.55 is
                    // stored as 140.25 but comes out as 255 again. The threshold avoids dividing
                    // by zero where nothing was drawn.
                    const float straight = alpha > 1e-4f ? c[x][ch] / alpha : 0.0f;
                    o[x][ch] = cv::saturate_cast<uchar>(straight);
                }
                o[x][3] = cv::saturate_cast<uchar>(alpha * 255.0f);
            }
        }
        return out;
    }

private:
    cv::Mat m_colour; // premultiplied, 0-255
    cv::Mat m_alpha;  // 0-1
};

// Fractional bits of the coordinates given to OpenCV; the factor 16 in at(), disc() and ring() is
// 2 to this power and must change with it.
constexpr int kShift = 4;

cv::Point at(double x, double y, double k)
{
    return cv::Point(cvRound(x * k * 16.0), cvRound(y * k * 16.0));
}

// Line thickness has no fractional bits in OpenCV, so it is rounded to whole mask pixels: 1.7 at
// factor 8 becomes 14. The minimum of 1 keeps thin lines visible.
int px(double w, double k)
{
    return std::max(1, cvRound(w * k));
}

// Colours (BGR).
const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kLight(230, 230, 230);
const cv::Scalar kGreen(0, 201, 115);

void disc(AlphaCanvas& c, double cx, double cy, double r, const cv::Scalar& colour, double opacity = 1.0)
{
    c.fill([&](cv::Mat& m, double k) { cv::circle(m, at(cx, cy, k), cvRound(r * k * 16.0), 255, cv::FILLED, cv::LINE_8, kShift); },
           colour, opacity);
}

// The line straddles r, half its width on either side.
void ring(AlphaCanvas& c, double cx, double cy, double r, double width, const cv::Scalar& colour,
          double opacity = 1.0)
{
    c.fill([&](cv::Mat& m, double k) {
        cv::circle(m, at(cx, cy, k), cvRound(r * k * 16.0), 255, px(width, k), cv::LINE_8, kShift);
    }, colour, opacity);
}

// A polyline with round ends and joins.
void stroke(AlphaCanvas& c, const std::vector<cv::Point2d>& pts, double width, const cv::Scalar& colour,
            double opacity = 1.0)
{
    // The segments share one mask, so where they overlap at a join a translucent stroke does not
    // become denser. Fewer than two points draw nothing.
    c.fill([&](cv::Mat& m, double k) {
        for (std::size_t i = 1; i < pts.size(); ++i) {
            cv::line(m, at(pts[i - 1].x, pts[i - 1].y, k), at(pts[i].x, pts[i].y, k), 255, px(width, k), cv::LINE_8,
                     kShift);
        }
    }, colour, opacity);
}

// The tick is laid out on a 20-unit square and scaled by s; width is not scaled and stays in
// output pixels.
cv::Mat check(double size, double width, const cv::Scalar& colour, double opacity)
{
    AlphaCanvas c(cvRound(size), cvRound(size));
    const double s = size / 20.0;
    stroke(c, {{4.6 * s, 10.6 * s}, {8.4 * s, 14.2 * s}, {15.4 * s, 6.2 * s}}, width, colour, opacity);
    return c.bgra();
}

} // namespace

cv::Mat PicturePainter::info()
{
    AlphaCanvas c(24, 24);
    ring(c, 12, 12, 9.6, 1.7, kLight);
    disc(c, 12, 7.6, 1.35, kLight);
    stroke(c, {{12, 11.0}, {12, 16.6}}, 2.2, kLight);
    return c.bgra();
}

cv::Mat PicturePainter::resultOk()
{
    AlphaCanvas c(96, 96);
    disc(c, 48, 48, 45, kGreen);
    stroke(c, {{27, 50}, {41.5, 63.5}, {69, 34}}, 7.5, kWhite);
    return c.bgra();
}

cv::Mat PicturePainter::scanLight()
{
    // A band of light: a bright core line with a red-orange glow that fades
    // out towards the top and bottom rows.
    const int w = 512, h = 64;
    AlphaCanvas c(w, h);
    cv::Mat glow(h, w, CV_32FC1), core(h, w, CV_32FC1);
    for (int y = 0; y < h; ++y) {
        const double d = std::abs((y + 0.5) - h / 2.0) / (h / 2.0); // 0 in the middle, 1 at the edges
        const double fade = 1.0 - d * d;
        // The fade factor pulls the glow down to almost nothing at the outermost rows, where d is
        // 0.984 and fade about 0.03, so the band ends without a visible edge.
        glow.row(y).setTo(0.85 * std::exp(-(d / 0.42) * (d / 0.42)) * fade);
        core.row(y).setTo(0.9 * std::exp(-(d / 0.07) * (d / 0.07)));
    }
    // The opacities are ready per pixel, so they go straight to over() without a mask. The core
    // comes second to lie on top of the glow.
    c.over(glow, cv::Scalar(40, 70, 255));
    c.over(core, cv::Scalar(150, 190, 255));
    return c.bgra();
}

cv::Mat PicturePainter::cameraNext()
{
    AlphaCanvas c(24, 24);
    stroke(c, {{4.5, 12}, {19, 12}}, 2.0, kLight);
    stroke(c, {{13, 6.5}, {19, 12}, {13, 17.5}}, 2.0, kLight);
    return c.bgra();
}

cv::Mat PicturePainter::zoneOk()
{
    return check(20, 2.6, kWhite, 1.0);
}

cv::Mat PicturePainter::zoneOkOutside()
{
    return check(20, 2.6, kWhite, 0.55);
}

cv::Mat PicturePainter::stepOk()
{
    return check(20, 2.6, kWhite, 1.0);
}

cv::Mat PicturePainter::play()
{
    AlphaCanvas c(64, 64);
    disc(c, 32, 32, 30, cv::Scalar(0, 0, 0), 0.45);
    // A 2-pixel line at radius 29 reaches from 28 to 30 and so ends flush with the rim of the dark
    // disc.
    ring(c, 32, 32, 29, 2.0, kWhite, 0.9);
    c.fill([](cv::Mat& m, double k) {
        // The corners average to x = 32.3, which makes the triangle look centred although its box
        // is not.
        const std::vector<cv::Point> tri{at(25.5, 19.5, k), at(25.5, 44.5, k), at(46, 32, k)};
        cv::fillConvexPoly(m, tri, 255, cv::LINE_8, kShift);
    }, kWhite);
    return c.bgra();
}

std::vector<std::pair<std::string, cv::Mat>> PicturePainter::all()
{
    return {
        {"tip.png", info()},
        {"ok.png", resultOk()},
        {"img_scan_light.png", scanLight()},
        {"icon_camera_next.png", cameraNext()},
        {"highok.png", zoneOk()},
        {"inhighok.png", zoneOkOutside()},
        {"stepOk.png", stepOk()},
        {"calibVideoPlay.png", play()},
    };
}

} // namespace calibmedia
