#pragma once

#include "PreviewImage.h"
#include "ProjectNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nl {

class ScanSubProject;
class ModelSubProject;

// The root of one project (node type 0): the project folder with the root
// file "<name>.nalo" and the folder "data" holding one folder per scan or
// model sub-project, named by its GUID. Made by create or open; used by one
// thread at a time.
class NaloProject : public ProjectNode
{
public:
    using ProjectNode::ProjectNode;
    ~NaloProject() override;

    // Makes a project in an existing folder that holds no files: 0,
    // 0x3070013 (no folder), 0x3070014 (folder holds files), 0x3070015 (the
    // name cannot name a file in the folder), 0x3070017 ("data" cannot be
    // made) or the code of the first save. out is set only on 0.
    static int create(const std::string& folder, const std::string& name, std::shared_ptr<NaloProject>& out);
    // Opens a root file (upgrading a version "1.0" project first): 0,
    // 0x3070015, 0x3070016 or the code of the last sub-project that failed
    // when none opened. out is set only on 0. A sub-project that fails
    // (including one whose GUID is no identifier or was already used by an
    // earlier sub-project) stays in the tree with its openResult.
    static int open(const std::string& path, std::shared_ptr<NaloProject>& out);

    // Saves every sub-project, then the root file (atomically). 0, or the
    // code of the first part that failed (the root file is still written
    // when only a sub-project failed).
    virtual int save() = 0;
    // Saves when asked: the save's code, else 0.
    virtual int close(bool save) = 0;
    // Bytes of all files below the project folder.
    virtual std::int64_t diskSize() = 0;
    virtual std::string directory() const = 0;
    // directory + "/" + root file name (the bare name without a directory).
    virtual std::string filePath() const = 0;
    // A new group node under parent (the root when parent is null).
    // 0, or 0x3070011 when parent is a sub-project (out untouched).
    virtual int addNode(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                        std::shared_ptr<ProjectNode>& out) = 0;
    // A new scan sub-project with a folder data/<guid> under parent (the root
    // when null): 0, 0x3070011 (parent is a sub-project), 0x3070017 (folder).
    virtual int createScanSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                                     std::shared_ptr<ScanSubProject>& out) = 0;
    // Copies nothing: 0x3070017.
    virtual int copyScanSubProject(const std::string& newName, const std::string& sourceName,
                                   const std::shared_ptr<ProjectNode>& parent,
                                   std::shared_ptr<ScanSubProject>& out) = 0;
    virtual int createModelSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                                      std::shared_ptr<ModelSubProject>& out) = 0;
    // One (last-write time, path) per scan and model sub-project, breadth
    // first; the path is empty (time 0) when it has no preview picture.
    virtual std::vector<PreviewImage> previewImages() = 0;

    // The scan scene: per-project text settings kept in the root file.
    virtual int setScanSceneValue(const std::string& key, const std::string& value) = 0;
    virtual int setScanSceneBool(const std::string& key, bool value) = 0;   // "1" / "0"
    virtual int setScanSceneInt(const std::string& key, int value) = 0;
    virtual int setScanScene(const std::map<std::string, std::string>& scene) = 0;
    virtual std::string scanSceneValue(const std::string& key, const std::string& defaultValue) = 0;
    // The default when the key is absent or its text holds no 32-bit number.
    virtual bool scanSceneBool(const std::string& key, bool defaultValue) = 0;
    virtual int scanSceneInt(const std::string& key, int defaultValue) = 0;
    virtual std::map<std::string, std::string> scanScene() = 0;
    // Writes the scene into the root file, the rest of the file as it is:
    // 0, 0x3070015 / 0x3070016 (root file unreadable, nothing written) or
    // 0x3070015 when the write failed.
    virtual int saveScanScene() = 0;
    // Replaces the scene by the root file's: 0, or the read failure's code
    // with the scene unchanged.
    virtual int reloadScanScene() = 0;
    // The scene differs from the root file's.
    virtual bool isScanSceneChanged() = 0;
};

// Same as NaloProject::open.
int openNaloProject(const std::string& path, std::shared_ptr<NaloProject>& out);

// Reads a root file without opening the project and inserts, where the map
// has no entry yet: 0x20000005 the newest sub-project preview (empty when
// none), 0x20000003 and 0x20000004 the counts, 0x10000003 edit time,
// 0x10000004 the stored size text, 0x20000002 the project folder,
// 0x10000002 the name. 0, 0x3070015 or 0x3070016 (map untouched).
int readNaloProjectSummary(const std::string& path, std::map<int, std::string>& summary);

} // namespace nl
