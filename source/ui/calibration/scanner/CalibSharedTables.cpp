/*
 * Turns device type codes and serials into calibration device types and a yes or no on the colour
 * camera, and hands out the parameter file names, the user's calibration folder and the last
 * calibration date. The lists are function-local statics, built on first use and constant
 * afterwards. The date is the one value that changes at run time, so its getter and setter hold
 * the same mutex and pass copies.
 */
#include "CalibSharedTables.h"

#include "CalibModelConfig.h"
#include "NaloScanGlobal.h"

#include <QStandardPaths>

#include <mutex>

namespace {

constexpr int kSharedLaserCode = 0x200000;
constexpr int kSharedUnsupportedType = 17;

struct SharedCodeEntry
{
    int code;
    int calibDeviceType;
};

// Device type code -> calibration device type; the companion scanner is
// decided by its selected camera.
constexpr SharedCodeEntry kSharedCodeTable[] = {
    {0x10000, 0},  {0x20000, 1},  {0x30000, 2},  {0x40000, 4},  {0x70000, 14},
    {0x90000, 5},  {0xa0000, 12}, {0xb0000, 7},  {0xc0000, 8},  {0xd0000, 9},
    {0xf0000, 13}, {0x100000, 15}, {kSharedLaserCode, 16},
};

std::mutex& calibrationTimeMutex()
{
    static std::mutex mutex;
    return mutex;
}

QDateTime& calibrationTime()
{
    static QDateTime time;
    return time;
}

} // namespace

// The companion code 0xe0000 has no table row, so it must be tested before the loop. 0x30000 gives
// 2, and an unlisted code such as 0x50000 falls through to 17.
int CalibSharedTables::calibDeviceTypeFromCode(int code, bool nearSelected)
{
    if (code == kCompanionCode) {
        return nearSelected ? kCompanionNearType : kCompanionFarType;
    }
    for (const SharedCodeEntry& entry : kSharedCodeTable) {
        if (entry.code == code) {
            return entry.calibDeviceType;
        }
    }
    return kSharedUnsupportedType;
}

std::string CalibSharedTables::calibModelCode(int calibDeviceType)
{
    return nl::calibDeviceCode(calibDeviceType);
}

const std::vector<std::string>& CalibSharedTables::calibParamFilesRgb()
{
    static const std::vector<std::string> files = {
        "/mapparamL.bin", "/mapparamR.bin", "/camparamLR/P.bin", "/camparamLR/Q.bin", "/camparam.yaml",
        "/Pl.bin",        "/Distort.bin",   "/LC_RT.bin",        "/Prgb.bin",
    };
    return files;
}

const std::vector<std::string>& CalibSharedTables::calibParamFiles()
{
    // Copies the first six names, "/mapparamL.bin" to "/Pl.bin"; inserting or moving a name among
    // them changes this list too.
    static const std::vector<std::string> files(calibParamFilesRgb().begin(), calibParamFilesRgb().begin() + 6);
    return files;
}

const std::string& CalibSharedTables::laserExtraParamFile()
{
    static const std::string file = "/tovanExtra.bin";
    return file;
}

bool CalibSharedTables::hasRgbCamera(const QString& serial)
{
    const int code = NaloScanGlobal::deviceTypeFromSerial(serial);
    if (code != 0x30000 && code != kSharedLaserCode) {
        return true;
    }
    // The size test guards at(16), which needs at least 17 characters.
    return serial.size() <= 16 || serial.at(16) != QLatin1Char('0');
}

std::string CalibSharedTables::calibUserFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return (base + QStringLiteral("/calibration/NaloScanCalibration")).toStdString();
}

QDateTime CalibSharedTables::lastCalibrationTime()
{
    std::lock_guard<std::mutex> lock(calibrationTimeMutex());
    return calibrationTime();
}

void CalibSharedTables::setLastCalibrationTime(const QDateTime& time)
{
    std::lock_guard<std::mutex> lock(calibrationTimeMutex());
    calibrationTime() = time;
}
