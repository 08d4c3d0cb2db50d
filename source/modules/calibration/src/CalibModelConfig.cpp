/*
 * Turns a scanner serial into the values that select its calibration setup. The serial is checked
 * for length and characters, then its three characters from index 13 are looked up in a code table
 * that gives a camType directly or names a special rule. The camType indexes a second table with
 * the device code and configuration class, and the device code leads to the settings file name.
 * Both tables are constant and nothing is kept between calls.
 */
#include "CalibModelConfig.h"

#include "CalibMarkConfig.h"
#include "LogRecord.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nl {

namespace {

// camType -> device code and configuration class.
struct CamTypeRow
{
    const char* deviceCode;
    CalibModelClass modelClass;
};

// The camType is the row index, so rows must keep their places. Index 17 is already taken by
// kCamTypeUnsupported, so an eighteenth row would need that constant moved too.
const std::array<CamTypeRow, 17> kCamTypeRows = {{
    {"0A3", CalibModelClass::CustomCfg},         // 0
    {"0A5", CalibModelClass::CfgKev2},           // 1
    {"0A6", CalibModelClass::CfgTosk},           // 2
    {"0A6C", CalibModelClass::CustomCfg},        // 3: units with their own mark layout
    {"0A7", CalibModelClass::CfgVelta},          // 4
    {"0A8", CalibModelClass::CfgKev3},           // 5
    {"0K0", CalibModelClass::CustomCfg},         // 6: tracker
    {"0A9", CalibModelClass::CfgCorbalt},        // 7
    {"0AA", CalibModelClass::CfgVeltaMax},       // 8
    {"0AB", CalibModelClass::Cfgtosk2},          // 9
    {"0M1N", CalibModelClass::CfgQuendaN},       // 10: companion scanner, near camera
    {"0M1F", CalibModelClass::CfgQuendaF},       // 11: companion scanner, far camera
    {"2A8", CalibModelClass::CfgKev3_2A8},       // 12
    {"1H4", CalibModelClass::CfgBolterwyn2Pro},  // 13
    {"2A5", CalibModelClass::CfgGlimtPlus},      // 14
    {"3A8", CalibModelClass::CfgKev3_Plus},      // 15
    {"0L1", CalibModelClass::CfgTovan},          // 16: laser scanner
}};

// Model codes of a serial in the order they are tried; -1 marks the codes
// with a rule of their own.
struct ModelCodeRow
{
    const char* code;
    int camType;
};

// Real camTypes start at 0, so negative values let one int column hold both plain results and rule
// marks.
constexpr int kCamTypeByUnitList = -1; // "0A6": 3 for the listed units, else 2
constexpr int kCamTypeLaserRgb = -2;      // "0L1", "3L1": 16, colour by the 17th character
constexpr int kCamTypeByCamera = -3;      // companion scanner: 10 "/Near", 11 "/Far"

// Codes may share a camType: "0A4" and "0A5" both give 1, whose device code is "0A5". No code
// occurs twice, so row order does not affect the result.
const ModelCodeRow kModelCodeRows[] = {
    {"0A3", 0},  {"0A4", 1},  {"0A5", 1},  {"2A5", 14}, {"0A6", kCamTypeByUnitList},
    {"0A7", 4},  {"0A8", 5},  {"2A8", 12}, {"3A8", 15}, {"0L1", kCamTypeLaserRgb},
    {"3L1", kCamTypeLaserRgb}, {"0A9", 7}, {"0K0", 6}, {"0AA", 8},  {"1AA", 8},
    {"1H4", 13}, {"0AB", 9},  {"1AB", 9},  {"0M1", kCamTypeByCamera}, {"1M1", kCamTypeByCamera},
    {"1M2", kCamTypeByCamera}, {"2M1", kCamTypeByCamera}, {"2M2", kCamTypeByCamera},
    {"2M3", kCamTypeByCamera},
};

bool serialAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool serialEndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isCustomMarkUnit(const std::string& serial)
{
    std::vector<std::string> serials;
    customMarkSerials(serials);
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

} // namespace

bool isValidCalibSerial(const std::string& serial)
{
    // Counts the part before the camera suffix. The suffix match ensures enough characters for the
    // subtraction: 17 characters plus "/Near" make 22, and 22 - 5 gives 17 again.
    std::size_t length = serial.size();
    if (serialEndsWith(serial, "/Near")) {
        length -= 5;
    } else if (serialEndsWith(serial, "/Far")) {
        length -= 4;
    }
    // The lower bound is what lets camTypeFromSerial read indexes 13 to 16 without further checks.
    if (length < 17 || length > 32) {
        return false;
    }
    return std::all_of(serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(length), serialAlnum);
}

std::string calibSerialForLog(const std::string& serial)
{
    std::string shown;
    for (const char c : serial) {
        // Tested before appending, so 64 characters appear whole, while a 65th is replaced by
        // "...".
        if (shown.size() == 64) {
            shown += "...";
            break;
        }
        // Bytes from 0x80 up become '?' whether char is signed or not: as negative values they
        // fail the first test, as positive ones the second.
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return shown;
}

int camTypeFromSerial(const std::string& serial, bool& hasRGB)
{
    if (!isValidCalibSerial(serial)) {
        NL_ERROR << "[CalibConfig] serial refused (17 to 32 letters and digits, then \"/Near\" or \"/Far\" "
                    "expected): \""
                 << calibSerialForLog(serial) << "\"";
        return kCamTypeUnsupported;
    }
    hasRGB = true;
    const std::string code = serial.substr(13, 3);
    // Index 16 is the 17th character; only the unit list and laser rules below use this result.
    const bool colourByCharacter = serial[16] != '0';
    for (const ModelCodeRow& row : kModelCodeRows) {
        if (code != row.code) {
            continue;
        }
        switch (row.camType) {
        case kCamTypeByUnitList:
            hasRGB = colourByCharacter;
            return isCustomMarkUnit(serial) ? 3 : 2;
        case kCamTypeLaserRgb:
            hasRGB = colourByCharacter;
            return kCamTypeLaser;
        case kCamTypeByCamera:
            // Validation allows a slash only in the suffix, so finding "/Near" anywhere means the
            // serial ends with it. Without a suffix the camera is unknown and the serial counts as
            // unsupported.
            if (serial.find("/Near") != std::string::npos) {
                return 10;
            }
            return serial.find("/Far") != std::string::npos ? 11 : kCamTypeUnsupported;
        default:
            return row.camType;
        }
    }
    return kCamTypeUnsupported;
}

std::string calibDeviceCode(int camType)
{
    if (camType < 0 || camType >= static_cast<int>(kCamTypeRows.size())) {
        return std::string();
    }
    return kCamTypeRows[static_cast<std::size_t>(camType)].deviceCode;
}

CalibModelClass calibModelClassOf(int camType)
{
    // Unsupported values share CustomCfg with camTypes 0, 3 and 6, so the class alone does not
    // tell whether a model is supported.
    if (camType < 0 || camType >= static_cast<int>(kCamTypeRows.size())) {
        return CalibModelClass::CustomCfg;
    }
    return kCamTypeRows[static_cast<std::size_t>(camType)].modelClass;
}

std::string calibModelWord(int camType, const std::string& serial)
{
    return unitModelCode(calibDeviceCode(camType), serial);
}

std::string calibIniFileName(int camType, const std::string& serial, bool highResolution)
{
    // With the model word "0A8" this gives "NaloCalibration_0A8.ini", or
    // "NaloCalibration_highReso_0A8.ini" for high resolution.
    return std::string(highResolution ? "NaloCalibration_highReso_" : "NaloCalibration_")
           + calibModelWord(camType, serial) + ".ini";
}

} // namespace nl
