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

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace R = nl::ProjectResult;
using storetest::snapshot;
using storetest::writeText;

const char* const kGood = "aaaaaaaa-0000-4000-8000-000000000001";
const char* const kLinked = "cccccccc-0000-4000-8000-000000000003";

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
        writeText(m_project + "/data/" + kGood + "/property.nlproj", storetest::minimalScanProperty());
        writeText(m_project + "/data/" + kGood + "/frameFlag.json", "{}");
        m_before = snapshot(m_outside);
    }

    std::string rootFile() const { return m_project + "/p.nalo"; }

    void writeRoot(const std::string& version, const std::string& nodes)
    {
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
    const std::string hostile[] = {"", "..", ".", "data", "../../outside", "../outside", m_outside,
                                   "aaaaaaaa-0000-4000-8000-00000000000/", kLinked,
                                   "aaaaaaaa-0000-4000-8000-000000000001/../../../outside"};
    for (const std::string& guid : hostile) {
        for (int type : {2, 3}) {
            SCOPED_TRACE(guid + " type " + std::to_string(type));
            // Alone, the node makes the open fail.
            writeRoot("2.0", node(guid, type));
            std::shared_ptr<nl::NaloProject> project;
            EXPECT_NE(nl::NaloProject::open(rootFile(), project), R::Ok);
            EXPECT_FALSE(project);

            // Beside a good node the project opens; the hostile node stays
            // unopened, is saved back as an entry and deleted as nothing.
            writeRoot("2.0", node(guid, type) + ", " + node(kGood, 2));
            ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
            ASSERT_EQ(project->children().size(), 2u);
            const auto bad = project->children().front();
            EXPECT_EQ(bad->guid(), guid);
            if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(bad)) {
                EXPECT_NE(model->openResult(), R::Ok);
                EXPECT_EQ(model->directory(), "");
                EXPECT_EQ(model->meshPath(), "");
            } else if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(bad)) {
                EXPECT_NE(scan->openResult(), R::Ok);
                EXPECT_EQ(scan->directory(), "");
                EXPECT_EQ(scan->modelPath(2), "");
            } else {
                ADD_FAILURE() << "the entry was not kept as a sub-project";
            }
            project->setName("changed");
            EXPECT_EQ(project->save(), R::Ok);
            EXPECT_EQ(project->removeChild(bad, true), R::Ok);
            EXPECT_EQ(project->save(), R::Ok);

            EXPECT_EQ(snapshot(m_outside), m_before);
            EXPECT_TRUE(fs::exists(m_project + "/data/" + kGood + "/property.nlproj"));
        }
    }
}

TEST_F(ProjectSafetyTest, UpgradeTouchesOnlyRealFoldersInsideData)
{
    fs::create_symlink(m_outside, m_project + "/data/link");
    fs::create_directories(m_project + "/data/" + kGood + "/cache");
    writeText(m_outside + "/property.nlproj",
              storetest::minimalScanProperty("\"version\": \"1.0\", \"rotate_state\": false"));
    m_before = snapshot(m_outside);
    writeRoot("1.0", node(kGood, 2));
    std::shared_ptr<nl::NaloProject> project;
    EXPECT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    EXPECT_EQ(snapshot(m_outside), m_before);
    nl::NaloProjectData root;
    ASSERT_EQ(nl::ProjectFiles::readRootFile(rootFile(), root), R::Ok);
    EXPECT_EQ(root.version, "2.0");
}

TEST_F(ProjectSafetyTest, PlantedTemporaryLinksAreReplacedNotFollowed)
{
    const std::string folder = m_project + "/data/" + kGood;
    fs::create_symlink(m_outside + "/victim.txt", folder + "/property.nlproj.tmp");
    fs::create_symlink(m_outside + "/victim.txt", folder + "/frameFlag.json.tmp");
    fs::create_symlink(m_outside + "/victim.txt", rootFile() + ".tmp");
    writeRoot("2.0", node(kGood, 2));
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::open(rootFile(), project), R::Ok);
    auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(project->children().front());
    ASSERT_TRUE(scan);
    scan->setModified(true);
    EXPECT_EQ(project->save(), R::Ok);
    EXPECT_EQ(snapshot(m_outside), m_before);
    EXPECT_FALSE(fs::is_symlink(folder + "/property.nlproj"));
}

TEST_F(ProjectSafetyTest, ProjectNamesThatAreNoFileNameAreRefused)
{
    const std::string folder = m_dir.fileStd("new");
    fs::create_directories(folder);
    for (const std::string name : {"../evil", "a/b", "/tmp/x", "a\\b", "tab\there", "../"}) {
        std::shared_ptr<nl::NaloProject> project;
        EXPECT_EQ(nl::NaloProject::create(folder, name, project), R::FileOpenFailed) << name;
        EXPECT_FALSE(project);
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(m_dir.fileStd("evil.nalo")));
}

} // namespace
