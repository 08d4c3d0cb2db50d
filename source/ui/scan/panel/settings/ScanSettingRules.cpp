/*
 * Works out what the scan panel may offer and how it is labelled, as functions of their arguments
 * with no stored state. The choices narrow step by step: the pattern's table gives the accuracies,
 * the chosen accuracy's entry gives the alignments, and both together give the objects. The key
 * functions link the numeric item data to the table's text keys, while the text functions only
 * serve display. Row visibility is decided separately, from device, pattern and registration
 * state.
 */
#include "ScanSettingRules.h"

#include <QCoreApplication>

namespace scansettings {

namespace {

// The translation context of this file's texts.
struct Text
{
    // Gives Text a static tr() bound to the context "ScanSettings". Translations are looked up by
    // this context and the source text, so changing either loses the existing translations.
    Q_DECLARE_TR_FUNCTIONS(ScanSettings)
};

// Objects in offer order; the last two are never offered on the far/near
// model.
constexpr int kObjectOrder[] = {0, 4, 1, 2, 3, 6, 5, 7, 8};
// Counts a prefix of kObjectOrder, here 0, 4, 1, 2, 3, 6, 5. Reordering or inserting entries above
// changes which objects the far/near model can offer.
constexpr int kFarNearObjectCount = 7;

} // namespace

bool isLinePattern(int pattern)
{
    // A range test that relies on the enum values being contiguous: 1, 2 and 3 pass, so the
    // single-line pattern counts as a line pattern too.
    return pattern >= kPatternCrossLine && pattern <= kPatternParallelLines;
}

QString accuracyKey(int accuracy)
{
    // These strings are lookup keys into ParamTable and must match its keys exactly. They are
    // neither translated nor shown.
    switch (accuracy) {
    case kAccuracyHigh: return QStringLiteral("accuracymode");
    case kAccuracyStandard: return QStringLiteral("fastmode");
    case kAccuracyHighSpeed: return QStringLiteral("highSpeedmode");
    default: return QString();
    }
}

QString alignmentKey(int alignment)
{
    switch (alignment) {
    case kAlignFeature: return QStringLiteral("feature");
    case kAlignMarker: return QStringLiteral("marker");
    case kAlignFramework: return QStringLiteral("globalMarker");
    default: return QString();
    }
}

QString objectKey(int object)
{
    switch (object) {
    case 0: return QStringLiteral("general");
    case 1: return QStringLiteral("face");
    case 2: return QStringLiteral("head");
    case 3: return QStringLiteral("body");
    case 4: return QStringLiteral("dark");
    case 5: return QStringLiteral("large");
    case 6: return QStringLiteral("body_large");
    case 7: return QStringLiteral("tovan_dark");
    case 8: return QStringLiteral("tovan_reflect");
    default: return QString();
    }
}

QVector<int> offeredPatterns(const QVector<int>& listed, int scanType)
{
    QVector<int> items;
    // The order comes from this loop, not from listed, and a duplicate in listed has no effect.
    // Listed {4, 1, 0} gives {0, 1, 4} for scan type 1 and {0, 4} for scan type 2.
    for (int pattern : {kPatternSurface, kPatternCrossLine, kPatternParallelLines, kPatternTurntable}) {
        if (!listed.contains(pattern)) {
            continue;
        }
        if (isLinePattern(pattern) && scanType != kScanTypeMarker) {
            continue;
        }
        items.append(pattern);
    }
    return items;
}

PatternChoice choosePattern(const QVector<int>& listed, int scanType, int remembered)
{
    PatternChoice choice;
    choice.items = offeredPatterns(listed, scanType);
    choice.index = indexOfValue(choice.items, remembered);
    if (choice.index < 0 && !choice.items.isEmpty()) {
        choice.index = 0;
    }
    // index and pattern can differ. With items {0, 4} and remembered 1, index falls back to 0
    // while pattern stays 1.
    choice.pattern = remembered;
    return choice;
}

QVector<int> offeredAccuracies(const ParamTable& table)
{
    QVector<int> items;
    for (int accuracy : {kAccuracyHigh, kAccuracyStandard, kAccuracyHighSpeed}) {
        // Only the key's presence counts. An accuracy whose entry is an empty map is still
        // offered, and offeredAlignments then treats that entry as unrestricted.
        if (table.contains(accuracyKey(accuracy))) {
            items.append(accuracy);
        }
    }
    return items;
}

QVector<int> offeredAlignments(const ParamTable& table, int accuracy, int scanType)
{
    // value() returns an empty map for an absent key, so a missing accuracy and an empty entry
    // behave alike: every alignment the scan type permits is offered. A filled entry without a
    // matching key can leave the list empty.
    const auto entry = table.value(accuracyKey(accuracy));
    const auto offered = [&entry](int alignment) {
        return entry.isEmpty() || entry.contains(alignmentKey(alignment));
    };
    QVector<int> items;
    if (scanType == kScanTypeFeature) {
        if (offered(kAlignFeature)) {
            items.append(kAlignFeature);
        }
        return items;
    }
    for (int alignment : {kAlignMarker, kAlignFramework}) {
        if (offered(alignment)) {
            items.append(alignment);
        }
    }
    return items;
}

QString objectTableKey(int object, int modelIndex, int farNear)
{
    QString key = objectKey(object);
    // The suffix is added only to a known key, so an unknown object stays empty instead of
    // becoming "_far". On the far/near model, object 3 with farNear 0 gives "body_far"; on other
    // models it stays "body".
    if (modelIndex == kFarNearModel && !key.isEmpty()) {
        if (farNear == 0) {
            key += QStringLiteral("_far");
        } else if (farNear == 1) {
            key += QStringLiteral("_near");
        }
    }
    return key;
}

QVector<int> offeredObjects(const ParamTable& table, int accuracy, int alignment, int modelIndex, int farNear)
{
    // A missing accuracy or alignment gives an empty map here, which matches no object and so
    // leads to the fallback below.
    const auto entry = table.value(accuracyKey(accuracy)).value(alignmentKey(alignment));
    const int count = modelIndex == kFarNearModel ? kFarNearObjectCount
                                                  : static_cast<int>(sizeof(kObjectOrder) / sizeof(kObjectOrder[0]));
    QVector<int> items;
    for (int i = 0; i < count; ++i) {
        if (entry.contains(objectTableKey(kObjectOrder[i], modelIndex, farNear))) {
            items.append(kObjectOrder[i]);
        }
    }
    // Keeps the result non-empty, so a caller can always select its first entry.
    if (items.isEmpty()) {
        items.append(0);
    }
    return items;
}

double pointSpacingFor(int object)
{
    return object == 0 ? 0.3 : 0.4;
}

int indexOfValue(const QVector<int>& items, int value)
{
    // Gives the position of the first match, which serves as a combo index as long as the combo is
    // filled in list order.
    return items.indexOf(value);
}

QString patternText(int pattern)
{
    switch (pattern) {
    case kPatternSurface: return Text::tr("全场高速扫描");
    case kPatternCrossLine: return Text::tr("交叉线扫描");
    case kPatternParallelLines: return Text::tr("平行多线扫描");
    case kPatternTurntable: return Text::tr("转台自动扫描");
    default: return QString();
    }
}

QString accuracyText(int accuracy, int modelIndex)
{
    if (accuracy == kAccuracyHighSpeed) {
        if (modelIndex == 3 || modelIndex == 19 || modelIndex == 21) {
            return Text::tr("高速(16 fps)");
        }
        if (modelIndex == kFarNearModel) {
            return Text::tr("高速(15 fps)");
        }
        return Text::tr("高速(18fps)");
    }
    if (accuracy == kAccuracyHigh) {
        // On model 16 the high accuracy carries the same text as the standard one. The text
        // therefore does not identify the value; the item data does.
        return modelIndex == 16 ? Text::tr("标准精度") : Text::tr("高精度");
    }
    if (accuracy == kAccuracyStandard) {
        return Text::tr("标准精度");
    }
    return QString();
}

QString alignmentText(int alignment)
{
    switch (alignment) {
    case kAlignFeature: return Text::tr("特征拼接");
    case kAlignMarker: return Text::tr("标记点拼接");
    case kAlignFramework: return Text::tr("框架点拼接");
    default: return QString();
    }
}

QString objectText(int object)
{
    switch (object) {
    case 0: return Text::tr("普通物体");
    case 1: return Text::tr("人脸");
    case 2: return Text::tr("头发/头部");
    case 3: return Text::tr("人体");
    case 4: return Text::tr("深/黑色物体");
    case 5: return Text::tr("大物体");
    case 6: return Text::tr("人体（快速）");
    case 7: return Text::tr("黑色物体");
    case 8: return Text::tr("金属反光物体");
    default: return QString();
    }
}

RowVisibility rowVisibility(int deviceType, int pattern, int registState)
{
    RowVisibility rows;
    // The own scanner shows the colour row for the turntable only, and swaps plane removal for
    // point spacing on line patterns. Pattern 1 with registState 0 gives colour off, no plane
    // removal, point spacing shown and wide buttons; registState 2 hides the spacing as well.
    if (deviceType == kOwnDeviceType) {
        rows.colourRow = pattern == kPatternTurntable;
        rows.colourFromTurntable = rows.colourRow;
        rows.colourOff = !rows.colourRow;
        if (isLinePattern(pattern)) {
            rows.planeRemoval = false;
            rows.pointSpacing = registState != 2;
        } else {
            rows.planeRemoval = true;
            rows.pointSpacing = false;
        }
        rows.buttons = pattern == kPatternSurface ? ButtonLook::ArrowNarrow : ButtonLook::NoArrowWide;
        return rows;
    }
    rows.colourRow = true;
    rows.planeRemoval = true;
    rows.pointSpacing = false;
    // On other devices a line pattern matches neither branch, so the buttons stay at Keep.
    // registState has no influence here.
    if (pattern == kPatternSurface) {
        rows.buttons = ButtonLook::ArrowNarrow;
    } else if (pattern == kPatternTurntable) {
        rows.buttons = ButtonLook::NoArrowWide;
    }
    return rows;
}

bool alignmentBlockVisible(int scanType)
{
    // Scan type 2 offers feature alignment at most, so there is nothing to choose between.
    return scanType == kScanTypeMarker;
}

} // namespace scansettings
