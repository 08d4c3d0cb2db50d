#pragma once

#include "ProjectNode.h"
#include "ScanSubProject.h"

#include <map>
#include <string>
#include <vector>

// Property maps that answer exactly what was written, so that tests see
// the texts the document writes.
class FakeModelNode : public nl::ProjectNode
{
public:
    FakeModelNode() : nl::ProjectNode("guid-model", "model") { setNodeType(3); }
    int getProperty(int id, std::string& value) override
    {
        auto it = props.find(id);
        if (it == props.end()) {
            return 1;
        }
        value = it->second;
        return 0;
    }
    int setProperty(int id, const std::string& value) override
    {
        props[id] = value;
        return 0;
    }
    std::map<int, std::string> props;
};

class FakeScanNode : public nl::ScanSubProject
{
public:
    FakeScanNode() : nl::ScanSubProject("guid-scan", "scan") { setNodeType(2); }
    int getProperty(int id, std::string& value) override
    {
        auto it = props.find(id);
        if (it == props.end()) {
            return 1;
        }
        value = it->second;
        return 0;
    }
    int setProperty(int id, const std::string& value) override
    {
        props[id] = value;
        return 0;
    }
    int save() override { return 0; }
    int open(const std::string&) override { return 0; }
    int setScanPropertyMap(std::map<int, std::string>) override { return 0; }
    std::map<int, std::string> scanPropertyMap() override { return {}; }
    std::string directory() const override { return {}; }
    std::string textureImagePath() const override { return {}; }
    int setScanStep(int s) override
    {
        props[0x30000001] = std::to_string(s);
        return 0;
    }
    int scanStep() override
    {
        auto it = props.find(0x30000001);
        return it == props.end() ? 0 : std::stoi(it->second);
    }
    std::string modelPath(int) override { return {}; }
    int setFrameEnabled(const std::string&, bool) override { return 0; }
    bool isFrameEnabled(const std::string&) const override { return true; }
    std::vector<std::string> disabledFrames() const override { return {}; }
    int clearDisabledFrames() override { return 0; }
    void cachedFrameFiles(std::vector<std::string>&) const override {}
    void setThumbnail(const std::string&) override {}
    std::string thumbnailPath() const override { return {}; }
    bool isVersionSupported() const override { return true; }
    void setType(int) override {}
    int openResult() const override { return 0; }

    std::map<int, std::string> props;
};
