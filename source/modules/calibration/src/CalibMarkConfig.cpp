/*
 * Keeps the step plans in a map by device type and kind, and turns them into JSON text and back.
 * The constructor and load both begin with resetToBuiltIn, so a plan file only ever replaces a
 * plan that is already filled, and a file that fails leaves the built-in one in force. Reading
 * goes from file bytes through a JSON value and planFromJson to single records; writing takes the
 * same path backwards. Fields are read leniently: a missing or wrongly typed value keeps what the
 * record held before. Two helpers for unit serials stand at the end.
 */
#include "CalibMarkConfig.h"

#include "CalibStepPlans.h"
#include "LogRecord.h"
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "jsonxx.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>

namespace nl {

namespace {

// JSON keys of the record's fields.
const char kKeyName[] = "0_step_name";
// These keys are the file format. After renaming one, existing files would still load, but their
// value for that field would be passed over and the default used.
const char kKeyIndex[] = "1_index";
const char kKeyHeight[] = "2_height";
const char kKeyAngleLR[] = "3_angleLR";
const char kKeyAngleFB[] = "4_angleFB";
const char kKeyMarkLeft[] = "5_markLeft";
const char kKeyMarkRight[] = "6_markRight";
const char kKeyGain[] = "7_gain";
const char kKeyExposure[] = "8_exposure";
const char kKeyCheck[] = "a_check";
const char kKeyStep[] = "b_step";
const char kKeyRgbAutoExposure[] = "c_rgbAutoExposure";
const char kKeyDepthAutoExposureMode[] = "d_depthAutoExposureMode";
const char kKeyRgbMin[] = "e_rgbMin";
const char kKeyRgbMax[] = "f_rgbMax";
const char kKeyRgbExposureDefault[] = "g_rgbExposureDefault";
const char kKeyRgbInterval[] = "h_rgbInterval";

// Plan files of device type 16 and their plan codes, in reading order.
struct MarkPlanFile
{
    // Starts with a slash, since load appends it directly to a folder without trailing separator.
    const char* name;
    int code;
};
// Both resetToBuiltIn and load walk this table, so a file listed here also needs a built-in text
// for its plan code.
const MarkPlanFile kMarkPlanFiles[] = {
    {"/tovan.json", kPlanCodeLaserCalibration},
    {"/tovan_check.json", kPlanCodeLaserCheck},
    {"/tovan_prepose.json", kPlanCodeLaserPrepose},
};

// Units with their own mark layout. These are the serials of our own
// custom-mark units; the list is fixed in the program.
const char* const kCustomMarkSerials[] = {
    "NLM20260100010A61",
    "NLM20260100020A61",
    "NLM20260100030A61",
    "NLM20260100040A60",
};

// The pointer refers into json and is valid only while that value lives unchanged. Null means the
// key is absent, which the readers below treat like a value of the wrong type.
const jsonxx::json_variant* markMember(const jsonxx::json_variant& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end()) {
        return nullptr;
    }
    return &*it;
}

void markReadInt(const jsonxx::json_variant& json, const char* key, std::int32_t& field)
{
    const jsonxx::json_variant* value = markMember(json, key);
    if (value != nullptr && value->is_integer()) {
        field = value->get_integer();
    }
}

void markReadFlag(const jsonxx::json_variant& json, const char* key, bool& field)
{
    const jsonxx::json_variant* value = markMember(json, key);
    if (value != nullptr && value->is_integer()) {
        // Only 1 sets the flag: 0, 2 or -1 clear it, while a value that is no integer leaves it as
        // it was.
        field = value->get_integer() == 1;
    }
}

// Up to four white-space separated integers into left, top, width, height;
// stops at the first number that is missing or not readable, leaving the
// fields from there on unchanged.
void markReadRegion(const jsonxx::json_variant& json, const char* key, std::array<std::int32_t, 4>& field)
{
    const jsonxx::json_variant* value = markMember(json, key);
    if (value == nullptr || !value->is_string()) {
        return;
    }
    const char* cursor = value->get_string().c_str();
    // Each number starts where the last one ended, and strtol skips the white space between. "10
    // 20 x" sets left to 10 and top to 20 and keeps width and height; "12.5 3" sets left to 12 and
    // stops at the point. Text after the fourth number is ignored.
    for (std::int32_t& number : field) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        const long read = std::strtol(cursor, &end, 10);
        // end equal to cursor means no digits were found. The INT limits matter where long is
        // wider than int: 3000000000 fits a 64-bit long but not the field.
        if (end == cursor || errno == ERANGE || read < INT_MIN || read > INT_MAX) {
            return;
        }
        number = static_cast<std::int32_t>(read);
        cursor = end;
    }
}

// Counterpart of markReadRegion: {10, 20, 300, 200} becomes "10 20 300 200", which reads back to
// the same four numbers.
std::string markRegionText(const std::array<std::int32_t, 4>& region)
{
    return std::to_string(region[0]) + " " + std::to_string(region[1]) + " " + std::to_string(region[2]) + " " +
           std::to_string(region[3]);
}

} // namespace

// Compares all seventeen fields. A field added to the record has to be added here too, or two
// records that differ only in it count as equal.
bool CalibMarkConfig::operator==(const CalibMarkConfig& other) const
{
    return name == other.name && index == other.index && height == other.height && angleLR == other.angleLR &&
           angleFB == other.angleFB && markLeft == other.markLeft && markRight == other.markRight &&
           gain == other.gain && exposure == other.exposure && rgbAutoExposure == other.rgbAutoExposure &&
           depthAutoExposureMode == other.depthAutoExposureMode && check == other.check &&
           rgbMin == other.rgbMin && rgbMax == other.rgbMax && rgbExposureDefault == other.rgbExposureDefault &&
           rgbInterval == other.rgbInterval && step == other.step;
}

void registerCalibMarkConfigMetaType()
{
    // Qt looks up the argument types of queued signals by name, so the text has to match the type
    // as the signals spell it, namespace included.
    qRegisterMetaType<nl::CalibMarkConfig>("nl::CalibMarkConfig");
}

CalibMarkConfigLoader::CalibMarkConfigLoader()
{
    resetToBuiltIn();
}

// Leaves every plan object at its address: the first run creates the 17 times 4 map entries, later
// runs only clear and refill them. Replacing the maps instead would break plan pointers held by
// callers.
void CalibMarkConfigLoader::resetToBuiltIn()
{
    for (int deviceType = 0; deviceType < kCalibDeviceTypeCount; ++deviceType) {
        std::map<int, CalibStepPlan>& kinds = m_store[deviceType];
        for (int kind = 0; kind < kCalibKindCount; ++kind) {
            kinds[kind].clear();
        }
    }
    for (const MarkPlanFile& file : kMarkPlanFiles) {
        // The built-in texts are constants of the program and always parse.
        planFromJson(jsonxx::json_variant::from_text(builtInStepPlanText(file.code)), *plan(file.code));
    }
}

void CalibMarkConfigLoader::load(const std::string& dir, bool useDefault)
{
    resetToBuiltIn();
    NL_INFO << "[CalibMarkConfigLoader] use default config: " << useDefault;
    if (useDefault) {
        // The built-in plans are already in place here, and the folder is neither created nor
        // read.
        return;
    }
    if (!util::makeDirectories(dir, true)) {
        // Loading goes on after this: each file then fails or succeeds by itself, with its own log
        // line.
        NL_WARN << "[CalibMarkConfigLoader] cannot create the plan folder " << dir;
    }
    for (const MarkPlanFile& file : kMarkPlanFiles) {
        const std::string path = dir + file.name;
        // Holds the built-in plan at this point. The same object is the target of reading and, if
        // the file is missing, the source of writing.
        CalibStepPlan& target = *plan(file.code);
        switch (readPlanFile(path, target)) {
        case FileRead::Read:
            break;
        case FileRead::NotJson:
            NL_WARN << "[CalibMarkConfigLoader] plan file is empty or not JSON, the built-in plan is used: "
                    << path;
            break;
        // Covers both a missing and an unreadable file, which readPlanFile cannot tell apart;
        // fileExists decides, so only a missing one is written.
        case FileRead::NotOpened:
            if (util::fileExists(path)) {
                // Something of that name is there that cannot be read: leave
                // it to its owner.
                NL_WARN << "[CalibMarkConfigLoader] cannot read the plan file, the built-in plan is used: " << path;
            } else if (!writePlanFile(path, target)) {
                NL_WARN << "[CalibMarkConfigLoader] cannot write the plan file, the built-in plan is used: "
                        << path;
            }
            break;
        }
    }
}

CalibStepPlan* CalibMarkConfigLoader::plan(int code)
{
    const int deviceType = planCodeDeviceType(code);
    if (deviceType < 0) {
        return nullptr;
    }
    // operator[] would insert a missing entry, but the constructor has already created all types
    // and kinds, so this only looks up.
    return &m_store[deviceType][planCodeKind(code)];
}

const CalibStepPlan* CalibMarkConfigLoader::plan(int code) const
{
    const int deviceType = planCodeDeviceType(code);
    if (deviceType < 0) {
        return nullptr;
    }
    // A const map has no operator[], so this overload goes through findPlan, which never inserts.
    return findPlan(deviceType, planCodeKind(code));
}

const CalibStepPlan* CalibMarkConfigLoader::findPlan(int deviceType, int kind) const
{
    auto kinds = m_store.find(deviceType);
    if (kinds == m_store.end()) {
        return nullptr;
    }
    auto found = kinds->second.find(kind);
    return found == kinds->second.end() ? nullptr : &found->second;
}

// step is the key of the plan, that is the record's index, and not the record's own step field,
// which names its pose group.
const CalibMarkConfig* CalibMarkConfigLoader::findMarkConfig(int deviceType, int kind, int step) const
{
    const CalibStepPlan* stepPlan = findPlan(deviceType, kind);
    if (stepPlan == nullptr) {
        return nullptr;
    }
    auto found = stepPlan->find(step);
    return found == stepPlan->end() ? nullptr : &found->second;
}

// Parses into a local value and touches plan only after that has worked, which is how a bad file
// leaves the plan as it was.
CalibMarkConfigLoader::FileRead CalibMarkConfigLoader::readPlanFile(const std::string& path, CalibStepPlan& plan)
{
    std::size_t size = 0;
    const std::unique_ptr<char[]> bytes(util::readFileBytes(path, size));
    if (!bytes) {
        return FileRead::NotOpened;
    }
    // The size is passed along because the buffer is raw file content and is not taken to end in a
    // zero byte.
    const std::string text(bytes.get(), size);
    jsonxx::json_variant json;
    try {
        json = jsonxx::json_variant::from_text(text);
    } catch (const std::exception&) {
        return FileRead::NotJson;
    }
    // Any valid JSON counts as Read. A document that is an object, for example, empties the plan,
    // and load then keeps it empty instead of the built-in one.
    planFromJson(json, plan);
    return FileRead::Read;
}

std::string CalibMarkConfigLoader::planFileText(const CalibStepPlan& plan)
{
    return planToJson(plan).to_text(4, ' ') + "\n";
}

bool CalibMarkConfigLoader::writePlanFile(const std::string& path, const CalibStepPlan& plan)
{
    return util::writeFileAtomic(path, planFileText(plan));
}

void CalibMarkConfigLoader::planFromJson(const jsonxx::json_variant& json, CalibStepPlan& plan)
{
    plan.clear();
    if (!json.is_array()) {
        return;
    }
    for (const jsonxx::json_variant& element : json.get_array()) {
        CalibMarkConfig record;
        // The default index is 0, so an element without a usable index would pass as step 0 and
        // could replace the real one. With -1 set first, such an element, or one that is no
        // object, stays negative and is skipped below.
        record.index = -1;
        markConfigFromJson(element, record);
        if (record.index >= 0) {
            // A repeated index overwrites the earlier record: elements with indexes 2, 0, 2 give
            // two steps, 0 and 2, the latter from the last element. The order in the file does not
            // matter, since the map sorts by index.
            plan[record.index] = record;
        }
    }
}

jsonxx::json_variant CalibMarkConfigLoader::planToJson(const CalibStepPlan& plan)
{
    // The kind is given explicitly so that an empty plan is still written as an array, the only
    // form planFromJson takes steps from.
    jsonxx::json_variant array(jsonxx::json_kind::array);
    for (const auto& entry : plan) {
        array.push_back(markConfigToJson(entry.second));
    }
    return array;
}

// Writes every field, defaults included, in the forms markConfigFromJson reads: flags as 1 or 0,
// regions as text. A new field needs a line in both functions.
jsonxx::json_variant CalibMarkConfigLoader::markConfigToJson(const CalibMarkConfig& record)
{
    jsonxx::json_variant object(jsonxx::json_kind::object);
    object[kKeyName] = jsonxx::json_variant(record.name);
    object[kKeyIndex] = jsonxx::json_variant(static_cast<int>(record.index));
    object[kKeyHeight] = jsonxx::json_variant(static_cast<int>(record.height));
    object[kKeyAngleLR] = jsonxx::json_variant(static_cast<int>(record.angleLR));
    object[kKeyAngleFB] = jsonxx::json_variant(static_cast<int>(record.angleFB));
    object[kKeyMarkLeft] = jsonxx::json_variant(markRegionText(record.markLeft));
    object[kKeyMarkRight] = jsonxx::json_variant(markRegionText(record.markRight));
    object[kKeyGain] = jsonxx::json_variant(static_cast<int>(record.gain));
    object[kKeyExposure] = jsonxx::json_variant(static_cast<int>(record.exposure));
    object[kKeyCheck] = jsonxx::json_variant(record.check ? 1 : 0);
    object[kKeyStep] = jsonxx::json_variant(static_cast<int>(record.step));
    object[kKeyRgbAutoExposure] = jsonxx::json_variant(record.rgbAutoExposure ? 1 : 0);
    object[kKeyDepthAutoExposureMode] = jsonxx::json_variant(static_cast<int>(record.depthAutoExposureMode));
    object[kKeyRgbMin] = jsonxx::json_variant(static_cast<int>(record.rgbMin));
    object[kKeyRgbMax] = jsonxx::json_variant(static_cast<int>(record.rgbMax));
    object[kKeyRgbExposureDefault] = jsonxx::json_variant(static_cast<int>(record.rgbExposureDefault));
    object[kKeyRgbInterval] = jsonxx::json_variant(static_cast<int>(record.rgbInterval));
    return object;
}

void CalibMarkConfigLoader::markConfigFromJson(const jsonxx::json_variant& json, CalibMarkConfig& record)
{
    // Leaves the record untouched, including the index of -1 by which planFromJson recognises an
    // element to skip.
    if (!json.is_object()) {
        return;
    }
    if (const jsonxx::json_variant* name = markMember(json, kKeyName); name != nullptr && name->is_string()) {
        record.name = name->get_string();
    }
    markReadInt(json, kKeyIndex, record.index);
    markReadInt(json, kKeyHeight, record.height);
    markReadInt(json, kKeyAngleLR, record.angleLR);
    markReadInt(json, kKeyAngleFB, record.angleFB);
    markReadRegion(json, kKeyMarkLeft, record.markLeft);
    markReadRegion(json, kKeyMarkRight, record.markRight);
    markReadInt(json, kKeyGain, record.gain);
    markReadInt(json, kKeyExposure, record.exposure);
    markReadFlag(json, kKeyCheck, record.check);
    markReadInt(json, kKeyStep, record.step);
    markReadFlag(json, kKeyRgbAutoExposure, record.rgbAutoExposure);
    markReadInt(json, kKeyDepthAutoExposureMode, record.depthAutoExposureMode);
    markReadInt(json, kKeyRgbMin, record.rgbMin);
    markReadInt(json, kKeyRgbMax, record.rgbMax);
    markReadInt(json, kKeyRgbExposureDefault, record.rgbExposureDefault);
    markReadInt(json, kKeyRgbInterval, record.rgbInterval);
}

// Example: "0M1N" with serial "NLM20260100010A61" gives "0A6N", the three characters from position
// 13 (counted from 0) and the last letter of the model code.
std::string unitModelCode(const std::string& modelCode, const std::string& serial)
{
    static const char* const companionCodes[] = {"0M1N", "0M1F", "1M1N", "1M1F", "2M2N", "2M2F"};
    // Past this test the code has exactly four characters, so modelCode[3] below exists.
    if (serial.empty() || modelCode.size() != 4) {
        return modelCode;
    }
    bool companion = false;
    for (const char* code : companionCodes) {
        companion = companion || modelCode == code;
    }
    // A serial of 13 characters or fewer has nothing at position 13; substr would give an empty
    // text or throw.
    if (!companion || serial.size() <= 13) {
        return modelCode;
    }
    return serial.substr(13, 3) + modelCode[3];
}

void customMarkSerials(std::vector<std::string>& serials)
{
    // assign drops whatever the caller's list held, and the bounds follow the array, so a serial
    // added to the table is included without a change here.
    serials.assign(std::begin(kCustomMarkSerials), std::end(kCustomMarkSerials));
}

} // namespace nl
