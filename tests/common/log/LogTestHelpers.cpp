/*
 * Gives the logger tests a fresh process to run in, a way to capture standard output, and readers
 * for the files the loggers write. A test body runs in a child whose exit code carries the result
 * back to the parent. Inside it, a body usually starts a capture, sets up the registry, logs, and
 * then reads lines back.
 */
#include "LogTestHelpers.h"

#include "Logger.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace logtest {

namespace {

// The child reports no test events of its own: its failures go to standard
// error, which the parent shows when the case fails.
[[noreturn]] void runAndExit(const std::function<void()>& body)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        // Failures from any thread land in the results array while the reporter lives; the
        // enclosing block ends that before the array is read.
        body();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.failed()) {
            ++failures;
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
        }
    }
    // _Exit runs no exit handlers or static destructors and need not flush buffers, so the failure
    // text and other pending output are flushed first.
    std::fflush(nullptr);
    std::_Exit(failures == 0 ? 0 : 1);
}

} // namespace

void runInFreshProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAndExit(body), ::testing::ExitedWithCode(0), "");
}

StdoutCapture::StdoutCapture(std::string path) : m_path(std::move(path))
{
    // Text buffered before the capture belongs to the old target and must leave the buffer before
    // the descriptor changes.
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

StdoutCapture::~StdoutCapture()
{
    // The reverse order: buffered text still belongs to the capture file, so it is flushed before
    // the old target is restored.
    std::fflush(stdout);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
}

std::vector<std::string> StdoutCapture::lines() const
{
    // Without this, output still in this process's buffer would be missing from the file.
    std::fflush(stdout);
    return readLines(m_path);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, so callers cannot tell it from an empty
    // file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void setUpRegistry(const std::string& logFile, int level, int mask, int maxBytes, int maxFiles)
{
    // The settings come before setup(), because a level set after it no longer has an effect.
    nl::Logger::setSinks(mask);
    nl::Logger::setLevel(level);
    nl::Logger::setFileSink(logFile.c_str(), maxBytes, maxFiles);
    nl::Logger::setup();
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& needle)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(needle) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace logtest
