#pragma once

#include <string>

namespace nltest {

// The texts that reach the logger of the log records (the logger with the
// empty name) while a test runs. One capture per process, attached on
// first use.
class LogCapture
{
public:
    static LogCapture& instance();

    bool contains(const std::string& needle) const;
    int count(const std::string& needle) const;
    void clear();

private:
    LogCapture() = default;
};

} // namespace nltest
