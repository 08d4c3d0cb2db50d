/*
 * Feeds the camera manager with made-up frames and records the control calls it makes. A test puts
 * a scripted scanner or tracker pairing into the manager through the peer class at the end, sets a
 * script and result codes, starts a stream and then reads the counters and recorded texts. The
 * scripted scanner's frame calls that deliver something go through one private fetch step, which
 * waits, numbers the fetch and runs the script. Result codes and counters are atomic and the texts
 * sit behind a mutex, because the test thread and the manager's receive threads use them at the
 * same time.
 */
#pragma once

// Scripted devices for the stream control and receive thread tests: a frame
// with bytes of its own, a scanner manager whose frames and results a test
// chooses, a tracker pairing, and access to the camera manager's handles.

#include "CameraManager.h"
#include "IScannerMgr.h"
#include "ITrackerScannerMgr.h"

#include "FakeFrameData.h"
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cmstream {

// A frame with its own bytes; writes outside them are refused, as the
// camera library's are.
using FakeFrame = nltest::FakeFrameData;

// Frame size of the scripted scanner.
constexpr int kWidth = 16;
// Both sides are even, so a view zoomed in twice crops to whole pixels, 8 x 5.
constexpr int kHeight = 10;

// A depth frame: 16-bit depth, then two infrared images.
inline std::shared_ptr<FakeFrame> depthFrame(double timestamp = 0.0)
{
    // 4 bytes per pixel: 16 x 10 pixels give 640 bytes, of which the first 320 are depth and the
    // next two blocks of 160 are the infrared images. Tests that compute plane offsets rely on
    // this layout.
    auto frame = std::make_shared<FakeFrame>(nl::FrameFormat::Depth, kWidth, kHeight, 4 * kWidth * kHeight);
    // The default script and many test scripts pass the fetch number here, so a test can tell from
    // a received frame which fetch produced it.
    frame->timestamp = timestamp;
    return frame;
}

inline std::shared_ptr<FakeFrame> colourFrame()
{
    // Three bytes per pixel, 480 in all; the timestamp is left as the frame class sets it.
    return std::make_shared<FakeFrame>(nl::FrameFormat::Colour, kWidth, kHeight, 3 * kWidth * kHeight);
}

// A point frame of a laser-line method with markers (first marker measured
// or not) and points.
inline std::shared_ptr<FakeFrame> pointFrame(int markers, bool points, double timestamp, bool measured = true)
{
    // One byte per pixel here, 160 in all; what the laser-line tests vary is the marker and point
    // lists, not the image.
    auto frame = std::make_shared<FakeFrame>(nl::FrameFormat::PointsCrossLine, kWidth, kHeight, kWidth * kHeight);
    frame->timestamp = timestamp;
    for (int i = 0; i < markers; ++i) {
        nl::MarkerRecord marker{};
        // A negative diameter stands for a marker that was not measured. The flag applies to all
        // markers of the frame, not just the first.
        marker.diameter = measured ? 3.0 : -1.0;
        frame->markers.push_back(marker);
    }
    if (points) {
        // A single zeroed point is enough to make the frame count as having points.
        frame->points.push_back(nl::PointRecord{});
    }
    return frame;
}

// What one fetch of the scripted scanner gives.
struct FrameSet
{
    // Which members are used depends on the call: single and pair fetches read depth and colour,
    // the pair fetch with extra frames also reads extra, and the series grabs read the lists. A
    // grab of a depth series takes its one picture from colour, not from colourList. Members a
    // script leaves out stay null or empty.
    nl::FramePtr depth;
    nl::FramePtr colour;
    nl::FrameList depthList;
    nl::FrameList colourList;
    nl::FrameList extra;
};

// A scanner manager whose frames come from a script (called with the
// number of the fetch, from 0) and whose stream results a test sets. Every
// control call is recorded as a text.
class FakeScannerMgr : public nl::IScannerMgr
{
public:
    // Runs on the thread that fetches, without a lock, so replace it before the stream starts and
    // let it touch only data that thread may use.
    std::function<FrameSet(int)> script = [](int n) {
        FrameSet set;
        set.depth = depthFrame(n);
        set.colour = colourFrame();
        return set;
    };
    std::atomic<std::int32_t> startResult{0};
    std::atomic<std::int32_t> stopResult{0};
    std::atomic<std::int32_t> pauseResult{0};
    std::atomic<std::int32_t> resumeResult{0};
    // Any value but 0 makes a fetch fail: the script is not run and no frames are delivered, but
    // the fetch is still counted.
    std::atomic<std::int32_t> fetchResult{0};
    // Length of one fetch in milliseconds. Raising it, for example to 300, gives a test time to
    // change a setting while a grab is under way.
    std::atomic<int> fetchMs{2};

    std::vector<std::string> calls() const
    {
        // Returns a copy, so the caller can go through the texts while other threads go on
        // recording.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    // Goes up after the wait but before the script runs, so reaching n does not yet mean that the
    // frames of the last fetch have been handed over.
    int fetches() const { return m_fetches.load(); }
    int maxConcurrentFetches() const { return m_maxActive.load(); }
    // Counts series grabs as they begin, before the wait, whereas fetches() moves only after it.
    // Between the two a test knows that a grab is in progress.
    int grabs() const { return m_grabs.load(); }

    void setTriggerMode(bool on) override
    {
        // Only a change is recorded. The mode starts as off, so switching it off first leaves no
        // text, and switching it on twice leaves one.
        if (m_trigger.exchange(on) != on) {
            record(on ? "trigger on" : "trigger off");
        }
    }
    std::int32_t connectAndStart(const nl::ScannerInfo&, const std::string&, float*, std::int32_t*, bool, float,
                                 float, float, bool, float) override
    {
        return 0;
    }
    std::int32_t connect(const nl::ScannerInfo&, const std::string&, float*, std::int32_t*) override { return 0; }
    std::int32_t startStream(std::int32_t mode, bool pauseAfterStart, bool, bool, float, float, float, float,
                             std::int32_t width, std::int32_t height) override
    {
        // Gives texts such as "start 0 640x480" or "start 0 paused 640x480"; tests compare them
        // literally, so the spacing matters.
        record("start " + std::to_string(mode) + (pauseAfterStart ? " paused " : " ") + std::to_string(width) +
               "x" + std::to_string(height));
        return startResult.load();
    }
    std::int32_t stopStream() override
    {
        // Recorded before the result is read, so a refused stop shows up in the calls as well.
        record("stop");
        return stopResult.load();
    }
    std::int32_t pauseStream() override
    {
        record("pause");
        return pauseResult.load();
    }
    std::int32_t resumeStream() override
    {
        record("resume");
        return resumeResult.load();
    }
    std::int32_t getResolution(std::int32_t, std::int32_t&, std::int32_t&) override { return 0; }
    std::int32_t disconnect() override { return 0; }
    std::int32_t restart() override
    {
        record("restart");
        return 0;
    }
    std::int32_t getWifiHostState(bool&) override { return 0; }
    std::int32_t setWifiHostEnabled(bool) override { return 0; }
    std::int32_t getWifiMode(std::int32_t&) override { return 0; }
    std::int32_t setWifiMode(std::int32_t) override { return 0; }
    std::int32_t getWifiParam(std::int32_t, std::string&, std::string&, bool&) override { return 0; }
    std::int32_t setWifiParam(std::int32_t, const std::string&, const std::string&, bool) override { return 0; }
    std::int32_t getDeviceText(std::string&) override { return 0; }
    std::int32_t setDeviceText(const std::string&) override { return 0; }
    std::int32_t getDeviceInfoText(std::string&) override { return 0; }

    std::int32_t getFrame(std::int32_t, nl::FramePtr& frame, std::int32_t) override
    {
        FrameSet set;
        const std::int32_t ret = fetch(set);
        // On failure the caller's frame stays as it was, as with the other fetches that return
        // single frames.
        if (ret == 0) {
            frame = set.depth;
        }
        return ret;
    }
    std::int32_t getPairFrame(nl::FramePtr& depth, nl::FramePtr& colour, nl::FrameList& extra,
                              std::int32_t) override
    {
        FrameSet set;
        const std::int32_t ret = fetch(set);
        if (ret == 0) {
            depth = set.depth;
            colour = set.colour;
            extra = set.extra;
        }
        return ret;
    }
    std::int32_t getCalibPairFrame(nl::FramePtr& depth, nl::FramePtr& colour) override
    {
        FrameSet set;
        const std::int32_t ret = fetch(set);
        if (ret == 0) {
            depth = set.depth;
            colour = set.colour;
        }
        return ret;
    }
    std::int32_t grabFrameSeries(nl::FrameList& depthList, nl::FrameList& colourList, std::int32_t) override
    {
        ++m_grabs;
        FrameSet set;
        const std::int32_t ret = fetch(set);
        // Frames are appended, so a list that is not empty on entry keeps its content in front.
        // After a failed fetch the set is empty and nothing is added.
        depthList.insert(depthList.end(), set.depthList.begin(), set.depthList.end());
        colourList.insert(colourList.end(), set.colourList.begin(), set.colourList.end());
        return ret;
    }
    // Reports success but delivers no frames and counts neither as a grab nor as a fetch.
    std::int32_t grabFramePair(nl::FramePtr&, nl::FramePtr&) override { return 0; }
    std::int32_t grabDepthSeries(nl::FrameList& depthList, nl::FramePtr& colour) override
    {
        // Shares the counter with grabFrameSeries, so grabs() is the total of both kinds.
        ++m_grabs;
        FrameSet set;
        const std::int32_t ret = fetch(set);
        depthList.insert(depthList.end(), set.depthList.begin(), set.depthList.end());
        if (ret == 0) {
            colour = set.colour;
        }
        return ret;
    }

    std::int32_t getProperty(std::int32_t, std::int32_t, nl::PropertyValue&) override { return 0; }
    std::int32_t setProperty(std::int32_t streamType, std::int32_t propertyType,
                             const nl::PropertyValue& value) override
    {
        record("property " + std::to_string(streamType) + " " + std::to_string(propertyType) + " " +
               std::to_string(value.int32At(0)) + " " + std::to_string(value.int32At(4)));
        return 0;
    }
    bool isPropertyReadable() override { return true; }
    std::int32_t setIMUCalibrationDate(std::int32_t) override { return 0; }
    bool isColourPropertyReadable() override { return true; }
    std::int32_t getIMUCalibrationDate() override { return 0; }
    std::int32_t startIMUCalibration(std::int32_t) override { return 0; }
    std::int32_t getIMUCalibrationState(std::int32_t, std::int32_t&) override { return 0; }
    std::int32_t stopIMUCalibration() override { return 0; }
    std::int32_t sendCommand(const char*) override { return 0; }
    std::int32_t writeDeviceFile(const std::string&, const char*, std::int32_t) override { return 0; }
    std::int32_t readDeviceFile(const std::string&, char*, std::int32_t*) override { return 0; }
    std::int32_t setStreamWorkParam(std::int32_t, bool, float, float, float, float) override { return 0; }
    std::int32_t setDeviceValue(std::int32_t) override { return 0; }
    std::int32_t getDepthFrameFormat() override { return 0; }
    void setStreamFormat(std::int32_t formatIndex, std::int32_t preferredWidth) override
    {
        // The values are kept as well as recorded, so getStreamFormat gives back what was last
        // set, or 4 and 800 before the first call.
        record("format " + std::to_string(formatIndex) + " " + std::to_string(preferredWidth));
        m_formatIndex = formatIndex;
        m_preferredWidth = preferredWidth;
    }
    void getStreamFormat(std::int32_t& formatIndex, std::int32_t& preferredWidth) const override
    {
        formatIndex = m_formatIndex;
        preferredWidth = m_preferredWidth;
    }
    std::shared_ptr<kx::ICamera> getCameraHandle() const override { return nullptr; }

private:
    void record(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(text);
    }

    std::int32_t fetch(FrameSet& set)
    {
        // Counts the threads that are inside a fetch right now; with one receive thread it never
        // goes above 1.
        const int active = ++m_active;
        int seen = m_maxActive.load();
        // Raises the maximum without a lock. If another thread changed it meanwhile, the failed
        // exchange reloads seen and the loop ends once the stored value is at least as high. With
        // 2 active and 1 stored, it becomes 2.
        while (active > seen && !m_maxActive.compare_exchange_weak(seen, active)) {
        }
        // The wait lies between the increment and the decrement of m_active, so fetches that
        // overlap are caught in the maximum.
        std::this_thread::sleep_for(std::chrono::milliseconds(fetchMs.load()));
        // Numbers start at 0 and failed fetches use them up too: after two failures the first
        // script call gets 2.
        const int n = m_fetches++;
        const std::int32_t ret = fetchResult.load();
        if (ret == 0) {
            set = script(n);
        }
        --m_active;
        return ret;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::atomic<bool> m_trigger{false};
    std::int32_t m_formatIndex = 4;
    std::int32_t m_preferredWidth = 800;
    std::atomic<int> m_fetches{0};
    std::atomic<int> m_active{0};
    std::atomic<int> m_maxActive{0};
    std::atomic<int> m_grabs{0};
};

// The tracker pairing with frames of its own and a record of its calls.
class FakeTrackerScannerMgr : public nl::ITrackerScannerMgr
{
public:
    std::atomic<std::int32_t> pauseResult{0};
    // Held weakly so that the fake does not keep the managers alive; a test can lock them to check
    // which ones were passed in.
    std::weak_ptr<nl::IScannerMgr> initTracker;
    std::weak_ptr<nl::IScannerMgr> initScanner;

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int fetches() const { return m_fetches.load(); }
    int maxConcurrentFetches() const { return m_maxActive.load(); }

    std::int32_t init(std::shared_ptr<nl::IScannerMgr> tracker, std::shared_ptr<nl::IScannerMgr> scanner) override
    {
        initTracker = tracker;
        initScanner = scanner;
        record("init");
        return 0;
    }
    std::int32_t deinit() override
    {
        record("deinit");
        return 0;
    }
    std::int32_t startStream(std::int32_t mode) override
    {
        record("start " + std::to_string(mode));
        return 0;
    }
    std::int32_t stopStream() override
    {
        record("stop");
        return 0;
    }
    std::int32_t pauseStream() override
    {
        record("pause");
        // The only control call of the pairing whose result a test can choose; the others report
        // success.
        return pauseResult.load();
    }
    std::int32_t resumeStream() override
    {
        record("resume");
        return 0;
    }
    std::int32_t getFramePair(nl::FramePtr& tracker, nl::FramePtr& scanner) override
    {
        const int active = ++m_active;
        int seen = m_maxActive.load();
        while (active > seen && !m_maxActive.compare_exchange_weak(seen, active)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // There is no script here: each fetch succeeds after about 3 ms with two new depth frames
        // of timestamp 0.
        ++m_fetches;
        tracker = depthFrame();
        scanner = depthFrame();
        --m_active;
        return 0;
    }
    std::int32_t getFrameSet(nl::FramePtr&, nl::FramePtr&, nl::FramePtr&) override { return 0; }
    std::int32_t softTrigger(std::int32_t) override { return 0; }

private:
    void record(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(text);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::atomic<int> m_fetches{0};
    std::atomic<int> m_active{0};
    std::atomic<int> m_maxActive{0};
};

} // namespace cmstream

// Puts scripted devices in place of the camera manager's module handles and
// sets what a connection would set.
class CameraManagerStreamTestPeer
{
public:
    static void setScanner(CameraManager& m, std::shared_ptr<nl::IScannerMgr> scanner, const std::string& serial)
    {
        // The mutex covers the serial only, so put the handle in place before a stream is started.
        m.m_scannerMgr = std::move(scanner);
        std::lock_guard<std::mutex> lock(m.m_serialMutex);
        m.m_curConnectedScanner = serial;
    }
    static void setTracker(CameraManager& m, std::shared_ptr<nl::IScannerMgr> tracker, const std::string& serial)
    {
        m.m_trackerMgr = std::move(tracker);
        std::lock_guard<std::mutex> lock(m.m_serialMutex);
        m.m_curConnectedTracker = serial;
    }
    static void setConnectedSerial(CameraManager& m, int device, const std::string& serial)
    {
        // Device 0 is the scanner, any other number the tracker. The handle stays, so a test can
        // give the same scripted scanner another serial between two runs.
        std::lock_guard<std::mutex> lock(m.m_serialMutex);
        (device == 0 ? m.m_curConnectedScanner : m.m_curConnectedTracker) = serial;
    }
    static void setPairing(CameraManager& m, std::shared_ptr<nl::ITrackerScannerMgr> pairing)
    {
        m.m_trackerScannerMgr = std::move(pairing);
    }
    static bool hasPairing(CameraManager& m) { return m.m_trackerScannerMgr != nullptr; }
    static bool laserEnabled(CameraManager& m) { return m.m_laserEnabled.load(); }
    // Sets the flag directly, which gives a test its starting state without going through the
    // frames that would switch the laser.
    static void setLaserEnabled(CameraManager& m, bool on) { m.m_laserEnabled.store(on); }
    // Judged by whether the manager holds a receive thread for this kind, not by whether frames
    // arrive.
    static bool streamRunning(CameraManager& m, int kind) { return m.receiveThreadOf(kind) != nullptr; }
};
