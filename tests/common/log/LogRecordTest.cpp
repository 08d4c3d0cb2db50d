/*
 * Checks how values streamed into a LogRecord come out as one text line in the log file. A table
 * pairs each streaming function with its expected text; the loop gives each record its case number
 * as line number, so a line in the file can be matched with its case. The work runs in a child
 * process, because the registry has to be set up with the test's own file first. Compile-time
 * checks cover the cutting of a path to its base name.
 */
#include "LogRecord.h"
#include "LogTestHelpers.h"

#include "TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

// Evaluated by the compiler, so a wrong offset stops the build. The offset is the position after
// the last separator of either kind: in "a\b/c.cpp" the slash at 3 comes last, which gives 4.
static_assert(nl::detail::baseNameOffset("a/b/c.cpp") == 4, "");
static_assert(nl::detail::baseNameOffset("c.cpp") == 0, "");
static_assert(nl::detail::baseNameOffset("C:\\src\\c.cpp") == 7, "");
static_assert(nl::detail::baseNameOffset("a\\b/c.cpp") == 4, "");

namespace {

struct StreamCase
{
    // Takes the record by reference, so the loop that creates it also decides its level, file name
    // and line number.
    std::function<void(LogRecord&)> stream;
    std::string text;
};

// The message part of a line: what follows "]: ".
std::string messageOf(const std::string& line)
{
    // Searches for the first marker, so a message that itself contains "]: " is returned whole.
    const size_t at = line.find("]: ");
    return at == std::string::npos ? std::string() : line.substr(at + 3);
}

} // namespace

TEST(LogRecord, WritesFileLineAndStreamedValues)
{
    logtest::runInFreshProcess([] {
        const std::vector<StreamCase> cases = {
            {[](LogRecord&) {}, ""},
            {[](LogRecord& r) { r << true << " " << false; }, "true false"},
            {[](LogRecord& r) { r << QString::fromUtf8("扫描 Größe") << QStringLiteral(" ok"); }, "扫描 Größe ok"},
            {[](LogRecord& r) { r << "c string, " << std::string("std string"); }, "c string, std string"},
            {[](LogRecord& r) { r << static_cast<const char*>(nullptr) << " then more"; }, "(null) then more"},
            {[](LogRecord& r) { r << INT_MIN << " " << UINT_MAX; }, "-2147483648 4294967295"},
            {[](LogRecord& r) { r << LONG_MIN << ' ' << ULONG_MAX; }, "-9223372036854775808 18446744073709551615"},
            {[](LogRecord& r) { r << LLONG_MIN << ' ' << ULLONG_MAX; }, "-9223372036854775808 18446744073709551615"},
            {[](LogRecord& r) {
                 // Small integer types, signed and unsigned char included, must print as numbers;
                 // only plain char prints as a character.
                 r << short(-5) << ' ' << static_cast<unsigned short>(65535) << ' ' << static_cast<signed char>(-7)
                   << ' ' << static_cast<unsigned char>(200) << ' ' << 'c';
             },
             "-5 65535 -7 200 c"},
            {[](LogRecord& r) { r << 3.14159265f << " " << 1234567.0 << " " << 0.1 << " " << 1e-7; },
             "3.14159 1.23457e+06 0.1 1e-07"},
            {[](LogRecord& r) {
                 // Made-up addresses are enough, since a pointer is printed as its hexadecimal
                 // value; a typed pointer is treated like void*.
                 r << reinterpret_cast<void*>(0x1234) << " " << reinterpret_cast<const int*>(0xabc);
             },
             "0x1234 0xabc"},
        };

        nltest::TempDir dir;
        const std::string logFile = dir.fileStd("nlScan5.log");
        logtest::setUpRegistry(logFile, 0, 1);

        for (size_t i = 0; i < cases.size(); ++i) {
            LogRecord record(2, "src.cpp", int(i) + 1);
            cases[i].stream(record);
        }
        // __LINE__ must stay on the same source line as the macro, or the expected number would be
        // off.
        NL_WARN << "from the macro"; const int line = __LINE__;

        const auto lines = logtest::readLines(logFile);
        // Stops before the indexing below could run past the end. The count also shows that a
        // record with nothing streamed still writes its line.
        ASSERT_EQ(lines.size(), cases.size() + 1);
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(messageOf(lines[i]), "src.cpp:" + std::to_string(i + 1) + " " + cases[i].text) << "case " << i;
        }
        EXPECT_EQ(messageOf(lines.back()), "LogRecordTest.cpp:" + std::to_string(line) + " from the macro");
        EXPECT_NE(lines.back().find(" warning TID:"), std::string::npos) << lines.back();
    });
}
