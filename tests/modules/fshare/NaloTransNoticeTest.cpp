/*
 * Pins the values and small calculations that the transfer notices rest on: a new notice's fields,
 * size and fraction conversion, enum numbers, result codes and default ports. The checks use
 * tables of input and expected output, with the edge cases beside the ordinary ones. Just the port
 * test changes shared state, and it puts the defaults back before it ends.
 */
#include "NaloFShareResult.h"
#include "NaloFShareVersion.h"
#include "NaloSharePorts.h"
#include "NaloTransNotice.h"
#include "NaloTransNoticeCallback.h"
#include "NaloTransNoticeType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace {

TEST(NaloTransNotice, NewNoticeIsVersionOneAndEmpty)
{
    const nl::NaloTransNotice notice;
    EXPECT_EQ(notice.fileNum, 0u);
    EXPECT_EQ(notice.curSize, 0u);
    EXPECT_EQ(notice.donePercent, 0.0);
    EXPECT_EQ(notice.type, nl::NaloTransBegin);
    EXPECT_TRUE(notice.path.empty());
    EXPECT_EQ(notice.totalSize, 0u);
    EXPECT_EQ(notice.version, nl::NaloFShareVersion1);
    // The callback's form: a plain function taking the notice and a context.
    static_assert(std::is_same_v<nl::NaloTransNoticeCallback, void (*)(const nl::NaloTransNotice&, void*)>);
}

TEST(NaloTransNotice, SizesAndFractions)
{
    // Sizes round down, so 1023 bytes give 0. 2^42 bytes are 2^32 KiB, which leaves 0 in 32 bits;
    // 2048 bytes more leave 2.
    const struct
    {
        std::uint64_t bytes;
        std::uint32_t kib;
    } sizes[] = {
        {0, 0}, {1023, 0}, {1024, 1}, {512000, 500}, {1024000, 1000},
        // 4 TiB and more: the KiB count is cut to 32 bits.
        {std::uint64_t(1) << 42, 0}, {(std::uint64_t(1) << 42) + 2048, 2},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(nl::NaloTransNotice::toKiB(c.bytes), c.kib) << c.bytes;
    }

    // A zero total gives 0 whatever was done, and 300 of 200 is held at 1 instead of 1.5. The last
    // row uses the top of the 64-bit range: 2^63 of 2^64-1 comes to 0.5 in a double.
    const struct
    {
        std::uint64_t done;
        std::uint64_t total;
        double fraction;
    } fractions[] = {
        {512000, 1024000, 0.5},
        {0, 100, 0.0},
        {100, 100, 1.0},
        {0, 0, 0.0},     // nothing to transfer yet: 0, never NaN
        {5, 0, 0.0},
        {300, 200, 1.0}, // a peer that reports more than the total
        {std::uint64_t(1) << 63, ~std::uint64_t(0), 0.5},
    };
    for (const auto& c : fractions) {
        const double value = nl::NaloTransNotice::fraction(c.done, c.total);
        EXPECT_TRUE(std::isfinite(value)) << c.done << "/" << c.total;
        EXPECT_DOUBLE_EQ(value, c.fraction) << c.done << "/" << c.total;
    }
}

TEST(NaloTransNotice, TypesVersionsAndResultCodes)
{
    // The numbers are written out so that reordering or inserting an enum value fails here.
    EXPECT_EQ(nl::NaloTransBegin, 0);
    EXPECT_EQ(nl::NaloTransProgress, 1);
    EXPECT_EQ(nl::NaloTransFinished, 2);
    EXPECT_EQ(nl::NaloTransCancelled, 3);
    EXPECT_EQ(nl::NaloTransFailed, 4);

    for (const int version : {-1, 0, 3, 0x308}) {
        EXPECT_FALSE(nl::isNaloFShareVersion(version)) << version;
    }
    EXPECT_TRUE(nl::isNaloFShareVersion(1));
    EXPECT_TRUE(nl::isNaloFShareVersion(2));

    // A non-zero code isn't by itself a failure: the unknown version code counts as none. The last
    // row has the same low digits as 0x3080004 but differs above them, so a test of the low part
    // alone would get it wrong.
    const struct
    {
        std::int32_t code;
        bool failure;
    } codes[] = {
        {nl::NaloFShareOk, false},
        {nl::NaloFShareUnknownVersion, false},
        {nl::NaloFShareListenFailed, true},
        {nl::NaloFShareVersion2StartFailed, true},
        {nl::NaloFShareNoCallback, true},
        {nl::NaloFShareRootMissing, true},
        {nl::NaloFShareStartFailed, true},
        {0x3070004, false},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(nl::isNaloFShareFailure(c.code), c.failure) << std::hex << c.code;
    }
    EXPECT_EQ(nl::NaloFShareVersion2StartFailed, 0x3080004);
    EXPECT_EQ(nl::NaloFShareStartFailed, 0x3080009);
}

TEST(NaloSharePorts, DefaultsOverrideAndReset)
{
    // Read before the override, so this holds just when no earlier test left one behind. UDP and
    // TCP number their ports separately, which lets two defaults share 9706.
    const nl::NaloSharePorts defaults = nl::NaloSharePorts::current();
    EXPECT_EQ(defaults.discoveryUdp, 9706);
    EXPECT_EQ(defaults.version1Tcp, 9706);
    EXPECT_EQ(defaults.version2Tcp, 9707);

    nl::NaloSharePorts test;
    test.discoveryUdp = 41001;
    test.version1Tcp = 41002;
    // Zero is a value like any other here: current must return it and not fall back to 9707.
    test.version2Tcp = 0;
    nl::NaloSharePorts::overrideWith(test);
    EXPECT_EQ(nl::NaloSharePorts::current().version1Tcp, 41002);
    EXPECT_EQ(nl::NaloSharePorts::current().version2Tcp, 0);
    // The override is static state; without the reset, later tests in this process would run with
    // these ports.
    nl::NaloSharePorts::reset();
    EXPECT_EQ(nl::NaloSharePorts::current().version2Tcp, 9707);
}

} // namespace
