/*
 * Describes the settings file as a constant table and connects each key to its field in the values
 * record. A CalibKey's number is its row in the table, and the row's type tells which of the four
 * typed accessors returns the field's address. Reading and writing code can therefore walk the
 * table instead of naming every setting, as calibValueText does for a single key. Table, enum,
 * record and accessors must agree: a new key needs an entry in each of them.
 */
#include "CalibSettings.h"

#include <cstdio>
#include <cstring>

namespace nl {

namespace {

using SettingsKey = CalibKey;
using SettingsType = CalibValueType;

// The settings file: sections in the order they are written, keys in order
// within each section, and the plain configuration's defaults.
const std::array<CalibKeyInfo, kCalibKeyCount> kCalibKeys = {{
    {SettingsKey::coverCfg, "Main", "coverCfg", SettingsType::Int, 20, nullptr},
    {SettingsKey::WorkDir, "Path", "WorkDir", SettingsType::String, 0, nullptr},
    {SettingsKey::pixelSize, "PixelSize", "pixelSize", SettingsType::Int, 840, nullptr},
    {SettingsKey::rgbAuto, "ScanParam", "rgbAuto", SettingsType::Bool, 0, nullptr},
    {SettingsKey::depthAuto, "ScanParam", "depthAuto", SettingsType::Bool, 0, nullptr},
    {SettingsKey::gain, "ScanParam", "gain", SettingsType::Int, 1, nullptr},
    {SettingsKey::exposure, "ScanParam", "exposure", SettingsType::Int, 5000, nullptr},
    {SettingsKey::frameTime, "ScanParam", "frameTime", SettingsType::Int, 7000, nullptr},
    {SettingsKey::frameWidth, "ScanParam", "frameWidth", SettingsType::Int, 640, nullptr},
    {SettingsKey::frameHeight, "ScanParam", "frameHeight", SettingsType::Int, 400, nullptr},
    {SettingsKey::depthDefinition, "threshold", "depthDefinition", SettingsType::Double, 1.0, nullptr},
    {SettingsKey::rgbDefinition, "threshold", "rgbDefinition", SettingsType::Double, 0.5, nullptr},
    {SettingsKey::distance, "threshold", "distance", SettingsType::Int, 10, nullptr},
    {SettingsKey::position, "threshold", "position", SettingsType::Int, 10, nullptr},
    {SettingsKey::angleMin, "threshold", "angleMin", SettingsType::Int, 10, nullptr},
    {SettingsKey::angleMax, "threshold", "angleMax", SettingsType::Int, 10, nullptr},
    {SettingsKey::invalidFrameCount, "threshold", "invalidFrameCount", SettingsType::Int, 3, nullptr},
    {SettingsKey::picNum, "Proecess", "picNum", SettingsType::Int, 4, nullptr},
    {SettingsKey::pixelDiff, "Proecess", "pixelDiff", SettingsType::Int, 4, nullptr},
    {SettingsKey::valid, "Precision", "valid", SettingsType::Double, 0.5, nullptr},
    {SettingsKey::validLC, "Precision", "validLC", SettingsType::Double, 3.0, nullptr},
    {SettingsKey::invalid, "Precision", "invalid", SettingsType::Double, 10.0, nullptr},
    {SettingsKey::accurate, "Precision", "accurate", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::single, "Precision", "single", SettingsType::Double, 0.5, nullptr},
    {SettingsKey::HorAngle, "Precision", "HorAngle", SettingsType::Double, 10.0, nullptr},
    {SettingsKey::validDimension, "Precision", "validDimension", SettingsType::Double, 1.0, nullptr},
    {SettingsKey::errorFrameCount, "CrudeCheck", "errorFrameCount", SettingsType::Int, 30, nullptr},
    {SettingsKey::UserDefalutMarkConfig, "Test", "UserDefalutMarkConfig", SettingsType::Bool, 1, nullptr},
    {SettingsKey::errorCheck, "Test", "errorCheck", SettingsType::Int, 0, nullptr},
    {SettingsKey::scannerShowRightImage, "Test", "scannerShowRightImage", SettingsType::Bool, 0, nullptr},
    {SettingsKey::rgbExposure, "CameraParam", "rgbExposure", SettingsType::Int, 8, nullptr},
    {SettingsKey::luminance, "CameraParam", "luminance", SettingsType::Int, 48, nullptr},
    {SettingsKey::crossThreshold0, "Laser", "checkThreshold_crossDirection_ID0", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold1, "Laser", "checkThreshold_crossDirection_ID1", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold2, "Laser", "checkThreshold_crossDirection_ID2", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold3, "Laser", "checkThreshold_crossDirection_ID3", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold4, "Laser", "checkThreshold_crossDirection_ID4", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold5, "Laser", "checkThreshold_crossDirection_ID5", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossThreshold6, "Laser", "checkThreshold_crossDirection_ID6", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold0, "Laser", "checkThreshold_parallelDirection_ID0", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold1, "Laser", "checkThreshold_parallelDirection_ID1", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold2, "Laser", "checkThreshold_parallelDirection_ID2", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold3, "Laser", "checkThreshold_parallelDirection_ID3", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold4, "Laser", "checkThreshold_parallelDirection_ID4", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold5, "Laser", "checkThreshold_parallelDirection_ID5", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::parallelThreshold6, "Laser", "checkThreshold_parallelDirection_ID6", SettingsType::Double, 0.2, nullptr},
    {SettingsKey::crossPointCount0, "Laser", "piontCount_crossDirection_ID0", SettingsType::String, 0, "1500 5000 5000 1000"},
    {SettingsKey::crossPointCount1, "Laser", "piontCount_crossDirection_ID1", SettingsType::String, 0, "1500 7000 5000 1000"},
    {SettingsKey::crossPointCount2, "Laser", "piontCount_crossDirection_ID2", SettingsType::String, 0, "2000 7000 6000 1500"},
    {SettingsKey::crossPointCount3, "Laser", "piontCount_crossDirection_ID3", SettingsType::String, 0, "2000 7000 6000 1500"},
    {SettingsKey::crossPointCount4, "Laser", "piontCount_crossDirection_ID4", SettingsType::String, 0, "1500 5000 5000 1500"},
    {SettingsKey::crossPointCount5, "Laser", "piontCount_crossDirection_ID5", SettingsType::String, 0, "1000 4000 5000 1000"},
    {SettingsKey::crossPointCount6, "Laser", "piontCount_crossDirection_ID6", SettingsType::String, 0, "500 2000 2000 1000"},
    {SettingsKey::parallelPointCount0, "Laser", "piontCount_parallelDirection_ID0", SettingsType::String, 0, "1000 7000 5000 1000"},
    {SettingsKey::parallelPointCount1, "Laser", "piontCount_parallelDirection_ID1", SettingsType::String, 0, "2000 5000 5000 1000"},
    {SettingsKey::parallelPointCount2, "Laser", "piontCount_parallelDirection_ID2", SettingsType::String, 0, "2000 5000 5000 1000"},
    {SettingsKey::parallelPointCount3, "Laser", "piontCount_parallelDirection_ID3", SettingsType::String, 0, "2000 5000 5000 1000"},
    {SettingsKey::parallelPointCount4, "Laser", "piontCount_parallelDirection_ID4", SettingsType::String, 0, "1000 5000 5000 1000"},
    {SettingsKey::parallelPointCount5, "Laser", "piontCount_parallelDirection_ID5", SettingsType::String, 0, "2000 7000 7000 1000"},
    {SettingsKey::parallelPointCount6, "Laser", "piontCount_parallelDirection_ID6", SettingsType::String, 0, "1000 6000 6000 1000"},
    {SettingsKey::bOutputPoints, "Laser", "bOutputPoints", SettingsType::Bool, 0, nullptr},
}};

// Index of a key inside its run of seven laser keys, -1 outside.
int laserKeyId(CalibKey key, CalibKey first)
{
    // Relies on the seven ids of a run being consecutive in CalibKey. Measured from
    // crossThreshold0, crossThreshold3 gives 3, while parallelThreshold0 gives 7 and luminance
    // gives -1; both of these are outside the run and return -1.
    const int offset = static_cast<int>(key) - static_cast<int>(first);
    return offset >= 0 && offset < 7 ? offset : -1;
}

} // namespace

// Returns a reference to the constant table itself, so no copy is made and the rows stay valid
// while the program runs. Walking it from the front visits the keys in file order, with the keys
// of one section next to each other.
const std::array<CalibKeyInfo, kCalibKeyCount>& calibKeyTable()
{
    return kCalibKeys;
}

// Uses the key's number directly as the index, without a search or a range check, so the argument
// must be a real enumerator. It also depends on the table having the same order as CalibKey: a row
// inserted in only one of the two would shift every later key to a wrong section, name, type and
// default.
const CalibKeyInfo& calibKeyInfo(CalibKey key)
{
    return kCalibKeys[static_cast<std::size_t>(key)];
}

// Searches by name alone, without the section, so key names have to be unique across the whole
// file; with a duplicate, the first row would win. The returned pointer refers to the constant
// table and must not be freed. Names match as the table spells them, so
// "piontCount_crossDirection_ID0" and "UserDefalutMarkConfig" are found only in that spelling.
const CalibKeyInfo* findCalibKey(const std::string& name)
{
    // Every row needs a name, because comparing a std::string with a null pointer is undefined.
    // std::array accepts fewer initialisers than its size and fills the rest with null names, so a
    // forgotten row would compile and cause trouble here.
    for (const CalibKeyInfo& info : kCalibKeys) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

// Reads the seven separate fields, not the crossDirectionThresholds vector, so a change made to
// the vector alone does not show here.
double CalibConfigValues::crossThreshold(int id) const
{
    // The position in this list is the laser line id, so the order of the addresses matters.
    const double* values[] = {&checkThreshold_crossDirection_ID0, &checkThreshold_crossDirection_ID1,
                              &checkThreshold_crossDirection_ID2, &checkThreshold_crossDirection_ID3,
                              &checkThreshold_crossDirection_ID4, &checkThreshold_crossDirection_ID5,
                              &checkThreshold_crossDirection_ID6};
    // The range test comes before the array access. An id outside 0..6 gives 0.0, which a caller
    // cannot tell from a threshold stored as zero.
    return id >= 0 && id < 7 ? *values[id] : 0.0;
}

// Works as crossThreshold does, on the fields of the parallel direction, with the same 0.0 for an
// id outside 0..6.
double CalibConfigValues::parallelThreshold(int id) const
{
    const double* values[] = {&checkThreshold_parallelDirection_ID0, &checkThreshold_parallelDirection_ID1,
                              &checkThreshold_parallelDirection_ID2, &checkThreshold_parallelDirection_ID3,
                              &checkThreshold_parallelDirection_ID4, &checkThreshold_parallelDirection_ID5,
                              &checkThreshold_parallelDirection_ID6};
    return id >= 0 && id < 7 ? *values[id] : 0.0;
}

// The pointer leads into the caller's record, so writing through it changes the setting, and it is
// valid only as long as that record lives.
std::int32_t* calibIntField(CalibFileValues& v, CalibKey key)
{
    // These cases must cover exactly the keys that the table marks as Int. calibValueText picks
    // the accessor by the table's type and dereferences the result without a null test, so an Int
    // row with no case here would crash it.
    switch (key) {
    case SettingsKey::coverCfg: return &v.coverCfg;
    case SettingsKey::pixelSize: return &v.pixelSize;
    case SettingsKey::gain: return &v.gain;
    case SettingsKey::exposure: return &v.exposure;
    case SettingsKey::frameTime: return &v.frameTime;
    case SettingsKey::frameWidth: return &v.frameWidth;
    case SettingsKey::frameHeight: return &v.frameHeight;
    case SettingsKey::distance: return &v.distance;
    case SettingsKey::position: return &v.position;
    case SettingsKey::angleMin: return &v.angleMin;
    case SettingsKey::angleMax: return &v.angleMax;
    case SettingsKey::invalidFrameCount: return &v.invalidFrameCount;
    case SettingsKey::picNum: return &v.picNum;
    case SettingsKey::pixelDiff: return &v.pixelDiff;
    case SettingsKey::errorFrameCount: return &v.errorFrameCount;
    case SettingsKey::errorCheck: return &v.errorCheck;
    case SettingsKey::rgbExposure: return &v.rgbExposure;
    case SettingsKey::luminance: return &v.luminance;
    // Reached for keys of another type: depthAuto, for instance, is a Bool key and gives null
    // here.
    default: return nullptr;
    }
}

// Handles the laser thresholds by their offset in the enum and the other Double keys by a switch.
// Writing through the result changes only the scalar field; the vectors crossDirectionThresholds
// and parallelDirectionThresholds keep their old contents until they are filled again.
double* calibDoubleField(CalibFileValues& v, CalibKey key)
{
    // The fields are listed one by one because the record gives no array over them; entry n must
    // be the field of ID n.
    double* cross[] = {&v.checkThreshold_crossDirection_ID0, &v.checkThreshold_crossDirection_ID1,
                       &v.checkThreshold_crossDirection_ID2, &v.checkThreshold_crossDirection_ID3,
                       &v.checkThreshold_crossDirection_ID4, &v.checkThreshold_crossDirection_ID5,
                       &v.checkThreshold_crossDirection_ID6};
    double* parallel[] = {&v.checkThreshold_parallelDirection_ID0, &v.checkThreshold_parallelDirection_ID1,
                          &v.checkThreshold_parallelDirection_ID2, &v.checkThreshold_parallelDirection_ID3,
                          &v.checkThreshold_parallelDirection_ID4, &v.checkThreshold_parallelDirection_ID5,
                          &v.checkThreshold_parallelDirection_ID6};
    // For crossThreshold2 the offset is 2, which selects the ID2 field. Other keys give -1 and
    // fall through to the next test; the runs do not overlap, so at most one test succeeds.
    if (const int id = laserKeyId(key, SettingsKey::crossThreshold0); id >= 0) {
        return cross[id];
    }
    if (const int id = laserKeyId(key, SettingsKey::parallelThreshold0); id >= 0) {
        return parallel[id];
    }
    // Laser threshold keys have already returned at this point, so they need no cases here.
    switch (key) {
    case SettingsKey::depthDefinition: return &v.depthDefinition;
    case SettingsKey::rgbDefinition: return &v.rgbDefinition;
    case SettingsKey::valid: return &v.valid;
    case SettingsKey::validLC: return &v.validLC;
    case SettingsKey::invalid: return &v.invalid;
    case SettingsKey::accurate: return &v.accurate;
    case SettingsKey::single: return &v.single;
    case SettingsKey::HorAngle: return &v.HorAngle;
    case SettingsKey::validDimension: return &v.validDimension;
    default: return nullptr;
    }
}

// Covers the five Bool keys. Their table defaults are numbers, so code that applies a default
// through this pointer has to turn 0 or 1 into a bool.
bool* calibBoolField(CalibFileValues& v, CalibKey key)
{
    switch (key) {
    case SettingsKey::rgbAuto: return &v.rgbAuto;
    case SettingsKey::depthAuto: return &v.depthAuto;
    case SettingsKey::UserDefalutMarkConfig: return &v.UserDefalutMarkConfig;
    case SettingsKey::scannerShowRightImage: return &v.scannerShowRightImage;
    case SettingsKey::bOutputPoints: return &v.bOutputPoints;
    default: return nullptr;
    }
}

// Serves WorkDir and the fourteen point count keys, which are all the String keys in the table.
// The point counts stay one text per laser line, such as "1500 5000 5000 1000"; nothing here
// splits or checks them.
std::string* calibStringField(CalibFileValues& v, CalibKey key)
{
    std::string* cross[] = {&v.piontCount_crossDirection_ID0, &v.piontCount_crossDirection_ID1,
                            &v.piontCount_crossDirection_ID2, &v.piontCount_crossDirection_ID3,
                            &v.piontCount_crossDirection_ID4, &v.piontCount_crossDirection_ID5,
                            &v.piontCount_crossDirection_ID6};
    std::string* parallel[] = {&v.piontCount_parallelDirection_ID0, &v.piontCount_parallelDirection_ID1,
                               &v.piontCount_parallelDirection_ID2, &v.piontCount_parallelDirection_ID3,
                               &v.piontCount_parallelDirection_ID4, &v.piontCount_parallelDirection_ID5,
                               &v.piontCount_parallelDirection_ID6};
    if (key == SettingsKey::WorkDir) {
        return &v.WorkDir;
    }
    // The point counts form two further runs of seven in the enum, separate from the threshold
    // runs, so crossPointCount0 has offset 0 here although crossThreshold0 has the same line id.
    if (const int id = laserKeyId(key, SettingsKey::crossPointCount0); id >= 0) {
        return cross[id];
    }
    if (const int id = laserKeyId(key, SettingsKey::parallelPointCount0); id >= 0) {
        return parallel[id];
    }
    return nullptr;
}

// Looks up the key's type in the table, fetches the field through the matching accessor and
// formats it. The key must be a real enumerator, since both the table access and the dereferences
// depend on it.
std::string calibValueText(const CalibFileValues& values, CalibKey key)
{
    // The accessors take only a non-const record, hence the cast. It holds only while nothing
    // below writes through the pointers, because the caller's object may itself be const.
    CalibFileValues& v = const_cast<CalibFileValues&>(values); // read only below
    char buffer[64];
    switch (calibKeyInfo(key).type) {
    case SettingsType::Int:
        // A pixelSize of 840 becomes "840". Returning buffer builds a std::string from it, so the
        // local array does not outlive the call.
        std::snprintf(buffer, sizeof buffer, "%d", *calibIntField(v, key));
        return buffer;
    case SettingsType::Double:
        // Six decimals are written, so 0.2 becomes "0.200000" and a difference smaller than that
        // is lost in the text.
        std::snprintf(buffer, sizeof buffer, "%f", *calibDoubleField(v, key));
        return buffer;
    case SettingsType::Bool:
        return *calibBoolField(v, key) ? "true" : "false";
    case SettingsType::String:
        // Returned as a copy without quoting or trimming; an empty WorkDir gives an empty text.
        return *calibStringField(v, key);
    }
    // The four cases above cover every CalibValueType, so this is reached only with a value
    // outside the enum. A new type needs its own case, or its settings would be written as empty
    // text.
    return std::string();
}

} // namespace nl
