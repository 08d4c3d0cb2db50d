/*
 * Keeps m_mesh non-null from construction on, so that the bounding-box queries can use it
 * unchecked; without a box both give zeros.
 */
#include "Scene.h"

namespace sim {

Scene::Scene() : m_mesh(std::make_shared<DIZ::TriMesh>()) {}

Scene::Scene(std::shared_ptr<const DIZ::TriMesh> mesh) : Scene()
{
    setMesh(std::move(mesh));
}

void Scene::setMesh(std::shared_ptr<const DIZ::TriMesh> mesh)
{
    m_mesh = mesh ? std::move(mesh) : std::make_shared<DIZ::TriMesh>();
}

DIZ::Vector3 Scene::centre() const
{
    DIZ::Vector3 lo, hi;
    if (!m_mesh->GetBoundingBox(lo, hi)) {
        return {};
    }
    return (lo + hi) * 0.5;
}

double Scene::radius() const
{
    DIZ::Vector3 lo, hi;
    if (!m_mesh->GetBoundingBox(lo, hi)) {
        return 0.0;
    }
    // Half the box's diagonal: sides 6, 8 and 0 give 5.
    return (hi - lo).Length() * 0.5;
}

} // namespace sim
