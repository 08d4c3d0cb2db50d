// The calibration board's QR data: the board code read from the colour
// images of the laser scanner, its data part turned into the board's
// measured points for the calibration manager, and the last accepted code
// kept in the user's calibration folder for the next run.
//
// Board code text: the data part, a line feed and the code part, split at
// the last line feed. The data part must not be empty (its format is the
// board decoder's); the code part is exactly 16 characters, "01" as its
// third and fourth. The text comes from outside (a camera image, a file):
// its length is capped before anything else looks at it, and the decoder
// refuses anything but its own strict format.

#include "CalibrationScannerModel.h"

#include "CalibrationQR.h"
#include "ICalibrationDevice.h"
#include "Logger.h"
#include "QrCodeReader.h"
#include "UtilFile.h"

#include <QDir>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCodePartLength = 16;
// The longest text that can be a board code: the longest data part the
// decoder takes, the line feed and the code part.
constexpr int kMaxBoardCodeLength =
    static_cast<int>(wdalgo::calibrationqr::CalibrationQR::kMaxDataLength) + 1 + kCodePartLength;
// The longest stored file read: that many characters in UTF-8.
constexpr std::int64_t kMaxStoredCodeBytes = 4 * kMaxBoardCodeLength;
// Pause after an accepted code before the board page is told to finish,
// so that its success message can be read.
constexpr auto kFinishPause = std::chrono::milliseconds(1200);

const char kCodeFileName[] = "code";
const char kPointsFileName[] = "points";

struct BoardCodeParts
{
    QString data;
    QString code;
};

// Splits a board code text into its parts; false when the text is no board
// code.
bool splitBoardCode(const QString& text, BoardCodeParts& parts)
{
    if (text.size() > kMaxBoardCodeLength)
        return false;
    const int split = text.lastIndexOf(QLatin1Char('\n'));
    if (split < 0)
        return false;
    parts.data = text.left(split);
    parts.code = text.mid(split + 1);
    return !parts.data.isEmpty() && parts.code.size() == kCodePartLength &&
           parts.code.mid(2, 2) == QLatin1String("01");
}

std::string boardFilePath(const char* name)
{
    return CalibrationScannerModel::calibBackupRoot() + "/" + name;
}

// Replaces a file of the user's calibration folder (made when missing).
bool writeBoardFile(const char* name, const std::string& content)
{
    QDir().mkpath(QString::fromStdString(CalibrationScannerModel::calibBackupRoot()));
    return util::writeFileAtomic(boardFilePath(name), content);
}

} // namespace

void CalibrationScannerModel::readBoardCode(const QImage& colour)
{
    if (!boardReader)
        return;
    const QString text = boardReader->decode(colour);
    if (text.isEmpty())
        return;
    logger->info("qr_code length is {}  qr_code:{}", text.size(), text.left(kMaxBoardCodeLength).toStdString());

    BoardCodeParts parts;
    if (!splitBoardCode(text, parts)) {
        emit sigReadingQRInfo(tr("未识别到正确的标定板信息，请重新尝试"), false);
        logger->error("QR format error");
        return;
    }
    // A code the decoder or the manager refuses: the next image is tried.
    if (!applyBoardData(parts.data))
        return;

    const QString stored = parts.data + QLatin1Char('\n') + parts.code;
    if (!writeBoardFile(kCodeFileName, stored.toUtf8().toStdString()))
        logger->error("cannot write the board code file {}", boardFilePath(kCodeFileName));
    emit sigReadingQRInfo(tr("标定板信息已录入成功"), true);
    // Image sets that arrive meanwhile are dropped (this delivery is still
    // in progress).
    std::this_thread::sleep_for(kFinishPause);
    emit sigFinishReadingQR();
}

bool CalibrationScannerModel::applyBoardData(const QString& data)
{
    if (!boardDecoder)
        return false;
    const QByteArray bytes = data.toLatin1();
    std::vector<wdalgo::calibrationqr::BoardPoint> points;
    if (boardDecoder->Decode(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), points) !=
        wdalgo::calibrationqr::QR_CALIB_OK) {
        logger->error("QR information is empty");
        return false;
    }
    if (dumpBoardPoints) {
        std::ostringstream out;
        for (const auto& point : points)
            out << point[0] << ' ' << point[1] << ' ' << point[2] << ' ' << std::endl;
        if (!writeBoardFile(kPointsFileName, out.str()))
            logger->error("cannot write the board points file {}", boardFilePath(kPointsFileName));
    }
    nl::ICalibrationMgr::BoardPoints values;
    values.reserve(points.size());
    for (const auto& point : points)
        values.emplace_back(point[0], point[1], point[2]);
    return calibMgr->setMeasurementValues(values) == 0;
}

bool CalibrationScannerModel::loadStoredBoardData()
{
    const std::string path = boardFilePath(kCodeFileName);
    if (!util::fileExists(path))
        return false;
    const std::int64_t size = util::fileSize(path);
    std::vector<char> bytes;
    if (size <= 0 || size > kMaxStoredCodeBytes || util::readFileToVector(path, bytes) == 0) {
        logger->warn("the stored board code {} is not read (size {})", path, size);
        return false;
    }
    BoardCodeParts parts;
    if (!splitBoardCode(QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())), parts)) {
        logger->warn("the stored board code {} is no board code", path);
        return false;
    }
    return applyBoardData(parts.data);
}

void CalibrationScannerModel::stopBoardReading()
{
    readingBoard.store(false);
    if (ICalibrationDevice* calibration = calibrationDevice())
        calibration->laserOn();
}
