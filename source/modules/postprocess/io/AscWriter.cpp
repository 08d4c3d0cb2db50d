/*
 * Writes a cloud as text point by point through a FileWriteBuffer, after a consistency check that
 * runs before the target is opened. The loop only watches for a failed write so it can stop early;
 * finish() then flushes, replaces the target and hands out the first error.
 */
#include "AscWriter.h"

#include "FileWriteBuffer.h"
#include "ModelWriteChecks.h"
#include "PointCloud.h"

namespace nl {
namespace modelio {

bool AscWriter::writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path, std::string* error)
{
    if (!checkCloudForWrite(cloud, error)) {
        return false;
    }
    FileWriteBuffer out(path);
    if (!out.isOpenOr(error)) {
        return false;
    }
    const int count = cloud.GetPointCount();
    const bool withNormal = cloud.HasNormal();
    for (int i = 0; i < count && !out.failed(); ++i) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        // As a float, the value nearest 0.1 prints as 0.1; as a double it would print as
        // 0.10000000149011612.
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
    return out.finish(error);
}

} // namespace modelio
} // namespace nl
