// Project files come from imports and downloads: nothing in them may make the
// store read, write or delete outside the project folder.

#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "ScanSubProject.h"
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace R = nl::ProjectResult;
using storetest::snapshot;
using storetest::writeText;

// This GUID has a real sub-project folder under data.
const char* const kGood = "aaaaaaaa-0000-4000-8000-000000000001";
// Well formed like the first one, but its folder under data is a symbolic link that leads outside.
const char* const kLinked = "cccccccc-0000-4000-8000-000000000003";

// Sets up a project folder and, beside it, a folder that the store must not touch. Tests run the
// store on the project and then compare the outside folder with the snapshot in m_before. A test
// that changes the outside folder itself has to take the snapshot again.
class ProjectSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_outside = m_dir.fileStd("outside");
        m_project = m_dir.fileStd("project");
        // Looks like a sub-project folder, so that a store that followed a
        // hostile GUID would open it and write it back.
        writeText(m_outside + "/property.nlproj", storetest::minimalScanProperty());
        writeText(m_outside + "/frameFlag.json", "{}");
        writeText(m_outside + "/victim.txt", "keep me");
        fs::create_directories(m_outside + "/cache");
        writeGoodSubProject();
        // Comes after the last write to the outside folder, or the setup itself would show up as a
        // difference.
        m_before = snapshot(m_outside);
    }

    // Kept apart from SetUp so that tests with several cases can restore the folder before each
    // case, whatever the one before wrote or deleted.
    void writeGoodSubProject()
    {
        writeText(m_project + "/data/" + kGood + "/property.nlproj", storetest::minimalScanProperty());
        writeText(m_project + "/data/" + kGood + "/frameFlag.json", "{}");
    }

    std::string rootFile() const { return m_project + "/p.nalo"; }

    void writeRoot(const std::string& version, const std::string& nodes)
    {
        // The strings go into the JSON without escaping, so a GUID or version with a quote or
        // backslash would break the text.
        writeText(rootFile(), "{\"version\": \"" + version + "\", \"name\": \"p\", \"nodes\": [" + nodes + "]}");
    }

    static std::string node(const std::string& guid, int type)
    {
        return "{\"guid\": \"" + guid + "\", \"name\": \"n\", \"type\": " + std::to_string(type) + "}";
    }

    nltest::TempDir m_dir;
    std::string m_outside;
    std::string m_project;
    std::vector<std::pair<std::string, std::string>> m_before;
};

TEST_F(ProjectSafetyTest, HostileGuidsAreRefusedAndKeptOutOfEveryPath)
{
    fs::create_symlink(m_outside, m_project + "/data/" + kLinked);
    // Paths are seen from the data folder. "../../outside" climbs over data and project and lands
    // in the outside folder, and the last entry does so from inside the good folder with three
    // steps up. The entry ending in a slash has the length of a GUID, so a check of the length
    // alone would let it through.
    const std::string hostile[] = {"", "..", ".", "data", "../../outside", "../outside", m_outside,
                                   "aaaaaaaa-0000-4000-8000-00000000000/", kLinked,
                                   "aaaaaaaa-0000-4000-8000-000000000001/../../../outside"};
    for (const std::string& guid : hostile) {
        // Type 2 opens as a scan and type 3 as a model, so both kinds of sub-project go through
        // the same list.
        for (int type : {2, 3}) {
            SCOPED_TRACE(guid + " type " + std::to_string(type));
            // Alone, the node makes the open fail.
            writeRoot("2.0", node(guid, type));
            std::shared_ptr<nl::NaloProject> project;
            // With no sub-project that can be opened, the open as a whole fails and hands out no
            // project.
            EXPECT_NE(nl::NaloProject::open(rootFile(), project), R::Ok);
            EXPECT_FALSE(project);

            // Beside a good node the project opens; the hostile node stays
            // unopened, is saved back as an entry and deleted as nothing.
            writeRoot("2.0", node(guid, type) + ", " + node(kGood, 2));
            ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
            ASSERT_EQ(project->children().size(), 2u);
            // The entries keep the order of the root file, so the refused one comes first.
            const auto bad = project->children().front();
            EXPECT_EQ(bad->guid(), guid);
            if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(bad)) {
                EXPECT_NE(model->openResult(), R::Ok);
                // A refused node gives empty paths, so callers get nothing that they could use to
                // reach a file.
                EXPECT_EQ(model->directory(), "");
                EXPECT_EQ(model->meshPath(), "");
            } else if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(bad)) {
                EXPECT_NE(scan->openResult(), R::Ok);
                EXPECT_EQ(scan->directory(), "");
                EXPECT_EQ(scan->modelPath(2), "");
            } else {
                ADD_FAILURE() << "the entry was not kept as a sub-project";
            }
            // Changing the name marks the project as modified, so that the save has something to
            // write while the refused node is still in the tree.
            project->setName("changed");
            EXPECT_EQ(project->save(), R::Ok);
            // Removal with deletion succeeds although there is no folder to delete; the save after
            // it writes the root file without the entry.
            EXPECT_EQ(project->removeChild(bad, true), R::Ok);
            EXPECT_EQ(project->save(), R::Ok);

            // Compared once per GUID and type, after open, save and removal, so the check covers
            // all of these steps.
            EXPECT_EQ(snapshot(m_outside), m_before);
            EXPECT_TRUE(fs::exists(m_project + "/data/" + kGood + "/property.nlproj"));
        }
    }
}

// Gives -1 for a node that is neither scan nor model, such as a group, so it does not pass for an
// opened sub-project.
int openResultOf(const std::shared_ptr<nl::ProjectNode>& node)
{
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        return scan->openResult();
    }
    if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        return model->openResult();
    }
    return -1;
}

// The sub-projects of the tree, depth first.
void collectSubProjects(const nl::ProjectNode& node, std::vector<std::shared_ptr<nl::ProjectNode>>& out)
{
    for (const auto& child : node.children()) {
        // Types 2 to 5 are sub-projects; a group has type 1 and is only walked through. A node is
        // added before its descendants, so the result has the order of the root file.
        if (child->type() >= 2 && child->type() <= 5) {
            out.push_back(child);
        }
        collectSubProjects(*child, out);
    }
}

// The key is spelled "childs" in the file format and has to stay that way.
std::string group(const std::string& guid, const std::string& childs)
{
    return "{\"guid\": \"" + guid + "\", \"name\": \"g\", \"type\": 1, \"childs\": [" + childs + "]}";
}

std::string upper(std::string text)
{
    for (char& c : text) {
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // can have.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// A hand-edited root file may list one GUID twice. The later sub-project is
// refused like a malformed GUID; removing it with deletion keeps the folder
// the first one uses, and the project still saves and reopens.
TEST_F(ProjectSafetyTest, SecondSubProjectWithAGuidIsRefusedAndItsRemovalKeepsTheData)
{
    const std::string group1 = "dddddddd-0000-4000-8000-000000000004";
    // "First" means first in depth-first order: in the third case the scan two groups deep comes
    // before the top-level one and keeps the folder. The last case shows that GUIDs differing only
    // in letter case count as the same.
    const struct
    {
        const char* what;
        std::string nodes; // the refused node is the last of two top-level ones
    } cases[] = {
        {"two scans", node(kGood, 2) + ", " + node(kGood, 2)},
        {"scan and model", node(kGood, 2) + ", " + node(kGood, 3)},
        {"first in a nested group", group(group1, group("", node(kGood, 4))) + ", " + node(kGood, 2)},
        {"other case", node(kGood, 2) + ", " + node(upper(kGood), 5)},
    };
    const std::string property = m_project + "/data/" + kGood + "/property.nlproj";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeGoodSubProject();
        writeRoot("2.0", c.nodes);
        std::shared_ptr<nl::NaloProject> project;
        ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
        std::vector<std::shared_ptr<nl::ProjectNode>> subs;
        collectSubProjects(*project, subs);
        ASSERT_EQ(subs.size(), 2u);
        const auto first = subs.front();
        const auto second = project->children().back();
        // The last sub-project found in the walk must also be the last top-level node, which
        // confirms that the cases are built as intended.
        ASSERT_EQ(subs.back(), second);
        EXPECT_EQ(openResultOf(first), R::Ok);
        // The files in the folder are readable, as the first node shows; the code stands for the
        // refusal of the second use.
        EXPECT_EQ(openResultOf(second), R::FileParseFailed);

        // The refused entry is written back as it was.
        ASSERT_EQ(project->save(), R::Ok);
        nl::NaloProjectData root;
        ASSERT_EQ(nl::ProjectFiles::readRootFile(rootFile(), root), R::Ok);
        ASSERT_EQ(root.nodes.size(), 2u);
        // Checked against the node's own GUID, so in the last case the upper-case spelling must
        // survive the save.
        EXPECT_EQ(root.nodes.back().guid, second->guid());
        EXPECT_EQ(root.nodes.back().type, second->type());

        EXPECT_EQ(project->removeChild(second, true), R::Ok);
        EXPECT_TRUE(fs::exists(property));
        // Marks the remaining sub-project as changed, so that the save has to write into the
        // folder that the removal had to spare.
        first->setModified(true);
        EXPECT_EQ(project->save(), R::Ok);
        std::shared_ptr<nl::NaloProject> reopened;
        ASSERT_EQ(nl::NaloProject::open(rootFile(), reopened), R::Ok);
        subs.clear();
        collectSubProjects(*reopened, subs);
        // With the duplicate gone only one sub-project is left, and it must open from the kept
        // folder.
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(openResultOf(subs.front()), R::Ok);
    }
}

// removeChild with deletion leaves data/<GUID> alone while any other node of
// the tree, nested ones included, carries that GUID.
TEST_F(ProjectSafetyTest, RemovalKeepsAFolderAnotherNodeCarries)
{
    const std::string other = "dddddddd-0000-4000-8000-000000000004";
    // In the last case the scan sits inside the removed group and leaves the tree together with
    // it. Its folder still stays, so the descendants of the removed node count as other nodes too.
    const struct
    {
        const char* what;
        std::string nodes;
        std::size_t remove; // index of the top-level node removed
    } cases[] = {
        {"a group carrying a scan's GUID", node(kGood, 2) + ", " + group(kGood, ""), 1},
        {"a group carrying a nested scan's GUID", group(other, node(kGood, 2)) + ", " + group(kGood, ""), 1},
        {"a group above a scan with its GUID", group(kGood, node(kGood, 2)), 0},
    };
    const std::string property = m_project + "/data/" + kGood + "/property.nlproj";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeGoodSubProject();
        writeRoot("2.0", c.nodes);
        std::shared_ptr<nl::NaloProject> project;
        ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
        // Kept in a variable because children() returns a copy; an iterator into a temporary list
        // would be invalid by the time it is used.
        const auto top = project->children();
        // Stops the test before std::next could step past the end of the list.
        ASSERT_GT(top.size(), c.remove);
        EXPECT_EQ(project->removeChild(*std::next(top.begin(), long(c.remove)), true), R::Ok);
        EXPECT_TRUE(fs::exists(property));
        EXPECT_EQ(project->save(), R::Ok);
    }
    // Of two scans with one GUID, removing the opened one keeps the folder
    // for the other, which opens it after a save and reopen.
    writeGoodSubProject();
    writeRoot("2.0", node(kGood, 2) + ", " + node(kGood, 2));
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    // The second scan was refused when the project was opened, so it takes a reopen before it can
    // use the folder that is now its own.
    ASSERT_EQ(project->removeChild(project->children().front(), true), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);
    ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    ASSERT_EQ(project->children().size(), 1u);
    EXPECT_EQ(openResultOf(project->children().front()), R::Ok);
}

TEST_F(ProjectSafetyTest, UpgradeTouchesOnlyRealFoldersInsideData)
{
    fs::create_symlink(m_outside, m_project + "/data/link");
    fs::create_directories(m_project + "/data/" + kGood + "/cache");
    // Gives the outside folder the look of an old sub-project, so that an upgrade that followed
    // the link would have a reason to rewrite it.
    writeText(m_outside + "/property.nlproj",
              storetest::minimalScanProperty("\"version\": \"1.0\", \"rotate_state\": false"));
    // The outside folder was changed on purpose just above, so the snapshot from SetUp no longer
    // fits.
    m_before = snapshot(m_outside);
    // The old version number makes the open run the upgrade.
    writeRoot("1.0", node(kGood, 2));
    std::shared_ptr<nl::NaloProject> project;
    EXPECT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    EXPECT_EQ(snapshot(m_outside), m_before);
    nl::NaloProjectData root;
    // Read from disk and without a save in between, which shows that the open itself wrote the new
    // version.
    ASSERT_EQ(nl::ProjectFiles::readRootFile(rootFile(), root), R::Ok);
    EXPECT_EQ(root.version, "2.0");
}

TEST_F(ProjectSafetyTest, PlantedTemporaryLinksAreReplacedNotFollowed)
{
    const std::string folder = m_project + "/data/" + kGood;
    // These are the temporary names used by the atomic writes. Writing through one of the links
    // would overwrite victim.txt, so the writer has to replace the link itself.
    fs::create_symlink(m_outside + "/victim.txt", folder + "/property.nlproj.tmp");
    fs::create_symlink(m_outside + "/victim.txt", folder + "/frameFlag.json.tmp");
    fs::create_symlink(m_outside + "/victim.txt", rootFile() + ".tmp");
    writeRoot("2.0", node(kGood, 2));
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(project->children().front());
    ASSERT_TRUE(scan);
    // Marks the scan so that the save also writes into its folder and meets the links there, not
    // only the one beside the root file.
    scan->setModified(true);
    EXPECT_EQ(project->save(), R::Ok);
    EXPECT_EQ(snapshot(m_outside), m_before);
    // The temporary file is moved to its final name, so a link left in place would have become the
    // property file itself.
    EXPECT_FALSE(fs::is_symlink(folder + "/property.nlproj"));
}

TEST_F(ProjectSafetyTest, ProjectNamesThatAreNoFileNameAreRefused)
{
    const std::string folder = m_dir.fileStd("new");
    fs::create_directories(folder);
    // Besides separators and absolute paths, a backslash and a control character are refused,
    // although Linux allows both in a file name.
    for (const std::string name : {"../evil", "a/b", "/tmp/x", "a\\b", "tab\there", "../"}) {
        std::shared_ptr<nl::NaloProject> project;
        EXPECT_EQ(nl::NaloProject::create(folder, name, project), R::FileOpenFailed) << name;
        EXPECT_FALSE(project);
    }
    // The check comes before any writing: the refused names leave no file or folder behind.
    EXPECT_TRUE(fs::is_empty(folder));
    // This is where "../evil" would have ended up, one level above the new folder.
    EXPECT_FALSE(fs::exists(m_dir.fileStd("evil.nalo")));
}

} // namespace
