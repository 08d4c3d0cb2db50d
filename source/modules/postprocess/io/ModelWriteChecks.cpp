/*
 * Asks a model through CheckConsistency() whether its lists agree before a writer relies on them,
 * and turns a refusal into an error text for the caller.
 */
#include "ModelWriteChecks.h"

#include "PointCloud.h"
#include "TriMesh.h"

namespace nl {
namespace modelio {

bool checkCloudForWrite(const DIZ::IPointCloud& cloud, std::string* error)
{
    // The check belongs to the concrete PointCloud; for another IPointCloud the cast gives null
    // and the cloud is accepted as it is.
    const auto* concrete = dynamic_cast<const DIZ::PointCloud*>(&cloud);
    if (concrete != nullptr && !concrete->CheckConsistency()) {
        if (error != nullptr) {
            *error = "inconsistent point cloud: attribute lists do not match the points";
        }
        return false;
    }
    return true;
}

bool checkMeshForWrite(const DIZ::TriMesh& mesh, std::string* error)
{
    if (!mesh.CheckConsistency()) {
        if (error != nullptr) {
            *error = "inconsistent mesh: attribute lists or triangle ids do not match the vertices";
        }
        return false;
    }
    return true;
}

} // namespace modelio
} // namespace nl
