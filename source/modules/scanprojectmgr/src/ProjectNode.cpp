/*
 * Implements the common part of a project tree: identity, an ordered list of shared children and a
 * modified flag. Changes mark only the node they are made on, and isModified finds them from above
 * by walking down the children. The property functions are empty defaults for derived classes to
 * override.
 */
#include "ProjectNode.h"

#include "ProjectResult.h"

#include <utility>

namespace nl {

namespace {

bool isSubProjectType(int type)
{
    return type >= 2 && type <= 5;
}

} // namespace

ProjectNode::ProjectNode(std::string guid, std::string name) : m_guid(std::move(guid)), m_name(std::move(name))
{
}

ProjectNode::~ProjectNode() = default;

std::string ProjectNode::guid() const
{
    return m_guid;
}

std::string ProjectNode::name() const
{
    return m_name;
}

void ProjectNode::setName(const std::string& name)
{
    m_name = name;
    m_modified = true;
}

int ProjectNode::type() const
{
    return m_type;
}

std::list<std::shared_ptr<ProjectNode>> ProjectNode::children() const
{
    return m_children;
}

// The parent's type is tested first, so a sub-project refuses even a null child with
// ChildOfSubProject. Callers must keep the tree free of cycles, because isModified recurses
// through it.
int ProjectNode::addChild(std::shared_ptr<ProjectNode> child, bool markModified)
{
    if (isSubProjectType(m_type)) {
        return ProjectResult::ChildOfSubProject;
    }
    if (!child || child->type() == 0) {
        return ProjectResult::RootAsChild;
    }
    m_children.push_back(std::move(child));
    if (markModified) {
        m_modified = true;
    }
    return ProjectResult::Ok;
}

int ProjectNode::removeChild(std::shared_ptr<ProjectNode> child, bool /*deleteFiles*/)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        // Compares pointers among direct children only; an equal guid does not match, and deeper
        // nodes are not searched.
        if (*it == child) {
            m_children.erase(it);
            m_modified = true;
            return ProjectResult::Ok;
        }
    }
    return ProjectResult::ChildNotFound;
}

bool ProjectNode::isModified() const
{
    if (m_modified) {
        return true;
    }
    for (const auto& child : m_children) {
        if (child->isModified()) {
            return true;
        }
    }
    return false;
}

void ProjectNode::setModified(bool modified)
{
    // Clearing the flag does not reach the children: after setModified(false), isModified still
    // returns true while a descendant is marked.
    m_modified = modified;
}

int ProjectNode::getProperty(int /*id*/, std::string& /*value*/)
{
    // Ok with value untouched, so the code alone does not show that a property was answered.
    return ProjectResult::Ok;
}

int ProjectNode::setProperty(int /*id*/, const std::string& /*value*/)
{
    return ProjectResult::Ok;
}

} // namespace nl
