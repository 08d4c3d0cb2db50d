#pragma once

// Harness of the whole scan chain, shared by the end-to-end test and the
// benchmark: a simulated scanner behind the device layer (nl::ScannerMgr), a
// receive thread that hands every frame pair to a sink (the scan facade's
// inputFrame), a project with one scan sub-project made through the project
// store, the parameter maps the scan workflow hands to the facade, a log of
// the facade's messages and bounded polling of the fuse, mesh and texture
// jobs. No test framework here: the benchmark links it too.

#include "IFrameData.h"
#include "IScan.h"
#include "NotifyUser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nl {
class NaloProject;
class ScanSubProject;
class ScannerMgr;
} // namespace nl

namespace e2e {

using ParamMap = std::map<std::string, std::string>;

// What the simulated scanner is and how it streams.
struct ScannerConfig
{
    std::string serial = "TST20240100010A81";  // model code 0A8, colour camera
    std::string key = "326c90f57efde026";      // the device layer's default access key
    int width = 160;                           // depth, infrared and colour size
    int height = 100;
    double fps = 25.0;
    double detail = 0.15;                      // built-in scene detail
    int markers = 24;
    // The hand-held path: a slow, steady sweep keeps the motion between the
    // frames the tracking gets to (it skips frames while busy) small.
    double angularSpeed = 6.0;   // degrees per second around the object
    double jitterPosition = 0.2; // mm
    double jitterRotation = 0.1; // degrees
};

// The simulated scanner connected through the device layer, its camera
// files copied into paramFolder and its depth and colour streams running.
class SimScanner
{
public:
    SimScanner();
    ~SimScanner();
    SimScanner(const SimScanner&) = delete;
    SimScanner& operator=(const SimScanner&) = delete;

    // deviceFolder: an empty folder for the library's device descriptions.
    bool open(const ScannerConfig& config, const std::string& deviceFolder, const std::string& paramFolder,
              std::string& why);
    // Stops the streams, disconnects and empties the simulated library.
    void close();

    nl::ScannerMgr& manager() { return *m_manager; }
    const ScannerConfig& config() const { return m_config; }
    float depthScale() const { return m_depthScale; }
    const std::string& paramFolder() const { return m_paramFolder; }
    // Model name the device layer lists for the serial.
    std::string modelName() const;

private:
    ScannerConfig m_config;
    std::shared_ptr<nl::ScannerMgr> m_manager;
    std::string m_deviceFolder;
    std::string m_paramFolder;
    float m_depthScale = 0.0f;
    bool m_open = false;
};

// The receive thread: fetches frame pairs from the device layer and hands
// each to the sink until count pairs were delivered (or stop).
class FrameFeeder
{
public:
    using Sink = std::function<void(nl::FramePtr depth, nl::FramePtr colour)>;

    ~FrameFeeder();
    void start(nl::ScannerMgr& manager, int count, Sink sink);
    // True when the count was reached within the time.
    bool wait(int timeoutMs);
    void stop();
    int delivered() const { return m_delivered.load(); }
    int fetchFailures() const { return m_failures.load(); }
    int withoutColour() const { return m_noColour.load(); }
    double seconds() const { return m_seconds.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_failures{0};
    std::atomic<int> m_noColour{0};
    std::atomic<double> m_seconds{0.0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// The facade's messages to its owner, as the owner callback receives them.
class NoticeLog
{
public:
    // The owner callback for initScan: records and calls done.
    nl::IScan::NotifyCallback callback();
    std::vector<nl::NotifyUser> messages() const;
    // Job-end messages (progress kind with 100 or 255) since mark().
    int finishedSinceMark() const;
    int failedSinceMark() const;
    void mark();
    int count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<nl::NotifyUser> m_messages;
    std::size_t m_mark = 0;
};

// How a polled job ended.
struct JobOutcome
{
    bool reached100 = false;     // the progress query answered 100
    bool failureNotice = false;  // the owner got a job-failed message (255)
    bool timedOut = false;
    int lastProgress = -1;
    int processError = 0;        // getProcessError after the poll
    double seconds = 0.0;
};

// Polls progress every 20 ms until it answers 100, a failure message arrives
// or timeoutMs passes; done, when given, must also hold before 100 counts.
JobOutcome pollJob(nl::IScan& scan, const std::function<int()>& progress, const NoticeLog& log, int timeoutMs,
                   const std::function<bool()>& done = {});

// Waits until pred holds (polling every 20 ms); false after timeoutMs.
bool waitFor(const std::function<bool()>& pred, int timeoutMs);

// A project with one scan sub-project made through the project store.
struct ScanProject
{
    std::shared_ptr<nl::NaloProject> project;
    std::shared_ptr<nl::ScanSubProject> sub;
    std::string projectFolder;  // the project's folder
    std::string dataFolder;     // projectFolder + "/data": the folder readyScan takes
    std::string guid;           // the sub-project's GUID: its folder name and the scan's project_name
    std::string subFolder;      // dataFolder + "/" + guid
};
// folder must exist and be empty. why tells a failure.
bool createScanProject(const std::string& folder, const std::string& subName, ScanProject& out, std::string& why);

// A further scan sub-project in project's project; project then names it.
bool addScanSubProject(ScanProject& project, const std::string& subName, std::string& why);

// The device property map the scan workflow hands to initScan.
ParamMap deviceProperties(const SimScanner& scanner, bool texture);
// The scan parameter map of readyScan for a new scan in the sub-project.
ParamMap scanParameters(const SimScanner& scanner, const ScanProject& project, bool texture);
// The map a scan document hands to loadSubProject for a stored scan.
ParamMap loadParameters(const SimScanner& scanner, const std::string& subFolder, int scanStep, bool texture);

// Threads of this process (/proc/self/task).
int threadCount();
// Names of this process's threads (comm), for diagnostics.
std::string threadNames();
// Peak resident memory in kB (VmHWM), 0 when unknown.
long peakMemoryKb();
bool fileExists(const std::string& path);
long fileSize(const std::string& path);

class Stopwatch
{
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace e2e
