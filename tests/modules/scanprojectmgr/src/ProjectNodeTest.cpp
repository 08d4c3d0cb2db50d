/*
 * Checks the rules of the in-memory project tree: which nodes may hold which, how the modified
 * flag is seen from above, and how children are removed. The trees are built by hand with
 * addChild, without any files, and the flag passed along says whether the change itself marks the
 * tree as modified. Later steps in a test build on the flags and children left by earlier ones, so
 * their order matters.
 */
#include "ModelSubProjectImpl.h"
#include "NaloProjectImpl.h"
#include "ProjectNode.h"
#include "ProjectResult.h"
#include "ScanSubProjectImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nl::ProjectNode;
namespace R = nl::ProjectResult;

TEST(ProjectNodeTest, SubProjectsRefuseChildrenAndRootsAreNoChildren)
{
    auto group = std::make_shared<ProjectNode>("g", "group");
    auto root = std::make_shared<nl::NaloProjectImpl>("r", "root");
    const std::shared_ptr<ProjectNode> subProjects[] = {std::make_shared<nl::ScanSubProjectImpl>("s", "scan"),
                                                        std::make_shared<nl::ModelSubProjectImpl>("m", "model")};
    for (const auto& sub : subProjects) {
        // The call asks for the modified mark, yet a refused child must leave both the list and
        // the flag untouched.
        EXPECT_EQ(sub->addChild(std::make_shared<ProjectNode>("c", "c"), true), R::ChildOfSubProject);
        EXPECT_TRUE(sub->children().empty());
        EXPECT_FALSE(sub->isModified());
        EXPECT_EQ(group->addChild(sub, false), R::Ok);
    }
    EXPECT_EQ(group->addChild(root, true), R::RootAsChild);
    EXPECT_EQ(root->addChild(std::make_shared<nl::NaloProjectImpl>(), true), R::RootAsChild);
    EXPECT_EQ(root->addChild(group, false), R::Ok);
    // Only the two sub-projects are counted; the refused root left no entry behind.
    EXPECT_EQ(group->children().size(), 2u);
    EXPECT_EQ(root->type(), 0);
    EXPECT_EQ(group->type(), 1);
}

// isModified also looks at the nodes below, while setModified changes only the node it is called
// on. Clearing a whole tree therefore means clearing each marked node.
TEST(ProjectNodeTest, ModifiedFlagFollowsTheTree)
{
    auto root = std::make_shared<ProjectNode>("r", "root");
    auto group = std::make_shared<ProjectNode>("g", "group");
    auto scan = std::make_shared<nl::ScanSubProjectImpl>("s", "scan");
    EXPECT_EQ(root->addChild(group, false), R::Ok);
    EXPECT_FALSE(root->isModified());
    EXPECT_EQ(group->addChild(scan, false), R::Ok);
    EXPECT_FALSE(root->isModified());

    scan->setName(scan->name()); // the same name still marks
    EXPECT_TRUE(root->isModified());
    root->setModified(false);
    EXPECT_TRUE(root->isModified()); // only the root's own flag was cleared
    scan->setModified(false);
    // With the scan's own flag gone too, no node in the tree is marked any more.
    EXPECT_FALSE(root->isModified());

    EXPECT_EQ(root->addChild(std::make_shared<ProjectNode>("x", "x"), true), R::Ok);
    EXPECT_TRUE(root->isModified());
}

TEST(ProjectNodeTest, RemoveChildMatchesTheObjectAmongDirectChildren)
{
    auto root = std::make_shared<nl::NaloProjectImpl>("r", "root");
    auto group = std::make_shared<ProjectNode>("g", "group");
    auto grandchild = std::make_shared<ProjectNode>("c", "child");
    ASSERT_EQ(root->addChild(group, false), R::Ok);
    ASSERT_EQ(group->addChild(grandchild, false), R::Ok);

    // The search does not descend: the grandchild has to be removed through the group that holds
    // it.
    EXPECT_EQ(root->removeChild(grandchild, false), R::ChildNotFound);
    // Equal GUID and name are not enough, since it is the object itself that is compared.
    EXPECT_EQ(root->removeChild(std::make_shared<ProjectNode>("g", "group"), false), R::ChildNotFound);
    EXPECT_FALSE(root->isModified());

    EXPECT_EQ(group->removeChild(grandchild, true), R::Ok);
    EXPECT_TRUE(group->isModified());
    EXPECT_EQ(root->removeChild(group, false), R::Ok);
    EXPECT_TRUE(root->children().empty());
    // The removed node lives on for its other holders.
    EXPECT_EQ(group->name(), "group");
}

TEST(ProjectNodeTest, ChildrenIsACopyAndBasePropertiesDoNothing)
{
    ProjectNode node("g", "group");
    ASSERT_EQ(node.addChild(std::make_shared<ProjectNode>("a", "a"), false), R::Ok);
    auto copy = node.children();
    copy.clear();
    EXPECT_EQ(node.children().size(), 1u);

    std::string value = "kept";
    // The base class answers Ok without touching the value, so the result code does not tell a
    // caller whether the property exists.
    EXPECT_EQ(node.getProperty(0x10000002, value), R::Ok);
    EXPECT_EQ(value, "kept");
    // Setting also reports Ok, but nothing is stored and the node is not marked.
    EXPECT_EQ(node.setProperty(0x10000002, "x"), R::Ok);
    EXPECT_FALSE(node.isModified());
}

} // namespace
