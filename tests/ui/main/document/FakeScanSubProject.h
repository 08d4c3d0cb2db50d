/*
 * Keeps the properties of a scan in memory and answers most of the remaining interface with
 * constants, so that a document can run without a project store. The scan step has no field of its
 * own: it is the text under 0x30000001 in props, which setScanStep writes through setProperty and
 * scanStep parses again. Tests may fill props directly, and such changes neither count in writes
 * nor mark the project as modified.
 */
#pragma once

#include "ScanSubProject.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// A scan sub-project whose properties are a plain text map: an id missing
// from the map is not answered (getProperty fails), any text can be stored,
// also texts the project store would never write (empty, no number). The
// folder may be a real scan sub-project's, so that the scan engine loads it.
class FakeScanSubProject : public nl::ScanSubProject
{
public:
    explicit FakeScanSubProject(std::string folder = std::string(), std::map<int, std::string> properties = {})
        : nl::ScanSubProject("fake-guid", "fake"), props(std::move(properties)), m_folder(std::move(folder))
    {
        setNodeType(2);
    }

    int getProperty(int id, std::string& value) override
    {
        const auto it = props.find(id);
        if (it == props.end()) {
            // value stays untouched here, so the caller keeps whatever it held before the failed
            // read.
            return 0x3070002;
        }
        value = it->second;
        return 0;
    }
    int setProperty(int id, const std::string& value) override
    {
        props[id] = value;
        // Storing the same text again counts too; a new id starts from zero.
        ++writes[id];
        setModified(true);
        return 0;
    }
    void erase(int id) { props.erase(id); }
    bool has(int id) const { return props.count(id) != 0; }
    std::string text(int id) const
    {
        const auto it = props.find(id);
        return it == props.end() ? std::string() : it->second;
    }
    std::map<int, int> writes;

    int save() override { return 0; }
    int open(const std::string&) override { return 0; }
    int setScanPropertyMap(std::map<int, std::string> properties) override
    {
        // Merges into props: ids that the argument lacks keep their text, and each entry counts as
        // one write.
        for (const auto& p : properties) {
            setProperty(p.first, p.second);
        }
        return 0;
    }
    std::map<int, std::string> scanPropertyMap() override { return props; }
    std::string directory() const override { return m_folder; }
    std::string textureImagePath() const override { return m_folder.empty() ? "" : m_folder + "/fuse_mesh_tex.jpg"; }
    int setScanStep(int step) override { return setProperty(0x30000001, std::to_string(step)); }
    int scanStep() override
    {
        try {
            // stoi throws on the empty string of a missing id and on text without a leading
            // number, and both end as 0. "3" gives 3, while "7" parses but lies outside 1 to 4 and
            // gives 0.
            const int step = std::stoi(text(0x30000001));
            return step >= 1 && step <= 4 ? step : 0;
        } catch (...) {
            return 0;
        }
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

private:
    std::string m_folder;
};
