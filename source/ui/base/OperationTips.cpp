/*
 * Turns a tip-set number and two check states into the rows that an overlay lists. Rows used by
 * several sets are file constants, and the others are built in place by the same two helpers.
 * QT_TRANSLATE_NOOP only marks the texts for extraction, so whoever shows the rows has to
 * translate them.
 */
#include "OperationTips.h"

#include <QtGlobal>

namespace {

constexpr const char* kContext = "OperationTipsWidget";

OperationTipRow keyRow(const char* title, const char* key, const char* action = nullptr)
{
    return OperationTipRow{title, key, false, action, false};
}

OperationTipRow spaceRow(const char* title)
{
    // The flag after the key text marks it for translation; keyRow passes false, so its key names
    // are shown as written.
    return OperationTipRow{title, QT_TRANSLATE_NOOP("OperationTipsWidget", "空格"), true, nullptr, false};
}

const OperationTipRow kRotate = keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "旋转"), "Ctrl +",
                                       QT_TRANSLATE_NOOP("OperationTipsWidget", "左键拖动"));
const OperationTipRow kDeselect = keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "取消所选内容"), "Esc");
const OperationTipRow kDelete = keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "删除所选内容"), "Delete");
const OperationTipRow kSubtract = keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "减选"), "Ctrl+shift");
const OperationTipRow kCancel = keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "取消"), "ESC");
// Key and action are both null here, so code that shows the rows must accept null for either.
const OperationTipRow kExposure{QT_TRANSLATE_NOOP("OperationTipsWidget", "相机曝光调节"), nullptr, false, nullptr, true};
const char* const kStartPause = QT_TRANSLATE_NOOP("OperationTipsWidget", "开始/暂停扫描");
const char* const kShot = QT_TRANSLATE_NOOP("OperationTipsWidget", "拍照扫描");

} // namespace

QVector<OperationTipRow> operationTipRows(int type, bool localSmoothing, bool regionSelect)
{
    Q_UNUSED(kContext);
    switch (type) {
    case 1:
        return {keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "设置旋转中心"), "Alt +",
                       QT_TRANSLATE_NOOP("OperationTipsWidget", "左键点击")),
                keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "平移"), "Shift +",
                       QT_TRANSLATE_NOOP("OperationTipsWidget", "左键拖动")),
                spaceRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "恢复初始位姿"))};
    case 2:
        // Tested before regionSelect, so it wins when both are true: the set then has the rotate
        // row alone.
        if (localSmoothing) {
            return {kRotate};
        }
        if (regionSelect) {
            return {kRotate, kDeselect, kDelete};
        }
        // Four rows are the most a set returns, and the overlay has exactly four lines.
        return {kRotate, kDeselect, kDelete, kSubtract};
    case 3:
        return {kRotate, keyRow(QT_TRANSLATE_NOOP("OperationTipsWidget", "应用裁剪效果"), "Delete"), kDeselect};
    case 4:
        return {spaceRow(kStartPause), kCancel, kExposure};
    case 5:
        return {spaceRow(kShot), kCancel, kExposure};
    case 6:
        return {spaceRow(kStartPause), kCancel};
    case 7:
        return {spaceRow(kShot), kCancel};
    case 8:
        return {kRotate, kDeselect, kSubtract};
    case 9:
        // Only regionSelect matters here; localSmoothing changes nothing outside set 2.
        if (regionSelect) {
            return {kDeselect, kDelete};
        }
        return {kDeselect, kDelete, kSubtract};
    case 10:
        return {kDeselect, kSubtract};
    default:
        return {};
    }
}
