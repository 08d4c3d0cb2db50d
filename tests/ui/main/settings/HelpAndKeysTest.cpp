/*
 * Covers three helpers of the main window: the help addresses chosen by language, the predicates
 * that turn a tool, the held modifiers and a key into a cursor or view change, and the screenshot
 * that is written to disk and reported. The first two are called as plain functions and compared
 * with tables of expected answers. The screenshot test passes callbacks that record messages, so
 * the outcome told to the user can be compared with what is on disk. The tests share no state with
 * each other, and files go into temporary folders.
 */
#include "HelpLinks.h"
#include "MainWindowKeys.h"
#include "Screenshot.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(HelpLinks, LanguageChoosesThePages)
{
    struct Case
    {
        const char* language;
        const char* manualPath;
        const char* video;
        const char* supportHost;
        bool tutorialsShown;
    };
    // Codes are matched whole in places: "ja" gets the Japanese manual and video, but "ja_JP" gets
    // the English ones. The columns also vary on their own, so "fr_FR" pairs the English manual
    // with a French video. Adding a language therefore means deciding each column separately.
    const Case cases[] = {
        {"zh_CN", "/zh/", "www.naloscan.cn", "www.naloscan.cn", false},
        {"ja", "/ja/", "first-use-ja", "www.naloscan.com", true},
        {"ja_JP", "/en/", "first-use-en", "www.naloscan.com", true},
        {"fr_FR", "/en/", "first-use-fr", "www.naloscan.com", true},
        {"it_IT", "/en/", "first-use-it", "www.naloscan.com", true},
        {"de_DE", "/en/", "first-use-de", "www.naloscan.com", true},
        {"es_ES", "/en/", "first-use-en", "www.naloscan.com", true},
        {"zh_TW", "/en/", "first-use-en", "www.naloscan.com", true},
    };
    // Nothing is written here until the loop is over, so the rows get the web manual, which the
    // https check depends on.
    nltest::TempDir program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QString language = QString::fromLatin1(c.language);
        const QUrl manual = helplinks::userManual(program.path(), language);
        EXPECT_TRUE(manual.path().startsWith(QLatin1String(c.manualPath))) << manual.toString().toStdString();
        EXPECT_EQ(manual.scheme(), "https");
        EXPECT_TRUE(helplinks::firstUseVideo(language).toString().contains(QLatin1String(c.video)));
        EXPECT_EQ(helplinks::supportPage(language).host(), QLatin1String(c.supportHost));
        EXPECT_EQ(helplinks::supportPage(language).path(), "/support/");
        EXPECT_EQ(helplinks::videoTutorialsShown(language), c.tutorialsShown);
    }
    EXPECT_EQ(helplinks::forumPage().scheme(), "https");
    EXPECT_EQ(helplinks::videoTutorials().path(), "/pages/naloscan-5-video");

    // A local page beside the program wins, for the exact code only.
    const QString file = helplinks::userManualFile(program.path(), "ja");
    EXPECT_EQ(file, program.path() + "/tutorial/usermanual/tutorial_ja.html");
    // The call above gives just a path; the folders have to be made before the page can be written
    // there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(nltest::writeAll(file, "<html></html>"));
    EXPECT_EQ(helplinks::userManual(program.path(), "ja"), QUrl::fromLocalFile(file));
    EXPECT_EQ(helplinks::userManual(program.path(), "ja_JP").scheme(), "https");
}

TEST(MainWindowKeys, KeysFollowTheArmedTool)
{
    const auto none = Qt::KeyboardModifiers();
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto both = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case
    {
        const char* name;
        int tool;
        Qt::KeyboardModifiers modifiers;
        int key;
        bool subtractOnPress;
        bool addOnRelease;
    };
    // Subtract needs Ctrl and Shift together, and the key itself counts as one of them: Ctrl held
    // with Key_Shift passes, Shift held with Key_A does not. Tools 1 and 4 take part, while 0 and
    // 3 answer false to both questions even with the right keys.
    const Case cases[] = {
        {"ctrl then shift, shape tool", 4, ctrl, Qt::Key_Shift, true, true},
        {"shift then ctrl, hole tool", 1, shift, Qt::Key_Control, true, true},
        {"ctrl+shift with a letter", 4, both, Qt::Key_A, true, true},
        {"shift released alone", 4, none, Qt::Key_Shift, false, true},
        {"ctrl released while alt held", 4, Qt::AltModifier, Qt::Key_Control, false, true},
        {"shift alone", 4, shift, Qt::Key_A, false, false},
        {"no tool remembered", 0, ctrl, Qt::Key_Shift, false, false},
        {"crop tool", 3, both, Qt::Key_Shift, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainkeys::showsSubtractCursor(c.tool, c.modifiers, c.key), c.subtractOnPress);
        EXPECT_EQ(mainkeys::showsAddCursor(c.tool, c.modifiers, c.key), c.addOnRelease);
    }

    EXPECT_TRUE(mainkeys::switchesScanView(shift, Qt::Key_M, 1));
    EXPECT_FALSE(mainkeys::switchesScanView(shift, Qt::Key_M, 2)) << "only in the scan work mode";
    EXPECT_FALSE(mainkeys::switchesScanView(both, Qt::Key_M, 1)) << "Ctrl+Shift+M is not Shift+M";
    EXPECT_FALSE(mainkeys::switchesScanView(none, Qt::Key_M, 1));
    EXPECT_TRUE(mainkeys::clearsSelection(Qt::Key_Escape));
    EXPECT_FALSE(mainkeys::clearsSelection(Qt::Key_Delete));

    using T = mainkeys::Tool;
    // The flags are tried from left to right and the first one set wins, so three set flags still
    // give one tool.
    EXPECT_EQ(mainkeys::checkedTool(true, true, true), T::Rectangle);
    EXPECT_EQ(mainkeys::checkedTool(false, true, true), T::Polygon);
    EXPECT_EQ(mainkeys::checkedTool(false, false, true), T::Lasso);
    EXPECT_EQ(mainkeys::checkedTool(false, false, false), T::None);
}

struct ShotRecorder
{
    QStringList saved;
    QStringList errors;
    // The callbacks write into this recorder through its address, so it has to outlive the save
    // calls that use them.
    screenshot::Prompts prompts()
    {
        screenshot::Prompts p;
        p.showSaved = [this](const QString& folder, const QString& name, const QString&) { saved << folder + "|" + name; };
        p.showError = [this](const QString&, const QString& text) { errors << text; };
        return p;
    }
};

TEST(Screenshot, NamedByTimeAndReportedByOutcome)
{
    // Single-digit month, day, minute and second show the zero padding: 7 March 2026, 14:05:09
    // becomes month, day, year and time, 03 07 2026 14 05 09.
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(screenshot::timeStamp(when), "03072026140509");
    EXPECT_EQ(screenshot::filePath("/tmp/shots", when), QDir::toNativeSeparators("/tmp/shots/03072026140509.png"));

    QLabel widget(QStringLiteral("model"));
    widget.resize(40, 20);
    nltest::TempDir dir;

    ShotRecorder ok;
    // The test does not create this folder, so the save has to.
    const QString folder = dir.file("new/folder");
    const QString path = screenshot::save(&widget, folder, when, ok.prompts());
    ASSERT_FALSE(path.isEmpty());
    // Reading the picture back shows that a usable image was written, not merely that a path was
    // returned.
    EXPECT_EQ(QImage(path).size(), QSize(40, 20));
    EXPECT_EQ(ok.saved, QStringList{folder + "|03072026140509.png"});
    EXPECT_TRUE(ok.errors.isEmpty());

    // A second shot in the same second replaces the first.
    widget.resize(30, 20);
    // The same time gives the same path, and the new width of 30 instead of 40 tells the second
    // picture from the first.
    EXPECT_EQ(screenshot::save(&widget, folder, when, ok.prompts()), path);
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));

    // A folder that cannot be made, even by root: its parent is a file.
    ASSERT_TRUE(nltest::writeAll(dir.file("plain"), "x"));
    // A fresh recorder keeps the two successful saves above out of the counts below.
    ShotRecorder failed;
    EXPECT_TRUE(screenshot::save(&widget, dir.file("plain/shots"), when, failed.prompts()).isEmpty());
    EXPECT_TRUE(failed.saved.isEmpty()) << "no \"保存成功\" for an image that was not written";
    EXPECT_EQ(failed.errors.size(), 1);
}

} // namespace
