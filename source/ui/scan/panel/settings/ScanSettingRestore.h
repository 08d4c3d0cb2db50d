#pragma once

#include <QStringList>

#include <map>
#include <string>

// Restoring the scan settings a scan sub-project was made with, before
// scanning on into it: the stored scan properties turned into the choices
// the panel makes. Pure: reading the sub-project and applying the choices
// are the panel's.
namespace scansettings {

// Scan property ids of a scan sub-project.
namespace propid {
constexpr int kTexture = 0x3000000C;
constexpr int kAlignment = 0x3000000D;  // "scan_mode"
constexpr int kObject = 0x3000000E;
constexpr int kAccuracy = 0x3000000F;
constexpr int kScannerName = 0x30000011;
constexpr int kPattern = 0x30000012;    // "3,1": first field is the pattern
constexpr int kRotateState = 0x3000001B;
constexpr int kParamIndex = 0x3000001C;
constexpr int kKind = 0x10000008;       // the scan kinds of the sub-project
} // namespace propid

// The family code of the companion scanners.
constexpr int kCompanionDeviceType = 0xE0000;

struct RestoreInput
{
    // Property id -> text; a missing id reads as an empty text.
    std::map<int, std::string> properties;
    bool hasKind = false; // the sub-project has the kind property
    int scanType = 1;     // the application's scan type now
    int deviceType = 0;   // the connected scanner's family code
};

struct RestorePlan
{
    // False when a property the restore needs is missing or not a number;
    // then nothing of the plan may be applied.
    bool ok = false;
    QStringList missing; // names of the properties at fault ("scan_accuracy", ...)

    int newScanType = 0;        // 0: the scan type stays
    int rememberedPattern = 0;  // the pattern remembered for newScanType

    bool selectAccuracy = false; // select the item with this data
    int accuracy = 0;
    bool selectAlignment = false;
    int alignment = 0;
    bool selectObject = false;
    int object = 0;

    bool frameworkScan = false;  // alignment 2: the open document's frames go to the scan manager
    int registState = 0;         // 0: unchanged

    bool colour = false;         // the colour-scan switch and the model colour
    std::string rotateState;     // passed on unchanged
    std::string paramIndex;
};

// Converts as std::stoi does (leading white space and a sign allowed, stops
// at the first non-digit); false for no digit or a value beyond 32 bits.
bool strictLeadingInt(const std::string& text, int& value);

RestorePlan planRestore(const RestoreInput& input);

// The properties the plan reads (for the panel's read of a sub-project).
const int* restorePropertyIds(int& count);

} // namespace scansettings
