#include "PointVoxels.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using Voxels = AS::PointVoxels<float>;

// A deterministic, irregular cloud of n points around centre with normals
// and colours, plus one invalid (NaN) point as organised frames have them.
DIZ::PointCloud makeCloud(int n, const DIZ::Vector3& centre, unsigned seed)
{
    DIZ::PointCloud cloud(true, true);
    unsigned state = seed * 2654435761u + 1u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24); // [0, 1)
    };
    // One draw per statement: the order of a call's arguments is the
    // compiler's choice, and the cases below rely on these exact points.
    for (int i = 0; i < n; ++i) {
        const double pz = next() * 3 - 1.5;
        const double py = next() * 3 - 1.5;
        const double px = next() * 3 - 1.5;
        const DIZ::Vector3 p = centre + DIZ::Vector3(px, py, pz);
        const double ny = next() - 0.5;
        const double nx = next() - 0.5;
        DIZ::Vector3 nrm(nx, ny, 1.0);
        nrm.Normalize();
        const auto alpha = std::uint8_t(200 + next() * 56);
        const auto blue = std::uint8_t(next() * 256);
        const auto green = std::uint8_t(next() * 256);
        const auto red = std::uint8_t(next() * 256);
        cloud.InsertPoint(p, nrm, DIZ::Color4(red, green, blue, alpha));
    }
    cloud.InsertPoint(DIZ::Vector3(std::nan(""), 0, 0), DIZ::Vector3(0, 0, 1), DIZ::Color4(1, 2, 3));
    return cloud;
}

struct Snapshot
{
    DIZ::PointCloud cloud;
    std::vector<Voxels::VoxelEntry> entries;
};

Snapshot snap(const Voxels& voxels)
{
    Snapshot s;
    voxels.extract(s.cloud, s.entries);
    return s;
}

// Bit-exact comparison of two extractions and of the voxel records behind.
void expectSame(const Snapshot& a, const Snapshot& b, const char* what)
{
    ASSERT_EQ(a.cloud.GetPointCount(), b.cloud.GetPointCount()) << what;
    ASSERT_EQ(a.entries, b.entries) << what;
    const auto same = [](const std::vector<float>* x, const std::vector<float>* y) {
        return x->size() == y->size() && std::memcmp(x->data(), y->data(), x->size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(same(a.cloud.GetCoordXList(), b.cloud.GetCoordXList())) << what;
    EXPECT_TRUE(same(a.cloud.GetCoordYList(), b.cloud.GetCoordYList())) << what;
    EXPECT_TRUE(same(a.cloud.GetCoordZList(), b.cloud.GetCoordZList())) << what;
    EXPECT_TRUE(same(a.cloud.GetNormalXList(), b.cloud.GetNormalXList())) << what;
    EXPECT_TRUE(same(a.cloud.GetNormalZList(), b.cloud.GetNormalZList())) << what;
    EXPECT_EQ(*a.cloud.GetColorList(), *b.cloud.GetColorList()) << what;
}

void expectSameMaps(const Voxels::VoxelMap& a, const Voxels::VoxelMap& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (const auto& kv : a) {
        const auto it = b.find(kv.first);
        ASSERT_NE(it, b.end());
        const Voxels::Voxel& x = kv.second;
        const Voxels::Voxel& y = it->second;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(x.offsetSum[i], y.offsetSum[i]);
            EXPECT_EQ(x.normalSum[i], y.normalSum[i]);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(x.colorSum[i], y.colorSum[i]);
        }
        EXPECT_EQ(x.count, y.count);
        EXPECT_EQ(x.frames, y.frames);
        EXPECT_EQ(x.framePoints, y.framePoints);
        EXPECT_EQ(x.flag, y.flag);
    }
}

DIZ::Matrix4x4 pose(double angle, const DIZ::Vector3& t)
{
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Rotation(DIZ::Vector3(0.3, -1, 0.5), angle);
    m.SetTranslation(t);
    return m;
}

TEST(PointVoxels, RemoveUndoesAddExactlyInAnyOrder)
{
    // Clouds overlap in space so that voxels are shared between frames; the
    // coordinates cross zero so that negative cells are involved.
    const DIZ::PointCloud a = makeCloud(400, {0, 0, 0}, 1);
    const DIZ::PointCloud b = makeCloud(400, {0.5, -0.3, 0.2}, 2);
    const DIZ::PointCloud c = makeCloud(300, {-0.4, 0.4, -1.0}, 3);
    const DIZ::PointCloud d = makeCloud(300, {123.4, -56.7, 8.9}, 4);
    const DIZ::Matrix4x4 pc = pose(0.7, {0.1, 0.2, -0.3});
    const DIZ::Matrix4x4 pd = pose(-2.1, {-123, 57, -9});

    Voxels voxels(0.2f, true, true, 10);
    ASSERT_TRUE(voxels.add(0, a));
    ASSERT_TRUE(voxels.add(1, b, nullptr));
    const std::uint64_t flagged = voxels.voxelMap().begin()->first;
    ASSERT_TRUE(voxels.setFlag(flagged, 1));
    const Snapshot base = snap(voxels);
    const Voxels::VoxelMap baseMap = voxels.voxelMap();
    ASSERT_GT(base.cloud.GetPointCount(), 50);

    // Interleaved: frames 2 and 3 in, 2 out, frame 4 (the same cloud as 1
    // at another index) in, 3 out, 4 out.
    EXPECT_TRUE(voxels.add(2, c, &pc));
    EXPECT_TRUE(voxels.add(3, d, &pd));
    EXPECT_TRUE(voxels.remove(2, c, &pc));
    EXPECT_TRUE(voxels.add(4, b));
    EXPECT_TRUE(voxels.remove(3, d, &pd));
    EXPECT_TRUE(voxels.remove(4, b));
    expectSame(base, snap(voxels), "after interleaved add/remove");
    expectSameMaps(baseMap, voxels.voxelMap());

    // A remove that was never added (wrong frame, wrong pose, twice) fails
    // and changes nothing.
    EXPECT_FALSE(voxels.remove(2, c, &pc));
    EXPECT_FALSE(voxels.remove(7, a));
    EXPECT_FALSE(voxels.remove(1, b, &pc));
    // One point more than frame 0 holds in a voxel that frame 1 shares (so
    // the voxel as a whole has enough points).
    const DIZ::Vector3 extra = b.GetPointCoord(0);
    const auto shared = voxels.voxelMap().find(
        Voxels::Key(float(extra.x), float(extra.y), float(extra.z), voxels.keyScale()));
    ASSERT_NE(shared, voxels.voxelMap().end());
    ASSERT_EQ(shared->second.frames, (std::vector<int>{0, 1}));
    DIZ::PointCloud aPlus = a;
    aPlus.InsertPoint(extra, b.GetPointNormal(0), b.GetPointColor(0));
    EXPECT_FALSE(voxels.remove(0, aPlus));
    expectSameMaps(baseMap, voxels.voxelMap());

    // Taking everything out leaves an empty set.
    EXPECT_TRUE(voxels.remove(1, b));
    EXPECT_TRUE(voxels.remove(0, a));
    EXPECT_TRUE(voxels.voxelMap().empty());

    // A pose gives the same voxels as a moved copy of the cloud.
    DIZ::PointCloud moved = c;
    for (int i = 0; i < moved.GetPointCount(); ++i) {
        const DIZ::Vector3 p = pc.TransformPoint(moved.GetPointCoord(i));
        moved.SetPointCoord(i, float(p.x), float(p.y), float(p.z));
        moved.SetPointNormal(i, pc.TransformNormal(moved.GetPointNormal(i)));
    }
    Voxels withPose(0.2f, true, true, 1), withCopy(0.2f, true, true, 1);
    withPose.add(5, c, &pc);
    withCopy.add(5, moved);
    expectSame(snap(withPose), snap(withCopy), "pose versus moved copy");
}

TEST(PointVoxels, KeysSeparateNeighbouringCellsOnEveryAxis)
{
    const float s = 2.0f; // voxel size 0.5
    struct Case
    {
        DIZ::Vector3 p, q;
        bool same;
    };
    const Case cases[] = {
        {{0.1, 0, 0}, {0.4, 0, 0}, true},
        {{0.49, 0, 0}, {0.5, 0, 0}, false},      // upper boundary belongs to the next cell
        {{-0.01, 0, 0}, {0.01, 0, 0}, false},    // floor, not truncation towards zero
        {{-0.01, 0, 0}, {-0.49, 0, 0}, true},
        {{-0.5, 0, 0}, {-0.51, 0, 0}, false},
        {{0, -0.01, 0}, {0, 0.01, 0}, false},
        {{0, 0, -0.01}, {0, 0, 0.01}, false},
        {{0.6, 0, 0}, {0, 0.6, 0}, false},       // axes are not mixed up
        {{0, 0.6, 0}, {0, 0, 0.6}, false},
        {{-0.6, -0.6, -0.6}, {-0.9, -0.9, -0.9}, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t kp = Voxels::Key(float(c.p.x), float(c.p.y), float(c.p.z), s);
        const std::uint64_t kq = Voxels::Key(float(c.q.x), float(c.q.y), float(c.q.z), s);
        EXPECT_NE(kp, Voxels::kInvalidKey);
        EXPECT_EQ(kp == kq, c.same) << c.p.x << ' ' << c.p.y << ' ' << c.p.z << " / " << c.q.x << ' ' << c.q.y
                                    << ' ' << c.q.z;
    }

    // All cells around the origin and at the ends of the range are distinct
    // (no aliasing of negative cells), and a voxel set's extraction puts one
    // point back into the cell it came from.
    const double r = double(Voxels::kCellRange);
    const double coords[] = {-r, -r + 1, -2, -1, 0, 1, r - 2, r - 1};
    Voxels voxels(0.5f, false, false, 1);
    DIZ::PointCloud cloud;
    for (double x : coords) {
        for (double y : coords) {
            for (double z : coords) {
                cloud.InsertPoint(float((x + 0.25) / s), float((y + 0.75) / s), float((z + 0.5) / s));
            }
        }
    }
    ASSERT_TRUE(voxels.add(0, cloud));
    EXPECT_EQ(voxels.voxelCount(), std::size_t(cloud.GetPointCount()));
    DIZ::PointCloud out;
    std::vector<Voxels::VoxelEntry> entries;
    voxels.extract(out, entries);
    ASSERT_EQ(out.GetPointCount(), cloud.GetPointCount());
    for (int i = 0; i < out.GetPointCount(); ++i) {
        const DIZ::Vector3 p = out.GetPointCoord(i);
        EXPECT_EQ(Voxels::Key(float(p.x), float(p.y), float(p.z), s), entries[i].first);
        if (i > 0) {
            EXPECT_LT(entries[i - 1].first, entries[i].first); // ascending key order
        }
    }

    // Points that cannot be keyed.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[][4] = {
        {float(r / s), 0, 0, s},  {0, float(-(r + 1) / s), 0, s}, {0, 0, nan, s},
        {inf, 0, 0, s},           {1, 1, 1, 0},                    {1, 1, 1, -2},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Voxels::Key(b[0], b[1], b[2], b[3]), Voxels::kInvalidKey) << b[0] << ' ' << b[1] << ' ' << b[3];
    }
    DIZ::PointCloud far;
    far.InsertPoint(float(r / s) * 4, 0.0f, 0.0f);
    Voxels other(0.5f, false, false, 1);
    EXPECT_TRUE(other.add(0, far));
    EXPECT_TRUE(other.voxelMap().empty());
}

TEST(PointVoxels, ExtractAveragesPositionsNormalsAndColours)
{
    // Voxel size 1: three points in cell (-1, 2, 0), two in cell (3, 3, 3).
    DIZ::PointCloud cloud(true, true);
    cloud.InsertPoint({-0.9, 2.1, 0.1}, {1, 0, 0}, {0, 10, 255, 255});
    cloud.InsertPoint({-0.6, 2.4, 0.4}, {0, 1, 0}, {1, 11, 255, 255});
    cloud.InsertPoint({-0.3, 2.7, 0.7}, {0, 1, 0}, {1, 12, 254, 255});
    cloud.InsertPoint({3.25, 3.5, 3.5}, {0, 0, 1}, {10, 0, 0, 0});
    cloud.InsertPoint({3.75, 3.5, 3.5}, {0, 0, -1}, {11, 0, 0, 0});
    Voxels voxels(1.0f, true, true, 1);
    ASSERT_TRUE(voxels.add(3, cloud));
    ASSERT_TRUE(voxels.add(1, cloud, nullptr));

    DIZ::PointCloud out;
    std::vector<Voxels::VoxelEntry> entries{{1, 1}};
    voxels.extract(out, entries);
    ASSERT_EQ(out.GetPointCount(), 2);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(out.HasNormal() && out.HasColor());
    const int first = entries[0].first == Voxels::Key(-0.5f, 2.5f, 0.5f, 1.0f) ? 0 : 1;
    const int second = 1 - first;

    const DIZ::Vector3 p = out.GetPointCoord(first);
    EXPECT_NEAR(p.x, -0.6, 1e-6);
    EXPECT_NEAR(p.y, 2.4, 1e-6);
    EXPECT_NEAR(p.z, 0.4, 1e-6);
    const DIZ::Vector3 n = out.GetPointNormal(first);
    EXPECT_NEAR(n.x, 1 / std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(n.y, 2 / std::sqrt(5.0), 1e-6);
    EXPECT_EQ(out.GetPointColor(first), DIZ::Color4(1, 11, 255, 255)); // 2/3 rounds to 1, 254.67 to 255

    EXPECT_NEAR(out.GetPointCoord(second).x, 3.5, 1e-6);
    EXPECT_EQ(out.GetPointNormal(second), DIZ::Vector3()); // opposite normals cancel
    EXPECT_EQ(out.GetPointColor(second), DIZ::Color4(11, 0, 0, 0)); // 10.5 rounds half up

    const Voxels::Voxel& v = voxels.voxelMap().at(entries[first].first);
    EXPECT_EQ(v.count, 6u);
    EXPECT_EQ(v.frames, (std::vector<int>{1, 3}));
    EXPECT_EQ(v.framePoints, (std::vector<std::uint64_t>{3, 3}));

    // A set without colours and normals extracts plain points.
    Voxels plain(1.0f, false, false, 1);
    plain.add(0, cloud);
    plain.extract(out, entries);
    EXPECT_EQ(out.GetPointCount(), 2);
    EXPECT_FALSE(out.HasNormal());
    EXPECT_FALSE(out.HasColor());

    // Bad input.
    DIZ::PointCloud broken(true);
    broken.InsertPoint(1, 1, 1);
    broken.GetNormalXList()->clear();
    EXPECT_FALSE(voxels.add(0, broken));
    EXPECT_FALSE(voxels.remove(0, broken));
    for (float size : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 1e-45f}) {
        EXPECT_THROW(Voxels(size, false, false, 1), std::invalid_argument) << size;
    }
}

TEST(PointVoxels, LargeExtractIsInKeyOrderWhateverTheInsertionOrder)
{
    // Enough voxels for the parallel gathering and sorting; the same voxels
    // added in another order extract to the identical cloud.
    DIZ::PointCloud cloud(true, true);
    for (int i = 0; i < 90000; ++i) {
        const int x = (i * 7919) % 300;
        const int y = (i / 300) % 300;
        cloud.InsertPoint(DIZ::Vector3(x + 0.5, y + 0.5, (i % 5) + 0.5), DIZ::Vector3(0, 0, 1),
                          DIZ::Color4(std::uint8_t(i), 2, 3));
    }
    DIZ::PointCloud reversed(true, true);
    for (int i = cloud.GetPointCount() - 1; i >= 0; --i) {
        reversed.InsertPoint(cloud.GetPointCoord(i), cloud.GetPointNormal(i), cloud.GetPointColor(i));
    }
    Voxels forward(1.0f, true, true, 1);
    Voxels backward(1.0f, true, true, 1);
    ASSERT_TRUE(forward.add(0, cloud));
    ASSERT_TRUE(backward.add(0, reversed));
    ASSERT_GT(forward.voxelCount(), 65536u);

    DIZ::PointCloud a, b;
    std::vector<Voxels::VoxelEntry> ea, eb;
    forward.extract(a, ea);
    backward.extract(b, eb);
    ASSERT_EQ(ea.size(), forward.voxelCount());
    EXPECT_TRUE(std::is_sorted(ea.begin(), ea.end(),
                               [](const auto& l, const auto& r) { return l.first < r.first; }));
    EXPECT_TRUE(std::adjacent_find(ea.begin(), ea.end(),
                                   [](const auto& l, const auto& r) { return l.first == r.first; }) == ea.end());
    ASSERT_EQ(ea, eb);
    ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
    for (int i = 0; i < a.GetPointCount(); ++i) {
        ASSERT_EQ(a.GetPointCoord(i), b.GetPointCoord(i)) << i;
        ASSERT_EQ(a.GetPointColor(i), b.GetPointColor(i)) << i;
    }
}

TEST(PointVoxels, FlagsMarkInvalidVoxelsUntilTheyEmpty)
{
    DIZ::PointCloud one, two;
    for (int i = 0; i < 5; ++i) {
        one.InsertPoint(float(i) + 0.5f, 0.5f, -0.5f);
    }
    two.InsertPoint(0.5f, 0.5f, -0.5f); // shares voxel 0 with frame 0
    Voxels voxels(1.0f, false, false, 1);
    EXPECT_EQ(voxels.voxelSize(), 1.0f);
    EXPECT_EQ(voxels.keyScale(), 1.0f);
    voxels.add(0, one);
    voxels.add(1, two);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < 5; ++i) {
        keys.push_back(Voxels::Key(float(i) + 0.1f, 0.9f, -0.1f, voxels.keyScale()));
    }

    EXPECT_TRUE(voxels.setFlag(keys[3], 1));
    EXPECT_TRUE(voxels.setFlag(keys[0], 1));
    EXPECT_TRUE(voxels.setFlag(keys[2], 2));
    EXPECT_TRUE(voxels.setFlag(keys[4], 1));
    EXPECT_TRUE(voxels.setFlag(keys[4], 0)); // cleared again
    EXPECT_FALSE(voxels.setFlag(Voxels::Key(50, 50, 50, 1), 1));
    EXPECT_FALSE(voxels.setFlag(Voxels::kInvalidKey, 1));

    std::vector<std::uint64_t> got{42};
    voxels.getInvalidVoxels(got);
    std::vector<std::uint64_t> want{keys[0], keys[3]};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    voxels.getInvalidVoxels(got, 2);
    EXPECT_EQ(got, std::vector<std::uint64_t>{keys[2]});

    DIZ::PointCloud out;
    std::vector<Voxels::VoxelEntry> entries;
    voxels.extract(out, entries);
    int flaggedEntries = 0;
    for (const auto& e : entries) {
        flaggedEntries += e.second != 0 ? 1 : 0;
    }
    EXPECT_EQ(flaggedEntries, 3);

    // Removing frame 1 keeps voxel 0 (frame 0 still has a point there) and
    // its flag; removing frame 0 empties every voxel and the flags go.
    EXPECT_TRUE(voxels.remove(1, two));
    voxels.getInvalidVoxels(got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(voxels.voxelMap().at(keys[0]).frames, std::vector<int>{0});
    EXPECT_TRUE(voxels.remove(0, one));
    voxels.getInvalidVoxels(got);
    EXPECT_TRUE(got.empty());
}

} // namespace
