#pragma once

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

// The constant tables the calibration sources share, and the calibration
// date of the connected unit. Every operation is static and may be called
// from any thread.
//
// The model code of a calibration device type is the back end's
// (nl::calibDeviceCode); this class keeps no table of its own for it.
class CalibSharedTables
{
public:
    CalibSharedTables() = delete;

    // Device type code of the companion scanner, whose two cameras are
    // calibrated one after the other.
    static constexpr int kCompanionCode = 0xe0000;
    // Its near and far camera as calibration device types.
    static constexpr int kCompanionNearType = 10;
    static constexpr int kCompanionFarType = 11;

    // Calibration device type (0..16, 17 not supported) of a device type
    // code (NaloScanGlobal::deviceTypeFromSerial). The companion scanner
    // (0xe0000) gives 10 for its near camera (nearSelected) and 11 for the
    // far one.
    static int calibDeviceTypeFromCode(int code, bool nearSelected);

    // Model code of a calibration device type ("0L1" for 16, "0A6C" for 3);
    // empty for 17 and any other value.
    static std::string calibModelCode(int calibDeviceType);

    // The parameter files of a unit, relative names beginning with "/", in
    // upload order: nine for a unit with a colour camera, six without. The
    // six-name list is the start of the nine-name list.
    static const std::vector<std::string>& calibParamFilesRgb();
    static const std::vector<std::string>& calibParamFiles();
    // The file the laser scanner (code 0x200000) keeps besides them.
    static const std::string& laserExtraParamFile();

    // Whether the unit of the serial has a colour camera: false only for
    // the codes 0x30000 and 0x200000 whose character 16 (from 0) is "0"; a
    // shorter serial counts as having one.
    static bool hasRgbCamera(const QString& serial);

    // The calibration folder of this user: the application configuration
    // location + "/calibration/NaloScanCalibration" (UTF-8). It holds the
    // calibration settings files and the board's "code" file.
    static std::string calibUserFolder();

    // The calibration date of the connected unit as read at the last
    // successful calibration entry; null (invalid) until then.
    static QDateTime lastCalibrationTime();
    static void setLastCalibrationTime(const QDateTime& time);
};
