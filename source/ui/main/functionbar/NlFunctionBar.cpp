/*
 * Builds the function bar from a static item table and ties its items to application actions that
 * are looked up by id. A click on an item triggers its action, and the action's changed signal
 * copies enabled and checked back to the item, so the action holds the real state. The two
 * scan-type items have no action of their own: they set the scan type, trigger the shared scan
 * action and take their look from slotChangeScanType(). The expand switch stores whether captions
 * and group titles show, and widths and height are recomputed from it. A language change writes
 * the texts of actions, items and titles again.
 */
#include "NlFunctionBar.h"

#include "NlFuncArrowLabel.h"
#include "NlFunctionItem.h"
#include "NlFunctionLabel.h"
#include "SwitchButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

// Stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one. Both the
// constructor and styleSheetFragment() call it, so either may come first.
static void initFunctionBarResources()
{
    Q_INIT_RESOURCE(functionbar);
}

using FunctionBarLayout::ItemKind;

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP marks below; with another context the
// lookup finds nothing and returns the source text.
const char* const kContext = "NlFunctionBar";
// Shown as it is in each language, which is why the code branches on ActionFuncDesign wherever a
// caption or title is read.
const char* const kDesignName = "Nalo Design";

// Does the lookup at run time for texts that QT_TRANSLATE_NOOP only marks for extraction. The
// tables can therefore stay static while the language changes.
QString translated(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

} // namespace

// One item of the bar. group is the group it sits in (1 to 8), action the
// id it triggers and mirrors; 0 for the two scan-type items, which follow
// the scan actions through slotChangeScanType().
struct NlFunctionBar::ItemDef
{
    // Rows of one group must be adjacent and the numbers must rise, since the constructor opens a
    // new group each time the number changes.
    int group;
    // Must be unique, because item() finds an item by this name and returns the first match.
    const char* objectName;
    const char* caption;
    // Heads the tool tip, while the caption stands on the item. The two differ where a caption is
    // ambiguous: the point-cloud and mesh groups share the caption "平滑" but have separate titles.
    const char* title;
    const char* description;
    // The size at construction. For the two scan-type items applyHeightAndTip() replaces it with
    // 56 or 28.
    int iconSize;
    int action;
    ItemKind kind;
};

// The row order is the order on the bar, and in groups 5 to 8 the first row is the one followed by
// the thin separator. The table is static and constant, so the pointers to its rows kept in
// m_items stay valid.
const QVector<NlFunctionBar::ItemDef>& NlFunctionBar::itemDefs()
{
    static const QVector<ItemDef> defs = {
        {1, "markerScanBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "标记点扫描"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "标记点扫描"), QT_TRANSLATE_NOOP("NlFunctionBar", "标记点扫描提示"), 56, 0,
         ItemKind::ScanType},
        {2, "featureScanBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "特征扫描"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "特征扫描"), QT_TRANSLATE_NOOP("NlFunctionBar", "特征扫描提示"), 56, 0,
         ItemKind::ScanType},
        {3, "globalMarkerFuncBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "全局标记点库"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "全局标记点库"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "可查看现有的全局标记点文件；新建、导入、导出全局标记点或基于某个全局标记点文件扫描点云"),
         28, ActionFuncGlobalMarkers, ItemKind::Single},
        {4, "fastProcessFuncBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "一键处理"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "一键处理"), QT_TRANSLATE_NOOP("NlFunctionBar", "一键处理tooltip"), 28,
         ActionFuncQuickEdit, ItemKind::Single},
        {5, "pcFuseBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "点云融合"), QT_TRANSLATE_NOOP("NlFunctionBar", "点云融合"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "原始扫描数据为物体外观表面的三维点数据集合，需要融合为点云才能进行后续处理操作"),
         28, ActionFuncPcFusion, ItemKind::Lead},
        {5, "pcIsolatedItemBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "孤立项"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "点云孤立项"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来检测点云数据中的孤立点（孤立点通常指与周围点没有足够接近或连接关系的"
                                            "点)。应用此功能，可以移除检测到的孤立点云。"),
         28, ActionFuncPcIsolated, ItemKind::Minor},
        {5, "pcRetestBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "重叠检测 1"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "点云重叠检测"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "用来检测并移除模型上重叠的点云数据，帮助确定有效的点云区域和边界。可多次使用该功能简化点云数据。"),
         28, ActionFuncPcOverlap, ItemKind::Minor},
        {5, "pcSmoothBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "平滑"), QT_TRANSLATE_NOOP("NlFunctionBar", "点云平滑"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来去除模型局部的噪声和毛刺，使其更加光滑"), 28, ActionFuncPcSmooth,
         ItemKind::Minor},
        {5, "pcSimplifyBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "简化"), QT_TRANSLATE_NOOP("NlFunctionBar", "点云简化1"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来减少模型数据量和复杂性，提高模型的处理速度和渲染效果。"), 28,
         ActionFuncPcSimplify, ItemKind::Minor},
        {6, "meshConstructBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "构网"), QT_TRANSLATE_NOOP("NlFunctionBar", "构网"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "将点云模型数据转换为三角形网格模型的过程"), 28, ActionFuncMeshing,
         ItemKind::Lead},
        {6, "meshIsolatedItemBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "孤立项"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "网格孤立项"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来检测和移除网格模型中的孤立面片"), 28, ActionFuncMeshIsolated,
         ItemKind::Minor},
        {6, "meshHoleFillBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "手动补洞"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "手动补洞"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "可检测模型表面的所有孔洞，选择孔洞后以曲面或者平面进行填补"), 28,
         ActionFuncMeshFillHoles, ItemKind::Minor},
        {6, "meshSmoothBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "平滑"), QT_TRANSLATE_NOOP("NlFunctionBar", "网格平滑"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "指的是对网格进行智能平滑降噪"), 28, ActionFuncMeshSmooth, ItemKind::Minor},
        {6, "meshSharpenBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "锐化"), QT_TRANSLATE_NOOP("NlFunctionBar", "锐化"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "锐化处理可以实现网格细节的增强。系数值越大网格细节增强越明显，计算时间也会增加。"),
         28, ActionFuncMeshSharpen, ItemKind::Minor},
        {6, "meshSimplifyBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "简化"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "网格简化2"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来减少网格数据的大小，降低存储和传输的成本。"), 28,
         ActionFuncMeshSimplify, ItemKind::Minor},
        {7, "texBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "纹理贴图"), QT_TRANSLATE_NOOP("NlFunctionBar", "纹理贴图"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "指的是对处理后的网格模型再次贴上扫描仪所拍摄的RGB图片，使得模型颜色更加真实"),
         28, ActionFuncTexture, ItemKind::Finish},
        {7, "alignBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "合并模型"), QT_TRANSLATE_NOOP("NlFunctionBar", "合并模型"),
         QT_TRANSLATE_NOOP("NlFunctionBar",
                           "模型合并能够把多次扫描的同一个物体的点云数据合并成一个完整的三维模型。适合大物体的扫描和处理。"
                           "使用该功能，必须将扫描文件处理为融合的点云模型。"),
         28, ActionFuncMerge, ItemKind::Finish},
        {8, "exportBtn", QT_TRANSLATE_NOOP("NlFunctionBar", "导出模型"), QT_TRANSLATE_NOOP("NlFunctionBar", "导出模型"),
         QT_TRANSLATE_NOOP("NlFunctionBar", "用来导出点云、网格、贴图模型，支持ply/stl/obj等格式"), 28,
         ActionFuncExport, ItemKind::Finish},
        {8, "naloDesignBtn", kDesignName, kDesignName,
         QT_TRANSLATE_NOOP("NlFunctionBar", "在Nalo Design中，将3D扫描数据转化为CAD模型"), 28, ActionFuncDesign,
         ItemKind::Design},
    };
    return defs;
}

// Covers more than the bar's items: the scan action and the four entries of the export menu are
// listed too, so that applyTexts() can name them all.
const QVector<FunctionActionDef>& NlFunctionBar::functionActions()
{
    static const QVector<FunctionActionDef> actions = {
        {ActionFuncScan, QT_TRANSLATE_NOOP("NlFunctionBar", "扫描"), true, true},
        {ActionFuncGlobalMarkers, QT_TRANSLATE_NOOP("NlFunctionBar", "全局标记点库"), true, true},
        {ActionFuncQuickEdit, QT_TRANSLATE_NOOP("NlFunctionBar", "一键处理"), true, true},
        {ActionFuncPcFusion, QT_TRANSLATE_NOOP("NlFunctionBar", "点云融合"), true, true},
        {ActionFuncPcIsolated, QT_TRANSLATE_NOOP("NlFunctionBar", "孤立项"), true, true},
        {ActionFuncPcOverlap, QT_TRANSLATE_NOOP("NlFunctionBar", "重叠检测 1"), true, true},
        {ActionFuncPcSmooth, QT_TRANSLATE_NOOP("NlFunctionBar", "平滑"), true, true},
        {ActionFuncPcSimplify, QT_TRANSLATE_NOOP("NlFunctionBar", "简化"), true, true},
        {ActionFuncMeshing, QT_TRANSLATE_NOOP("NlFunctionBar", "构网"), true, true},
        {ActionFuncMeshIsolated, QT_TRANSLATE_NOOP("NlFunctionBar", "孤立项"), true, true},
        {ActionFuncMeshFillHoles, QT_TRANSLATE_NOOP("NlFunctionBar", "手动补洞"), true, true},
        {ActionFuncMeshSmooth, QT_TRANSLATE_NOOP("NlFunctionBar", "平滑"), true, true},
        {ActionFuncMeshSharpen, QT_TRANSLATE_NOOP("NlFunctionBar", "锐化"), true, true},
        {ActionFuncMeshSimplify, QT_TRANSLATE_NOOP("NlFunctionBar", "简化"), true, true},
        {ActionFuncTexture, QT_TRANSLATE_NOOP("NlFunctionBar", "纹理贴图"), true, true},
        {ActionFuncMerge, QT_TRANSLATE_NOOP("NlFunctionBar", "合并模型"), true, true},
        {ActionFuncExport, QT_TRANSLATE_NOOP("NlFunctionBar", "导出模型"), false, true},
        {ActionFuncExportAll, QT_TRANSLATE_NOOP("NlFunctionBar", "全部模型"), false, true},
        {ActionFuncExportPointCloud, QT_TRANSLATE_NOOP("NlFunctionBar", "点云模型"), false, true},
        {ActionFuncExportMesh, QT_TRANSLATE_NOOP("NlFunctionBar", "网格模型"), false, true},
        {ActionFuncExportTextured, QT_TRANSLATE_NOOP("NlFunctionBar", "贴图模型"), false, true},
        {ActionFuncDesign, kDesignName, false, false},
    };
    return actions;
}

// Returns a null string for an id that is not in the table. Names flagged as untranslated are read
// as Latin-1, so they must not hold other characters.
QString NlFunctionBar::actionText(int id)
{
    for (const FunctionActionDef& def : functionActions()) {
        if (def.id == id) {
            return def.translated ? translated(def.sourceText) : QString::fromLatin1(def.sourceText);
        }
    }
    return {};
}

// Explains how to make a disabled function available. Texture is the one id with such a text; an
// empty result tells applyItemTip() to add nothing.
QString NlFunctionBar::unavailableHint(int id)
{
    if (id == ActionFuncTexture) {
        return translated(QT_TRANSLATE_NOOP("NlFunctionBar",
                                            "需要彩色扫描的网格模型：在扫描面板选择“转台自动扫描”模式，"
                                            "打开“彩色扫描”后扫描，再将扫描构网。"));
    }
    return {};
}

// Reads the enabled state from the item, so it has to run after setEnabled(). A disabled texture
// item gets its description, a line break and the hint; an enabled one gets the description alone.
void NlFunctionBar::applyItemTip(const ItemDef& def, NlFunctionItem* item)
{
    const bool design = def.action == ActionFuncDesign;
    QString text = translated(def.description);
    const QString hint = item->isItemEnabled() ? QString() : unavailableHint(def.action);
    if (!hint.isEmpty()) {
        text += QLatin1Char('\n') + hint;
    }
    item->setToolTip(NlFunctionItem::toolTipText(design ? QString::fromLatin1(def.title) : translated(def.title), text));
}

// Gives an empty string if the resource cannot be opened, so a caller can append the result
// without a check.
QString NlFunctionBar::styleSheetFragment()
{
    initFunctionBarResources();
    QFile file(QStringLiteral(":/naloscan5/res/skin/functionbar.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the items group by group, applies the expanded layout, then connects the actions and
// hides some items last. That order matters: slotExpand() needs m_items and m_titles filled, and
// it shows the titles, so the hiding has to come after it.
NlFunctionBar::NlFunctionBar(ActionLookup actions, ScanTypeAccess scanType, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_scanType(std::move(scanType))
{
    initFunctionBarResources();
    auto* barLayout = new QHBoxLayout(this);

    const QVector<ItemDef>& defs = itemDefs();
    QVBoxLayout* groupLayout = nullptr;
    QHBoxLayout* row = nullptr;
    int group = 0;
    auto addTitle = [this](QVBoxLayout* layout, int forGroup) {
        // Indexed by group number. Entries 0 to 2 are fillers, since closeGroup() adds no title to
        // groups below 3.
        static const char* const names[] = {"", "", "", "fastProcessFuncTitle", "fastProcessFuncTitle",
                                            "pcTitle", "meshTitle", "texTitle", "exportTitle"};
        QString text;
        if (forGroup == 5) {
            text = translated(QT_TRANSLATE_NOOP("NlFunctionBar", "点云编辑"));
        } else if (forGroup == 6) {
            text = translated(QT_TRANSLATE_NOOP("NlFunctionBar", "网格"));
        }
        // Created without a parent; addWidget() gives it one, because the group layout already
        // belongs to the bar's layout. Groups other than 5 and 6 get an empty label of the same
        // height.
        auto* title = new NlFunctionLabel(text);
        title->setObjectName(QString::fromLatin1(names[forGroup]));
        title->setFixedHeight(26);
        if (forGroup == 8) {
            title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
        layout->addWidget(title);
        // Titles start hidden; slotExpand() later shows them all together through m_titles.
        title->hide();
        m_titles.append(title);
        if (forGroup == 3) {
            m_globalMarkerTitle = title;
        } else if (forGroup == 5) {
            m_pcTitle = title;
        } else if (forGroup == 6) {
            m_meshTitle = title;
        }
    };
    // Must run while group and groupLayout still describe the group being finished, as both are
    // captured by reference. The title is added after the items and so sits below them.
    auto closeGroup = [&]() {
        if (group >= 3) {
            addTitle(groupLayout, group);
        }
    };

    for (const ItemDef& def : defs) {
        // The first item meets group 0, so nothing is closed and no separator is placed before it.
        // After that each change of number closes the old group and adds a bold separator.
        if (def.group != group) {
            if (group != 0) {
                closeGroup();
                NlFuncArrowLabel* separator = makeGroupSeparator();
                barLayout->addWidget(separator);
                // Kept so that the separator after the global-marker group can be hidden along
                // with its item.
                if (group == 3) {
                    m_globalMarkerSeparator = separator;
                }
            }
            group = def.group;
            groupLayout = new QVBoxLayout;
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(0);
            barLayout->addLayout(groupLayout);
            // Reset for each group: groups 1 to 4 hold a single item placed straight into the
            // vertical layout, while groups from 5 on get a horizontal row for several items.
            row = nullptr;
            if (group >= 5) {
                row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(0);
                groupLayout->addLayout(row);
            }
        }
        NlFunctionItem* item = nullptr;
        if (def.action == ActionFuncExport) {
            // A small extra label handed to the export item; the style sheet can address it by its
            // object name.
            auto* exportAddOn = new QLabel(this);
            exportAddOn->setObjectName(QStringLiteral("exportAddOnLab"));
            exportAddOn->setFixedSize(12, 12);
            item = makeItem(def, exportAddOn);
            item->setPushMode(true);
        } else {
            item = makeItem(def);
        }
        if (def.action == ActionFuncDesign) {
            item->setPushMode(true);
        }
        if (row == nullptr) {
            groupLayout->addWidget(item);
            continue;
        }
        // Has to be read before addWidget(), which raises the count. In group 5 the separator thus
        // follows "pcFuseBtn", and in group 8 it stands between "exportBtn" and "naloDesignBtn".
        const bool first = row->count() == 0;
        row->addWidget(item);
        if (first) {
            // The thin separator after a group's first item.
            auto* box = new QWidget(this);
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->setSpacing(0);
            // Space of 12 above and below keeps the thin line shorter than the row.
            boxLayout->addSpacing(12);
            auto* thin = new NlFuncArrowLabel(this);
            thin->setFixedWidth(2);
            boxLayout->addWidget(thin);
            boxLayout->addSpacing(12);
            row->addWidget(box);
            // Remembered because applyTexts() shows this box together with the design item.
            if (group == 8) {
                m_designSeparatorBox = box;
            }
        }
    }
    // The end of the last row: the expand switch at the right.
    row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_expandSwitch = new SwitchButton(this);
    m_expandSwitch->setObjectName(QStringLiteral("functionBarSwitchBtn"));
    m_expandSwitch->setFixedSize(28, 28);
    auto* switchColumn = new QVBoxLayout;
    switchColumn->addStretch(1);
    switchColumn->addWidget(m_expandSwitch);
    switchColumn->addStretch(1);
    // Here row is still the row of group 8. The table's last group must therefore be one with a
    // horizontal row, or the pointer would be null.
    row->addLayout(switchColumn);
    row->addSpacing(4);
    // No change of number follows the last group, so its title is added here, before slotExpand()
    // goes through the titles.
    closeGroup();

    // slotExpand() inverts the switch, so false here makes the bar start expanded.
    m_expandSwitch->setChoose(false);
    barLayout->setContentsMargins(0, 0, 0, 1);
    barLayout->setSpacing(0);
    // Captions are cut to their width in the style sheet's font, so the
    // style applies before the first layout.
    ensurePolished();
    slotExpand();

    setMouseTracking(true);
    connectActions();

    item(QStringLiteral("meshSharpenBtn"))->hide();
    applyHeightAndTip();
    // Follows slotExpand(), which makes every title visible, this group's title included.
    item(QStringLiteral("globalMarkerFuncBtn"))->hide();
    m_globalMarkerTitle->hide();
    m_globalMarkerSeparator->hide();
}

NlFunctionBar::~NlFunctionBar()
{
    qDebug() << "~NlFunctionBar end";
}

// Creates an item as a child of the bar, so Qt deletes it with the bar, and records it beside its
// table row. With extra given, the constructor that takes an additional widget is used.
NlFunctionItem* NlFunctionBar::makeItem(const ItemDef& def, QWidget* extra)
{
    const bool design = def.action == ActionFuncDesign;
    const QString caption = design ? QString::fromLatin1(def.caption) : translated(def.caption);
    const QString title = design ? QString::fromLatin1(def.title) : translated(def.title);
    const QString description = translated(def.description);
    const QString name = QString::fromLatin1(def.objectName);
    auto* item = extra != nullptr
        ? new NlFunctionItem(extra, name, caption, title, description, this, 8, def.iconSize)
        : new NlFunctionItem(name, caption, title, description, this, 8, def.iconSize);
    // Stores the address of the row, so def must refer to the static table and not to a copy.
    m_items.append({&def, item});
    return item;
}

NlFuncArrowLabel* NlFunctionBar::makeGroupSeparator()
{
    auto* separator = new NlFuncArrowLabel(this);
    separator->setObjectName(QStringLiteral("nlFuncBarBoldSeparator"));
    separator->setFixedWidth(6);
    return separator;
}

// Linear search by object name, null if there is no match. Callers in this class use the result
// directly, so the names they pass must exist in itemDefs().
NlFunctionItem* NlFunctionBar::item(const QString& objectName) const
{
    for (const Entry& entry : m_items) {
        if (entry.item->objectName() == objectName) {
            return entry.item;
        }
    }
    return nullptr;
}

// The switch itself is the store of the expanded state; the bar keeps no second flag that could
// disagree with it.
bool NlFunctionBar::isExpanded() const
{
    return m_expandSwitch->choose();
}

void NlFunctionBar::connectActions()
{
    // Connected before the check below, so the bar still expands and collapses when it was given
    // no action lookup.
    connect(m_expandSwitch, &QPushButton::clicked, this, &NlFunctionBar::slotExpand);
    if (!m_actions) {
        return;
    }
    NlFunctionItem* marker = item(QStringLiteral("markerScanBtn"));
    NlFunctionItem* feature = item(QStringLiteral("featureScanBtn"));
    // The two scan types exclude each other, so the other item is unchecked at once.
    // chooseScanType() then sets the type the click stands for.
    connect(marker, &NlFunctionItem::clicked, this, [this, feature] {
        feature->setChecked(false);
        chooseScanType(1);
    });
    connect(feature, &NlFunctionItem::clicked, this, [this, marker] {
        marker->setChecked(false);
        chooseScanType(2);
    });
    // Both actions count, because a checked library also makes the marker item look checked in a
    // marker scan.
    for (const int id : {int(ActionFuncScan), int(ActionFuncGlobalMarkers)}) {
        if (QAction* action = m_actions(id)) {
            connect(action, &QAction::changed, this, &NlFunctionBar::slotChangeScanType);
        }
    }

    for (const Entry& entry : m_items) {
        const int id = entry.def->action;
        // The scan-type items were connected above and have no action to mirror.
        if (id == 0) {
            continue;
        }
        NlFunctionItem* target = entry.item;
        // Export opens a menu of its own kinds instead of triggering its action.
        if (id == ActionFuncExport) {
            connect(target, &NlFunctionItem::clicked, this, &NlFunctionBar::slotExportModel);
        } else {
            connect(target, &NlFunctionItem::clicked, this, [this, id] {
                // Looked up again at each click, so a missing action makes the click do nothing.
                if (QAction* action = m_actions(id)) {
                    action->activate(QAction::Trigger);
                }
                // Refreshes the scan-type items as well, since slotChangeScanType() is otherwise
                // connected just to the scan and library actions.
                if (id == ActionFuncQuickEdit) {
                    slotChangeScanType();
                }
            });
        }
        // This item triggers its action but does not copy its state; changes of that action reach
        // slotChangeScanType() instead.
        if (id == ActionFuncGlobalMarkers) {
            continue;
        }
        QAction* action = m_actions(id);
        // Without an action there is nothing to mirror: the item keeps its initial state and the
        // loop goes on with the others.
        if (action == nullptr) {
            qWarning() << "NlFunctionBar: no action" << id;
            continue;
        }
        const ItemDef* def = entry.def;
        // Copies the action's state to the item. def can be captured as a pointer because it
        // refers to the static table.
        auto mirror = [target, action, def] {
            // Compared before setEnabled(), afterwards both sides would be equal. The changed
            // signal also comes for new texts or check marks, and the tip depends on enabled
            // alone.
            const bool tipChanges = target->isItemEnabled() != action->isEnabled();
            target->setEnabled(action->isEnabled());
            target->setChecked(action->isChecked());
            if (tipChanges) {
                applyItemTip(*def, target);
            }
        };
        // With target as the context object, Qt drops the connection when the item is destroyed,
        // so the lambda never runs on a dead item.
        connect(action, &QAction::changed, target, mirror);
        // The signal reports later changes only, so the present state is copied once by hand.
        mirror();
    }
    slotChangeScanType();
}

// Stores the type first, then announces it, then triggers the scan action. Code that runs on the
// signal or the trigger, slotChangeScanType() among it, thus reads the new type. It calls
// m_actions without a check, since the clicks leading here are connected only when a lookup
// exists.
void NlFunctionBar::chooseScanType(int type)
{
    if (m_scanType.set) {
        m_scanType.set(type);
    }
    emit sigScanTypeChanged();
    if (QAction* scan = m_actions(ActionFuncScan)) {
        scan->activate(QAction::Trigger);
    }
}

// Recomputes both scan-type items from the current action states, so it may be called at any time
// and as often as needed. Without a lookup or a scan action the items stay as they are.
void NlFunctionBar::slotChangeScanType()
{
    if (!m_actions) {
        return;
    }
    QAction* scan = m_actions(ActionFuncScan);
    QAction* library = m_actions(ActionFuncGlobalMarkers);
    if (scan == nullptr) {
        return;
    }
    // Type 1, the marker scan, is assumed when no getter was given.
    const int type = m_scanType.get ? m_scanType.get() : 1;
    const FunctionBarLayout::ScanTypeStates states = FunctionBarLayout::scanTypeStates(
        type, scan->isEnabled(), scan->isChecked(), library != nullptr && library->isChecked());
    NlFunctionItem* marker = item(QStringLiteral("markerScanBtn"));
    NlFunctionItem* feature = item(QStringLiteral("featureScanBtn"));
    marker->setEnabled(states.markerEnabled);
    marker->setChecked(states.markerChecked);
    feature->setEnabled(states.featureEnabled);
    feature->setChecked(states.featureChecked);
}

// Sets enabled only and leaves the check marks. The value lasts until the next
// slotChangeScanType(), which takes it from the scan action again.
void NlFunctionBar::slotSetScanTypeEnable(bool enabled)
{
    item(QStringLiteral("markerScanBtn"))->setEnabled(enabled);
    item(QStringLiteral("featureScanBtn"))->setEnabled(enabled);
}

// Toggles the bar by inverting the state held in the switch. On collapsing, captions and titles
// disappear and the widths shrink, for example from 100 to 84 for "pcFuseBtn".
void NlFunctionBar::slotExpand()
{
    const bool expanded = !m_expandSwitch->choose();
    // Stored before applyHeightAndTip() runs, which reads the state back through isExpanded().
    m_expandSwitch->setChoose(expanded);
    for (const Entry& entry : m_items) {
        entry.item->setTextVisible(expanded);
    }
    for (NlFunctionLabel* title : m_titles) {
        title->setVisible(expanded);
    }
    // Widths are set before the height is worked out, because whether a caption overflows depends
    // on the width of its item.
    for (const Entry& entry : m_items) {
        entry.item->setItemWidth(FunctionBarLayout::itemWidth(entry.def->kind, expanded));
    }
    applyHeightAndTip();
}

// Must run again after any change of width, caption or expanded state. A single overflowing
// caption raises the expanded bar from 92 to 106 for all items; collapsed, the height is 44
// regardless.
void NlFunctionBar::applyHeightAndTip()
{
    const bool expanded = isExpanded();
    bool overflow = false;
    for (const Entry& entry : m_items) {
        overflow = overflow || entry.item->isTextOverflowing();
    }
    setFixedHeight(FunctionBarLayout::barHeight(expanded, overflow));
    const int iconSize = FunctionBarLayout::scanTypeIconSize(expanded);
    item(QStringLiteral("markerScanBtn"))->setIconSize(8, iconSize);
    item(QStringLiteral("featureScanBtn"))->setIconSize(8, iconSize);
    m_expandSwitch->setToolTip(expanded ? translated(QT_TRANSLATE_NOOP("NlFunctionBar", "收起"))
                                        : translated(QT_TRANSLATE_NOOP("NlFunctionBar", "展开")));
}

// Builds a new menu on each call with the actions that exist, in the order of the id list. The
// actions are shared with the rest of the application, so their enabled state and texts show in
// the menu without further work.
QMenu* NlFunctionBar::createExportMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("exportModelMenu"));
    // On Windows a translucent background works only for a frameless window, so the flag and the
    // attribute below belong together.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    // The menu deletes itself once closed, so callers must not delete it or keep the pointer after
    // showing it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_actions) {
        for (const int id : {int(ActionFuncExportAll), int(ActionFuncExportPointCloud), int(ActionFuncExportMesh),
                             int(ActionFuncExportTextured)}) {
            if (QAction* action = m_actions(id)) {
                menu->addAction(action);
            }
        }
    }
    return menu;
}

// Opens the export menu right below its item, centred on it, and blocks in exec() until the menu
// is closed.
void NlFunctionBar::slotExportModel()
{
    NlFunctionItem* exportItem = item(QStringLiteral("exportBtn"));
    QMenu* menu = createExportMenu();
    // Uses the size hint because the menu has not been shown yet and its width() is not the final
    // one. For a menu wider than the item, x is negative and the menu sticks out equally on both
    // sides.
    const int x = FunctionBarLayout::centredMenuX(exportItem->width(), menu->sizeHint().width());
    menu->exec(exportItem->mapToGlobal(QPoint(x, exportItem->height())));
}

// Writes each visible text again in the current language: first the actions, then the items with
// their tips, then the two titles that have a text. It ends with a new height, as the new captions
// may be longer or shorter.
void NlFunctionBar::applyTexts()
{
    if (m_actions) {
        for (const FunctionActionDef& def : functionActions()) {
            if (!def.translated) {
                continue;
            }
            // An id without an action is logged and skipped, so the remaining actions still get
            // their names.
            QAction* action = m_actions(def.id);
            if (action == nullptr) {
                qWarning() << "NlFunctionBar: no action" << def.id << "to name";
                continue;
            }
            const QString text = translated(def.sourceText);
            action->setText(text);
            action->setToolTip(text);
        }
    }
    for (const Entry& entry : m_items) {
        const ItemDef& def = *entry.def;
        const bool design = def.action == ActionFuncDesign;
        entry.item->setTextWithTip(design ? QString::fromLatin1(def.caption) : translated(def.caption),
                                   design ? QString::fromLatin1(def.title) : translated(def.title),
                                   translated(def.description));
        // Comes after setTextWithTip(), which receives the plain description, so that the tip set
        // last also has the hint for a disabled item.
        applyItemTip(def, entry.item);
    }
    m_pcTitle->setText(translated(QT_TRANSLATE_NOOP("NlFunctionBar", "点云编辑")));
    m_meshTitle->setText(translated(QT_TRANSLATE_NOOP("NlFunctionBar", "网格")));
    item(QStringLiteral("naloDesignBtn"))->show();
    m_designSeparatorBox->show();
    // A caption that fitted in the old language may overflow in the new one, and the reverse.
    applyHeightAndTip();
}

// Qt sends LanguageChange when a translator is installed or removed. The event still goes on to
// the base class, as other change events do.
void NlFunctionBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyTexts();
    }
    QWidget::changeEvent(event);
}
