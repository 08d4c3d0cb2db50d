/*
 * Tables for the rules that need no device: dates, names, serials, numbers, the preview filter and
 * progress. The date and number parsers return a flag and write the value to an out argument,
 * which is compared just in rows that expect success. The out variables start at -1 or -7, values
 * no row expects, so a parser that returns true without writing is noticed.
 */
#include "MtpDeviceManagerBase.h"
#include "MtpRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MtpRules, DeviceDatesAreWallTimeOfUtcPlus8UnlessZoned)
{
    // Without a zone the text is eight hours ahead of UTC, so 08:00 becomes 00:00. With -0500,
    // 19:00 gains five hours and lands on the next midnight. An offset needs four digits, and
    // month 13, 29 February 2023 and 24:60 are refused.
    struct Case
    {
        const char* text;
        bool ok;
        std::int64_t utc;
    } cases[] = {
        {"20240101T080000", true, 1704067200},   // 2024-01-01 00:00 UTC
        {"20240101T080000.5", true, 1704067200}, // tenths dropped
        {"20240101T000000Z", true, 1704067200},
        {"20240101T010000+0100", true, 1704067200},
        {"20231231T190000-0500", true, 1704067200},
        {"20240229T235959", true, 1709251199 - 28800},
        {"19700101T080000", true, 0},
        {"", false, 0}, // the device reports no date
        {"2024-01-01 08:00", false, 0},
        {"20241301T000000", false, 0},
        {"20230229T000000", false, 0},
        {"20240101T246000", false, 0},
        {"20240101T080000X", false, 0},
        {"20240101T080000+01", false, 0},
    };
    for (const Case& c : cases) {
        std::int64_t utc = -1;
        EXPECT_EQ(mtp::deviceTimeToUtc(c.text, utc), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(utc, c.utc) << c.text;
        }
    }
    // The last value is the final second of 2099 in UTC, past the signed 32-bit range.
    for (std::int64_t t : {std::int64_t(0), std::int64_t(1704067200), std::int64_t(4102444799)}) {
        std::int64_t back = -1;
        ASSERT_TRUE(mtp::deviceTimeToUtc(mtp::utcToDeviceTime(t), back));
        EXPECT_EQ(back, t);
    }
    EXPECT_EQ(mtp::utcToDeviceTime(1704067200), "20240101T080000");
}

TEST(MtpRules, NamesSerialsBatteryAndNumbers)
{
    // A friendly name that is not empty decides alone, which is why "Phone" with model "QUENDA" is
    // refused. The model counts when the friendly name is empty. Both are compared exactly, case
    // included.
    struct NameCase
    {
        const char* friendly;
        const char* model;
        bool companion;
    } names[] = {
        {"QUENDA", "anything", true}, {"quenda", "", false},  {"QUENDA Pro", "", false}, {"MY QUENDA", "", false},
        {"", "QUENDA", true},         {"", "QUENDA2", false}, {"Phone", "QUENDA", false}, {"", "", false},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(mtp::isCompanionDevice(c.friendly, c.model), c.companion) << c.friendly << "/" << c.model;
    }

    EXPECT_EQ(mtp::serialFromUsbProperty("USB\\VID_2207&PID_0017\\ABC123"), "ABC123");
    EXPECT_EQ(mtp::serialFromUsbProperty("ABC123"), "ABC123");
    // The prefix is matched with its case, so a lower-case one stays in the result.
    EXPECT_EQ(mtp::serialFromUsbProperty("usb\\vid_2207&pid_0017\\ABC123"), "usb\\vid_2207&pid_0017\\ABC123");

    EXPECT_EQ(mtp::batteryPercent(57, 100), 57);
    EXPECT_EQ(mtp::batteryPercent(3, 4), 75);
    // A maximum of 0 gives 0 instead of a division, and a level above the maximum is capped at
    // 100.
    EXPECT_EQ(mtp::batteryPercent(5, 0), 0);
    EXPECT_EQ(mtp::batteryPercent(200, 100), 100);

    // Digits alone are accepted, with no sign, blank or exponent, and one above INT64_MAX is
    // refused rather than wrapped.
    struct NumberCase
    {
        const char* text;
        bool ok;
        std::int64_t value;
    } numbers[] = {
        {"0", true, 0}, {"52428800", true, 52428800}, {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0}, {"", false, 0}, {"-1", false, 0}, {" 1", false, 0},
        {"12abc", false, 0}, {"1e6", false, 0},
    };
    for (const NumberCase& c : numbers) {
        std::int64_t v = -7;
        EXPECT_EQ(mtp::parseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    EXPECT_EQ(MtpDeviceManagerBase::splitPath("/Projects//Scan/"), (std::vector<std::string>{"Projects", "Scan"}));
    EXPECT_EQ(MtpDeviceManagerBase::splitPath("a"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(MtpDeviceManagerBase::splitPath("///").empty());
}

TEST(MtpRules, PreviewSkipRules)
{
    // File endings are compared with their case and need no dot, so "ply" and "xjpg" are skipped
    // while "model.PLY" is kept. Folders have their own rule: a file called "dump" and a folder
    // called "scan.ply" both stay.
    struct Case
    {
        const char* name;
        bool folder;
        bool skipped;
    } cases[] = {
        {"scan.ply", false, true}, {"run.log", false, true},   {"frame.jpg", false, true},
        {"model.PLY", false, false}, {"ply", false, true},    {"xjpg", false, true},
        {"Scan.nalo", false, false}, {"preview.png", false, false},
        {"dump", true, true},        {"cache", true, true},   {"algo_param_v2", true, true},
        {"Cache", true, false},      {"dump", false, false},  {"scan.ply", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mtp::isPreviewSkipped(c.name, c.folder), c.skipped) << c.name << (c.folder ? " (folder)" : "");
    }
}

TEST(MtpRules, ProgressAndRemainingTime)
{
    // The bar covers 20 to 100 as 20 + 80 * k / 10, so file 1 gives 28 and file 5 gives 60.
    std::vector<int> bar;
    for (int k = 1; k <= 10; ++k) {
        bar.push_back(mtp::transferPercent(k, 10));
    }
    EXPECT_EQ(bar, (std::vector<int>{28, 36, 44, 52, 60, 68, 76, 84, 92, 100}));
    EXPECT_EQ(mtp::transferPercent(1, 0), 100); // no division by zero

    // 250 bytes took 20 s, so the other 750 take 20 * 750 / 250 = 60.
    EXPECT_EQ(mtp::remainingSeconds(20, 1000, 250), 60);
    EXPECT_EQ(mtp::remainingSeconds(20, 1000, 0), 0);
    EXPECT_EQ(mtp::remainingSeconds(20, 100, 200), 0); // never negative
    // Batches over 4 GiB: 10 s for 5 GiB of 20 GiB.
    EXPECT_EQ(mtp::remainingSeconds(10, 20ull << 30, 5ull << 30), 30);
}
