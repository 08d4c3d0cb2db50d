/*
 * Tests the file helpers: whole-file and partial reads, byte, text and UTF-16 writes, opening,
 * copying, removal and free space. A typical test writes a file with one helper and reads it back
 * with another, so a fault in either shows up. Failure results get equal attention: the read
 * helpers must leave the caller's size, vector or string untouched when a file cannot be read.
 * Since 0 can mean both an empty file and a failure, the tests use a second sign, such as a null
 * pointer, an unchanged output or the file's existence, to tell them apart.
 */
#include "UtilFile.h"
#include "UtilText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kChineseName = "\xE6\x89\xAB\xE6\x8F\x8F\xE6\x95\xB0\xE6\x8D\xAE.bin";

// Each test gets a fresh temporary folder, so names can be reused between tests without clashing.
class UtilFileTest : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_dir.fileStd(name); }

    nltest::TempDir m_dir;
};

TEST_F(UtilFileTest, WriteReadRoundTripsForPlainAndNonAsciiNames)
{
    // The explicit length is needed because the first byte is zero and would end a plain C string.
    // The line ending and the 0xFF byte would show any text translation or character conversion on
    // the way.
    std::string payload("\x00\x01\r\n\xFFzz", 7);
    for (const std::string& name : {std::string("plain.bin"), kChineseName}) {
        SCOPED_TRACE(name);
        const std::string file = path(name);
        // The file must not exist yet, or the later existence checks would prove nothing about the
        // write.
        EXPECT_FALSE(util::fileExists(file));
        ASSERT_EQ(util::writeFileBytes(file, payload.data(), payload.size()), 7u);
        EXPECT_TRUE(util::fileExists(file));
        EXPECT_TRUE(util::fileExists(util::utf8ToWide(file)));
        EXPECT_EQ(util::fileSize(file), 7);
        EXPECT_EQ(util::fileSize(util::utf8ToWide(file)), 7);

        std::size_t size = 99;
        // The caller owns the returned array and must free it with delete[], which this smart
        // pointer does.
        std::unique_ptr<char[]> bytes(util::readFileBytes(file, size));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes.get(), size), payload);

        // The old elements must be replaced and not added to: the vector has to end up equal to
        // the payload.
        std::vector<char> vec{'o', 'l', 'd'};
        EXPECT_EQ(util::readFileToVector(file, vec), 7u);
        EXPECT_EQ(std::string(vec.begin(), vec.end()), payload);

        // Replaced, not appended.
        ASSERT_EQ(util::writeFileBytes(file, "ab", 2), 2u);
        EXPECT_EQ(util::fileSize(file), 2);
        EXPECT_TRUE(util::removeFile(util::utf8ToWide(file)));
        EXPECT_FALSE(util::fileExists(file));
        // Removing a file that is already gone is reported as a failure.
        EXPECT_FALSE(util::removeFile(file));
    }
}

TEST_F(UtilFileTest, EmptyFileReadsAsZeroLengthArray)
{
    const std::string file = path("empty");
    // The result is not checked, because 0 stands for success as well as failure here. The
    // existence check that follows settles it.
    util::writeFileBytes(file, nullptr, 0);
    ASSERT_TRUE(util::fileExists(file));
    std::size_t size = 5;
    std::unique_ptr<char[]> bytes(util::readFileBytes(file, size));
    // A non-null pointer with size 0 means an empty file, while null means the read failed.
    // Callers need the pointer to tell the two apart.
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(UtilFileTest, MissingOrUnreadableInputsFail)
{
    const std::string missing = path("missing.txt");
    const std::string directory = m_dir.pathStd();
    for (const std::string& file : {missing, directory}) {
        SCOPED_TRACE(file);
        // A missing file and a directory both give 0, the same value as an empty file, so the size
        // alone does not prove that a file is there.
        EXPECT_EQ(util::fileSize(file), 0);
        std::size_t size = 42;
        EXPECT_EQ(util::readFileBytes(file, size), nullptr);
        // The size keeps its old value on failure, so it means something only when the returned
        // pointer is not null.
        EXPECT_EQ(size, 42u);
        std::vector<char> vec{'x'};
        EXPECT_EQ(util::readFileToVector(file, vec), 0u);
        EXPECT_EQ(vec, std::vector<char>{'x'});
    }
}

// writeFileBytes counts the bytes written: the length, or 0 on failure. An
// empty write that succeeds also gives 0, and leaves an empty file.
TEST_F(UtilFileTest, WriteFileBytesReturnsTheBytesWritten)
{
    const std::string data(70000, 'd');
    const std::string existing = path("existing");
    ASSERT_EQ(util::writeFileBytes(existing, "previous content", 16), 16u);
    struct Case
    {
        std::string name;
        std::string file;
        const char* data;
        std::size_t length;
        std::size_t result;
        std::int64_t sizeAfter; // -1: no file of that name
    };
    // The order of the cases matters: "empty write over a file" needs the 70000 bytes that "new
    // file" put there, to show that a write of length 0 still empties an existing file. The folder
    // case expects size 0 because the folder exists but fileSize gives 0 for a directory.
    const std::vector<Case> cases = {
        {"new file", path("new"), data.data(), data.size(), data.size(), std::int64_t(data.size())},
        {"replaces a longer file", existing, "ab", 2, 2, 2},
        {"empty write", path("empty"), nullptr, 0, 0, 0},
        {"empty write over a file", path("new"), data.data(), 0, 0, 0},
        {"missing folder", path("no/such/dir/f"), "a", 1, 0, -1},
        {"no data", path("null"), nullptr, 3, 0, -1},
        {"the folder itself", m_dir.pathStd(), "a", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(util::writeFileBytes(c.file, c.data, c.length), c.result);
        if (c.sizeAfter < 0) {
            EXPECT_FALSE(util::fileExists(c.file));
        } else {
            EXPECT_TRUE(util::fileExists(c.file));
            EXPECT_EQ(util::fileSize(c.file), c.sizeAfter);
        }
    }
    // Writes to this device fail with "no space left", which stands in for a full disk. The test
    // leaves the check out where the device is absent or not writable.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(util::writeFileBytes("/dev/full", data.data(), data.size()), 0u);
    }
}

// readFileText replaces the text only when the file could be read.
TEST_F(UtilFileTest, ReadFileTextLeavesTheTextAloneWhenTheFileCannotBeRead)
{
    const std::string empty = path("empty.txt");
    const std::string crlf = path("crlf.txt");
    util::writeFileBytes(empty, nullptr, 0);
    ASSERT_EQ(util::writeFileBytes(crlf, "a\r\nb\n", 5), 5u);
    struct Case
    {
        std::string name;
        std::string file;
        std::size_t result;
        std::string text;
    };
    // The first three cases return 0, and only the text tells them apart: an empty file clears it,
    // while a missing file or a folder leaves "stale". The last file has 5 bytes and reads as 4
    // characters, because CR LF becomes one LF.
    const std::vector<Case> cases = {
        {"missing file", path("missing.txt"), 0, "stale"},
        {"a folder", m_dir.pathStd(), 0, "stale"},
        {"empty file", empty, 0, ""},
        {"CR LF file", crlf, 4, "a\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "stale";
        EXPECT_EQ(util::readFileText(c.file, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(UtilFileTest, TextFiles)
{
    const std::string file = path("text.txt");
    util::writeFileText(file, "line1\nline2");
    std::string text;
    // The text written has 11 characters, and the write adds a line feed at the end, which makes
    // 12.
    EXPECT_EQ(util::readFileText(file, text), 12u);
    EXPECT_EQ(text, "line1\nline2\n");

    // A file written on Windows: CR LF reads as LF, so the length is smaller
    // than the file; a lone CR stays.
    const std::string crlf = "a\r\nb\rc\r\n";
    ASSERT_EQ(util::writeFileBytes(file, crlf.data(), crlf.size()), crlf.size());
    // The file has 8 bytes. Its two CR LF pairs shrink to one character each, which leaves 6, and
    // the CR between b and c is kept.
    EXPECT_EQ(util::readFileText(file, text), 6u);
    EXPECT_LT(text.size(), static_cast<std::size_t>(util::fileSize(file)));
    EXPECT_EQ(text, "a\nb\rc\n");
}

TEST_F(UtilFileTest, PartialAndWideReads)
{
    const std::string file = path(kChineseName);
    std::vector<char16_t> units(3000);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The values run from 0x4E00 to 0x59B7, below the surrogate range, so each unit is a whole
        // character. The file then takes exactly 2 bytes a unit, 6000 in total, with nothing put
        // in front.
        units[i] = static_cast<char16_t>(0x4E00 + i);
    }
    util::writeFileWide(file, units.data(), static_cast<int>(units.size()));
    EXPECT_EQ(util::fileSize(file), 6000);

    // Both ways of reading must give the same counts and contents.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        std::vector<char16_t> out(4000, u'#');
        // The count and the result are in 16-bit units, not bytes. The '#' at index 2500 shows
        // that nothing is written past the number asked for.
        EXPECT_EQ(util::readFileWide(file, 2500, out.data(), chunked), 2500);
        EXPECT_TRUE(std::equal(units.begin(), units.begin() + 2500, out.begin()));
        EXPECT_EQ(out[2500], u'#');
        // Asking for more than the file holds gives what is there, 3000 units, and is not an
        // error.
        EXPECT_EQ(util::readFileWide(file, 4000, out.data(), chunked), 3000);
        EXPECT_EQ(util::readFileWide(file, 10, nullptr, chunked), 0);
    }

    char buffer[16] = {};
    // Here the count is in bytes, so 4 bytes cover two of the units written above.
    EXPECT_EQ(util::readFilePart(file, 4, buffer), 4);
    EXPECT_EQ(util::readFilePart(file, 4, nullptr), 0);

    testing::internal::CaptureStdout();
    // A file that cannot be opened gives 0 and also prints an error record naming the path.
    EXPECT_EQ(util::readFilePart(path("gone.bin"), 4, buffer), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("AS ERROR [H ", 0), 0u) << out;
    EXPECT_NE(out.find("] : \"open " + path("gone.bin") + " failed\"\n"), std::string::npos) << out;
}

TEST_F(UtilFileTest, OpenFileReportsOnlyNonAsciiFailures)
{
    // For a plain ASCII name the null result is the whole report, and nothing is printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(util::openFile(path("missing"), "rb"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string missing = path("\xE6\x97\xA0.txt");
    testing::internal::CaptureStdout();
    EXPECT_EQ(util::openFile(missing, "rb"), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("AS INFO  [H ", 0), 0u) << out;
    // The literal is split before "errno" because e is a hex digit and would otherwise be read as
    // part of the \x8C escape. Error number 2 means that no such file exists.
    EXPECT_NE(out.find("\"file open failed\xEF\xBC\x8C" "errno:2 ,file:" + missing + "\"\n"), std::string::npos)
        << out;

    // The caller has to close the file that openFile returns.
    std::FILE* f = util::openFile(path("w.txt"), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(UtilFileTest, StreamOpens)
{
    std::ofstream out;
    ASSERT_TRUE(util::openOutFile(out, path(kChineseName), std::ios::binary));
    out << "streamed";
    // Closing flushes the buffered text, so it is on disk before the file is opened for reading.
    out.close();

    std::ifstream in;
    ASSERT_TRUE(util::openInFile(in, path(kChineseName), std::ios::binary));
    std::string word;
    in >> word;
    EXPECT_EQ(word, "streamed");

    std::ifstream none;
    EXPECT_FALSE(util::openInFile(none, path("none"), std::ios::binary));
    // The stream itself is left in its failed state as well, so code that tests the stream and not
    // the result also notices.
    EXPECT_TRUE(none.fail());

    std::filebuf buf;
    EXPECT_TRUE(util::openFileBuf(buf, path("buf"), std::ios::out));
    std::filebuf missing;
    // The folder "x" does not exist, so the open fails.
    EXPECT_FALSE(util::openFileBuf(missing, path("x/y"), std::ios::in));
}

TEST_F(UtilFileTest, CopyFile)
{
    // Larger than one copy block, with a tail.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The pattern repeats every 251 bytes, a length that does not divide a block of a power of
        // two. A block copied to the wrong place would therefore not match.
        big[i] = static_cast<char>(i * 31 % 251);
    }
    const std::string source = path(kChineseName);
    ASSERT_EQ(util::writeFileBytes(source, big.data(), big.size()), big.size());

    const std::string target = path("copy.bin");
    ASSERT_EQ(util::writeFileBytes(target, "previous content that is longer", 31), 31u);
    EXPECT_TRUE(util::copyFile(source, target));
    std::vector<char> copied;
    util::readFileToVector(target, copied);
    EXPECT_EQ(std::string(copied.begin(), copied.end()), big);

    const std::string empty = path("empty");
    util::writeFileBytes(empty, nullptr, 0);
    ASSERT_TRUE(util::fileExists(empty));
    EXPECT_TRUE(util::copyFile(empty, path("empty-copy")));
    EXPECT_TRUE(util::fileExists(path("empty-copy")));
    // Copying an empty file must still create the target, which is why its existence is checked
    // before its size.
    EXPECT_EQ(util::fileSize(path("empty-copy")), 0);
}

TEST_F(UtilFileTest, CopyFileFailures)
{
    const std::string source = path("src.bin");
    ASSERT_EQ(util::writeFileBytes(source, "data", 4), 4u);

    EXPECT_FALSE(util::copyFile(path("missing"), path("t1")));
    // A copy that cannot read its source must not leave an empty target behind.
    EXPECT_FALSE(util::fileExists(path("t1")));
    EXPECT_FALSE(util::copyFile(source, path("no/such/dir/t")));
    // A directory is no file to copy; nothing is created.
    EXPECT_FALSE(util::copyFile(m_dir.pathStd(), path("t2")));
    EXPECT_FALSE(util::fileExists(path("t2")));
    // Copying a file onto itself must not empty it.
    EXPECT_FALSE(util::copyFile(source, source));
    EXPECT_EQ(util::fileSize(source), 4);
    // The link reaches the source under another name, so comparing the two path strings would not
    // reveal that they are the same file. Opening such a target for writing would empty the source
    // before it was read.
    ASSERT_EQ(symlink(source.c_str(), path("alias").c_str()), 0);
    EXPECT_FALSE(util::copyFile(source, path("alias")));
    EXPECT_EQ(util::fileSize(source), 4);
}

TEST_F(UtilFileTest, WriteFailureOnFullDeviceIsReported)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string data(1 << 16, 'x');
    const std::string source = path("src.bin");
    ASSERT_EQ(util::writeFileBytes(source, data.data(), data.size()), data.size());
    // The source reads without trouble, so the false result has to come from the failed write.
    EXPECT_FALSE(util::copyFile(source, "/dev/full"));
}

TEST_F(UtilFileTest, DiskFreeBytes)
{
    EXPECT_GT(util::diskFreeBytes(m_dir.pathStd()), 0);
    // For a path that does not exist the result is 0, the same value a full disk would give.
    EXPECT_EQ(util::diskFreeBytes(path("no/such/dir")), 0);
}

} // namespace
