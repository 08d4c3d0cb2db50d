// The companion import page over a simulated companion: the device panel,
// the project grid with its imported marks, an import into the projects
// folder and the companion's removal in the middle of one, and the rows of
// the measurement and framework pages.
#include "AndroidProjectManageWidget.h"
#include "CompanionFixture.h"
#include "DeviceProgressBar.h"
#include "MediaFileInfoModel.h"
#include "MtpDeviceManagerBase.h"
#include "NaloProject.h"
#include "NlSkin.h"
#include "ProjectFixtures.h"
#include "QUENDACommonProcessDialog.h"
#include "QUENDAProjectInfoIconView.h"
#include "QuendaFilePage.h"
#include "QuendaFilePages.h"
#include "QuendaMediaRules.h"
#include "QuendaProjectImport.h"
#include "QuendaProjectInfoModel.h"
#include "QuendaProjectListing.h"
#include "ScanSubProject.h"
#include "UiLanguage.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Rewrites the whole JSON file with one top-level key inserted or replaced, always as a JSON
// string. A file that can't be parsed gives an empty object, so the result would then hold this
// key alone.
void setRootField(const QString& rootFile, const QString& key, const QString& value)
{
    QJsonObject root = QJsonDocument::fromJson(nltest::readAll(rootFile)).object();
    root.insert(key, value);
    nltest::writeAll(rootFile, QJsonDocument(root).toJson());
}

// A project made by the project store on the simulated device.
void deviceProject(CompanionFixture& fx, const QString& name, int payload = 3000, quint32 editTime = 1700000000)
{
    projectfixture::ProjectShape shape;
    shape.name = name;
    shape.editTime = editTime;
    shape.payloadBytes = payload;
    shape.preview = Qt::darkCyan;
    const QString root = projectfixture::make(fx.root() + "/device/Projects", shape);
    // An ASSERT in a helper returns from the helper only: the failure is recorded, but the calling
    // test runs on with the project missing.
    ASSERT_FALSE(root.isEmpty());
    // The root file exists only once make() has returned, so the extra field is patched in
    // afterwards. The size is stored as text, not as a JSON number.
    setRootField(root, "size", "4096");
}

// A label that isn't found gives a text of its own. With an empty string instead, the checks that
// expect an empty label would pass on a page that lacks the label.
QString labelText(const QWidget& page, const char* name)
{
    const QLabel* label = page.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

// The tests first arrange the simulated device, then call makePage() and, where a listing is
// needed, arrive(). The page isn't built in SetUp because the tests change the plug state, the
// projects or the description beforehand, and these must be in place when the page is made.
class QuendaPageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(projects())); }
    void TearDown() override { page.reset(); }

    void makePage()
    {
        page = std::make_unique<AndroidProjectManageWidget>(&host, fx.root());
        page->setProjectsFolder(projects());
        // An empty callback and a zero replace the listing's own step before device access, so no
        // such hook runs in these tests.
        page->listing()->setBeforeDeviceAccess({}, 0);
        // Reports 2^40 bytes free for whatever path is asked, so an import doesn't depend on the
        // disk of the test machine. The cast comes before the shift because a plain int can't be
        // shifted by 40.
        page->importer()->setFreeSpaceProbe([](const QString&) { return qint64(1) << 40; });
    }
    // What the main window does when the companion arrives.
    void arrive(int rows)
    {
        // Opening is retried for up to five seconds, since the companion may not be ready at the
        // first call. The later steps need the open device.
        ASSERT_TRUE(nltest::waitUntil([&] { return page->deviceManager()->ensureDeviceOpen(); }, 5000));
        ASSERT_TRUE(page->openDevice());
        // The spy must exist before the reload, or a signal sent early would be missed and the
        // wait below would time out. Despite the signal's name, it is awaited here as the end of a
        // listing that does have rows.
        QSignalSpy listed(page->listing(), &QuendaProjectListing::sigNoProjects);
        page->reloadProjectList();
        page->updateDeviceInfo();
        page->markImportedProjects();
        page->show();
        ASSERT_TRUE(nltest::waitUntil([&] { return listed.count() == 1; }, 15000));
        // The rows are awaited apart from the signal, so the helper doesn't rely on the model
        // being full at the moment the signal comes.
        ASSERT_TRUE(nltest::waitUntil([&] { return page->projectModel()->rowCount() == rows; }, 5000));
        QCoreApplication::processEvents();
    }
    // Finds a project by its source name, so the tests don't depend on the order of the grid. The
    // index is only a position and goes stale when the rows change; an unknown name gives an
    // invalid index.
    QModelIndex rowOf(const QString& name) const
    {
        const QList<nlPrj::ProjectInfo> rows = page->projectModel()->projectInfoList();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].sourceName == name) {
                return page->projectModel()->index(i, 0);
            }
        }
        return {};
    }
    QString projects(const QString& rel = QString()) const
    {
        return rel.isEmpty() ? fx.local("Projects") : fx.local("Projects/" + rel);
    }
    // Handling one event can post others, as a restyle or a new layout does, so a single pass may
    // leave the page half updated. Five passes let such chains run out before a picture is taken.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    // The pictures go beside the test program for a person to look at. The tests check that saving
    // worked, not what the pictures show.
    QString shots() const
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/quendapage");
        QDir().mkpath(dir);
        return dir;
    }

    // Members are destroyed in reverse order, so the simulated companion, declared first, outlives
    // both the page and the device manager that hangs on the host.
    CompanionFixture fx;
    QWidget host; // the manager's parent, as the main window is in the program
    std::unique_ptr<AndroidProjectManageWidget> page;
};

TEST_F(QuendaPageTest, WithoutDeviceThePanelShowsNothingRead)
{
    // Unplugged before the page is built, so the values checked below are those of a page that has
    // never read a device.
    fx.unplug();
    makePage();
    EXPECT_EQ(page->size(), QSize(1280, 720));
    EXPECT_EQ(page->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(page->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(page->parent(), nullptr);
    // The manager belongs to the host, not to the page, so deleting the page leaves it alive. The
    // serial test below has to delete it by hand for this reason.
    EXPECT_EQ(page->deviceManager()->parent(), &host);
    EXPECT_EQ(labelText(*page, "DeviceModelText"), QString());
    EXPECT_EQ(labelText(*page, "ProjectSize"), "0");
    EXPECT_EQ(page->storageBar()->valueText(), "0GB");
    EXPECT_EQ(page->storageBar()->value(), 0);
    EXPECT_EQ(page->batteryBar()->valueText(), "0%");
    // The battery bar doesn't go below 7 even though its text says 0%, while the storage bar above
    // stays at 0 as long as no total is known.
    EXPECT_EQ(page->batteryBar()->value(), 7);
    // The page hasn't been shown, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the tab would appear once the page does.
    EXPECT_FALSE(page->filePages()->tabButton(quendamedia::MeasureTab)->isVisibleTo(page.get()));
    EXPECT_EQ(page->filePages()->currentTab(), quendamedia::ProjectsTab);
    EXPECT_FALSE(page->importButton()->isEnabled());
    EXPECT_FALSE(page->isDeviceConnected());
    const QLabel* picture = page->findChild<QLabel*>("DevicePicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).size(), QSize(212, 130));
}

TEST_F(QuendaPageTest, ListsProjectsWithGaugesAndImportedMarkInBothLanguages)
{
    // The style sheet belongs to the application that all tests share, so the earlier one is kept
    // and put back at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    deviceProject(fx, "Bridge", 3000, 1700000300);
    deviceProject(fx, "Gear", 2000, 1700000200);
    deviceProject(fx, "Cliff", 1000, 1700000100);
    // An empty folder of the same name is enough for the imported mark; no project file has to be
    // inside.
    ASSERT_TRUE(QDir().mkpath(projects("Bridge")));
    makePage();
    arrive(3);

    for (const nlPrj::ProjectInfo& row : page->projectModel()->projectInfoList()) {
        EXPECT_EQ(row.imported, row.sourceName == "Bridge") << row.sourceName.toStdString();
    }
    EXPECT_TRUE(page->projectView()->isVisibleTo(page.get()));
    EXPECT_EQ(labelText(*page, "ProjectSize"), "3");
    EXPECT_EQ(labelText(*page, "DeviceModelText"), "QUENDA PRO");
    EXPECT_EQ(page->batteryBar()->valueText(), "54%"); // level 57
    EXPECT_EQ(page->batteryBar()->value(), 57);
    EXPECT_EQ(page->storageBar()->valueText(), "162.0/<span style=\"color: #777777;\">256.0GB</span>");
    // Used space is 256 - 94 = 162 GB, and 162 / 256 is 63.28 percent, cut to 63.
    EXPECT_EQ(page->storageBar()->value(), 63);
    EXPECT_TRUE(page->selectAllProjectsBox()->isEnabled());
    EXPECT_TRUE(page->importButton()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->filePages()->tabButton(quendamedia::MediaTab)->isEnabled());
    // Calls the view's slot directly in place of a real mouse press, so the rectangle can be
    // empty. It selects one project for the pictures.
    page->projectView()->slotItemMousePressed(rowOf("Gear"), QRect(), 0);
    settle();
    // The heading names the projects from the start, as after a language change.
    EXPECT_EQ(labelText(*page, "MediaFileTitle"), "QUENDA工程");
    EXPECT_TRUE(page->grab().save(shots() + "/page_zh.png"));

    // The language changes while the page is open, so the labels must be translated again in
    // place, without building a new page.
    ASSERT_TRUE(nltest::useEnglish(true));
    settle();
    EXPECT_EQ(labelText(*page, "MediaFileTitle"), "QUENDA projects");
    EXPECT_EQ(labelText(*page, "DeviceModel"), "QUENDA model:");
    EXPECT_EQ(labelText(*page, "ProjectSizeLabel"), "Projects:");
    EXPECT_EQ(page->importButton()->text(), "Import projects");
    EXPECT_EQ(page->selectAllProjectsBox()->text(), "Select all");
    EXPECT_TRUE(page->grab().save(shots() + "/page_en.png"));
    // The language is shared by the whole process; later tests compare Chinese texts such as the
    // dialog's button.
    ASSERT_TRUE(nltest::useEnglish(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(labelText(*page, "MediaFileTitle"), "QUENDA工程");

    // Closing only hides; the rows stay for the next showing.
    WidgetTitleBar* bar = page->findChild<WidgetTitleBar*>();
    ASSERT_NE(bar, nullptr);
    emit bar->sigClose();
    EXPECT_FALSE(page->isVisible());
    page->show();
    EXPECT_EQ(page->projectModel()->rowCount(), 3);
    qApp->setStyleSheet(previousSheet);
}

TEST_F(QuendaPageTest, ImportOfTwoNumbersTheClashingName)
{
    deviceProject(fx, "Bridge");
    deviceProject(fx, "Gear");
    deviceProject(fx, "Cliff");
    // Both Bridge and Bridge(1) are taken, so numbering has to go on past the first clash: the
    // import must land in Bridge(2).
    ASSERT_TRUE(QDir().mkpath(projects("Bridge")));
    ASSERT_TRUE(QDir().mkpath(projects("Bridge(1)")));
    makePage();
    arrive(3);

    // Select all, then leave Cliff out: the box is partly checked.
    page->selectAllProjectsBox()->click();
    EXPECT_TRUE(page->importButton()->isEnabled());
    // A press toggles the row's check mark, so after "select all" it takes Cliff out of the
    // selection.
    page->projectView()->slotItemMousePressed(rowOf("Cliff"), QRect(), 0);
    EXPECT_EQ(page->selectAllProjectsBox()->checkState(), Qt::PartiallyChecked);
    ASSERT_TRUE(page->importButton()->isEnabled());

    // One spy serves both imports of this test, which is why the first wait expects a count of one
    // and the second a count of two.
    QSignalSpy ended(page->importer(), &QuendaProjectImport::sigImportEnded);
    page->importButton()->click();
    QUENDACommonProcessDialog* dialog = page->importProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(page->importButton()->isEnabled());
    EXPECT_FALSE(page->filePages()->tabButton(quendamedia::MediaTab)->isEnabled());
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 1; }, 30000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    QCoreApplication::processEvents();

    EXPECT_TRUE(QFileInfo::exists(projects("Bridge(2)/Bridge.nalo")));
    EXPECT_TRUE(QFileInfo::exists(projects("Gear/Gear.nalo")));
    EXPECT_FALSE(QFileInfo::exists(projects("Cliff")));
    // Renaming the folder isn't enough: the name stored inside the project must carry the number
    // too, while the project file keeps its plain name.
    EXPECT_EQ(projectfixture::open(projects("Bridge(2)/Bridge.nalo"))->name(), "Bridge(2)");
    EXPECT_EQ(page->importedProjectFiles().size(), 2);
    ASSERT_EQ(dialog->resultList()->count(), 2);
    // Each imported project gets a line in the result list, and the first line ends with the count
    // of the whole run.
    EXPECT_TRUE(dialog->resultList()->item(0)->text().endsWith("(2/2)")) << dialog->resultList()->item(0)->text().toStdString();
    EXPECT_EQ(dialog->rightButton()->text(), "确定");
    // The marks are renewed without a new listing. Gear gains its mark here, Bridge had one from
    // the start because of the existing folder, and Cliff was left out.
    for (const nlPrj::ProjectInfo& row : page->projectModel()->projectInfoList()) {
        EXPECT_EQ(row.imported, row.sourceName != "Cliff") << row.sourceName.toStdString();
    }

    // The dialog's button now closes it and gives the page back.
    emit dialog->sigCloseClick();
    QCoreApplication::processEvents();
    // The page has let go of the dialog by now, so the local pointer must not be used from here
    // on.
    EXPECT_EQ(page->importProgressDialog(), nullptr);
    EXPECT_TRUE(page->filePages()->tabButton(quendamedia::MediaTab)->isEnabled());
    EXPECT_TRUE(page->selectAllProjectsBox()->isEnabled());

    // A second import in the same showing of the page: Cliff alone.
    for (const nlPrj::ProjectInfo& row : page->projectModel()->projectInfoList()) {
        // Presses only the rows whose check mark differs from the wanted state, whatever selection
        // the first import left. An unchecked Cliff gives false != true and is pressed; an
        // unchecked Gear gives false != false and is left alone.
        if (row.checked != (row.sourceName == "Cliff")) {
            page->projectView()->slotItemMousePressed(rowOf(row.sourceName), QRect(), 0);
        }
    }
    ASSERT_TRUE(page->importButton()->isEnabled());
    page->importButton()->click();
    ASSERT_NE(page->importProgressDialog(), nullptr);
    ASSERT_TRUE(nltest::waitUntil([&] { return ended.count() == 2; }, 30000));
    EXPECT_TRUE(ended.at(1).at(0).toBool());
    EXPECT_TRUE(QFileInfo::exists(projects("Cliff/Cliff.nalo")));
    // The list covers the latest import only: the two files of the first run are gone from it.
    EXPECT_EQ(page->importedProjectFiles(), QStringList{QDir::toNativeSeparators(projects("Cliff/Cliff.nalo"))});
}

TEST_F(QuendaPageTest, UnplugDuringImportKeepsTheFinishedProject)
{
    // Beta reads slowly, so the companion goes while it is copied.
    deviceProject(fx, "Alpha", 2000, 1700000200);
    // 600000 bytes at 400000 bytes per second take about 1.5 seconds, while Alpha's 2000 bytes
    // take about 5 milliseconds. This leaves time to unplug after Alpha is done and before Beta is
    // complete.
    deviceProject(fx, "Beta", 600000, 1700000100);
    // Must come before the page is made, because the manager reads the description when it starts.
    fx.describe("\"readBytesPerSecond\": 400000");
    makePage();
    arrive(2);
    QSignalSpy gone(page.get(), &AndroidProjectManageWidget::sigDeviceDisconnect);
    QSignalSpy stopped(page->importer(), &QuendaProjectImport::sigStopped);
    QSignalSpy finished(page->importer(), &QuendaProjectImport::sigProjectFinished);
    page->selectAllProjectsBox()->click();
    page->importButton()->click();
    // Waits for exactly one finished project. The test needs Alpha to be copied first, since the
    // checks at the end expect Alpha on disk and no trace of Beta.
    ASSERT_TRUE(nltest::waitUntil([&] { return finished.count() == 1; }, 30000));
    fx.unplug();
    ASSERT_TRUE(nltest::waitUntil([&] { return gone.count() == 1; }, 30000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // Whether the cut-off project is reported at all is left open: there may be no further signal,
    // but one that comes must carry false.
    for (int i = 1; i < finished.count(); ++i) {
        EXPECT_FALSE(finished.at(i).at(0).toBool()); // Beta was cut off
    }
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->importProgressDialog(), nullptr);
    // The page hides and drops its dialog as soon as the companion is gone, while the import may
    // still be winding down. The folders are checked only after it reports its stop, or leftovers
    // still being removed would fail the test.
    ASSERT_TRUE(nltest::waitUntil([&] { return stopped.count() == 1; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(projects("Alpha/Alpha.nalo")));
    EXPECT_FALSE(QFileInfo::exists(projects("Beta")));
    EXPECT_FALSE(QFileInfo::exists(projects("tempImport")));
    EXPECT_EQ(page->projectModel()->rowCount(), 0);
    EXPECT_EQ(labelText(*page, "ProjectSize"), "0");
    EXPECT_FALSE(page->importer()->isImporting());
}

TEST_F(QuendaPageTest, SerialDecidesTheMeasureTab)
{
    struct Case
    {
        const char* subType;
        bool measureTab;
    };
    for (const Case& c : {Case{"2M3", true}, Case{"1M1", false}}) {
        // Each round starts without a companion, so the description is replaced and the new
        // manager created before anything can be opened.
        fx.unplug();
        nltest::writeAll(fx.root() + "/quenda.json",
                         QByteArray("{\"content\": \"device\", \"plugMarker\": \"plugged\", \"subType\": \"")
                             + c.subType + "\", \"battery\": 4, \"storage\": {\"totalGB\": 64, \"freeGB\": 63.5}}");
        if (page) {
            // The manager is fetched while the page still exists and deleted after it. Left alone,
            // it would live on under the host beside the next round's manager.
            MtpDeviceManagerBase* previous = page->deviceManager();
            page.reset();
            delete previous;
        }
        makePage();
        fx.plug();
        ASSERT_TRUE(nltest::waitUntil([&] { return page->deviceManager()->ensureDeviceOpen(); }, 5000));
        ASSERT_TRUE(page->openDevice());
        page->updateDeviceInfo();
        EXPECT_EQ(page->filePages()->tabButton(quendamedia::MeasureTab)->isVisibleTo(page.get()), c.measureTab)
            << c.subType;
        EXPECT_EQ(page->batteryBar()->valueText(), "0%");
        EXPECT_EQ(page->batteryBar()->value(), 7);
        // Only 0.5 of 64 GB is used, which is 0.78 percent, so the bar is raised to its lowest
        // value of 7. The battery level of 4 ends at the same floor.
        EXPECT_EQ(page->storageBar()->value(), 7);
    }
}

// The measurement and framework pages' rows, read from the preview copy of
// the device's projects.
class QuendaPageMarkerRowsTest : public QuendaPageTest
{
protected:
    struct Marker
    {
        const char* project;
        const char* name;
        int type; // 4 measurement, 5 framework
        int bytes;
        quint32 editTime;
    };
    // Adds a marker scan with its marker file and a preview picture to a
    // device project; returns its folder. (A later save of the project
    // renews its edit time: setEditTime after the last one.)
    QString addMarker(const Marker& m)
    {
        const QString root = fx.root() + "/device/Projects/" + m.project + "/" + m.project + ".nalo";
        const std::shared_ptr<nl::NaloProject> project = projectfixture::open(root);
        std::shared_ptr<nl::ScanSubProject> scan;
        // A result other than 0 counts as failure. The empty folder name then returned is what the
        // caller asserts on.
        if (!project || project->createScanSubProject(m.name, nullptr, scan) != 0) {
            return QString();
        }
        // The type is set on the scan in memory; without the save that follows, the page reading
        // the device's files would not find it.
        scan->setType(m.type);
        project->save();
        const QString folder = QString::fromStdString(scan->directory());
        // The file holds nothing but the letter m, so the test can later check both its length and
        // that no other content has replaced it.
        nltest::writeAll(folder + "/fuse.mkf", QByteArray(m.bytes, 'm'));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(folder + "/preview.png");
        return folder;
    }
    void setEditTime(const QString& folder, quint32 editTime)
    {
        setRootField(folder + "/property.nlproj", "edit_time", QString::number(editTime));
    }
};

TEST_F(QuendaPageMarkerRowsTest, NamesSizesAndDatesFromTheDeviceAndHostileNamesSkipped)
{
    deviceProject(fx, "Bridge", 3000, 1700000300);
    deviceProject(fx, "Gear", 2000, 1700000200);
    const Marker markers[] = {
        {"Bridge", "Gauge", 4, 1234, 1700001000},
        {"Bridge", "Hall", 5, 2345, 1700002000},
        {"Gear", "Yard", 5, 345, 1700003000},
    };
    QStringList folders;
    for (const Marker& m : markers) {
        folders << addMarker(m);
        ASSERT_FALSE(folders.last().isEmpty()) << m.name;
    }
    // A loop of its own, after the last marker: adding Hall saves Bridge again, which would renew
    // an edit time already set for Gauge.
    for (int i = 0; i < folders.size(); ++i) {
        setEditTime(folders[i], markers[i].editTime);
    }
    // The description names folders by their path on the device, starting with a slash, so the
    // location on the test machine is stripped off.
    const QString hallFolder = "/" + QDir(fx.root() + "/device").relativeFilePath(folders[1]);
    // Names no folder can hold: a project folder, and marker files that
    // would land outside their folder.
    fx.describe("\"faults\": {\"oddNames\": ["
                "{\"folder\": \"/Projects\", \"name\": \"../Evil\", \"isFolder\": true},"
                "{\"folder\": \"/Projects/Bridge\", \"name\": \"../fuse.mkf\", \"text\": \"evil\"},"
                "{\"folder\": \"" + hallFolder.toStdString() + "\", \"name\": \"../../../escape.mkf\", "
                "\"text\": \"evil\"}]}");
    makePage();
    arrive(2);
    const MediaFileInfoModel* measures = page->filePages()->filePage(quendamedia::MeasureTab)->model();
    const MediaFileInfoModel* frameworks = page->filePages()->filePage(quendamedia::FrameworkTab)->model();
    // Two models are filled from one source, so the wait is for their sum: one measurement and two
    // frameworks.
    ASSERT_TRUE(nltest::waitUntil([&] { return measures->rowCount() + frameworks->rowCount() == 3; }, 10000));

    // Project order, then child order within a project.
    const QList<MediaFileInfo> rows = measures->mediaFileList() + frameworks->mediaFileList();
    // The joined list has the measurement first, then the frameworks, and the markers above are
    // written in that order. With exactly one measurement, row i can be compared with marker i.
    ASSERT_EQ(measures->rowCount(), 1);
    const QString mirror = page->listing()->previewDir();
    for (int i = 0; i < 3; ++i) {
        const Marker& m = markers[i];
        const MediaFileInfo& row = rows.at(i);
        SCOPED_TRACE(m.name);
        EXPECT_EQ(row.name, m.name);
        EXPECT_EQ(row.size, m.bytes);
        EXPECT_EQ(row.time, m.editTime);
        EXPECT_EQ(row.kind, m.type == 4 ? MediaFileInfo::FrameworkEntry : MediaFileInfo::FrameworkEntryOther);
        EXPECT_FALSE(row.checked);
        EXPECT_TRUE(row.filePath.startsWith(mirror + "/" + m.project + "/")) << row.filePath.toStdString();
        EXPECT_TRUE(row.filePath.endsWith("/fuse.mkf"));
        // The preview picture is only 30 pixels high, so 132 shows that the thumbnail was scaled
        // to the height of the row.
        EXPECT_EQ(row.thumbnail.height(), 132);
    }
    // Nothing of the hostile names was written, inside the mirror or beside
    // it: the mirror holds the three marker files alone.
    EXPECT_FALSE(QFileInfo::exists(mirror + "/escape.mkf"));
    // Where "../fuse.mkf" would land if it were joined to the project's folder in the mirror. In
    // the same way "../Evil" would end beside the mirror, which the next check covers.
    EXPECT_FALSE(QFileInfo::exists(mirror + "/fuse.mkf"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(mirror).path() + "/Evil"));
    QDirIterator it(mirror, {"*.mkf"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int markerFiles = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The text "evil" has no letter m, so a marker file overwritten by it would count 0
        // against a size of 4.
        EXPECT_EQ(nltest::readAll(path).count('m'), QFileInfo(path).size()) << path.toStdString();
        ++markerFiles;
    }
    EXPECT_EQ(markerFiles, 3);
}

} // namespace
