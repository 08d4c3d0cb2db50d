#pragma once

// Calibration steps and step plans.
//
// A calibration run leads the user through a fixed list of board poses, the
// steps. Each step is one CalibMarkConfig record: where the scanner has to be
// (distance from the board, tilts), where the board has to appear in the left
// and right camera images, and the camera settings of the step. The records of
// one calibration device type and one calibration kind form a step plan.
// CalibMarkConfigLoader owns every step plan of the program: it is seeded from
// the built-in plan texts (CalibStepPlans.h) and, on request, from the plan
// files of a folder.

#include <QMetaType>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jsonxx {
class json_variant;
}

namespace nl {

// One step of a step plan. The JSON key of each field is given beside it; the
// initialisers are the values a record holds when its key is absent.
struct CalibMarkConfig
{
    std::string name;                       // "0_step_name": step name for logs and plan files
    std::int32_t index = 0;                 // "1_index": key of the step inside its plan
    std::int32_t height = 0;                // "2_height": distance from the board, mm (-1: any)
    std::int32_t angleLR = 0;               // "3_angleLR": left/right tilt, degrees (-360: any)
    std::int32_t angleFB = 0;               // "4_angleFB": front/back tilt, degrees (-360: any)
    std::array<std::int32_t, 4> markLeft{}; // "5_markLeft": left, top, width, height in the left image
    std::array<std::int32_t, 4> markRight{}; // "6_markRight": the same in the right image
    std::int32_t gain = 0;                  // "7_gain": infrared gain set when the step starts
    std::int32_t exposure = 0;              // "8_exposure": infrared exposure set when the step starts
    bool rgbAutoExposure = false;           // "c_rgbAutoExposure": colour camera on automatic exposure
    std::int32_t depthAutoExposureMode = -1; // "d_depthAutoExposureMode"
    bool check = false;                     // "a_check": check flag of the step
    std::int32_t rgbMin = 150;              // "e_rgbMin": lower bound of the colour value band
    std::int32_t rgbMax = 220;              // "f_rgbMax": upper bound of the colour value band
    std::int32_t rgbExposureDefault = 0;    // "g_rgbExposureDefault"
    std::int32_t rgbInterval = 0;           // "h_rgbInterval": colour exposure interval
    // "b_step": pose group. The steps of one plan that share it form one group,
    // whose last step is the one with the highest index.
    std::int32_t step = 0;

    bool operator==(const CalibMarkConfig& other) const;
    bool operator!=(const CalibMarkConfig& other) const { return !(*this == other); }
};

// Registers the record for queued signals under the name "nl::CalibMarkConfig".
// Safe to call more than once.
void registerCalibMarkConfigMetaType();

// A step plan: the steps by index, iterated in ascending index.
using CalibStepPlan = std::map<int, CalibMarkConfig>;

// Calibration kinds that select a plan of a device (the values of the
// calibration type): 1 check plan, 2 prepose plan (the crude check), 3
// calibration plan. Kind 0 exists in the store and always stays empty.
constexpr int kCalibKindNone = 0;
constexpr int kCalibKindCheck = 1;
constexpr int kCalibKindPrepose = 2;
constexpr int kCalibKindCalibration = 3;
constexpr int kCalibKindCount = 4;

// Calibration device types 0 to 16; 17 stands for none or not supported.
// Type 16 is the laser scanner, the one type with plans.
constexpr int kCalibDeviceTypeCount = 17;
constexpr int kCalibDeviceTypeNone = 17;
constexpr int kCalibDeviceTypeLaser = 16;

// Owner of every step plan of the program.
//
// After every reset the store holds the 68 plans of device types 0 to 16 and
// kinds 0 to 3; all are empty except the plans of device type 16, which hold
// the built-in texts. Pointers to plans stay valid while the loader lives (a
// reset empties and refills them in place); pointers to single records are
// valid until the next resetToBuiltIn or load.
//
// No lock of its own: its owner serialises load against readers.
class CalibMarkConfigLoader
{
public:
    // device type -> kind -> plan
    using Store = std::map<int, std::map<int, CalibStepPlan>>;

    // How readPlanFile ended.
    enum class FileRead {
        Read,      // the plan was replaced by the file's content
        NotOpened, // the file could not be opened or read; the plan is as it was
        NotJson,   // the file is empty or no JSON document; the plan is as it was
    };

    CalibMarkConfigLoader();

    // Empties every plan and fills those of device type 16 (plan codes 45, 46
    // and 47) from the built-in texts.
    void resetToBuiltIn();

    // Starts again from the built-in plans and logs
    // "[CalibMarkConfigLoader] use default config: true|false". Unless
    // useDefault is set, replaces the plans of device type 16 by the plan files
    // "/tovan.json", "/tovan_check.json" and "/tovan_prepose.json" in dir
    // (UTF-8, without trailing separator; created when missing). A file that
    // does not exist is written from the built-in plan (through a temporary
    // file and a rename); a file that is empty, not JSON or unreadable keeps the
    // built-in plan and is left as it is. Every failure is logged; nothing is
    // thrown.
    void load(const std::string& dir, bool useDefault);

    // The plan of a plan code 0 to 47; null for any other code.
    CalibStepPlan* plan(int code);
    const CalibStepPlan* plan(int code) const;
    // The plan of (device type 0..16, kind 0..3); null outside those ranges.
    const CalibStepPlan* findPlan(int deviceType, int kind) const;
    // The step of that index in the plan of (device type, kind); null when the
    // plan or the step does not exist.
    const CalibMarkConfig* findMarkConfig(int deviceType, int kind, int step) const;
    const Store& store() const { return m_store; }

    // Replaces plan by the plan file at path (UTF-8). On NotOpened and NotJson
    // the plan is left as it was; nothing is logged.
    static FileRead readPlanFile(const std::string& path, CalibStepPlan& plan);
    // Writes the plan as a plan file, replacing the file at path as a whole
    // (the old file stays when writing fails). True when the file was written.
    static bool writePlanFile(const std::string& path, const CalibStepPlan& plan);
    // The text writePlanFile writes: the plan's JSON array printed with four
    // spaces of indentation, and a line end.
    static std::string planFileText(const CalibStepPlan& plan);

    // Empties plan, then fills it from a JSON array by the reading rules; a
    // value that is no array leaves the plan empty.
    static void planFromJson(const jsonxx::json_variant& json, CalibStepPlan& plan);
    // The plan as a JSON array, one object of all seventeen keys per step in
    // ascending index.
    static jsonxx::json_variant planToJson(const CalibStepPlan& plan);
    static jsonxx::json_variant markConfigToJson(const CalibMarkConfig& record);
    // Takes every key of the object that holds a value of the type its field
    // asks for; leaves the other fields unchanged. Never throws on content.
    static void markConfigFromJson(const jsonxx::json_variant& json, CalibMarkConfig& record);

private:
    Store m_store;
};

// The model code that names a unit's calibration settings file: the companion
// device's camera codes "0M1N", "0M1F", "1M1N", "1M1F", "2M2N" and "2M2F" are
// refined by the unit's own model code (serial positions 13 to 15) followed by
// the code's last letter; any other code, an empty serial or a serial without
// a unit code gives modelCode unchanged.
std::string unitModelCode(const std::string& modelCode, const std::string& serial);

// Replaces serials by the serials of the units with their own mark layout
// (model code "0A6" units that are calibration device type 3), in a fixed
// order.
void customMarkSerials(std::vector<std::string>& serials);

} // namespace nl

Q_DECLARE_METATYPE(nl::CalibMarkConfig)
