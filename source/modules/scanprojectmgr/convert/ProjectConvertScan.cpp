// The road for an old scan project: one scan sub-project with the old
// scan's models, frames and calibration files.

#include "ConvertedScanRotation.h"
#include "ProjectConvertImpl.h"

#include "LogRecord.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "Util.h"

#include <sys/stat.h>

#include <map>
#include <set>

namespace nl {

namespace {

// Turns an old scan into one sub-project: it makes the folder tree, copies models, frames and
// calibration files into it, derives the scan's state from what arrived, re-orients the copies and
// writes the property, frame flag and root files in that order. The state and the rotation work on
// the new folder, so they must follow the copying. Between the steps a cancel check can end the
// road, with the target already removed. The copy helpers stop early on a cancel too, and the
// check after each of them reports it.
const char* const kVersion = "2.0";
const char* const kDataFolder = "data";
const char* const kCacheFolder = "cache";
const char* const kParamFolder = "param";
const char* const kPropertyFile = "property.nlproj";
const char* const kFrameFlagFile = "frameFlag.json";

// These names are looked up directly in the old project's folder, not below it. Their order
// decides which are copied before an existing target ends the loop.
const char* const kParamFiles[] = {"Distort.bin", "LC_RT.bin", "mapparamL.bin", "mapparamR.bin",
                                   "Pl.bin",      "Prgb.bin",  "Q.bin"};

// lstat looks at the link itself where stat would follow it, so a symbolic link to a file gives
// false, as does a path that cannot be read.
bool isRegularFile(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// name with "_<n>" before its extension.
std::string numberedName(const std::string& name, int n)
{
    std::string base = name;
    std::string extension;
    util::splitFileName(name, base, extension);
    const std::string numbered = base + "_" + std::to_string(n);
    // "frame.bin" with 2 becomes "frame_2.bin". A name without a dot, such as "frame", becomes
    // "frame_2", with no trailing dot.
    return name.find('.') == std::string::npos ? numbered : numbered + "." + extension;
}

} // namespace

int ProjectConvertImpl::convertScanProject(const std::string& oldRootFile, const std::string& targetFolder,
                                           const std::string& newName)
{
    // 1. The sub-project keeps the old key (without its braces) when that is
    // an identifier; anything else could name a path and gets a new one.
    const std::string rootGuid = newGuid();
    const std::string& key = m_oldInfo.key;
    // Cuts the first and last character without looking at them: "{abc}" has size 5, and substr(1,
    // 3) gives "abc". The size test keeps size() - 2 from wrapping around for shorter keys.
    const std::string keyGuid = key.size() >= 2 ? key.substr(1, key.size() - 2) : std::string();
    if (!key.empty() && !isValidGuid(keyGuid)) {
        NL_WARN << "Convert project: old key '" << key << "' is no identifier; the scan gets a new one";
    }

    // 2.
    NaloProjectData root;
    root.version = kVersion;
    root.guid = rootGuid;
    root.edit_time = std::to_string(currentTimeSeconds());

    // 3.
    std::string oldFolder = util::dirNameOf(oldRootFile);
    if (oldFolder.empty()) {
        oldFolder = ".";
    }
    const std::string name = rootName(oldRootFile, newName);
    root.name = name;

    // 5, 6.
    setTarget(targetFolder);
    m_madeDataFolder = makeOwnFolder(util::joinPath(targetFolder, kDataFolder), false);
    std::string subGuid;
    std::string subFolder;
    // A failure is only noted here and reported after the cancel check below, so a cancel takes
    // precedence over it.
    const bool haveSubFolder = makeSubProjectFolder(keyGuid, subGuid, subFolder);
    if (haveSubFolder) {
        // The copy steps put their files straight into these folders and do not make them.
        util::makeDirectory(util::joinPath(subFolder, kCacheFolder));
        util::makeDirectory(util::joinPath(subFolder, kDataFolder));
        util::makeDirectory(util::joinPath(subFolder, kParamFolder));
    }

    // 4.
    ProjectNodeData node;
    // subGuid may differ from the old key, so the node takes the identifier that the folder really
    // got. The root data stays in memory until the end, so an early return leaves no root file.
    node.guid = subGuid;
    node.type = 2;
    node.name = name;
    root.nodes.push_back(node);

    // 7.
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    if (!haveSubFolder) {
        return ProjectResult::ConvertFileFailed;
    }

    // 8 to 10. The steps' own results do not stop the conversion.
    convertScanModelFiles(oldFolder, subFolder);
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    convertCacheFiles(oldFolder, subFolder);
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    convertParamFiles(oldFolder, subFolder);
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }

    // 11. The model state from what arrived in the sub folder.
    const bool hasFuse = util::fileExists(util::joinPath(subFolder, "fuse.ply"));
    const bool hasMesh = util::fileExists(util::joinPath(subFolder, "fuse_mesh.ply"));
    const bool hasRgbMesh = util::fileExists(util::joinPath(subFolder, "fuse_mesh_rgb.ply"));
    const bool hasTexMesh = util::fileExists(util::joinPath(subFolder, "fuse_mesh_tex.ply"));
    ScanSubProjectData& scan = m_scanProperty;
    // The point cloud decides first: without it the step is 1, whatever meshes exist. With it, no
    // plain or RGB mesh gives 2, either of them gives 3, and a textured mesh on top gives 4. At
    // most one of the two model counts is set, each to 1.
    if (!hasFuse) {
        scan.scan_step = 1;
    } else if (!hasMesh && !hasRgbMesh) {
        scan.scan_step = 2;
        root.model_pointcloud_count = 1;
    } else {
        scan.scan_step = hasTexMesh ? 4 : 3;
        root.model_mesh_count = 1;
    }
    scan.fuse_file = hasFuse ? "fuse.ply" : "";
    // The plain mesh goes before the RGB one; the list of meshes to rotate below makes the same
    // choice and must stay in step with it.
    scan.mesh_file = hasMesh ? "fuse_mesh.ply" : (hasRgbMesh ? "fuse_mesh_rgb.ply" : "");
    scan.texture_file = hasTexMesh ? "fuse_mesh_tex.ply" : "";

    // 12.
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }

    // 13. Limits of the scan, by the device model code.
    scan.point_pitch_min = 0.1f;
    scan.point_pitch_max = 2.0f;
    scan.mesh_level_min = 1;
    scan.mesh_level_max = 6;
    // The code is the three characters from index 13, so in "AAAAAAAAAAAAA0A7B" (17 characters) it
    // is "0A7" and the highest mesh level becomes 7. Shorter serials keep the defaults; the length
    // test also keeps substr from throwing.
    if (m_oldInfo.serial_number.size() >= 17) {
        const std::string code = m_oldInfo.serial_number.substr(13, 3);
        if (code == "0A7") {
            scan.mesh_level_max = 7;
        } else if (code == "0A6") {
            scan.point_pitch_min = 0.02f;
        }
    }

    // 14, 15. Re-orient frames and models.
    const int newRotation = rotateTypeFromSerial(m_serialNumber, true);
    // The order of these lists matters: step 16 takes the first count of each for the scan. The
    // textured mesh is added last, so it provides the counts only when there is no other mesh.
    std::vector<std::string> pointClouds;
    std::vector<std::string> meshes;
    if (hasFuse) {
        pointClouds.push_back("fuse.ply");
    }
    if (hasMesh) {
        meshes.push_back("fuse_mesh.ply");
    } else if (hasRgbMesh) {
        meshes.push_back("fuse_mesh_rgb.ply");
    }
    if (hasTexMesh) {
        meshes.push_back("fuse_mesh_tex.ply");
    }
    std::vector<int> pointCounts;
    std::vector<std::pair<int, int>> meshCounts;
    rotateConvertedModels(subFolder, pointClouds, meshes, pointCounts, meshCounts, -1, newRotation, kCacheFolder);

    // 16.
    scan.version = kVersion;
    scan.guid = subGuid;
    scan.edit_time = std::to_string(currentTimeSeconds());
    scan.scan_device = util::modelNameFromSerial(m_serialNumber);
    scan.vf_count = m_oldInfo.vf_count;
    scan.point_pitch = m_oldInfo.point_pitch;
    // Empty count lists are normal for a scan without models and give 0.
    scan.point_count = pointCounts.empty() ? 0 : pointCounts.front();
    scan.vertex_count = meshCounts.empty() ? 0 : meshCounts.front().first;
    scan.face_count = meshCounts.empty() ? 0 : meshCounts.front().second;
    scan.rotate_state = true;
    scan.scan_param.depth_width = m_oldInfo.depth_width;
    scan.scan_param.depth_height = m_oldInfo.depth_height;
    scan.scan_param.ir_width = m_oldInfo.ir_width;
    scan.scan_param.ir_height = m_oldInfo.ir_height;
    scan.scan_param.color_type = m_oldInfo.color_type;
    scan.scan_param.scan_mode = m_oldInfo.scan_mode;
    scan.scan_param.scan_object = m_oldInfo.scan_object;
    scan.scan_param.accuracy_type = m_oldInfo.accuracy_type;
    scan.scan_param.depth_scale = m_oldInfo.depth_scale;
    scan.scan_param.scanner_sn = m_oldInfo.serial_number;

    // 17 to 19. A sub-project without its property files could not be
    // opened: their writes decide like the root file's.
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    if (ProjectFiles::writeScanPropertyFile(util::joinPath(subFolder, kPropertyFile), scan) != ProjectResult::Ok) {
        NL_ERROR << "save project file failed:" << util::joinPath(subFolder, kPropertyFile);
        return ProjectResult::ConvertFileFailed;
    }
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    if (ProjectFiles::writeFrameFlagFile(util::joinPath(subFolder, kFrameFlagFile), m_frameFlag) !=
        ProjectResult::Ok) {
        NL_ERROR << "save project file failed:" << util::joinPath(subFolder, kFrameFlagFile);
        return ProjectResult::ConvertFileFailed;
    }

    // 20 to 23.
    const std::int64_t size = folderFilesSize(targetFolder);
    // Taken before the root file is written, so the stored size does not include it; finish
    // receives a new measurement that does.
    root.size = std::to_string(size);
    const int code = writeRoot(name, root);
    if (code == ProjectResult::Ok) {
        finish(folderFilesSize(targetFolder));
    }
    return code;
}

// Works in two passes, because a file can only know whether it is the last of its name once all
// names are counted. A missing old cache is no error and copies nothing. On a cancel it returns
// without a result, so the caller has to ask again.
void ProjectConvertImpl::convertCacheFiles(const std::string& oldFolder, const std::string& subFolder)
{
    if (cancelRequested()) {
        return;
    }
    std::vector<std::string> listed;
    const std::string oldCache = util::joinPath(oldFolder, kCacheFolder);
    if (util::fileExists(oldCache)) {
        util::listFiles(oldCache, listed, true);
    }
    // Only files: a symbolic link could lead anywhere.
    std::vector<std::string> files;
    for (const std::string& file : listed) {
        if (isRegularFile(file)) {
            files.push_back(file);
        }
    }

    // The cache is flat: of several files with one name the last one listed
    // keeps it, the others are numbered.
    std::map<std::string, int> remaining;
    // Starts with every old name, so that a numbered name never takes one that another old file
    // holds. If "f_1.bin" exists in the old cache, the first renamed "f.bin" becomes "f_2.bin".
    std::set<std::string> used;
    for (const std::string& file : files) {
        const std::string name = util::fileNameOf(file);
        ++remaining[name];
        used.insert(name);
    }
    const std::string newCache = util::joinPath(subFolder, kCacheFolder);
    for (const std::string& file : files) {
        const std::string name = util::fileNameOf(file);
        std::string targetName = name;
        // The count left after this file tells whether more of the same name follow. For a/f.bin,
        // b/f.bin and c/f.bin, listed in that order, it runs 2, 1, 0: the first becomes f_1.bin,
        // the second f_2.bin, and the third stays f.bin.
        if (--remaining[name] > 0) {
            int n = 1;
            while (used.count(numberedName(name, n)) != 0) {
                ++n;
            }
            targetName = numberedName(name, n);
            used.insert(targetName);
            NL_WARN << "Convert project: cache file '" << file << "' kept as '" << targetName << "'";
        }
        std::string targetPath;
        // A name for which confinePath gives no path in the new cache is skipped, and the loop
        // goes on.
        if (util::confinePath(newCache, targetName, targetPath)) {
            copyFileChecked(file, targetPath);
        }
        if (cancelRequested()) {
            return;
        }
    }
}

// The param folder must exist before the call. Files copied before an early return stay where they
// are.
int ProjectConvertImpl::convertParamFiles(const std::string& oldFolder, const std::string& subFolder)
{
    if (cancelRequested()) {
        return ProjectResult::ConvertCancelled;
    }
    const std::string paramFolder = util::joinPath(subFolder, kParamFolder);
    for (const char* name : kParamFiles) {
        const std::string source = util::joinPath(oldFolder, name);
        // An old project need not have all of these files; a missing one is passed over.
        if (!util::fileExists(source)) {
            continue;
        }
        const std::string targetPath = util::joinPath(paramFolder, name);
        // Existing files are not overwritten. If LC_RT.bin is there already, Distort.bin may have
        // been copied, but LC_RT.bin and the five names after it are not.
        if (util::fileExists(targetPath)) {
            return ProjectResult::TargetExists;
        }
        copyFileChecked(source, targetPath);
    }
    return ProjectResult::Ok;
}

} // namespace nl
