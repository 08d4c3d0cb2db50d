/*
 * Draws a flat printed board, lit or under laser planes, as each camera of a rig would see it. The
 * constructor stores one ray per pixel corner; a render call turns the board pose into a
 * homography from image to board plane, sends the corner rows through it and looks up the print
 * where they land. Rendering then splits in two: a noise-free float stage (renderCoverage,
 * renderLaserLevel), blurred at its end, and a compose stage that adds seeded noise and rounds to
 * bytes. A compose call needs the result of the matching first stage for the same camera. Render
 * calls read the shared state without changing it and keep their working rows local to each block
 * of rows.
 */
#include "CalibBoardRender.h"

#include "SimRandom.h"

#include "CalibrationQR.h"

#include "ParallelFor.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sim {

namespace {

// 3 x 3 matrix helpers (row-major).
struct Mat3
{
    double m[9] = {};
    double operator()(int r, int c) const { return m[3 * r + c]; }
};

// Inverse as the transposed cofactor matrix over the determinant. On false, out is left as it was,
// so callers must check the result before using it.
bool invert(const Mat3& a, Mat3& out)
{
    const double* m = a.m;
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // Written as a negated comparison so that a NaN determinant counts as singular too. The limit
    // catches only a determinant that is practically zero; a badly conditioned matrix still gets
    // inverted.
    if (!(std::abs(det) > 1e-300)) {
        return false;
    }
    const double k = 1.0 / det;
    out.m[0] = c00 * k;
    out.m[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    out.m[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    out.m[3] = c01 * k;
    out.m[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    out.m[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    out.m[6] = c02 * k;
    out.m[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    out.m[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    return true;
}

// Board-plane coordinates of the pixel corners of one corner row.
struct CornerRow
{
    std::vector<double> x;
    std::vector<double> y;
    // 1 where the corner's ray meets the board plane in front of the camera. Where it is 0, x and
    // y hold leftovers from an earlier row and must not be read.
    std::vector<unsigned char> valid;

    void resize(int n)
    {
        x.resize(std::size_t(n));
        y.resize(std::size_t(n));
        valid.resize(std::size_t(n));
    }
};

// Reflectance lookup in face pixel coordinates (pixel (u, v) centred at
// (u, v)), bilinear; -1 off the face.
class FaceSampler
{
public:
    // Printed millimetres are divided by printScale to get back to the nominal face, then scaled
    // to pixels: 16 pixels per mm at scale 1.003 gives about 15.95 pixels per printed mm. The -0.5
    // puts pixel centres on whole numbers: with originX -20 and 16 pixels per mm, x = 0 lands at
    // 319.5, the border between pixels 319 and 320.
    explicit FaceSampler(const CalibBoard& board)
        : m_pixels(board.face.pixels.data()),
          m_width(board.face.width),
          m_height(board.face.height),
          m_scale(board.printScale > 0.0 ? board.face.pixelsPerMm / board.printScale : 0.0),
          m_offsetU(-board.face.originX * board.face.pixelsPerMm - 0.5),
          m_offsetV(-board.face.originY * board.face.pixelsPerMm - 0.5)
    {
        if (board.face.pixels.size() != std::size_t(m_width) * std::size_t(std::max(0, m_height)) ||
            !(m_scale > 0.0)) {
            m_width = m_height = 0;
        }
    }

    // Face pixel coordinates of printed board coordinates.
    double u(double x) const { return x * m_scale + m_offsetU; }
    double v(double y) const { return y * m_scale + m_offsetV; }

    float at(double fu, double fv) const
    {
        // The face reaches half a pixel past the outer pixel centres, so a width of 100 covers
        // -0.5 to 99.5. The negated test also sends NaN coordinates to -1.
        if (!(fu >= -0.5 && fv >= -0.5 && fu <= m_width - 0.5 && fv <= m_height - 0.5)) {
            return -1.0f;
        }
        // Edge pixels repeat outward by half a pixel.
        const double cu = std::min(std::max(fu, 0.0), double(m_width - 1));
        const double cv = std::min(std::max(fv, 0.0), double(m_height - 1));
        // The left pixel stops at width - 2 so that its right neighbour exists. With width 100, fu
        // = 99.3 is clamped to 99, giving u0 = 98 and tu = 1, which is exactly pixel 99. A face
        // one pixel wide uses column 0 for both.
        const int u0 = std::min(int(cu), m_width - 2 < 0 ? 0 : m_width - 2);
        const int v0 = std::min(int(cv), m_height - 2 < 0 ? 0 : m_height - 2);
        const int u1 = std::min(u0 + 1, m_width - 1);
        const int v1 = std::min(v0 + 1, m_height - 1);
        const float tu = float(cu - u0);
        const float tv = float(cv - v0);
        const std::size_t w = std::size_t(m_width);
        const std::uint8_t* r0 = m_pixels + std::size_t(v0) * w;
        const std::uint8_t* r1 = m_pixels + std::size_t(v1) * w;
        // Interpolating by differences returns exactly the pixel value when all four neighbours
        // are equal, whatever tu and tv are. The plain-area test in renderCoverage compares floats
        // with == and depends on this; a weighted sum of four products could differ in the last
        // bit.
        const float top = float(r0[u0]) + float(int(r0[u1]) - int(r0[u0])) * tu;
        const float bottom = float(r1[u0]) + float(int(r1[u1]) - int(r1[u0])) * tu;
        return (top + (bottom - top) * tv) * (1.0f / 255.0f);
    }

private:
    // Borrowed from the board, not owned: the board must outlive the sampler and its face must not
    // be resized meanwhile.
    const std::uint8_t* m_pixels;
    int m_width;
    int m_height;
    double m_scale;
    double m_offsetU;
    double m_offsetV;
};

} // namespace

// Sets up a lookup for this one call, which copies no pixels. Loops over many points do better to
// keep one FaceSampler, as the renderers do.
float CalibBoard::sample(double x, double y) const
{
    const FaceSampler sampler(*this);
    return sampler.at(sampler.u(x), sampler.v(y));
}

// Keeps the order of nominalBoardPoints, so an index here means the same point as there; only the
// print scale is applied.
std::vector<DIZ::Vector3> CalibBoard::printedPoints() const
{
    std::vector<DIZ::Vector3> out;
    for (const auto& p : KX::Calibration::nominalBoardPoints(description)) {
        out.push_back(printed({std::get<0>(p), std::get<1>(p), std::get<2>(p)}));
    }
    return out;
}

KX::Calibration::BoardFace chequerBoardFace(const KX::Calibration::BoardDescription& description,
                                            double pixelsPerMm)
{
    KX::Calibration::BoardFace face;
    const double l = description.squareLength;
    // Squares from (-l, -l) (point id 0 is the first inner corner), one
    // square of white margin around them.
    face.pixelsPerMm = pixelsPerMm;
    face.originX = -2.0 * l;
    face.originY = -2.0 * l;
    // Two extra squares make room for the margin on both sides: 5 squares of 10 mm at 2 pixels per
    // mm give (5 + 2) * 10 * 2 = 140 pixels. Rounding to whole pixels can move the far edge by up
    // to half a pixel; the origin stays exact.
    face.width = int(std::lround((description.squaresX + 2) * l * pixelsPerMm));
    face.height = int(std::lround((description.squaresY + 2) * l * pixelsPerMm));
    // Everything starts white and the loops write only the black squares, so the margin and the
    // white squares need no code of their own.
    face.pixels.assign(std::size_t(face.width) * std::size_t(face.height), 255);
    for (int v = 0; v < face.height; ++v) {
        const double y = face.originY + (v + 0.5) / pixelsPerMm;
        // The grid starts one square before the origin, hence the + 1. floor matters for negative
        // values: y = -0.5 l gives -1 and so row 0, where a plain cast would give 0 and so row 1.
        const int row = int(std::floor(y / l)) + 1;
        if (row < 0 || row >= description.squaresY) {
            continue;
        }
        std::uint8_t* line = face.pixels.data() + std::size_t(v) * std::size_t(face.width);
        for (int u = 0; u < face.width; ++u) {
            const double x = face.originX + (u + 0.5) / pixelsPerMm;
            const int col = int(std::floor(x / l)) + 1;
            if (col >= 0 && col < description.squaresX && (row + col) % 2 == 0) {
                line[u] = 0;
            }
        }
    }
    return face;
}

// The face is drawn at nominal size; printScale is only stored here and takes effect when points
// are scaled or the face is sampled. The scale is not checked against what qrText says, so the
// caller has to keep the two in step.
std::shared_ptr<const CalibBoard> makeCalibBoard(const KX::Calibration::BoardDescription& description,
                                                 double printScale, const std::string& qrText, double pixelsPerMm)
{
    auto board = std::make_shared<CalibBoard>();
    board->description = description;
    board->printScale = printScale;
    board->face = KX::Calibration::renderBoardFace(description, pixelsPerMm, qrText);
    return board;
}

std::string simBoardQrText(const KX::Calibration::BoardDescription& description, double printScale)
{
    const wdalgo::calibrationqr::CalibrationQR qr(description.squaresX, description.squaresY,
                                                  float(description.squareLength));
    return qr.EncodeText(printScale, printScale, "NL01261201000001");
}

// The same constant goes into the geometry and into the QR text. If only one were changed, the
// code on the board would state a scale the rendered board does not have.
std::shared_ptr<const CalibBoard> makeSimBoard(const KX::Calibration::BoardDescription& description,
                                               double pixelsPerMm)
{
    return makeCalibBoard(description, kSimBoardPrintScale, simBoardQrText(description, kSimBoardPrintScale),
                          pixelsPerMm);
}

// Filled once by the CalibRenderer constructor and only read afterwards, which is what lets
// several threads render from one object.
struct CalibRenderer::Impl
{
    CameraRig rig;
    std::shared_ptr<const CalibBoard> board;
    DIZ::Matrix4x4 leftTo[3];
    // Point into rig above, not into the caller's rig, so copying or moving an Impl would leave
    // them aimed at the old object.
    const CameraIntrinsics* cams[3] = {};
    // Normalised image coordinates (x, y interleaved) of the pixel corners,
    // (width + 1) x (height + 1), corner (i, j) at pixel position
    // (i - 0.5, j - 0.5).
    std::vector<float> corners[3];

    // Board coordinates of corner row j of camera c seen from camera pose
    // boardToCam (Hinv: normalised image -> board plane).
    void cornerRow(int c, const Mat3& hinv, int j, CornerRow& row) const
    {
        const int n = cams[c]->width + 1;
        row.resize(n);
        const float* src = corners[c].data() + std::size_t(j) * std::size_t(n) * 2;
        for (int i = 0; i < n; ++i) {
            const double x = src[2 * i];
            const double y = src[2 * i + 1];
            const double bx = hinv.m[0] * x + hinv.m[1] * y + hinv.m[2];
            const double by = hinv.m[3] * x + hinv.m[4] * y + hinv.m[5];
            const double bw = hinv.m[6] * x + hinv.m[7] * y + hinv.m[8];
            // The homography maps (X, Y, 1) to depth * (x, y, 1), so its inverse applied to (x, y,
            // 1) yields bw = 1 / depth. A positive value means the ray hits the plane in front of
            // the camera; zero is a ray parallel to the plane and a negative value a hit behind
            // it.
            if (bw > 0.0) {
                row.x[std::size_t(i)] = bx / bw;
                row.y[std::size_t(i)] = by / bw;
                row.valid[std::size_t(i)] = 1;
            } else {
                row.valid[std::size_t(i)] = 0;
            }
        }
    }

    // The normalised-image -> board-plane homography of a camera; false
    // when the camera does not see the face (behind it or edge-on).
    bool planeMap(int c, const DIZ::Matrix4x4& boardToLeft, Mat3& hinv) const
    {
        const DIZ::Matrix4x4 m = leftTo[c] * boardToLeft;
        // The camera centre in board coordinates must lie on the -z side.
        const DIZ::Vector3 centre = m.AffineInverse().GetTranslation();
        // Board z points away from a camera that sees the print, so such a camera sits at negative
        // z. Without this test the back of the board would show the print mirrored.
        if (!(centre.z < 0.0)) {
            return false;
        }
        // Points on the face have z = 0, so the third column of the pose drops out and the two
        // board axes plus the translation form the homography. It takes board (X, Y, 1) to a
        // camera point whose x / z and y / z are the normalised image coordinates.
        Mat3 h;
        for (int r = 0; r < 3; ++r) {
            h.m[3 * r + 0] = m(r, 0);
            h.m[3 * r + 1] = m(r, 1);
            h.m[3 * r + 2] = m(r, 3);
        }
        return invert(h, hinv);
    }

    // Brightness factor falling with the square of the distance from the image centre, each axis
    // scaled to 1 at the outer pixel. With amount 0.12 it is 1 at the centre, 0.94 in the middle
    // of an edge and 0.88 in a corner.
    double vignette(int c, int u, int v, double amount) const
    {
        const CameraIntrinsics& k = *cams[c];
        const double hx = 0.5 * (k.width - 1);
        const double hy = 0.5 * (k.height - 1);
        const double dx = (u - hx) / hx;
        const double dy = (v - hy) / hy;
        return 1.0 - amount * 0.5 * (dx * dx + dy * dy);
    }
};

CalibRenderer::CalibRenderer(const CameraRig& rig, std::shared_ptr<const CalibBoard> board)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    if (!board) {
        throw std::invalid_argument("CalibRenderer needs a board");
    }
    std::string why;
    if (!rig.isValid(&why)) {
        throw std::invalid_argument("CalibRenderer: " + why);
    }
    d.rig = rig;
    d.board = std::move(board);
    // The rig has to be copied before these addresses are taken. The order here and in leftTo must
    // follow the values of CalibCamera, because the other methods index both arrays with the enum
    // cast to int.
    d.cams[0] = &d.rig.leftRaw;
    d.cams[1] = &d.rig.rightRaw;
    d.cams[2] = &d.rig.colour;
    d.leftTo[0] = DIZ::Matrix4x4::Identity();
    d.leftTo[1] = calibLeftToRight(d.rig);
    d.leftTo[2] = calibLeftToColour(d.rig);
    for (int c = 0; c < 3; ++c) {
        const CameraIntrinsics& k = *d.cams[c];
        const int n = k.width + 1;
        auto& map = d.corners[c];
        map.resize(std::size_t(n) * std::size_t(k.height + 1) * 2);
        // Each block writes only its own rows of the table, which has its full size beforehand, so
        // no locking is needed.
        DIZ::ParallelFor(0, k.height + 1, [&](int first, int last) {
            for (int j = first; j < last; ++j) {
                float* dst = map.data() + std::size_t(j) * std::size_t(n) * 2;
                for (int i = 0; i < n; ++i) {
                    // Depth 1 makes x and y the normalised coordinates directly. The half-pixel
                    // shift puts corner 0 at -0.5 and the last one at width - 0.5, so neighbouring
                    // pixels share corners without gaps.
                    const DIZ::Vector3 p = k.unproject(i - 0.5, j - 0.5, 1.0);
                    dst[2 * i] = float(p.x);
                    dst[2 * i + 1] = float(p.y);
                }
            }
        }, 8);
    }
}

CalibRenderer::~CalibRenderer() = default;

const CameraRig& CalibRenderer::rig() const
{
    return m_impl->rig;
}

const CalibBoard& CalibRenderer::board() const
{
    return *m_impl->board;
}

const CameraIntrinsics& CalibRenderer::intrinsics(CalibCamera camera) const
{
    return *m_impl->cams[int(camera)];
}

DIZ::Matrix4x4 CalibRenderer::leftToCamera(CalibCamera camera) const
{
    return m_impl->leftTo[int(camera)];
}

// Works in the opposite direction to the renderers: the point goes through the pose and the lens
// model directly, without the corner table. planeMap is not asked, so which side of the board
// faces the camera plays no part here.
bool CalibRenderer::project(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const DIZ::Vector3& boardPoint,
                            double& u, double& v) const
{
    const int c = int(camera);
    const DIZ::Vector3 p = (m_impl->leftTo[c] * boardToLeft).TransformPoint(boardPoint);
    return m_impl->cams[c]->project(p, u, v);
}

void CalibRenderer::renderCoverage(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft,
                                   const BoardImageSettings& settings, Coverage& out, int threads) const
{
    const Impl& d = *m_impl;
    const int c = int(camera);
    const CameraIntrinsics& k = *d.cams[c];
    const int w = k.width;
    const int h = k.height;
    out.width = w;
    out.height = h;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    // Both planes are cleared before the visibility test, so a board the camera cannot see leaves
    // a valid, empty coverage that compose turns into plain background.
    out.onBoard.assign(count, 0.0f);
    out.reflectance.assign(count, 0.0f);
    Mat3 hinv;
    if (!d.planeMap(c, boardToLeft, hinv)) {
        return;
    }
    // Held to 1 to 8, so a pixel costs at most 64 samples and the division below cannot be by
    // zero.
    const int s = std::clamp(settings.supersampling, 1, 8);
    const float inv = 1.0f / float(s * s);
    const FaceSampler face(*d.board);
    DIZ::ParallelFor(0, h, [&](int first, int last) {
        CornerRow top;
        CornerRow bottom;
        std::vector<float> topValue;
        std::vector<float> bottomValue;
        // Face pixel coordinates and reflectance at the corners of a row.
        auto faceRow = [&](int j, CornerRow& row, std::vector<float>& value) {
            d.cornerRow(c, hinv, j, row);
            value.resize(row.x.size());
            for (std::size_t i = 0; i < row.x.size(); ++i) {
                if (row.valid[i]) {
                    // Overwrites board millimetres with face pixel coordinates. The mapping is
                    // linear, so the interpolation between corners below gives the same points as
                    // it would in millimetres, without converting each sample.
                    row.x[i] = face.u(row.x[i]);
                    row.y[i] = face.v(row.y[i]);
                    value[i] = face.at(row.x[i], row.y[i]);
                }
            }
        };
        // Each block computes its own first corner row, since the row above belongs to another
        // block and perhaps to another thread.
        faceRow(first, top, topValue);
        for (int v = first; v < last; ++v) {
            faceRow(v + 1, bottom, bottomValue);
            float* on = out.onBoard.data() + std::size_t(v) * std::size_t(w);
            float* refl = out.reflectance.data() + std::size_t(v) * std::size_t(w);
            for (int u = 0; u < w; ++u) {
                const std::size_t i0 = std::size_t(u);
                const std::size_t i1 = i0 + 1;
                // One corner without a hit is enough to leave the pixel off the board, as there is
                // no full quadrilateral to sample.
                if (!(top.valid[i0] && top.valid[i1] && bottom.valid[i0] && bottom.valid[i1])) {
                    continue;
                }
                const double x00 = top.x[i0], y00 = top.y[i0];
                const double x10 = top.x[i1], y10 = top.y[i1];
                const double x01 = bottom.x[i0], y01 = bottom.y[i0];
                const double x11 = bottom.x[i1], y11 = bottom.y[i1];
                // A pixel whose corners and centre see the same value lies
                // in a plain area (the print's details are many pixels
                // wide): no need to supersample it.
                const float a00 = topValue[i0];
                if (a00 == topValue[i1] && a00 == bottomValue[i0] && a00 == bottomValue[i1] &&
                    a00 == face.at(0.25 * (x00 + x10 + x01 + x11), 0.25 * (y00 + y10 + y01 + y11))) {
                    // Five equal values of -1 also get here: the pixel lies wholly off the face
                    // and keeps its zeros.
                    if (a00 >= 0.0f) {
                        on[u] = 1.0f;
                        refl[u] = a00;
                    }
                    continue;
                }
                int hits = 0;
                float sum = 0.0f;
                // Samples sit at the centres of an s x s grid, for s = 3 at 1/6, 1/2 and 5/6 of
                // the pixel. They are interpolated between the four corners, so lens distortion
                // and perspective count as linear within one pixel.
                for (int sy = 0; sy < s; ++sy) {
                    const double fy = (sy + 0.5) / s;
                    // Left and right ends of the sub-row.
                    const double lx = x00 + (x01 - x00) * fy;
                    const double ly = y00 + (y01 - y00) * fy;
                    const double rx = x10 + (x11 - x10) * fy;
                    const double ry = y10 + (y11 - y10) * fy;
                    for (int sx = 0; sx < s; ++sx) {
                        const double fx = (sx + 0.5) / s;
                        const float a = face.at(lx + (rx - lx) * fx, ly + (ry - ly) * fx);
                        if (a >= 0.0f) {
                            ++hits;
                            sum += a;
                        }
                    }
                }
                // Both are divided by all samples, not by the hits, so the reflectance is already
                // weighted by coverage, as compose expects. With s = 3 and 6 hits of 0.9, on is
                // 0.667 and refl is 5.4 / 9 = 0.6.
                on[u] = float(hits) * inv;
                refl[u] = sum * inv;
            }
            // The lower corner row becomes the upper one of the next pixel row, so its homography
            // and lookups are not done twice. The old upper row is overwritten in the next pass.
            std::swap(top, bottom);
            std::swap(topValue, bottomValue);
        }
    }, 16, threads);
    // compose mixes its levels linearly from these two planes, so blurring both with the same
    // kernel equals blurring the mixed image before vignetting and noise.
    if (settings.blurSigma > 0.0) {
        for (auto* plane : {&out.onBoard, &out.reflectance}) {
            // The Mat is a view of the vector's memory, so the blur writes straight back into the
            // plane. The zero kernel size lets OpenCV derive it from sigma.
            cv::Mat m(h, w, CV_32F, plane->data());
            cv::GaussianBlur(m, m, cv::Size(0, 0), settings.blurSigma, settings.blurSigma, cv::BORDER_REFLECT);
        }
    }
}

// The image size comes from the coverage but the vignetting from the camera's intrinsics, so the
// coverage must have been rendered for this same camera. The coverage is not changed and can be
// composed again with another seed.
void CalibRenderer::compose(CalibCamera camera, const Coverage& coverage, const BoardImageSettings& settings,
                            std::uint64_t seed, GreyImage& out, int threads) const
{
    const Impl& d = *m_impl;
    const int c = int(camera);
    const int w = coverage.width;
    const int h = coverage.height;
    const int channels = camera == CalibCamera::Colour ? 3 : 1;
    out.resize(w, h, channels);
    double black[3];
    double white[3];
    double background[3];
    for (int ch = 0; ch < channels; ++ch) {
        black[ch] = channels == 3 ? settings.colourBlack[std::size_t(ch)] : settings.black;
        white[ch] = channels == 3 ? settings.colourWhite[std::size_t(ch)] : settings.white;
        background[ch] = channels == 3 ? settings.colourBackground[std::size_t(ch)] : settings.background;
    }
    // The camera number goes into the key so that the cameras get different noise from one seed.
    // composeLaser adds 17 instead of 1, which keeps the keys' inputs for lit and laser images
    // apart.
    const std::uint64_t key = rnd::frameKey(rnd::hash(seed, std::uint64_t(c) + 1));
    const float sigma = float(settings.noiseSigma);
    DIZ::ParallelFor(0, h, [&](int first, int last) {
        for (int v = first; v < last; ++v) {
            std::uint8_t* dst = out.row(v);
            const std::size_t rowStart = std::size_t(v) * std::size_t(w);
            for (int u = 0; u < w; ++u) {
                const std::size_t i = rowStart + std::size_t(u);
                const double on = coverage.onBoard[i];
                const double refl = coverage.reflectance[i];
                const double vig = d.vignette(c, u, v, settings.vignetting);
                for (int ch = 0; ch < channels; ++ch) {
                    // The reflectance is already weighted by coverage, so it is not multiplied by
                    // on again. With on = 0.667, refl = 0.6 and the default infrared levels this
                    // gives 10 * 0.333 + 28 * 0.667 + 177 * 0.6 = 128.2 before vignetting.
                    const double level =
                        (background[ch] * (1.0 - on) + black[ch] * on + (white[ch] - black[ch]) * refl) * vig;
                    // Drawn from the key, pixel index and channel, not from a running generator,
                    // so the result does not depend on how rows are split among threads.
                    const float noise =
                        sigma > 0.0f ? sigma * rnd::gaussian(rnd::pixel(key, i, std::uint64_t(ch))) : 0.0f;
                    // Clamping comes before the cast because converting a double outside the range
                    // of a byte is undefined; noise can push dark pixels below 0.
                    const double value = std::round(level + double(noise));
                    dst[std::size_t(u) * std::size_t(channels) + std::size_t(ch)] =
                        std::uint8_t(std::clamp(value, 0.0, 255.0));
                }
            }
        }
    }, 32, threads);
}

void CalibRenderer::renderBoard(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft,
                                const BoardImageSettings& settings, std::uint64_t seed, GreyImage& out,
                                int threads) const
{
    Coverage coverage;
    renderCoverage(camera, boardToLeft, settings, coverage, threads);
    // threads is passed on explicitly because compose would otherwise stay on the calling thread.
    compose(camera, coverage, settings, seed, out, threads);
}

void CalibRenderer::renderLaser(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft,
                                const std::vector<LaserPlane>& planes, const LaserImageSettings& settings,
                                std::uint64_t seed, GreyImage& out, int threads) const
{
    LaserLevel level;
    renderLaserLevel(camera, boardToLeft, planes, settings, level, threads);
    // Takes no thread count: the noise pass runs on the calling thread, and threads affects only
    // the level stage.
    composeLaser(camera, level, settings, seed, out);
}

void CalibRenderer::renderLaserLevel(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft,
                                     const std::vector<LaserPlane>& planes, const LaserImageSettings& settings,
                                     LaserLevel& out, int threads) const
{
    const Impl& d = *m_impl;
    const int c = int(camera);
    const CameraIntrinsics& k = *d.cams[c];
    const int w = k.width;
    const int h = k.height;
    out.width = w;
    out.height = h;
    std::vector<float>& level = out.level;
    // The colour camera and a board that cannot be seen skip the block below and keep this even
    // background.
    level.assign(std::size_t(w) * std::size_t(h), float(settings.background));
    Mat3 hinv;
    if (camera != CalibCamera::Colour && d.planeMap(c, boardToLeft, hinv)) {
        const FaceSampler face(*d.board);
        const std::size_t np = planes.size();
        // Converts full width at half maximum to standard deviation, the factor being 2 * sqrt(2 *
        // ln 2). The default width of 1.5 pixels gives sigma of about 0.64.
        const double sigma = settings.stripeWidth / 2.354820045;
        // Square of four sigma, about 2.5 pixels at the default width. The profile there is
        // exp(-8), or 0.0003 of the peak, so cutting it off costs less than a tenth of a grey
        // level.
        const double reach2 = 16.0 * sigma * sigma;
        // Plane distance as a function of board coordinates (the board
        // point in left coordinates is boardToLeft (x, y, 0)): f = a x + b y + e.
        std::vector<double> fa(np), fb(np), fe(np);
        const DIZ::Vector3 o = boardToLeft.TransformPoint({0.0, 0.0, 0.0});
        // The axes are transformed as directions, without the translation, so fa and fb are the
        // change of plane distance per millimetre on the board. The translation enters once,
        // through fe at the board origin.
        const DIZ::Vector3 ex = boardToLeft.TransformVector({1.0, 0.0, 0.0});
        const DIZ::Vector3 ey = boardToLeft.TransformVector({0.0, 1.0, 0.0});
        for (std::size_t p = 0; p < np; ++p) {
            fa[p] = planes[p].normal.Dot(ex);
            fb[p] = planes[p].normal.Dot(ey);
            fe[p] = planes[p].distance(o);
        }
        DIZ::ParallelFor(0, h, [&](int first, int last) {
            CornerRow top;
            CornerRow bottom;
            // Corner rows stay in board millimetres here, unlike in renderCoverage, because the
            // plane distances need them; only the pixel centre is converted for the face lookup.
            d.cornerRow(c, hinv, first, top);
            for (int v = first; v < last; ++v) {
                d.cornerRow(c, hinv, v + 1, bottom);
                float* dst = level.data() + std::size_t(v) * std::size_t(w);
                for (int u = 0; u < w; ++u) {
                    const std::size_t i0 = std::size_t(u);
                    const std::size_t i1 = i0 + 1;
                    if (!(top.valid[i0] && top.valid[i1] && bottom.valid[i0] && bottom.valid[i1])) {
                        continue;
                    }
                    const double x00 = top.x[i0], y00 = top.y[i0];
                    const double x10 = top.x[i1], y10 = top.y[i1];
                    const double x01 = bottom.x[i0], y01 = bottom.y[i0];
                    const double x11 = bottom.x[i1], y11 = bottom.y[i1];
                    const double cx = 0.25 * (x00 + x10 + x01 + x11);
                    const double cy = 0.25 * (y00 + y10 + y01 + y11);
                    const float a = face.at(face.u(cx), face.v(cy));
                    // The centre alone decides whether a pixel is on the board. Off the face it
                    // keeps the background and gets no stripe.
                    if (a < 0.0f) {
                        continue;
                    }
                    // Board displacement per pixel step along u and v.
                    const double dxu = 0.5 * ((x10 + x11) - (x00 + x01));
                    const double dyu = 0.5 * ((y10 + y11) - (y00 + y01));
                    const double dxv = 0.5 * ((x01 + x11) - (x00 + x10));
                    const double dyv = 0.5 * ((y01 + y11) - (y00 + y10));
                    double value = settings.black + (settings.white - settings.black) * a;
                    // Runs from printContrast times the peak on black to the full peak on white:
                    // 182.75 to 215 with the defaults.
                    const double gain =
                        settings.stripePeak * (settings.printContrast + (1.0 - settings.printContrast) * a);
                    for (std::size_t p = 0; p < np; ++p) {
                        // f is the plane distance at the pixel centre and (gu, gv) its change per
                        // pixel step, so |f| / |g| is the distance to the line in pixels. For f =
                        // 0.2 mm and g = 0.1 mm per pixel that is 2 pixels, where a 215 stripe of
                        // default width adds about 1.6 grey levels.
                        const double f = fa[p] * cx + fb[p] * cy + fe[p];
                        const double gu = fa[p] * dxu + fb[p] * dyu;
                        const double gv = fa[p] * dxv + fb[p] * dyv;
                        const double g2 = gu * gu + gv * gv;
                        // Within reach pixels of the line: f^2 < reach^2 g^2.
                        if (!(g2 > 0.0) || f * f >= reach2 * g2) {
                            continue;
                        }
                        const double dist2 = f * f / g2;
                        // Stripes add up, so values may pass 255 where lines cross. They stay
                        // unclamped until composeLaser, so the blur spreads the full brightness.
                        value += gain * std::exp(-0.5 * dist2 / (sigma * sigma));
                    }
                    dst[u] = float(value);
                }
                std::swap(top, bottom);
            }
        }, 16, threads);
    }
    if (settings.blurSigma > 0.0) {
        cv::Mat m(h, w, CV_32F, level.data());
        cv::GaussianBlur(m, m, cv::Size(0, 0), settings.blurSigma, settings.blurSigma, cv::BORDER_REFLECT);
    }
}

// Writes one channel whichever camera is given; camera only selects the noise. The level is not
// changed, so calls with different seeds give independent noisy copies of the same view.
void CalibRenderer::composeLaser(CalibCamera camera, const LaserLevel& laser, const LaserImageSettings& settings,
                                 std::uint64_t seed, GreyImage& out) const
{
    const int c = int(camera);
    const int w = laser.width;
    const int h = laser.height;
    const std::vector<float>& level = laser.level;
    out.resize(w, h, 1);
    const std::uint64_t key = rnd::frameKey(rnd::hash(seed, std::uint64_t(c) + 17));
    const float noiseSigma = float(settings.noiseSigma);
    for (int v = 0; v < h; ++v) {
        std::uint8_t* dst = out.row(v);
        const std::size_t rowStart = std::size_t(v) * std::size_t(w);
        for (int u = 0; u < w; ++u) {
            const std::size_t i = rowStart + std::size_t(u);
            const float noise = noiseSigma > 0.0f ? noiseSigma * rnd::gaussian(rnd::pixel(key, i, 0)) : 0.0f;
            dst[u] = std::uint8_t(std::clamp(std::round(double(level[i]) + double(noise)), 0.0, 255.0));
        }
    }
}

} // namespace sim
