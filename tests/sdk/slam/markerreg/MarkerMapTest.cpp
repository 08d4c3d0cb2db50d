#include "MarkerMap.h"
#include "MarkerTestScene.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

using AS::MarkerPoint;
using AS::SLAM::MarkerMap;
using namespace markertest;

namespace {

MarkerPoint marker(double x, double y, double z, float diameter = 5.0f)
{
    MarkerPoint m;
    m.x = float(x);
    m.y = float(y);
    m.z = float(z);
    m.nz = -1.0f;
    m.attribute0 = diameter;
    return m;
}

void expectSameEntries(const std::vector<MarkerMap::Entry>& a, const std::vector<MarkerMap::Entry>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].normal, b[i].normal);
        EXPECT_EQ(a[i].diameter, b[i].diameter);
        EXPECT_EQ(a[i].observations, b[i].observations);
        EXPECT_EQ(a[i].fused, b[i].fused);
    }
}

} // namespace

// Observations merge into markers within the radius as a running mean;
// markers become fused with their second observation.
TEST(MarkerMap, MergesObservationsAndConfirmsCandidates)
{
    MarkerMap map;  // merge radius 3, two observations to fuse
    const DIZ::Matrix4x4 shift = DIZ::Matrix4x4::Translation({10.0, 0.0, 0.0});
    const auto ids0 = map.addFrame(0, DIZ::Matrix4x4(), {marker(0, 0, -300), marker(40, 0, -300)});
    EXPECT_EQ((std::vector<int>{0, 1}), ids0);
    EXPECT_TRUE(map.getAllFusedMarkers().empty());  // the first frame gives candidates only
    EXPECT_EQ(2u, map.getFilterMarkers().size());

    // Seen again 1 mm off (through a shifted pose), plus a new marker and a
    // duplicate detection of marker 0 within the same frame.
    const auto ids1 = map.addFrame(1, shift,
                                   {marker(-9, 0, -300, 7.0f), marker(60, 0, -300), marker(-8.5, 0, -300)});
    EXPECT_EQ((std::vector<int>{0, 2, -1}), ids1);
    const auto fused = map.getAllFusedMarkers();
    ASSERT_EQ(1u, fused.size());
    EXPECT_FLOAT_EQ(0.5f, fused[0].x);
    EXPECT_FLOAT_EQ(-1.0f, fused[0].nz);
    EXPECT_FLOAT_EQ(6.0f, fused[0].attribute0);  // mean diameter
    EXPECT_FLOAT_EQ(2.0f, fused[0].attribute1);  // observations
    EXPECT_EQ(2u, map.getFilterMarkers().size());

    // Ids given by the registration win over the radius.
    const auto ids2 = map.addFrame(2, DIZ::Matrix4x4(), {marker(0, 0, -300), marker(90, 0, -300)}, {1, -1});
    EXPECT_EQ((std::vector<int>{1, 3}), ids2);

    // Refused: a frame id twice, a non-rigid pose, a wrong id count.
    const auto revision = map.revision();
    EXPECT_TRUE(map.addFrame(2, DIZ::Matrix4x4(), {marker(0, 0, -300)}).empty());
    EXPECT_TRUE(map.addFrame(3, DIZ::Matrix4x4(2.0), {marker(0, 0, -300)}).empty());
    EXPECT_TRUE(map.addFrame(3, DIZ::Matrix4x4(), {marker(0, 0, -300)}, {1, 2}).empty());
    EXPECT_EQ(revision, map.revision());
    EXPECT_FALSE(map.hasFrame(3));
}

// Two markers never lie closer than a marker's diameter: an observation that
// near a map marker joins it even when the merge radius is tighter (scattered
// observations would otherwise pile up as duplicate markers).
TEST(MarkerMap, ObservationsWithinAMarkersDiameterJoinIt)
{
    const struct
    {
        double distance;
        float diameter;  // observed; 0: unknown
        bool joins;
    } cases[] = {
        {0.8, 5.0f, true}, {2.5, 5.0f, true}, {4.9, 5.0f, true}, {5.5, 5.0f, false},
        {2.5, 0.0f, false}, {2.5, 2.0f, false}, {0.8, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " mm, diameter " + std::to_string(c.diameter));
        MarkerMap::Settings settings;
        settings.mergeRadius = 1.0;
        MarkerMap map(settings);
        ASSERT_EQ((std::vector<int>{0}), map.addFrame(0, DIZ::Matrix4x4(), {marker(0, 0, -300)}));
        const auto ids = map.addFrame(1, DIZ::Matrix4x4(), {marker(c.distance, 0, -300, c.diameter)});
        EXPECT_EQ((std::vector<int>{c.joins ? 0 : 1}), ids);
        EXPECT_EQ(map.size(), c.joins ? 1 : 2);
    }
}

// Removing a frame (fragment rollback) gives back exactly the map before it,
// whatever the order frames are removed in.
TEST(MarkerMap, RemovingFramesRestoresTheMap)
{
    const std::vector<DIZ::Vector3> plate = plateMarkers(30);
    MarkerMap map;
    std::vector<std::vector<MarkerMap::Entry>> states;
    states.push_back(map.entries());
    const int frames = 6;
    for (int i = 0; i < frames; ++i) {
        const DIZ::Matrix4x4 pose = pathPose(i * 6, 40);
        map.addFrame(i, pose, observe(plate, pose, 0.05, 300 + i).markers);
        states.push_back(map.entries());
    }
    ASSERT_GT(map.fusedCount(), 10);
    // Undo the last fragment (frames 3..5), newest first.
    for (int i = frames - 1; i >= 3; --i) {
        EXPECT_GT(map.removeFrame(i), 0);
        expectSameEntries(states[i], map.entries());
    }
    EXPECT_EQ(0, map.removeFrame(4));  // already gone
    EXPECT_EQ((std::vector<int>{0, 1, 2}), map.frameIds());

    // Removing an older frame equals never having added it.
    MarkerMap without;
    for (int i : {0, 2}) {
        const DIZ::Matrix4x4 pose = pathPose(i * 6, 40);
        without.addFrame(i, pose, observe(plate, pose, 0.05, 300 + i).markers);
    }
    map.removeFrame(1);
    // Ids differ (frame 1 created some markers first); compare by place.
    const auto byPlace = [](std::vector<MarkerMap::Entry> v) {
        std::sort(v.begin(), v.end(), [](const MarkerMap::Entry& l, const MarkerMap::Entry& r) {
            return std::tie(l.position.x, l.position.y) < std::tie(r.position.x, r.position.y);
        });
        return v;
    };
    const auto a = byPlace(map.entries());
    const auto b = byPlace(without.entries());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].position, b[k].position);
        EXPECT_EQ(a[k].observations, b[k].observations);
    }
    map.removeFrame(0);
    map.removeFrame(2);
    EXPECT_EQ(0, map.size());
}

// A fragment brought back (redo) gives its frames the markers they had,
// also where the registration joined observations farther apart than the
// merge radius and the markers left the map with the frames.
TEST(MarkerMap, FramesAddedAgainWithTheirIdsRestoreTheMap)
{
    MarkerMap map;
    const std::vector<MarkerPoint> first = {marker(0, 0, -300), marker(40, 0, -300)};
    const std::vector<MarkerPoint> second = {marker(5, 0, -300), marker(46, 0, -300)};
    const auto ids0 = map.addFrame(0, DIZ::Matrix4x4(), first);
    const auto ids1 = map.addFrame(1, DIZ::Matrix4x4(), second, ids0);
    ASSERT_EQ(ids0, ids1);
    const auto before = map.entries();
    ASSERT_EQ(2u, before.size());

    map.removeFrame(1);
    map.removeFrame(0);
    ASSERT_EQ(0, map.size());
    EXPECT_EQ(ids0, map.addFrame(0, DIZ::Matrix4x4(), first, ids0));
    EXPECT_EQ(ids1, map.addFrame(1, DIZ::Matrix4x4(), second, ids1));
    expectSameEntries(before, map.entries());

    // An id never handed out is not made up: the marker goes by the radius.
    EXPECT_EQ((std::vector<int>{2}), map.addFrame(2, DIZ::Matrix4x4(), {marker(90, 0, -300)}, {7}));
}

TEST(MarkerMap, FileRoundTripAndRefusals)
{
    nltest::TempDir dir;
    MarkerMap map;
    map.addFrame(0, DIZ::Matrix4x4(), {marker(1.25, -3.5, -300), marker(40, 7, -310), marker(90, 0, -305)});
    map.addFrame(1, DIZ::Matrix4x4(), {marker(1.35, -3.5, -300.5), marker(40, 7, -310)});
    ASSERT_EQ(2, map.fusedCount());
    const std::string path = dir.fileStd("mark.ply");
    ASSERT_TRUE(map.exportFile(path));

    MarkerMap loaded;
    std::string error;
    ASSERT_TRUE(loaded.importFile(path, &error)) << error;
    const auto a = map.getAllFusedMarkers();
    const auto b = loaded.getAllFusedMarkers();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].position(), b[k].position());
        EXPECT_EQ(a[k].normal(), b[k].normal());
        EXPECT_EQ(a[k].attribute0, b[k].attribute0);
        EXPECT_EQ(a[k].attribute1, b[k].attribute1);
    }
    EXPECT_TRUE(loaded.getFilterMarkers().empty());  // candidates are not saved
    // Imported markers keep their weight: a new observation moves them by a
    // third of its offset.
    loaded.addFrame(7, DIZ::Matrix4x4(), {marker(40, 7, -307)});
    EXPECT_NEAR(-309.0, loaded.getAllFusedMarkers()[1].z, 1e-4);

    const std::string good = map.toText();
    const std::string body = good.substr(good.find("end_header\n") + 11);
    const std::string head = good.substr(0, good.size() - body.size());
    const auto replace = [](std::string s, const std::string& from, const std::string& to) {
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string firstLine = body.substr(0, body.find('\n'));
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"other magic", replace(good, "ply\n", "plx\n")},
        {"binary ply", replace(good, "ascii", "binary_little_endian")},
        {"version 2", replace(good, "markers 1", "markers 2")},
        {"huge count", replace(good, "vertex 2", "vertex 4000000000")},
        {"negative count", replace(good, "vertex 2", "vertex -1")},
        {"truncated", good.substr(0, good.size() - 10)},
        {"missing line", head + firstLine + "\n"},
        {"extra line", good + firstLine + "\n"},
        {"nan", replace(good, firstLine.substr(0, firstLine.find(' ')), "nan")},
        {"seven numbers", replace(good, firstLine, firstLine.substr(0, firstLine.rfind(' ')))},
        {"long normal", replace(good, " -1 ", " -2 ")},
        {"no observations", replace(good, firstLine, firstLine.substr(0, firstLine.rfind(' ')) + " 0")},
        {"other property", replace(good, "property int observations", "property float observations")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(loaded.fromText(c.text, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(2, loaded.fusedCount());  // unchanged
    }
    std::string crlf;
    for (char ch : good)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(loaded.fromText(crlf + "\n\n", &error)) << error;
    EXPECT_FALSE(loaded.importFile(dir.fileStd("missing.ply"), &error));
}
