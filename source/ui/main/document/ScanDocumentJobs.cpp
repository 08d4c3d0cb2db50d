// Fusion, texturing and the whole-object commands of a scan document, and
// the edits of its frames cloud.

#include "ScanDocument.h"

#include "ScanMeshingCommand.h"
#include "ScanOrginPointCloudCommand.h"
#include "ScanPointCloudCommand.h"

#include "IPointCloudHandler.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "ProjectPropertyText.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TriMesh.h"
#include "UtilModel.h"
#include "DIZWrapper.h"
#include "ImageInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUndoStack>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace {

// The engine's job result while a job has not stored its result yet.
constexpr int kJobPending = 0x3030013;
// Milliseconds between two readings of a job's progress: short, so that
// the result is taken soon after the job ends (a reading a second kept the
// user waiting up to a second more per job).
constexpr int kPollMs = 100;
// A job whose progress and result have not changed for this many readings
// (an hour) is taken as dead: the poll ends with a failure instead of
// waiting for ever behind the modal dialog.
constexpr int kStalledPolls = 36000;
// How long a finished quick-edit fusion shows 100 before its progress is
// reset for the steps that follow.
constexpr int kShowDoneMs = 200;

void sleepPoll()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

std::vector<OriginEditRecord> removalRecords(const std::set<int>& indices)
{
    std::vector<OriginEditRecord> records;
    records.reserve(indices.size());
    for (int index : indices) {
        OriginEditRecord record;
        record.pointIndex = index;
        record.flag = false;
        records.push_back(record);
    }
    return records;
}

} // namespace

// ---------------------------------------------------------------- fusion

bool ScanDocument::fusePointCloud(double pointPitch, bool isQuickEdit, int type, float clipMarkRadius,
                                  float extractCredibleRatio, int extractPointFrameCount, float extractIsolation,
                                  bool isOptimize)
{
    NL_INFO << "[post process] point cloud fuse begin, pointPitch: " << pointPitch
            << ", isQuickEdit: " << isQuickEdit << ", type: " << type << ", clipMarkRadius: " << clipMarkRadius
            << ", isOptimize: " << isOptimize;
    if (std::fabs(pointPitch) <= 1e-6) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    m_holeInfo.meshingLevel = -1.0;

    std::shared_ptr<nl::Scan> scan = m_scan;
    std::shared_ptr<nl::ScanSubProject> subProject = m_scanSubProject;
    if (!scan || !subProject) {
        // Nothing can be fused: reported as a failure, so that no caller
        // goes on as after a fusion.
        NL_ERROR << "fuseProcess error: " << "no scan or scan sub project";
        return false;
    }
    const int step = subProject->scanStep();
    if (step < 1) {
        NL_ERROR << "scan step error: " << step;
        return false;
    }

    const int r = scan->fuse(pointPitch, type, clipMarkRadius, extractCredibleRatio, extractPointFrameCount,
                             extractIsolation, isOptimize, isQuickEdit);
    if (r != 0) {
        // Refused, whatever the previous job left as its result: the final
        // cloud in the engine is then an earlier one, never a new fusion.
        m_fuseProgress = 0;
        NL_ERROR << "fuseProcess error: " << r;
        return false;
    }

    // Poll until the job reports 100, or until it has ended with a failure.
    m_fuseProgress = 0;
    int lastProgress = -1;
    int lastResult = -1;
    int unchanged = 0;
    bool failed = false;
    for (;;) {
        const int progress = scan->getFuseProgress(isOptimize);
        const int result = scan->getProcessError();
        if (isQuickEdit) {
            m_fuseProgress = static_cast<int>(0.95 * progress);
        } else {
            m_fuseProgress = progress;
        }
        if (result != 0 && result != kJobPending) {
            failed = true;
            break;
        }
        if (progress >= 100 || result == 0) {
            break;
        }
        if (progress == lastProgress && result == lastResult) {
            if (++unchanged >= kStalledPolls) {
                NL_ERROR << "fuseProcess error: " << "no progress, progress " << progress;
                failed = true;
                break;
            }
        } else {
            unchanged = 0;
        }
        lastProgress = progress;
        lastResult = result;
        sleepPoll();
    }
    if (!isQuickEdit) {
        m_fuseProgress = 0;
    }
    scan->waitJob();
    if (failed) {
        m_fuseProgress = 0;
        NL_ERROR << "fuseProcess error: " << scan->getProcessError();
        return false;
    }

    std::shared_ptr<DIZ::PointCloud> cloud = scan->getFinalPointCloud();
    if (!cloud) {
        m_fuseProgress = 0;
        NL_ERROR << "newPc is null. " << 0;
        return false;
    }
    if (scan->getProcessError() != 0) {
        m_fuseProgress = 0;
        NL_ERROR << "fuseProcess error: " << 0;
        return false;
    }
    subProject->setProperty(nl::PropertyId::PointPitch, nl::propertytext::fromDouble(pointPitch));

    if (isQuickEdit) {
        const int radius = NaloScanConfig::getPointCloudIsolatedRadius(QStringLiteral("default"), 10);
        const int angle = NaloScanConfig::getPointCloudIsolatedAngle(QStringLiteral("default"), 60);
        AS::DIZWrapper::RemoveIsolation(*cloud, nullptr, nullptr, 0.0001, radius, angle, 1.0);
        m_fuseProgress = 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(kShowDoneMs));
        m_fuseProgress = 0;
    }

    const std::shared_ptr<DIZ::PointCloud> previous = pointCloud();
    if (isOptimize) {
        // An optimisation is one undo step together with the registration
        // file it moves: its caller pushes that command with the clouds
        // before and after. Here the new cloud is only installed.
        storePointCloud(cloud);
    } else {
        pushPointCloudCommand(previous, cloud, QObject::tr("点云融合"), step, 2);
    }
    calcPointPitch();
    calcMeshingLevel();
    if (scan->getProcessError() != 0) {
        if (isOptimize) {
            storePointCloud(previous);
            restoreMeasures(-1.0, -1.0);
        }
        m_fuseProgress = 0;
        NL_ERROR << "fuseProcess error: " << r;
        return false;
    }
    NL_INFO << "[post process] point cloud fuse end, duration: " << static_cast<long long>(timer.elapsed());
    return true;
}

// ---------------------------------------------------------------- texture

bool ScanDocument::texture(double simplify, int unfoldType, int texType)
{
    NL_INFO << "[post process] scan texture begin, simplify: " << simplify << ", unfoldType: " << unfoldType
            << ", texType: " << texType;
    QElapsedTimer timer;
    timer.start();
    if (!hasOriginPointCloud()) {
        NL_WARN << "texture failed, no exist preview cache point cloud";
        return false;
    }

    bool ok = false;
    std::shared_ptr<nl::Scan> scan = m_scan;
    std::shared_ptr<nl::ScanSubProject> subProject = m_scanSubProject;
    std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    std::string colorType;
    std::string serial;
    if (subProject) {
        subProject->getProperty(nl::PropertyId::ColorType, colorType);
        subProject->getProperty(nl::PropertyId::ScannerSn, serial);
    }
    if (!scan || !subProject) {
        // no facade or no sub-project: ends with false
    } else if (colorType != "1") {
        NL_ERROR << "scan project isn't color model.";
    } else if (!mesh) {
        NL_ERROR << "m_triMeshPtr is nullptr: ";
    } else {
        scan->setFinalMesh(mesh);
        scan->setTextureSize(textureJobSize(mesh));
        const int r = scan->texture(simplify, unfoldType, texType);
        if (r != 0) {
            NL_ERROR << "textureProcess: " << r;
        } else {
            // The engine reports 100 once the job has ended, also on failure.
            m_textureProgress = 0;
            int last = -1;
            int unchanged = 0;
            for (;;) {
                const int progress = scan->textureJobProgress();
                m_textureProgress = progress;
                if (progress >= 100) {
                    break;
                }
                if (progress == last) {
                    if (++unchanged >= kStalledPolls) {
                        NL_ERROR << "textureProcess: " << "no progress, progress " << progress;
                        m_textureProgress = 0;
                        return false;
                    }
                } else {
                    unchanged = 0;
                }
                last = progress;
                sleepPoll();
            }
            const int res = scan->textureResult();
            m_textureProgress = 0;
            if (res != 0) {
                return false;
            }
            std::shared_ptr<DIZ::TriMesh> textured = scan->getFinalMesh();
            if (!textured) {
                NL_ERROR << "textureProcess: " << "no textured mesh";
                return false;
            }
            // The view shows the new picture at once; the project's own
            // picture is replaced only when the document is saved.
            std::string picturePath = subProject->directory() + "/fuse_mesh_tex.jpg";
            std::string scratch;
            const std::shared_ptr<DIZ::ImageInfo> picture = scan->getMeshTexture();
            if (!picture || picture->IsEmpty()) {
                NL_WARN << "textureProcess: no texture picture, the mesh keeps the sub project's picture";
            } else {
                scratch = writeScratchTexture(*picture);
                if (scratch.empty()) {
                    NL_ERROR << "textureProcess: " << "texture picture not written";
                    return false;
                }
                picturePath = scratch;
            }
            // The previous scratch picture goes once no mesh names it.
            storeTextureMesh(textured, picturePath);
            dropScratchTexture();
            m_scratchTexturePath = scratch;
            updateStepProperties(4);
            emit signalDataChanged(ModelData::TextureMesh);
            ok = true;
        }
    }
    NL_INFO << "[post process] scan texture end, duration: " << static_cast<long long>(timer.elapsed());
    return ok;
}

std::string ScanDocument::writeScratchTexture(const DIZ::ImageInfo& picture)
{
    QImage::Format format = QImage::Format_Invalid;
    switch (picture.GetChannels()) {
    case 1:
        format = QImage::Format_Grayscale8;
        break;
    case 3:
        format = QImage::Format_RGB888;
        break;
    case 4:
        format = QImage::Format_RGBA8888;
        break;
    default:
        NL_ERROR << "texture picture with " << picture.GetChannels() << " channels";
        return std::string();
    }
    if (!m_textureScratch) {
        m_textureScratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/naloscan-texture-XXXXXX");
    }
    if (!m_textureScratch->isValid()) {
        NL_ERROR << "texture scratch folder: " << m_textureScratch->errorString();
        m_textureScratch.reset();
        return std::string();
    }
    // A new name each time: the picture in use stays whole until the mesh
    // names the new one.
    const QString path = m_textureScratch->filePath(QString("fuse_mesh_tex_%1.jpg").arg(++m_scratchTextureCount));
    QImage image(picture.GetData(), picture.GetWidth(), picture.GetHeight(), picture.GetRowBytes(), format);
    if (format == QImage::Format_RGBA8888) {
        image = image.convertToFormat(QImage::Format_RGB888); // JPEG keeps no alpha
    }
    if (image.isNull() || !image.save(path, "JPG", 95)) {
        NL_ERROR << "texture picture not written: " << path;
        QFile::remove(path);
        return std::string();
    }
    return path.toStdString();
}

void ScanDocument::dropScratchTexture()
{
    if (!m_scratchTexturePath.empty()) {
        QFile::remove(QString::fromStdString(m_scratchTexturePath));
        m_scratchTexturePath.clear();
    }
}

// ---------------------------------------------------------------- pushes

void ScanDocument::pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before,
                                         std::shared_ptr<DIZ::PointCloud> after, QString text, int stepBefore,
                                         int stepAfter)
{
    NL_DEBUG << "add scan doument Command --- pointcloud";
    auto* command = new ScanPointCloudCommand(this, std::move(before), std::move(after), stepBefore, stepAfter);
    command->setText(text);
    pushCommand(m_pointCloudUndoStack, command);
}

void ScanDocument::pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after,
                                      QString text, int stepBefore, int stepAfter, std::string texturePath)
{
    NL_DEBUG << "add scan doument Command --- trimesh";
    auto* command = new ScanMeshingCommand(this, std::move(before), std::move(after), stepBefore, stepAfter,
                                           std::move(texturePath));
    command->setText(text);
    pushCommand(m_meshUndoStack, command);
}

void ScanDocument::pushOriginPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before,
                                               std::shared_ptr<DIZ::PointCloud> after, QString text,
                                               std::vector<OriginEditRecord> records)
{
    NL_DEBUG << "add scan doument Command --- PreviewPointcloud";
    auto* command = new ScanOrginPointCloudCommand(this, std::move(before), std::move(after), std::move(records));
    command->setText(text);
    pushCommand(m_frameUndoStack, command);
    m_frameDataModified = true;
    m_frameEditMode = 2;
}

void ScanDocument::pushPointCloudCommandObject(QUndoCommand* command)
{
    if (!command) {
        return;
    }
    pushCommand(m_pointCloudUndoStack, command);
    bool clean = false;
    runOnDocumentThread([this, &clean]() { clean = m_pointCloudUndoStack->isClean(); });
    if (clean) {
        NL_ERROR << "[TEST] error add command";
    }
}

// ---------------------------------------------------------------- frames cloud

int ScanDocument::deleteFramesCloudPoints(std::set<int> indices)
{
    std::vector<OriginEditRecord> records = removalRecords(indices);
    if (!m_pointCloudHandler) {
        return nl::FAILED;
    }
    std::shared_ptr<DIZ::PointCloud> before = m_framesCloud;
    std::shared_ptr<DIZ::PointCloud> after;
    const int r = m_pointCloudHandler->deletePoints(before, indices, after);
    if (r == 0) {
        pushOriginPointCloudCommand(before, after, QObject::tr("删除所选择元素"), std::move(records));
    }
    return r;
}

int ScanDocument::cropFramesCloud(std::shared_ptr<DIZ::PointCloud> clipped, std::set<int> removedIndices)
{
    pushOriginPointCloudCommand(m_framesCloud, std::move(clipped), QObject::tr("裁剪"),
                                removalRecords(removedIndices));
    return 0;
}

void ScanDocument::applyOriginEdit(std::shared_ptr<DIZ::PointCloud> shown, std::shared_ptr<DIZ::PointCloud> other,
                                   const std::vector<OriginEditRecord>& records, bool isRedo)
{
    m_framesCloud = shown;
    std::vector<std::pair<int, bool>> flags;
    flags.reserve(records.size());
    for (const OriginEditRecord& record : records) {
        flags.emplace_back(record.pointIndex, isRedo ? record.flag : !record.flag);
    }
    // The flags index the cloud that holds every point: the before cloud.
    if (m_scan) {
        m_scan->setVoxelFlagsByPoints(isRedo ? other : shown, flags);
    }
    emit signalDataChanged(ModelData::Frames);
}

// ---------------------------------------------------------------- data with measures

void ScanDocument::setPointCloudWithPitch(std::shared_ptr<DIZ::PointCloud> cloud, double pointPitch,
                                          double meshingLevel, int step)
{
    restoreMeasures(pointPitch, meshingLevel);
    setPointCloudWithStep(std::move(cloud), step);
}

void ScanDocument::setTriMeshWithPitch(std::shared_ptr<DIZ::TriMesh> mesh, double pointPitch, double meshingLevel,
                                       int step, std::string texturePath)
{
    restoreMeasures(pointPitch, meshingLevel);
    setTriMeshWithStep(std::move(mesh), step, std::move(texturePath));
}
