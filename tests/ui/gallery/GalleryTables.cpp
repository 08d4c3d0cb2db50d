// The gallery's pictures of the project panel's tables: the frame list, the
// model table in each of its modes and the global marker list, on a real
// project store.
#include "GallerySupport.h"

#include "FrameInfoDelegate.h"
#include "FrameInfoHorizontalHeader.h"
#include "FrameInfoModel.h"
#include "GlobalMarkerInfoDelegate.h"
#include "GlobalMarkerInfoModel.h"
#include "ModelInfoDelegate.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelInfoModel.h"
#include "ModelSubProject.h"
#include "ModelTableRules.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using gallery::Gallery;

// A table as the panels set it up: no grid, whole rows selected, no scroll
// bars, the given column widths (0 hides a column).
void setUpTable(QTableView& view, int rowHeight, std::initializer_list<int> widths)
{
    // The model has to be set on the view beforehand, because the column count is read from it
    // below.
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.setShowGrid(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setStyleSheet(QStringLiteral("QTableView { background: #383838; border: none; }"));
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int column = 0;
    int shownWidth = 0;
    for (const int width : widths) {
        shownWidth += width;
        // Hidden is set both ways, not just switched on, so a view can be set up again with other
        // widths and a column hidden before comes back.
        view.setColumnHidden(column, width == 0);
        view.setColumnWidth(column, width);
        ++column;
    }
    // Columns beyond the given widths are hidden. With {8, 200, 60, 8}, columns 0 to 3 are shown,
    // anything from column 4 on is hidden and the view becomes 276 pixels wide.
    for (; column < view.model()->columnCount(); ++column) {
        view.setColumnHidden(column, true);
    }
    view.setFixedWidth(shownWidth);
}

// Fills a model with four frames, whose ids count from 0 and names from 1, and grabs the list with
// its second row selected. The model is declared before the view, so the view is destroyed first
// and does not outlive its model.
void frameList(Gallery& g)
{
    FrameInfoModel model;
    QList<nl::FrameListInfo> frames;
    for (int i = 0; i < 4; ++i) {
        nl::FrameListInfo frame;
        frame.frameId = i;
        frame.flag = 1;
        frame.name = g.pick("第 %1 帧", "Frame %1").arg(i + 1).toStdString();
        frames << frame;
    }
    model.setFrames(frames);
    // The model may hand out its rows in batches; this loads the remaining ones, since the fixed
    // height below reckons with four rows.
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    QTableView view;
    auto* header = new FrameInfoHorizontalHeader(&view);
    header->setObjectName(QStringLiteral("FrameInfoHorizHeader"));
    // Qt raises a column width above 0 to the header's minimum section size, which would widen the
    // 8 pixel margins.
    header->setMinimumSectionSize(0);
    view.setHorizontalHeader(header);
    view.setItemDelegate(new FrameInfoDelegate(&view));
    view.setModel(&model);
    setUpTable(view, 40, {8, 200, 60, 8});
    // 204 pixels: four rows of 40 and 44 for the rest. The scroll bars are off, so with more
    // frames the last rows would be cut off unless this grows too.
    view.setFixedHeight(42 + 4 * 40 + 2);
    view.selectRow(1);
    g.shot(QStringLiteral("FrameList"), QStringLiteral("second_selected"), &view);
}

// Builds a project with five entries in a temporary folder, checks two of them, and grabs the same
// view once for each table mode. The folder is declared first, so it is destroyed after the
// manager, the model and the view that work on it.
void modelTable(Gallery& g)
{
    using namespace modeltable;
    nltest::TempDir dir;
    NaloProjectManager manager;
    ASSERT_TRUE(manager.newProject(dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    ModelInfoModel model([&manager] { return &manager; }, nullptr);
    model.slotCurrentProjectChanged(manager.project());
    manager.createScanSubProject(g.pick("扫描 1", "Scan 1"))->setScanStep(1);
    manager.createScanSubProject(g.pick("扫描 2", "Scan 2"))->setScanStep(2);
    // A name far longer than the others, to show what the 170 pixel name column does with it.
    auto meshed = manager.createScanSubProject(
        g.pick("扫描 3 一个很长很长很长很长很长的名字", "Scan 3 with a very very very long name"));
    meshed->setScanStep(4);
    meshed->setProperty(nl::PropertyId::ColorType, "1");
    auto cloud = std::make_shared<DIZ::PointCloud>(false, false);
    cloud->Resize(20);
    manager.createModelSubProject(g.pick("合并模型", "Merged model"), cloud)->setProperty(nl::PropertyId::ModelType, "1");
    manager.createScanSubProject(g.pick("标志点框架", "Marker frame"))->setType(4);
    // The code below addresses rows by fixed numbers, so a wrong count ends this function here.
    // The other picture functions still run.
    ASSERT_EQ(model.rowCount(), 5);
    // Rows: marker frame, model, scan 3, scan 2, scan 1. The model and scan
    // 3 are checked in every mode, with order numbers and colours.
    for (int row : {1, 2}) {
        model.setData(model.index(row, BatchCheckColumn), true);
        model.setData(model.index(row, FeatureCheckColumn), true);
        model.setData(model.index(row, MarkerCheckColumn), true);
        // The row number doubles as the order number: the merged model gets 1 and scan 3 gets 2.
        model.setData(model.index(row, FeatureOrderColumn), row);
        model.setData(model.index(row, MarkerOrderColumn), row);
        const bool first = row == 1;
        // Two rows and two colour columns get four different colours, so a colour drawn in the
        // wrong cell can be told from the picture.
        model.setData(model.index(row, FeatureColourColumn), first ? QColor(0x3C, 0xB3, 0x71) : QColor(0x41, 0x8C, 0xF0));
        model.setData(model.index(row, MarkerColourColumn), first ? QColor(0xF0, 0xA0, 0x30) : QColor(0x9B, 0x59, 0xB6));
    }

    QTableView view;
    auto* delegate = new ModelInfoDelegate(&view);
    auto* header = new ModelInfoHorizontalHeader(&view);
    header->setObjectName(QStringLiteral("ModelInfoHorizHeader"));
    header->setMinimumSectionSize(0);
    view.setHorizontalHeader(header);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    header->setCheckState(1);
    // 348 pixels: five rows of 60 and 48 for the rest.
    view.setFixedHeight(46 + 5 * 60 + 2);
    // The columns each mode shows (0 hides one), in the model's order: left
    // margin, batch check, feature check, marker check, status, name,
    // keyframe, feature colour, marker colour, more, right margin.
    const std::initializer_list<int> widths[] = {
        {8, 0, 0, 0, 36, 170, 40, 0, 0, 40, 8},
        {8, 24, 0, 0, 36, 170, 0, 0, 0, 40, 8},
        {8, 0, 48, 0, 36, 170, 0, 52, 0, 40, 8},
        {8, 0, 0, 48, 36, 170, 0, 0, 52, 40, 8},
    };
    // The widths are matched to columns by position alone. If a named column moves, this stops the
    // build instead of letting a picture show the wrong columns.
    static_assert(BatchCheckColumn == 1 && FeatureCheckColumn == 2 && MarkerCheckColumn == 3 && NameColumn == 5
                      && KeyframeColumn == 6 && FeatureColourColumn == 7 && MarkerColourColumn == 8
                      && RightMarginColumn == 10,
                  "the widths above follow the model's columns");
    // The mode number is also the index into widths. The view's width changes with it: 302 pixels
    // in mode 0, 286 in mode 1 and 362 in modes 2 and 3.
    for (int mode = 0; mode <= 3; ++mode) {
        delegate->setTableMode(mode);
        delegate->setEditAction(mode == 1 ? 712 : 0);
        setUpTable(view, 60, widths[mode]);
        // Row 2 is scan 3, which is also checked, so the long name, the check mark and the
        // selection are seen together.
        view.selectRow(2);
        g.shot(QStringLiteral("ModelTable"), QStringLiteral("mode%1").arg(mode), &view);
    }
}

// Grabs a list of three marker frames twice, first with a row selected and then with the name
// editor open in another row. Each grab uses the same view, so the second picture builds on the
// state of the first.
void markerList(Gallery& g)
{
    nltest::TempDir dir;
    NaloProjectManager library;
    ASSERT_TRUE(library.newProject(dir.path() + QStringLiteral("/lib"), QStringLiteral("GlobalMarkerLibrary")));
    const char* const names[][2] = {{"框架1", "Frame 1"}, {"框架2", "Frame 2"}, {"框架3", "Frame 3"}};
    for (const auto& name : names) {
        library.createScanSubProject(g.pick(name[0], name[1]));
    }
    // The panel fills the list from the library, each at the top; later sets
    // come by the manager's signals.
    GlobalMarkerInfoModel model(&library, nullptr);
    for (const auto& node : library.nodeList()) {
        model.addNode(node, true);
    }
    // The height below and the row that is edited rely on these three rows.
    ASSERT_EQ(model.rowCount(), 3);
    QTableView view;
    view.setItemDelegate(new GlobalMarkerInfoDelegate(&view));
    view.setModel(&model);
    view.horizontalHeader()->hide();
    setUpTable(view, 60, {8, 32, 180, 36, 36, 8});
    view.setFixedHeight(3 * 60 + 2);
    view.selectRow(0);
    g.shot(QStringLiteral("MarkerList"), QStringLiteral("first_selected"), &view);
    // Opens the editor in the second row, in column 2, the 180 pixel one in the widths above.
    view.edit(model.index(1, 2));
    // The editor is found by its object name among the view's children. Without it there would be
    // nothing to show as "renaming", so the function ends before the second grab.
    auto* editor = view.findChild<QLineEdit*>(QStringLiteral("ModelNameEditor"));
    ASSERT_NE(editor, nullptr);
    g.shot(QStringLiteral("MarkerList"), QStringLiteral("renaming"), &view);
}

} // namespace

// The order here is the order in which these pictures are taken and listed on the index page.
std::vector<gallery::Part> gallery::tableParts()
{
    return {frameList, modelTable, markerList};
}
