/*
 * Keeps the project's scene settings as a map of text to text, with typed access on top, and moves
 * that map to and from the root file. The setters change memory only; saveScanScene writes the map
 * and reloadScanScene replaces it with the one on disk. Numbers and flags are stored as text and
 * parsed on each read, falling back to the caller's default.
 */
#include "Logger.h"
#include "NaloProjectImpl.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace nl {

namespace {

// The number the text starts with (blanks, sign, digits), as a 32-bit value;
// false when there is none or it lies outside the 32-bit range.
bool parseInt(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise make a good number fail.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    // Where long has 32 bits, ERANGE catches values that are too large; where it has 64, the two
    // limits do. "12px" gives 12, while "px" and "3000000000" are refused and leave value
    // unchanged.
    if (end == begin || errno == ERANGE || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

} // namespace

int NaloProjectImpl::setScanSceneValue(const std::string& key, const std::string& value)
{
    // Adds the key or overwrites its value.
    m_scanScene[key] = value;
    return ProjectResult::Ok;
}

int NaloProjectImpl::setScanSceneBool(const std::string& key, bool value)
{
    // Stored as a number, so that scanSceneBool can parse it back; it would not accept "true".
    m_scanScene[key] = value ? "1" : "0";
    return ProjectResult::Ok;
}

int NaloProjectImpl::setScanSceneInt(const std::string& key, int value)
{
    m_scanScene[key] = std::to_string(value);
    return ProjectResult::Ok;
}

int NaloProjectImpl::setScanScene(const std::map<std::string, std::string>& scene)
{
    m_scanScene = scene;
    return ProjectResult::Ok;
}

std::string NaloProjectImpl::scanSceneValue(const std::string& key, const std::string& defaultValue)
{
    const auto it = m_scanScene.find(key);
    return it == m_scanScene.end() ? defaultValue : it->second;
}

bool NaloProjectImpl::scanSceneBool(const std::string& key, bool defaultValue)
{
    const auto it = m_scanScene.find(key);
    int value = 0;
    // A missing key, empty text and text without a usable number all give the default. Otherwise
    // any number but 0 counts as true, so "2" is true.
    if (it == m_scanScene.end() || it->second.empty() || !parseInt(it->second, value)) {
        return defaultValue;
    }
    return value != 0;
}

int NaloProjectImpl::scanSceneInt(const std::string& key, int defaultValue)
{
    const auto it = m_scanScene.find(key);
    int value = 0;
    if (it == m_scanScene.end() || it->second.empty() || !parseInt(it->second, value)) {
        return defaultValue;
    }
    return value;
}

std::map<std::string, std::string> NaloProjectImpl::scanScene()
{
    return m_scanScene;
}

namespace {

// Reads the root file for the scene operations, logging a failure.
int readForScene(const std::string& path, NaloProjectData& data, const Logger& logger)
{
    std::string error;
    const int code = ProjectFiles::readRootFile(path, data, &error);
    if (code == ProjectResult::FileOpenFailed) {
        logger.error("Open project file '{}' failed.", path);
    } else if (code != ProjectResult::Ok) {
        logger.error("Parse project file failed: {}, file={}", error, path);
    }
    return code;
}

} // namespace

int NaloProjectImpl::saveScanScene()
{
    const std::string path = filePath();
    NaloProjectData data;
    // The file is read first so that only its scene part changes; tree edits not yet saved stay
    // out of it, and the edit time stays as it was. If reading fails, nothing is written.
    const int code = readForScene(path, data, *m_logger);
    if (code != ProjectResult::Ok) {
        return code;
    }
    data.scan_scene = m_scanScene;
    if (ProjectFiles::writeRootFile(path, data) != ProjectResult::Ok) {
        m_logger->error("Save project failed: open file '{}' error.", path);
        return ProjectResult::FileOpenFailed;
    }
    return ProjectResult::Ok;
}

int NaloProjectImpl::reloadScanScene()
{
    NaloProjectData data;
    const int code = readForScene(filePath(), data, *m_logger);
    if (code != ProjectResult::Ok) {
        return code;
    }
    // Reached only after a successful read, so a failure keeps the scene in memory. Unsaved scene
    // changes are lost here.
    m_scanScene = data.scan_scene;
    return ProjectResult::Ok;
}

bool NaloProjectImpl::isScanSceneChanged()
{
    NaloProjectData data;
    readForScene(filePath(), data, *m_logger);
    // Compares contents with the file instead of keeping a flag, so a value changed and then set
    // back counts as unchanged. Each call reads the root file.
    return m_scanScene != data.scan_scene;
}

} // namespace nl
