#pragma once

#include "ScanParamThreshold.h"

#include <QMap>
#include <QString>
#include <QVector>

// The scan settings of the scan panel as data: which scan patterns,
// accuracies, alignments and scan objects are offered for the connected
// scanner, the texts of the entries, and which setting rows show. No
// widgets: the panel fills its combos from these lists (item data = the
// values below) and re-texts them from the item data.
namespace scansettings {

// One parameter table of the camera manager (CameraManager::loadScanParamMaps):
// accuracy key -> alignment key -> object key -> record.
using ParamTable = QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>;

// Scan patterns (the camera manager's scan methods).
enum Pattern : int
{
    kPatternSurface = 0,       // full-field high-speed scan
    kPatternCrossLine = 1,     // cross-line scan
    kPatternSingleLine = 2,    // a table only, never offered
    kPatternParallelLines = 3, // parallel multi-line scan
    kPatternTurntable = 4,     // automatic turntable scan
};

// Accuracy values (item data): 1 accurate, 0 standard, 2 high speed.
enum Accuracy : int
{
    kAccuracyStandard = 0,
    kAccuracyHigh = 1,
    kAccuracyHighSpeed = 2,
};

// Alignment values (item data, the scan parameter "scan_mode").
enum Alignment : int
{
    kAlignFeature = 0,
    kAlignMarker = 1,
    kAlignFramework = 2,
};

// Application scan types.
enum ScanType : int
{
    kScanTypeMarker = 1,
    kScanTypeFeature = 2,
};

// The device family code of the edition's own scanner.
constexpr int kOwnDeviceType = 0x200000;
// The device code the panel's own scan-engine parameters (pattern, mode,
// texture, plane ratio) are set with.
constexpr int kParamDeviceType = 0x40000;
// The model with a far and a near camera.
constexpr int kFarNearModel = 20;

bool isLinePattern(int pattern);

// Table keys of the values; empty for a value without one.
QString accuracyKey(int accuracy);
QString alignmentKey(int alignment);
QString objectKey(int object);

// ---- Entries offered (item data in combo order) ----

// The patterns offered out of those whose tables exist (the camera
// manager's loadAllScanParamMaps): 0 and 4 when listed, 1 and 3 only for
// scan type 1.
QVector<int> offeredPatterns(const QVector<int>& listed, int scanType);

// The pattern rebuild: the remembered pattern of the scan type is selected
// when offered, else the first entry (index -1 when nothing is offered);
// the remembered value becomes the current pattern either way.
struct PatternChoice
{
    QVector<int> items;
    int index = -1;
    int pattern = 0;
};
PatternChoice choosePattern(const QVector<int>& listed, int scanType, int remembered);

// Accuracies whose keys the pattern's table has, in the order 1, 0, 2.
QVector<int> offeredAccuracies(const ParamTable& table);

// Alignments of the table entry of the accuracy: for scan type 2 only
// feature alignment (when the entry has "feature" or is empty); otherwise
// marker (when it has "marker" or is empty), then framework points (when it
// has "globalMarker" or is empty).
QVector<int> offeredAlignments(const ParamTable& table, int accuracy, int scanType);

// farNear of the far/near model: 0 far, 1 near, anything else unknown (the
// keys then carry no suffix).
QString objectTableKey(int object, int modelIndex, int farNear);

// Objects of the entry for the accuracy and alignment, in the order general,
// dark, face, head, body, body_large, large, then (except on the far/near
// model) tovan_dark and tovan_reflect; the ordinary object alone when none
// matches.
QVector<int> offeredObjects(const ParamTable& table, int accuracy, int alignment, int modelIndex, int farNear);

// The expected point spacing (mm) after an object is chosen, and its lower
// limit.
double pointSpacingFor(int object);
constexpr double kPointSpacingMinimum = 0.15;

// Position of a value in a list of item data; -1 when absent.
int indexOfValue(const QVector<int>& items, int value);

// ---- Texts of the entries (translated; context "ScanSettings") ----

QString patternText(int pattern);
// Accuracy texts depend on the scanner model.
QString accuracyText(int accuracy, int modelIndex);
QString alignmentText(int alignment);
QString objectText(int object);

// ---- Rows shown ----

// How the start and continue buttons look.
enum class ButtonLook
{
    Keep,         // left as they are
    ArrowNarrow,  // with the scan-kind arrow, 68 x 40
    NoArrowWide,  // without the arrow, 88 x 40
};

struct RowVisibility
{
    bool colourRow = true;          // the colour label, help and switch
    bool colourFromTurntable = false; // colour state from turntableColorStatus
    bool colourOff = false;         // a hidden colour row switches colour off
    bool planeRemoval = true;
    bool pointSpacing = false;
    ButtonLook buttons = ButtonLook::Keep;
};

// Rows for the connected scanner's family code, the pattern and the
// registration kind (2: a new framework marker set).
RowVisibility rowVisibility(int deviceType, int pattern, int registState);

// The alignment block is shown for scan type 1 only.
bool alignmentBlockVisible(int scanType);

} // namespace scansettings
