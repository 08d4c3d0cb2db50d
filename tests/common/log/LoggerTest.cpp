/*
 * Tests the process-wide logger registry: lookup by name, level filtering, line patterns, the
 * change from the phase before set-up to the one after it, file rotation, and the fallback when a
 * file cannot be opened. Most tests run in a child process, since set-up takes effect once per
 * process. There they log through named loggers and record macros, then read the file and the
 * captured console back. Where both are used, the capture must start before the first logger
 * writes.
 */
#include "LogRecord.h"
#include "LogTestHelpers.h"
#include "Logger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using logtest::linesWith;
using logtest::readLines;
using logtest::runInFreshProcess;

namespace {

// Indexed by the numeric level, 0 for trace up to 5 for critical, so the order must follow
// spdlog's level numbers.
const char* const kLevelNames[] = {"trace", "debug", "info", "warning", "error", "critical"};

// "[date time level TID:n name]: " of a file line.
std::string filePrefix(const std::string& level, const std::string& name)
{
    // Level and name go into the expression unescaped, so a caller may pass a pattern such as
    // "(RotA|RotB)" and get a capture group. Records have an empty name, which leaves a space
    // directly before the bracket.
    return R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )" + level + R"( TID:\d+ )" + name + R"(\]: )";
}

// The console shows the time of day without the date; the rest matches the file form.
std::string consolePrefix(const std::string& level, const std::string& name)
{
    return R"(\[\d{2}:\d{2}:\d{2}\.\d{3} )" + level + R"( TID:\d+ )" + name + R"(\]: )";
}

} // namespace

TEST(Logger, SameNameGivesSameObject)
{
    const auto first = nl::Logger::get("ScanManager");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, nl::Logger::get("ScanManager"));
    // A file passed later does not touch the existing logger.
    EXPECT_EQ(first, nl::Logger::get("ScanManager", "/nonexistent/other.log"));
    // One sink is the console alone. Had the path in the later request been applied, there would
    // be a second one for the file.
    EXPECT_EQ(first->logger()->sinks().size(), 1u);

    const auto other = nl::Logger::get("ScanState");
    EXPECT_NE(first, other);
    EXPECT_EQ(first->logger()->name(), "ScanManager");
    EXPECT_EQ(other->logger()->name(), "ScanState");
    // A null name counts as the empty name, so both give the same logger.
    EXPECT_EQ(nl::Logger::get(nullptr), nl::Logger::get(""));
}

TEST(Logger, ConcurrentFirstRequestsCreateOneLogger)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 20;
    // Sized before the threads start, and each thread appends only to its own entry, so the
    // vectors need no lock.
    std::vector<std::vector<std::shared_ptr<nl::Logger>>> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread index is captured by value because the loop changes it; the rest is captured
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ++ready;
            // Each thread waits until all have arrived, so that the first requests for a name
            // really compete.
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            for (int n = 0; n < kNames; ++n) {
                got[t].push_back(nl::Logger::get(("Concurrent" + std::to_string(n)).c_str()));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int n = 0; n < kNames; ++n) {
        for (int t = 1; t < kThreads; ++t) {
            // Comparing each thread with thread 0 is enough to show that all eight got the same
            // object for a name.
            EXPECT_EQ(got[t][n], got[0][n]) << "name " << n << ", thread " << t;
        }
    }
}

// For every configured level: which record and named-logger levels reach the
// file, and under which level name.
TEST(Logger, ConfiguredLevelFiltersRecordsAndNamedLoggers)
{
    // The valid levels are 0 to 5; -1, 6 and 7 lie outside and must silence everything.
    for (int configured : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE("configured level " + std::to_string(configured));
        // Set-up works once per process, so each configured level needs a child of its own.
        runInFreshProcess([configured] {
            nltest::TempDir dir;
            const std::string logFile = dir.fileStd("nlScan5.log");
            logtest::setUpRegistry(logFile, configured, 1);

            // Starts one below and ends one above the valid range. The line number carries the
            // level, so level 3 is found as levels.cpp:103.
            for (int level = -1; level <= 6; ++level) {
                LogRecord(level, "levels.cpp", 100 + level) << "record";
            }
            const auto named = nl::Logger::get("Levels");
            for (int level = 0; level <= 5; ++level) {
                named->log(static_cast<spdlog::level::level_enum>(level), "named {}", level);
            }

            const auto lines = readLines(logFile);
            size_t expectedLines = 0;
            for (int level = 0; level <= 5; ++level) {
                // With level 3 configured, levels 3, 4 and 5 are written, each once as a record
                // and once by the named logger, which makes six lines in total. A configured level
                // outside the range expects none.
                const bool written = configured >= 0 && configured <= 5 && level >= configured;
                expectedLines += written ? 2 : 0;
                const std::string name = kLevelNames[level];
                // Starting the search text with "]: " ties the match to the beginning of the
                // message.
                const auto records = linesWith(lines, "]: levels.cpp:" + std::to_string(100 + level) + " record");
                const auto namedLines = linesWith(lines, "Levels]: named " + std::to_string(level));
                // Has to be fatal, because the pattern checks below read the first element.
                ASSERT_EQ(records.size(), written ? 1u : 0u) << name;
                ASSERT_EQ(namedLines.size(), written ? 1u : 0u) << name;
                if (written) {
                    EXPECT_TRUE(std::regex_match(records[0], std::regex(filePrefix(name, "") + ".*")))
                        << records[0];
                    EXPECT_TRUE(std::regex_match(namedLines[0], std::regex(filePrefix(name, "Levels") + ".*")))
                        << namedLines[0];
                }
            }
            // Records of levels -1 and 6 write nothing at all.
            EXPECT_EQ(lines.size(), expectedLines);
        });
    }
}

TEST(Logger, FileAndConsoleLinePatterns)
{
    runInFreshProcess([] {
        nltest::TempDir dir;
        const std::string logFile = dir.fileStd("logs/nlScan5.log");
        // The folder must exist before the earlier run's file can be placed in it.
        ASSERT_TRUE(QDir().mkpath(dir.file("logs")));
        // The file of an earlier run is continued, not rotated at opening.
        ASSERT_TRUE(nltest::writeAll(QString::fromStdString(logFile), "earlier run\n"));
        logtest::StdoutCapture console(dir.fileStd("console.txt"));
        logtest::setUpRegistry(logFile, 2);

        // The line number is taken on the same source line as the macro, since the record reports
        // that line.
        NL_INFO << "hello " << 42; const int line = __LINE__;
        nl::Logger::get("ScanManager")->info("Connect to scanner, name={}, serial={}", "X1", "SN7");

        const std::string recordMessage = "LoggerTest\\.cpp:" + std::to_string(line) + " hello 42";
        const std::string namedMessage = "Connect to scanner, name=X1, serial=SN7";

        const auto lines = readLines(logFile);
        // One line from the earlier run and two new ones; a file truncated at opening would have
        // lost the first.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "earlier run");
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(filePrefix("info", "") + recordMessage))) << lines[1];
        EXPECT_TRUE(std::regex_match(lines[2], std::regex(filePrefix("info", "ScanManager") + namedMessage)))
            << lines[2];
        EXPECT_EQ(logtest::readFile(logFile).find('\r'), std::string::npos);
        // The first rotated file would carry this name, so its absence shows that opening did not
        // rotate.
        EXPECT_FALSE(logtest::fileExists(dir.fileStd("logs/nlScan5.1.log")));

        const auto shown = console.lines();
        // The earlier run's line exists only in the file, so the console has one line fewer.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(std::regex_match(shown[0], std::regex(consolePrefix("info", "") + recordMessage))) << shown[0];
        EXPECT_TRUE(std::regex_match(shown[1], std::regex(consolePrefix("info", "ScanManager") + namedMessage)))
            << shown[1];
    });
}

TEST(Logger, LoggersMadeBeforeSetupAreResinkedAndKeepInfo)
{
    runInFreshProcess([] {
        nltest::TempDir dir;
        const std::string logFile = dir.fileStd("logs/nlScan5.log");
        // The test does not create this folder, so the line expected in the file depends on the
        // logger creating it.
        const std::string ownFile = dir.fileStd("own/own.log");
        logtest::StdoutCapture console(dir.fileStd("console.txt"));

        // First phase: console at info, plus a file only when one is given.
        const auto early = nl::Logger::get("Early");
        const auto earlyWithFile = nl::Logger::get("EarlyFile", ownFile.c_str());
        early->info("early info before");
        early->debug("early debug before");
        earlyWithFile->info("own before");
        NL_DEBUG << "record debug before";
        NL_INFO << "record info before";

        EXPECT_FALSE(logtest::fileExists(logFile));
        auto shown = console.lines();
        EXPECT_EQ(linesWith(shown, "Early]: early info before").size(), 1u);
        EXPECT_EQ(linesWith(shown, "record info before").size(), 1u);
        // Covers both debug messages, the named logger's and the record's, since both end in the
        // same words.
        EXPECT_TRUE(linesWith(shown, "debug before").empty());
        const auto own = readLines(ownFile);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_TRUE(std::regex_match(own[0], std::regex(filePrefix("info", "EarlyFile") + "own before"))) << own[0];

        // Trace is configured on purpose: it differs from the info level of the first phase, so
        // the checks below can tell which of the two a logger uses.
        logtest::setUpRegistry(logFile, 0);

        early->debug("early debug after");
        early->info("early info after");
        earlyWithFile->info("own after");
        NL_DEBUG << "record debug after";
        NL_INFO << "record info after";
        const auto late = nl::Logger::get("Late");
        late->trace("late trace");

        // Loggers from the first phase keep info after set-up, and only later ones take the
        // configured level.
        EXPECT_EQ(early->logger()->level(), spdlog::level::info);
        EXPECT_EQ(late->logger()->level(), spdlog::level::trace);

        const auto lines = readLines(logFile);
        EXPECT_EQ(linesWith(lines, "Early]: early info after").size(), 1u);
        EXPECT_EQ(linesWith(lines, "record info after").size(), 1u);
        EXPECT_EQ(linesWith(lines, "Late]: late trace").size(), 1u);
        // Records are filtered like the early loggers here, because records were already written
        // before set-up.
        EXPECT_TRUE(linesWith(lines, "debug after").empty());
        // Messages from the first phase are not copied into the log file afterwards.
        EXPECT_TRUE(linesWith(lines, "before").empty());
        // The logger given a file keeps writing there with the configured sinks.
        EXPECT_TRUE(linesWith(lines, "own after").empty());
        EXPECT_EQ(linesWith(readLines(ownFile), "EarlyFile]: own after").size(), 1u);

        // The earlier list was a snapshot, so the console file has to be read again.
        shown = console.lines();
        EXPECT_EQ(linesWith(shown, "Early]: early info after").size(), 1u);
        EXPECT_EQ(linesWith(shown, "EarlyFile]: own after").size(), 1u);
        EXPECT_EQ(linesWith(shown, "Late]: late trace").size(), 1u);

        // A second set-up, and a level set after set-up, change nothing.
        nl::Logger::setLevel(5);
        nl::Logger::setup();
        const auto later = nl::Logger::get("Later");
        // Level 5 would drop a debug message, so this line reaching the file shows that the first
        // configuration still holds.
        later->debug("later debug");
        EXPECT_EQ(later->logger()->level(), spdlog::level::trace);
        EXPECT_EQ(linesWith(readLines(logFile), "Later]: later debug").size(), 1u);
    });
}

TEST(Logger, LevelOutsideRangeSilencesEveryLogger)
{
    runInFreshProcess([] {
        nltest::TempDir dir;
        const std::string logFile = dir.fileStd("nlScan5.log");
        logtest::StdoutCapture console(dir.fileStd("console.txt"));
        const auto early = nl::Logger::get("Early");

        logtest::setUpRegistry(logFile, 7);

        early->critical("early critical");
        const auto late = nl::Logger::get("Late");
        late->critical("late critical");
        NL_CRITICAL << "record critical";

        // This level would let a critical message through, so the silence of the early logger does
        // not come from here. Code that asks level() cannot tell that the logger is silenced.
        EXPECT_EQ(early->logger()->level(), spdlog::level::info);
        EXPECT_EQ(late->logger()->level(), spdlog::level::off);
        // Holds for a missing file as well as an empty one, as both read as an empty string.
        EXPECT_TRUE(logtest::readFile(logFile).empty());
        EXPECT_TRUE(console.lines().empty());
    });
}

// Two loggers on two threads write the one file through a small size limit:
// the rotated files follow the naming and count rules, and the kept files hold
// an unbroken tail of each logger's lines.
TEST(Logger, RotationKeepsFiveOlderFilesWithoutLosingLines)
{
    runInFreshProcess([] {
        constexpr int kMaxBytes = 4096;
        // A line takes at least 114 bytes, so 600 lines come to more than 68000, while six files
        // of 4096 bytes hold 24576. The oldest files are therefore certain to be dropped.
        constexpr int kLines = 300;
        nltest::TempDir dir;
        const std::string base = dir.fileStd("logs/nlScan5");
        logtest::setUpRegistry(base + ".log", 2, 1, kMaxBytes, 5);

        const auto writer = [](const char* name) {
            const auto logger = nl::Logger::get(name);
            for (int i = 0; i < kLines; ++i) {
                // The number is padded to four digits to fit the pattern below and to keep the
                // message length constant.
                logger->info("{} {:04} {}", name, i, std::string(60, 'x'));
            }
        };
        std::thread a(writer, "RotA");
        std::thread b(writer, "RotB");
        // Both writers must be done before the files are examined, or a rotation could rename them
        // in between.
        a.join();
        b.join();

        // Oldest first.
        const std::vector<std::string> files = {base + ".5.log", base + ".4.log", base + ".3.log",
                                                base + ".2.log", base + ".1.log", base + ".log"};
        // Five older files plus the current one are the limit, so a sixth must not appear.
        EXPECT_FALSE(logtest::fileExists(base + ".6.log"));
        std::vector<std::vector<std::string>> contents;
        for (const std::string& file : files) {
            ASSERT_TRUE(logtest::fileExists(file)) << file;
            EXPECT_LE(logtest::readFile(file).size(), size_t(kMaxBytes)) << file;
            contents.push_back(readLines(file));
            ASSERT_FALSE(contents.back().empty()) << file;
        }
        // A file was rotated only when the next line would not fit.
        for (size_t i = 0; i + 1 < files.size(); ++i) {
            // The lines come without their line end, so one byte is added back. A file of 4010
            // bytes followed by a line of 117 characters gives 4128, which is over 4096, so the
            // rotation was due.
            EXPECT_GT(logtest::readFile(files[i]).size() + contents[i + 1].front().size() + 1, size_t(kMaxBytes))
                << files[i];
        }

        // Group 1 is the logger name from the prefix, group 2 the name in the message and group 3
        // the line number. Matching the whole line also catches text mixed from two threads.
        const std::regex pattern(filePrefix("info", "(RotA|RotB)") + R"((RotA|RotB) (\d{4}) x{60})");
        std::map<std::string, std::vector<int>> numbers;
        for (const auto& lines : contents) {
            for (const std::string& line : lines) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
                EXPECT_EQ(m[1].str(), m[2].str());
                // The files are visited from oldest to newest, so each list holds a logger's
                // numbers in the order they were written.
                numbers[m[2].str()].push_back(std::stoi(m[3].str()));
            }
        }
        // A writer that finished long before the other may have been rotated
        // out completely; whatever is kept of each must be an unbroken tail.
        ASSERT_FALSE(numbers.empty());
        for (const auto& [name, seen] : numbers) {
            // The newest lines are never the ones dropped, so each logger that still appears must
            // end with 299.
            EXPECT_EQ(seen.back(), kLines - 1) << name;
            for (size_t i = 1; i < seen.size(); ++i) {
                ASSERT_EQ(seen[i], seen[i - 1] + 1) << name << " line lost or out of order";
            }
        }
    });
}

TEST(Logger, UnopenableLogFileFallsBackToRemainingSinks)
{
    runInFreshProcess([] {
        nltest::TempDir dir;
        // A plain file where the log folder should be.
        ASSERT_TRUE(nltest::writeAll(dir.file("blocker"), "x"));
        // No folder can be created beneath a plain file, so opening this path has to fail.
        const std::string logFile = dir.fileStd("blocker/logs/nlScan5.log");
        const std::string ownFile = dir.fileStd("blocker/own.log");
        logtest::StdoutCapture console(dir.fileStd("console.txt"));

        // A log file that cannot be opened must not disturb the program: no request, set-up or
        // message may throw.
        EXPECT_NO_THROW({
            nl::Logger::get("EarlyBad", ownFile.c_str())->info("early still logs");
            logtest::setUpRegistry(logFile, 2);
            nl::Logger::get("A")->info("a still logs");
            nl::Logger::get("B")->info("b still logs");
            NL_INFO << "record still logs";
        });

        const auto shown = console.lines();
        for (const char* text : {"early still logs", "a still logs", "b still logs", "record still logs"}) {
            // Exactly one copy each: the failed file neither swallows a message nor causes it to
            // be repeated on the console.
            EXPECT_EQ(linesWith(shown, text).size(), 1u) << text;
        }
        // Tried once before and once at set-up.
        EXPECT_EQ(linesWith(shown, "Cannot open the log file \"" + ownFile + "\"").size(), 2u);
        // Said once, by the first logger that tried.
        const auto failures = linesWith(shown, "Cannot open the log file \"" + logFile + "\"");
        ASSERT_EQ(failures.size(), 1u);
        // The failure is reported as an ordinary error line under the name of A, the first logger
        // to need the shared file; EarlyBad has its own file and reports that one instead.
        EXPECT_TRUE(std::regex_match(failures[0], std::regex(consolePrefix("error", "A") + ".*"))) << failures[0];
    });
}
