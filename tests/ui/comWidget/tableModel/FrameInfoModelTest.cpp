// The frame list: lazy exposure, refused removals, editing without
// notifications, the delegate's presses and bar colours.
#include "FrameInfoDelegate.h"
#include "FrameInfoHorizontalHeader.h"
#include "FrameInfoModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <memory>
#include <gtest/gtest.h>

namespace {

// Gives each frame a name and frameId that match its position, so a test can tell which record a
// row shows after rows have moved. With a count of zero the list is empty.
QList<nl::FrameListInfo> makeFrames(int count)
{
    QList<nl::FrameListInfo> frames;
    for (int i = 0; i < count; ++i) {
        nl::FrameListInfo frame;
        // Differs from the 0 of a cleared record, which lets the edit test tell a wiped row from
        // an untouched one.
        frame.fusionId = 7;
        frame.frameId = i;
        frame.flag = 1;
        frame.name = "帧_" + std::to_string(i);
        frames.append(frame);
    }
    return frames;
}

// Reads column 1 under the default display role, the same value a view would show as the name.
QString nameAt(const FrameInfoModel& model, int row)
{
    return model.data(model.index(row, 1)).toString();
}

// Every notification a model sends, counted.
struct ModelSignals
{
    // Counting starts here, so a test builds this after its setup changes when those should not
    // count.
    explicit ModelSignals(QAbstractItemModel* model)
        : aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved),
          removed(model, &QAbstractItemModel::rowsRemoved),
          inserted(model, &QAbstractItemModel::rowsInserted),
          changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset),
          aboutToInsert(model, &QAbstractItemModel::rowsAboutToBeInserted)
    {
    }
    // The "about to" signals are included, so a refused request that had already announced itself
    // would show up in the sum.
    int total() const
    {
        return aboutToRemove.count() + removed.count() + inserted.count() + changed.count() + reset.count() +
               aboutToInsert.count();
    }
    QSignalSpy aboutToRemove, removed, inserted, changed, reset, aboutToInsert;
};

} // namespace

namespace {

// The row counts a view hears of: after a reset and after each insertion.
// Connected before any checker, so it hears each change first.
class ExposureLog : public QObject
{
public:
    // The connections use this object as context and end with it. The lambda holds the model by
    // reference, so the model has to outlive the log.
    explicit ExposureLog(FrameInfoModel& model)
    {
        // Reads the count while the signal is being delivered, which is what a view would see at
        // that moment.
        const auto record = [this, &model] { steps << model.rowCount(); };
        connect(&model, &QAbstractItemModel::modelReset, this, record);
        connect(&model, &QAbstractItemModel::rowsInserted, this, record);
    }
    QList<int> steps;
};

// Lists a new set of frames and fetches until nothing is left, then returns the row count heard at
// each change. Old steps are cleared first, so that two calls on one log do not mix.
QList<int> exposeAll(FrameInfoModel& model, ExposureLog& log, int frames)
{
    log.steps.clear();
    model.setFrames(makeFrames(frames));
    // With a checker attached, its own fetches may have exposed rows already, and this loop then
    // has less or nothing to do. The log hears those insertions too.
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    return log.steps;
}

} // namespace

TEST(FrameInfoModel, ExposesOneRowThenBatchesOfFifty)
{
    // Alone, and with the checker attached (it fetches on every change, also
    // while it hears of an insertion).
    for (bool checked : {false, true}) {
        FrameInfoModel model;
        ExposureLog log(model);
        // Declared after the model, so it is destroyed first. Made after the log, because slots
        // run in the order of connection: if the checker ran first, its nested fetch could raise
        // the count before the log read it.
        std::unique_ptr<QAbstractItemModelTester> tester;
        if (checked) {
            tester = std::make_unique<QAbstractItemModelTester>(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.columnCount(), 6);
        EXPECT_FALSE(model.canFetchMore(QModelIndex()));

        // The reset exposes 1 row, two batches of 50 bring it to 51 and 101, and the last batch
        // holds just the 19 that remain.
        EXPECT_EQ(exposeAll(model, log, 120), (QList<int>{1, 51, 101, 120})) << checked;
        EXPECT_EQ(model.rowCount(), 120);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // A fetch with everything exposed must change nothing and must not announce an empty
        // insertion.
        model.fetchMore(QModelIndex());
        EXPECT_EQ(model.rowCount(), 120);
        EXPECT_EQ(inserted.count(), 0);

        // An empty list still sends its reset, hence the single step of 0, and offers nothing to
        // fetch.
        EXPECT_EQ(exposeAll(model, log, 0), QList<int>{0});
        EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    }
}

namespace {

// Makes indexes past the exposed rows, as a view's stale index would be.
struct ProbeModel : FrameInfoModel
{
    using FrameInfoModel::createIndex;
};

} // namespace

TEST(FrameInfoModel, DataReadsListedRowsAndTheWholeRecord)
{
    {
        // A row in the list but not exposed yet still answers; one past the
        // list does not.
        ProbeModel lazy;
        // No fetch follows, so one row is exposed out of 60. Row 59 is the last one listed and row
        // 60 is the first past the end.
        lazy.setFrames(makeFrames(60));
        ASSERT_EQ(lazy.rowCount(), 1);
        EXPECT_EQ(lazy.data(lazy.createIndex(59, 1)).toString(), QStringLiteral("帧_59"));
        EXPECT_FALSE(lazy.data(lazy.createIndex(60, 1)).isValid());
    }
    FrameInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFrames(makeFrames(3));

    // The 0 agrees with the frameId of the first frame and not with its flag, 1, or its fusionId,
    // 7.
    EXPECT_EQ(model.data(model.index(0, 4)).toInt(), 0);
    for (int column : {0, 2, 3, 5}) {
        EXPECT_FALSE(model.data(model.index(0, column)).isValid()) << column;
    }
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    // Qt::UserRole returns the whole record whatever the display role says: column 3 has no
    // display value, yet it hands over the frame.
    const auto record = model.data(model.index(0, 3), Qt::UserRole).value<nl::FrameListInfo>();
    EXPECT_EQ(record.fusionId, 7);
    EXPECT_EQ(record.name, "帧_0");
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.flags(QModelIndex()) & Qt::ItemIsEditable, 0);
}

TEST(FrameInfoModel, RemovesExposedRowsAndRefusesOthersSilently)
{
    FrameInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals spy(&model);
    EXPECT_FALSE(model.removeRows(0, 1));  // empty
    EXPECT_EQ(spy.total(), 0);

    model.setFrames(makeFrames(120));
    model.fetchMore(QModelIndex());  // 51 exposed
    // A shorter list replaces the long one. Exposure has to start again with it, since a count
    // kept from the old list would reach past these 10 frames.
    model.setFrames(makeFrames(10));
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    ASSERT_EQ(model.rowCount(), 10);

    // A fresh set of spies, so the signals from filling the model do not count below.
    ModelSignals after(&model);
    // Rows 2, 3 and 4 go, so 10 rows become 7 and the frame from row 5 moves up to row 2.
    ASSERT_TRUE(model.removeRows(2, 3));
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(nameAt(model, 1), QStringLiteral("帧_1"));
    EXPECT_EQ(nameAt(model, 2), QStringLiteral("帧_5"));
    EXPECT_EQ(after.aboutToRemove.count(), 1);
    EXPECT_EQ(after.aboutToRemove.first().at(1).toInt(), 2);
    // The signal carries parent, first and last, with last inclusive: 2 + 3 - 1 = 4.
    EXPECT_EQ(after.aboutToRemove.first().at(2).toInt(), 4);

    // Requests reaching past the rows (or into rows not exposed yet) are
    // refused before any view hears of them.
    ModelSignals refused(&model);
    // With 7 rows, {6, 2} starts on a real row but would end on row 7, and {7, 1} starts just past
    // the end. In {5, 0x7fffffff} the sum of row and count does not fit an int, so a range check
    // that simply adds them would overflow.
    const int bad[][2] = {{-1, 1}, {0, 0}, {0, -2}, {6, 2}, {7, 1}, {100, 1}, {5, 0x7fffffff}};
    for (const auto& b : bad) {
        EXPECT_FALSE(model.removeRows(b[0], b[1])) << b[0] << "," << b[1];
    }
    // The rows sit at the top level, so a request below a valid parent is refused even though row
    // 0 exists.
    EXPECT_FALSE(model.removeRows(0, 1, model.index(0, 0)));
    EXPECT_EQ(refused.total(), 0);
    EXPECT_EQ(model.rowCount(), 7);

    // Rows in the list but not exposed yet are not the views' to remove.
    FrameInfoModel lazy;
    lazy.setFrames(makeFrames(60));
    ModelSignals lazySignals(&lazy);
    // Row 0 is exposed and row 1 is not. A request that is only partly covered is refused as a
    // whole, not cut down to the part that fits.
    EXPECT_FALSE(lazy.removeRows(0, 2));
    EXPECT_FALSE(lazy.removeRows(1, 1));
    EXPECT_EQ(lazySignals.total(), 0);
    EXPECT_EQ(lazy.frames().size(), 60);
    EXPECT_TRUE(lazy.removeRows(0, 1));
    // Removing the one exposed row does not pull a hidden one up: no row is exposed while 59 stay
    // in the list, waiting for a fetch.
    EXPECT_EQ(lazy.rowCount(), 0);
    EXPECT_EQ(lazy.frames().size(), 59);
}

TEST(FrameInfoModel, EditsWithoutNotificationAndInsertsAtTheTop)
{
    FrameInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFrames(makeFrames(2));
    // The reset exposes one row, and the second has to be fetched before it can be edited through
    // index().
    model.fetchMore(QModelIndex());
    ASSERT_EQ(model.rowCount(), 2);
    ModelSignals spy(&model);

    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("新名"), Qt::EditRole));
    EXPECT_EQ(nameAt(model, 0), QStringLiteral("新名"));
    // The display role is accepted for writing as well as the edit role.
    EXPECT_TRUE(model.setData(model.index(1, 4), 42, Qt::DisplayRole));
    EXPECT_EQ(model.data(model.index(1, 4)).toInt(), 42);
    // The result is true although nothing is stored, so a caller cannot take it as proof of a
    // change.
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("x")));  // other columns: nothing changes
    EXPECT_EQ(nameAt(model, 1), QStringLiteral("帧_1"));
    // None of the three writes sent dataChanged. A view is not told of the new values and has to
    // be repainted by other means.
    EXPECT_EQ(spy.total(), 0);

    // Writing under Qt::UserRole replaces the whole record. A string does not convert to a frame,
    // so the conversion yields a default one and the row is wiped rather than the write refused.
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("junk"), Qt::UserRole));
    const auto cleared = model.data(model.index(1, 0), Qt::UserRole).value<nl::FrameListInfo>();
    EXPECT_EQ(cleared.fusionId, 0);
    EXPECT_EQ(cleared.name, "");

    // Two blank rows go in above the old ones, so the renamed row 0 becomes row 2. Both arrive in
    // one insertion signal.
    ASSERT_TRUE(model.insertRows(0, 2));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(nameAt(model, 0), QString());
    EXPECT_EQ(nameAt(model, 2), QStringLiteral("新名"));
    EXPECT_EQ(spy.inserted.count(), 1);
    // Row 9 lies past the 4 rows and a count of 0 inserts nothing. Both are refused without a
    // signal.
    EXPECT_FALSE(model.insertRows(9, 1));
    EXPECT_FALSE(model.insertRows(0, 0));
    EXPECT_EQ(spy.inserted.count(), 1);
}

TEST(FrameInfoDelegate, PressOnDeleteKeepsSelectionAndBarFollowsHighlightMode)
{
    FrameInfoModel model;
    model.setFrames(makeFrames(3));
    // There is no checker here to fetch, so the loop exposes rows 1 and 2, which are clicked
    // below.
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    QTableView view;
    // A view does not take ownership of its delegate, so the parent is what frees it.
    auto* delegate = new FrameInfoDelegate(&view);
    view.setItemDelegate(delegate);
    view.setHorizontalHeader(new FrameInfoHorizontalHeader(&view));
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.resize(400, 300);
    view.show();
    // Cell rectangles and mouse events need a window that is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectRow(0);

    QSignalSpy clicked(delegate, &FrameInfoDelegate::sigClicked);
    const QRect deleteCell = view.visualRect(model.index(2, 2));
    // A click is a press and a release, yet one signal is expected. The selection has to stay on
    // row 0 although the click lands in row 2.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, deleteCell.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().at(0).toModelIndex(), model.index(2, 2));
    EXPECT_EQ(clicked.first().at(2).toRect(), deleteCell);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(0, 0)});

    // A click in the name column is reported too, but this one moves the selection.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(1, 1)).center());
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(1, 0)});

    // The bar of a selected name cell: red in mode 0, grey in mode 1.
    QStyleOptionViewItem option;
    // The cell is 40 high, so the pixel at y 20 lies inside the bar, and y 39 lies in the 2 px gap
    // formed by rows 38 and 39.
    option.rect = QRect(0, 0, 80, 40);
    option.state = QStyle::State_Selected | QStyle::State_Enabled;
    for (int mode : {0, 1}) {
        delegate->setHighlightMode(mode);
        QImage image(80, 40, QImage::Format_ARGB32);
        // Black is none of the expected colours, so a pixel the delegate leaves out makes the
        // check fail.
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(0, 3));
        // Painting is finished before the pixels are read.
        painter.end();
        EXPECT_EQ(QColor(image.pixel(30, 20)), mode == 0 ? QColor(230, 69, 69) : QColor(90, 90, 90)) << mode;
        EXPECT_EQ(QColor(image.pixel(30, 39)), QColor(QStringLiteral("#3D3D3D"))) << "2 px gap at the bottom";
    }
}
