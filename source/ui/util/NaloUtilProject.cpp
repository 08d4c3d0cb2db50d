// Tests on a project's children.

#include "NaloUtil.h"

#include "NaloProject.h"

// A null project counts as empty, so callers need no test of their own.
bool NaloUtil::isProjectEmpty(const std::shared_ptr<nl::NaloProject>& project)
{
    return !project || project->children().empty();
}

// Looks at direct children only and compares UTF-8 bytes, so case matters; null children are
// skipped.
bool NaloUtil::projectHasSubProjectNamed(const std::shared_ptr<nl::NaloProject>& project, const QString& name)
{
    if (!project) {
        return false;
    }
    const std::string wanted = name.toUtf8().toStdString();
    for (const std::shared_ptr<nl::ProjectNode>& child : project->children()) {
        if (child && child->name() == wanted) {
            return true;
        }
    }
    return false;
}
