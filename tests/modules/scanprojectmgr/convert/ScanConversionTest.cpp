// The road of old scan projects: one scan sub-project with models, frames
// and calibration files.

#include "OldProjectFixture.h"

#include "NaloProject.h"
#include "ProjectConvert.h"
#include "ProjectConvertImpl.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "ScanSubProject.h"

#include <set>

using namespace convtest;

namespace {

// Old scan projects are checked at two levels. The tests on this fixture run the whole converter:
// convertAndOpen converts, opens the new project, expects one scan sub-project in it and fills
// m_root, m_sub and m_scan for the comparisons. The later tests call single steps of
// ProjectConvertImpl on plain folders, where they can set file times and put files in the way.
// There the files mostly contain their own old names, so the content found at the destination
// tells which source arrived.
class ScanConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_target = m_dir.pathStd() + "/target";
        fs::create_directories(m_target);
    }

    // Converts and opens the result; the scan's folder and records.
    void convertAndOpen(const OldProject& old, const std::string& newName)
    {
        const auto convert = nl::createProjectConvert();
        ASSERT_EQ(convert->convert(old.rootFile(), m_target, newName), 0u);
        // Without a new name the one in the old root file is used, and scanRootJson writes "Bust"
        // unless told otherwise.
        const std::string name = newName.empty() ? "Bust" : newName;
        m_rootPath = m_target + "/" + name + ".nalo";
        ASSERT_EQ(nl::ProjectFiles::readRootFile(m_rootPath, m_root), 0);
        std::shared_ptr<nl::NaloProject> project;
        ASSERT_EQ(nl::NaloProject::open(m_rootPath, project), 0);
        ASSERT_EQ(project->children().size(), 1u);
        const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(project->children().front());
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->openResult(), 0);
        EXPECT_EQ(scan->type(), 2);
        EXPECT_EQ(scan->name(), name);
        m_sub = scan->directory();
        // The records are read from the property file itself, so the tests compare what was
        // written to disk and not the state of the opened object.
        ASSERT_EQ(nl::ProjectFiles::readScanPropertyFile(m_sub + "/property.nlproj", m_scan), 0);
    }

    nltest::TempDir m_dir;
    std::string m_target;
    std::string m_rootPath;
    std::string m_sub;
    nl::NaloProjectData m_root;
    nl::ScanSubProjectData m_scan;
};

TEST_F(ScanConversionTest, ConvertsAScanWithItsFilesAndRecords)
{
    const std::string serial = serialWithCode("0A6"); // rotation 0, fine pitch
    const OldProject old(m_dir.pathStd(), "Bust", scanRootJson(serial));
    // These bytes are no complete picture. That they arrive unchanged as "preview.png" shows that
    // the file is only renamed, not decoded and saved again.
    old.add("preview.jpg", "\xff\xd8jpeg bytes");
    old.add("fuse.ply", cloudPly(5));
    old.add("fuse_mesh.ply", quadPly());
    // One frame lies in a subfolder and one directly in "cache"; both must arrive side by side, as
    // the new cache has no subfolders.
    old.add("cache/a/f1.dph", "frame one");
    old.add("cache/f2.dph", "frame two");
    old.add("Distort.bin", "d");
    old.add("Q.bin", "q");
    old.add("notes/ignored.txt", "x");
    // Read before the conversion, so that a change to the old file itself would show up too.
    const std::string fuseBytes = readFile(old.path("fuse.ply"));

    convertAndOpen(old, "");

    EXPECT_EQ(m_root.version, "2.0");
    EXPECT_EQ(m_root.name, "Bust");
    // The scan counts once, by the furthest model it has: with a mesh it is a mesh project, and
    // its cloud is not counted although "fuse.ply" arrived.
    EXPECT_EQ(m_root.model_pointcloud_count, 0);
    EXPECT_EQ(m_root.model_mesh_count, 1);
    EXPECT_EQ(std::stoll(m_root.size), nl::folderFilesSize(m_target) - fs::file_size(m_rootPath));
    // The guid is the key of the old root file without its braces.
    EXPECT_EQ(m_root.nodes.front().guid, "0a1b2c3d-0000-4000-8000-123456789abc");

    // The whole listing matters: "notes" is not taken over, while "data" and "frameFlag.json" are
    // there without a counterpart in the old folder.
    EXPECT_EQ(entriesOf(m_sub), (std::vector<std::string>{"cache", "data", "frameFlag.json", "fuse.ply",
                                                          "fuse_mesh.ply", "param", "preview.png",
                                                          "property.nlproj"}));
    EXPECT_EQ(readFile(m_sub + "/preview.png"), "\xff\xd8jpeg bytes");
    EXPECT_EQ(readFile(m_sub + "/fuse.ply"), fuseBytes); // rotation 0: left as it was
    EXPECT_EQ(entriesOf(m_sub + "/cache"), (std::vector<std::string>{"f1.dph", "f2.dph"}));
    EXPECT_EQ(readFile(m_sub + "/cache/f1.dph"), "frame one");
    EXPECT_EQ(entriesOf(m_sub + "/param"), (std::vector<std::string>{"Distort.bin", "Q.bin"}));
    EXPECT_TRUE(entriesOf(m_sub + "/data").empty());

    EXPECT_EQ(m_scan.guid, m_root.nodes.front().guid);
    EXPECT_EQ(m_scan.scan_step, 3);
    EXPECT_EQ(m_scan.fuse_file, "fuse.ply");
    EXPECT_EQ(m_scan.mesh_file, "fuse_mesh.ply");
    EXPECT_EQ(m_scan.texture_file, "");
    // The 5 points come from the cloud, the 4 vertices and 2 faces from the mesh.
    EXPECT_EQ(m_scan.point_count, 5);
    EXPECT_EQ(m_scan.vertex_count, 4);
    EXPECT_EQ(m_scan.face_count, 2);
    EXPECT_EQ(m_scan.scan_device, "TOSK");
    EXPECT_EQ(m_scan.vf_count, 12);
    EXPECT_EQ(m_scan.point_pitch, 0.5f);
    // The old root file has no such limits; they follow from the device code in the serial number.
    // Code 0A6 gives a smallest pitch of 0.02 and level 6, code 0A7 in the next test 0.1 and level
    // 7.
    EXPECT_EQ(m_scan.point_pitch_min, 0.02f);
    EXPECT_EQ(m_scan.point_pitch_max, 2.0f);
    EXPECT_EQ(m_scan.mesh_level_max, 6);
    EXPECT_TRUE(m_scan.rotate_state);
    EXPECT_EQ(m_scan.scan_param.depth_width, 640);
    EXPECT_EQ(m_scan.scan_param.ir_height, 800);
    EXPECT_EQ(m_scan.scan_param.color_type, 1);
    EXPECT_EQ(m_scan.scan_param.scan_object, 3);
    EXPECT_EQ(m_scan.scan_param.depth_scale, 0.25f);
    EXPECT_EQ(m_scan.scan_param.scanner_sn, serial);
}

TEST_F(ScanConversionTest, ModelStateFollowsTheFilesThatArrived)
{
    // The step rises with the files: 1 without a cloud, 2 with a cloud, 3 with a mesh as well (the
    // test above) and 4 with a textured mesh on top. In the last case the textured mesh stands
    // alone: its name is recorded, but the step stays 1 and no mesh is counted.
    struct Case
    {
        std::vector<std::string> files;
        int step;
        int clouds;
        int meshes;
        const char* fuse;
        const char* mesh;
        const char* texture;
    } cases[] = {
        {{}, 1, 0, 0, "", "", ""},
        {{"fuse.ply"}, 2, 1, 0, "fuse.ply", "", ""},
        {{"fuse.ply", "fuse_mesh_rgb.ply", "fuse_mesh_tex.ply"}, 4, 0, 1, "fuse.ply", "fuse_mesh_rgb.ply",
         "fuse_mesh_tex.ply"},
        {{"fuse_mesh_tex.ply"}, 1, 0, 0, "", "", "fuse_mesh_tex.ply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        nltest::TempDir dir;
        // All cases convert to the same name, so each needs a target without the output of the
        // case before.
        m_target = dir.pathStd() + "/target";
        fs::create_directories(m_target);
        const OldProject old(dir.pathStd(), "Bust", scanRootJson(serialWithCode("0A7")));
        for (const std::string& file : c.files) {
            // The cloud and the meshes get different content, as the converter reads the counts
            // from the files.
            old.add(file, file == "fuse.ply" ? cloudPly(3) : quadPly());
        }
        convertAndOpen(old, "Named");
        EXPECT_EQ(m_scan.scan_step, c.step);
        EXPECT_EQ(m_root.model_pointcloud_count, c.clouds);
        EXPECT_EQ(m_root.model_mesh_count, c.meshes);
        EXPECT_EQ(m_scan.fuse_file, c.fuse);
        EXPECT_EQ(m_scan.mesh_file, c.mesh);
        EXPECT_EQ(m_scan.texture_file, c.texture);
        EXPECT_EQ(m_scan.mesh_level_max, 7);       // device code 0A7
        EXPECT_EQ(m_scan.point_pitch_min, 0.1f);
        if (c.files.empty()) {
            EXPECT_EQ(m_scan.point_count + m_scan.vertex_count + m_scan.face_count, 0);
        }
    }
}

// The code 0A7 stands at its usual place, characters 13 to 15, but the serial has 16 characters
// instead of the 18 that serialWithCode makes. The mesh level therefore stays at 6 and does not
// become 7.
TEST_F(ScanConversionTest, ShortSerialsKeepTheDefaultLimits)
{
    const OldProject old(m_dir.pathStd(), "Bust", scanRootJson("NS000000000000A7")); // 16 characters
    convertAndOpen(old, "");
    EXPECT_EQ(m_scan.point_pitch_min, 0.1f);
    EXPECT_EQ(m_scan.mesh_level_max, 6);
    EXPECT_EQ(m_scan.scan_step, 1);
}

// The subfolders of the old cache are merged into one folder, so equal names collide. The first
// file keeps its name and the others get a number before the extension, or at the end when there
// is none. "a_1.dph" is already the name of another file, so the three "a.dph" become "a.dph",
// "a_2.dph" and "a_3.dph".
TEST_F(ScanConversionTest, CacheFilesSharingANameAreAllKept)
{
    const OldProject old(m_dir.pathStd(), "Bust", scanRootJson(serialWithCode("0A3")));
    old.add("cache/s1/a.dph", "first");
    old.add("cache/s2/a.dph", "second");
    old.add("cache/s3/a.dph", "third");
    old.add("cache/a_1.dph", "own name");
    old.add("cache/s1/b", "no extension");
    old.add("cache/s2/b", "no extension 2");
    convertAndOpen(old, "");
    const std::vector<std::string> names = entriesOf(m_sub + "/cache");
    EXPECT_EQ(names, (std::vector<std::string>{"a.dph", "a_1.dph", "a_2.dph", "a_3.dph", "b", "b_1"}));
    // Which of the equal names gets which number depends on the order in which the folders are
    // listed, so only the contents as a set are compared.
    std::multiset<std::string> contents;
    for (const std::string& name : names) {
        contents.insert(readFile(m_sub + "/cache/" + name));
    }
    EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second", "third", "own name", "no extension",
                                                    "no extension 2"}));
    // This one is fixed: a file with a name of its own keeps it, whatever the order of the
    // listing.
    EXPECT_EQ(readFile(m_sub + "/cache/a_1.dph"), "own name");
}

// The model-file step on its own: which generation arrives.
class ScanModelFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = m_dir.pathStd() + "/old";
        m_sub = m_dir.pathStd() + "/sub";
        fs::create_directories(m_old);
        fs::create_directories(m_sub);
    }
    // The content is the file's own name, and the age is an offset in seconds from one fixed
    // moment: -10 is newer than -100, and equal numbers give equal times.
    void add(const std::string& name, int age)
    {
        writeFile(m_old + "/" + name, name);
        setAge(m_old + "/" + name, age);
    }
    int run() { return nl::ProjectConvertImpl().convertScanModelFiles(m_old, m_sub); }
    // A missing file reads as an empty string, which matches none of the names; where absence is
    // expected, the tests ask exists() instead.
    std::string arrived(const std::string& name) { return readFile(m_sub + "/" + name); }

    nltest::TempDir m_dir;
    std::string m_old;
    std::string m_sub;
};

TEST_F(ScanModelFilesTest, TheNewerGenerationArrivesUnderTheScansNames)
{
    // The newer cloud sets the reference time: -50 beats -100. "fuse_mesh.ply" at -60 is older
    // than that and gives way, even to a mesh from -90. "fuse_mesh_rgb.ply" at -50 is not older
    // and stays, although its counterpart at -10 is newer.
    add("fuse.ply", -100);
    add("model_pointcloud.ply", -50);   // newer than fuse.ply: the reference time
    add("fuse_mesh.ply", -60);          // older than the reference
    add("model_mesh.ply", -90);         // taken although older than fuse_mesh.ply
    add("fuse_mesh_rgb.ply", -50);      // same time as the reference: kept
    add("model_mesh_rgb.ply", -10);
    add("model_mesh_tex.ply", -10);     // no fused textured mesh, no picture
    add("model_mesh_tex.jpg", -10);     // a texture: ignored
    // If one of these two files of age 0 set the reference time, "fuse_mesh_rgb.ply" at -50 would
    // count as older and be replaced, which the check below would show.
    add("model.kxprj", 0);              // a root file: ignored
    add("Model_other.ply", 0);          // capital M: ignored
    writeFile(m_old + "/sub/model_deep.ply", "deep"); // never looked at
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(arrived("fuse.ply"), "model_pointcloud.ply");
    EXPECT_EQ(arrived("fuse_mesh.ply"), "model_mesh.ply");
    EXPECT_EQ(arrived("fuse_mesh_rgb.ply"), "fuse_mesh_rgb.ply");
    EXPECT_EQ(arrived("fuse_mesh_tex.ply"), "model_mesh_tex.ply");
    // The picture comes over together with its textured mesh and takes the scan's name as well.
    EXPECT_EQ(arrived("fuse_mesh_tex.jpg"), "model_mesh_tex.jpg");
    EXPECT_FALSE(exists(m_sub + "/preview.png"));
}

TEST_F(ScanModelFilesTest, EqualTimesKeepTheFusedFiles)
{
    // At equal times the fused cloud wins, and the reference time is -30. The fused textured mesh
    // from -40 is older than that, so the model's one replaces it.
    add("fuse.ply", -30);
    add("model_x.ply", -30);
    add("fuse_mesh_tex.ply", -40);
    add("fuse_mesh_tex.jpg", -40);
    add("model_mesh_tex.ply", -5);      // its picture is missing
    add("preview.jpg", 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(arrived("fuse.ply"), "fuse.ply");
    EXPECT_EQ(arrived("fuse_mesh_tex.ply"), "model_mesh_tex.ply");
    // The old picture belongs to the mesh that was replaced, so it must not end up beside the new
    // one.
    EXPECT_FALSE(exists(m_sub + "/fuse_mesh_tex.jpg"));
    EXPECT_EQ(arrived("preview.png"), "preview.jpg");
}

// The cloud is copied before the mesh. The file in its way stops the step at once, keeps its
// content, and the mesh is no longer copied.
TEST_F(ScanModelFilesTest, AnExistingTargetStopsTheStep)
{
    add("fuse.ply", 0);
    add("fuse_mesh.ply", 0);
    writeFile(m_sub + "/fuse.ply", "there");
    EXPECT_EQ(run(), nl::ProjectResult::TargetExists);
    EXPECT_EQ(arrived("fuse.ply"), "there");
    EXPECT_FALSE(exists(m_sub + "/fuse_mesh.ply"));
}

TEST(ScanParamFilesTest, AnExistingCalibrationFileStopsTheCopy)
{
    nltest::TempDir dir;
    const std::string old = dir.pathStd() + "/old";
    const std::string sub = dir.pathStd() + "/sub";
    for (const char* name : {"Distort.bin", "LC_RT.bin", "mapparamL.bin", "Q.bin"}) {
        writeFile(old + "/" + name, name);
    }
    writeFile(sub + "/param/LC_RT.bin", "there");
    EXPECT_EQ(nl::ProjectConvertImpl().convertParamFiles(old, sub), nl::ProjectResult::TargetExists);
    // The files are copied in a fixed order. "Distort.bin" comes before the one in the way and
    // stays in place after the failure, while "mapparamL.bin" and "Q.bin" are not reached.
    EXPECT_EQ(entriesOf(sub + "/param"), (std::vector<std::string>{"Distort.bin", "LC_RT.bin"}));
    EXPECT_EQ(readFile(sub + "/param/LC_RT.bin"), "there");
}

} // namespace
