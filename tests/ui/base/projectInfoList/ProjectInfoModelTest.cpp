#include "AppContext.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "ProjectFixtures.h"
#include "ProjectInfoModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

using projectfixture::ProjectShape;

// Whole rows of the visible part of the model.
std::vector<nlPrj::ProjectInfo> visibleRows(const ProjectInfoModel& model)
{
    std::vector<nlPrj::ProjectInfo> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        rows.push_back(model.index(r, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>());
    }
    return rows;
}

bool settle(const ProjectInfoModel& model)
{
    return nltest::waitUntil([&model] { return model.pendingTasks() == 0; }, 60000);
}

// The recent list (most recent first) holds exactly these paths.
void setRecent(const QStringList& paths)
{
    NaloScanConfig::setRecentProjects(paths);
}

struct RecentListGuard
{
    ~RecentListGuard() { NaloScanConfig::clearRecentProjects(); }
};

} // namespace

TEST(ProjectInfoModelTest, RebuildKeepsNinetyNineNewestFirstAndDropsBrokenEntries)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    QStringList recent;
    // 100 projects; edit times pair up (ties), names run against path order
    // within a pair only through the folder names.
    for (int i = 0; i < 100; ++i) {
        ProjectShape shape;
        shape.name = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        shape.editTime = 1000000 + static_cast<quint32>(i / 2);
        shape.payloadBytes = 100 + i;
        const QString root = projectfixture::make(dir.path(), shape);
        ASSERT_FALSE(root.isEmpty());
        recent << root;
    }
    std::reverse(recent.begin(), recent.end());
    const QString missing = dir.file(QStringLiteral("gone/gone.nalo"));
    ProjectShape emptyShape;
    emptyShape.name = QStringLiteral("Empty");
    emptyShape.withScan = false;
    const QString empty = projectfixture::make(dir.path(), emptyShape);
    ASSERT_FALSE(empty.isEmpty());
    setRecent(QStringList{missing, empty} + recent);

    ProjectInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.initPrjData();

    // The broken entry goes; the project without a scan keeps its entry and
    // is named apart from the rows.
    EXPECT_EQ(NaloScanConfig::getRecentProjects(), QStringList{empty} + recent);
    ASSERT_EQ(model.unscannedProjects().size(), 1);
    EXPECT_EQ(model.unscannedProjects().at(0).name, QStringLiteral("Empty"));
    EXPECT_EQ(model.unscannedProjects().at(0).path, empty);
    ASSERT_EQ(model.rowCount(), 99);
    const auto rows = visibleRows(model);
    for (int r = 0; r < 99; ++r) {
        // Newest first; the two of a pair in path order.
        const int project = 99 - (r / 2) * 2 - (r % 2 == 0 ? 1 : 0);
        EXPECT_EQ(rows[r].name, QStringLiteral("P%1").arg(project, 3, 10, QLatin1Char('0'))) << r;
    }
    EXPECT_EQ(rows[97].editTime, 1000001u);
    EXPECT_EQ(rows[98].name, QStringLiteral("P000")); // P001 ties with it and is hidden

    // A visible row goes: the hidden oldest project comes into view and
    // gets its size and preview from the pool like every other row.
    ASSERT_TRUE(model.removeRows(0, 1));
    ASSERT_EQ(model.rowCount(), 99);
    EXPECT_EQ(model.index(98, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("P001"));
    ASSERT_TRUE(settle(model));
    const auto oldest = projectfixture::open(dir.file(QStringLiteral("P001/P001.nalo")));
    ASSERT_TRUE(oldest);
    EXPECT_EQ(model.index(98, ProjectInfoModel::SizeColumn).data().toLongLong(), oldest->diskSize());
    EXPECT_GT(oldest->diskSize(), 0);
    for (const auto& row : visibleRows(model)) {
        EXPECT_GE(row.size, 0) << row.name.toStdString();
    }
    // Removal never touches the recent list.
    EXPECT_EQ(NaloScanConfig::getRecentProjects().size(), 101);
}

// New projects that hold no scan yet: named as unscanned (in path order),
// looked for again without a rebuild, and gone from there once they hold a
// scan and get their row.
TEST(ProjectInfoModelTest, ProjectsWithoutAScanAreNamedUntilTheyGetTheirRow)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    ProjectShape scanned;
    scanned.name = QStringLiteral("Scanned");
    const QString withScan = projectfixture::make(dir.path(), scanned);
    ProjectShape fresh;
    fresh.withScan = false;
    fresh.name = QStringLiteral("Scan2");
    const QString second = projectfixture::make(dir.path(), fresh);
    setRecent({second, withScan});

    ProjectInfoModel model;
    QSignalSpy changed(&model, &ProjectInfoModel::unscannedChanged);
    model.initPrjData();
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.unscannedProjects().size(), 1);
    EXPECT_EQ(model.unscannedProjects().at(0).path, second);

    // Two more made from the start page since the rebuild.
    fresh.name = QStringLiteral("Scan1");
    const QString first = projectfixture::make(dir.path(), fresh);
    fresh.name = QStringLiteral("Scan3");
    const QString third = projectfixture::make(dir.path(), fresh);
    NaloScanConfig::addRecentProject(first);
    NaloScanConfig::addRecentProject(third);
    changed.clear();
    model.refreshUnscanned();
    EXPECT_EQ(changed.size(), 1);
    QStringList names;
    for (const auto& project : model.unscannedProjects()) {
        names << project.name;
    }
    EXPECT_EQ(names, (QStringList{"Scan1", "Scan2", "Scan3"}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(NaloScanConfig::getRecentProjects().size(), 4);
    changed.clear();
    model.refreshUnscanned();
    EXPECT_TRUE(changed.isEmpty()) << "nothing new, no notice";

    // Scan2 gets its scan: its row comes, its name goes.
    ProjectShape now;
    now.name = QStringLiteral("Scan2");
    ASSERT_TRUE(QDir(QFileInfo(second).absolutePath()).removeRecursively());
    ASSERT_EQ(projectfixture::make(dir.path(), now), second);
    model.slotItemImported(second);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.unscannedProjects().size(), 2);
    EXPECT_EQ(model.unscannedProjects().at(1).name, QStringLiteral("Scan3"));
    EXPECT_EQ(changed.size(), 1);
}

TEST(ProjectInfoModelTest, SortsStablyAndAnEmptyRecentListEmptiesTheModel)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    const struct
    {
        const char* name;
        quint32 time;
        int bytes;
    } shapes[] = {{"b", 30, 5000}, {"a", 10, 100}, {"c", 20, 100}};
    QStringList recent;
    for (const auto& s : shapes) {
        ProjectShape shape;
        shape.name = QString::fromLatin1(s.name);
        shape.editTime = s.time;
        shape.payloadBytes = s.bytes;
        recent << projectfixture::make(dir.path(), shape);
    }
    setRecent(recent);
    ProjectInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.initPrjData();
    ASSERT_TRUE(settle(model));

    auto names = [&model] {
        QString out;
        for (const auto& row : visibleRows(model)) {
            out += row.name;
        }
        return out;
    };
    EXPECT_EQ(names(), QStringLiteral("bca"));
    model.sort(ProjectInfoModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringLiteral("abc"));
    model.sort(ProjectInfoModel::SizeColumn, Qt::DescendingOrder); // a and c tie: order kept
    EXPECT_EQ(names(), QStringLiteral("bac"));
    model.sort(ProjectInfoModel::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringLiteral("acb"));
    model.sort(ProjectInfoModel::PathColumn, Qt::AscendingOrder); // not a sort column
    EXPECT_EQ(names(), QStringLiteral("acb"));

    NaloScanConfig::clearRecentProjects();
    model.sort(ProjectInfoModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_FALSE(model.setData(model.index(0, 0), true, Qt::DisplayRole));
}

TEST(ProjectInfoModelTest, ResultsLandOnTheirOwnRowsWhileRowsGoAndMove)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    QStringList recent;
    const int count = 24;
    for (int i = 0; i < count; ++i) {
        ProjectShape shape;
        shape.name = QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0'));
        shape.editTime = 5000 + static_cast<quint32>(i);
        shape.preview = QColor(10 * i, 255 - 10 * i, 7);
        shape.payloadBytes = 1000 * (i + 1);
        recent << projectfixture::make(dir.path(), shape);
    }
    setRecent(recent);

    ProjectInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.initPrjData();
    ASSERT_GT(model.pendingTasks(), 0);
    // Rows go and the rest move while every task is still on its way.
    ASSERT_TRUE(model.removeRows(0, 3));
    ASSERT_TRUE(model.removeRows(5, 2));
    model.sort(ProjectInfoModel::NameColumn, Qt::AscendingOrder);
    ASSERT_TRUE(model.removeRows(model.rowCount() - 1, 1));
    ASSERT_TRUE(settle(model));

    ASSERT_EQ(model.rowCount(), count - 6);
    for (const auto& row : visibleRows(model)) {
        const int i = row.name.mid(1).toInt();
        const auto project = projectfixture::open(row.path);
        ASSERT_TRUE(project) << row.path.toStdString();
        EXPECT_EQ(row.size, project->diskSize()) << row.name.toStdString();
        ASSERT_FALSE(row.preview.isNull()) << row.name.toStdString();
        EXPECT_EQ(row.preview.width(), ProjectInfoModel::kPreviewWidth);
        EXPECT_EQ(row.preview.toImage().pixelColor(3, 3), QColor(10 * i, 255 - 10 * i, 7)) << row.name.toStdString();
        EXPECT_TRUE(row.previewPath.endsWith(QStringLiteral("preview.png")));
    }
}

TEST(ProjectInfoModelTest, DemoMarkerIsReadAndRewrittenOnlyWhenTheDownloadStateChanges)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    const struct
    {
        const char* name;
        const char* marker; // null: no marker file
        bool needsDownload;
        qint64 size;        // -2: the project's own size
    } cases[] = {
        {"plain", nullptr, false, -2},
        {"missingData", R"({"size":123456})", true, 123456},
        {"hasData", R"({"hasData":true,"size":99})", false, -2},
        {"noData", R"({"hasData":false,"size":777})", true, 777},
        {"broken", "{not json", false, -2},
    };
    QStringList recent;
    quint32 time = 100;
    for (const auto& c : cases) {
        ProjectShape shape;
        shape.name = QString::fromLatin1(c.name);
        shape.editTime = time--; // table order is row order
        const QString root = projectfixture::make(dir.path(), shape);
        if (c.marker != nullptr) {
            ASSERT_TRUE(nltest::writeAll(QFileInfo(root).path() + QStringLiteral("/.demo"), c.marker));
        }
        recent << root;
    }
    setRecent(recent);
    ProjectInfoModel model;
    model.initPrjData();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        const auto& c = cases[r];
        const auto row = model.index(r, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>();
        ASSERT_EQ(row.name, QString::fromLatin1(c.name));
        EXPECT_EQ(row.needsDownload, c.needsDownload) << c.name;
        const qint64 size = c.size == -2 ? projectfixture::open(row.path)->diskSize() : c.size;
        EXPECT_EQ(row.size, size) << c.name;
    }

    // Same download state (only the progress moves): the marker stays as is.
    const QString marker = QFileInfo(recent[1]).path() + QStringLiteral("/.demo");
    auto row = model.index(1, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    row.downloadProgress = 0.5f;
    ASSERT_TRUE(model.setData(model.index(1, 0), QVariant::fromValue(row), Qt::UserRole));
    EXPECT_EQ(nltest::readAll(marker), QByteArray(R"({"size":123456})"));
    EXPECT_FLOAT_EQ(model.index(1, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>().downloadProgress, 0.5f);

    // Downloaded: "hasData" is written, the rest of the marker kept.
    row.needsDownload = false;
    ASSERT_TRUE(model.setData(model.index(1, 0), QVariant::fromValue(row), Qt::UserRole));
    const QJsonObject written = QJsonDocument::fromJson(nltest::readAll(marker)).object();
    EXPECT_EQ(written.value(QStringLiteral("hasData")), QJsonValue(true));
    EXPECT_EQ(written.value(QStringLiteral("size")).toDouble(), 123456.0);

    // A value that holds no row changes nothing.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("x"), Qt::UserRole));
    EXPECT_EQ(model.index(1, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("missingData"));
}

// Stand-ins for the application's project manager and main window.
class SaveNotices : public QObject
{
    Q_OBJECT
signals:
    void sigSave(std::shared_ptr<nl::ProjectNode> root);
};

class ImportNotices : public QWidget
{
    Q_OBJECT
signals:
    void sigDocumentImported(QString path);
};

TEST(ProjectInfoModelTest, SavedProjectRefreshesItsOwnRowAndImportsAppend)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    // "Scan1" is a prefix of "Scan10": a save of one must never touch the other.
    ProjectShape one;
    one.name = QStringLiteral("Scan1");
    one.editTime = 10;
    ProjectShape ten;
    ten.name = QStringLiteral("Scan10");
    ten.editTime = 20;
    const QString scan1 = projectfixture::make(dir.path(), one);
    const QString scan10 = projectfixture::make(dir.path(), ten);
    setRecent({scan10});

    SaveNotices saver;
    ImportNotices window;
    ProjectInfoModel::setSaveNoticeSource([&saver] { return &saver; });
    appctx::setMainWindow(&window, nullptr);
    ProjectInfoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.initPrjData();
    model.initPrjData(); // connections stay single
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.rowCount(), 1);

    // Scan1 is saved: it is not listed, and no recent entry lies in its
    // folder, so nothing is added and Scan10 stays as it was.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit saver.sigSave(projectfixture::open(scan1));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.index(0, ProjectInfoModel::EditTimeColumn).data().toUInt(), 20u);

    // Scan10 is saved with a new edit time: its row follows, once.
    ASSERT_TRUE(projectfixture::setEditTime(scan10, 4242));
    emit saver.sigSave(projectfixture::open(scan10));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(0, ProjectInfoModel::EditTimeColumn).data().toUInt(), 4242u);
    EXPECT_EQ(model.index(0, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("Scan10"));

    // Scan1 enters the recent list, then is saved: added in the background.
    NaloScanConfig::addRecentProject(scan1);
    emit saver.sigSave(projectfixture::open(scan1));
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, ProjectInfoModel::PathColumn).data().toString(), scan1);

    // An imported project is saved and appended.
    ProjectShape imported;
    imported.name = QStringLiteral("Imported");
    const QString importedPath = projectfixture::make(dir.path(), imported);
    emit window.sigDocumentImported(importedPath);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(2, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("Imported"));
    emit window.sigDocumentImported(importedPath); // imported again: still one row
    EXPECT_EQ(model.rowCount(), 3);

    // Scan1 loses its last scan and is saved: its row goes, announced, and
    // the rows after it stay whole.
    {
        const auto emptied = projectfixture::open(scan1);
        ASSERT_TRUE(emptied);
        for (const auto& child : emptied->children()) {
            ASSERT_EQ(emptied->removeChild(child, false), 0);
        }
        ASSERT_EQ(emptied->save(), 0);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        emit saver.sigSave(emptied);
        ASSERT_TRUE(settle(model));
        EXPECT_EQ(removed.count(), 1);
    }
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("Scan10"));
    EXPECT_EQ(model.index(1, ProjectInfoModel::NameColumn).data().toString(), QStringLiteral("Imported"));

    appctx::clearMainWindow(&window);
    ProjectInfoModel::setSaveNoticeSource(nullptr);
}

TEST(ProjectInfoModelTest, ColumnsReadAndWriteTheirFields)
{
    RecentListGuard guard;
    nltest::TempDir dir;
    ProjectShape shape;
    shape.name = QStringLiteral("Fields");
    shape.editTime = 77;
    const QString root = projectfixture::make(dir.path(), shape);
    setRecent({root});
    ProjectInfoModel model;
    model.initPrjData();
    ASSERT_TRUE(settle(model));

    EXPECT_EQ(model.columnCount(), 10);
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(QModelIndex()) & Qt::ItemIsEditable);
    const auto project = model.index(0, ProjectInfoModel::ProjectColumn).data().value<std::shared_ptr<void>>();
    ASSERT_TRUE(project);
    EXPECT_EQ(static_cast<nl::NaloProject*>(project.get())->name(), "Fields");
    for (int column : {5, 7, 8}) {
        EXPECT_FALSE(model.index(0, column).data().isValid()) << column;
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const struct
    {
        int column;
        QVariant value;
    } writes[] = {{0, true}, {2, QStringLiteral("Renamed")}, {3, 1234u}, {4, qint64(5)}, {9, QStringLiteral("/x.nalo")}};
    for (const auto& w : writes) {
        ASSERT_TRUE(model.setData(model.index(0, w.column), w.value, Qt::DisplayRole));
        EXPECT_EQ(model.index(0, w.column).data(), w.value) << w.column;
    }
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("/p.png"), Qt::DisplayRole));
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>().previewPath, QStringLiteral("/p.png"));
    ASSERT_TRUE(model.setData(model.index(0, 6), QStringLiteral("no pointer"), Qt::DisplayRole));
    EXPECT_FALSE(model.index(0, 6).data().value<std::shared_ptr<void>>());
    EXPECT_EQ(changed.count(), 0); // the caller repaints
}

#include "ProjectInfoModelTest.moc"
