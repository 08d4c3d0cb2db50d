#pragma once

// Calibration settings of a scanner model: the record the calibration engines
// read, the model information the settings depend on, and the key table of
// the settings file.
//
// The settings file is an INI file (IniFile) with one key per setting. The key
// table below is the one description of that file: the section and key
// names, the order in which they are written, the value type and the default
// of the plain configuration (CustomCfg). The per-model defaults and the
// classes that read and write the file are in CalibSettingsFile.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nl {

// What the settings of a model depend on besides the model: the scanner's
// firmware version as the device reports it ("v3.2.22.0") and the version
// comparison that decides the high-resolution mode (firmware, minimum) -> 1
// firmware newer, 2 minimum newer, 0 equal, -1 not comparable
// (util::compareFirmwareVersion).
struct CalibModelInfo
{
    std::string firmwareVersion;
    std::function<int(const std::string&, const std::string&)> compareVersion;
};

// The settings of one calibration run, copied from the model's settings
// file. Field names are the file's key names; the initialisers are the
// defaults of the plain configuration (the per-model defaults differ in a
// few keys, see CalibSettingsFile.h).
struct CalibConfigValues
{
    // [ScanParam]
    std::int32_t gain = 1;
    std::int32_t exposure = 5000;
    std::int32_t frameTime = 7000;
    std::int32_t frameWidth = 640;   // calibration image size in pixels
    std::int32_t frameHeight = 400;
    // [threshold]
    double depthDefinition = 1.0;
    double rgbDefinition = 0.5;
    // [Precision]
    double valid = 0.5;    // limit of the left-right error
    double validLC = 3.0;  // limit of the left-colour error
    double invalid = 10.0; // both limits in a crude calibration
    double accurate = 0.2;
    double single = 0.5;
    double HorAngle = 10.0;
    double validDimension = 1.0; // tolerance of the dimension check
    // [threshold]
    std::int32_t angleMin = 10;
    std::int32_t angleMax = 10;
    std::int32_t distance = 10; // tolerance of the frame check's distance test
    std::int32_t position = 10; // margin of the frame check's position test
    std::int32_t invalidFrameCount = 3;
    // [Proecess]
    std::int32_t picNum = 4;
    std::int32_t pixelDiff = 4;
    // [PixelSize]
    std::int32_t pixelSize = 840;
    // [CrudeCheck]
    std::int32_t errorFrameCount = 30;
    // [Test]
    bool UserDefalutMarkConfig = true;
    // [Path] the work directory that roots every calibration work folder;
    // the default is the settings folder followed by "/default".
    std::string WorkDir;
    // [Test]
    bool scannerShowRightImage = false;
    // [CameraParam]
    std::int32_t rgbExposure = 8;
    // [Test]
    std::int32_t errorCheck = 0;
    // [CameraParam]
    std::int32_t luminance = 48;
    // [Laser] check thresholds per laser line id, cross then parallel
    // direction; the two lists hold the same seven values in id order.
    double checkThreshold_crossDirection_ID0 = 0.2;
    double checkThreshold_crossDirection_ID1 = 0.2;
    double checkThreshold_crossDirection_ID2 = 0.2;
    double checkThreshold_crossDirection_ID3 = 0.2;
    double checkThreshold_crossDirection_ID4 = 0.2;
    double checkThreshold_crossDirection_ID5 = 0.2;
    double checkThreshold_crossDirection_ID6 = 0.2;
    std::vector<double> crossDirectionThresholds;
    double checkThreshold_parallelDirection_ID0 = 0.2;
    double checkThreshold_parallelDirection_ID1 = 0.2;
    double checkThreshold_parallelDirection_ID2 = 0.2;
    double checkThreshold_parallelDirection_ID3 = 0.2;
    double checkThreshold_parallelDirection_ID4 = 0.2;
    double checkThreshold_parallelDirection_ID5 = 0.2;
    double checkThreshold_parallelDirection_ID6 = 0.2;
    std::vector<double> parallelDirectionThresholds;
    // [Laser] expected point counts per laser line id: four non-negative
    // integers separated by single spaces, kept as the file's text.
    std::string piontCount_crossDirection_ID0 = "1500 5000 5000 1000";
    std::string piontCount_crossDirection_ID1 = "1500 7000 5000 1000";
    std::string piontCount_crossDirection_ID2 = "2000 7000 6000 1500";
    std::string piontCount_crossDirection_ID3 = "2000 7000 6000 1500";
    std::string piontCount_crossDirection_ID4 = "1500 5000 5000 1500";
    std::string piontCount_crossDirection_ID5 = "1000 4000 5000 1000";
    std::string piontCount_crossDirection_ID6 = "500 2000 2000 1000";
    std::string piontCount_parallelDirection_ID0 = "1000 7000 5000 1000";
    std::string piontCount_parallelDirection_ID1 = "2000 5000 5000 1000";
    std::string piontCount_parallelDirection_ID2 = "2000 5000 5000 1000";
    std::string piontCount_parallelDirection_ID3 = "2000 5000 5000 1000";
    std::string piontCount_parallelDirection_ID4 = "1000 5000 5000 1000";
    std::string piontCount_parallelDirection_ID5 = "2000 7000 7000 1000";
    std::string piontCount_parallelDirection_ID6 = "1000 6000 6000 1000";
    // [Laser]
    bool bOutputPoints = false;

    // The threshold of a laser line id 0..6 (the scalar fields).
    double crossThreshold(int id) const;
    double parallelThreshold(int id) const;
};

// The same record under the name the calibration manager's callers use.
using CalibSettings = CalibConfigValues;

// Every value of the settings file: the record plus the three keys that live
// only in the file ([Main] coverCfg, [ScanParam] rgbAuto and depthAuto).
struct CalibFileValues : CalibConfigValues
{
    std::int32_t coverCfg = 20;
    bool rgbAuto = false;
    bool depthAuto = false;
};

// The keys of the settings file, in the order the file holds them.
enum class CalibKey : int
{
    coverCfg,
    WorkDir,
    pixelSize,
    rgbAuto,
    depthAuto,
    gain,
    exposure,
    frameTime,
    frameWidth,
    frameHeight,
    depthDefinition,
    rgbDefinition,
    distance,
    position,
    angleMin,
    angleMax,
    invalidFrameCount,
    picNum,
    pixelDiff,
    valid,
    validLC,
    invalid,
    accurate,
    single,
    HorAngle,
    validDimension,
    errorFrameCount,
    UserDefalutMarkConfig,
    errorCheck,
    scannerShowRightImage,
    rgbExposure,
    luminance,
    crossThreshold0, // checkThreshold_crossDirection_ID0 .. ID6
    crossThreshold1,
    crossThreshold2,
    crossThreshold3,
    crossThreshold4,
    crossThreshold5,
    crossThreshold6,
    parallelThreshold0, // checkThreshold_parallelDirection_ID0 .. ID6
    parallelThreshold1,
    parallelThreshold2,
    parallelThreshold3,
    parallelThreshold4,
    parallelThreshold5,
    parallelThreshold6,
    crossPointCount0, // piontCount_crossDirection_ID0 .. ID6
    crossPointCount1,
    crossPointCount2,
    crossPointCount3,
    crossPointCount4,
    crossPointCount5,
    crossPointCount6,
    parallelPointCount0, // piontCount_parallelDirection_ID0 .. ID6
    parallelPointCount1,
    parallelPointCount2,
    parallelPointCount3,
    parallelPointCount4,
    parallelPointCount5,
    parallelPointCount6,
    bOutputPoints,
};

constexpr std::size_t kCalibKeyCount = static_cast<std::size_t>(CalibKey::bOutputPoints) + 1;

enum class CalibValueType
{
    Int,    // 32-bit signed; written "%d", read as by atoi
    Double, // written "%f" (six decimals), read as by atof
    Bool,   // written "true"/"false"; "true", "1", "false", "0" in any case read
    String, // kept as it stands
};

// One row of the key table.
struct CalibKeyInfo
{
    CalibKey key;
    const char* section;
    const char* name;
    CalibValueType type;
    // Default of the plain configuration: ints, doubles and bools (0 or 1)
    // as a number, strings as text. WorkDir has no constant default (text
    // null): it is the settings folder followed by "/default".
    double number;
    const char* text;
};

// The key table in file order (index = the CalibKey's value).
const std::array<CalibKeyInfo, kCalibKeyCount>& calibKeyTable();
const CalibKeyInfo& calibKeyInfo(CalibKey key);
// The row of a key name (exact, case-sensitive); null for an unknown name.
const CalibKeyInfo* findCalibKey(const std::string& name);

// Typed access to the field of a key; the field type must match the key's
// type (ints for Int keys and so on), else the call returns null.
std::int32_t* calibIntField(CalibFileValues& values, CalibKey key);
double* calibDoubleField(CalibFileValues& values, CalibKey key);
bool* calibBoolField(CalibFileValues& values, CalibKey key);
std::string* calibStringField(CalibFileValues& values, CalibKey key);

// The value of a key as the settings file writes it ("%d", "%f", "true" /
// "false", or the text).
std::string calibValueText(const CalibFileValues& values, CalibKey key);

} // namespace nl
