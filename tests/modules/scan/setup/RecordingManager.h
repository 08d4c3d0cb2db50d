/*
 * Stands in for the tracking manager in set-up tests: it takes the calls of the code under test,
 * notes them, and gives answers the test chose beforehand. A recorded call passes through
 * record(), which adds its name to one log, and may then keep its arguments in a public field or a
 * locked list. Tests set the result fields first, run the set-up, then compare the log for order
 * and the fields for content. One mutex guards the lists, and their accessors return copies, so a
 * test can compare them without holding it.
 */
#pragma once

#include "Manager.h"
#include "ParamParser.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace setuptest {

// A tracking manager that records the calls the processor's set-up makes
// and answers with scripted values. Calls not overridden go to the real
// manager (uninitialised: they answer defaults).
class RecordingManager : public AS::SLAM::Manager
{
public:
    bool initResult = true;
    bool loadResult = true;
    std::shared_ptr<DIZ::PointCloud> previewCache;
    std::shared_ptr<DIZ::PointCloud> projectPreview;

    // Call log: "name" or "name:argument".
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> parameterLoads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }
    std::vector<int> cameraIndexes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cameraIndexes;
    }
    int markerRegistMode = -1;
    // -1 means that no list was handed over, while 0 means that an empty one was.
    int landmarkCount = -1;
    std::vector<AS::MarkerPoint> landmarks;
    std::shared_ptr<DIZ::PointCloud> origin;
    std::shared_ptr<DIZ::PointCloud> finalCloud;
    std::shared_ptr<DIZ::TriMesh> finalMesh;
    bool loadFlag = false;
    std::string loadFolder;
    std::string initFolder;
    int initInputMode = -1;  // input mode of the last init

    bool loadParamParser(const std::string& file, bool, const std::string&, void*, AS::ParamParser&) override
    {
        // record() takes and releases the mutex by itself, so it has to run before the lock below:
        // the mutex is not recursive, and locking it twice in one thread is undefined.
        record("loadParamParser");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loads.push_back(file);
        return true;
    }
    bool loadParamParser(const std::string& text, AS::ParamParser&) override
    {
        record("loadParamText");
        std::lock_guard<std::mutex> lock(m_mutex);
        // Texts share one list with the configuration files, so parameterLoads() shows the order
        // across both overloads.
        m_loads.push_back(text);
        return true;
    }
    bool init(int inputMode, int, const std::string& projectPath, const AS::ParamParser&, const std::string&,
              const std::string&) override
    {
        record("init");
        // Only this overload stores the input mode; the other init leaves initInputMode as it was,
        // -1 on a new fake.
        initInputMode = inputMode;
        initFolder = projectPath;
        return initResult;
    }
    bool init(int, const std::string& projectPath, const AS::ParamParser&, const std::string&,
              const std::string&) override
    {
        record("init");
        initFolder = projectPath;
        return initResult;
    }
    void setMarkerRegistMode(int mode) override
    {
        record("setMarkerRegistMode");
        markerRegistMode = mode;
    }
    void setAlignMode(int mode) override { record("setAlignMode:" + std::to_string(mode)); }
    bool setCameraParams(int index, const AS::CameraParams& params) override
    {
        record("setCameraParams:" + std::to_string(index));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cameraIndexes.push_back(index);
        // A second set with the same index replaces the stored one, while m_cameraIndexes keeps
        // both calls.
        m_cameraSets[index] = params;
        return true;
    }
    std::map<int, AS::CameraParams> getCameraParamsMap() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cameraSets;
    }
    void setCustomFrameLandmarks(const std::vector<AS::MarkerPoint>& list) override
    {
        record("setCustomFrameLandmarks");
        landmarkCount = static_cast<int>(list.size());
        landmarks = list;
    }
    bool setOriginModelData(const std::shared_ptr<DIZ::PointCloud>& cloud, bool) override
    {
        record("setOriginModelData");
        std::lock_guard<std::mutex> lock(m_mutex);
        origin = cloud;
        return true;
    }
    bool loadProjectByPath(const std::string& folder, int, bool buildModel) override
    {
        record("loadProjectByPath");
        loadFolder = folder;
        loadFlag = buildModel;
        return loadResult;
    }
    // Left out of the call log. Without a scripted cloud the answer is an empty cloud, not null.
    std::shared_ptr<DIZ::PointCloud> getPreviewCache(bool) const override
    {
        return previewCache ? previewCache : std::make_shared<DIZ::PointCloud>();
    }
    std::shared_ptr<DIZ::PointCloud> createProjectPreview(bool, double, int, int) override
    {
        record("createProjectPreview");
        // Null when the test set no projectPreview, unlike getPreviewCache.
        return projectPreview;
    }
    void setFinalPointCloud(const std::shared_ptr<DIZ::PointCloud>& cloud) override
    {
        record("setFinalPointCloud");
        std::lock_guard<std::mutex> lock(m_mutex);
        finalCloud = cloud;
    }
    void setFinalMesh(const std::shared_ptr<DIZ::TriMesh>& mesh) override
    {
        record("setFinalMesh");
        std::lock_guard<std::mutex> lock(m_mutex);
        finalMesh = mesh;
    }
    void addDepthFrameComplete() override { record("addDepthFrameComplete"); }

private:
    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_loads;
    std::vector<int> m_cameraIndexes;
    std::map<int, AS::CameraParams> m_cameraSets;
};

} // namespace setuptest
