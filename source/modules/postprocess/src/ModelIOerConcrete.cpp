/*
 * Creates the model importer and exporter and supplies the helpers its export methods share. They
 * call splitPath before writing, to get the folder and base name, and checkDiskSpace only after a
 * write has failed, to choose the result code. The free-space probe set in the constructor serves
 * that check.
 */
#include "ModelIOerConcrete.h"

#include "ModelIOerLog.h"
#include "NlResult.h"

#include "UtilFile.h"

#include <filesystem>
#include <system_error>

namespace nl {

std::shared_ptr<IModelIOer> createModelIOer()
{
    registerNlResultMetaType();
    return std::make_shared<ModelIOerConcrete>();
}

ModelIOerConcrete::ModelIOerConcrete(DiskFreeProbe diskFree) : m_diskFree(std::move(diskFree))
{
    if (!m_diskFree) {
        // Calling an empty std::function throws, so the default is set here and checkDiskSpace can
        // call the probe untested.
        m_diskFree = [](const std::string& folder) { return util::diskFreeBytes(folder); };
    }
}

void ModelIOerConcrete::suffixName(int suffix, std::string& name)
{
    name.clear();
    static const char* const kNames[] = {"ply", "obj", "stl"};
    if (suffix >= 0 && suffix <= 2) {
        name = kNames[suffix];
    }
}

NlResult ModelIOerConcrete::checkDiskSpace(const std::string& path) const
{
    // The target may not exist (the write failed): ask about the nearest
    // folder that does, so that a failed query is not taken for a full
    // disk.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = fs::absolute(fs::u8path(path), ec).parent_path();
    // Stops at an existing folder, an empty path or the root, which is its own parent and would
    // otherwise repeat forever. With only /a existing, /a/b/c.ply asks about /a.
    while (!folder.empty() && !fs::is_directory(folder, ec) && folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    const std::int64_t freeBytes = m_diskFree(folder.empty() ? std::string(".") : folder.u8string());
    // Exactly 52428800 free bytes still counts as enough.
    return freeBytes < kLowDiskSpaceBytes ? DISK_SPACE_LOW : SUCCESS;
}

void ModelIOerConcrete::splitPath(const std::string& path, std::string& directory, std::string& baseName)
{
    const std::size_t sep = path.find_last_of("/\\");
    directory = sep == std::string::npos ? std::string() : path.substr(0, sep);
    const std::string fileName = sep == std::string::npos ? path : path.substr(sep + 1);
    // Only the last dot cuts: "a/scan.v2.ply" gives "a" and "scan.v2".
    const std::size_t dot = fileName.find_last_of('.');
    baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

} // namespace nl
