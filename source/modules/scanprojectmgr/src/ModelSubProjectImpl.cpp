/*
 * Keeps one model's properties in memory and moves them to and from the property file in its
 * folder. Either setDirectory or open has to supply the folder first, because saving, the
 * thumbnail and the path methods depend on it; only open also fills the properties from disk.
 * Property changes land in m_data, mark the node modified and reach the file when save runs. A
 * property file that cannot be read leaves its code in m_openResult, and save then refuses, so the
 * unread file is not replaced by incomplete data.
 */
#include "ModelSubProjectImpl.h"

#include "LogRecord.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectPropertyText.h"
#include "ProjectResult.h"
#include "Util.h"

#include <algorithm>

namespace nl {

namespace {

const char* const kPropertyFile = "property.nlproj";
const char* const kCurrentVersion = "2.0";

} // namespace

ModelSubProject::~ModelSubProject() = default;

ModelSubProjectImpl::ModelSubProjectImpl(std::string guid, std::string name)
    : ModelSubProject(std::move(guid), std::move(name))
{
    setNodeType(3);
    // The parameter guid has been moved into the base class and hides the method of the same name,
    // so the value is read back through this.
    m_data.guid = this->guid();
}

ModelSubProjectImpl::~ModelSubProjectImpl() = default;

int ModelSubProjectImpl::getProperty(int id, std::string& value)
{
    using namespace propertytext;
    const ModelSubProjectData& d = m_data;
    switch (id) {
    case PropertyId::Version: value = d.version; break;
    case PropertyId::Guid: value = d.guid; break;
    case PropertyId::EditTime: value = d.edit_time; break;
    case PropertyId::Size: value = fromInt(d.size); break;
    case PropertyId::PointCount: value = fromInt(d.model_property.point_count); break;
    case PropertyId::VertexCount: value = fromInt(d.model_property.vertex_count); break;
    case PropertyId::FaceCount: value = fromInt(d.model_property.face_count); break;
    case PropertyId::SourceType: value = fromInt(d.source_type); break;
    case PropertyId::MeshQuality: value = fromFloat(d.model_property.mesh_quality); break;
    case PropertyId::TextureFile: value = d.texture_file; break;
    case PropertyId::MeshFile: value = d.mesh_file; break;
    case PropertyId::FuseFile: value = d.fuse_file; break;
    case PropertyId::ModelType: value = fromInt(d.model_type); break;
    case PropertyId::ModelColorType: value = fromInt(d.color_type); break;
    // An identifier without a case leaves value untouched, so callers have to look at the result
    // before using the text.
    default: return ProjectResult::GetPropertyNotHandled;
    }
    return ProjectResult::Ok;
}

// Version, GUID and edit time have no case here: the constructor or open supplies the GUID, and
// save sets the other two itself.
int ModelSubProjectImpl::setProperty(int id, const std::string& value)
{
    ModelSubProjectData& d = m_data;
    const auto toInt = [&value] { return util::toInt(value); };
    switch (id) {
    case PropertyId::Size: d.size = propertytext::toInt64(value); break;
    case PropertyId::PointCount: d.model_property.point_count = toInt(); break;
    case PropertyId::VertexCount: d.model_property.vertex_count = toInt(); break;
    case PropertyId::FaceCount: d.model_property.face_count = toInt(); break;
    case PropertyId::SourceType: d.source_type = toInt(); break;
    case PropertyId::MeshQuality: d.model_property.mesh_quality = util::toFloat(value); break;
    case PropertyId::TextureFile: d.texture_file = value; break;
    case PropertyId::MeshFile: d.mesh_file = value; break;
    case PropertyId::FuseFile: d.fuse_file = value; break;
    case PropertyId::ModelType:
    case PropertyId::ModelColorType: {
        const int number = toInt();
        // A number other than 0 or 1 is ignored, which keeps both fields within the values the
        // file accepts. With "2" the old value stays, yet the call still ends as modified and Ok.
        if (number == 0 || number == 1) {
            (id == PropertyId::ModelType ? d.model_type : d.color_type) = number;
        }
        break;
    }
    default: return ProjectResult::SetPropertyNotHandled;
    }
    setModified(true);
    return ProjectResult::Ok;
}

int ModelSubProjectImpl::save()
{
    // This check precedes everything else so that a refused save changes neither m_data nor the
    // disk.
    if (m_openResult != ProjectResult::Ok) {
        NL_ERROR << "save project file failed:" << " sub project " << guid() << " was not opened";
        return m_openResult;
    }
    if (m_directory.empty()) {
        NL_ERROR << "save project file failed:" << " sub project " << guid() << " has no folder";
        return ProjectResult::WriteFailed;
    }
    // Time, size and version are set before the write because the file itself carries them. The
    // folder is therefore measured as it stood before this write.
    m_data.edit_time = propertytext::fromInt(currentTimeSeconds());
    m_data.size = folderFilesSize(m_directory);
    m_data.version = kCurrentVersion;
    const int code = ProjectFiles::writeModelPropertyFile(util::joinPath(m_directory, kPropertyFile), m_data);
    if (code != ProjectResult::Ok) {
        setModified(true); // what is held has not reached the disk
        return code;
    }
    setModified(false);
    return ProjectResult::Ok;
}

std::string ModelSubProjectImpl::directory() const
{
    return m_directory;
}

bool ModelSubProjectImpl::hasModelFile() const
{
    if (m_directory.empty()) {
        return false;
    }
    // Looks at the files on disk, not at the names kept in m_data.
    return util::fileExists(pointCloudPath()) || util::fileExists(meshPath());
}

void ModelSubProjectImpl::setThumbnail(const std::string& picturePath)
{
    // Without a picture or a folder the call does nothing and keeps the old thumbnail; the caller
    // gets no result to tell the difference.
    if (picturePath.empty() || !util::fileExists(picturePath) || m_directory.empty()) {
        return;
    }
    const int code = copyFileChecked(picturePath, util::joinPath(m_directory, "preview.png"));
    if (code != ProjectResult::Ok) {
        NL_ERROR << "Copy preview picture failed: " << code << ", file=" << picturePath;
    }
    m_data.edit_time = propertytext::fromInt(currentTimeSeconds());
    m_data.size = folderFilesSize(m_directory);
    setModified(true);
}

std::string ModelSubProjectImpl::thumbnailPath() const
{
    const std::string path = util::joinPath(m_directory, "preview.png");
    // The folder test comes first, so without a folder the joined path is neither looked up nor
    // returned.
    return !m_directory.empty() && util::fileExists(path) ? path : std::string();
}

bool ModelSubProjectImpl::isMeshModel()
{
    std::string text;
    // Asks through the virtual getProperty, which is not const; that is why this query is not
    // const either.
    getProperty(PropertyId::ModelType, text);
    return text != "0";
}

bool ModelSubProjectImpl::hasPointCloudFile() const
{
    // Answers from the stored name alone. It can be true while the file is absent, or false while
    // hasModelFile finds one.
    return !m_data.fuse_file.empty();
}

bool ModelSubProjectImpl::hasMeshFile() const
{
    return !m_data.mesh_file.empty();
}

std::string ModelSubProjectImpl::pointCloudPath() const
{
    if (m_directory.empty()) {
        return std::string(); // never a path at the file system's root
    }
    return m_directory + "/" + "model_pointcloud.ply";
}

std::string ModelSubProjectImpl::meshPath() const
{
    if (m_directory.empty()) {
        return std::string();
    }
    return m_directory + "/" + "model_mesh.ply";
}

std::string ModelSubProjectImpl::texturedMeshPath() const
{
    // The stored name only switches the answer on; the path has a fixed file name, so "a.ply" in
    // texture_file still gives "model_mesh_text.ply".
    if (m_data.texture_file.empty() || m_directory.empty()) {
        return std::string();
    }
    return m_directory + "/" + "model_mesh_text.ply";
}

// Shared by both public copy methods. On a failed copy m_data and the modified mark stay as they
// were. The size is measured over m_directory, so a target elsewhere does not add to it.
int ModelSubProjectImpl::copyIn(const std::string& source, const std::string& target)
{
    const int code = copyFileChecked(source, target);
    if (code != ProjectResult::Ok) {
        return code;
    }
    m_data.edit_time = propertytext::fromInt(currentTimeSeconds());
    m_data.size = folderFilesSize(m_directory);
    setModified(true);
    return ProjectResult::Ok;
}

int ModelSubProjectImpl::copyFileInA(const std::string& source, const std::string& target)
{
    return copyIn(source, target);
}

int ModelSubProjectImpl::copyFileInB(const std::string& source, const std::string& target)
{
    return copyIn(source, target);
}

int ModelSubProjectImpl::setMergeSources(const std::vector<std::string>& nodes,
                                         const std::vector<std::vector<double>>& poses)
{
    std::vector<MergeDependency> list;
    int code = ProjectResult::Ok;
    // On a mismatch the list stays empty but still goes through the comparison below: two nodes
    // with one pose clear a held list and mark the node modified, while an already empty list
    // causes no change.
    if (nodes.size() != poses.size()) {
        code = ProjectResult::MergeSourcesMismatch;
    } else {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            list.push_back(MergeDependency{nodes[i], poses[i]});
        }
    }
    // A changed list has to reach the file with the next save.
    if (list != m_data.merge_depends) {
        m_data.merge_depends = std::move(list);
        setModified(true);
    }
    return code;
}

int ModelSubProjectImpl::mergeSources(std::vector<std::string>& nodes, std::vector<std::vector<double>>& poses)
{
    for (const MergeDependency& entry : m_data.merge_depends) {
        // The search covers what the caller passed in as well. Held sources A, B, A give A, B with
        // the first pose of A; if nodes already contains B, only A is added. Both vectors grow
        // together, so they must have equal lengths on entry for their indexes to match.
        if (std::find(nodes.begin(), nodes.end(), entry.node) == nodes.end()) {
            nodes.push_back(entry.node);
            poses.push_back(entry.pose);
        }
    }
    return ProjectResult::Ok;
}

int ModelSubProjectImpl::openResult() const
{
    return m_openResult;
}

// Attaches a folder without reading its property file: m_data and m_openResult keep their values.
int ModelSubProjectImpl::setDirectory(const std::string& folder)
{
    if (!util::fileExists(folder)) {
        return ProjectResult::FolderMissing;
    }
    m_directory = folder;
    setModified(false);
    return ProjectResult::Ok;
}

int ModelSubProjectImpl::open(const std::string& folder)
{
    if (!util::fileExists(folder)) {
        return ProjectResult::FolderMissing;
    }
    // Kept before the file is read, so a sub-project whose property file fails still answers
    // directory().
    m_directory = folder;
    std::string error;
    if (ProjectFiles::readModelPropertyFile(util::joinPath(folder, kPropertyFile), m_data, &error) !=
        ProjectResult::Ok) {
        NL_ERROR << "Parse project file failed:" << error;
        // Whatever code the reader gave, this one is kept and returned; its details go only to the
        // log. Later saves answer the same code.
        m_openResult = ProjectResult::FileParseFailed;
        return m_openResult;
    }
    // A successful open also lifts an earlier failure, so that save works again.
    m_openResult = ProjectResult::Ok;
    return ProjectResult::Ok;
}

// Lets the owner record a failure found outside open; any code other than Ok blocks save from then
// on.
void ModelSubProjectImpl::setOpenFailed(int code)
{
    m_openResult = code;
}

} // namespace nl
