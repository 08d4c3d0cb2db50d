/*
 * Turns the stored property texts of an earlier scan into a plan of selections, without applying
 * any of them. Accuracy, object and texture are checked first; if one fails, the plan comes back
 * early with the names at fault and ok still false. After that come scan type, accuracy,
 * alignment, registration state and object, and last the corrections for certain models, which
 * overwrite earlier selections. Nothing is kept between calls.
 */
#include "ScanSettingRestore.h"

#include "NaloUtil.h"
#include "ScanSettingRules.h"
#include "UtilModel.h"

#include <QString>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace scansettings {

namespace {

// planRestore reads exactly these nine ids. If it reads a new one, add it here too: a caller that
// fetches by this list would otherwise leave it out, and textOf would give an empty text.
constexpr int kPropertyIds[] = {propid::kTexture,      propid::kAlignment, propid::kObject,
                                propid::kAccuracy,     propid::kScannerName, propid::kPattern,
                                propid::kRotateState,  propid::kParamIndex, propid::kKind};

std::string textOf(const RestoreInput& input, int id)
{
    const auto it = input.properties.find(id);
    return it == input.properties.end() ? std::string() : it->second;
}

// Lenient conversion: 0 when the text is not a number.
int lenientInt(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toInt();
}

} // namespace

bool strictLeadingInt(const std::string& text, int& value)
{
    // strtoll sets errno only on failure, so it is cleared first. "12abc" gives 12; "3000000000"
    // fits a long long but fails the int range test. On false, value keeps what it held.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max()) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

const int* restorePropertyIds(int& count)
{
    count = static_cast<int>(sizeof(kPropertyIds) / sizeof(kPropertyIds[0]));
    return kPropertyIds;
}

RestorePlan planRestore(const RestoreInput& input)
{
    RestorePlan plan;
    const std::string modeText = textOf(input, propid::kAlignment);
    const std::string patternText = textOf(input, propid::kPattern);
    const std::string accuracyText = textOf(input, propid::kAccuracy);
    const std::string objectText = textOf(input, propid::kObject);
    const std::string textureText = textOf(input, propid::kTexture);
    const std::string kindText = textOf(input, propid::kKind);

    // The three numbers the restore cannot go without.
    int accuracy = 0;
    int object = 0;
    int texture = 0;
    if (!strictLeadingInt(accuracyText, accuracy)) {
        plan.missing << QStringLiteral("scan_accuracy");
    }
    if (!strictLeadingInt(objectText, object)) {
        plan.missing << QStringLiteral("scan_object");
    }
    if (!strictLeadingInt(textureText, texture)) {
        plan.missing << QStringLiteral("scan_texture");
    }
    // The three checks run before this exit, so missing lists all the faults at once.
    if (!plan.missing.isEmpty()) {
        return plan;
    }

    // Scan type: marker alignment needs scan type 1, feature alignment 2.
    const int firstPattern = lenientInt(patternText.substr(0, patternText.find(',')));
    // The mode text is compared exactly, so "2" or an empty text leaves newScanType at 0. With
    // scan type 2, mode "1" and pattern "3,1", the plan gets scan type 1 and remembered pattern 3.
    if (modeText == "1" && input.scanType == kScanTypeFeature) {
        plan.newScanType = kScanTypeMarker;
        plan.rememberedPattern = firstPattern;
    } else if (modeText == "0" && input.scanType == kScanTypeMarker) {
        plan.newScanType = kScanTypeFeature;
        plan.rememberedPattern = firstPattern;
    }

    if (!accuracyText.empty()) {
        plan.selectAccuracy = true;
        plan.accuracy = accuracy;
    }

    const int kind = lenientInt(kindText);
    int alignment = NaloUtil::toInt(modeText);
    // Kind 7 on a companion scanner overrides the stored mode. This must come before the framework
    // test below, which works on the final alignment.
    if (input.deviceType == kCompanionDeviceType && kind == 7) {
        alignment = kAlignFramework;
    }
    if (!modeText.empty()) {
        plan.selectAlignment = true;
        plan.alignment = alignment;
    }

    if (alignment == kAlignFramework) {
        plan.frameworkScan = true;
        if (input.hasKind) {
            const int storedKind = NaloUtil::toInt(kindText);
            plan.registState = (storedKind == 6 || storedKind == 7) ? 2 : 3;
        }
    }

    if (!objectText.empty()) {
        plan.selectObject = true;
        plan.object = object;
    }

    // Corrections for scans of particular models.
    const int model = util::modelIndexFromSerial(textOf(input, propid::kScannerName));
    auto select = [&plan](int acc, int align, int obj) {
        plan.selectAccuracy = plan.selectAlignment = plan.selectObject = true;
        plan.accuracy = acc;
        plan.alignment = align;
        plan.object = obj;
    };
    // Runs last because it replaces the selections made above, testing the stored numbers. Model
    // 14 with accuracy 0, alignment 0, object 8 becomes 2, 0, 3; model 15 with 1, 0, 3 becomes 1,
    // 0, 1.
    if (model == 14) {
        if (accuracy == 0 && alignment == 0 && object > 5) {
            select(2, 0, 3);
        } else if (accuracy == 0 && alignment == 0 && object == 5) {
            select(2, 0, 5);
        }
    } else if (model == 15 || model == 16 || model == 22) {
        if (accuracy == 0 && alignment == 0 && object == 3) {
            select(2, 0, 3);
        } else if (accuracy == 1 && alignment == 0 && object == 3) {
            select(1, 0, 1);
        }
    }

    plan.colour = texture != 0;
    plan.rotateState = textOf(input, propid::kRotateState);
    plan.paramIndex = textOf(input, propid::kParamIndex);
    plan.ok = true;
    return plan;
}

} // namespace scansettings
