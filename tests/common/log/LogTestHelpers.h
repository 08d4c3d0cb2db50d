#pragma once

#include <functional>
#include <string>
#include <vector>

// The logger registry is process-wide and is set up once, so every case that
// needs a registry in its first phase runs in a child process of its own.
namespace logtest {

// Runs body in a fresh run of this test executable (gtest's "threadsafe"
// death-test style re-executes the binary for the current test only), where
// the registry is empty and not set up. The case fails when the child fails
// any gtest expectation inside body or does not finish.
void runInFreshProcess(const std::function<void()>& body);

// Sends standard output into a file while it lives; the console sink of the
// loggers writes there.
class StdoutCapture
{
public:
    explicit StdoutCapture(std::string path);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::vector<std::string> lines() const;

private:
    std::string m_path;
    int m_saved = -1;
};

// The lines of a file without their line ends; empty when it is missing.
std::vector<std::string> readLines(const std::string& path);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Configures the registry the way the start-up does and sets it up.
void setUpRegistry(const std::string& logFile, int level, int mask = 15, int maxBytes = 5242880,
                   int maxFiles = 5);

// Lines that contain needle.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& needle);

} // namespace logtest
