/*
 * Drives the file pages of the companion view as a user would, by tab switches, row presses and
 * button clicks, with a simulated device behind them. A small host window holds the tab bar and
 * page stack and records what would otherwise open a folder or a message box. Listing and saving
 * run in the background, so a test clicks, checks the busy state at once and then waits for
 * mediaListed or saveAsEnded. The manager is created before the host and so outlives it.
 */
#include "CompanionFixture.h"
#include "MediaFileInfoModel.h"
#include "NlProgressWidget.h"
#include "NlSkin.h"
#include "QuendaFileExport.h"
#include "QuendaFilePage.h"
#include "QuendaFilePages.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace filepagestest {

using namespace quendamedia;

// Both callbacks capture this, so a Host has to stay at the address where it was built and must
// not be copied. Messages are kept as title, a bar and the text, which lets a test match the title
// with startsWith.
struct Host
{
    explicit Host(MtpDeviceManagerBase* manager)
    {
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        pages = new QuendaFilePages(&window, manager);
        layout->addWidget(pages->tabBar());
        layout->addWidget(pages->pageStack(), 1);
        pages->setFolderOpener([this](const QString& folder) { opened << folder; });
        pages->setMessageSink([this](QWidget*, const QString& title, const QString& text) {
            messages << title + "|" + text;
        });
    }
    QWidget window;
    QuendaFilePages* pages = nullptr;
    QStringList opened;
    QStringList messages;
};

// Gives three rows: one recording and two screenshots. The picture named after the clip serves as
// its thumbnail and gets no row of its own. QImage::save picks the file format from the suffix.
void fillMedia(CompanionFixture& companion)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 120));
    image.save(companion.root() + "/thumb.jpg");
    image.save(companion.root() + "/shot.png");
    companion.file("/ScreenRecordings/clip.mp4", QByteArray(3000, 'v'));
    companion.file("/ScreenRecordings/clip_duration75.jpg", nltest::readAll(companion.root() + "/thumb.jpg"));
    companion.file("/Screenshots/a.png", nltest::readAll(companion.root() + "/shot.png"));
    companion.file("/Screenshots/b.png", nltest::readAll(companion.root() + "/shot.png"));
}

TEST(QuendaFilePagesTest, MediaTabListsOnceAndSelectionFollowsTheRows)
{
    CompanionFixture companion;
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    Host host(manager.get());
    QuendaFilePages& pages = *host.pages;
    QuendaFilePage* media = pages.filePage(MediaTab);
    EXPECT_TRUE(pages.tabButton(ProjectsTab)->property("isChecked").toBool());
    // The window is not shown in this test, so isVisible would be false for every widget.
    // isVisibleTo tells whether the button would appear if the window were shown.
    EXPECT_FALSE(pages.tabButton(MeasureTab)->isVisibleTo(&host.window));

    QSignalSpy listed(&pages, &QuendaFilePages::mediaListed);
    pages.tabButton(MediaTab)->click();
    EXPECT_EQ(pages.currentTab(), MediaTab);
    EXPECT_TRUE(pages.tabButton(MediaTab)->property("isChecked").toBool());
    EXPECT_FALSE(pages.tabButton(ProjectsTab)->property("isChecked").toBool());
    // Checked before the event loop runs again: the click itself must switch to the loading view
    // and lock the other tab, so that nobody can leave while the listing runs.
    EXPECT_EQ(media->currentView(), QuendaFilePage::LoadingView);
    EXPECT_FALSE(pages.tabButton(ProjectsTab)->isEnabled());
    ASSERT_TRUE(nltest::waitUntil([&]() { return !listed.isEmpty(); }, 20000));
    EXPECT_EQ(media->currentView(), QuendaFilePage::ListView);
    EXPECT_TRUE(pages.tabButton(ProjectsTab)->isEnabled());
    ASSERT_EQ(media->model()->rowCount(), 3);

    // A second visit lists nothing again; after the device went away it does.
    pages.switchTab(ProjectsTab);
    pages.switchTab(MediaTab);
    QCoreApplication::processEvents();
    EXPECT_EQ(listed.size(), 1);
    EXPECT_EQ(media->currentView(), QuendaFilePage::ListView);

    // Rows one by one: the box and the save-as button follow.
    const struct {
        int row;
        Qt::CheckState box;
        bool saveAs;
    } steps[] = {{0, Qt::PartiallyChecked, true}, {1, Qt::PartiallyChecked, true}, {2, Qt::Checked, true},
                 {2, Qt::PartiallyChecked, true}, {0, Qt::PartiallyChecked, true}, {1, Qt::Unchecked, false}};
    // Each press toggles one row. After 0, 1 and 2 all three are checked; pressing 2 and 0 again
    // leaves row 1 alone, and the last press clears it. The box is partial for one or two rows,
    // and saving is possible as long as at least one is checked.
    for (const auto& s : steps) {
        pages.onItemPressed(media->model()->index(s.row));
        EXPECT_EQ(media->selectAllBox()->checkState(), s.box) << s.row;
        EXPECT_EQ(media->saveAsButton()->isEnabled(), s.saveAs) << s.row;
    }
    media->selectAllBox()->click();
    EXPECT_EQ(media->selectAllBox()->checkState(), Qt::Checked);
    EXPECT_EQ(selectionState(media->rows()), Qt::Checked);
    media->selectAllBox()->click();
    EXPECT_EQ(selectionState(media->rows()), Qt::Unchecked);
    EXPECT_FALSE(media->saveAsButton()->isEnabled());

    // Forgets that the media were listed, so the next visit reads the device again. The wait for a
    // second mediaListed proves it.
    pages.deviceDisconnected();
    pages.switchTab(MediaTab);
    ASSERT_TRUE(nltest::waitUntil([&]() { return listed.size() == 2; }, 20000));
}

TEST(QuendaFilePagesTest, SaveAsWritesUniqueNamesOpensTheFolderAndClearsTheSelection)
{
    CompanionFixture companion;
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    Host host(manager.get());
    QuendaFilePages& pages = *host.pages;
    QuendaFilePage* media = pages.filePage(MediaTab);
    // Reports 8 GiB free, so the result does not depend on the disk the test runs on.
    pages.exporter()->setFreeSpaceProbe([](const QString&) { return qint64(8) << 30; });
    QSignalSpy listed(&pages, &QuendaFilePages::mediaListed);
    pages.switchTab(MediaTab);
    ASSERT_TRUE(nltest::waitUntil([&]() { return !listed.isEmpty(); }, 20000));

    nltest::TempDir target;
    nltest::writeAll(target.file("a.png"), "mine");
    // A user's file with a name that a copy might pick for its temporary data. It has to survive
    // with its content unchanged.
    nltest::writeAll(target.file("tmp"), "user file");
    QStringList starts;
    pages.setFolderChooser([&](QWidget*, const QString&, const QString& start) {
        starts << start;
        return target.path();
    });
    media->selectAllBox()->click();
    QSignalSpy ended(&pages, &QuendaFilePages::saveAsEnded);
    media->saveAsButton()->click();
    // These hold right after the click, while the copy is still running: progress is on show, and
    // neither a tab change nor a second save can get in its way.
    EXPECT_TRUE(pages.progressHolder()->isVisibleTo(&host.window));
    EXPECT_FALSE(pages.tabButton(ProjectsTab)->isEnabled());
    EXPECT_FALSE(media->saveAsButton()->isEnabled());
    ASSERT_TRUE(nltest::waitUntil([&]() { return !ended.isEmpty(); }, 20000));

    EXPECT_EQ(nltest::readAll(target.file("a.png")), "mine");
    EXPECT_EQ(nltest::readAll(target.file("tmp")), "user file");
    // The number for a clashing export starts at 2, whereas a project import starts at 1.
    EXPECT_GT(QFileInfo(target.file("a(2).png")).size(), 0);
    EXPECT_EQ(QFileInfo(target.file("clip.mp4")).size(), 3000);
    EXPECT_TRUE(QFileInfo::exists(target.file("b.png")));
    // The two files from before plus a(2).png, b.png and clip.mp4. Hidden files are counted as
    // well, so a temporary file left behind would make it six.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
    EXPECT_EQ(host.opened, QStringList{target.path()});
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(pages.progressHolder()->isVisible());
    EXPECT_EQ(selectionState(media->rows()), Qt::Unchecked);
    EXPECT_FALSE(media->saveAsButton()->isEnabled());
    EXPECT_TRUE(pages.tabButton(ProjectsTab)->isEnabled());

    // The next dialog starts in that folder.
    media->selectAllBox()->click();
    // With 100 bytes free the same selection no longer fits. The run still closes with
    // saveAsEnded, but brings a message, and keeps the rows checked so that the user can choose
    // another folder.
    pages.exporter()->setFreeSpaceProbe([](const QString&) { return qint64(100); });
    media->saveAsButton()->click();
    ASSERT_TRUE(nltest::waitUntil([&]() { return ended.size() == 2; }, 20000));
    EXPECT_EQ(starts.last(), target.path());
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("空间不足")));
    EXPECT_EQ(selectionState(media->rows()), Qt::Checked) << "the selection stays";
    EXPECT_TRUE(media->saveAsButton()->isEnabled());
}

TEST(QuendaFilePagesTest, PagesInBothLanguages)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/quendamedia"));
    QDir().mkpath(folder);
    // The application object is shared by the tests in this process, so its style sheet is kept
    // here and put back at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    CompanionFixture companion;
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    Host host(manager.get());
    QuendaFilePages& pages = *host.pages;
    pages.setMeasureTabVisible(true);
    MediaFileInfo marker;
    marker.name = QStringLiteral("框架 1");
    marker.size = 2048;
    marker.time = 1700000000;
    marker.kind = MediaFileInfo::FrameworkEntryOther;
    // The first list, for the measurements, stays empty, so the pictures show an empty page as
    // well as a filled one.
    pages.setMarkerRows({}, {marker});
    host.window.show();
    QSignalSpy listed(&pages, &QuendaFilePages::mediaListed);
    pages.switchTab(MediaTab);
    ASSERT_TRUE(nltest::waitUntil([&]() { return !listed.isEmpty(); }, 20000));
    // One checked row out of three puts the partial state of the select-all box into the pictures.
    pages.onItemPressed(pages.filePage(MediaTab)->model()->index(0));

    // Visits three tabs, waits until each is loaded and saves a picture of it, then returns the
    // window's texts. As the loop ends on the same tab in both languages, the returned lists can
    // be compared.
    const auto grabAll = [&](const QString& lang) {
        for (int tab : {MediaTab, MeasureTab, FrameworkTab}) {
            pages.switchTab(tab);
            nltest::waitUntil([&]() { return pages.isPageLoaded(tab); });
            QCoreApplication::processEvents();
            EXPECT_TRUE(host.window.grab().save(QDir(folder).filePath(QStringLiteral("page%1_%2.png").arg(tab).arg(lang))));
        }
        return nltest::widgetTexts(host.window);
    };
    const QStringList chinese = grabAll("zh");
    ASSERT_TRUE(nltest::useEnglish(true));
    // Lets queued events reach the widgets before their texts are read in the new language.
    QCoreApplication::processEvents();
    const QStringList english = grabAll("en");
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(chinese.join(QString()).contains(QStringLiteral("媒体文件")));
    for (const QString& line : english) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    // Switching back must restore every text exactly. One that is set once and not translated
    // again would differ here.
    EXPECT_EQ(nltest::widgetTexts(host.window), chinese);
    qApp->setStyleSheet(previousSheet);
}

} // namespace filepagestest
