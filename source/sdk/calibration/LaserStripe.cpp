/*
 * Turns the bright laser stripes of an 8-bit image into ordered lines of sub-pixel points.
 * traceStripes runs findStripePeaks on each row and links the peaks downwards into pieces, which
 * end wherever a stripe is interrupted too long. groupStripes then merges the pieces that fit one
 * straight line, and stripeXAtRow reads positions from a finished line, relying on its order by y.
 * The functions share no state: points pass by value or reference and the limits come in with
 * LaserCalibParam.
 */
#include "LaserStripe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace wdalgo {
namespace calib_laser {

namespace {

// Rows a stripe may skip (a dim spot, a peak lost in noise) and stay one.
constexpr int kStripeMaxRowGap = 4;
// Distance (px) within which the pieces of one line lie on a common line.
constexpr double kStripeJoinTolerance = 1.5;
// Rows two pieces of one line may overlap.
constexpr double kStripeJoinOverlap = 3.0;

// A stripe still being followed down the image. It is created together with its first point, so an
// active chain always has a points.back() to predict from.
struct StripeChain
{
    std::vector<StripePoint> points;
    double slope = 0.0; // dx per row
    int lastRow = 0;
};

// x = a + b y through the points, least squares.
struct StripeLineFit
{
    double a = 0.0;
    double b = 0.0;
};

// Fits x as a function of y because stripes run down the image: a vertical stripe is just b = 0,
// whereas y over x would have no finite slope. No points give a = b = 0.
StripeLineFit fitStripeLine(const std::vector<StripePoint>& points)
{
    StripeLineFit f;
    const double n = double(points.size());
    if (points.empty())
        return f;
    double my = 0.0, mx = 0.0;
    for (const StripePoint& p : points) {
        my += p.y;
        mx += p.x;
    }
    my /= n;
    mx /= n;
    double syy = 0.0, sxy = 0.0;
    for (const StripePoint& p : points) {
        syy += (p.y - my) * (p.y - my);
        sxy += (p.y - my) * (p.x - mx);
    }
    // A single point, or points all in one row, leave syy at zero; the line then runs vertically
    // through the mean x.
    f.b = syy > 0.0 ? sxy / syy : 0.0;
    f.a = mx - f.b * my;
    return f;
}

} // namespace

std::vector<double> findStripePeaks(const std::uint8_t* row, int width, const LaserCalibParam& param)
{
    std::vector<double> peaks;
    if (!row || width < 3)
        return peaks;
    // [1 2 1] / 4 along the row: steadies the peak test and the sub-pixel
    // fit against noise without moving a symmetric peak.
    std::vector<float> s(std::size_t(width), 0.0f);
    s[0] = row[0];
    s[std::size_t(width - 1)] = row[width - 1];
    for (int i = 1; i + 1 < width; ++i)
        s[std::size_t(i)] = 0.25f * (float(row[i - 1]) + 2.0f * float(row[i]) + float(row[i + 1]));

    const float threshold = float(param.peakThreshold);
    // Besides reaching the threshold, a peak must stand out from its surroundings by half of it,
    // so an evenly bright area yields no stripe.
    const float minContrast = 0.5f * threshold;
    const int window = std::max(1, int(std::ceil(param.maxStripeWidth)));
    int i = 1;
    while (i + 1 < width) {
        const float top = s[std::size_t(i)];
        // Only a rise into a bright enough pixel can start a peak; flat and falling stretches are
        // passed over.
        if (top < threshold || top <= s[std::size_t(i - 1)]) {
            ++i;
            continue;
        }
        int plateauEnd = i;
        while (plateauEnd + 1 < width && s[std::size_t(plateauEnd + 1)] == top)
            ++plateauEnd;
        // Equal values followed by a higher one are a shoulder on the way up, so the scan goes on
        // from the higher pixel.
        if (plateauEnd + 1 < width && s[std::size_t(plateauEnd + 1)] > top) {
            i = plateauEnd + 1;
            continue;
        }
        // The window reaches past the widest accepted stripe so that its minimum comes from the
        // surroundings. With maxStripeWidth 8 it extends 10 pixels beyond the top on both sides,
        // clipped to the row.
        const int lo = std::max(0, i - window - 2);
        const int hi = std::min(width - 1, plateauEnd + window + 2);
        float background = top;
        for (int j = lo; j <= hi; ++j)
            background = std::min(background, s[std::size_t(j)]);
        const float half = background + 0.5f * (top - background);
        int left = i;
        while (left > 0 && s[std::size_t(left - 1)] > half)
            --left;
        int right = plateauEnd;
        while (right + 1 < width && s[std::size_t(right + 1)] > half)
            ++right;
        // The scan resumes behind the half-height run whether the peak is kept or not, so ripples
        // within that run cannot produce a second centre.
        const int next = right + 1;
        // The smoothing widens a stripe by about a pixel.
        if (top - background < minContrast || float(right - left + 1) > param.maxStripeWidth + 1.0f) {
            i = next;
            continue;
        }

        bool found = false;
        double x = 0.0;
        // The logarithm of a Gaussian is a parabola, so three samples determine its vertex.
        // Heights of 25, 100 and 50 above the background give den = -2.08 and delta = 0.17, a
        // shift towards the brighter neighbour. A plateau, a neighbour at background level (which
        // has no logarithm) or a shift beyond one pixel falls through to the centre of gravity.
        if (param.gaussianPeak && plateauEnd == i) {
            const double a = double(s[std::size_t(i - 1)] - background);
            const double b = double(top - background);
            const double c = double(s[std::size_t(i + 1)] - background);
            if (a > 0.0 && b > 0.0 && c > 0.0) {
                const double la = std::log(a), lb = std::log(b), lc = std::log(c);
                const double den = la - 2.0 * lb + lc;
                if (den < 0.0) {
                    const double delta = 0.5 * (la - lc) / den;
                    if (std::abs(delta) <= 1.0) {
                        x = double(i) + delta;
                        found = true;
                    }
                }
            }
        }
        if (!found) {
            // Centre of gravity above the background, over the half-height
            // run and one pixel either side.
            double sw = 0.0, swx = 0.0;
            for (int j = std::max(0, left - 1); j <= std::min(width - 1, right + 1); ++j) {
                const double w = std::max(0.0, double(s[std::size_t(j)] - background));
                sw += w;
                swx += w * double(j);
            }
            if (sw > 0.0) {
                x = swx / sw;
                found = true;
            }
        }
        if (found)
            peaks.push_back(x);
        i = next;
    }
    return peaks;
}

std::vector<std::vector<StripePoint>> traceStripes(const std::uint8_t* image, int width, int height,
                                                   const LaserCalibParam& param)
{
    std::vector<std::vector<StripePoint>> done;
    if (!image || width < 3 || height < 1)
        return done;
    std::vector<StripeChain> active;
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs; // distance, peak, chain
    for (int y = 0; y < height; ++y) {
        const std::vector<double> peaks =
            findStripePeaks(image + std::size_t(y) * std::size_t(width), width, param);

        // Chains that ended: keep the long enough ones.
        for (std::size_t c = 0; c < active.size();) {
            // A chain last seen in row 10 can still take a peak in row 14 and is retired at row
            // 15. Retiring before the matching keeps the gap used below at 4 or less.
            if (y - active[c].lastRow > kStripeMaxRowGap) {
                if (active[c].points.size() >= 3)
                    done.push_back(std::move(active[c].points));
                active.erase(active.begin() + std::ptrdiff_t(c));
            } else {
                ++c;
            }
        }

        pairs.clear();
        for (std::size_t p = 0; p < peaks.size(); ++p) {
            for (std::size_t c = 0; c < active.size(); ++c) {
                const StripeChain& chain = active[c];
                const int gap = y - chain.lastRow;
                const StripePoint& last = chain.points.back();
                // The tolerance around this prediction grows with the gap: at a gap of 4 it is 3.5
                // pixels for a chain of three or more points and 7 for a younger one.
                const double predicted = last.x + chain.slope * gap;
                // A young chain has no slope yet: allow about one pixel per row.
                const double tolerance = chain.points.size() >= 3 ? 1.5 + 0.5 * gap : 1.0 + 1.5 * gap;
                const double d = std::abs(peaks[p] - predicted);
                if (d <= tolerance)
                    pairs.emplace_back(d, p, c);
            }
        }
        // Closest pairs are served first, and a peak or chain once used is skipped, so the
        // matching is one to one. Equal distances are settled by index, which keeps the result
        // repeatable.
        std::sort(pairs.begin(), pairs.end());
        std::vector<char> peakUsed(peaks.size(), 0), chainUsed(active.size(), 0);
        for (const auto& [d, p, c] : pairs) {
            (void)d;
            if (peakUsed[p] || chainUsed[c])
                continue;
            peakUsed[p] = chainUsed[c] = 1;
            StripeChain& chain = active[c];
            const StripePoint& last = chain.points.back();
            // Computed before the new point is appended, since push_back may invalidate last.
            // Later steps count only 0.3 in the slope, which damps the jitter of single peaks.
            const double step = (peaks[p] - last.x) / double(y - chain.lastRow);
            chain.slope = chain.points.size() >= 2 ? 0.7 * chain.slope + 0.3 * step : step;
            chain.points.push_back({peaks[p], double(y)});
            chain.lastRow = y;
        }
        // Unmatched peaks start new chains only now, because pairs and chainUsed refer to active
        // by index.
        for (std::size_t p = 0; p < peaks.size(); ++p) {
            if (peakUsed[p])
                continue;
            StripeChain chain;
            chain.points.push_back({peaks[p], double(y)});
            chain.lastRow = y;
            active.push_back(std::move(chain));
        }
    }
    // Stripes that reach the bottom of the image were never retired in the loop and are collected
    // here.
    for (StripeChain& chain : active) {
        if (chain.points.size() >= 3)
            done.push_back(std::move(chain.points));
    }
    return done;
}

std::vector<std::vector<StripePoint>> groupStripes(std::vector<std::vector<StripePoint>> pieces,
                                                   double referenceY, const LaserCalibParam& param)
{
    // Longest first, so each group starts from a piece whose fitted direction is well determined
    // before short fragments are compared with it.
    std::sort(pieces.begin(), pieces.end(),
              [](const std::vector<StripePoint>& a, const std::vector<StripePoint>& b) {
                  return a.size() > b.size();
              });
    struct Group
    {
        std::vector<StripePoint> points;
        std::vector<std::pair<double, double>> spans; // y ranges of its pieces
        StripeLineFit line;
    };
    std::vector<Group> groups;
    for (std::vector<StripePoint>& piece : pieces) {
        if (piece.empty())
            continue;
        double y0 = std::numeric_limits<double>::max(), y1 = std::numeric_limits<double>::lowest();
        for (const StripePoint& p : piece) {
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        Group* best = nullptr;
        double bestResidual = kStripeJoinTolerance;
        for (Group& g : groups) {
            bool overlaps = false;
            for (const auto& span : g.spans) {
                // The difference is negative for separate ranges. Ranges 0 to 100 and 98 to 150
                // overlap by 2 and may join; starting at 90 the overlap is 10, which marks two
                // stripes side by side.
                if (std::min(y1, span.second) - std::max(y0, span.first) > kStripeJoinOverlap)
                    overlaps = true;
            }
            if (overlaps)
                continue;
            double sum = 0.0;
            for (const StripePoint& p : piece)
                sum += std::abs(p.x - (g.line.a + g.line.b * p.y));
            // Mean distance along x from the group's current line. As bestResidual starts at the
            // join tolerance, a piece that fits no group within it founds its own.
            const double residual = sum / double(piece.size());
            if (residual <= bestResidual) {
                bestResidual = residual;
                best = &g;
            }
        }
        if (!best) {
            groups.emplace_back();
            best = &groups.back();
        }
        best->points.insert(best->points.end(), piece.begin(), piece.end());
        best->spans.emplace_back(y0, y1);
        // Refitting over all points lets a longer baseline steady the line for the pieces still to
        // come.
        best->line = fitStripeLine(best->points);
    }

    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (double(groups[g].points.size()) >= double(param.minStripeLength))
            order.emplace_back(groups[g].line.a + groups[g].line.b * referenceY, g);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::vector<StripePoint>> lines;
    lines.reserve(order.size());
    for (const auto& entry : order) {
        std::vector<StripePoint> points = std::move(groups[entry.second].points);
        // Pieces were appended by length, not by position, so the points need sorting before
        // stripeXAtRow can search them.
        std::sort(points.begin(), points.end(),
                  [](const StripePoint& a, const StripePoint& b) { return a.y < b.y; });
        lines.push_back(std::move(points));
    }
    return lines;
}

bool stripeXAtRow(const std::vector<StripePoint>& line, double y, double maxGap, double& x)
{
    if (line.empty())
        return false;
    // Finds the first point at or below row y in the image. An exact hit is returned even at the
    // line's ends, but rows outside the line fail: nothing is extrapolated.
    const auto it = std::lower_bound(line.begin(), line.end(), y,
                                     [](const StripePoint& p, double value) { return p.y < value; });
    if (it == line.end())
        return false;
    if (it->y == y) {
        x = it->x;
        return true;
    }
    if (it == line.begin())
        return false;
    const StripePoint& below = *(it - 1);
    const StripePoint& above = *it;
    const double dy = above.y - below.y;
    if (dy <= 0.0 || dy > maxGap)
        return false;
    // Points at x = 10 in row 4 and x = 12 in row 8 give t = 0.25 and x = 10.5 for row 5, provided
    // maxGap is at least 4.
    const double t = (y - below.y) / dy;
    x = below.x + t * (above.x - below.x);
    return true;
}

} // namespace calib_laser
} // namespace wdalgo
