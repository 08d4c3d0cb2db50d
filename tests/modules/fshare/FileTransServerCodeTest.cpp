#include "FileTransServerCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(FileTransServerCode, DigitsFromDrawnValues)
{
    const struct
    {
        std::vector<std::uint32_t> values;
        const char* code;
    } cases[] = {
        {{0}, "0000"},
        {{7}, "0007"},
        {{9999}, "9999"},
        {{123456789}, "6789"},
        {{4294959999u}, "9999"},           // the last value kept
        {{4294960000u, 42}, "0042"},       // above it: drawn again
        {{0xFFFFFFFFu, 4294960001u, 5}, "0005"},
    };
    for (const auto& c : cases) {
        std::size_t next = 0;
        const std::string code = fileTransVerifyCode([&](std::uint32_t& value) {
            value = c.values.at(next++);
            return true;
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(next, c.values.size());
    }
    EXPECT_EQ(fileTransVerifyCode([](std::uint32_t&) { return false; }), "");
}

TEST(FileTransServerCode, SystemCodesAreFourEvenlySpreadDigits)
{
    // 10,000 codes: every digit at every place expected 1,000 times (a
    // standard deviation of 30). A skewed code, as when hexadecimal
    // characters are folded to digits, puts 625 on some digits.
    int counts[4][10] = {};
    for (int i = 0; i < 10000; ++i) {
        const std::string code = fileTransVerifyCode(&fileTransRandom32);
        ASSERT_EQ(code.size(), 4u);
        for (int place = 0; place < 4; ++place) {
            ASSERT_TRUE(code[place] >= '0' && code[place] <= '9') << code;
            ++counts[place][code[place] - '0'];
        }
    }
    for (int place = 0; place < 4; ++place) {
        for (int digit = 0; digit < 10; ++digit) {
            EXPECT_GT(counts[place][digit], 800) << place << " " << digit;
            EXPECT_LT(counts[place][digit], 1200) << place << " " << digit;
        }
    }
}

} // namespace
