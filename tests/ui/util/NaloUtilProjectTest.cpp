// Tests on a project's children.

#include "NaloUtil.h"

#include "NaloProject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class NaloUtilProjectTest : public ::testing::Test
{
protected:
    // create() reports success as 0 and fills m_project. A failed ASSERT in SetUp makes the test
    // body be skipped, so no test runs with a null project.
    void SetUp() override { ASSERT_EQ(nl::NaloProject::create(m_dir.pathStd(), "Demo", m_project), 0); }

    // Declared before the project and so destroyed after it; the fixture lets go of the project
    // before its folder is removed.
    nltest::TempDir m_dir;
    std::shared_ptr<nl::NaloProject> m_project;
};

TEST_F(NaloUtilProjectTest, EmptyMeansNoProjectOrNoChildNode)
{
    EXPECT_TRUE(NaloUtil::isProjectEmpty(nullptr));
    EXPECT_TRUE(NaloUtil::isProjectEmpty(m_project));
    std::shared_ptr<nl::ProjectNode> group;
    // A null parent puts the node directly under the project. One group without content is enough
    // to make the project count as not empty.
    ASSERT_EQ(m_project->addNode("group", nullptr, group), 0);
    EXPECT_FALSE(NaloUtil::isProjectEmpty(m_project));
}

TEST_F(NaloUtilProjectTest, NamesOfDirectChildrenMatchExactly)
{
    std::shared_ptr<nl::ProjectNode> group;
    ASSERT_EQ(m_project->addNode(u8"扫描 1", nullptr, group), 0);
    std::shared_ptr<nl::ProjectNode> inner;
    ASSERT_EQ(m_project->addNode("inner", group, inner), 0);

    // Only the full name matches: a trailing space or a mere beginning of the name does not.
    EXPECT_TRUE(NaloUtil::projectHasSubProjectNamed(m_project, QString::fromUtf8(u8"扫描 1")));
    EXPECT_FALSE(NaloUtil::projectHasSubProjectNamed(m_project, QString::fromUtf8(u8"扫描 1 ")));
    EXPECT_FALSE(NaloUtil::projectHasSubProjectNamed(m_project, QString::fromUtf8(u8"扫描")));
    EXPECT_FALSE(NaloUtil::projectHasSubProjectNamed(m_project, "inner")); // a grandchild
    EXPECT_FALSE(NaloUtil::projectHasSubProjectNamed(nullptr, "inner"));
}

} // namespace
