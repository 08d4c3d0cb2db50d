/*
 * Checks the helpers that reach the desktop: opening folders and links, message boxes, the
 * tutorial page, widget snapshots and the memory query. A recorder object is registered as URL
 * handler, so an opened address ends up in a list and no real program starts. Boxes block their
 * caller, so each test that expects one queues a timer first, which finds the modal dialog and
 * presses a button in it. Handlers are global to the process and have to be removed again after
 * use.
 */
#include "NaloUtil.h"

#include "LanguageMgr.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

// Receives what the helpers hand to the desktop instead of a real handler.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival; tests compare the running count to tell whether a call opened
    // something.
    QList<QUrl> urls;

public slots:
    // Has to be a slot, because QDesktopServices calls it by its name through the meta-object
    // system.
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No session bus here: the file manager is reached through the
        // desktop handler, which the recorder stands in for.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
    }
    // The registration outlives the fixture object, so it must go before m_recorder is destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Clicks the button with this text in the next modal dialog.
    static void clickLater(const QString& text)
    {
        // Must be called before the box is opened, since the box then holds the calling line in
        // its own event loop. The text is captured by copy because this function has returned by
        // the time the timer fires.
        QTimer::singleShot(100, [text] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                if (b->text() == text) {
                    b->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << text.toStdString();
            // Closing the box lets the blocked test continue and report the failure instead of
            // hanging.
            modal->close();
        });
    }

    UrlRecorder m_recorder;
    nltest::TempDir m_dir;
};

TEST_F(DesktopTest, ShowInFolderOpensTheFolderOfExistingItems)
{
    ASSERT_TRUE(nltest::writeAll(m_dir.file("a.ply"), "x"));
    // Two names are given and one does not exist, yet a single URL is expected: that of the
    // folder, not of the file.
    NaloUtil::showInFolder(m_dir.path(), {"a.ply", "missing.ply"});
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls.first(), QUrl::fromLocalFile(m_dir.path()));

    // A missing folder opens nothing, so the count stays at 1.
    NaloUtil::showInFolder(m_dir.file("no-such-folder"), {"a.ply"});
    EXPECT_EQ(m_recorder.urls.size(), 1);

    // An empty file list still opens the folder itself, which raises the count to 2.
    NaloUtil::openFolderOrFiles(m_dir.path(), {});
    EXPECT_EQ(m_recorder.urls.size(), 2);
}

TEST_F(DesktopTest, SaveSucceededBoxOpensTheFolderOnlyOnRequest)
{
    // This button only dismisses the box, so no URL may be recorded; the other button below must
    // record exactly one.
    clickLater(QStringLiteral("确定"));
    NaloUtil::showSaveSucceeded(m_dir.path(), {}, QStringLiteral("saved"));
    EXPECT_TRUE(m_recorder.urls.isEmpty());

    clickLater(QStringLiteral("打开文件夹"));
    NaloUtil::showSaveSucceeded(m_dir.path(), {}, QStringLiteral("saved"));
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls.first(), QUrl::fromLocalFile(m_dir.path()));
}

// A link that nothing opens (no browser; this platform has none) is said
// with its address, which the box copies on request.
TEST_F(DesktopTest, AWebLinkThatCannotOpenIsShownToCopy)
{
    const QUrl url(QStringLiteral("https://www.example.com/manual?lang=en"));
    QString shown;
    // Queued before the click with the same delay, so the labels are read while the box is still
    // open.
    QTimer::singleShot(100, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            for (QLabel* label : modal->findChildren<QLabel*>()) {
                shown += label->text();
            }
        }
    });
    clickLater(QStringLiteral("复制地址"));
    // Emptied first, so that text left by something else cannot pass for the copied address.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(NaloUtil::openWebLink(url));
    EXPECT_TRUE(shown.contains(url.toDisplayString())) << shown.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), url.toString());

    // With something to open it, the link goes there and nothing is asked.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_recorder, "open");
    // No click is queued for this call, so a box appearing here would block the test.
    EXPECT_TRUE(NaloUtil::openWebLink(url));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls.first(), url);
}

TEST_F(DesktopTest, ConnectTutorialFallsBackToEnglishPage)
{
    const QString tutorials = QCoreApplication::applicationDirPath() + "/tutorial";
    const QString folder = tutorials + "/connecttutorial";
    const QString own = folder + "/connect-" + LanguageMgr::currentLanguage() + ".html";
    // The tutorial folder lies next to the test program and may hold real files. What was there
    // beforehand is noted, so that the clean-up removes only what this test added.
    const bool existed = QFileInfo::exists(own);
    const bool hadTutorials = QFileInfo::exists(tutorials);
    if (!existed) {
        // The fallback can be seen only while the page for the current language is missing. The
        // page is then written, and the same call must switch to it.
        EXPECT_EQ(NaloUtil::connectTutorialPath(), folder + "/connect-en_US.html");
        QDir().mkpath(folder);
        ASSERT_TRUE(nltest::writeAll(own, "<html/>"));
    }
    EXPECT_EQ(NaloUtil::connectTutorialPath(), own);
    NaloUtil::showConnectTutorial();
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls.first(), QUrl::fromLocalFile(own));
    if (!existed) {
        QFile::remove(own);
    }
    // The whole folder goes only if it did not exist before the test.
    if (!hadTutorials) {
        QDir(tutorials).removeRecursively();
    }
}

TEST(NaloUtilWidgets, ClearUnderMouseReachesEveryChild)
{
    QWidget top;
    auto* child = new QWidget(&top);
    auto* grandChild = new QWidget(child);
    for (QWidget* w : {&top, child, grandChild}) {
        // The flag is set by hand because no real pointer hovers over these widgets, which are
        // never shown. Three levels are used so that clearing only direct children would fail.
        w->setAttribute(Qt::WA_UnderMouse, true);
    }
    NaloUtil::clearUnderMouse(&top);
    for (QWidget* w : {&top, child, grandChild}) {
        EXPECT_FALSE(w->testAttribute(Qt::WA_UnderMouse));
    }
    // A null widget must be accepted without a crash.
    NaloUtil::clearUnderMouse(nullptr);
}

TEST(NaloUtilWidgets, SaveWidgetSnapshot)
{
    nltest::TempDir dir;
    QWidget widget;
    widget.resize(40, 30);
    EXPECT_TRUE(NaloUtil::saveWidgetSnapshot(&widget, dir.file("shot.png")));
    EXPECT_EQ(QImage(dir.file("shot.png")).size(), QSize(40, 30));
    // The target folder does not exist and is not expected to be made, so saving fails.
    EXPECT_FALSE(NaloUtil::saveWidgetSnapshot(&widget, dir.file("missing/shot.png")));
    EXPECT_FALSE(NaloUtil::saveWidgetSnapshot(nullptr, dir.file("null.png")));
}

TEST(NaloUtilSystem, TotalPhysicalMemoryIsReported)
{
    // A low floor in bytes that also catches a wrong unit: 16 GiB given in KiB would be 16777216,
    // below the 67108864 required here.
    EXPECT_GT(NaloUtil::totalPhysicalMemory(), 64.0 * 1024 * 1024);
}

} // namespace

#include "NaloUtilDesktopTest.moc"
