#pragma once

#include "ProjectNode.h"

#include <string>
#include <vector>

namespace nl {

// A model sub-project (node type 3): one finished model in the folder
// <project>/data/<guid> with "property.nlproj", "model_pointcloud.ply",
// "model_mesh.ply", "model_mesh_text.ply" and "preview.png".
class ModelSubProject : public ProjectNode
{
public:
    using ProjectNode::ProjectNode;
    ~ModelSubProject() override;

    // Writes "property.nlproj" atomically; 0 or the failure code. A
    // sub-project that failed to open writes nothing and answers its open code.
    virtual int save() = 0;
    virtual std::string directory() const = 0;
    // "model_pointcloud.ply" or "model_mesh.ply" exists.
    virtual bool hasModelFile() const = 0;
    virtual void setThumbnail(const std::string& picturePath) = 0;
    virtual std::string thumbnailPath() const = 0;
    // "model_type" is not 0.
    virtual bool isMeshModel() = 0;
    virtual bool hasPointCloudFile() const = 0;
    virtual bool hasMeshFile() const = 0;
    // The model files' paths; empty for a sub-project without a folder.
    virtual std::string pointCloudPath() const = 0;
    virtual std::string meshPath() const = 0;
    // Empty while "texture_file" is empty.
    virtual std::string texturedMeshPath() const = 0;
    // Copy source to target (a full path); on success the edit time and size
    // are updated and the node marked modified.
    virtual int copyFileInA(const std::string& source, const std::string& target) = 0;
    virtual int copyFileInB(const std::string& source, const std::string& target) = 0;
    // Replaces the merge list; -1 (0xFFFFFFFF) and an empty list when the
    // two vectors differ in length.
    virtual int setMergeSources(const std::vector<std::string>& nodes,
                                const std::vector<std::vector<double>>& poses) = 0;
    // Appends each source GUID once (with its first pose); always 0.
    virtual int mergeSources(std::vector<std::string>& nodes, std::vector<std::vector<double>>& poses) = 0;
    // 0, or the code of the failed open (see ScanSubProject::openResult).
    virtual int openResult() const = 0;
};

} // namespace nl
