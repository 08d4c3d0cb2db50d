/*
 * Stateless helpers for starting, running and finishing a scan: sampling steps, display codes,
 * marker file names, engine parameters, cache removal and property lookup. The functions work from
 * their arguments alone and keep nothing between calls, so they can be called in any order.
 * Missing input such as a null pointer or an absent property becomes a neutral result (0, false,
 * null) instead of an error.
 */
#include "ScanStateSteps.h"

#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"

#include "CameraManager.h"
#include "PointCloud.h"
#include "UtilConfine.h"

#include "MarkPool.h"
#include "MarkerRecords.h"
#include "ProjectNode.h"

#include <QFile>
#include <QFileInfo>

namespace scanstate {

// Keeps the pass at no more than 1100 visited points: 10999 points at step 10 give 1100 visits,
// 11000 at step 11 give 1000.
int sumCloudStep(std::size_t points)
{
    if (points <= 1000) {
        return 1;
    }
    if (points <= 10999) {
        return 10;
    }
    return static_cast<int>(points / 1000);
}

int frameCloudStep(std::size_t points)
{
    return points <= 1000 ? 1 : 10;
}

std::size_t pointCount(const std::shared_ptr<DIZ::PointCloud>& cloud)
{
    return cloud ? static_cast<std::size_t>(cloud->GetPointCount()) : 0;
}

std::vector<std::vector<float>> boxCorners(const std::vector<DIZ::Vector3>& points)
{
    std::vector<std::vector<float>> corners;
    corners.reserve(points.size());
    for (const DIZ::Vector3& p : points) {
        corners.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    return corners;
}

bool sensorRotated(CameraManager* camera)
{
    if (!camera) {
        return false;
    }
    const std::map<int, std::string> properties = camera->getScannerProperties();
    const auto it = properties.find(2);
    if (it == properties.end()) {
        return false;
    }
    bool ok = false;
    // Text that is not a number counts as not turned, which is why ok is tested along with the
    // value.
    const float value = NaloUtil::toFloat(it->second, &ok);
    return ok && value != -1.0f;
}

int registrationColor(int code, bool shotMode)
{
    switch (code) {
    case 1: // dropped
    case 2: // queue full
    case 5: // unsteady
        // Only these three codes depend on the mode; 6 to 11 give 3 in both, and an unlisted code
        // such as 0 or 4 gives 1.
        return shotMode ? 3 : 2;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        return 3;
    default:
        return 1;
    }
}

int homeDistance(int modelIndex)
{
    switch (modelIndex) {
    case 0:
    case 1:
    case 15:
    case 16:
    case 22:
        return 800;
    case 2:
        return 350;
    case 3:
        return 400;
    case 14:
        return 1600;
    case 19:
        return 1800;
    default:
        return -1;
    }
}

std::string markerFileName(int scanMode, int registMode, bool continued, bool fuseFileExists)
{
    if (scanMode != 1 && scanMode != 2) {
        return {};
    }
    // A new scan passes on !continued whatever fuseFileExists says; a continued one without the
    // file falls through to the framework name.
    if (registMode == 1 && (!continued || fuseFileExists)) {
        return kFuseMarkerFile;
    }
    return kFrameworkMarkerFile;
}

void drawSumMarks(ScanRenderRes& renderRes, const nl::MarkerFramework& markers)
{
    renderRes.drawMarksSumMark(markRecordOf(markers));
}

std::map<std::string, std::string> readyScanParams(const QMap<QString, QString>& params,
                                                   const std::string& dataFolder, const std::string& name,
                                                   const std::string& serial, bool paramIndex)
{
    std::map<std::string, std::string> map;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        map.emplace(it.key().toStdString(), it.value().toStdString());
    }
    // Assignment overwrites an entry of the same key copied above, while the emplace for
    // param_index keeps an existing one; the two are not interchangeable.
    map["project_path"] = dataFolder;
    map["project_name"] = name;
    map["scanner_name"] = serial;
    if (paramIndex) {
        map.emplace("param_index", "1");
    }
    return map;
}

bool removeScanCache(const std::string& folder)
{
    // An empty folder would turn the joined paths into "/cache" and "/raw_preview.ply" at the file
    // system root.
    if (folder.empty()) {
        return false;
    }
    bool removed = true;
    const std::string cache = folder + kCacheFolder;
    if (QFileInfo::exists(QString::fromStdString(cache))) {
        removed = util::isPathInside(folder, cache) && NaloUtil::removeDirectory(QString::fromStdString(cache));
    }
    const std::string preview = folder + kRawPreviewFile;
    if (QFileInfo::exists(QString::fromStdString(preview))) {
        // The earlier result is tested last, so the preview is still deleted when the cache could
        // not be, and the function still returns false.
        removed = util::isPathInside(folder, preview) && QFile::remove(QString::fromStdString(preview)) && removed;
    }
    return removed;
}

NaloProjectManager* ownerOf(const ScanManager* manager, const std::shared_ptr<nl::ProjectNode>& node)
{
    if (!manager) {
        return nullptr;
    }
    if (node) {
        // The working manager is asked first and wins if both lists contain the node.
        for (NaloProjectManager* candidate :
             {manager->workProjectManager(), manager->globalMarkerProjectManager()}) {
            if (candidate && candidate->nodeList().contains(node)) {
                return candidate;
            }
        }
    }
    return manager->currentProjectManager();
}

int intProperty(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    if (!node) {
        return 0;
    }
    std::string text;
    // Any return value other than 0 counts as a missing property.
    if (node->getProperty(id, text) != 0) {
        return 0;
    }
    return NaloUtil::toInt(text);
}

} // namespace scanstate
