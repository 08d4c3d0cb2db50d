/*
 * Checks the card geometry, tooltip and icon rules of the two project views, and how mouse
 * presses, hovering and renaming in them turn into signals. The rule tests compare plain
 * rectangles and texts without showing a view. The view tests feed a small recording model into a
 * shown grid or table, click at points taken from the view's own item rectangles, and count the
 * signals that come out. Models and views live through a whole test, so check marks carry over
 * from one table case to the next and the order of the cases matters.
 */
#include "ProjectInfo.h"
#include "ProjectInfoHorizontalHeader.h"
#include "ProjectInfoIconDelegate.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoListDelegate.h"
#include "ProjectInfoTableView.h"
#include "ProjectListRules.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// A list model over plain rows, recording its sorts: the views only need
// rows under Qt::UserRole and the check mark in column 0.
class RowsModel : public QAbstractListModel
{
public:
    // Takes the rows by value and keeps its own copy, so a test reads back changes through m_rows
    // and not through the list it passed in.
    explicit RowsModel(QList<nlPrj::ProjectInfo> rows)
        : m_rows(std::move(rows))
    {
        nlPrj::registerProjectInfoTypes();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: a row has no children, so a valid parent counts zero.
        return parent.isValid() ? 0 : m_rows.size();
    }
    // A list model has one column by default, and its index() gives an invalid index for columns
    // beyond the count. With ten, index(1, 5) is a real cell and the table gets sections 0 to 9.
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 10; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The index must be valid; the row is looked up before the role is considered.
        const nlPrj::ProjectInfo& row = m_rows.at(index.row());
        if (role == Qt::UserRole) {
            return QVariant::fromValue(row);
        }
        if (role != Qt::DisplayRole) {
            return QVariant();
        }
        // Columns 5 to 9 have no display value. What a view needs beyond these fields it finds in
        // the whole row under Qt::UserRole.
        switch (index.column()) {
        case 0: return row.checked;
        case 1: return row.preview;
        case 2: return row.name;
        case 3: return row.editTime;
        case 4: return row.size;
        default: return QVariant();
        }
    }
    // Only the check mark can be written. No dataChanged goes out, so a view that toggles it gets
    // no repaint from the model.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role == Qt::DisplayRole && index.column() == 0) {
            m_rows[index.row()].checked = value.toBool();
            return true;
        }
        return false;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every cell is editable as far as the model goes. Without the flag the view would refuse
        // edit() and the rename test would find no editor; it also leaves it to the table to keep
        // other columns from being edited.
        return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
    }
    // Only records the request. The rows stay where they are, so row 1 is still the demo project
    // after a header click.
    void sort(int column, Qt::SortOrder order) override { sorts.append({column, order}); }

    QList<nlPrj::ProjectInfo> m_rows;
    QList<QPair<int, Qt::SortOrder>> sorts;
};

// Builds a row with a fixed edit time. The demo flag is what switches a row's controls: the check
// box becomes the download control and "more" becomes delete.
nlPrj::ProjectInfo makeRow(const QString& name, bool demo, qint64 size = 1536)
{
    nlPrj::ProjectInfo row;
    row.name = name;
    row.size = size;
    row.editTime = 1700000000;
    row.needsDownload = demo;
    return row;
}

// Rows: 0 an ordinary project, 1 a demo project that needs its download.
QList<nlPrj::ProjectInfo> twoRows()
{
    // The case tables address these rows by number, so their order must stay.
    return {makeRow(QStringLiteral("Ordinary"), false), makeRow(QStringLiteral("Demo"), true)};
}

// Signal counts of one step. The field order is the order of the braces in the case tables: {1, 0,
// 0, 0, 0} is one check box signal, {0, 0, 0, 0, 1} one double click.
struct Emitted
{
    int checkbox = 0;
    int download = 0;
    int more = 0;
    int remove = 0;
    int doubleClick = 0;
};

template <typename View>
struct SignalCounter
{
    // The spies record from construction on, so the counter has to exist before the first click.
    // Any view type with these five signals fits.
    explicit SignalCounter(View* view)
        : checkbox(view, &View::sigItemCheckboxClicked)
        , download(view, &View::sigItemDownloadClicked)
        , more(view, &View::sigItemMoreBtnClicked)
        , remove(view, &View::sigItemDeleteBtnClicked)
        , doubleClick(view, &View::sigItemDoubleClicked)
    {
    }
    Emitted take()
    {
        // Same order as the fields of Emitted; a swap here would credit one signal to another.
        Emitted e{checkbox.count(), download.count(), more.count(), remove.count(), doubleClick.count()};
        // Emptied after reading, so each take() reports only what came since the one before.
        for (QSignalSpy* spy : {&checkbox, &download, &more, &remove, &doubleClick}) {
            spy->clear();
        }
        return e;
    }
    QSignalSpy checkbox, download, more, remove, doubleClick;
};

// A double click as a mouse delivers it: press, release, double click,
// release.
void doubleClick(QWidget* widget, const QPoint& at)
{
    // The first press has to arrive as an ordinary click. That is why a double click on a check
    // box is expected to give one check box signal and no double click signal.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// This and the stream operator below sit in the same namespace as Emitted, where the test macros
// find them by argument-dependent lookup. A field added to Emitted belongs in both.
bool operator==(const Emitted& a, const Emitted& b)
{
    return a.checkbox == b.checkbox && a.download == b.download && a.more == b.more && a.remove == b.remove &&
           a.doubleClick == b.doubleClick;
}

// Used for the failure message, which would otherwise show the counts without their names.
std::ostream& operator<<(std::ostream& out, const Emitted& e)
{
    return out << "checkbox " << e.checkbox << " download " << e.download << " more " << e.more << " delete "
               << e.remove << " double " << e.doubleClick;
}

} // namespace

TEST(ProjectListRulesTest, CardAreasAndPressCodes)
{
    using namespace projectlist;
    // A card of 228 x 212 plus 16 of padding each way. The offset of 100, 50 shows that areas move
    // with the item: the button column starts at 100 + 192 = 292, leaving 12 pixels between the 24
    // wide button and the card's right edge.
    const QRect item(100, 50, 244, 228);
    EXPECT_EQ(cardArea(item, StatusArea), QRect(292, 62, 24, 24));
    EXPECT_EQ(cardArea(item, PictureArea), QRect(100, 50, 228, 156));
    EXPECT_EQ(cardArea(item, NameArea), QRect(100, 214, 228, 24));
    EXPECT_EQ(cardArea(item, InfoArea), QRect(100, 242, 228, 20));
    EXPECT_EQ(cardArea(item, MoreArea), QRect(292, 170, 24, 24));
    EXPECT_TRUE(cardArea(item, EmptyArea3).isEmpty());

    const struct
    {
        QPoint pos;
        bool demo;
        int code;
    } presses[] = {
        {{300, 70}, false, StatusArea}, {{300, 70}, true, StatusArea},   {{300, 180}, false, MoreArea},
        {{300, 180}, true, DeleteArea}, {{150, 100}, false, PictureArea}, {{150, 220}, true, PictureArea},
        {{291, 170}, false, PictureArea},
    };
    // The button areas span x 292 to 315, so 291 is the nearest miss and counts as picture. A
    // press on the name line at y 220 also gives PictureArea: the hit test does not report the
    // name apart. The demo flag only turns MoreArea into DeleteArea; StatusArea keeps its code.
    for (const auto& p : presses) {
        EXPECT_EQ(cardHitArea(item, p.pos, p.demo), p.code) << p.pos.x() << "," << p.pos.y() << " demo " << p.demo;
    }
}

TEST(ProjectListRulesTest, CardsShareTheSpareWidthAndKeepTheirShape)
{
    using projectlist::cardSizeFor;
    // Two different current sizes, so that a result shows whether the current size was kept or
    // worked out anew.
    const QSize start(228, 212);
    const QSize bigger(230, 213);
    // A column takes 244, and a card is 227 plus its share of the spare width. At 1260 wide there
    // are 5 columns and 40 to spare, so 227 + 40 / 5 = 235, and the height is 235 * 212 / 228 =
    // 218 rounded down. At 975 there are 3 columns and 243 to spare, which gives 227 + 81 = 308 by
    // 286.
    const struct
    {
        int width;
        int rows;
        QSize current;
        QSize expected;
    } cases[] = {
        {243, 10, start, start},                 // not one card plus spacing
        {244, 10, bigger, QSize(227, 211)},      // one column, no spare width
        {5 * 244 + 40, 3, start, start},         // fewer cards than columns keep their size
        {5 * 244 + 40, 5, start, QSize(235, 218)},
        {5 * 244 + 40, 50, bigger, QSize(235, 218)},
        {3 * 244 + 243, 7, start, QSize(227 + 81, 286)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardSizeFor(c.width, c.rows, c.current), c.expected) << c.width << " " << c.rows;
    }
}

TEST(ProjectListRulesTest, TooltipsAndHeaderIcons)
{
    using namespace projectlist;
    const QRect item(0, 0, 244, 228);
    const QSize card(228, 212);
    // With the item at the origin the lower button covers 192 to 215 by 120 to 143 and the upper
    // one 192 to 215 by 12 to 35. The points 200, 130 and 200, 20 lie inside them, while 50, 50 is
    // on the picture.
    EXPECT_STREQ(cardToolTip(item, card, QPoint(200, 130), false), "更多");
    EXPECT_STREQ(cardToolTip(item, card, QPoint(200, 130), true), "删除");
    EXPECT_STREQ(cardToolTip(item, card, QPoint(200, 20), true), "在线下载");
    // On an ordinary project the upper control is the check box, which has no tooltip.
    EXPECT_STREQ(cardToolTip(item, card, QPoint(200, 20), false), "");
    EXPECT_STREQ(cardToolTip(item, card, QPoint(50, 50), true), "");
    // Column 5 has a tooltip on every row, column 0 only on a demo row, where it holds the
    // download control.
    for (int column = 0; column < 10; ++column) {
        const char* normal = column == 5 ? "更多" : "";
        const char* demo = column == 0 ? "在线下载" : column == 5 ? "删除" : "";
        EXPECT_STREQ(tableToolTip(column, false), normal) << column;
        EXPECT_STREQ(tableToolTip(column, true), demo) << column;
    }
    // The states are 0 for nothing checked, 1 for some and 2 for all. Any other number, such as 3
    // here, is expected to give no icon path.
    EXPECT_EQ(headerCheckIcon(0), QStringLiteral(":/res/icon/button/icon_check_normal@2x.png"));
    EXPECT_EQ(headerCheckIcon(1), QStringLiteral(":/res/icon/button/icon_check_delete@2x.png"));
    EXPECT_EQ(headerCheckIcon(2), QStringLiteral(":/res/icon/button/icon_check_select_red@2x.png"));
    EXPECT_TRUE(headerCheckIcon(3).isEmpty());
    EXPECT_TRUE(sortIndicatorIcon(4, 4, Qt::AscendingOrder).endsWith(QStringLiteral("arrange_up@2x.png")));
    EXPECT_TRUE(sortIndicatorIcon(3, 3, Qt::DescendingOrder).endsWith(QStringLiteral("arrange_down@2x.png")));
    EXPECT_TRUE(sortIndicatorIcon(2, 4, Qt::AscendingOrder).endsWith(QStringLiteral("arrange@2x.png")));
    // Qt counts arcs in sixteenths of a degree, with negative values running clockwise: 0.25 * 360
    // * 16 = 1440.
    EXPECT_EQ(ringSpan(0.25f), -1440); // 90 degrees clockwise
    // A negative size stands for one that is not known.
    EXPECT_EQ(sizeText(-1), QStringLiteral("--"));
    // Every icon the lists draw is in the resources.
    ProjectInfoIconDelegate registersResources;
    for (const QString& icon :
         {headerCheckIcon(0), headerCheckIcon(1), headerCheckIcon(2), sortIndicatorIcon(1, 2, 0),
          sortIndicatorIcon(2, 2, 0), sortIndicatorIcon(2, 2, 1), QStringLiteral(":/res/icon/button/icon_start_more.svg"),
          QStringLiteral(":/res/icon/button/icon_start_delete.svg"),
          QStringLiteral(":/res/icon/button/icon_project_arrow.svg"),
          QStringLiteral(":/res/icon/button/icon_project_download.svg")}) {
        // Tests the pixmap and not the icon, because a QIcon made from a file name that cannot be
        // read is still not null.
        EXPECT_FALSE(QIcon(icon).pixmap(16, 16).isNull()) << icon.toStdString();
    }
}

TEST(ProjectInfoIconViewTest, PressesBecomeCardSignals)
{
    RowsModel model(twoRows());
    ProjectInfoIconView view;
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    SignalCounter<ProjectInfoIconView> spy(&view);

    const struct
    {
        int row;
        int area;
        bool doubleClick;
        Emitted expected;
        // The check mark of row 0, even when row 1 is clicked. It carries over: the first case
        // sets it, the second clears it, the double click on the status area sets it again, and
        // the last case must leave it set.
        bool checkedAfter;
    } cases[] = {
        {0, projectlist::StatusArea, false, {1, 0, 0, 0, 0}, true},
        {0, projectlist::StatusArea, false, {1, 0, 0, 0, 0}, false},
        {1, projectlist::StatusArea, false, {0, 1, 0, 0, 0}, false},
        {0, projectlist::MoreArea, false, {0, 0, 1, 0, 0}, false}, // hidden "more" is still hit
        {1, projectlist::MoreArea, false, {0, 0, 0, 1, 0}, false},
        {0, projectlist::PictureArea, false, {0, 0, 0, 0, 0}, false},
        {0, projectlist::PictureArea, true, {0, 0, 0, 0, 1}, false},
        {0, projectlist::NameArea, true, {0, 0, 0, 0, 1}, false},
        {0, projectlist::StatusArea, true, {1, 0, 0, 0, 0}, true}, // only its first press acts
        {1, projectlist::MoreArea, true, {0, 0, 0, 1, 0}, true},
    };
    for (const auto& c : cases) {
        const QRect item = view.visualRect(model.index(c.row, 0));
        // The point comes from the same area rule the first test pins down, so a change of the
        // layout moves the clicks along with it.
        const QPoint at = projectlist::cardArea(item, c.area).center();
        if (c.doubleClick) {
            doubleClick(view.viewport(), at);
        } else {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        EXPECT_EQ(spy.take(), c.expected) << "row " << c.row << " area " << c.area << " double " << c.doubleClick;
        EXPECT_EQ(model.m_rows[0].checked, c.checkedAfter);
    }
}

TEST(ProjectInfoIconViewTest, CardsGrowWithTheViewOnlyWhenARowIsFull)
{
    QList<nlPrj::ProjectInfo> rows;
    for (int i = 0; i < 3; ++i) {
        rows << makeRow(QStringLiteral("P%1").arg(i), false);
    }
    RowsModel few(rows);
    ProjectInfoIconView view;
    view.setModel(&few);
    // Room for five columns with 40 to spare, plus the width of a vertical scroll bar. Three cards
    // do not fill a row of five, so they keep the starting size.
    view.resize(5 * 244 + 40 + view.verticalScrollBar()->width(), 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.itemWidth(), 228);
    EXPECT_EQ(view.itemHeight(), 212);

    for (int i = 0; i < 3; ++i) {
        rows << makeRow(QStringLiteral("Q%1").arg(i), false);
    }
    RowsModel many(rows);
    // Six cards fill the first row, so now the spare width is shared out.
    view.setModel(&many);
    // One pixel wider, because resizing to the same size would send no resize event.
    view.resize(view.width() + 1, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(view.itemWidth(), 228);
    // The height is cut to a whole number after keeping the 228 to 212 shape, so the test has to
    // do the same float division and cast.
    EXPECT_EQ(view.itemHeight(), static_cast<int>(view.itemWidth() / (228.0f / 212.0f)));
    // The card width is also written into the style sheet and has to follow the computed one.
    EXPECT_TRUE(view.styleSheet().contains(QStringLiteral("width: %1px").arg(view.itemWidth())));
    // The item rectangle is the card plus its padding; the delegate's
    // areas and the tooltip's button rectangle agree on it.
    const QRect item = view.visualRect(many.index(0, 0));
    EXPECT_EQ(item.size(), QSize(view.itemWidth() + 16, view.itemHeight() + 16));
}

TEST(ProjectInfoTableViewTest, PressesBecomeRowSignals)
{
    RowsModel model(twoRows());
    ProjectInfoTableView view;
    view.setModel(&model);
    // Called after setModel, since a header has no sections to size or hide until a model supplies
    // the columns.
    view.setupColumns();
    view.resize(1000, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    SignalCounter<ProjectInfoTableView> spy(&view);
    QSignalSpy all(&view, &ProjectInfoTableView::sigAllItemCheckboxClicked);

    EXPECT_EQ(view.columnWidth(0), 48);
    EXPECT_EQ(view.columnWidth(3), 278);
    // Column 8 stays visible although the model has no display value for it.
    EXPECT_TRUE(view.isColumnHidden(6) && view.isColumnHidden(7) && view.isColumnHidden(9));
    EXPECT_FALSE(view.isColumnHidden(8));

    const struct
    {
        int row;
        int column;
        bool doubleClick;
        Emitted expected;
        // Again row 0's mark, carried from case to case. Column 0 is the check box or, on the demo
        // row, the download control; column 5 is "more" or delete; the other cells tried here
        // answer only a double click.
        bool checkedAfter;
    } cases[] = {
        {0, 0, false, {1, 0, 0, 0, 0}, true},  {0, 0, false, {1, 0, 0, 0, 0}, false},
        {1, 0, false, {0, 1, 0, 0, 0}, false}, {0, 5, false, {0, 0, 1, 0, 0}, false},
        {1, 5, false, {0, 0, 0, 1, 0}, false}, {0, 2, false, {0, 0, 0, 0, 0}, false},
        {0, 4, true, {0, 0, 0, 0, 1}, false},  {0, 0, true, {1, 0, 0, 0, 0}, true},
        {1, 5, true, {0, 0, 0, 1, 0}, true},
    };
    for (const auto& c : cases) {
        const QPoint at = view.visualRect(model.index(c.row, c.column)).center();
        if (c.doubleClick) {
            doubleClick(view.viewport(), at);
        } else {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        EXPECT_EQ(spy.take(), c.expected) << "row " << c.row << " column " << c.column << " double " << c.doubleClick;
        EXPECT_EQ(model.m_rows[0].checked, c.checkedAfter);
    }

    // Every mouse move over a cell reports that cell's column (the tooltip
    // delay starts from it).
    QSignalSpy hovered(view.listDelegate(), &ProjectInfoListDelegate::sigMouseHovered);
    for (int column : {3, 5, 0}) {
        const QPoint at = view.visualRect(model.index(1, column)).center();
        // Sent straight to the viewport with no button held, so the real cursor plays no part and
        // the move is a plain hover, not a drag.
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        ASSERT_FALSE(hovered.isEmpty()) << column;
        // The spy is not emptied between columns, so the newest entry is the one to read. Argument
        // 1 is the column and argument 2 the demo flag.
        EXPECT_EQ(hovered.last().at(1).toInt(), column);
        EXPECT_TRUE(hovered.last().at(2).toBool()); // row 1 is the demo project
    }

    // The select-all box is header section 0; other titles sort.
    auto clickSection = [&view](int section) {
        QHeaderView* header = view.horizontalHeader();
        // The middle of the section: near its edge a press could start a column resize instead of
        // a click. The viewport position also allows for a scrolled header.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // Setting up the view may have sorted already; dropping those records leaves only what the
    // clicks cause.
    model.sorts.clear();
    clickSection(0);
    EXPECT_EQ(all.count(), 1);
    clickSection(4);
    // Still 1: a click on a sortable title must not count as select-all.
    EXPECT_EQ(all.count(), 1);
    ASSERT_FALSE(model.sorts.isEmpty());
    EXPECT_EQ(model.sorts.last().first, 4);
    EXPECT_EQ(view.projectHeader()->sortColumn(), 4);

    // Renames go out only for the name column.
    QSignalSpy renamed(&view, &ProjectInfoTableView::sigItemNameChanged);
    // Called directly, without an editor. Column 3 must be dropped and column 2 passed on, so
    // exactly one signal is left.
    view.slotItemEditFinished(model.index(0, 3), QStringLiteral("x"));
    view.slotItemEditFinished(model.index(0, 2), QStringLiteral("New"));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("New"));
}

TEST(ProjectInfoTableViewTest, SortFollowsTheHeaderIndicator)
{
    RowsModel model(twoRows());
    ProjectInfoTableView view;
    view.setModel(&model);
    view.setupColumns();
    const struct
    {
        int section;
        Qt::SortOrder order;
        // The column the model is asked to sort by. Section 0 is the select-all box and cannot be
        // sorted, so it falls back to column 3, the edit time, and keeps the order it was given.
        int column;
    } cases[] = {{0, Qt::AscendingOrder, 3}, {0, Qt::DescendingOrder, 3}, {4, Qt::AscendingOrder, 4},
                 {2, Qt::DescendingOrder, 2}};
    for (const auto& c : cases) {
        view.horizontalHeader()->setSortIndicator(c.section, c.order);
        // Moving the indicator can set off a sort of its own. Clearing after it means the single
        // record checked below comes from sortBySortIndicator.
        model.sorts.clear();
        view.sortBySortIndicator();
        ASSERT_EQ(model.sorts.size(), 1);
        EXPECT_EQ(model.sorts[0].first, c.column) << c.section;
        EXPECT_EQ(model.sorts[0].second, c.order);
    }
}

TEST(ProjectInfoHorizontalHeaderTest, CheckIconFollowsTheCheckState)
{
    ProjectInfoTableView view;
    RowsModel model(twoRows());
    view.setModel(&model);
    view.setupColumns();
    view.resize(1000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ProjectInfoHorizontalHeader* header = view.projectHeader();
    // Before any click the list is sorted by edit time, newest first.
    EXPECT_EQ(header->sortColumn(), 3);
    EXPECT_EQ(header->sortOrder(), Qt::DescendingOrder);

    auto sectionZero = [header](int state) {
        // Sets the state, then grabs section 0 alone, so that two images can differ only through
        // what is drawn there. The rectangle leaves out the lowest pixel row of the header.
        header->setCheckState(state);
        const QRect rect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height() - 1);
        return header->viewport()->grab(rect).toImage();
    };
    const QImage none = sectionZero(0);
    const QImage some = sectionZero(1);
    const QImage allChecked = sectionZero(2);
    const QImage unknown = sectionZero(3);
    // The header keeps an unknown state as given and does not bring it into the range 0 to 2.
    EXPECT_EQ(header->checkState(), 3);
    EXPECT_NE(none, some);
    EXPECT_NE(some, allChecked);
    EXPECT_NE(none, allChecked);
    // An unknown state draws no icon: one colour all over.
    const QRgb background = unknown.pixel(0, 0);
    bool plain = true;
    for (int y = 0; y < unknown.height(); ++y) {
        for (int x = 0; x < unknown.width(); ++x) {
            // Compares every pixel with the corner one, so an icon of any shape or place would be
            // noticed.
            plain = plain && unknown.pixel(x, y) == background;
        }
    }
    EXPECT_TRUE(plain);
}

TEST(ProjectListToolTipTest, ShownOnlyAfterTheMouseRestedOverAButton)
{
    RowsModel model(twoRows());
    ProjectInfoIconView grid;
    grid.setModel(&model);
    grid.resize(900, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QRect item = grid.visualRect(model.index(0, 0));
    // Global coordinates, because both the cursor and the hover slots work in them.
    const QPoint button = grid.viewport()->mapToGlobal(projectlist::cardArea(item, projectlist::MoreArea).center());
    const QPoint picture = grid.viewport()->mapToGlobal(projectlist::cardArea(item, projectlist::PictureArea).center());

    // Rest over the "more" button: the tooltip comes after the delay.
    QCursor::setPos(button);
    // The rest of the test depends on a cursor that really moves. On a platform that ignores
    // setPos it stops here instead of failing later for an unclear reason.
    ASSERT_EQ(QCursor::pos(), button);
    grid.slotItemMouseHovered(item, button, false);
    // Nothing may show at once; the slot only starts the delay.
    EXPECT_FALSE(QToolTip::isVisible());
    // Keeps the event loop running while it waits, which the delay needs in order to end.
    QTRY_VERIFY(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("更多"));
    // Dismissed so that a leftover tooltip cannot be taken for a new one in the next step.
    QToolTip::hideText();

    // The mouse moves on before the delay ends: nothing.
    grid.slotItemMouseHovered(item, button, false);
    QCursor::setPos(picture);
    // Twice the delay, so the check comes after the time at which a wrong tooltip would have
    // appeared.
    QTest::qWait(2 * projectlist::kToolTipDelayMs);
    EXPECT_FALSE(QToolTip::isVisible());

    // The table: the demo row's download control, and nothing over the name.
    ProjectInfoTableView table;
    table.setModel(&model);
    table.setupColumns();
    table.resize(1000, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QPoint download = table.viewport()->mapToGlobal(table.visualRect(model.index(1, 0)).center());
    QCursor::setPos(download);
    // The table's slot takes the column where the grid's takes the item rectangle; the last
    // argument marks the demo row in both.
    table.slotItemMouseHovered(download, 0, true);
    QTRY_VERIFY(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("在线下载"));
    QToolTip::hideText();
    const QPoint name = table.viewport()->mapToGlobal(table.visualRect(model.index(1, 2)).center());
    QCursor::setPos(name);
    table.slotItemMouseHovered(name, 2, true);
    QTest::qWait(2 * projectlist::kToolTipDelayMs);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(ProjectListLookTest, BothViewsInBothLanguages)
{
    QList<nlPrj::ProjectInfo> rows = twoRows();
    // The rows cover the states that are drawn differently: a download at 0 and one at a quarter,
    // a checked card with a preview and a long name, and a size that is not known.
    rows[1].downloadProgress = 0.0f;
    nlPrj::ProjectInfo downloading = makeRow(QStringLiteral("Demo downloading"), true, 52428800);
    downloading.downloadProgress = 0.25f;
    nlPrj::ProjectInfo withPreview = makeRow(QStringLiteral("A scan with a rather long project name"), false, 3 << 20);
    QImage picture(170, 100, QImage::Format_RGB32);
    picture.fill(QColor(QStringLiteral("#4A7BB7")));
    withPreview.preview = QPixmap::fromImage(picture);
    withPreview.checked = true;
    nlPrj::ProjectInfo unknownSize = makeRow(QStringLiteral("Unknown size"), false, -1);
    rows << downloading << withPreview << unknownSize;
    RowsModel model(rows);

    QWidget page;
    page.setStyleSheet(QStringLiteral("background: #1A1A1A;"));
    auto* layout = new QVBoxLayout(&page);
    auto* grid = new ProjectInfoIconView(&page);
    // Shows the "more" button without hovering, so that it appears in the pictures.
    grid->setHideMoreBtn(false);
    grid->setModel(&model);
    auto* table = new ProjectInfoTableView(&page);
    table->setModel(&model);
    table->setupColumns();
    table->setStyleSheet(QStringLiteral("QTableView{ background: transparent; border: none; }"
                                        "QHeaderView{ background: transparent; }"));
    // Row 2 is the demo project being downloaded, so the selected look is seen together with a
    // progress ring.
    table->selectRow(2);
    layout->addWidget(grid);
    layout->addWidget(table);
    page.resize(1300, 880);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Chinese texts that are keys read through the Chinese translation.
    QTranslator chinese;
    // The translation file must lie in the lang folder beside the test program; without it the
    // test stops here.
    ASSERT_TRUE(chinese.load(QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_zh_CN.qm")));
    // Pictures are saved only when this variable names a folder. The title checks run either way.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // Chinese comes first, so the translator is installed in the first pass and taken out again
    // before the English texts are read.
    for (bool english : {false, true}) {
        if (english) {
            QCoreApplication::removeTranslator(&chinese);
        } else {
            QCoreApplication::installTranslator(&chinese);
        }
        ASSERT_TRUE(nltest::useEnglish(english));
        // Delivers language change events still waiting in the queue, so the views have taken on
        // the new language before they are grabbed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (int section : {2, 3, 4, 5}) {
            const QString title = ProjectInfoHorizontalHeader::sectionTitle(section);
            EXPECT_FALSE(title.isEmpty());
            EXPECT_FALSE(title.endsWith(QLatin1Char('1'))) << title.toStdString();
            // Han characters are required in the Chinese pass and forbidden in the English one, so
            // a title left untranslated in English fails.
            EXPECT_EQ(nltest::hasHan(title), !english) << title.toStdString();
        }
        if (!shots.isEmpty()) {
            page.grab().save(QDir(shots).filePath(english ? QStringLiteral("projectlist_en.png")
                                                          : QStringLiteral("projectlist_zh.png")));
        }
    }
    // The language belongs to the whole process, so it is set back for the tests that follow.
    nltest::useEnglish(false);
}

namespace {

// Finds the open name editor by its object name among the viewport's children. It gives null for
// none and also for more than one, so a non-null result proves that there is a single editor.
QLineEdit* nameEditor(QAbstractItemView* view)
{
    const auto editors = view->viewport()->findChildren<QLineEdit*>(QStringLiteral("ProjectNameEditor"));
    return editors.size() == 1 ? editors.first() : nullptr;
}

} // namespace

TEST(ProjectListRenameTest, EditorTakesThirtyTwoCharactersAndOnlySignalsTheName)
{
    RowsModel model(twoRows());
    // Eight characters over the limit of 32.
    const QString longName(40, QLatin1Char('n'));

    // The grid: the editor sits on the name line of the card.
    ProjectInfoIconView grid;
    grid.setModel(&model);
    grid.resize(900, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy gridRenamed(&grid, &ProjectInfoIconView::sigItemNameChanged);
    grid.edit(model.index(0, 0));
    QLineEdit* editor = nameEditor(&grid);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), projectlist::kNameMaxLength);
    EXPECT_EQ(editor->text(), QStringLiteral("Ordinary"));
    // The expected place comes from the card rule and not from fixed numbers, so it holds for any
    // card size.
    const QRect nameArea = projectlist::cardArea(grid.visualRect(model.index(0, 0)), projectlist::NameArea);
    EXPECT_EQ(editor->width(), nameArea.width());
    EXPECT_EQ(editor->x(), nameArea.x());
    QCoreApplication::processEvents(); // the text is deselected on the next pass
    EXPECT_FALSE(editor->hasSelectedText());
    // Typing now replaces the old name. Without the selection the 8 characters of "Ordinary" would
    // stay and only 24 of the typed ones would fit.
    editor->selectAll();
    QTest::keyClicks(editor, longName);
    EXPECT_EQ(editor->text().size(), 32);
    QTest::keyClick(editor, Qt::Key_Return); // committed on the next pass
    QCoreApplication::processEvents();
    ASSERT_EQ(gridRenamed.count(), 1);
    // The grid reports the index in column 0, the one it was asked to edit, while the table
    // further down reports the name cell in column 2.
    EXPECT_EQ(gridRenamed.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(gridRenamed.at(0).at(1).toString(), QString(32, QLatin1Char('n')));
    EXPECT_EQ(model.m_rows[0].name, QStringLiteral("Ordinary")); // renaming is the start page's business

    // The table: only the name column has an editor, a cell wide less 16.
    ProjectInfoTableView table;
    table.setModel(&model);
    table.setupColumns();
    table.resize(1000, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QSignalSpy tableRenamed(&table, &ProjectInfoTableView::sigItemNameChanged);
    // The model calls this cell editable too, so it is the table's side that has to decline to
    // open an editor.
    table.edit(model.index(1, 3));
    EXPECT_EQ(nameEditor(&table), nullptr);
    table.edit(model.index(1, 2));
    editor = nameEditor(&table);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), projectlist::kNameMaxLength);
    EXPECT_EQ(editor->text(), QStringLiteral("Demo"));
    EXPECT_EQ(editor->width(), table.columnWidth(2) - 16);
    editor->setText(QStringLiteral("Demo 2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit is queued by the Return key, so the signal has not been sent before this pass.
    QCoreApplication::processEvents();
    ASSERT_EQ(tableRenamed.count(), 1);
    EXPECT_EQ(tableRenamed.at(0).at(0).value<QModelIndex>(), model.index(1, 2));
    EXPECT_EQ(tableRenamed.at(0).at(1).toString(), QStringLiteral("Demo 2"));
    EXPECT_EQ(model.m_rows[1].name, QStringLiteral("Demo"));
}
