/*
 * Checks how the project list model orders its rows and how a listing result reaches it. Each sort
 * case fills the model, sorts by column number and compares the names that projectInfoList then
 * returns. Filling the list already puts the newest edit time first, so a later sort starts from
 * that order and equal keys keep it.
 */
#include "QuendaProjectInfoModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <tuple>
#include <vector>

namespace {

nlPrj::ProjectInfo row(const QString& name, quint32 editTime, qint64 size)
{
    nlPrj::ProjectInfo info;
    info.name = name;
    info.editTime = editTime;
    info.size = size;
    return info;
}

QStringList names(const QuendaProjectInfoModel& model)
{
    QStringList out;
    for (const nlPrj::ProjectInfo& info : model.projectInfoList()) {
        out << info.name;
    }
    return out;
}

struct SortCase
{
    const char* what;
    int column;
    Qt::SortOrder order;
    QStringList expected;
};

// Rows as setProjectInfoList leaves them: newest first, equal times in
// their given order ("b" before "c", "A" before "B").
QList<nlPrj::ProjectInfo> givenRows()
{
    // The values cover edges: 0xFFFFFFF0 would be negative as a signed 32-bit number, 5000000000
    // does not fit in 32 bits, -1 needs a signed comparison, and the pairs at 20 and at 300 make
    // ties.
    return {
        row("b", 20, 300),
        row("a", 30, 0),
        row("c", 20, -1),
        row("A", 0xFFFFFFF0u, 5000000000LL),
        row("B", 0xFFFFFFF0u, 300),
    };
}

TEST(QuendaProjectInfoModelTest, SortsStablyByNameTimeAndSize)
{
    QuendaProjectInfoModel model;
    model.setProjectInfoList(givenRows());
    // Edit times compare unsigned: 0xFFFFFFF0 is the newest; ties keep order.
    ASSERT_EQ(names(model), QStringList({"A", "B", "a", "b", "c"}));

    const std::vector<SortCase> cases = {
        {"name ascending, code-unit order", 2, Qt::AscendingOrder, {"A", "B", "a", "b", "c"}},
        {"name descending", 2, Qt::DescendingOrder, {"c", "b", "a", "B", "A"}},
        {"time ascending, ties keep order", 3, Qt::AscendingOrder, {"b", "c", "a", "A", "B"}},
        {"time descending", 3, Qt::DescendingOrder, {"A", "B", "a", "b", "c"}},
        {"size ascending, signed", 4, Qt::AscendingOrder, {"c", "a", "B", "b", "A"}},
        {"size descending, ties keep order", 4, Qt::DescendingOrder, {"A", "B", "b", "a", "c"}},
        {"column 0 keeps the order", 0, Qt::AscendingOrder, {"A", "B", "a", "b", "c"}},
        {"column 9 keeps the order", 9, Qt::DescendingOrder, {"A", "B", "a", "b", "c"}},
    };
    for (const SortCase& c : cases) {
        // Filled again for each case, because a stable sort would otherwise carry the previous
        // case's order into its ties.
        model.setProjectInfoList(givenRows());
        // Created after the list is filled, so a reset from setProjectInfoList is not counted. One
        // reset is expected even for columns that sort nothing.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.sort(c.column, c.order);
        EXPECT_EQ(names(model), c.expected) << c.what;
        EXPECT_EQ(resets.count(), 1) << c.what;
    }
}

TEST(QuendaProjectInfoModelTest, NamesSortByCodeUnits)
{
    QuendaProjectInfoModel model;
    // "B" (0x42) comes before "a" (0x61), whereas a sort that ignored case would put "a" ahead of
    // "B".
    model.setProjectInfoList({row("B", 1, 0), row("a", 1, 0), row("A", 1, 0)});
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(names(model), QStringList({"A", "B", "a"}));
}

TEST(QuendaProjectInfoModelTest, ListingResultArrivesQueuedAndEveryRowIsShown)
{
    // A large device: the grid shows every project, not the start page's
    // first 99.
    QList<nlPrj::ProjectInfo> rows;
    for (int i = 0; i < 120; ++i) {
        nlPrj::ProjectInfo info = row(QStringLiteral("p%1").arg(i), static_cast<quint32>(i), i);
        info.imported = i % 2 == 0;
        rows << info;
    }
    QuendaProjectInfoModel model;
    // The slot is found by its name and the argument is copied into an event, so this depends on
    // Qt's meta-type system knowing the list type.
    ASSERT_TRUE(QMetaObject::invokeMethod(&model, "slotPreviewFileTransferFinished", Qt::QueuedConnection,
                                          Q_ARG(QList<nlPrj::ProjectInfo>, rows)));
    EXPECT_EQ(model.rowCount(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 120);
    // The edit time equals the index, so p119 comes first and p0 last. Even indices are imported,
    // hence true for p0 and false for p119.
    const auto last = model.index(119, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    EXPECT_EQ(last.name, QStringLiteral("p0"));
    EXPECT_TRUE(last.imported);
    EXPECT_FALSE(model.index(0, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>().imported);
    EXPECT_EQ(model.index(0, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("p119"));
}

} // namespace
