/*
 * Checks that a marker set written to disk comes back equal, and that a damaged file is refused
 * without touching the object that tried to read it. One sample set feeds both tests: the first
 * sends it through Export and Import, the second damages its toBytes image in one place at a time.
 * The offsets used there assume a 32-byte header followed by 64-byte records, so a layout change
 * must be carried into them.
 */
#include "FrameMarkerDatasets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

AS::FrameMarkerDatasets sample()
{
    AS::FrameMarkerDatasets set;
    set.version = 1;
    set.kind = 7;
    set.flag = true;
    AS::FrameMarker a;
    a.id = -1;
    a.weight = 1.0f;
    a.tag = 3;
    a.position[0] = 1.5;
    a.position[1] = -2.25;
    a.position[2] = -300.125;
    a.normal[2] = 1.0;
    AS::FrameMarker b;
    b.state = 0xFFFFFFFFu;
    b.id = 42;
    b.weight = -0.5f;
    // Beyond the range of a float, so a position narrowed on its way to disk would not compare
    // equal afterwards.
    b.position[0] = 1e300;
    b.normal[0] = -1.0;
    set.markers = {a, b};
    return set;
}

// Truncates because the corruption test reuses one path: 160-byte cases follow a 161-byte one, and
// a leftover byte would get them refused for the wrong reason.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(MarkerDatasetsTest, ExportImportRoundTrip)
{
    nltest::TempDir dir;
    const std::string path = dir.pathStd() + "/marker_framework.mkf";
    const AS::FrameMarkerDatasets written = sample();
    ASSERT_TRUE(written.Export(path));
    EXPECT_EQ(nltest::readAll(QString::fromStdString(path)).size(), 32 + 64 * 2);

    AS::FrameMarkerDatasets read;
    ASSERT_TRUE(read.Import(path));
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.kind, 7u);
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.markers, written.markers);

    // An empty set survives too, and replaces what the reader held.
    AS::FrameMarkerDatasets empty;
    // Overwrites the 160-byte file with a bare header. Old records left behind it would count as
    // trailing bytes and make the Import fail.
    ASSERT_TRUE(empty.Export(path));
    ASSERT_TRUE(read.Import(path));
    EXPECT_TRUE(read.markers.empty());
    EXPECT_FALSE(read.flag);
    EXPECT_EQ(read.kind, 0u);

    EXPECT_FALSE(written.Export(dir.pathStd() + "/missing/folder/x.mkf"));
}

TEST(MarkerDatasetsTest, CorruptFilesAreRefusedAndChangeNothing)
{
    const std::vector<std::uint8_t> good = sample().toBytes();
    auto with = [&](std::size_t offset, const void* value, std::size_t size) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, value, size);
        return bytes;
    };
    const std::uint32_t version2 = 2;
    const std::uint8_t flag2 = 2;
    // 2^63 - 1 records: multiplied by the record size of 64, the total no longer fits in 64 bits.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() / 2;
    const std::uint64_t one = 1;
    const std::uint64_t three = 3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::uint8_t> appended = good;
    appended.push_back(0);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The intact image is 160 bytes. A count of 1 accounts for 96 of them and a count of 3 asks
    // for 224, so both disagree with the size. Offset 32 + 16 is the first record's position, 32 +
    // 64 + 40 the second record's normal.
    const Case cases[] = {
        {"empty", {}},
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 31)},
        {"last record cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"trailing byte", appended},
        {"wrong magic", with(0, "MKF1", 4)},
        {"unknown format version", with(4, &version2, 4)},
        {"flag out of range", with(16, &flag2, 1)},
        {"count too small", with(24, &one, 8)},
        {"count too large", with(24, &three, 8)},
        {"count overflowing the size", with(24, &huge, 8)},
        {"NaN position", with(32 + 16, &nan, 8)},
        {"infinite normal", with(32 + 64 + 40, &inf, 8)},
    };
    nltest::TempDir dir;
    const std::string path = dir.pathStd() + "/bad.mkf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        AS::FrameMarkerDatasets set;
        // The sample holds kind 7 and two markers, so a failed read that had already stored
        // something would show here.
        set.kind = 99;
        set.markers.resize(5);
        std::string error;
        EXPECT_FALSE(set.Import(path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(set.kind, 99u);
        EXPECT_EQ(set.markers.size(), 5u);
    }
    AS::FrameMarkerDatasets set;
    EXPECT_FALSE(set.Import(dir.pathStd() + "/absent.mkf"));
}

} // namespace
