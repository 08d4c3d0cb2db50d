#pragma once

#include "NaloProject.h"
#include "NaloProjectData.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace nl {

class Logger;
struct ProjectNodeData;

// The root project as the store implements it. Logs to "scanprojectmgr".
class NaloProjectImpl : public NaloProject
{
public:
    NaloProjectImpl();
    NaloProjectImpl(std::string guid, std::string name);
    ~NaloProjectImpl() override;

    // Also deletes data/<guid> of a removed direct child when deleteFiles is
    // set, the GUID is a valid identifier whose folder lies inside data, and
    // no other node of the tree (nor one below the child) carries that GUID.
    int removeChild(std::shared_ptr<ProjectNode> child, bool deleteFiles) override;
    // 0x10000000 "2.0", 0x10000001 GUID, 0x10000002 name, 0x10000003 edit
    // time, 0x10000004 diskSize, 0x20000003 / 0x20000004 the counts;
    // 0x3070018 for anything else.
    int getProperty(int id, std::string& value) override;
    // Changes nothing; 0.
    int setProperty(int id, const std::string& value) override;

    int save() override;
    int close(bool save) override;
    std::int64_t diskSize() override;
    std::string directory() const override;
    std::string filePath() const override;
    int addNode(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                std::shared_ptr<ProjectNode>& out) override;
    int createScanSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                             std::shared_ptr<ScanSubProject>& out) override;
    int copyScanSubProject(const std::string& newName, const std::string& sourceName,
                           const std::shared_ptr<ProjectNode>& parent, std::shared_ptr<ScanSubProject>& out) override;
    int createModelSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                              std::shared_ptr<ModelSubProject>& out) override;
    std::vector<PreviewImage> previewImages() override;

    int setScanSceneValue(const std::string& key, const std::string& value) override;
    int setScanSceneBool(const std::string& key, bool value) override;
    int setScanSceneInt(const std::string& key, int value) override;
    int setScanScene(const std::map<std::string, std::string>& scene) override;
    std::string scanSceneValue(const std::string& key, const std::string& defaultValue) override;
    bool scanSceneBool(const std::string& key, bool defaultValue) override;
    int scanSceneInt(const std::string& key, int defaultValue) override;
    std::map<std::string, std::string> scanScene() override;
    int saveScanScene() override;
    int reloadScanScene() override;
    bool isScanSceneChanged() override;

    // The open's steps after the upgrade: reads the root file at path and
    // rebuilds the tree. Used by NaloProject::open.
    int load(const std::string& path);
    // Sets folder and root file name (create).
    void setLocation(const std::string& folder, const std::string& fileName);
    // The root file's record as the next save would write it.
    NaloProjectData buildData();

private:
    // A sub-project whose GUID names no folder, or the folder of a
    // sub-project opened before it, stays in the tree unopened
    // (FileParseFailed), so that the next save keeps its entry.
    int openNode(const ProjectNodeData& record, const std::shared_ptr<ProjectNode>& parent);
    // <folder>/data/<guid>, confined to the project folder; false when the
    // GUID is no identifier or the folder would lie elsewhere.
    bool subProjectFolder(const std::string& guid, std::string& folder) const;
    bool parentAccepts(const std::shared_ptr<ProjectNode>& parent) const;
    // A new scan or model sub-project (Impl) with a new GUID and its folder
    // under "data", attached below parent.
    template <class Impl, class Node>
    int createSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                         std::shared_ptr<Node>& out);
    void attach(const std::shared_ptr<ProjectNode>& node, const std::shared_ptr<ProjectNode>& parent,
                bool markModified);

    std::shared_ptr<Logger> m_logger;
    std::string m_folder;
    std::string m_fileName;
    std::string m_editTime;
    std::string m_size;
    int m_modelPointCloudCount = 0;
    int m_modelMeshCount = 0;
    std::map<std::string, std::string> m_scanScene;
};

} // namespace nl
