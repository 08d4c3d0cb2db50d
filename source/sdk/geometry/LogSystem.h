#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace DIZ {

// The library's log: lines go to the program's logger
// "qdPointCloudProcessing" and, once a file is opened, to that file too
// ("qdPointCloudProcessing.log" in the program's set-up).
class LogSystem
{
public:
    static LogSystem* Get();

    // Opens path for appending (closing a file opened before). False when it
    // cannot be opened; lines then go to the logger only.
    bool Open(const std::string& path);
    // Flushes and closes the file; false when closing failed.
    bool Close();
    bool IsOpen() const;
    std::string GetPath() const;

    // The file stream itself. Writing to it directly is for a single thread
    // (the program closes it on exit); the library writes through Write.
    std::ofstream& GetLogStream() { return m_stream; }

    // One line at level 0 trace .. 5 critical, thread-safe.
    void Write(int level, const std::string& text);

    LogSystem(const LogSystem&) = delete;
    LogSystem& operator=(const LogSystem&) = delete;

private:
    LogSystem() = default;

    mutable std::mutex m_mutex;
    std::ofstream m_stream;
    std::string m_path;
};

} // namespace DIZ
