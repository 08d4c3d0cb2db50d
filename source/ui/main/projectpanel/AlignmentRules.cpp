/*
 * Turns the alignment type, the checked rows and a result code into plain values for the panel to
 * apply. The functions keep no state between calls and touch no widget, so they can be called in
 * whatever order suits the caller. Throughout, a type other than MarkerType is handled as feature
 * alignment.
 */
#include "AlignmentRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace alignrules {

namespace {

constexpr int kFirstCheckColumn = 2;
constexpr int kFirstColourColumn = 7;
constexpr int kFeatureOrderColumn = 15;

} // namespace

int checkColumn(int type)
{
    return kFirstCheckColumn + (type == MarkerType ? 1 : 0);
}

int colourColumn(int type)
{
    return kFirstColourColumn + (type == MarkerType ? 1 : 0);
}

// Runs opposite to the check and colour columns: feature alignment reads column 15 and marker
// alignment 14, hence the subtraction.
int orderColumn(int type)
{
    return kFeatureOrderColumn - (type == MarkerType ? 1 : 0);
}

// With orders 3, 1, 9 in three rows, 9 is out of range and goes to rest, so the result is row 1,
// row 0, row 2. Equal orders keep their row order through the stable sort.
QList<std::shared_ptr<nl::ProjectNode>> orderedModels(const QList<CheckedRow>& rows)
{
    const int n = rows.size();
    QList<CheckedRow> placed;
    QList<CheckedRow> rest;
    for (const CheckedRow& row : rows) {
        (row.order >= 1 && row.order <= n ? placed : rest).append(row);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const CheckedRow& a, const CheckedRow& b) { return a.order < b.order; });
    QList<std::shared_ptr<nl::ProjectNode>> models;
    for (const QList<CheckedRow>* part : {&placed, &rest}) {
        for (const CheckedRow& row : *part) {
            if (row.node) {
                // The cast from void is unchecked: node must really point to a ProjectNode.
                models.append(std::static_pointer_cast<nl::ProjectNode>(row.node));
            }
        }
    }
    return models;
}

ButtonState buttonState(int checkedCount, int type)
{
    ButtonState state;
    if (checkedCount < 2) {
        return state;
    }
    state.enabled = true;
    state.setLooks = true;
    state.previewType = AccentButton;
    state.generateType = type == MarkerType ? AccentButton : OutlinedButton;
    return state;
}

Message resultMessage(Operation operation, quint32 code, int type)
{
    Message m;
    const bool preview = operation == Operation::Preview;
    if (code == 0) {
        // A successful preview stays silent; a successful merge leaves title and button empty.
        if (!preview) {
            m.shown = true;
            m.text = QCoreApplication::translate("AlignmentPanel", "对齐融合已完成");
            m.success = true;
        }
        return m;
    }
    m.shown = true;
    m.button = QCoreApplication::translate("AlignmentPanel", "确定");
    m.title = preview ? QCoreApplication::translate("AlignmentPanel", "对齐失败") : QCoreApplication::translate("AlignmentPanel", "错误提示");
    // Tested before the type, so low overlap reads the same in both alignments.
    if (code == LowOverlapCode) {
        m.text = QCoreApplication::translate("AlignmentPanel", "模型重叠率低于10%");
    } else if (type == MarkerType) {
        m.text = preview ? QCoreApplication::translate("AlignmentPanel", "请将标记点调整至各模型相对应的位置") : QCoreApplication::translate("AlignmentPanel", "标记对齐失败");
    } else {
        m.text = QCoreApplication::translate("AlignmentPanel", "特征对齐失败");
    }
    return m;
}

} // namespace alignrules
