/*
 * Answers questions about a scan document from its engine scan and project node: unsaved changes,
 * job time estimates, the meshing level range and the state of the frames. Methods that need
 * m_scan return zero, clear their result or leave it alone when there is none. The frame methods
 * read the rows of getFrameListInfos, where a row's position serves as the frame index and a zero
 * flag marks a row to skip.
 */
#include "ScanDocument.h"

#include "LogRecord.h"
#include "NaloScanGlobal.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "UtilModel.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include "PointCloud.h"

#include <QString>
#include <QUndoStack>

#include <map>

void ScanDocument::releaseEngine()
{
    if (m_scan) {
        m_scan->releaseEngine();
    }
}

bool ScanDocument::isModified()
{
    const bool stacksClean = m_pointCloudUndoStack->isClean() && m_meshUndoStack->isClean() &&
                             m_frameUndoStack->isClean();
    const bool nodeModified = m_scanSubProject && m_scanSubProject->isModified();
    return !stacksClean || nodeModified;
}

float ScanDocument::estimateFuseTime(double pointPitch, int fuseType)
{
    return m_scan ? m_scan->estimateFuseTime(pointPitch, fuseType) : 0.0f;
}

float ScanDocument::estimateMeshTime(float quality, int count)
{
    return m_scan ? m_scan->estimateMeshTime(quality, count) : 0.0f;
}

// meshSize only decides whether there is anything to estimate. The estimate itself uses
// textureJobSize, the same size texture() hands to the engine.
float ScanDocument::estimateTextureTime(int meshSize)
{
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!m_scan || !mesh || meshSize <= 0) {
        return 0.0f;
    }
    return m_scan->estimateTextureTime(textureJobSize(mesh));
}

int ScanDocument::textureJobSize(const std::shared_ptr<DIZ::TriMesh>& mesh) const
{
    std::string serial;
    if (m_scanSubProject) {
        m_scanSubProject->getProperty(nl::PropertyId::ScannerSn, serial);
    }
    // Model index 20 gets a fixed size without asking the engine, so this answer does not depend
    // on m_scan.
    if (util::modelIndexFromSerial(serial) == 20) {
        return 8192;
    }
    return m_scan ? m_scan->getRecommendedTextureSize(mesh) : 0;
}

void ScanDocument::meshingLevel(double& level, double& maxLevel)
{
    maxLevel = meshingLevelLimit();
    // Must run before the level is read: fusePointCloud sets the stored level to -1.0 when it
    // starts.
    calcMeshingLevel();
    level = m_holeInfo.meshingLevel;
}

// Later checks override earlier ones: scan object 5 raises 6.0 to 7.0, and a serial of more than
// 16 characters with device type 0x200000 gives 8.0 whatever the object.
double ScanDocument::meshingLevelLimit()
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    if (!node) {
        return 6.0;
    }
    double limit = 6.0;
    int object = 0;
    if (intProperty(node, nl::PropertyId::ScanObject, object) && (object == 3 || object == 5 || object == 6)) {
        limit = 7.0;
    }
    std::string serial;
    if (node->getProperty(nl::PropertyId::ScannerSn, serial) == 0 && serial.size() > 16 &&
        NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial)) == 0x200000) {
        limit = 8.0;
    }
    return limit;
}

void ScanDocument::clearFrameData(bool clearCache)
{
    NL_INFO << "[frame] scanDocument clearFrameData start";
    m_playbackCloud.reset();
    // A running playback's voxel set goes with its cloud: left current, the
    // next rebuild of the frames cloud would add every frame to it instead
    // of to the origin set.
    if (m_scan && m_scan->getVoxelKind() == 3) {
        m_scan->releaseFrameVoxels();
    }
    if (clearCache) {
        m_frameCache.clear();
    }
    m_frameUndoStack->clear();
    m_frameEditMode = 0;
}

void ScanDocument::frameListInfos(std::vector<nl::FrameListInfo>& out)
{
    if (m_scan) {
        // The facade appends: rows left in out would shift the frame indices.
        out.clear();
        m_scan->getFrameListInfos(out, false);
    }
}

int ScanDocument::validFrameCount()
{
    if (!m_scan) {
        return 0;
    }
    std::vector<nl::FrameListInfo> rows;
    m_scan->getFrameListInfos(rows, false);
    int count = 0;
    for (const nl::FrameListInfo& row : rows) {
        // Only rows with a non-zero flag count; save() relies on this number to tell whether
        // frames alone make saving worthwhile.
        count += row.flag != 0 ? 1 : 0;
    }
    return count;
}

// Walks rows and registered frames together, relying on the map's ascending keys. With row flags
// 1, 0, 1 and keys 0, 1, 2, entries 0 and 2 are stored, and key 1 is passed over once row reaches
// 2. Selection starts again as false.
void ScanDocument::rebuildDisplayStateHash()
{
    if (!m_scan) {
        m_displayStateHash.clear();
        return;
    }
    std::vector<nl::FrameListInfo> rows;
    m_scan->getFrameListInfos(rows, false);
    m_displayStateHash.clear();
    const std::map<int, nl::FrameListInfo> registered = m_scan->getValidFrames();

    auto key = registered.begin();
    int row = 0;
    while (row < static_cast<int>(rows.size()) && key != registered.end()) {
        if (rows[static_cast<std::size_t>(row)].flag == 0 || key->first > row) {
            ++row;
            continue;
        }
        if (key->first < row) {
            ++key;
            continue;
        }
        DIZ::Matrix4x4 pose;
        // A frame whose pose cannot be read gets no entry.
        if (m_scan->getFramePose(key->second, pose)) {
            FrameDisplayState state;
            state.frameId = key->second.frameId;
            state.fusionId = key->second.fusionId;
            state.selected = false;
            state.pose = pose;
            m_displayStateHash.insert(key->first, state);
        }
        ++key;
    }
}

// The caller shares ownership, so a pointer it keeps still holds the earlier cloud after
// applyOriginEdit installs another.
std::shared_ptr<DIZ::PointCloud> ScanDocument::framesCloud() const
{
    return m_framesCloud;
}
