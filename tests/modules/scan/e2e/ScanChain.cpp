/*
 * Runs the scan chain end to end against a simulated camera, and supplies what such a test needs
 * around it: a thread that pulls frame pairs into a sink, a notice log, job polling, project
 * folders, parameter maps and process figures. The scanner has to be opened first, since that
 * connects the manager the feeder reads from and starts its stream; the parameter maps are also
 * built from the scanner's settings. Job polling looks for failures after the log's mark, so the
 * mark belongs before the job starts. Setup steps that can fail return false and put the reason in
 * a string.
 */
#include "ScanChain.h"

#include "DeviceAccess.h"
#include "DeviceTimings.h"
#include "ScannerInfo.h"
#include "ScannerMgr.h"

#include "DepthCamera.h"
#include "KxSim.h"

#include "NaloProject.h"
#include "ScanSubProject.h"

#include "UtilModel.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// The description of the simulated scanner (members as the device folder's
// files): one depth, one infrared and one colour stream of the same size.
std::string deviceText(const ScannerConfig& c)
{
    // The JSON is joined without escaping, so the serial and key must not contain quotes or
    // backslashes. The two depth entries differ only in their format, 3 and 4.
    std::ostringstream s;
    s << "{\"serial\": \"" << c.serial << "\", \"accessKey\": \"" << c.key << "\", \"firmware\": \"v3.2.10.20240105\""
      << ", \"online\": true, \"depthRange\": [100, 1500], \"gyro\": {\"present\": true, \"version\": 2}"
      << ", \"streams\": {\"depth\": [{\"format\": 3, \"width\": " << c.width << ", \"height\": " << c.height
      << ", \"fps\": " << c.fps << "}, {\"format\": 4, \"width\": " << c.width << ", \"height\": " << c.height
      << ", \"fps\": " << c.fps << "}], \"colour\": [{\"format\": 1, \"width\": " << c.width
      << ", \"height\": " << c.height << ", \"fps\": " << c.fps << "}]}"
      << ", \"timing\": {\"restartMs\": 50, \"imuCalibrationMs\": 100, \"upgradeMs\": 400}"
      << ", \"scene\": {\"builtIn\": {\"detail\": " << c.detail << ", \"markers\": " << c.markers << "}"
      << ", \"path\": {\"angularSpeed\": " << c.angularSpeed << ", \"jitterPosition\": " << c.jitterPosition
      << ", \"jitterRotation\": " << c.jitterRotation << "}}}";
    return s.str();
}

// The device layer's waits shrunk; the frame timing stays the device's.
nl::DeviceTimings fastTimings()
{
    nl::DeviceTimings t;
    t.notificationRelayMs = 5;
    t.queryDeadlineMs = 500;
    t.queryRetryMs = 5;
    t.pauseAfterStartMs = 0;
    t.colourStartDelayMs = 0;
    t.depthPropertyStepMs = 0;
    t.colourManualExposureDelayMs = 0;
    return t;
}

// A stream writes up to six significant digits without trailing zeros: 0.1 becomes "0.1", where
// std::to_string would give "0.100000".
std::string number(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

} // namespace

// ---- SimScanner -----------------------------------------------------------

SimScanner::SimScanner() = default;

SimScanner::~SimScanner()
{
    close();
}

// Ends any earlier session, then adds the device, connects and starts the stream, stopping at the
// first step that fails. After a late failure the manager may still be set; close() or the
// destructor releases it.
bool SimScanner::open(const ScannerConfig& config, const std::string& deviceFolder, const std::string& paramFolder,
                      std::string& why)
{
    close();
    m_config = config;
    m_deviceFolder = deviceFolder;
    m_paramFolder = paramFolder;
    nl::DeviceTimings::set(fastTimings());
    // The same key goes into the device description through deviceText(), so both ends hold one
    // value.
    nl::setDeviceAccessKey(config.key);
    kx::sim::reset(deviceFolder);
    if (!kx::getSystemPtr()) {
        why = "no camera library system object";
        return false;
    }
    if (kx::sim::addDevice(deviceText(config), deviceFolder, true) != 0) {
        why = "the simulated scanner's description was refused";
        return false;
    }
    // Set before connecting, so that close() resets the simulator even if connect() or
    // startStream() fails.
    m_open = true;
    nl::ScannerInfo info;
    nl::ScannerInfo::setText(info.name, util::modelNameFromSerial(config.serial));
    nl::ScannerInfo::setText(info.serial, config.serial);
    nl::ScannerInfo::setText(info.uniqueId, "");
    nl::ScannerInfo::setText(info.firmware, "v3.2.10.20240105");
    nl::ScannerInfo::setText(info.algo, "v1.0.0");
    info.connectMode = nl::ConnectMode::Usb;
    m_manager = std::make_shared<nl::ScannerMgr>();
    std::int32_t deviceValue = 0;
    std::int32_t code = m_manager->connect(info, paramFolder, &m_depthScale, &deviceValue);
    if (code != 0) {
        why = "connect failed: " + std::to_string(code);
        return false;
    }
    // Depth format index 4 (code 3, depth images); preferred width 1600
    // makes the scanning start bring up the colour stream too.
    m_manager->setStreamFormat(4, 1600);
    code = m_manager->startStream(0, false, false, true, 0.0f, 1.0f, 7000.0f, 5000.0f, config.width, config.height);
    if (code != 0) {
        why = "startStream failed: " + std::to_string(code);
        return false;
    }
    return true;
}

// Works from the top down: stream, connection, manager, and last the simulator, so the device is
// not removed under a live manager. A repeated call does nothing, as the pointer is null and
// m_open false by then.
void SimScanner::close()
{
    if (m_manager) {
        m_manager->stopStream();
        m_manager->disconnect();
        m_manager.reset();
    }
    if (m_open) {
        kx::sim::reset(m_deviceFolder);
        m_open = false;
    }
}

std::string SimScanner::modelName() const
{
    return util::modelNameFromSerial(m_config.serial);
}

// ---- FrameFeeder ----------------------------------------------------------

FrameFeeder::~FrameFeeder()
{
    // Destroying a std::thread that is still joinable terminates the program, so the worker is
    // joined first.
    stop();
}

// The worker runs until count pairs went to the sink, stop() is called or too many reads failed.
// It keeps a reference to the manager, which must outlive it, and calls the sink on its own
// thread.
void FrameFeeder::start(nl::ScannerMgr& manager, int count, Sink sink)
{
    // The old worker must be joined before the counters are cleared, and assigning to a joinable
    // std::thread would terminate the program.
    stop();
    m_stop = false;
    m_done = false;
    m_delivered = 0;
    m_failures = 0;
    m_noColour = 0;
    m_thread = std::thread([this, &manager, count, sink = std::move(sink)]() {
        Stopwatch watch;
        while (!m_stop.load() && m_delivered.load() < count) {
            nl::FramePtr depth;
            nl::FramePtr colour;
            nl::FrameList extra;
            if (manager.getPairFrame(depth, colour, extra, 500) != 0 || !depth) {
                ++m_failures;
                // Good pairs do not reset the tally, so the 51st failure of the whole run ends it.
                // The run then still counts as done, with fewer than count pairs delivered.
                if (m_failures.load() > 50) {
                    break;
                }
                continue;
            }
            if (!colour) {
                // The pair is still passed on, so the sink has to accept an empty colour frame.
                ++m_noColour;
            }
            sink(depth, colour);
            ++m_delivered;
        }
        // Stored before m_done is set, so a caller that saw wait() return true can read the
        // duration.
        m_seconds = watch.seconds();
        {
            // Taking the mutex keeps the change from falling between wait()'s test of the flag and
            // its going to sleep, which would lose the wake-up.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
    });
}

// True means the worker has ended for whatever reason, not that all pairs arrived. A timeout
// returns false and leaves it running.
bool FrameFeeder::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done.load(); });
    return m_done.load();
}

// The flag is looked at between pairs, so the join lasts until the current read and sink call
// return. Calling this from the sink would make the thread join itself.
void FrameFeeder::stop()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// ---- NoticeLog ------------------------------------------------------------

nl::IScan::NotifyCallback NoticeLog::callback()
{
    // The callback holds a pointer to this log, which must outlive it. done() runs after the lock
    // is released, so it may use the log without a deadlock.
    return [this](nl::NotifyUser message, std::function<void()> done) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(std::move(message));
        }
        if (done) {
            done();
        }
    };
}

std::vector<nl::NotifyUser> NoticeLog::messages() const
{
    // The copy is made under the lock, so the caller can walk it while new notices arrive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int NoticeLog::finishedSinceMark() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (std::size_t i = m_mark; i < m_messages.size(); ++i) {
        // Progress 100 means finished and 255 failed. If 40, 100 and 255 follow the mark, this
        // count is 1 and failedSinceMark() gives 1 too.
        n += m_messages[i].kind == nl::NotifyUser::KindProgress && m_messages[i].value == 100 ? 1 : 0;
    }
    return n;
}

int NoticeLog::failedSinceMark() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (std::size_t i = m_mark; i < m_messages.size(); ++i) {
        n += m_messages[i].kind == nl::NotifyUser::KindProgress && m_messages[i].value == 255 ? 1 : 0;
    }
    return n;
}

void NoticeLog::mark()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Older messages stay in the list and in count(); with 5 stored, the SinceMark counts begin at
    // index 5.
    m_mark = m_messages.size();
}

int NoticeLog::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_messages.size());
}

// ---- polling --------------------------------------------------------------

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    // The predicate is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Call log.mark() before starting the job, or a failure notice from an earlier one ends the
// polling in its first round.
JobOutcome pollJob(nl::IScan& scan, const std::function<int()>& progress, const NoticeLog& log, int timeoutMs,
                   const std::function<bool()>& done)
{
    JobOutcome out;
    Stopwatch watch;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int p = progress();
        out.lastProgress = p;
        if (p >= 100) {
            // Never cleared again: if progress reads 100 and then drops to 0 while done() is still
            // false, the job still counts as having reached 100.
            out.reached100 = true;
        }
        if (log.failedSinceMark() > 0) {
            out.failureNotice = true;
        }
        // done() is asked only once 100 was seen. This test comes before the deadline check, so a
        // job that completes in the last round is not marked as timed out.
        if ((out.reached100 && (!done || done())) || out.failureNotice) {
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            out.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.seconds = watch.seconds();
    out.processError = scan.getProcessError();
    return out;
}

// ---- project store --------------------------------------------------------

bool createScanProject(const std::string& folder, const std::string& subName, ScanProject& out, std::string& why)
{
    // Clears what the caller passed in; after a failure, the parts created up to then remain in
    // it.
    out = ScanProject();
    int code = nl::NaloProject::create(folder, "e2e", out.project);
    if (code != 0 || !out.project) {
        why = "NaloProject::create failed: " + std::to_string(code);
        return false;
    }
    code = out.project->createScanSubProject(subName, nullptr, out.sub);
    if (code != 0 || !out.sub) {
        why = "createScanSubProject failed: " + std::to_string(code);
        return false;
    }
    code = out.project->save();
    if (code != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    out.projectFolder = out.project->directory();
    out.dataFolder = out.projectFolder + "/data";
    out.guid = out.sub->guid();
    out.subFolder = out.sub->directory();
    // scanParameters() passes the data folder and the guid separately, while subFolder is the
    // joined path, so both must name the same place: project /tmp/p with guid G has to give
    // /tmp/p/data/G.
    if (out.subFolder != out.dataFolder + "/" + out.guid) {
        why = "sub-project folder " + out.subFolder + " is not data/<guid>";
        return false;
    }
    return true;
}

bool addScanSubProject(ScanProject& project, const std::string& subName, std::string& why)
{
    // Created into a local pointer, so a failure leaves the project's current sub-project in
    // place. On success scanParameters() follows the new guid, while the project and data folders
    // stay.
    std::shared_ptr<nl::ScanSubProject> sub;
    const int code = project.project->createScanSubProject(subName, nullptr, sub);
    if (code != 0 || !sub) {
        why = "createScanSubProject failed: " + std::to_string(code);
        return false;
    }
    project.sub = sub;
    project.guid = sub->guid();
    project.subFolder = sub->directory();
    return true;
}

// ---- parameter maps -------------------------------------------------------

ParamMap deviceProperties(const SimScanner& scanner, bool texture)
{
    const ScannerConfig& c = scanner.config();
    ParamMap m;
    // The workflow's defaults, then the device's own entries.
    m["scan_mode"] = "0";
    m["non_rigid_size"] = "1";
    m["low_memory"] = "1";
    // Infrared, depth and colour entries share the configured size, as the streams in deviceText()
    // do.
    m["ir_width"] = std::to_string(c.width);
    m["ir_height"] = std::to_string(c.height);
    m["depth_width"] = std::to_string(c.width);
    m["depth_height"] = std::to_string(c.height);
    m["rgb_align_depth"] = "0";
    m["depth_zmax"] = "600";
    m["scan_accuracy"] = "1";
    m["scan_object"] = "0";
    m["scan_texture"] = texture ? "1" : "0";
    m["rotate_state"] = "1";
    m["model_export"] = "0";
    m["scan_pattern"] = "0";
    m["param_path"] = scanner.paramFolder();
    m["depth_scale"] = number(scanner.depthScale());
    m["scanner_name"] = c.serial;
    // Matches the gyro entry of deviceText(), which is present with version 2.
    m["support_gyro"] = "1";
    m["gyro_version"] = "2";
    m["rgb_width"] = std::to_string(c.width);
    m["rgb_height"] = std::to_string(c.height);
    return m;
}

ParamMap scanParameters(const SimScanner& scanner, const ScanProject& project, bool texture)
{
    ParamMap m = deviceProperties(scanner, texture);
    // Path and name together lead to the sub-project's folder; loadParameters() instead puts a
    // whole folder into project_path and sets no name.
    m["project_path"] = project.dataFolder;
    m["project_name"] = project.guid;
    m["param_index"] = "1";
    m["model_path"] = "";
    return m;
}

ParamMap loadParameters(const SimScanner& scanner, const std::string& subFolder, int scanStep, bool texture)
{
    ParamMap m = deviceProperties(scanner, texture);
    m.erase("param_path");
    m["project_path"] = subFolder;
    m["scan_step"] = std::to_string(scanStep);
    m["param_index"] = "1";
    m["model_path"] = "";
    return m;
}

// ---- process figures ------------------------------------------------------

int threadCount()
{
    // Linux lists one directory here per thread of the process; "." and ".." are skipped below.
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        return -1;
    }
    int n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') {
            ++n;
        }
    }
    closedir(dir);
    return n;
}

std::string threadNames()
{
    std::string names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        // A thread can end between the listing and this open; the name then stays empty and only
        // the space is added.
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(in, name);
        names += name + " ";
    }
    closedir(dir);
    return names;
}

long peakMemoryKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the 6 characters of "VmHWM:", the peak resident size; atol passes over blanks
            // and stops at the unit, so "VmHWM:  20480 kB" gives 20480.
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // Also true for a directory, as only the success of stat counts.
    return ::stat(path.c_str(), &st) == 0;
}

long fileSize(const std::string& path)
{
    struct stat st;
    // The -1 tells a missing file from an empty one, which gives 0.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

} // namespace e2e
