// Frames of the calibration stream: conversion to images, display, the pose
// test of the current step, the choice of the captures to keep, and the
// frame-file operations of the pages (working parameters, reuse of
// calibration frames as check frames, the laser).
//
// The delivery threads change the capture state under captureMutex, and
// hold it neither while the manager tests a frame nor while a signal is
// emitted: a receiver connected directly may call back into the model.

#include "CalibrationScannerModel.h"

#include "CalibImageView.h"
#include "ICalibrationDevice.h"
#include "IFrameData.h"
#include "Logger.h"
#include "NaloUtil.h"
#include "UtilFile.h"

#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

// Frames wider or higher than this are not taken for images.
constexpr int kMaxFrameSide = 16384;

// The pixels of an image as the frame check takes them: three bytes per
// pixel with no gap between rows. An 8-bit image gives grey in all three;
// a 24-bit image without row padding is used as it stands.
struct FramePixels
{
    // view.pixels points into source or packed of this same object, so the object must outlive
    // each use of view and must not be copied. A null image leaves view as it was default-made.
    explicit FramePixels(const QImage& image)
    {
        if (image.isNull())
            return;
        const int width = image.width();
        const int height = image.height();
        view.width = width;
        view.height = height;
        view.scale = 1.0f;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        // QImage pads each row to a multiple of four bytes. A width of 1280 gives 3840 bytes and
        // no padding, so the pixels are shared; a width of 1282 gives 3846 bytes in a 3848-byte
        // row and goes through packed.
        if (image.format() == QImage::Format_RGB888 && static_cast<std::size_t>(image.bytesPerLine()) == rowBytes) {
            // Sharing the image keeps its buffer alive for as long as view points at it; constBits
            // does not detach, so nothing is copied.
            source = image;
            view.pixels = source.constBits();
            return;
        }
        packed.resize(rowBytes * static_cast<std::size_t>(height));
        // For an indexed image the index itself is taken as the grey value and its colour table is
        // not looked at. This fits the table of greyColourTable, where entry i is grey i.
        const bool grey = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Grayscale8;
        const QImage rgb = grey ? image : image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* target = packed.data() + rowBytes * static_cast<std::size_t>(y);
            const uchar* row = rgb.constScanLine(y);
            if (grey) {
                for (int x = 0; x < width; ++x)
                    target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = row[x];
            } else {
                std::memcpy(target, row, rowBytes);
            }
        }
        view.pixels = packed.data();
    }

    QImage source;
    std::vector<std::uint8_t> packed;
    nl::CalibImageView view;
};

// An 8-bit grey colour table for indexed images.
const QVector<QRgb>& greyColourTable()
{
    // Built once, on first use; the initialisation of a local static is thread-safe, so delivery
    // threads may get here together.
    static const QVector<QRgb> table = [] {
        QVector<QRgb> colours;
        colours.reserve(256);
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        return colours;
    }();
    return table;
}

// The image for display: rotated about the view axis by the unit's mount.
QImage displayImage(const QImage& image, int degrees)
{
    if (image.isNull() || degrees == 0)
        return image;
    // A quarter turn swaps width and height. The fast mode takes the nearest pixel without
    // smoothing, which is enough for right angles.
    return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
}

int displayRotation(int deviceType)
{
    // Units not listed here are shown as delivered. The half turn for laser image sets is not in
    // this function: onImageSet passes 180 itself.
    if (deviceType == 4 || deviceType == 8)
        return 90;
    if (deviceType == 13)
        return -90;
    return 0;
}

bool usableFrameSize(int width, int height)
{
    // The upper bound also keeps the size arithmetic small: the largest RGB image is 16384 * 3 *
    // 16384 = 805306368 bytes, which still fits a 32-bit int.
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// One infrared plane as an 8-bit image: a grey view over the frame's
// bytes, or (deep) a copy of its own in the indexed format.
QImage infraredPlane(const std::shared_ptr<nl::IFrameData>& frame, int plane, bool deep)
{
    const int width = frame->getWidth();
    const int height = frame->getHeight();
    const std::uint8_t* data = frame->getPlaneData(plane);
    if (!data || !usableFrameSize(width, height))
        return QImage();
    // This image only borrows the frame's bytes, with width as the row length, so the plane is
    // read as rows without gaps. It must not leave the function.
    const QImage wrapped(data, width, height, width, QImage::Format_Grayscale8);
    // The conversion allocates a new RGB888 image with grey in all three channels, so the result
    // no longer depends on the frame's memory.
    if (!deep)
        return wrapped.convertToFormat(QImage::Format_RGB888);
    QImage copy(width, height, QImage::Format_Indexed8);
    copy.setColorTable(greyColourTable());
    // Copied row by row because the rows of copy are padded to four bytes while those of the plane
    // are not.
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(y), wrapped.constScanLine(y), static_cast<std::size_t>(width));
    return copy;
}

QImage colourFrameImage(const std::shared_ptr<nl::IFrameData>& frame)
{
    const int width = frame->getWidth();
    const int height = frame->getHeight();
    const std::uint8_t* data = frame->getData();
    if (!data || !usableFrameSize(width, height))
        return QImage();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // A negative size is refused before the cast, which would turn it into a huge number and let
    // it pass. A 1280 x 1024 frame needs 3840 * 1024 = 3932160 bytes; a larger buffer is accepted
    // and its tail ignored.
    if (frame->getDataSize() < 0 || static_cast<std::size_t>(frame->getDataSize()) < rowBytes * height)
        return QImage();
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data + rowBytes * static_cast<std::size_t>(y), rowBytes);
    return image;
}

// Clears the delivery's busy flag however the delivery ends.
class DeliveryGuard
{
public:
    // The constructor does not set the flag. Make a guard only after exchange(true) has returned
    // false: a guard in a dropped delivery would clear the flag of the one still running.
    explicit DeliveryGuard(std::atomic<bool>& flag) : m_flag(flag) {}
    ~DeliveryGuard() { m_flag.store(false); }
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// The path of a frame file: folder, prefix, "L", "R" or "-", number.
QString frameFile(const QString& folder, const QString& prefix, char side, int number)
{
    // Folder ".../check", prefix "data", side 'L' and number 3 give ".../check/dataL3.bin".
    return QStringLiteral("%1/%2%3%4.bin").arg(folder, prefix, QChar::fromLatin1(side)).arg(number);
}

bool frameFileExists(const QString& path)
{
    return util::fileExists(path.toStdString());
}

void removeFrameFile(const QString& path)
{
    util::removeFile(path.toStdString());
}

bool copyFrameFile(const QString& source, const QString& target)
{
    return util::copyFile(source.toStdString(), target.toStdString());
}

} // namespace

// ---- conversion ----

void CalibrationScannerModel::convertFrames(FramePtr irFrame, FramePtr colourFrame, QImage& left, QImage& right,
                                            QImage& colour)
{
    // Plane 1 is the left camera and plane 2 the right. Without an infrared frame both outputs
    // stay as the caller passed them; null images then make checkAndStore return at once.
    if (irFrame) {
        left = infraredPlane(irFrame, 1, false);
        right = infraredPlane(irFrame, 2, false);
    }
    if (colourFrame)
        colour = colourFrameImage(colourFrame);
}

void CalibrationScannerModel::convertFramesKeepGrey(FramePtr irFrame, FramePtr colourFrame, QImage& left,
                                                    QImage& right, QImage& colour)
{
    // Same planes as in convertFrames, but as 8-bit indexed images with one byte per pixel instead
    // of RGB888.
    if (irFrame) {
        left = infraredPlane(irFrame, 1, true);
        right = infraredPlane(irFrame, 2, true);
    }
    if (colourFrame)
        colour = colourFrameImage(colourFrame);
}

// ---- deliveries ----

void CalibrationScannerModel::onFrame(std::vector<FramePtr> depthFrames, FramePtr colourFrame)
{
    // This form tests and shows nothing; it only lets go of its references to the frames.
    depthFrames.clear();
    colourFrame.reset();
}

void CalibrationScannerModel::onFrame(FramePtr depthFrame, FramePtr colourFrame)
{
    // The exchange tests and sets in one step, so of two threads arriving together only one goes
    // on. The other's frame is dropped, not queued. onImageSet uses the same flag, so the two
    // kinds of delivery also exclude each other.
    if (frameBusy.exchange(true)) {
        logger->info("checkFrame onframe return ============================================");
        return;
    }
    DeliveryGuard guard(frameBusy);
    try {
        QImage left;
        QImage right;
        QImage colour;
        convertFrames(depthFrame, colourFrame, left, right, colour);
        // Pausing stops only the test and the storing; the live picture below goes on.
        if (!framesPaused.load())
            processFrames(left, right, colour);
        const int degrees = displayRotation(getDeviceType());
        emit sigReceiveFrameL(QPixmap::fromImage(displayImage(left, degrees)));
        emit sigReceiveFrameR(QPixmap::fromImage(displayImage(right, degrees)));
        emit sigReceiveFrameC(QPixmap::fromImage(displayImage(colour, degrees)));
    } catch (const std::exception& error) {
        logger->error("CalibrationScannerModel::onFrame failed: {}", error.what());
    }
}

void CalibrationScannerModel::onImageSet(QImage left, QImage right, QImage colour, ImagePairMap kindMap)
{
    if (frameBusy.exchange(true))
        return;
    DeliveryGuard guard(frameBusy);
    try {
        const int type = getDeviceType();
        const bool laser = type == nl::kCalibDeviceTypeLaser;
        if (laser) {
            // A laser set with fewer than four pairs is neither tested nor shown; the guard frees
            // the flag on this return too.
            if (kindMap.size() < 4)
                return;
            // The map was passed by value, so the added entry stays in this delivery. It lets the
            // plain left and right images travel with the other pairs to storeLaserFrameGroup.
            kindMap[5] = std::make_pair(left, right);
        }
        if (!framesPaused.load()) {
            if (laser)
                processFrameSet(kindMap, colour);
            else
                processFrames(left, right, colour);
        }
        if (laser) {
            // Pair 4 is also the one processFrameSet tests, so the user sees the images that are
            // judged. If it is missing, the lookup inserts an empty pair and null pixmaps are
            // sent.
            const auto& pair = kindMap[4];
            emit sigReceiveFrameL(QPixmap::fromImage(displayImage(pair.first, 180)));
            emit sigReceiveFrameR(QPixmap::fromImage(displayImage(pair.second, 180)));
            emit sigReceiveFrameC(QPixmap::fromImage(displayImage(colour, 180)));
        } else {
            const int degrees = displayRotation(type);
            emit sigReceiveFrameL(QPixmap::fromImage(displayImage(left, degrees)));
            emit sigReceiveFrameR(QPixmap::fromImage(displayImage(right, degrees)));
            emit sigReceiveFrameC(QPixmap::fromImage(displayImage(colour, degrees)));
        }
    } catch (const std::exception& error) {
        logger->error("CalibrationScannerModel::onImageSet failed: {}", error.what());
    }
}

void CalibrationScannerModel::onImageSetOfKind(QImage left, QImage right, QImage colour, int kind)
{
    (void)left, (void)right, (void)colour, (void)kind;
}

// ---- the frame test ----

void CalibrationScannerModel::processFrames(const QImage& left, const QImage& right, const QImage& colour)
{
    checkAndStore(left, right, colour, nullptr);
}

void CalibrationScannerModel::processFrameSet(const ImagePairMap& kindMap, const QImage& colour)
{
    // While the board code is being read, sets go only to the QR reader and no pose is tested.
    // stopBoardReading ends this state.
    if (readingBoard.load()) {
        readBoardCode(colour);
        return;
    }
    const auto it = kindMap.find(4);
    if (it == kindMap.end())
        return;
    checkAndStore(it->second.first, it->second.second, colour, &kindMap);
}

void CalibrationScannerModel::checkAndStore(const QImage& left, const QImage& right, const QImage& colour,
                                            const ImagePairMap* kindMap)
{
    // Only the infrared images are required. A null colour image still goes to the manager, as a
    // view left at its defaults.
    if (left.isNull() || right.isNull())
        return;
    FramePixels leftView(left);
    FramePixels rightView(right);
    FramePixels colourView(colour);

    int type = 0;
    int index = -1;
    {
        // Type and index are copied together so that they belong to the same step. They are
        // compared again after each stretch without the lock, since the pages may change the step
        // meanwhile.
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        type = checkType;
        index = currentIndex;
    }
    nl::FrameCheckResult result;
    calibMgr->checkFrame(&leftView.view, &rightView.view, &colourView.view, type, index, result);
    // Keeps the manager's verdict, because result.code may become kNewGroup below. The later tests
    // use this copy, so a frame that opens a new group can still be stored as its first.
    const int code = result.code;
    const bool practice = practiceMode.load();

    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // The page moved to another step or type while the frame was
        // tested: the result belongs to none of the current step's groups.
        if (checkType != type || currentIndex != index)
            return;
        // Movement discards the groups gathered so far, so those that remain show the board held
        // still. With no group yet marksMoved returns true, and the first passing frame is
        // reported as a new group as well.
        if (code == nl::FrameCheckResult::kPassed && !practice && marksMoved(result.points)) {
            frameGroups.clear();
            if (kindMap)
                laserGroups.clear();
            result.code = nl::FrameCheckResult::kNewGroup;
        }
    }
    emit sigFrameInfo(result);

    // Leaving here keeps a frame that is out of region from counting as an error in passFrameGate.
    if (code == nl::FrameCheckResult::kOutOfRegion)
        return;
    // The comparison relies on the numeric order of the result codes. Outside the check type and
    // practice mode the gate lets the frame through, and the next test rejects it unless it is
    // kPassed.
    if (code < nl::FrameCheckResult::kOutOfRegion && !passFrameGate(result.reconSuccess, true))
        return;
    // A crude calibration accepts a passing frame without a successful reconstruction; the other
    // types need both. Practice mode never stores.
    if (code != nl::FrameCheckResult::kPassed || !(result.reconSuccess || type == nl::CalibTypeCrude) || practice)
        return;

    bool complete = false;
    bool lastOfGroup = false;
    const nl::CalibMarkConfig* config = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // The lock was free while sigFrameInfo was emitted, so a receiver may have paused the
        // model or changed the step. Storing without this second look could put the frame into the
        // wrong step.
        if (framesPaused.load() || checkType != type || currentIndex != index)
            return;
        complete = kindMap ? storeLaserFrameGroup(colour, *kindMap, result.value, result.points)
                           : storeFrameGroup(left, right, colour, result.value, result.points);
        if (complete) {
            // Set under the same lock as the test above, so no later frame is stored for a
            // finished step before the page has reacted. isLastStepOfGroup locks captureMutex
            // again, which works because the mutex is recursive.
            framesPaused.store(true);
            lastOfGroup = isLastStepOfGroup();
            config = currentMarkConfig();
        }
    }
    if (complete)
        emit sigStepEnd(static_cast<nl::CalibType>(type), index, config, lastOfGroup);
}

bool CalibrationScannerModel::marksMoved(const std::vector<nl::FrameCheckResult::Vector3>& points) const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    if (frameGroups.empty())
        return true;
    const std::vector<nl::FrameCheckResult::Vector3>& last = frameGroups.back().points;
    if (last.empty())
        return false;
    // Another number of marks found is another view of the board.
    if (points.size() != last.size())
        return true;
    // The distance is measured in the image plane and must exceed the limit. With pixelDiff 5, a
    // shift of (3, 4) is exactly 5 and counts as still, while (4, 4) is about 5.66 and counts as
    // moved. One such mark is enough. Marks are compared by position in the list, so both lists
    // must have the same order.
    const double limit = static_cast<double>(settings.pixelDiff);
    for (std::size_t i = 0; i < last.size(); ++i) {
        const double dx = points[i][0] - last[i][0];
        const double dy = points[i][1] - last[i][1];
        if (std::sqrt(dx * dx + dy * dy) > limit)
            return true;
    }
    return false;
}

bool CalibrationScannerModel::passFrameGate(bool reconSuccess, bool count)
{
    bool limitReached = false;
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        // Only the accuracy check and practice mode are gated; in the other cases the caller
        // decides from the result code.
        if (checkType != nl::CalibTypeCheck && !practiceMode.load())
            return true;
        // From errorCheck 2 upwards even a reconstructed frame does not get through here.
        if (settings.errorCheck < 2 && reconSuccess)
            return true;
        // With count false the method is a mere query: the error count and the groups stay
        // untouched.
        if (!count)
            return false;
        // The count is not reset here. With errorFrameCount 3, the third failure reports the error
        // and so does each later one until the count is set back. A failure also discards the
        // groups gathered so far.
        ++gateErrorCount;
        frameGroups.clear();
        laserGroups.clear();
        limitReached = gateErrorCount >= settings.errorFrameCount;
    }
    // Emitted after the lock is released, since a directly connected receiver may call back into
    // the model.
    if (limitReached)
        emit sigCrudeCheckError();
    return false;
}

bool CalibrationScannerModel::isLastStepOfGroup() const
{
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    const nl::CalibMarkConfig* config = currentMarkConfig();
    if (!config)
        return false;
    const std::map<int, const nl::CalibMarkConfig*> group = getMarkConfigMap(config->step);
    // A step whose group has no entries counts as its own last step, whereas a missing
    // configuration above does not.
    if (group.empty())
        return true;
    // The map is ordered by index, so rbegin is the highest one: in a group with indices 4, 5 and
    // 6 only step 6 is the last.
    return config->index == group.rbegin()->first;
}

// ---- frame files and the device side ----

void CalibrationScannerModel::restoreWorkingParams(int kind)
{
    const QString unit = serialFolder();
    // The copy comes before setWorkInfo, so that call finds the refreshed currentparam folder.
    // calibExec relies on this between the infrared and the colour calibration.
    NaloUtil::copyDirectory(unit + QStringLiteral("/camparam"), unit + QStringLiteral("/currentparam"), true);
    setWorkInfo(kind);
}

int CalibrationScannerModel::reuseCalibFramesForCheck()
{
    // Held for the whole copying, so the plan, the saved numbers and imageIndex stay consistent. A
    // delivery that needs the capture state waits until the files are done.
    std::lock_guard<std::recursive_mutex> lock(captureMutex);
    const nl::CalibStepPlan* plan = planOfType(checkType);
    // Without a plan nothing is touched: the check folders keep their files and imageIndex its
    // value.
    if (!plan)
        return 0;
    // The check reads every set of the check folders: only the reused
    // ones may be there.
    emptyFrameFolders(nl::CalibTypeCheck);
    const QString unit = serialFolder();
    const QString image = unit + QStringLiteral("/image");
    const QString check = unit + QStringLiteral("/check");
    const QString data = QStringLiteral("data");
    const QString sync = QStringLiteral("syncData");
    const bool laser = deviceType == nl::kCalibDeviceTypeLaser;
    // The number the next reused set gets. It grows only after a complete set, so the check
    // folders are numbered without gaps: if saved sets 2, 5 and 7 are wanted and 5 has no files, 2
    // becomes 0, 7 becomes 1, and the result is 2.
    int n = 0;
    for (const auto& entry : *plan) {
        const nl::CalibMarkConfig& config = entry.second;
        if (!config.check)
            continue;
        // The files of a step carry the number they were saved under, not
        // the step's index.
        const auto saved = savedNumberOfStep.find(config.index);
        if (saved == savedNumberOfStep.end()) {
            logger->warn("reuseCalibFramesForCheck: no frames saved for step {}", config.index);
            continue;
        }
        const int k = saved->second;
        if (laser) {
            if (!frameFileExists(frameFile(image, sync, 'L', k)) || !frameFileExists(frameFile(image, sync, 'R', k)))
                continue;
            // An earlier step whose copy broke off may have left files under this number, since n
            // did not advance. They must go, or sets of two steps would mix.
            removeFrameFile(frameFile(check, sync, 'L', n));
            removeFrameFile(frameFile(check, sync, 'R', n));
            removeFrameFile(frameFile(check, sync, '-', n));
            // The data pair is optional for a laser unit: whether the step counts depends on the
            // syncData files alone, the prefix checkExec passes to the manager for these units.
            if (frameFileExists(frameFile(image, data, 'L', k)) && frameFileExists(frameFile(image, data, 'R', k))) {
                removeFrameFile(frameFile(check, data, 'L', n));
                removeFrameFile(frameFile(check, data, 'R', n));
                copyFrameFile(frameFile(image, data, 'L', k), frameFile(check, data, 'L', n));
                copyFrameFile(frameFile(image, data, 'R', k), frameFile(check, data, 'R', n));
            }
            const bool pair = copyFrameFile(frameFile(image, sync, 'L', k), frameFile(check, sync, 'L', n)) &&
                              copyFrameFile(frameFile(image, sync, 'R', k), frameFile(check, sync, 'R', n));
            // The set counts only when left, right and the "-" file have all been copied.
            // Otherwise n stays and the next step takes over the number.
            if (pair && frameFileExists(frameFile(image, sync, '-', k)) &&
                copyFrameFile(frameFile(image, sync, '-', k), frameFile(check, sync, '-', n))) {
                ++n;
                // n has already moved on, so n - 1 is the set just finished. Its laser plane
                // images get the same number in each of the three directions.
                for (int direction = 0; direction < 3; ++direction)
                    copyLaserCheckFrames(k, n - 1, direction);
            }
        } else {
            // Other units use the data files as their main set, under the same rule: the sources
            // are checked before anything is removed, and n advances only after three good copies.
            if (!frameFileExists(frameFile(image, data, 'L', k)) || !frameFileExists(frameFile(image, data, 'R', k)))
                continue;
            removeFrameFile(frameFile(check, data, 'L', n));
            removeFrameFile(frameFile(check, data, 'R', n));
            removeFrameFile(frameFile(check, data, '-', n));
            const bool pair = copyFrameFile(frameFile(image, data, 'L', k), frameFile(check, data, 'L', n)) &&
                              copyFrameFile(frameFile(image, data, 'R', k), frameFile(check, data, 'R', n));
            if (pair && frameFileExists(frameFile(image, data, '-', k)) &&
                copyFrameFile(frameFile(image, data, '-', k), frameFile(check, data, '-', n)))
                ++n;
        }
    }
    // From here on imageIndex is the number of reused sets, no longer the count of the calibration
    // captures that calibExec reads from it.
    imageIndex = n;
    return n;
}

void CalibrationScannerModel::copyLaserCheckFrames(int source, int target, int direction)
{
    const QString laser = serialFolder() + QStringLiteral("/laserPlane");
    // Source 5, target 1 and direction 2 copy laserPlane/imgD2/dataL5.bin to
    // laserPlane/chkD2/dataL1.bin, and the right image likewise.
    const QString from = QStringLiteral("%1/imgD%2").arg(laser).arg(direction);
    const QString to = QStringLiteral("%1/chkD%2").arg(laser).arg(direction);
    const QString data = QStringLiteral("data");
    // Removed first, so that a missing source leaves no older image under this number to be
    // checked in its place.
    removeFrameFile(frameFile(to, data, 'L', target));
    removeFrameFile(frameFile(to, data, 'R', target));
    copyFrameFile(frameFile(from, data, 'L', source), frameFile(to, data, 'L', target));
    copyFrameFile(frameFile(from, data, 'R', source), frameFile(to, data, 'R', target));
}

void CalibrationScannerModel::switchLaserOn()
{
    // Other unit types are left alone here. stopBoardReading, in contrast, switches the laser on
    // without asking for the type.
    if (getDeviceType() != nl::kCalibDeviceTypeLaser)
        return;
    if (ICalibrationDevice* calibration = calibrationDevice())
        calibration->laserOn();
}

void CalibrationScannerModel::switchLaserOff()
{
    if (getDeviceType() != nl::kCalibDeviceTypeLaser)
        return;
    // The device may be absent; the call is then skipped without a report to the caller.
    if (ICalibrationDevice* calibration = calibrationDevice())
        calibration->laserOff();
}
