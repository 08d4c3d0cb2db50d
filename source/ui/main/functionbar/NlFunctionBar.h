#pragma once

#include "FunctionBarLayout.h"

#include <QVector>
#include <QWidget>
#include <functional>

class NlFuncArrowLabel;
class NlFunctionItem;
class NlFunctionLabel;
class QAction;
class QMenu;
class SwitchButton;

// Ids of the main-window actions behind the function bar.
enum FunctionActionId : int
{
    ActionFuncQuickEdit = 700,
    ActionFuncPcFusion = 701,
    ActionFuncPcIsolated = 702,
    ActionFuncPcOverlap = 703,
    ActionFuncPcSmooth = 704,
    ActionFuncPcSimplify = 705,
    ActionFuncMeshing = 706,
    ActionFuncMeshIsolated = 707,
    ActionFuncMeshFillHoles = 708,
    ActionFuncMeshSmooth = 709,
    ActionFuncMeshSharpen = 710,
    ActionFuncMeshSimplify = 711,
    ActionFuncTexture = 712,
    ActionFuncExport = 713,
    ActionFuncScan = 714,
    ActionFuncMerge = 715,
    ActionFuncExportAll = 716,
    ActionFuncExportPointCloud = 717,
    ActionFuncExportMesh = 718,
    ActionFuncExportTextured = 719,
    ActionFuncGlobalMarkers = 720,
    ActionFuncDesign = 721,
};

// One function action as the main window creates it: its id, the source
// text of its text and tool tip (translated in the "NlFunctionBar"
// context; the design application's name is never translated) and whether
// it is checkable (the checkable ones form one exclusive group).
struct FunctionActionDef
{
    int id;
    const char* sourceText;
    bool checkable;
    bool translated;
};

// The strip of large icon items below the title row. Every item stands for
// one of the main window's actions: a click triggers the action, and every
// change of the action's enabled or checked state shows on the item, in the
// expanded and the collapsed layout alike. The bar's only state of its own
// is the scan type the two scan items choose, which it keeps with the
// application through the given accessors.
class NlFunctionBar : public QWidget
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction*(int id)>;
    struct ScanTypeAccess
    {
        std::function<int()> get;
        std::function<void(int)> set;
    };

    // actions looks the main window's actions up by id (null for an id not
    // registered); every id of functionActions() must be registered before
    // the bar is built.
    NlFunctionBar(ActionLookup actions, ScanTypeAccess scanType, QWidget* parent = nullptr);
    ~NlFunctionBar() override;

    // The function actions in the order the main window creates them.
    static const QVector<FunctionActionDef>& functionActions();
    // The translated text of a function action; empty for another id.
    static QString actionText(int id);

    // What a greyed item's tool tip adds: what the action needs and how the
    // user gets it; empty for an action without such a hint.
    static QString unavailableHint(int id);

    // The looks of the bar; the application adds it to its style sheet.
    static QString styleSheetFragment();

    bool isExpanded() const;
    // The item with the object name, or null.
    NlFunctionItem* item(const QString& objectName) const;
    // The export menu as slotExportModel() shows it: a new menu, owned by
    // the bar and deleted when it closes.
    QMenu* createExportMenu();

signals:
    void sigScanTypeChanged();

public slots:
    void slotExpand();
    void slotExportModel();
    void slotChangeScanType();
    void slotSetScanTypeEnable(bool enabled);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct ItemDef;
    struct Entry
    {
        const ItemDef* def;
        NlFunctionItem* item;
    };

    static const QVector<ItemDef>& itemDefs();
    NlFunctionItem* makeItem(const ItemDef& def, QWidget* extra = nullptr);
    NlFuncArrowLabel* makeGroupSeparator();
    void connectActions();
    void chooseScanType(int type);
    void applyTexts();
    void applyHeightAndTip();
    // The item's tool tip, with the action's hint while the item is greyed.
    static void applyItemTip(const ItemDef& def, NlFunctionItem* item);

    QVector<Entry> m_items;
    QVector<NlFunctionLabel*> m_titles;
    NlFunctionLabel* m_pcTitle = nullptr;
    NlFunctionLabel* m_meshTitle = nullptr;
    NlFunctionLabel* m_globalMarkerTitle = nullptr;
    QWidget* m_designSeparatorBox = nullptr;
    SwitchButton* m_expandSwitch = nullptr;
    NlFuncArrowLabel* m_globalMarkerSeparator = nullptr;
    ActionLookup m_actions;
    ScanTypeAccess m_scanType;
};
