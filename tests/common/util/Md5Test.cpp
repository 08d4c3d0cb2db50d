/*
 * Checks the MD5 helpers, which write a digest into a caller's buffer and return its length or -1.
 * The published vectors go through both the string call and the file call, so each input must give
 * the same digest by either path. Further tests cover how the buffer size picks raw bytes or hex
 * digits, a file of over a megabyte compared with the digest of its contents in memory, and calls
 * that must fail. Buffers are filled with '#' before many of the calls, which makes a missing
 * terminator or an unwanted write visible.
 */
#include "Md5.h"
#include "UtilFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Vector
{
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Turns n raw digest bytes into lower-case hex, two digits a byte. The cast to unsigned char
// matters where char is signed: byte 0x90 would otherwise widen to 0xffffff90 and print as "ff"
// after the cut to two digits.
std::string hex(const char* bytes, int n)
{
    std::string out;
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
        out += two;
    }
    return out;
}

TEST(Md5Test, Rfc1321VectorsOfStringsAndFiles)
{
    nltest::TempDir dir;
    const std::string file = dir.fileStd("\xE6\x96\x87\xE4\xBB\xB6.txt");
    for (const Vector& v : kRfc1321) {
        SCOPED_TRACE(v.input);
        const int length = static_cast<int>(std::strlen(v.input));
        char text[33];
        // With no zero byte left in the array, the string comparison below passes only if the call
        // ended the digits itself.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(md5OfString(v.input, length, text, 32), 32);
        EXPECT_STREQ(text, v.digest);

        ASSERT_EQ(util::writeFileBytes(file, v.input, static_cast<std::size_t>(length)), static_cast<std::size_t>(length));
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(md5OfFile(file.c_str(), text, 33), 32);
        EXPECT_STREQ(text, v.digest);
    }
}

TEST(Md5Test, BufferSizeChoosesTheForm)
{
    char out[40];
    std::memset(out, '#', sizeof out);
    // Fewer than 16 bytes cannot hold even the raw digest, so the call returns -1 and writes
    // nothing. Sizes 20 and 31 give the 16 raw bytes without a terminator, which is why out[16] is
    // still '#'.
    EXPECT_EQ(md5OfString("abc", 3, out, 15), -1);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(md5OfString("abc", 3, out, 20), 16);
    EXPECT_EQ(hex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(out[16], '#');
    EXPECT_EQ(md5OfString("abc", 3, out, 31), 16);
    // A negative length is refused even for a valid pointer. A null pointer is refused with length
    // 3 but accepted with length 0, where it counts as the empty string.
    EXPECT_EQ(md5OfString("abc", -1, out, 33), -1);
    EXPECT_EQ(md5OfString(nullptr, 3, out, 33), -1);
    EXPECT_EQ(md5OfString(nullptr, 0, out, 33), 32);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Test, LargeFileMatchesItsContents)
{
    nltest::TempDir dir;
    std::string data(1024 * 1024 + 333, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Gives the data a varying pattern: index 1 yields 7919 >> 3 = 989, whose low byte is 221.
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    const std::string file = dir.fileStd("big.bin");
    ASSERT_EQ(util::writeFileBytes(file, data.data(), data.size()), data.size());
    char fromFile[33], fromString[33];
    EXPECT_EQ(md5OfFile(file.c_str(), fromFile, 33), 32);
    EXPECT_EQ(md5OfString(data.data(), static_cast<int>(data.size()), fromString, 33), 32);
    EXPECT_STREQ(fromFile, fromString);
}

TEST(Md5Test, FileFailuresLeaveTheBufferUntouched)
{
    nltest::TempDir dir;
    char out[33];
    std::memset(out, '#', sizeof out);
    // The fill above serves the four failing calls of this test, so the check of out[0] at the end
    // covers them together.
    EXPECT_EQ(md5OfFile(dir.fileStd("missing").c_str(), out, 33), -1);
    // A directory opens but cannot be read: no digest of what was read.
    EXPECT_EQ(md5OfFile(dir.pathStd().c_str(), out, 33), -1);
    EXPECT_EQ(md5OfFile(nullptr, out, 33), -1);
    const std::string file = dir.fileStd("f");
    ASSERT_EQ(util::writeFileBytes(file, "abc", 3), 3u);
    EXPECT_EQ(md5OfFile(file.c_str(), out, 10), -1);
    EXPECT_EQ(out[0], '#');
}

} // namespace
