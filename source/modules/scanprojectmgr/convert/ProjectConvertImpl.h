#pragma once

#include "FrameFlag.h"
#include "ModelSubProjectData.h"
#include "NaloProjectData.h"
#include "OldProjectInfo.h"
#include "ProjectConvert.h"
#include "ScanSubProjectData.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace jsonxx {
class json_variant;
}

namespace nl {

// The converter of previous-version projects. An old project with a scanner
// serial number becomes one scan sub-project; any other becomes up to three
// model sub-projects.
//
// Everything the conversion creates lies in folders it made itself below
// the target folder (a fresh "data/<guid>" per sub-project) or is the root
// file; a cancel removes exactly those, so files that were in the target
// folder before stay.
class ProjectConvertImpl : public ProjectConvert
{
public:
    ProjectConvertImpl();
    ~ProjectConvertImpl() override;

    unsigned int convert(std::string oldRootFile, std::string targetFolder, std::string newName) override;
    float progress() override;
    int cancel() override;
    std::string projectName(std::string path) override;

    // Copies the recognised keys of root (their JSON kinds as OldProjectInfo
    // states) into info; anything else leaves the field. Never throws.
    static void readOldProjectInfo(const jsonxx::json_variant& root, OldProjectInfo& info);

    // The steps of the two roads, for convert; each expects oldInfo to be
    // filled and the target to be set by the road. oldFolder is the old
    // project's folder, subFolder the new sub-project's.
    int convertScanProject(const std::string& oldRootFile, const std::string& targetFolder,
                           const std::string& newName);
    int convertModelProject(const std::string& oldRootFile, const std::string& targetFolder,
                            const std::string& newName);
    // Preview and model files of an old scan: 0, 0x3070019 or 0x307001C (a
    // target file existed already; later kinds are not copied).
    int convertScanModelFiles(const std::string& oldFolder, const std::string& subFolder);
    // Frame files of oldFolder/cache (all levels) into subFolder/cache. A
    // name that two old files share is kept by the last one listed; the
    // others get "_1", "_2" ... before their extension, so no frame is lost.
    void convertCacheFiles(const std::string& oldFolder, const std::string& subFolder);
    // Calibration files into subFolder/param: 0, 0x3070019 or 0x307001C.
    int convertParamFiles(const std::string& oldFolder, const std::string& subFolder);
    // Removes what this conversion created below the target (its
    // sub-project folders, a "data" folder it made, its root file), then
    // the target folder itself when it is empty. Throws
    // std::filesystem::filesystem_error when a removal fails.
    void removeTarget();

    const OldProjectInfo& oldProjectInfo() const { return m_oldInfo; }

private:
    // True when cancelled: then the target is removed.
    bool cancelRequested();
    void setTarget(const std::string& folder);
    std::string target() const;
    // Makes one folder level and remembers it when this call made it.
    bool makeOwnFolder(const std::string& path, bool subProject);
    // A new folder data/<guid> for a sub-project (preferred guid when it is a
    // valid identifier whose folder does not exist yet, else a new one).
    bool makeSubProjectFolder(const std::string& preferredGuid, std::string& guid, std::string& folder);
    void dropSubProjectFolder(const std::string& folder);
    // The root file's name: newName, else the old name, made fit for a file
    // name; the old root file's base name or "project" when nothing fits.
    std::string rootName(const std::string& oldRootFile, const std::string& newName) const;
    // Writes <target>/<name>.nalo; 0 or 0x307001A.
    int writeRoot(const std::string& name, const NaloProjectData& root);
    void finish(std::int64_t size);

    FrameFlag m_frameFlag;
    ScanSubProjectData m_scanProperty;
    ModelSubProjectData m_pointCloudModel;
    ModelSubProjectData m_stlMeshModel;
    ModelSubProjectData m_meshModel;
    std::atomic<float> m_progressValue{0.0f};
    std::atomic<std::int64_t> m_totalBytes{0};
    std::atomic<bool> m_finished{false};
    std::string m_serialNumber;
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_targetMutex;
    std::string m_targetDir;
    OldProjectInfo m_oldInfo;

    // What this conversion made (worker thread only).
    bool m_madeDataFolder = false;
    std::vector<std::string> m_madeFolders;
    std::string m_madeRootFile;
};

} // namespace nl
