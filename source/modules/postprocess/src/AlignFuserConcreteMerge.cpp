/*
 * Joins clouds, each placed by its own transform, into one new cloud. merge and mergeClouds lead
 * to fuseClouds, which checks the input, settles the cell width and calls fusePointClouds. When
 * averaging, that method walks the points twice: first to sum them per grid cell and mark the
 * cells that several clouds reach, then to write the result. Both walks must skip the same points
 * and compute the same cell keys, which is why they share the placed, keyOf and usable helpers.
 */
#include "AlignFuserConcrete.h"

#include "Geometry.h"
#include "LogRecord.h"
#include "PostProcessProgress.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace nl {

namespace {

// Integer grid coordinates of a cell, signed because points may lie on the negative side of an
// axis.
struct CellKey
{
    std::int64_t x;
    std::int64_t y;
    std::int64_t z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CellKeyHash
{
    std::size_t operator()(const CellKey& k) const
    {
        // The casts to unsigned make negative coordinates and overflowing products wrap in a
        // defined way. Colliding hashes cost only time, since operator== decides which cell is
        // meant.
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// One overlap cell: the sums of its points' attributes.
struct Cell
{
    // -1 until the first point arrives, then the index of the cloud it came from.
    int firstCloud = -1;
    bool shared = false;
    int count = 0;
    // -1 until the mean has been written, then the value InsertPoint returned for it.
    int output = -1;
    DIZ::Vector3 position;
    DIZ::Vector3 normal;
    double color[4] = {0.0, 0.0, 0.0, 0.0};
    double grey = 0.0;
};

// A point of the result in the common frame.
struct Placed
{
    DIZ::Vector3 position;
    DIZ::Vector3 normal;
    DIZ::Color4 color;
    std::uint8_t grey = 0;
};

std::uint8_t roundByte(double v)
{
    // Clamped before the cast, because converting an out-of-range double to a byte is undefined.
    // 127.5 becomes 128.
    return static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, std::round(v))));
}

} // namespace

std::shared_ptr<DIZ::PointCloud> AlignFuserConcrete::fusePointClouds(
    const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds, const std::vector<DIZ::Matrix4x4>& transforms,
    int densityNeighbors, double density, int mergeMode)
{
    if (clouds.empty() || transforms.size() != clouds.size()) {
        return nullptr;
    }
    bool normals = true;
    bool colors = true;
    bool greys = true;
    for (const auto& cloud : clouds) {
        // One inconsistent cloud fails the whole merge before any of its points is read.
        if (!cloud || !cloud->CheckConsistency()) {
            return nullptr;
        }
        // One cloud without an attribute switches it off for all, and placed then no longer reads
        // it from any cloud.
        normals = normals && cloud->HasNormal();
        colors = colors && cloud->HasColor();
        greys = greys && cloud->HasGrey();
    }
    // The negated comparison also catches NaN, which a test for density <= 0 would let through.
    if (!(density > 0.0) || !std::isfinite(density)) {
        density = densityNeighbors > 0 ? AS::Geometry::CalcDensityQuick(*clouds[0], nullptr, densityNeighbors, 100)
                                       : 0.0;
    }
    // The estimate may itself be unusable, hence the second test; keyOf divides by this value.
    const bool average = mergeMode != 0 && density > 0.0 && std::isfinite(density);

    auto placed = [&](std::size_t c, int i) {
        Placed p;
        p.position = transforms[c].TransformPoint(clouds[c]->GetPointCoord(i));
        if (normals) {
            p.normal = transforms[c].TransformNormal(clouds[c]->GetPointNormal(i));
        }
        if (colors) {
            p.color = clouds[c]->GetPointColor(i);
        }
        if (greys) {
            p.grey = clouds[c]->GetPointGrey(i);
        }
        return p;
    };
    // floor keeps cells equally wide across zero: with density 0.5, x = -0.2 falls in cell -1 and
    // x = 0.2 in cell 0, where truncation would put both in 0.
    auto keyOf = [&](const DIZ::Vector3& v) {
        return CellKey{static_cast<std::int64_t>(std::floor(v.x / density)),
                       static_cast<std::int64_t>(std::floor(v.y / density)),
                       static_cast<std::int64_t>(std::floor(v.z / density))};
    };
    // A coordinate that is not finite has no cell, and converting it to an integer would be
    // undefined.
    auto usable = [](const DIZ::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };

    // Which cells hold points of more than one cloud, and their sums.
    std::unordered_map<CellKey, Cell, CellKeyHash> cells;
    if (average) {
        for (std::size_t c = 0; c < clouds.size(); ++c) {
            for (int i = 0; i < clouds[c]->GetPointCount(); ++i) {
                if (!clouds[c]->IsPointValid(i)) {
                    continue;
                }
                const Placed p = placed(c, i);
                if (!usable(p.position)) {
                    continue;
                }
                Cell& cell = cells[keyOf(p.position)];
                // Points from clouds 0, 0, 1 set shared at the third; points of a single cloud,
                // however many, leave it false.
                if (cell.firstCloud < 0) {
                    cell.firstCloud = static_cast<int>(c);
                } else if (cell.firstCloud != static_cast<int>(c)) {
                    cell.shared = true;
                }
                // Counts points, not clouds, so the denser cloud weighs more: x values 1.0 and 1.2
                // from one cloud and 1.7 from another average to 3.9 / 3 = 1.3.
                ++cell.count;
                cell.position += p.position;
                cell.normal += p.normal;
                cell.color[0] += p.color.r;
                cell.color[1] += p.color.g;
                cell.color[2] += p.color.b;
                cell.color[3] += p.color.a;
                cell.grey += p.grey;
            }
        }
    }

    auto out = std::make_shared<DIZ::PointCloud>(normals, colors, greys);
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        for (int i = 0; i < clouds[c]->GetPointCount(); ++i) {
            if (!clouds[c]->IsPointValid(i)) {
                continue;
            }
            const Placed p = placed(c, i);
            if (!usable(p.position)) {
                continue;
            }
            if (average) {
                Cell& cell = cells[keyOf(p.position)];
                if (cell.shared) {
                    // The first point met in a shared cell writes the mean for all; the later ones
                    // find output set and are skipped. The normal sum needs no division by n, as
                    // only its direction is kept.
                    if (cell.output < 0) {
                        const double n = cell.count;
                        const DIZ::Color4 color(roundByte(cell.color[0] / n), roundByte(cell.color[1] / n),
                                                roundByte(cell.color[2] / n), roundByte(cell.color[3] / n));
                        cell.output = out->InsertPoint(cell.position / n, cell.normal.Normalized(), color,
                                                       roundByte(cell.grey / n));
                    }
                    continue;
                }
            }
            out->InsertPoint(p.position, p.normal, p.color, p.grey);
        }
    }
    if (out->IsEmpty()) {
        return nullptr;
    }
    return out;
}

NlResult AlignFuserConcrete::merge(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                   const std::vector<DIZ::Matrix4x4>& transforms,
                                   std::shared_ptr<DIZ::PointCloud>& merged, double density, int mergeMode)
{
    // Starts a progress record of its own. alignAndMergeByMarkers calls mergeClouds instead and so
    // keeps the stage it has set.
    PostProcessProgress::instance().start(1, 1);
    return mergeClouds(clouds, transforms, merged, density, mergeMode);
}

NlResult AlignFuserConcrete::mergeClouds(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                         const std::vector<DIZ::Matrix4x4>& transforms,
                                         std::shared_ptr<DIZ::PointCloud>& merged, double density, int mergeMode)
{
    return fuseClouds(clouds, transforms, merged, density, mergeMode, true);
}

NlResult AlignFuserConcrete::fuseClouds(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                        const std::vector<DIZ::Matrix4x4>& transforms,
                                        std::shared_ptr<DIZ::PointCloud>& merged, double density, int mergeMode,
                                        bool withProgress)
{
    // Checked before clouds[0] is dereferenced below; merged is left as it was on this return.
    if (clouds.empty() || transforms.size() != clouds.size() ||
        std::any_of(clouds.begin(), clouds.end(), [](const auto& c) { return !c; })) {
        return FAILED;
    }
    PostProcessProgress& progress = PostProcessProgress::instance();
    if (withProgress) {
        progress.setSubStages(2);
        progress.setSubStage(1);
    }
    // Catches zero, as passed by alignAndMergeByMarkers, and negative values. A NaN compares false
    // here and is replaced inside fusePointClouds, where the neighbour count 5 passed below comes
    // into use.
    if (density <= static_cast<double>(std::numeric_limits<float>::min())) {
        density = AS::Geometry::CalcDensityQuick(*clouds[0], nullptr, 4, 100);
    }
    if (withProgress) {
        progress.setSubStage(2);
    }
    merged.reset();
    merged = fusePointClouds(clouds, transforms, 5, density, mergeMode);
    NL_INFO << QString("After sum point count:%1").arg(merged ? merged->GetPointCount() : 0);
    return merged ? SUCCESS : FAILED;
}

} // namespace nl
