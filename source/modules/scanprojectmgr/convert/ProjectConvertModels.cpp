// The road for an old project that holds models only: up to three model
// sub-projects, a point cloud from "fuse.ply" / "fuse.obj", a mesh from
// "fuse_mesh.stl" and a mesh from "fuse_mesh.ply" / "fuse_mesh.obj".

#include "ConvertedModelExport.h"
#include "ProjectConvertImpl.h"

#include "IModelIOer.h"
#include "LogRecord.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "Util.h"

namespace nl {

namespace {

// Builds a new project from the fixed-name model files in an old project's folder, giving each
// kind it finds a sub-project folder with a model file and a property file. The old files are
// looked up once; then each block makes a folder, starts a record, copies or exports the model and
// hands the result to keepModel, which adds a node to the shared root data or drops the folder.
// Cancel checks sit around the slow reads and exports and end the road at once. The root file is
// written last, when the sub-projects it lists are on disk.
const char* const kVersion = "2.0";
const char* const kPropertyFile = "property.nlproj";
const char* const kPointCloudFile = "model_pointcloud.ply";
const char* const kMeshFile = "model_mesh.ply";

// Either pointer may stay null after an import, so callers test the one they need before they take
// counts from it.
struct ModelRead
{
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
};

// Callers learn the outcome from the two pointers alone; the texture string that the import also
// takes is dropped here.
ModelRead readModel(IModelIOer& ioer, const std::string& path)
{
    ModelRead read;
    std::string texture;
    ioer.import(path, read.cloud, read.mesh, texture);
    return read;
}

// Fills what is known before a model is read; the caller adds the counts after the import. Type 0
// is a point cloud and names only fuse_file, any other value is a mesh and names only mesh_file,
// so one of the two names is always empty.
void startModelRecord(ModelSubProjectData& record, const std::string& guid, int modelType)
{
    record.version = kVersion;
    record.guid = guid;
    record.edit_time = std::to_string(currentTimeSeconds());
    record.size = 0;
    record.model_type = modelType;
    record.fuse_file = modelType == 0 ? kPointCloudFile : "";
    record.mesh_file = modelType == 0 ? "" : kMeshFile;
    record.color_type = 0;
    record.model_property.density = 0;
}

} // namespace

// Expects nothing of the old folder: when none of the model files is there, the result is a root
// file without nodes. A failure return does not itself remove the folders made so far; the removal
// on this road belongs to cancelRequested.
int ProjectConvertImpl::convertModelProject(const std::string& oldRootFile, const std::string& targetFolder,
                                            const std::string& newName)
{
    // 1.
    std::string oldFolder = util::dirNameOf(oldRootFile);
    // A root file given without a folder has no directory part; "." makes the joined paths point
    // to the current directory.
    if (oldFolder.empty()) {
        oldFolder = ".";
    }
    auto oldPath = [&](const char* name) { return util::joinPath(oldFolder, name); };
    const std::shared_ptr<IModelIOer> ioer = createModelIOer();

    // 2.
    const bool hasFusePly = util::fileExists(oldPath("fuse.ply"));
    const bool hasMeshPly = util::fileExists(oldPath("fuse_mesh.ply"));
    const bool hasFuseObj = util::fileExists(oldPath("fuse.obj"));
    const bool hasMeshObj = util::fileExists(oldPath("fuse_mesh.obj"));
    const bool hasMeshStl = util::fileExists(oldPath("fuse_mesh.stl"));
    const bool hasMeshJpg = util::fileExists(oldPath("fuse_mesh.jpg"));
    const bool hasMeshMtl = util::fileExists(oldPath("fuse_mesh.mtl"));

    // 3.
    setTarget(targetFolder);
    // Remembers whether this call made the folder, because a "data" folder that was there before
    // must survive a cancel.
    m_madeDataFolder = makeOwnFolder(util::joinPath(targetFolder, "data"), false);

    // 4.
    NaloProjectData root;
    root.version = kVersion;
    root.guid = newGuid();
    root.edit_time = std::to_string(currentTimeSeconds());
    root.name = rootName(oldRootFile, newName);

    // A model sub-project is kept only when its model file was made; its
    // property file must be written, else the project could not open it.
    auto keepModel = [&](const std::string& guid, const std::string& folder, const char* modelFile,
                         const ModelSubProjectData& record, const char* nodeName) -> int {
        if (!util::fileExists(util::joinPath(folder, modelFile))) {
            NL_WARN << "Convert project: no model file for '" << nodeName << "'; the model is left out";
            dropSubProjectFolder(folder);
            // Not a failure: the callers stop only on ConvertFileFailed and count a model only on
            // Ok, so a left-out model costs just its node.
            return -1;
        }
        if (ProjectFiles::writeModelPropertyFile(util::joinPath(folder, kPropertyFile), record) !=
            ProjectResult::Ok) {
            NL_ERROR << "save project file failed:" << util::joinPath(folder, kPropertyFile);
            return ProjectResult::ConvertFileFailed;
        }
        // The node is added after the property file is written, so the root never lists a
        // sub-project that lacks one.
        ProjectNodeData node;
        node.guid = guid;
        node.type = 3;
        node.name = nodeName;
        root.nodes.push_back(node);
        return ProjectResult::Ok;
    };
    auto copyPictures = [&](const std::string& folder) {
        if (hasMeshJpg) {
            copyFileChecked(oldPath("fuse_mesh.jpg"), util::joinPath(folder, "fuse_mesh.jpg"));
        }
        if (hasMeshMtl) {
            copyFileChecked(oldPath("fuse_mesh.mtl"), util::joinPath(folder, "fuse_mesh.mtl"));
        }
    };

    // 5. Point-cloud model.
    if (hasFusePly || hasFuseObj) {
        std::string guid;
        std::string folder;
        if (!makeSubProjectFolder(std::string(), guid, folder)) {
            return ProjectResult::ConvertFileFailed;
        }
        const std::string modelPath = util::joinPath(folder, kPointCloudFile);
        ModelSubProjectData& record = m_pointCloudModel;
        startModelRecord(record, guid, 0);
        // The PLY goes first and the OBJ second, both to modelPath, so the OBJ's count wins when
        // both can be read. With 1000 points in fuse.ply and 800 in fuse.obj the record ends with
        // 800; if the OBJ yields no cloud, the 1000 stays.
        if (hasFusePly) {
            copyFileChecked(oldPath("fuse.ply"), modelPath);
            const ModelRead read = readModel(*ioer, modelPath);
            if (read.cloud) {
                record.model_property.point_count = read.cloud->GetPointCount();
            }
        }
        if (hasFuseObj) {
            // A true answer means the target has been removed already, so the code must return at
            // once and write nothing more below it.
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
            const ModelRead read = readModel(*ioer, oldPath("fuse.obj"));
            if (read.cloud) {
                record.model_property.point_count = read.cloud->GetPointCount();
            }
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
            exportPointCloudReplacing(*ioer, read.cloud, modelPath);
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
        }
        const int code = keepModel(guid, folder, kPointCloudFile, record, "model_pointcloud");
        if (code == ProjectResult::ConvertFileFailed) {
            return code;
        }
        if (code == ProjectResult::Ok) {
            root.model_pointcloud_count = 1;
        }
    }

    // 6. Mesh model from the STL file.
    bool stlModelMade = false;
    if (hasMeshStl) {
        std::string guid;
        std::string folder;
        if (!makeSubProjectFolder(std::string(), guid, folder)) {
            return ProjectResult::ConvertFileFailed;
        }
        ModelSubProjectData& record = m_stlMeshModel;
        startModelRecord(record, guid, 1);
        if (cancelRequested()) {
            return ProjectResult::ConvertCancelled;
        }
        const ModelRead read = readModel(*ioer, oldPath("fuse_mesh.stl"));
        if (read.mesh) {
            record.model_property.vertex_count = read.mesh->GetVertexCount();
            record.model_property.face_count = read.mesh->GetTriangleCount();
        }
        if (cancelRequested()) {
            return ProjectResult::ConvertCancelled;
        }
        exportTriMeshReplacing(*ioer, read.mesh, util::joinPath(folder, kMeshFile), std::string());
        if (cancelRequested()) {
            return ProjectResult::ConvertCancelled;
        }
        // The pictures only make sense beside a mesh; without one, keepModel drops the folder
        // next.
        if (util::fileExists(util::joinPath(folder, kMeshFile))) {
            copyPictures(folder);
        }
        const int code = keepModel(guid, folder, kMeshFile, record, "model_mesh");
        if (code == ProjectResult::ConvertFileFailed) {
            return code;
        }
        if (code == ProjectResult::Ok) {
            // Tells step 7 that the pictures already have a home.
            stlModelMade = true;
            ++root.model_mesh_count;
        }
    }

    // 7. Mesh model from the PLY or OBJ file.
    if (hasMeshPly || hasMeshObj) {
        std::string guid;
        std::string folder;
        if (!makeSubProjectFolder(std::string(), guid, folder)) {
            return ProjectResult::ConvertFileFailed;
        }
        const std::string modelPath = util::joinPath(folder, kMeshFile);
        ModelSubProjectData& record = m_meshModel;
        startModelRecord(record, guid, 1);
        // As with the point cloud, the OBJ comes second and its vertex and face counts replace
        // those of the PLY; an OBJ without a mesh leaves them alone.
        if (hasMeshPly) {
            copyFileChecked(oldPath("fuse_mesh.ply"), modelPath);
            const ModelRead read = readModel(*ioer, oldPath("fuse_mesh.ply"));
            if (read.mesh) {
                record.model_property.vertex_count = read.mesh->GetVertexCount();
                record.model_property.face_count = read.mesh->GetTriangleCount();
            }
        }
        if (hasMeshObj) {
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
            const ModelRead read = readModel(*ioer, oldPath("fuse_mesh.obj"));
            if (read.mesh) {
                record.model_property.vertex_count = read.mesh->GetVertexCount();
                record.model_property.face_count = read.mesh->GetTriangleCount();
            }
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
            exportTriMeshReplacing(*ioer, read.mesh, modelPath, std::string());
            if (cancelRequested()) {
                return ProjectResult::ConvertCancelled;
            }
        }
        // The pictures go to one mesh model only, the STL one if it was made. With fuse_mesh.stl,
        // fuse_mesh.ply and fuse_mesh.jpg present, two mesh models can result, and the JPG lies in
        // the first.
        if (!stlModelMade && util::fileExists(modelPath)) {
            copyPictures(folder);
        }
        if (cancelRequested()) {
            return ProjectResult::ConvertCancelled;
        }
        const int code = keepModel(guid, folder, kMeshFile, record, "model_mesh");
        if (code == ProjectResult::ConvertFileFailed) {
            return code;
        }
        if (code == ProjectResult::Ok) {
            // Counted up rather than set, since the STL block may have added one before: the count
            // can reach 2.
            ++root.model_mesh_count;
        }
    }

    // 8. The root file; its size is the new project's.
    const std::int64_t size = folderFilesSize(targetFolder);
    // Measured before the root file is written, so the stored size leaves that file out, while
    // finish gets a second measurement that includes it. In a target that started empty, 5000
    // bytes of sub-project files and a root file of 300 give "5000" in the root and 5300 for
    // finish.
    root.size = std::to_string(size);
    const int code = writeRoot(root.name, root);
    if (code == ProjectResult::Ok) {
        finish(folderFilesSize(targetFolder));
    }
    return code;
}

} // namespace nl
