/*
 * Keeps one scan sub-project in memory and moves it to and from its folder. open reads the
 * property record m_data and the list m_disabledFrames, and save writes them; in between, the
 * step, model and settings-map methods work on the record through the same getProperty and
 * setProperty that callers use. Changes to the record are held in memory until save. open or
 * setDirectory has to supply a folder first, as save fails without one. A failed open is
 * remembered in m_openResult and blocks save.
 */
#include "ScanSubProjectImpl.h"

#include "FrameFlag.h"
#include "LogRecord.h"
#include "Logger.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectPropertyText.h"
#include "ProjectResult.h"
#include "Util.h"

#include <algorithm>
#include <cstdlib>

namespace nl {

namespace {

const char* const kPropertyFile = "property.nlproj";
const char* const kFrameFlagFile = "frameFlag.json";
// save stamps this version unless the file holds a newer one, and isVersionSupported uses it as
// the upper limit, so raising it changes both.
const char* const kCurrentVersion = "2.0";

} // namespace

ScanSubProject::~ScanSubProject() = default;

ScanSubProjectImpl::ScanSubProjectImpl(std::string guid, std::string name)
    : ScanSubProject(std::move(guid), std::move(name)), m_logger(Logger::get("mylog"))
{
    setNodeType(2);
    // The parameter guid has been moved into the base class and also hides the method of that
    // name, so the value has to come from this->guid().
    m_data.guid = this->guid();
}

ScanSubProjectImpl::~ScanSubProjectImpl() = default;

// Floats come out with six decimals, so a point_pitch of 0.25 reads "0.250000" and finer digits
// are lost in the text, not in the record. An unknown identifier leaves value untouched; check the
// code before using it.
int ScanSubProjectImpl::getProperty(int id, std::string& value)
{
    using namespace propertytext;
    const ScanSubProjectData& d = m_data;
    const ScanParamData& p = d.scan_param;
    switch (id) {
    case PropertyId::Version: value = d.version; break;
    case PropertyId::Guid: value = d.guid; break;
    case PropertyId::EditTime: value = d.edit_time; break;
    case PropertyId::PointCount: value = fromInt(d.point_count); break;
    case PropertyId::VertexCount: value = fromInt(d.vertex_count); break;
    case PropertyId::FaceCount: value = fromInt(d.face_count); break;
    case PropertyId::SourceType: value = fromInt(d.source_type); break;
    case PropertyId::MeshQuality: value = fromFloat(d.mesh_quality); break;
    case PropertyId::ScanStep: value = fromInt(d.scan_step); break;
    case PropertyId::TextureFile: value = d.texture_file; break;
    case PropertyId::MeshFile: value = d.mesh_file; break;
    case PropertyId::FuseFile: value = d.fuse_file; break;
    case PropertyId::VfCount: value = fromInt(d.vf_count); break;
    case PropertyId::PointPitch: value = fromFloat(d.point_pitch); break;
    case PropertyId::DepthWidth: value = fromInt(p.depth_width); break;
    case PropertyId::DepthHeight: value = fromInt(p.depth_height); break;
    case PropertyId::IrWidth: value = fromInt(p.ir_width); break;
    case PropertyId::IrHeight: value = fromInt(p.ir_height); break;
    case PropertyId::ColorType: value = fromInt(p.color_type); break;
    case PropertyId::ScanMode: value = fromInt(p.scan_mode); break;
    case PropertyId::ScanObject: value = fromInt(p.scan_object); break;
    case PropertyId::AccuracyType: value = fromInt(p.accuracy_type); break;
    case PropertyId::DepthScale: value = fromFloat(p.depth_scale); break;
    case PropertyId::ScannerSn: value = p.scanner_sn; break;
    case PropertyId::ScanPattern: value = p.scan_pattern; break;
    case PropertyId::ScanDevice: value = d.scan_device; break;
    case PropertyId::PointPitchMin: value = fromFloat(d.point_pitch_min); break;
    case PropertyId::PointPitchMax: value = fromFloat(d.point_pitch_max); break;
    case PropertyId::MeshLevelMin: value = fromInt(d.mesh_level_min); break;
    case PropertyId::MeshLevelMax: value = fromInt(d.mesh_level_max); break;
    case PropertyId::RotateState: value = fromBool(d.rotate_state); break;
    case PropertyId::ParamIndex: value = fromInt(d.param_index); break;
    case PropertyId::ColorWidth: value = fromInt(p.color_width); break;
    case PropertyId::ColorHeight: value = fromInt(p.color_height); break;
    case PropertyId::AlgoType: value = fromInt(d.scan_algo_param.algo_type); break;
    case PropertyId::AlgoVer: value = d.scan_algo_param.algo_ver; break;
    case PropertyId::ProjectMode: value = fromInt(d.project_mode); break;
    case PropertyId::FuseType: value = fromInt(d.fuse_type); break;
    case PropertyId::ClipMarkerRatio: value = fromFloat(d.clip_marker_ratio); break;
    case PropertyId::CanFuseOptimize: value = fromBool(d.can_fuse_optimize); break;
    case PropertyId::RecommendPointPitch: value = fromFloat(d.recommend_point_pitch); break;
    default: return ProjectResult::GetPropertyNotHandled;
    }
    return ProjectResult::Ok;
}

// Version, Guid, EditTime and RotateState can be read but have no case here, so they give
// SetPropertyNotHandled. Numbers are stored as converted, without a range check. An unknown
// identifier returns before the modified flag is touched.
int ScanSubProjectImpl::setProperty(int id, const std::string& value)
{
    ScanSubProjectData& d = m_data;
    ScanParamData& p = d.scan_param;
    const auto toInt = [&value] { return util::toInt(value); };
    const auto toFloat = [&value] { return util::toFloat(value); };
    switch (id) {
    case PropertyId::PointCount: d.point_count = toInt(); break;
    case PropertyId::VertexCount: d.vertex_count = toInt(); break;
    case PropertyId::FaceCount: d.face_count = toInt(); break;
    case PropertyId::SourceType: d.source_type = toInt(); break;
    case PropertyId::MeshQuality: d.mesh_quality = toFloat(); break;
    case PropertyId::ScanStep: d.scan_step = toInt(); break;
    case PropertyId::TextureFile: d.texture_file = value; break;
    case PropertyId::MeshFile: d.mesh_file = value; break;
    case PropertyId::FuseFile: d.fuse_file = value; break;
    case PropertyId::VfCount: d.vf_count = toInt(); break;
    case PropertyId::PointPitch: d.point_pitch = toFloat(); break;
    case PropertyId::DepthWidth: p.depth_width = toInt(); break;
    case PropertyId::DepthHeight: p.depth_height = toInt(); break;
    case PropertyId::IrWidth: p.ir_width = toInt(); break;
    case PropertyId::IrHeight: p.ir_height = toInt(); break;
    case PropertyId::ColorType: p.color_type = toInt(); break;
    case PropertyId::ScanMode: p.scan_mode = toInt(); break;
    case PropertyId::ScanObject: p.scan_object = toInt(); break;
    case PropertyId::AccuracyType: p.accuracy_type = toInt(); break;
    case PropertyId::DepthScale: p.depth_scale = toFloat(); break;
    case PropertyId::ScannerSn: p.scanner_sn = value; break;
    // Adds to the set instead of replacing it: "b" held and "c,a,b" given leaves "a,b,c". No value
    // passed here takes a pattern out again.
    case PropertyId::ScanPattern: p.scan_pattern = propertytext::addToPatternSet(p.scan_pattern, value); break;
    case PropertyId::ScanDevice: d.scan_device = value; break;
    case PropertyId::PointPitchMin: d.point_pitch_min = toFloat(); break;
    case PropertyId::PointPitchMax: d.point_pitch_max = toFloat(); break;
    case PropertyId::MeshLevelMin: d.mesh_level_min = toInt(); break;
    case PropertyId::MeshLevelMax: d.mesh_level_max = toInt(); break;
    case PropertyId::ParamIndex: d.param_index = toInt(); break;
    case PropertyId::ColorWidth: p.color_width = toInt(); break;
    case PropertyId::ColorHeight: p.color_height = toInt(); break;
    case PropertyId::AlgoType: d.scan_algo_param.algo_type = toInt(); break;
    case PropertyId::AlgoVer: d.scan_algo_param.algo_ver = value; break;
    case PropertyId::ProjectMode: d.project_mode = toInt(); break;
    case PropertyId::FuseType: d.fuse_type = toInt(); break;
    case PropertyId::ClipMarkerRatio: d.clip_marker_ratio = toFloat(); break;
    case PropertyId::CanFuseOptimize: d.can_fuse_optimize = util::toBool(value); break;
    case PropertyId::RecommendPointPitch: d.recommend_point_pitch = toFloat(); break;
    default: return ProjectResult::SetPropertyNotHandled;
    }
    setModified(true);
    return ProjectResult::Ok;
}

// Takes two fields over from the file on disk, then writes the record. Edit time and version are
// stamped in memory before the write and stay so if it fails.
int ScanSubProjectImpl::save()
{
    if (m_openResult != ProjectResult::Ok) {
        // Its files could not be read: leave them for repair, never overwrite.
        NL_ERROR << "save project file failed:" << " sub project " << guid() << " was not opened";
        return m_openResult;
    }
    if (m_directory.empty()) {
        NL_ERROR << "save project file failed:" << " sub project " << guid() << " has no folder";
        return ProjectResult::WriteFailed;
    }
    m_data.edit_time = propertytext::fromInt(currentTimeSeconds());
    m_data.version = kCurrentVersion;

    const std::string propertyPath = util::joinPath(m_directory, kPropertyFile);
    if (util::fileExists(propertyPath)) {
        std::string error;
        if (ProjectFiles::readScanPropertyFile(propertyPath, m_fileData, &error) == ProjectResult::Ok) {
            // A newer version found in the file is kept, so saving does not relabel it as "2.0".
            // The versions are compared as integers because as text "10.0" would sort before
            // "2.0".
            if (util::toInt(m_fileData.version) > util::toInt(kCurrentVersion)) {
                m_data.version = m_fileData.version;
            }
            // The file's rotate_state wins over the one in memory, so a value written to disk
            // since open survives this save.
            m_data.rotate_state = m_fileData.rotate_state;
        } else {
            // The node's own record is complete; writing it repairs the file.
            NL_WARN << "Parse project file failed:" << error << ", file=" << propertyPath;
        }
    }

    FrameFlag flags;
    flags.disabled_index = m_disabledFrames;
    int code = ProjectFiles::writeScanPropertyFile(propertyPath, m_data);
    // The flag file follows only after the property file has succeeded. If the flag file then
    // fails, the property file on disk is already new; the modified flag stays set so that a later
    // save writes both again.
    if (code == ProjectResult::Ok) {
        code = ProjectFiles::writeFrameFlagFile(util::joinPath(m_directory, kFrameFlagFile), flags);
    }
    if (code != ProjectResult::Ok) {
        setModified(true); // what is held has not reached the disk
        return code;
    }
    setModified(false);
    return ProjectResult::Ok;
}

// A missing folder changes nothing in the node, not even m_openResult. Otherwise the folder is
// taken over at once, so directory() names it even when a file in it cannot be parsed.
int ScanSubProjectImpl::open(const std::string& folder)
{
    if (!util::fileExists(folder)) {
        m_logger->debug("This is a debug log: {}", "modelDirPath not exist ");
        return ProjectResult::FolderMissing;
    }
    m_directory = folder;
    std::string error;
    if (ProjectFiles::readScanPropertyFile(util::joinPath(folder, kPropertyFile), m_data, &error) !=
        ProjectResult::Ok) {
        NL_ERROR << "Parse project file failed:" << error;
        m_openResult = ProjectResult::FileParseFailed;
        return m_openResult;
    }
    const std::string flagPath = util::joinPath(folder, kFrameFlagFile);
    if (util::fileExists(flagPath)) {
        FrameFlag flags;
        flags.disabled_index = m_disabledFrames;
        if (ProjectFiles::readFrameFlagFile(flagPath, flags, &error) != ProjectResult::Ok) {
            NL_ERROR << "Parse project file failed:" << error;
            m_openResult = ProjectResult::FileParseFailed;
            return m_openResult;
        }
        // Only a successful read replaces the list; after a failed one m_disabledFrames is what it
        // was before.
        m_disabledFrames = std::move(flags.disabled_index);
    } else {
        // No frame switched off yet.
        m_logger->debug("This is a debug log: {}", "frameFlag.json not exist ");
    }
    // Lifts the block that an earlier failed open put on save.
    m_openResult = ProjectResult::Ok;
    return ProjectResult::Ok;
}

int ScanSubProjectImpl::setScanPropertyMap(std::map<int, std::string> properties)
{
    if (properties.empty()) {
        m_logger->debug("This is a debug log: {}", "the size of scanPropertyMap is null ");
        return ProjectResult::SetPropertyNotHandled;
    }
    // The codes of single entries are dropped: an identifier that setProperty does not know is
    // skipped and the result is still Ok.
    for (const auto& entry : properties) {
        setProperty(entry.first, entry.second);
    }
    setModified(true);
    return ProjectResult::Ok;
}

std::map<int, std::string> ScanSubProjectImpl::scanPropertyMap()
{
    ScanParamData& p = m_data.scan_param;
    // Corrects accuracy_type in the record itself, so later reads and saves see the new value.
    // Width 640 with accuracy 0 becomes 1, and 320 with 1 becomes 0; any other pair, such as 640
    // with 2, stays as it is.
    if (p.depth_width == 640 && p.accuracy_type == 0) {
        p.accuracy_type = 1;
    } else if (p.depth_width == 320 && p.accuracy_type == 1) {
        p.accuracy_type = 0;
    }
    std::map<int, std::string> result;
    for (int id : {PropertyId::DepthWidth, PropertyId::DepthHeight, PropertyId::AccuracyType,
                   PropertyId::ColorType, PropertyId::DepthScale, PropertyId::IrHeight, PropertyId::IrWidth,
                   PropertyId::ScanMode, PropertyId::ScanObject, PropertyId::ScannerSn, PropertyId::ScanStep,
                   PropertyId::RotateState, PropertyId::ParamIndex, PropertyId::SourceType,
                   PropertyId::ScanPattern}) {
        // result[id] creates an empty entry and getProperty fills it by reference. Each identifier
        // listed above has a case there, so the code needs no check.
        getProperty(id, result[id]);
    }
    return result;
}

std::string ScanSubProjectImpl::directory() const
{
    return m_directory;
}

std::string ScanSubProjectImpl::textureImagePath() const
{
    if (m_directory.empty()) {
        return std::string(); // never a path at the file system's root
    }
    return m_directory + "/" + "fuse_mesh_tex.jpg";
}

int ScanSubProjectImpl::setScanStep(int step)
{
    if (step >= 0 && step <= 4) {
        setProperty(PropertyId::ScanStep, propertytext::fromInt(step));
    }
    setModified(true);
    return ProjectResult::Ok;
}

int ScanSubProjectImpl::scanStep()
{
    std::string text;
    getProperty(PropertyId::ScanStep, text);
    const int step = std::atoi(text.c_str());
    // setProperty stores any integer, so the range is checked on reading: a stored 7 gives 0 here,
    // while getProperty still shows "7".
    return step >= 1 && step <= 4 ? step : 0;
}

std::string ScanSubProjectImpl::modelPath(int step)
{
    int id = 0;
    switch (step) {
    case 0:
        m_logger->warn("This is a waring log: {}", "the empty step has no model ");
        return std::string();
    case 2: id = PropertyId::FuseFile; break;
    case 3: id = PropertyId::MeshFile; break;
    case 4: id = PropertyId::TextureFile; break;
    default: return std::string();
    }
    // Without this test the empty-name case below would return "/", the root of the file system.
    if (m_directory.empty()) {
        return std::string();
    }
    std::string file;
    getProperty(id, file);
    // With no name stored the result is the folder with a trailing slash, so a non-empty path does
    // not prove that a model exists.
    if (file.empty()) {
        return m_directory + "/";
    }
    std::string path;
    // The name comes from the property file or from setProperty, which stores it unchecked, so it
    // is tested at each use before it becomes a path.
    if (!util::confinePath(m_directory, file, path)) {
        NL_ERROR << "Refused model file name '" << file << "' of sub project " << guid();
        return std::string();
    }
    return path;
}

int ScanSubProjectImpl::setFrameEnabled(const std::string& key, bool enabled)
{
    // A key already in the list is not added twice, and disabling it again leaves the modified
    // flag alone.
    if (!enabled && std::find(m_disabledFrames.begin(), m_disabledFrames.end(), key) == m_disabledFrames.end()) {
        m_disabledFrames.push_back(key);
        setModified(true);
    }
    return ProjectResult::Ok;
}

// The list names disabled frames only, so a key it has never held counts as enabled.
bool ScanSubProjectImpl::isFrameEnabled(const std::string& key) const
{
    return std::find(m_disabledFrames.begin(), m_disabledFrames.end(), key) == m_disabledFrames.end();
}

std::vector<std::string> ScanSubProjectImpl::disabledFrames() const
{
    return m_disabledFrames;
}

int ScanSubProjectImpl::clearDisabledFrames()
{
    m_disabledFrames.clear();
    setModified(true);
    return ProjectResult::Ok;
}

void ScanSubProjectImpl::cachedFrameFiles(std::vector<std::string>& out) const
{
    const std::string cache = util::joinPath(m_directory, "cache");
    if (m_directory.empty() || !util::fileExists(cache)) {
        return;
    }
    std::vector<std::string> files;
    util::listFiles(cache, files, false);
    for (const std::string& file : files) {
        // The size test keeps size() - 3 from wrapping round on shorter names. Only the three
        // letters are cut, not the dot: "0012.dph" is added as "0012.".
        if (file.size() >= 3 && file.compare(file.size() - 3, 3, "dph") == 0) {
            out.push_back(file.substr(0, file.size() - 3));
        }
    }
}

void ScanSubProjectImpl::setThumbnail(const std::string& picturePath)
{
    if (picturePath.empty() || !util::fileExists(picturePath) || m_directory.empty()) {
        return;
    }
    // The picture is copied at once, without waiting for save. A failure code reaches only the
    // log, as the method returns nothing.
    const int code = copyFileChecked(picturePath, util::joinPath(m_directory, "preview.png"));
    if (code != ProjectResult::Ok) {
        NL_ERROR << "Copy preview picture failed: " << code << ", file=" << picturePath;
    }
    m_data.edit_time = propertytext::fromInt(currentTimeSeconds());
    setModified(true);
}

std::string ScanSubProjectImpl::thumbnailPath() const
{
    const std::string path = util::joinPath(m_directory, "preview.png");
    if (!m_directory.empty() && util::fileExists(path)) {
        return path;
    }
    m_logger->debug("This is a debug log: {}", "thumbnailPath not exist ");
    return std::string();
}

// save keeps a newer version that it reads from the file, so saving such a sub-project does not
// make it pass this test.
bool ScanSubProjectImpl::isVersionSupported() const
{
    return util::toInt(m_data.version) <= util::toInt(kCurrentVersion);
}

void ScanSubProjectImpl::setType(int type)
{
    if (type == 2 || type == 4 || type == 5) {
        setNodeType(type);
    }
}

int ScanSubProjectImpl::openResult() const
{
    return m_openResult;
}

// Unlike open, this reads no file and leaves m_data and m_openResult as they are. It clears the
// modified flag, which then covers only changes made after the call.
int ScanSubProjectImpl::setDirectory(const std::string& folder)
{
    if (!util::fileExists(folder)) {
        m_logger->debug("This is a debug log: {}", "modelDirPath not exist ");
        return ProjectResult::FolderMissing;
    }
    m_directory = folder;
    setModified(false);
    return ProjectResult::Ok;
}

// Marks the node as failed without calling open. From then on save writes nothing and returns this
// code, until an open succeeds or 0 is passed here.
void ScanSubProjectImpl::setOpenFailed(int code)
{
    m_openResult = code;
}

} // namespace nl
