#pragma once

#include "ScanSubProject.h"
#include "ScanSubProjectData.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nl {

class Logger;

// The scan sub-project as the store implements it. Logs to "mylog".
class ScanSubProjectImpl : public ScanSubProject
{
public:
    ScanSubProjectImpl(std::string guid, std::string name);
    ~ScanSubProjectImpl() override;

    // 0x3070001 for identifiers a scan does not answer.
    int getProperty(int id, std::string& value) override;
    // 0x3070002 for identifiers a scan does not store; else modified, 0.
    int setProperty(int id, const std::string& value) override;

    int save() override;
    int open(const std::string& folder) override;
    int setScanPropertyMap(std::map<int, std::string> properties) override;
    std::map<int, std::string> scanPropertyMap() override;
    std::string directory() const override;
    std::string textureImagePath() const override;
    int setScanStep(int step) override;
    int scanStep() override;
    std::string modelPath(int step) override;
    int setFrameEnabled(const std::string& key, bool enabled) override;
    bool isFrameEnabled(const std::string& key) const override;
    std::vector<std::string> disabledFrames() const override;
    int clearDisabledFrames() override;
    void cachedFrameFiles(std::vector<std::string>& out) const override;
    void setThumbnail(const std::string& picturePath) override;
    std::string thumbnailPath() const override;
    bool isVersionSupported() const override;
    void setType(int type) override;
    int openResult() const override;

    // The folder of a new sub-project: 0x3070013 when nothing exists there;
    // else kept, the modified flag cleared, 0.
    int setDirectory(const std::string& folder);
    // Marks a sub-project whose folder cannot be used (for instance a GUID
    // that is no identifier) as failed to open with code.
    void setOpenFailed(int code);
    // The property record as held.
    const ScanSubProjectData& data() const { return m_data; }

private:
    std::string m_directory;
    std::vector<std::string> m_disabledFrames;
    ScanSubProjectData m_data;
    ScanSubProjectData m_fileData;
    std::shared_ptr<Logger> m_logger;
    int m_openResult = 0;
};

} // namespace nl
