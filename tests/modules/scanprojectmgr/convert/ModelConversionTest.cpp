// The road of old projects that hold models only.

#include "OldProjectFixture.h"

#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectConvert.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"

using namespace convtest;

namespace {

// Old project folders are filled with small generated model files, converted, and checked through
// the files on disk and the opened project. SetUp makes the target, makeOld puts the old project
// beside it, and convertAndOpen runs the conversion and fills m_root and m_models for the test to
// compare. An entry of m_models pairs a sub-project's name and folder with the record read from
// its property file. A failed ASSERT inside convertAndOpen leaves only that helper, so the tests
// assert the size of m_models before they index it.
struct Model
{
    std::string name;
    std::string folder;
    nl::ModelSubProjectData record;
};

class ModelConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_target = m_dir.pathStd() + "/target";
        // The converter refuses a target that does not exist, so the folder has to be there before
        // convert() runs.
        fs::create_directories(m_target);
    }

    // The default root has a name and none of the scan members that scanRootJson writes; such a
    // project is expected to give model sub-projects only.
    OldProject makeOld(const std::string& rootJson = "{\"name\": \"Parts\"}") const
    {
        return OldProject(m_dir.pathStd(), "Parts", rootJson);
    }

    // Converts, opens the result and reads every model sub-project.
    void convertAndOpen(const OldProject& old)
    {
        const auto convert = nl::createProjectConvert();
        // With an empty new name the old project's own name is used; the JSON name and the root
        // file's stem are both "Parts", which gives "Parts.nalo".
        ASSERT_EQ(convert->convert(old.rootFile(), m_target, ""), 0u);
        m_rootPath = m_target + "/Parts.nalo";
        ASSERT_EQ(nl::ProjectFiles::readRootFile(m_rootPath, m_root), 0);
        std::shared_ptr<nl::NaloProject> project;
        ASSERT_EQ(nl::NaloProject::open(m_rootPath, project), 0);
        m_models.clear();
        for (const auto& child : project->children()) {
            const auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(child);
            // The cast gives null for any other kind of sub-project, so a scan among the children
            // ends the check here.
            ASSERT_TRUE(model);
            EXPECT_EQ(model->openResult(), 0);
            EXPECT_TRUE(model->hasModelFile());
            Model entry{model->name(), model->directory(), {}};
            // The record is read from disk separately from the opened object; the equal guids then
            // tie the two together.
            ASSERT_EQ(nl::ProjectFiles::readModelPropertyFile(entry.folder + "/property.nlproj", entry.record), 0);
            EXPECT_EQ(entry.record.guid, model->guid());
            m_models.push_back(entry);
        }
        // A folder left in "data" by a model that failed would make this count larger than the
        // number of sub-projects.
        EXPECT_EQ(entriesOf(m_target + "/data").size(), m_models.size());
    }

    nltest::TempDir m_dir;
    std::string m_target;
    std::string m_rootPath;
    nl::NaloProjectData m_root;
    std::vector<Model> m_models;
};

TEST_F(ModelConversionTest, AnEmptyRootObjectGivesAProjectWithoutNodes)
{
    const OldProject old(m_dir.pathStd(), "Empty", "{}");
    const auto convert = nl::createProjectConvert();
    ASSERT_EQ(convert->convert(old.rootFile(), m_target, "Empty"), 0u);
    nl::NaloProjectData root;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(m_target + "/Empty.nalo", root), 0);
    EXPECT_TRUE(root.nodes.empty());
    EXPECT_EQ(root.name, "Empty");
    EXPECT_TRUE(entriesOf(m_target + "/data").empty());
    std::shared_ptr<nl::NaloProject> project;
    EXPECT_EQ(nl::NaloProject::open(m_target + "/Empty.nalo", project), 0);
}

TEST_F(ModelConversionTest, APlyPointCloudIsCopied)
{
    const OldProject old = makeOld();
    old.add("fuse.ply", cloudPly(6));
    convertAndOpen(old);
    ASSERT_EQ(m_models.size(), 1u);
    const Model& cloud = m_models[0];
    EXPECT_EQ(cloud.name, "model_pointcloud");
    // Equal bytes show that a PLY cloud is copied as it is and not written anew.
    EXPECT_EQ(readFile(cloud.folder + "/model_pointcloud.ply"), readFile(old.path("fuse.ply")));
    EXPECT_EQ(cloud.record.model_type, 0);
    EXPECT_EQ(cloud.record.fuse_file, "model_pointcloud.ply");
    EXPECT_EQ(cloud.record.mesh_file, "");
    EXPECT_EQ(cloud.record.version, "2.0");
    EXPECT_EQ(cloud.record.model_property.point_count, 6);
    EXPECT_EQ(m_root.model_pointcloud_count, 1);
    EXPECT_EQ(m_root.model_mesh_count, 0);
    EXPECT_EQ(m_root.name, "Parts");
    // The size is the new project's, without its root file.
    EXPECT_EQ(std::stoll(m_root.size), nl::folderFilesSize(m_target) - fs::file_size(m_rootPath));
}

// Both clouds end under the same file name in one sub-project. The OBJ wins: 9 points are
// recorded, not the 6 of the PLY.
TEST_F(ModelConversionTest, AnObjPointCloudReplacesThePlyCopy)
{
    const OldProject old = makeOld();
    old.add("fuse.ply", cloudPly(6));
    old.add("fuse.obj", cloudObj(9));
    convertAndOpen(old);
    ASSERT_EQ(m_models.size(), 1u);
    EXPECT_EQ(m_models[0].record.model_property.point_count, 9);
    EXPECT_NE(readFile(m_models[0].folder + "/model_pointcloud.ply"), readFile(old.path("fuse.ply")));
    // The full listing also shows that no OBJ file stays behind beside the converted cloud.
    EXPECT_EQ(entriesOf(m_models[0].folder), (std::vector<std::string>{"model_pointcloud.ply", "property.nlproj"}));
}

TEST_F(ModelConversionTest, StlAndPlyMeshesBecomeTwoModelsWithPicturesBesideTheStl)
{
    const OldProject old = makeOld();
    old.add("fuse_mesh.stl", tetraStl());
    old.add("fuse_mesh.ply", quadPly());
    old.add("fuse_mesh.jpg", "picture");
    old.add("fuse_mesh.mtl", "material");
    convertAndOpen(old);
    ASSERT_EQ(m_models.size(), 2u);
    EXPECT_EQ(m_root.model_pointcloud_count, 0);
    EXPECT_EQ(m_root.model_mesh_count, 2);
    // The two meshes share a name, so only their order tells them apart: the STL's sub-project
    // comes before the PLY's.
    const Model& stl = m_models[0];
    const Model& ply = m_models[1];
    EXPECT_EQ(stl.name, "model_mesh");
    EXPECT_EQ(ply.name, "model_mesh");
    EXPECT_EQ(stl.record.model_type, 1);
    EXPECT_EQ(stl.record.mesh_file, "model_mesh.ply");
    // An ASCII STL repeats its corners in each facet: 4 facets with 3 corners give 12 vertices,
    // and 4 remain once equal ones are merged.
    EXPECT_EQ(stl.record.model_property.vertex_count, 4); // fused
    EXPECT_EQ(stl.record.model_property.face_count, 4);
    EXPECT_EQ(ply.record.model_property.vertex_count, 4);
    EXPECT_EQ(ply.record.model_property.face_count, 2);
    // The picture and the material keep their old names although the mesh itself is renamed.
    EXPECT_EQ(readFile(stl.folder + "/fuse_mesh.jpg"), "picture");
    EXPECT_EQ(readFile(stl.folder + "/fuse_mesh.mtl"), "material");
    // The side files go to one model only; the PLY mesh gets nothing but its own file and record.
    EXPECT_EQ(entriesOf(ply.folder), (std::vector<std::string>{"model_mesh.ply", "property.nlproj"}));
    EXPECT_EQ(readFile(ply.folder + "/model_mesh.ply"), quadPly());
}

// The side files follow the first mesh that was made. With no STL that is the OBJ mesh, whose
// folder must then hold all four files.
TEST_F(ModelConversionTest, WithoutStlThePicturesGoToTheObjMesh)
{
    const OldProject old = makeOld();
    old.add("fuse_mesh.obj", tetraObj());
    old.add("fuse_mesh.jpg", "picture");
    old.add("fuse_mesh.mtl", "material");
    convertAndOpen(old);
    ASSERT_EQ(m_models.size(), 1u);
    EXPECT_EQ(m_models[0].record.model_property.face_count, 4);
    EXPECT_EQ(entriesOf(m_models[0].folder), (std::vector<std::string>{"fuse_mesh.jpg", "fuse_mesh.mtl",
                                                                       "model_mesh.ply", "property.nlproj"}));
}

TEST_F(ModelConversionTest, AModelThatCannotBeMadeIsLeftOut)
{
    const OldProject old = makeOld();
    old.add("fuse.ply", cloudPly(4));
    // The text opens like an ASCII STL but has no facet, so no mesh can come from it.
    old.add("fuse_mesh.stl", "solid broken\nthis is no stl\n");
    old.add("fuse_mesh.jpg", "picture");
    old.add("fuse_mesh.obj", tetraObj());
    // The helper expects a return of 0: one model that cannot be made does not fail the
    // conversion.
    convertAndOpen(old);
    // The STL gave nothing: no sub-project for it, its picture goes to the
    // OBJ mesh.
    ASSERT_EQ(m_models.size(), 2u);
    EXPECT_EQ(m_models[0].name, "model_pointcloud");
    EXPECT_EQ(m_models[1].name, "model_mesh");
    // The counts follow the models that were made: one mesh here, and with the cloud two nodes in
    // the root file.
    EXPECT_EQ(m_root.model_mesh_count, 1);
    EXPECT_EQ(readFile(m_models[1].folder + "/fuse_mesh.jpg"), "picture");
    EXPECT_EQ(m_root.nodes.size(), 2u);
}

// A cancel given before convert() is still in force when it runs. Copying a PLY does not look at
// it, so the first project converts in full; the second has an OBJ to convert and stops there.
TEST_F(ModelConversionTest, CancelReachesOnlyTheObjAndStlSteps)
{
    {
        const OldProject old = makeOld();
        old.add("fuse.ply", cloudPly(2));
        const auto convert = nl::createProjectConvert();
        convert->cancel();
        EXPECT_EQ(convert->convert(old.rootFile(), m_target, ""), 0u);
        EXPECT_TRUE(exists(m_target + "/Parts.nalo"));
    }
    // The first conversion has filled the fixture's target, so the second gets a folder of its own
    // that starts empty.
    nltest::TempDir dir;
    const std::string target = dir.pathStd() + "/target";
    fs::create_directories(target);
    const OldProject old(dir.pathStd(), "Parts", "{}");
    old.add("fuse.ply", cloudPly(2));
    old.add("fuse.obj", cloudObj(3));
    const auto convert = nl::createProjectConvert();
    convert->cancel();
    EXPECT_EQ(convert->convert(old.rootFile(), target, ""), static_cast<unsigned>(nl::ProjectResult::ConvertCancelled));
    // The cancelled run removes the target itself, although the test had created it, as nothing
    // else was in it.
    EXPECT_FALSE(exists(target));
}

} // namespace
