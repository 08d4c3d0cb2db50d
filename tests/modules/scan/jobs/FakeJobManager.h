/*
 * Stands in for the tracking manager so that processor jobs run without any real fusion, meshing
 * or texturing. A test scripts return values first, starts a job, and reads the counters and
 * export records once the job has ended. Closing a latch beforehand holds the fusion or meshing
 * call inside the fake, which lets the test look at the processor while the job is running. The
 * progress values are atomic because tests change them during a job; recordMutex covers the export
 * list and the fusion and meshing counters.
 */
#pragma once

#include "Manager.h"

#include "ImageInfo.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include "TestGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace jobstest {

using Latch = nltest::Gate;

struct ExportCall
{
    std::string kind; // "cloud", "mesh", "mark"
    std::string dir;
    std::string name;
    std::string suffix;
    bool withTexture = false;
    std::string comment;
};

// A recording fake of the tracking manager: scripted results, recorded
// calls. Settings not overridden live in the real manager's state.
class FakeJobManager : public AS::SLAM::Manager
{
public:
    // Number of fakes now in existence, raised by the constructor and lowered by the destructor.
    // Tests compare it before and after a call to prove that managers made by a factory were
    // released.
    static std::atomic<int>& alive()
    {
        static std::atomic<int> count{0};
        return count;
    }
    FakeJobManager() { ++alive(); }
    ~FakeJobManager() override { --alive(); }

    // ---- scripted values
    std::atomic<int> fuseProgress{0};
    // False makes generatePointCloud return false and integratePointCloud return null.
    bool fuseOk = true;
    int alignMode = 0;
    std::shared_ptr<DIZ::PointCloud> finalCloud;
    std::shared_ptr<DIZ::TriMesh> finalMesh;
    bool meshOk = true;
    // Takes precedence over meshOk: the call throws even when meshOk is true.
    bool meshThrows = false;
    std::atomic<int> meshProgress{0};
    // Returned by both texture generators, by image and by vertex colour alike.
    int textureCode = 0;
    unsigned int validFrames = 0;
    double recommendDensity = 0.0;
    double pointRecommendDensity = 0.0;
    int keyFrames = 0;
    std::string failInitPath; // init fails for a path containing this text
    // Passed by generatePointCloud only; integratePointCloud never stops here.
    Latch fuseLatch;
    Latch meshLatch;

    // ---- recorded calls
    std::mutex recordMutex;
    std::vector<ExportCall> exports;
    int generatePointCloudCalls = 0;
    // The pitch the last fusion ran at (-1: the frames' own density).
    float fusedPitch = 0.0f;
    int resetFuseProgressCalls = 0;
    int generateMeshCalls = 0;
    int resetMeshProgressCalls = 0;
    int simplifyCalls = 0;
    float lastSimplifyRatio = 0.0f;
    int byVertexCalls = 0;
    int byImageCalls = 0;
    int completeCalls = 0;
    // The value -1 marks a size that was never set.
    int textureSizeSet = -1;
    bool textureParameterized = false;
    // Stays -1 until origin data arrives, and returns to -1 if the cloud handed over is null. An
    // empty cloud gives 0.
    int originPoints = -1;
    bool originHasColor = false;

    // ---- set-up (createProjectSLAM, createSLAM)
    bool initParamParser(const AS::SLAM::SLAMConfig::Param&, AS::ParamParser&) override { return true; }
    bool loadParamParser(const std::string&, bool, const std::string&, void*, AS::ParamParser&) override
    {
        return true;
    }
    bool loadParamParser(const std::string&, AS::ParamParser&) override { return true; }
    bool init(int, int, const std::string& path, const AS::ParamParser&, const std::string&,
              const std::string&) override
    {
        // An empty text lets all paths through. Otherwise the check is a plain substring search,
        // so one factory can give the same text to several fakes and have just the matching folder
        // fail.
        return failInitPath.empty() || path.find(failInitPath) == std::string::npos;
    }
    bool init(int, const std::string& path, const AS::ParamParser&, const std::string&,
              const std::string&) override
    {
        return failInitPath.empty() || path.find(failInitPath) == std::string::npos;
    }
    bool isInitialized() const override { return true; }
    bool setCameraParams(int, const AS::CameraParams&) override { return true; }
    bool loadProjectByPath(const std::string&, int, bool) override { return true; }
    bool setOriginModelData(const std::shared_ptr<DIZ::PointCloud>& cloud, bool) override
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        // Only the count and the colour flag are kept, not the cloud, so a test can check them
        // without holding on to the seed data.
        originPoints = cloud ? cloud->GetPointCount() : -1;
        originHasColor = cloud && cloud->HasColor();
        return true;
    }

    // ---- fusion
    int getAlignMode() const override { return alignMode; }
    // Records the pitch from the settings as they are when the call begins, so the processor must
    // store them before it starts the fusion.
    bool generatePointCloud(bool) override
    {
        {
            std::lock_guard<std::mutex> lock(recordMutex);
            ++generatePointCloudCalls;
            const auto fusion = getFuseSettings();
            // A pitch counts only in mode 2. With mode 1 and pitch 5.5 the record is -1, not 5.5.
            fusedPitch = fusion.pitchMode == 2 ? fusion.pitch : -1.0f;
        }
        // Outside the lock on purpose: a held job would otherwise keep recordMutex and block a
        // test that calls a recording method in the meantime.
        fuseLatch.pass();
        return fuseOk;
    }
    // The second way to fuse. It takes the spacing as an argument instead of from the settings,
    // yet writes the same fusedPitch, so a test need not know which way the processor chose.
    // Success gives an empty cloud, not null.
    std::shared_ptr<DIZ::PointCloud> integratePointCloud(float spacing, int, float& ratio) override
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        fusedPitch = spacing > 0.0f ? spacing : -1.0f;
        ratio = 1.0f;
        return fuseOk ? std::make_shared<DIZ::PointCloud>() : nullptr;
    }
    void resetGlobalFuseProgress() override
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        ++resetFuseProgressCalls;
        // The progress drops to 0 along with the count, so a processor that still answers 100
        // after a reset must remember that itself.
        fuseProgress = 0;
    }
    int getGlobalFuseProgress() const override { return fuseProgress; }
    std::shared_ptr<DIZ::PointCloud> getFinalPointCloud() const override { return finalCloud; }
    // Replaces the scripted cloud, so a later getFinalPointCloud returns what the processor
    // stored.
    void setFinalPointCloud(const std::shared_ptr<DIZ::PointCloud>& cloud) override { finalCloud = cloud; }
    double getFinalPointCloudDensity(bool) const override { return 0.5; }

    // ---- meshing
    bool generateMesh(double, double, bool) override
    {
        {
            std::lock_guard<std::mutex> lock(recordMutex);
            ++generateMeshCalls;
        }
        // The call is counted before it waits and the lock is already released, so
        // generateMeshCalls includes a run that is still held.
        meshLatch.pass();
        if (meshThrows) {
            throw std::runtime_error("scripted mesh failure");
        }
        return meshOk;
    }
    int getMeshProgress() const override { return meshProgress; }
    void resetMeshProgress() override
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        ++resetMeshProgressCalls;
        meshProgress = 0;
    }
    std::shared_ptr<DIZ::TriMesh> getFinalMesh() const override { return finalMesh; }

    // ---- texture
    bool simplifyMesh(float ratio) override
    {
        // The texture counters take no lock, so read them only after the job threads have been
        // joined.
        ++simplifyCalls;
        lastSimplifyRatio = ratio;
        return true;
    }
    void setTextureParameterized(bool on) override { textureParameterized = on; }
    int generateTexture() override
    {
        ++byImageCalls;
        return textureCode;
    }
    int generateTextureByVertexColor() override
    {
        ++byVertexCalls;
        return textureCode;
    }
    // Records the size without passing it to the base class, whose own texture size stays
    // unchanged.
    void setTextureSize(int size) override { textureSizeSet = size; }

    // ---- pause
    unsigned int getFrameValidCount() const override { return validFrames; }
    void addDepthFrameComplete() override { ++completeCalls; }
    double getRecommendDensity() const override { return recommendDensity; }
    double getRecommendDensity(double, const std::vector<double>&, float) const override
    {
        return pointRecommendDensity;
    }
    int getKeyFrameCount() const override { return keyFrames; }

    // ---- exports
    bool exportPointCloud(const std::string& dir, const std::string& name, const std::string& suffix,
                          const std::string& comment, const DIZ::Matrix4x4* = nullptr) const override
    {
        // Nothing is written to disk. The false fills withTexture, which has no meaning for clouds
        // or marks.
        record({"cloud", dir, name, suffix, false, comment});
        return true;
    }
    bool exportMeshWithSuffix(const std::string& dir, const std::string& name, const std::string& suffix,
                              bool withTexture, const std::string& comment,
                              const DIZ::Matrix4x4* = nullptr) const override
    {
        record({"mesh", dir, name, suffix, withTexture, comment});
        return true;
    }
    bool exportMark(const std::string& dir, const std::string& name, const std::string& suffix,
                    const std::string& comment, const DIZ::Matrix4x4* = nullptr) const override
    {
        record({"mark", dir, name, suffix, false, comment});
        return true;
    }

    // Returns a copy taken under the lock, so the caller can walk through it while further exports
    // are recorded.
    std::vector<ExportCall> exportCalls()
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        return exports;
    }

private:
    // The export overrides are const, but recording changes the list and locks the mutex. Casting
    // const away is valid as long as no FakeJobManager object is itself declared const.
    void record(const ExportCall& call) const
    {
        auto* self = const_cast<FakeJobManager*>(this);
        std::lock_guard<std::mutex> lock(self->recordMutex);
        self->exports.push_back(call);
    }
};

} // namespace jobstest
