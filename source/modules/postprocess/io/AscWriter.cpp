#include "AscWriter.h"

#include "FileWriteBuffer.h"
#include "PointCloud.h"

namespace nl {
namespace modelio {

bool AscWriter::writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path, std::string* error)
{
    const auto* concrete = dynamic_cast<const DIZ::PointCloud*>(&cloud);
    if (concrete != nullptr && !concrete->CheckConsistency()) {
        if (error != nullptr) {
            *error = "inconsistent point cloud: attribute lists do not match the points";
        }
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpen()) {
        if (error != nullptr) {
            *error = out.error();
        }
        return false;
    }
    const int count = cloud.GetPointCount();
    const bool withNormal = cloud.HasNormal();
    for (int i = 0; i < count && !out.failed(); ++i) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        out.number(static_cast<float>(p.x));
        out.put(' ');
        out.number(static_cast<float>(p.y));
        out.put(' ');
        out.number(static_cast<float>(p.z));
        if (withNormal) {
            const DIZ::Vector3 n = cloud.GetPointNormal(i);
            out.put(' ');
            out.number(static_cast<float>(n.x));
            out.put(' ');
            out.number(static_cast<float>(n.y));
            out.put(' ');
            out.number(static_cast<float>(n.z));
        }
        out.put('\n');
    }
    const bool ok = out.close();
    if (!ok && error != nullptr) {
        *error = out.error();
    }
    return ok;
}

} // namespace modelio
} // namespace nl
