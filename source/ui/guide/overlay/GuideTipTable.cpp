/*
 * Holds the guide tips as a constant table and turns the rows of one guide into tip items. A guide
 * has no entry of its own: it is the set of rows that share a name, picked out by a linear scan.
 * Texts stay untranslated in the table and are looked up when the items are made, so a language
 * change shows in the next set.
 */
#include "GuideTipTable.h"

#include <QCoreApplication>

namespace guidetips {

namespace {

// QT_TRANSLATE_NOOP only marks the literal for extraction and leaves it unchanged; its context
// must equal kContext, or the lookup in makeTips finds no translation.
const char* const kDone = QT_TRANSLATE_NOOP("GuideView", "完成1");
const char* const kNext = QT_TRANSLATE_NOOP("GuideView", "下一步");
const char* const kExportTip = QT_TRANSLATE_NOOP("GuideView", "点击可导出已完成编辑的模型");

const std::vector<Row>& table()
{
    static const std::vector<Row> rows{
        {"promptScan", "deviceWidget", "bottom", TipItem::WholeWidget, QRect(), kDone,
         QT_TRANSLATE_NOOP("GuideView", "点击立即开始扫描")},
        {"scanPreview", "depthView", "right", TipItem::WholeWidget, QRect(), kNext,
         QT_TRANSLATE_NOOP("GuideView", "深度相机中，蓝色为欠曝光，红色为过曝，请注意调节")},
        {"scanPreview", "menuDeleteBtn", "right", TipItem::SubRect, QRect(0, -10, 32, 150), kDone,
         QT_TRANSLATE_NOOP("GuideView", "暂停后，在工具栏可处理扫描后的数据")},
        {"scanFinish", "operateEditBtn", "bottomRight", TipItem::WholeWidget, QRect(), kDone,
         QT_TRANSLATE_NOOP("GuideView", "扫描完成的模型需到「编辑」中进行点云融合")},
        {"renderMode", "renderWidget", "left", TipItem::WholeWidget, QRect(), kDone,
         QT_TRANSLATE_NOOP("GuideView", "完成融合、构网、贴图后可在渲染模式中查看相应的模型状态")},
        {"export", "quickEditExportBtn", "topRight", TipItem::WholeWidget, QRect(), kDone, kExportTip},
        {"manualExport", "manualEditExportBtn", "topRight", TipItem::WholeWidget, QRect(), kDone, kExportTip},
    };
    return rows;
}

} // namespace

std::vector<Row> rowsOf(const QString& guideName)
{
    std::vector<Row> rows;
    for (const Row& row : table()) {
        if (guideName == QLatin1String(row.guide)) {
            rows.push_back(row);
        }
    }
    return rows;
}

QList<TipItem*> makeTips(const QString& guideName)
{
    QList<TipItem*> tips;
    for (const Row& row : rowsOf(guideName)) {
        // Each item is a fresh heap object that the caller must delete; GuideView does so in
        // clearTips.
        tips << new TipItem(QCoreApplication::translate(kContext, row.tip),
                            QCoreApplication::translate(kContext, row.rightBtnText), 0, 0, 0, 0,
                            QString::fromLatin1(row.position), row.type, QString::fromLatin1(row.objectName),
                            row.subRect);
    }
    return tips;
}

} // namespace guidetips
