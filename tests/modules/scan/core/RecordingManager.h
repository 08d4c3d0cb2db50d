/*
 * Takes the tracking manager's place under a processor in tests: overridden calls are counted or
 * their arguments kept in a shared log, and the answers are constants or come from that log. Both
 * the test and the manager can own the log through a shared_ptr, so it stays readable once the
 * manager is gone. Counters and flags are atomic and can be read while another thread calls the
 * manager; the remaining log fields are written under the log's mutex.
 */
#pragma once

#include "FrameExtraInfo.h"
#include "FrameIndex.h"
#include "Manager.h"
#include "MarkerPoint.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace coretest {

// What a RecordingManager saw; outlives the manager so that a test can look
// at it after the processor released the manager.
struct ManagerLog
{
    // Guards rollbackModes, recovers, lastInfo, lastPixelCount and lastColourBytes; a test must
    // hold it to read them while calls may still arrive.
    std::mutex mutex;
    std::atomic<int> rollbackStart{0};
    std::atomic<int> rollbackEnd{0};
    std::atomic<int> complete{0};
    std::atomic<int> aborts{0};
    std::atomic<int> preload{0};
    std::atomic<int> pointFrames{0};
    std::atomic<int> imageInfo{0};
    std::atomic<bool> destroyed{false};
    // Set by the test, not by the manager: it is the answer of addOnePointCloudFromQueue(), false
    // until changed.
    std::atomic<bool> takeFrames{false};
    std::atomic<int> renders{0};
    std::vector<int> rollbackModes;
    int recovers = 0;
    AS::SLAM::FrameExtraInfo lastInfo;
    std::size_t lastPixelCount = 0;
    std::size_t lastColourBytes = 0;
};

// A tracking manager that records the calls the processor makes and answers
// with fixed values; everything else is the plain manager's.
class RecordingManager : public AS::SLAM::Manager
{
public:
    explicit RecordingManager(std::shared_ptr<ManagerLog> log) : m_log(std::move(log)) {}
    ~RecordingManager() override { m_log->destroyed = true; }

    void rollbackStart() override { ++m_log->rollbackStart; }
    void rollbackEnd() override { ++m_log->rollbackEnd; }
    bool rollbackOneFragment(int mode, void*) override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->rollbackModes.push_back(mode);
        return true;
    }
    bool recoverOneFragment(void*) override
    {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        ++m_log->recovers;
        return true;
    }
    bool canRollbackOneFragment() const override { return true; }
    void addDepthFrameComplete() override { ++m_log->complete; }
    void abort() override { ++m_log->aborts; }
    unsigned int getFrameValidCount() const override { return 7; }
    double getInputFrameDensity() const override { return 1.5; }
    float getLiveParam(int which) const override { return static_cast<float>(which); }
    std::shared_ptr<DIZ::PointCloud> getFusedPointCloud(bool, bool) const override { return nullptr; }
    std::vector<AS::MarkerPoint> getAllFusedMarkers() const override { return std::vector<AS::MarkerPoint>(2); }
    void getFrameIndices(std::vector<AS::SLAM::FrameIndex>& list, bool, bool) const override
    {
        // assign() drops whatever the caller had in the list. Entries 0 and 2 are then set
        // registered, while entry 1 keeps the state FrameIndex starts with.
        list.assign(3, AS::SLAM::FrameIndex());
        list[0].mState = AS::SLAM::FrameIndex::kStateRegistered;
        list[2].mState = AS::SLAM::FrameIndex::kStateRegistered;
    }

    void setImageInfo(int, int, int, int) override { ++m_log->imageInfo; }
    bool addDepthFrameToPreloadQueueEx(const std::uint16_t*, std::size_t pixelCount, const std::uint8_t*,
                                       std::size_t rgbBytes, const AS::SLAM::FrameExtraInfo& info) override
    {
        {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->lastInfo = info;
            m_log->lastPixelCount = pixelCount;
            m_log->lastColourBytes = rgbBytes;
        }
        // Counted after the fields are stored, so a test that sees the counter rise finds the info
        // of that frame or a later one.
        ++m_log->preload;
        return true;
    }
    bool addDepthFrameToAddQueue(const std::vector<float>&, const std::vector<AS::MarkerPoint>&,
                                 const AS::SLAM::FrameExtraInfo& info) override
    {
        {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            // Shared with the preload path, so lastInfo belongs to whichever call came last; the
            // pixel and colour sizes stay as they were.
            m_log->lastInfo = info;
        }
        ++m_log->pointFrames;
        return true;
    }
    bool addOnePointCloudFromQueue() override { return m_log->takeFrames.load(); }
    // The first thing the scanning render asks.
    bool isPreviewCacheRenderDirty() const override
    {
        // Counting works in a const method because only the pointer is const here, not the log it
        // points to.
        ++m_log->renders;
        return false;
    }
    void process() override {}
    bool isProcessing() const override { return false; }

private:
    std::shared_ptr<ManagerLog> m_log;
};

} // namespace coretest
