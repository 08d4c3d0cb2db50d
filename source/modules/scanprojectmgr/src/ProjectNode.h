#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>

namespace nl {

// A node of a project tree: the root project, a group node (type 1), or a
// scan or model sub-project. Nodes are shared objects compared by pointer.
// A node holds no parent pointer, takes no lock and touches no file; a tree
// is used by one thread at a time.
//
// Node types: 0 root project, 1 group node, 2, 4 and 5 scan sub-projects,
// 3 model sub-project.
class ProjectNode
{
public:
    // Type 1, no children, not modified.
    ProjectNode(std::string guid, std::string name);
    virtual ~ProjectNode();

    ProjectNode(const ProjectNode&) = delete;
    ProjectNode& operator=(const ProjectNode&) = delete;

    virtual std::string guid() const;
    virtual std::string name() const;
    // Sets the name and the modified flag (also when the name is unchanged).
    virtual void setName(const std::string& name);
    virtual int type() const;
    // A copy of the child list.
    virtual std::list<std::shared_ptr<ProjectNode>> children() const;
    // 0x3070011 when this node is a sub-project, 0x3070010 when child is a
    // root project (or null); else appends it, marks modified when asked, 0.
    virtual int addChild(std::shared_ptr<ProjectNode> child, bool markModified);
    // Removes the direct child that is the same object: 0 and modified, or
    // 0x3070012. Only the root project deletes files (deleteFiles).
    virtual int removeChild(std::shared_ptr<ProjectNode> child, bool deleteFiles);
    // The node's own flag or any descendant's.
    virtual bool isModified() const;
    // The node's own flag only.
    virtual void setModified(bool modified);
    // Property access by identifier, values as text. Here: 0, nothing done.
    virtual int getProperty(int id, std::string& value);
    virtual int setProperty(int id, const std::string& value);

protected:
    void setNodeType(int type) { m_type = type; }
    // The identity as read from a file; the modified flag is not touched.
    void setIdentity(std::string guid, std::string name)
    {
        m_guid = std::move(guid);
        m_name = std::move(name);
    }
    bool ownModified() const { return m_modified; }
    // Children for the derived classes' own walks and removals.
    std::list<std::shared_ptr<ProjectNode>>& childList() { return m_children; }
    const std::list<std::shared_ptr<ProjectNode>>& childList() const { return m_children; }

private:
    int m_type = 1;
    std::string m_guid;
    std::string m_name;
    std::list<std::shared_ptr<ProjectNode>> m_children;
    bool m_modified = false;
};

} // namespace nl
