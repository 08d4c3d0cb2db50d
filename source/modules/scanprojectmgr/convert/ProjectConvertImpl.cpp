/*
 * Drives the conversion of an old project: it parses the root file, checks the target folder, then
 * hands over to the scan or the model conversion depending on whether a serial number is present.
 * It also supplies what such a conversion needs, namely sub-project folders, the root file's name
 * and writing, and cleanup after a cancel. What gets created is recorded as it is made, and that
 * record alone decides what the cleanup may delete. While convert works, another thread may read
 * progress, which compares the target's size with an expected total, or set the cancel flag.
 */
#include "ProjectConvertImpl.h"

#include "LogRecord.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "Util.h"
#include "json_variant.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace nl {

namespace {

const char* const kDataFolder = "data";
const char* const kRootExtension = ".nalo";

// Separators, drive colons and control characters become '_'; a name that
// is then empty or only dots is refused (empty result).
std::string fileNameFromProjectName(const std::string& name)
{
    std::string result = name;
    // The unsigned copy matters: where char is signed, the bytes of a UTF-8 letter are negative
    // and would pass as control characters. "a/b:c" becomes "a_b_c", while accented letters stay.
    for (char& c : result) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) {
            c = '_';
        }
    }
    // The search finds nothing for an empty string as well as for "..", so one test covers both.
    if (result.find_first_not_of('.') == std::string::npos) {
        return std::string();
    }
    // Checked with the extension attached, since that is the name that reaches the disk.
    return util::isSafePathComponent(result + kRootExtension) ? result : std::string();
}

// Looks at the entry itself, so a symbolic link to a folder does not count as one. A missing path
// or a failed query gives false, which makes the callers leave the path alone.
bool isEmptyFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error) && !error;
}

// Copies one key if it is present with the matching JSON type; otherwise field keeps its value.
// Only the three specialisations below are defined, so a field of another type needs its own.
template <typename T>
void copyMember(const jsonxx::json_variant& root, const char* key, T& field);

template <>
void copyMember<std::string>(const jsonxx::json_variant& root, const char* key, std::string& field)
{
    const auto it = root.find(key);
    if (it != root.end() && it->is_string()) {
        field = it->get_string();
    }
}

template <>
void copyMember<int>(const jsonxx::json_variant& root, const char* key, int& field)
{
    const auto it = root.find(key);
    if (it != root.end() && it->is_integer()) {
        field = it->get_integer();
    }
}

template <>
void copyMember<float>(const jsonxx::json_variant& root, const char* key, float& field)
{
    const auto it = root.find(key);
    if (it != root.end() && it->is_floating()) {
        field = static_cast<float>(it->get_float());
    }
}

} // namespace

ProjectConvert::~ProjectConvert() = default;

std::shared_ptr<ProjectConvert> createProjectConvert()
{
    return std::make_shared<ProjectConvertImpl>();
}

ProjectConvertImpl::ProjectConvertImpl() = default;

ProjectConvertImpl::~ProjectConvertImpl() = default;

// Lenient by design of copyMember: missing or mistyped keys raise no error. A root that is valid
// JSON but no object leaves info unchanged, so in a fresh converter the serial number stays empty
// and the model conversion is chosen.
void ProjectConvertImpl::readOldProjectInfo(const jsonxx::json_variant& root, OldProjectInfo& info)
{
    if (!root.is_object()) {
        return;
    }
    copyMember(root, "version", info.version);
    copyMember(root, "key", info.key);
    copyMember(root, "name", info.name);
    copyMember(root, "date_new", info.date_new);
    copyMember(root, "path", info.path);
    copyMember(root, "depth_width", info.depth_width);
    copyMember(root, "depth_height", info.depth_height);
    copyMember(root, "ir_width", info.ir_width);
    copyMember(root, "ir_height", info.ir_height);
    copyMember(root, "color_type", info.color_type);
    copyMember(root, "scan_mode", info.scan_mode);
    copyMember(root, "scan_object", info.scan_object);
    copyMember(root, "align_type", info.align_type);
    copyMember(root, "target_type", info.target_type);
    copyMember(root, "accuracy_type", info.accuracy_type);
    copyMember(root, "scene_type", info.scene_type);
    copyMember(root, "scene_index", info.scene_index);
    copyMember(root, "depth_scale", info.depth_scale);
    copyMember(root, "serial_number", info.serial_number);
    copyMember(root, "date_edit", info.date_edit);
    copyMember(root, "mesh", info.mesh);
    copyMember(root, "ptc", info.ptc);
    copyMember(root, "vf_count", info.vf_count);
    copyMember(root, "point_pitch", info.point_pitch);
    copyMember(root, "recommend_point_pitch", info.recommend_point_pitch);
}

unsigned int ProjectConvertImpl::convert(std::string oldRootFile, std::string targetFolder, std::string newName)
{
    // 1, 2: the old root file as one complete JSON value.
    std::string text;
    {
        std::ifstream in;
        if (util::openInFile(in, oldRootFile, std::ios_base::in | std::ios_base::binary)) {
            std::ostringstream buffer;
            buffer << in.rdbuf();
            text = buffer.str();
        } else {
            // Only logged here: text stays empty and goes on to the parser, whose exception ends
            // the conversion.
            NL_ERROR << "Open project file failed:" << oldRootFile;
        }
    }
    jsonxx::json_variant root;
    try {
        root = jsonxx::json_variant::from_text(text);
    } catch (const std::exception& e) {
        NL_ERROR << "Parse project file failed:" << e.what();
        return ProjectResult::ConvertFileFailed;
    }

    // 3, 4.
    readOldProjectInfo(root, m_oldInfo);
    m_serialNumber = m_oldInfo.serial_number;

    // The target must be an existing folder outside the old project, which
    // is only ever read.
    std::string oldFolder = util::dirNameOf(oldRootFile);
    // A bare file name has no folder part; "." stands for the current folder in the checks and the
    // size sum below.
    if (oldFolder.empty()) {
        oldFolder = ".";
    }
    std::error_code error;
    const fs::path targetPath = fs::u8path(targetFolder);
    // The error_code overload reports a failed query as false instead of throwing, which matters
    // because these checks run outside the try block below.
    if (targetFolder.empty() || !fs::is_directory(targetPath, error)) {
        NL_ERROR << "Convert project failed: target folder '" << targetFolder << "' does not exist";
        return ProjectResult::ConvertFileFailed;
    }
    // The first test catches the same folder spelled differently, such as "p" and "./p"; the
    // second catches a target deeper inside the old project.
    if (fs::equivalent(targetPath, fs::u8path(oldFolder), error) || util::isPathInside(oldFolder, targetFolder)) {
        NL_ERROR << "Convert project failed: target folder '" << targetFolder << "' lies in the old project";
        return ProjectResult::ConvertFileFailed;
    }

    // The total for progress until the end: what the old folder holds plus
    // what the target held before.
    m_totalBytes = folderFilesSize(oldFolder) + folderFilesSize(targetFolder);

    // 5.
    try {
        if (!m_serialNumber.empty()) {
            return static_cast<unsigned int>(convertScanProject(oldRootFile, targetFolder, newName));
        }
        return static_cast<unsigned int>(convertModelProject(oldRootFile, targetFolder, newName));
    } catch (const std::exception& e) {
        NL_ERROR << "Convert project failed: " << e.what();
    } catch (...) {
        NL_ERROR << "Convert project failed";
    }
    // Reached only after an exception. If cancel was called in the meantime the result is
    // ConvertCancelled, even when the exception had another cause.
    return m_cancelled ? ProjectResult::ConvertCancelled : ProjectResult::ConvertFileFailed;
}

// Measures the target folder anew on each call. With 600 bytes in the old folder and 100 in the
// target beforehand the total is 700, so a target now holding 350 gives 0.5. An empty target name
// or a total of 0 gives 0, and growth beyond the total is capped at 1.
float ProjectConvertImpl::progress()
{
    // Tested first because the final size need not match the estimate; only this flag guarantees
    // 1.
    if (m_finished) {
        m_progressValue = 1.0f;
        return 1.0f;
    }
    const std::string folder = target();
    const std::int64_t total = m_totalBytes;
    float value = 0.0f;
    if (!folder.empty() && total > 0) {
        const double fraction = static_cast<double>(folderFilesSize(folder)) / static_cast<double>(total);
        value = static_cast<float>(std::min(1.0, std::max(0.0, fraction)));
    }
    m_progressValue = value;
    return value;
}

// Only sets the flag; the cleanup happens on the converting thread when it next calls
// cancelRequested.
int ProjectConvertImpl::cancel()
{
    m_cancelled = true;
    return 0;
}

std::string ProjectConvertImpl::projectName(std::string path)
{
    return util::baseNameOf(path);
}

// More than a query: when it returns true the created files have already been removed, so the
// caller must stop and write nothing further.
bool ProjectConvertImpl::cancelRequested()
{
    if (!m_cancelled) {
        return false;
    }
    NL_INFO << "Convert project cancelled: " << target();
    removeTarget();
    return true;
}

// The lock is needed because progress reads the name from another thread while the conversion sets
// it.
void ProjectConvertImpl::setTarget(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_targetMutex);
    m_targetDir = folder;
}

// Returns a copy, so the lock is not held while the caller walks the folder.
std::string ProjectConvertImpl::target() const
{
    std::lock_guard<std::mutex> lock(m_targetMutex);
    return m_targetDir;
}

bool ProjectConvertImpl::makeOwnFolder(const std::string& path, bool subProject)
{
    if (!util::makeDirectory(path)) {
        return false;
    }
    // Recorded at once, so a cancel right after this still finds the folder. Only sub-project
    // folders go on this list, because removeTarget deletes its entries with all their content.
    if (subProject) {
        m_madeFolders.push_back(path);
    }
    return true;
}

// Keeps the old identifier if it is a valid GUID and its folder can be made; otherwise fresh GUIDs
// are tried, eight attempts in total. guid and folder are set only on success, and guid may then
// differ from preferredGuid, so the caller must use the returned one.
bool ProjectConvertImpl::makeSubProjectFolder(const std::string& preferredGuid, std::string& guid,
                                              std::string& folder)
{
    const std::string targetFolder = target();
    std::string candidate = isValidGuid(preferredGuid) ? preferredGuid : newGuid();
    // A folder of that name that exists already is not ours to fill.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path;
        // confinePath comes first, so a folder is made only for a path it accepts under the
        // target.
        if (util::confinePath(targetFolder, std::string(kDataFolder) + "/" + candidate, path) &&
            makeOwnFolder(path, true)) {
            guid = candidate;
            folder = path;
            return true;
        }
        candidate = newGuid();
    }
    NL_ERROR << "Convert project: no sub project folder could be made in " << targetFolder;
    return false;
}

// Discards a single sub-project without ending the conversion. Removal errors are ignored, and the
// folder leaves the list so that removeTarget does not handle it again.
void ProjectConvertImpl::dropSubProjectFolder(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(fs::u8path(folder), error);
    m_madeFolders.erase(std::remove(m_madeFolders.begin(), m_madeFolders.end(), folder), m_madeFolders.end());
}

// Works from the inside out: sub-project folders, root file, data folder, then the target, since
// the last two are removed only when empty. The removals use the throwing overloads, so a file
// system error leaves this method as an exception.
void ProjectConvertImpl::removeTarget()
{
    const std::string targetFolder = target();
    if (targetFolder.empty()) {
        return;
    }
    // Sub-project folders were made new by this conversion: all of their
    // content is its own. remove_all never follows symbolic links.
    for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it) {
        fs::remove_all(fs::u8path(*it));
    }
    m_madeFolders.clear();
    // Set by writeRoot only after a successful write, so a root file that was there before is
    // never deleted.
    if (!m_madeRootFile.empty()) {
        fs::remove(fs::u8path(m_madeRootFile));
        m_madeRootFile.clear();
    }
    const fs::path data = fs::u8path(util::joinPath(targetFolder, kDataFolder));
    // Both conditions count: a data folder that existed earlier stays even if empty, and one that
    // has gained other content stays as well.
    if (m_madeDataFolder && isEmptyFolder(data)) {
        fs::remove(data);
    }
    m_madeDataFolder = false;
    // The target itself goes when nothing else is left in it; a missing
    // target is no error.
    const fs::path targetPath = fs::u8path(targetFolder);
    if (isEmptyFolder(targetPath)) {
        fs::remove(targetPath);
    }
}

// Tries the wanted name, then the old root file's name, then "project". A newName of "..." is
// refused and falls to the old file name, not to the name stored in the old project. "a:b" is kept
// as "a_b", and the change is logged.
std::string ProjectConvertImpl::rootName(const std::string& oldRootFile, const std::string& newName) const
{
    const std::string wanted = newName.empty() ? m_oldInfo.name : newName;
    std::string name = fileNameFromProjectName(wanted);
    if (name.empty()) {
        name = fileNameFromProjectName(util::baseNameOf(oldRootFile));
    }
    if (name.empty()) {
        name = "project";
    }
    if (name != wanted) {
        NL_WARN << "Convert project: project name '" << wanted << "' taken as '" << name << "'";
    }
    return name;
}

int ProjectConvertImpl::writeRoot(const std::string& name, const NaloProjectData& root)
{
    std::string path;
    if (!util::confinePath(target(), name + kRootExtension, path)) {
        NL_ERROR << "Convert project: '" << name << "' cannot name the root file";
        return ProjectResult::ConvertFileFailed;
    }
    std::error_code error;
    // symlink_status does not follow links, so even a link to a missing file counts as taken and
    // is not written through.
    if (fs::exists(fs::symlink_status(fs::u8path(path), error))) {
        // Another project's root file: never replaced.
        NL_ERROR << "Convert project: root file '" << path << "' exists already";
        return ProjectResult::ConvertFileFailed;
    }
    if (ProjectFiles::writeRootFile(path, root) != ProjectResult::Ok) {
        NL_ERROR << "Convert project: root file '" << path << "' cannot be written";
        return ProjectResult::ConvertFileFailed;
    }
    // Recorded only now, so that removeTarget can delete this file and no other root file.
    m_madeRootFile = path;
    return ProjectResult::Ok;
}

// The flag is set last: once progress sees it, it returns 1 without using the total.
void ProjectConvertImpl::finish(std::int64_t size)
{
    m_totalBytes = size;
    m_finished = true;
}

} // namespace nl
