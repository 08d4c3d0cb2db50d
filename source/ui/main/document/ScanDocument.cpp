/*
 * Loads one scan sub-project through the document's own scan facade, keeps its results in step
 * with the project node's properties, and answers questions about frames and fusion pitch. load()
 * must succeed first: it sets m_scanSubProject and m_recommendedPointPitch, which the mode,
 * texture and pitch queries read. New geometry is stored first, then its counts, file names and
 * step go to the node, then a signal tells the views. The frames cloud takes another path: it is
 * merged from the scan's single frames in the origin voxel set, not taken from the loaded results.
 */
#include "ScanDocument.h"

#include "AlgoParameters.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "UtilModel.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

// The undo stack has no Qt parent, so the destructor has to delete it. The facade may come back
// null; load() then refuses, and the other methods here test m_scan before they call it.
ScanDocument::ScanDocument() : m_frameUndoStack(new QUndoStack())
{
    setDocumentType(0);
    m_scan = nl::createScan();
    if (m_scan && NaloScanConfig::getAlgorithmLogSwitch()) {
        m_scan->setLogOpen(true);
    }
}

ScanDocument::~ScanDocument()
{
    // Deleting the stack deletes its commands too. It happens in the destructor body, before any
    // member is destroyed, so the commands go while m_scan and the clouds still exist.
    delete m_frameUndoStack;
    m_frameUndoStack = nullptr;
    qDebug() << "~ScanDocument end";
}

bool ScanDocument::load(std::shared_ptr<nl::ProjectNode> node)
{
    // Nothing is kept unless the facade took the sub-project: a failed load
    // leaves the document as empty as it was made.
    std::shared_ptr<nl::ScanSubProject> sub = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    // A node of another type makes the cast give null, so it is turned down here just like a
    // missing facade.
    if (!sub || !m_scan) {
        return false;
    }

    NL_INFO << "[scan document] model loading begin";
    QElapsedTimer timer;
    timer.start();

    const std::string path = sub->directory();
    int step = sub->scanStep();

    // The shared parameter map lacks these three keys, which only loading adds. "project_path"
    // repeats the folder already present as "param_path".
    std::map<std::string, std::string> params = scanParamMap(sub);
    params["project_path"] = path;
    params["model_path"] = propertyText(sub, nl::PropertyId::ModelPath);
    params["scan_pattern"] = propertyText(sub, nl::PropertyId::ScanPattern);

    const int result = m_scan->loadSubProject(path, params, false);
    if (result != 0) {
        NL_ERROR << "load scan project error, loadSubProject result: " << result;
        return false;
    }

    setNode(node);
    // Has to come before the scanMode() call below, which reads this member and would give 0
    // without it.
    m_scanSubProject = sub;

    int source = 0;
    intProperty(sub, nl::PropertyId::SourceType, source);
    if (source == 6 || source == 7) {
        m_scan->getMarkerFramework(m_markerList);
        // With step 0 none of the step branches below run, so sources 6 and 7 load markers but no
        // cloud or mesh, whatever step is stored. Scan mode 2 loads the markers as well but keeps
        // its step.
        step = 0;
    } else if (scanMode() == 2) {
        m_scan->getMarkerFramework(m_markerList);
    }

    // Results add up with the step: 1 brings the preview cloud, 2 adds the fused cloud, 3 the
    // mesh, 4 the mesh and its textured form. A result that comes back null is logged and the load
    // still succeeds, so callers must be ready for missing data after a true return.
    if (step >= 1 && step <= 4) {
        m_previewCacheCloud = m_scan->getPreviewCachePointCloud();
        if (!m_previewCacheCloud) {
            NL_ERROR << "load scan project error, getPreviewCachePointCloud return null. step: " << step;
        }
    }
    if (step >= 2 && step <= 4) {
        std::shared_ptr<DIZ::PointCloud> cloud = m_scan->getFinalPointCloud();
        if (!cloud) {
            NL_ERROR << "load scan project error, getFinalPointCloud return null. step: " << step;
        }
        storePointCloud(cloud);
    }
    if (step == 3) {
        std::shared_ptr<DIZ::TriMesh> mesh = m_scan->getFinalMesh();
        if (!mesh) {
            NL_ERROR << "load scan project error, getFinalMesh return null. step: " << step;
        }
        storeTriMesh(mesh);
    } else if (step == 4) {
        // At step 4 the facade's final mesh is the textured one, so the plain mesh comes from
        // getColorMesh() instead. At step 3 the final mesh is itself the plain mesh.
        std::shared_ptr<DIZ::TriMesh> mesh = m_scan->getColorMesh();
        if (!mesh) {
            NL_ERROR << "load scan project error, getFinalMesh return null. step: " << step;
        }
        storeTriMesh(mesh);
        std::shared_ptr<DIZ::TriMesh> textured = m_scan->getFinalMesh();
        if (!textured) {
            NL_ERROR << "load scan project error, get texture Mesh return null. step: " << step;
        }
        std::string texturePath = sub->textureImagePath();
        if (texturePath.empty()) {
            NL_ERROR << "load scan project error, getTexturePicturePath return empty. step: " << step;
            texturedMesh(texturePath); // keeps the path the document has
        }
        storeTextureMesh(textured, texturePath);
    }

    // A failure here does not fail the load. The value is the fallback pointPitchLimits() uses
    // when the node has no recommended pitch of its own.
    const int code = m_scan->getRecommendPointPitch(m_recommendedPointPitch);
    if (code != 0) {
        NL_ERROR << "get recommended point pitch failed. result: " << code;
    }

    emit signalLoadFinished();
    NL_INFO << "[scan document] model loading time: " << timer.elapsed();
    rebuildDisplayStateHash();
    return true;
}

bool ScanDocument::canTexture()
{
    if (!m_scanSubProject) {
        return false;
    }
    // Texturing needs colour data and a mesh, hence a recorded step of 3 or 4.
    return isColorModel() && m_scanSubProject->scanStep() > 2;
}

void ScanDocument::abortRegistration()
{
    if (m_scan) {
        m_scan->abortGlobalRegistrate();
    }
}

void ScanDocument::abortTexture()
{
    if (m_scan) {
        m_scan->abortTexture();
    }
}

double ScanDocument::minFusePointPitch(int)
{
    // The same floor for every fusion choice; the limits that depend on the device come from
    // smallestFusePitch() and pointPitchLimits().
    return 0.01;
}

void ScanDocument::setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    setTriMeshWithStep(std::move(mesh), 3, std::string());
}

void ScanDocument::setPointCloudWithStep(std::shared_ptr<DIZ::PointCloud> cloud, int step)
{
    // Storing comes first because updateStepProperties() reads the counts back from the document's
    // current data, not from an argument.
    storePointCloud(std::move(cloud));
    updateStepProperties(step);
    emit signalDataChanged(ModelData::PointCloud);
}

void ScanDocument::setTriMeshWithStep(std::shared_ptr<DIZ::TriMesh> mesh, int step, std::string)
{
    storeTriMesh(std::move(mesh));
    updateStepProperties(step);
    emit signalDataChanged(ModelData::TriMesh);
    // Locked only after the signal, so directly connected slots do not run with this non-recursive
    // mutex held. The flag marks the hole data of the previous mesh as stale.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_holeInfo.holesDirty = true;
}

// Writes the counts and file names of whatever data the document holds now, then raises the
// recorded step. Step -1 refreshes the former and leaves the step alone. Nodes of a type other
// than 2 are not touched.
void ScanDocument::updateStepProperties(int step)
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    if (!node || node->type() != 2) {
        return;
    }
    if (const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud()) {
        node->setProperty(nl::PropertyId::PointCount, std::to_string(cloud->GetPointCount()));
        node->setProperty(nl::PropertyId::FuseFile, "fuse.ply");
    }
    if (const std::shared_ptr<DIZ::TriMesh> mesh = triMesh()) {
        node->setProperty(nl::PropertyId::FaceCount, std::to_string(mesh->GetTriangleCount()));
        node->setProperty(nl::PropertyId::VertexCount, std::to_string(mesh->GetVertexCount()));
        node->setProperty(nl::PropertyId::MeshFile,
                          isColorModel() ? "fuse_mesh_rgb.ply"
                                                                                        : "fuse_mesh.ply");
    }
    std::string texturePath;
    if (texturedMesh(texturePath) && step == 4) {
        node->setProperty(nl::PropertyId::TextureFile, "fuse_mesh_tex.ply");
    } else if (step == -1) {
        return;
    }
    // The recorded step only rises; an empty step stays empty.
    const std::string stored = propertyText(node, nl::PropertyId::ScanStep);
    // With "3" stored, step 2 changes nothing and step 4 writes "4". A text that is no number
    // reads as 0, so any step from 1 up replaces it.
    if (!stored.empty() && QString::fromStdString(stored).trimmed().toInt() < step) {
        node->setProperty(nl::PropertyId::ScanStep, std::to_string(step));
    }
}

std::shared_ptr<DIZ::PointCloud> ScanDocument::previewCacheCloud() const
{
    return m_previewCacheCloud;
}

bool ScanDocument::hasOriginPointCloud() const
{
    return m_previewCacheCloud && m_previewCacheCloud->GetPointCount() > 0;
}

bool ScanDocument::hasFramesCloud() const
{
    return m_framesCloud && m_framesCloud->GetPointCount() > 0;
}

bool ScanDocument::hasPlaybackCloud() const
{
    // Tests only that a cloud exists, so an empty playback cloud counts, unlike in the two checks
    // above.
    return static_cast<bool>(m_playbackCloud);
}

void ScanDocument::updatePreviewCache()
{
    // Without a facade this becomes null, which drops the former frames cloud; the signal is sent
    // either way.
    m_framesCloud = initPreviewCacheData(m_scan);
    emit signalDataChanged(ModelData::Frames);
}

// Merges the flagged frames of scan into the origin voxel set and returns the extracted cloud. It
// also empties this document's frame cache and rebuilds its display states, so it is no pure
// query. A frame that cannot be read is logged and skipped; with no usable frame the result is an
// empty cloud, not null.
std::shared_ptr<DIZ::PointCloud> ScanDocument::initPreviewCacheData(std::shared_ptr<nl::Scan> scan)
{
    if (!scan) {
        NL_ERROR << "ScanDocument initPreviewCacheData Fail : scanPtr is nullptr!";
        return nullptr;
    }
    NL_INFO << "initPreviewCacheData 1";
    m_frameCache.clear();
    rebuildDisplayStateHash();
    // The frames cloud is rebuilt from scratch: frames left in the origin
    // set (after a single-frame save, say) would otherwise count twice, and
    // a later removal of a frame would take out one copy only.
    scan->releaseFrameEditData();

    std::vector<nl::FrameListInfo> rows;
    scan->getFrameListInfos(rows, false);
    // The row number doubles as the frame index, so rows with flag 0 are skipped in place;
    // filtering them out beforehand would shift the later indices.
    for (int j = 0; j < static_cast<int>(rows.size()); ++j) {
        if (rows[static_cast<std::size_t>(j)].flag == 0) {
            continue;
        }
        std::shared_ptr<DIZ::PointCloud> cloud;
        DIZ::Matrix4x4 pose;
        if (!scan->getFramePointCloud(j, cloud, pose, 1)) {
            NL_ERROR << "ScanDocument initPreviewCacheData Fail : getFramePointCloud is fail!";
            continue;
        }
        m_framePositions[j] = j;
        if (!scan->addFrameToVoxels(kOriginVoxels, j, cloud, &pose)) {
            NL_ERROR << "ScanDocument initPreviewCacheData Fail : addPointCloud is fail!";
        }
    }
    NL_INFO << "initPreviewCacheData 4";
    // Runs once, after the last frame is added and before the extraction.
    scan->rebuildVoxelKeys();
    auto merged = std::make_shared<DIZ::PointCloud>();
    scan->extractVoxels(kOriginVoxels, *merged);
    return merged;
}

int ScanDocument::scanMode() const
{
    if (!m_scanSubProject) {
        return 0;
    }
    // Compared as exact text: anything but "1" or "2", an absent value included, gives 0.
    const std::string mode = propertyText(m_scanSubProject, nl::PropertyId::ScanMode);
    if (mode == "1") {
        return 1;
    }
    if (mode == "2") {
        return 2;
    }
    return 0;
}

int ScanDocument::frameCount()
{
    if (!m_scan) {
        return 0;
    }
    std::vector<nl::FrameListInfo> rows;
    m_scan->getFrameListInfos(rows, false);
    // Counts every row, including those with flag 0 that initPreviewCacheData() leaves out.
    return static_cast<int>(rows.size());
}

// Without a sub-project the outputs are 0 and 0.1. The minimum depends on the serial number and,
// for one device type, on the scan patterns; the recommendation comes from the node, else from the
// value read at load.
void ScanDocument::pointPitchLimits(double& recommended, double& minimum)
{
    recommended = 0.0;
    minimum = 0.1;
    if (!m_scanSubProject) {
        return;
    }
    const std::string serial = propertyText(m_scanSubProject, nl::PropertyId::ScannerSn);
    const QStringList patterns =
        QString::fromStdString(propertyText(m_scanSubProject, nl::PropertyId::ScanPattern)).split(',');
    bool lineMode = false;
    for (const QString& entry : patterns) {
        bool ok = false;
        const int pattern = entry.trimmed().toInt(&ok);
        // One pattern from 1 to 3 anywhere in the list is enough: "5, 2" gives true. Entries that
        // are no integer are ignored.
        lineMode = lineMode || (ok && pattern >= 1 && pattern <= 3);
    }
    if (serial.size() > 16) {
        // The model code is the three characters at positions 13 to 15, counted from 0; the length
        // check above keeps substr() in range.
        const std::string model = serial.substr(13, 3);
        if (model == "0A6") {
            minimum = 0.02;
        } else if (model == "0A7") {
            minimum = 0.3;
        } else if (NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial)) == 0x200000) {
            minimum = lineMode ? static_cast<double>(NaloScanConfig::readAlgoParameters().minPointPitch) : 0.05;
        }
    }

    std::string text;
    if (m_scanSubProject->getProperty(nl::PropertyId::RecommendPointPitch, text) != 0 || text.empty()) {
        recommended = m_recommendedPointPitch;
        return;
    }
    // A stored text that is no float keeps the default instead of ending
    // the caller with the conversion's exception.
    try {
        // stof() reads a leading number and ignores what follows, so "0.5mm" gives 0.5. Text with
        // no number or one out of float range throws.
        recommended = std::stof(text);
    } catch (const std::exception& error) {
        NL_ERROR << "recommended point pitch property is no number: \"" << text << "\" (" << error.what() << ")";
        recommended = 0.0;
    }
}

double ScanDocument::smallestFusePitch(int fuseType)
{
    const std::string serial =
        m_scanSubProject ? propertyText(m_scanSubProject, nl::PropertyId::ScannerSn) : std::string();
    const int model = util::modelIndexFromSerial(serial);
    DIZ::Vector3 box;
    double recommended = 0.0;
    double memory = 0.0;
    // Box, memory and recommendation matter only for this pair, so other models are spared the
    // queries.
    if (model == 20 && fuseType == 2) {
        if (m_scan) {
            box = m_scan->getPreviewBoxSize();
        }
        double second = 0.0;
        pointPitchLimits(recommended, second);
        memory = NaloUtil::totalPhysicalMemory();
    }
    return smallestFusePitchFor(model, fuseType, box, memory, recommended);
}

double ScanDocument::smallestFusePitchFor(int modelIndex, int fuseType, const DIZ::Vector3& boxSize,
                                          double memoryBytes, double recommended)
{
    struct Floor
    {
        int fuseType;
        std::vector<int> models;
        double pitch;
    };
    // Model 20's fine fusion is computed below; every other pair 0.3.
    static const Floor kFloors[] = {
        {1, {0, 1, 8, 9, 14, 16, 19}, 0.1}, {1, {15, 20, 22}, 0.05}, {1, {2, 3}, 0.02},
        {2, {0, 1, 15, 22}, 0.1},          {2, {8, 9, 16}, 0.2},     {2, {2, 3}, 0.05},
        {2, {14, 19}, 0.3},
    };
    // No model appears twice for the same fusion type, so row order does not matter. Model 15 gets
    // 0.05 for type 1 and 0.1 for type 2.
    for (const Floor& floor : kFloors) {
        if (floor.fuseType == fuseType &&
            std::find(floor.models.begin(), floor.models.end(), modelIndex) != floor.models.end()) {
            return floor.pitch;
        }
    }
    if (fuseType != 2 || modelIndex != 20) {
        return 0.3;
    }
    // The fused volume grows with the square of the box's two largest sides
    // over the pitch; a pitch below this bound would not fit in memory.
    double sides[3] = {boxSize.x, boxSize.y, boxSize.z};
    for (double& side : sides) {
        // A NaN would break the ordering std::sort() relies on, so non-finite sides count as 0,
        // and negative ones lose their sign.
        side = std::isfinite(side) ? std::fabs(side) : 0.0;
    }
    std::sort(sides, sides + 3);
    double pitch = 0.1;
    if (std::isfinite(memoryBytes) && memoryBytes > 0.0) {
        // Solves sides * 500 / pitch² = 70% of memory for the pitch. Sides 1000 and 800 with 16e9
        // bytes: 4e8 / 1.12e10 is about 0.036, whose root is about 0.19.
        pitch = std::max(pitch, std::sqrt(sides[2] * sides[1] * 500.0 / (0.7 * memoryBytes)));
    }
    if (std::isfinite(recommended)) {
        // A third of the recommendation is a further floor: 0.6 gives 0.2, which beats the 0.19
        // above. A recommendation of 0 has no effect, since pitch is already at least 0.1.
        pitch = std::max(pitch, recommended / 3.0);
    }
    return pitch;
}

bool ScanDocument::isPointPitchBelowDeviceLimit(double pitch)
{
    const std::string serial =
        m_scanSubProject ? propertyText(m_scanSubProject, nl::PropertyId::ScannerSn) : std::string();
    double limit = 0.0;
    switch (util::modelIndexFromSerial(serial)) {
    case 0:
    case 1:
    case 15:
    case 22:
        limit = 0.2;
        break;
    case 2:
    case 3:
        limit = 0.08;
        break;
    default:
        break;
    }
    // The comparison is strict, so exactly 0.2 passes for model 0. Models without a case keep
    // limit 0, and no pitch of 0 or more is below that.
    return pitch < limit;
}

bool ScanDocument::isCameraPoseSelected(int frameIndex) const
{
    const auto it = m_displayStateHash.constFind(frameIndex);
    const bool exists = it != m_displayStateHash.constEnd();
    NL_INFO << "[camera pose]" << m_displayStateHash.size() << " " << frameIndex << " " << (exists ? "true" : "false");
    // A frame without a display state counts as not selected; the lookup adds no entry.
    return exists && it->selected;
}

void ScanDocument::clearCameraPoseSelection()
{
    for (auto it = m_displayStateHash.begin(); it != m_displayStateHash.end(); ++it) {
        // Entries stay in the hash; only their selection is cleared.
        it->selected = false;
    }
}

void ScanDocument::resetFrameData()
{
    m_frameDataModified = false;
    clearFrameData(true);
}

// Static, so it works from the sub-project alone, without a loaded document. A null sub-project
// gives an empty map, without even the path key.
std::map<std::string, std::string> ScanDocument::scanParamMap(const std::shared_ptr<nl::ScanSubProject>& sub)
{
    std::map<std::string, std::string> params;
    if (!sub) {
        return params;
    }
    params["param_path"] = sub->directory();
    params["scan_mode"] = propertyText(sub, nl::PropertyId::ScanMode);
    params["scan_object"] = propertyText(sub, nl::PropertyId::ScanObject);
    params["scan_texture"] = propertyText(sub, nl::PropertyId::ColorType);
    params["depth_width"] = propertyText(sub, nl::PropertyId::DepthWidth);
    params["depth_height"] = propertyText(sub, nl::PropertyId::DepthHeight);
    params["ir_width"] = propertyText(sub, nl::PropertyId::IrWidth);
    params["ir_height"] = propertyText(sub, nl::PropertyId::IrHeight);
    params["depth_scale"] = propertyText(sub, nl::PropertyId::DepthScale);
    params["scan_step"] = propertyText(sub, nl::PropertyId::ScanStep);
    params["scanner_name"] = propertyText(sub, nl::PropertyId::ScannerSn);
    params["rotate_state"] = propertyText(sub, nl::PropertyId::RotateState);
    params["param_index"] = propertyText(sub, nl::PropertyId::ParamIndex);
    return params;
}
