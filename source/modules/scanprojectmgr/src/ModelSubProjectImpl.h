#pragma once

#include "ModelSubProject.h"
#include "ModelSubProjectData.h"

#include <string>
#include <vector>

namespace nl {

// The model sub-project as the store implements it.
class ModelSubProjectImpl : public ModelSubProject
{
public:
    ModelSubProjectImpl(std::string guid, std::string name);
    ~ModelSubProjectImpl() override;

    // 0x3070001 for identifiers a model does not answer.
    int getProperty(int id, std::string& value) override;
    // 0x3070002 for identifiers a model does not store; else modified, 0.
    int setProperty(int id, const std::string& value) override;

    int save() override;
    std::string directory() const override;
    bool hasModelFile() const override;
    void setThumbnail(const std::string& picturePath) override;
    std::string thumbnailPath() const override;
    bool isMeshModel() override;
    bool hasPointCloudFile() const override;
    bool hasMeshFile() const override;
    std::string pointCloudPath() const override;
    std::string meshPath() const override;
    std::string texturedMeshPath() const override;
    int copyFileInA(const std::string& source, const std::string& target) override;
    int copyFileInB(const std::string& source, const std::string& target) override;
    int setMergeSources(const std::vector<std::string>& nodes,
                        const std::vector<std::vector<double>>& poses) override;
    int mergeSources(std::vector<std::string>& nodes, std::vector<std::vector<double>>& poses) override;
    int openResult() const override;

    // 0x3070013 when nothing exists at folder; else kept, modified cleared, 0.
    int setDirectory(const std::string& folder);
    // Reads folder + "/property.nlproj": 0, 0x3070013 or 0x3070016.
    int open(const std::string& folder);
    void setOpenFailed(int code);
    const ModelSubProjectData& data() const { return m_data; }

private:
    int copyIn(const std::string& source, const std::string& target);

    std::string m_directory;
    ModelSubProjectData m_data;
    int m_openResult = 0;
};

} // namespace nl
