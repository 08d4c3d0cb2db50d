#pragma once

// Laser stripe extraction: sub-pixel stripe centres per image row, traced
// into stripes, and the stripes of one image grouped into the laser lines.

#include "CalibLaser.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace wdalgo {
namespace calib_laser {

struct StripePoint
{
    double x = 0.0;
    double y = 0.0;
};

// Centres of the bright stripes crossing one image row (8-bit grey), in
// ascending x, sub-pixel. A peak must reach param.peakThreshold and be at
// most param.maxStripeWidth wide at half its height above the local
// background.
std::vector<double> findStripePeaks(const std::uint8_t* row, int width, const LaserCalibParam& param);

// The stripes of an image (rows of width bytes): row peaks linked from row
// to row (gaps of a few rows bridged), each stripe's points in row order.
// Pieces shorter than three points are dropped.
std::vector<std::vector<StripePoint>> traceStripes(const std::uint8_t* image, int width, int height,
                                                   const LaserCalibParam& param);

// Joins pieces of one line (pieces whose points lie on a common straight
// image line within a pixel or two and that do not overlap in y), drops
// lines with fewer than param.minStripeLength points and orders the rest by
// their x at row referenceY. Points must be in rectified coordinates, where
// every line is straight. Each line's points come out sorted by y.
std::vector<std::vector<StripePoint>> groupStripes(std::vector<std::vector<StripePoint>> pieces,
                                                   double referenceY, const LaserCalibParam& param);

// x of a line (points sorted by y) at row y, interpolated between the two
// points around y when they are at most maxGap rows apart; false otherwise.
bool stripeXAtRow(const std::vector<StripePoint>& line, double y, double maxGap, double& x);

} // namespace calib_laser
} // namespace wdalgo
