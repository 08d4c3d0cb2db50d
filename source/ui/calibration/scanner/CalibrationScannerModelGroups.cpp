// The captures of the current pose: kept until the pose has picNum of them,
// then handed to the check-frame saver, which writes the sharpest.
//
// Both operations run on the delivery thread with captureMutex held by the
// caller (checkAndStore).

#include "CalibrationScannerModel.h"

namespace {

// The pose folder name and the laser folder prefix of a type; false for a
// type that stores nothing.
bool groupFolderNames(int type, QString& pose, QString& laserPrefix)
{
    if (type == nl::CalibTypeCheck) {
        pose = QStringLiteral("check");
        laserPrefix = QStringLiteral("chkD");
        return true;
    }
    if (type == nl::CalibTypeCrude || type == nl::CalibTypeCalibration) {
        pose = QStringLiteral("image");
        laserPrefix = QStringLiteral("imgD");
        return true;
    }
    return false;
}

} // namespace

// Hands the captures of the pose to the saver as the set numbered
// imageIndex and starts the next set.
void CalibrationScannerModel::queueMainGroup(const QString& folder)
{
    std::vector<CalibFrameImages> captures;
    captures.reserve(frameGroups.size());
    for (const CaptureRecord& capture : frameGroups)
        captures.push_back(capture.images);
    checkFrameSaver.addFrames(folder, captures, imageIndex);
    savedNumberOfStep[currentIndex] = imageIndex;
    frameGroups.clear();
    ++imageIndex;
}

bool CalibrationScannerModel::storeFrameGroup(const QImage& left, const QImage& right, const QImage& colour,
                                              float value,
                                              const std::vector<nl::FrameCheckResult::Vector3>& points)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    QString pose;
    QString laserPrefix;
    if (!groupFolderNames(checkType, pose, laserPrefix))
        return false;

    CaptureRecord record;
    record.images = CalibFrameImages{left, right, colour};
    record.value = value;
    record.points = points;
    frameGroups.push_back(std::move(record));
    if (static_cast<int>(frameGroups.size()) < settings.picNum)
        return false;

    queueMainGroup(QStringLiteral("%1/%2").arg(serialFolder(), pose));
    return !(checkType == nl::CalibTypeCheck && imageIndex < 3);
}

bool CalibrationScannerModel::storeLaserFrameGroup(const QImage& colour, const ImagePairMap& kindMap, float value,
                                                   const std::vector<nl::FrameCheckResult::Vector3>& points)
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    QString pose;
    QString laserPrefix;
    if (!groupFolderNames(checkType, pose, laserPrefix))
        return false;

    const auto record = [&](int key, const QImage& withColour) {
        CaptureRecord capture;
        const auto it = kindMap.find(key);
        if (it != kindMap.end())
            capture.images = CalibFrameImages{it->second.first, it->second.second, withColour};
        capture.value = value;
        capture.points = points;
        return capture;
    };
    frameGroups.push_back(record(4, QImage()));
    laserGroups.push_back(record(1, QImage()));
    laserGroups.push_back(record(2, QImage()));
    laserGroups.push_back(record(3, QImage()));
    laserGroups.push_back(record(5, colour));
    if (static_cast<int>(frameGroups.size()) < settings.picNum)
        return false;

    const QString unit = serialFolder();
    const QString poseFolder = QStringLiteral("%1/%2").arg(unit, pose);
    const int number = laserCaptureCount;
    // Positions 0, 4, 8... are direction 0, 1, 5, 9... direction 1, 2, 6,
    // 10... direction 2, and 3, 7, 11... the set delivered with the colour
    // image. The linked sets go first: the saver writes them with the
    // capture it chooses of the main set queued next.
    for (int slot = 0; slot < 4; ++slot) {
        std::vector<CalibFrameImages> captures;
        for (std::size_t i = static_cast<std::size_t>(slot); i < laserGroups.size(); i += 4)
            captures.push_back(laserGroups[i].images);
        if (slot < 3) {
            const QString folder =
                QStringLiteral("%1/%2%3").arg(unit + QStringLiteral("/laserPlane"), laserPrefix).arg(slot);
            checkFrameSaver.addLinkedFrames(folder, captures, number, QStringLiteral("data"));
        } else {
            checkFrameSaver.addLinkedFrames(poseFolder, captures, number, QStringLiteral("syncData"));
        }
    }
    queueMainGroup(poseFolder);
    laserGroups.clear();
    ++laserCaptureCount;
    return !(checkType == nl::CalibTypeCheck && imageIndex < 2);
}
