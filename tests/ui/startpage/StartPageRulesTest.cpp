/*
 * Checks the start page's decision functions as plain input and output, without building a widget.
 * Many tests keep their cases in a local table whose rows pair the inputs with the expected
 * result, and one loop feeds them to the function. The tables concentrate on boundaries, such as
 * one pixel or one second past a limit, and on which rule wins when two apply. The tests share no
 * state and can run in any order.
 */
#include "StartPageRules.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

using namespace startpage;

// The path is taken out of its place and appended, so "a" in a, b, c gives b, c, a. A path the
// list does not hold is appended as well, which makes the list one longer.
TEST(StartPageRulesTest, RefusedPathMovesToTheEnd)
{
    const struct
    {
        QStringList list;
        QString path;
        QStringList result;
    } cases[] = {
        {{"a", "b", "c"}, "a", {"b", "c", "a"}},
        {{"a", "b", "c"}, "c", {"a", "b", "c"}},
        {{"a", "b"}, "x", {"a", "b", "x"}},
        {{}, "x", {"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moveToEnd(c.list, c.path), c.result) << c.path.toStdString();
    }
}

TEST(StartPageRulesTest, WindowSizeGripAndTitle)
{
    // Both dimensions must fit the available area, otherwise the size falls back to 1280 x 800.
    // The fallback is not fitted again: with 728 pixels of height available the page still opens
    // 800 high.
    const struct
    {
        QSize saved;
        QSize available;
        QSize opened;
    } sizes[] = {
        {{1920, 1080}, {1366, 728}, {1280, 800}},  // too big for the screen
        {{1400, 900}, {1920, 1040}, {1400, 900}},   // fits
        {{1400, 1041}, {1920, 1040}, {1280, 800}},  // one pixel too high
        {{}, {1920, 1040}, {1280, 800}},            // nothing saved
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(openingSize(c.saved, c.available), c.opened) << c.saved.width() << "x" << c.saved.height();
    }
    // A restore never goes below the minimum.
    EXPECT_EQ(restoredSize(), QSize(kMinimumWidth, kMinimumHeight));

    // The grip is the last 8 pixels in both directions: 1280 - 8 = 1272 and 800 - 8 = 792 are the
    // first values inside. Both coordinates must match, and x = 1280 already lies outside the
    // page.
    const QSize page(1280, 800);
    const struct
    {
        int x, y;
        bool in;
    } grip[] = {{1272, 792, true}, {1279, 799, true}, {1271, 799, false}, {1279, 791, false}, {1280, 799, false}};
    for (const auto& g : grip) {
        EXPECT_EQ(inResizeGrip(g.x, g.y, page), g.in) << g.x << "," << g.y;
    }
    // Half of the spare width: (1366 - 1280) / 2 = 43.
    EXPECT_EQ(centredOffset(1366, 1280), 43);
    EXPECT_EQ(titleText(5, 6, 5), "Nalo Scan 5.6.5 Tovani");
}

TEST(StartPageRulesTest, TabsShowTheirOwnContent)
{
    // The three content flags exclude one another, one per tab. The delete bar's flag is separate,
    // since the bar lies over the project list and has to go on the other tabs.
    const struct
    {
        Tab tab;
        bool home, learn, support, hideBar;
    } cases[] = {
        {Tab::Home, true, false, false, false},
        {Tab::Learn, false, true, false, true},
        {Tab::Contact, false, false, true, true},
    };
    for (const auto& c : cases) {
        const TabView v = tabView(c.tab);
        EXPECT_EQ(v.homeContent, c.home);
        EXPECT_EQ(v.learnPage, c.learn);
        EXPECT_EQ(v.supportPage, c.support);
        EXPECT_EQ(v.hideDeleteBar, c.hideBar);
    }
}

TEST(StartPageRulesTest, DevicePanelViewPerState)
{
    // The last two rows differ only in the companion flag, and that flag takes away just the
    // settings button.
    const struct
    {
        ScannerPanelState state;
        bool companion;
        ConnectIcon icon;
        QString tip;
        bool please, wait, device, way, settings;
    } cases[] = {
        {NotConnected, false, ConnectIcon::NotConnected, "扫描仪未连接", true, false, false, false, false},
        {Connecting, false, ConnectIcon::Loading, "扫描仪连接中", false, true, false, false, false},
        {Connected, false, ConnectIcon::Connected, "扫描仪已连接", false, false, true, true, true},
        {Connected, true, ConnectIcon::Connected, "扫描仪已连接", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        const PanelView v = panelView(c.state, c.companion);
        SCOPED_TRACE(c.tip.toStdString());
        EXPECT_EQ(v.icon, c.icon);
        EXPECT_EQ(QString::fromUtf8(v.tip), c.tip);
        EXPECT_EQ(v.pleaseConnect, c.please);
        EXPECT_EQ(v.waitLabel, c.wait);
        EXPECT_EQ(v.deviceText, c.device);
        EXPECT_EQ(v.wayText, c.way);
        EXPECT_EQ(v.settingsButton, c.settings);
    }
    // The unset state has a null pointer for its tip, not an empty string.
    EXPECT_EQ(panelTip(PanelUnset), nullptr);
}

TEST(StartPageRulesTest, ConnectionTextAndSlowUsb)
{
    // The speed counts only when it could be read: speed 0 means slow USB2.0 after a successful
    // read, but a plain "USB" without the slow mark after a failed one. Mode 1 ignores the speed.
    const struct
    {
        int mode;
        bool read;
        int speed;
        QString text;
        bool slow;
    } cases[] = {
        {0, true, 0, "USB2.0", true},
        {0, true, 1, "USB3.0", false},
        {0, false, 0, "USB", false},
        {1, true, 0, "Wi-Fi", false},
        {2, true, 0, "", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a function that leaves the output
        // unwritten fails the case.
        bool slow = !c.slow;
        EXPECT_EQ(connectionText(c.mode, c.read, c.speed, &slow), c.text);
        EXPECT_EQ(slow, c.slow) << c.text.toStdString();
    }
}

TEST(StartPageRulesTest, ModelSetsAndCalibrationDate)
{
    for (int i = 0; i < 25; ++i) {
        const bool date = i == 1 || i == 2 || i == 3 || i == 8 || i == 14 || i == 15 || i == 16 || i == 19 ||
                          i == 20 || i == 21 || i == 22 || i == 23;
        // The gyro models are a subset of those that keep a calibration date. The loop covers
        // indices 0 to 24, so a model wrongly added to either set fails too.
        const bool gyro = i == 3 || i == 15 || i == 16 || i == 19 || i == 21 || i == 22;
        EXPECT_EQ(keepsCalibrationDate(i), date) << i;
        EXPECT_EQ(hasCalibratedGyro(i), gyro) << i;
    }
    // The first eight digits are the date and the time after them is dropped. The expected text is
    // built with the same locale, so the result does not depend on the machine's date format.
    EXPECT_EQ(calibrationDateText("20240105123000"), QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat));
    EXPECT_EQ(calibrationDateText(""), "--");
    EXPECT_EQ(calibrationDateText("2024xx05"), "--");
}

TEST(StartPageRulesTest, GyroReminderAfterThirtyDays)
{
    const long long now = 1700000000;
    const long long day = 24 * 3600;
    // Both ages must exceed 30 days, which is 2,592,000 seconds; exactly 30 days is not enough for
    // either. A zero timestamp lies 1,700,000,000 seconds back and is therefore due.
    const struct
    {
        long long last, ignored;
        bool due;
    } cases[] = {
        {now - 30 * day, 0, false},           // exactly 30 days old
        {now - 30 * day - 1, 0, true},        // one second more
        {now - 31 * day, 0, true},            // a day older
        {now - 31 * day, now - 30 * day, false}, // ignored 30 days ago
        {now - 31 * day, now - 31 * day, true},  // ignored long ago
        {0, 0, true},                         // never calibrated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gyroReminderDue(now, c.last, c.ignored), c.due) << (now - c.last) << " " << (now - c.ignored);
    }
}

TEST(StartPageRulesTest, FirmwarePromptDecision)
{
    // Drop loses the result, while Defer keeps it for later. The third row fixes the priority:
    // with a busy page and a gyro dialog at once, busy wins and the result is dropped.
    const struct
    {
        bool visible, busy, gyro, upgrade;
        FirmwarePrompt prompt;
    } cases[] = {
        {true, false, false, false, FirmwarePrompt::Show},
        {false, false, false, false, FirmwarePrompt::Drop},
        {true, true, true, false, FirmwarePrompt::Drop},
        {true, false, true, false, FirmwarePrompt::Defer},
        {true, false, false, true, FirmwarePrompt::Defer},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firmwarePrompt(c.visible, c.busy, c.gyro, c.upgrade), c.prompt);
    }
}

TEST(StartPageRulesTest, AccelerationChoice)
{
    AccelerationChoice c = chooseAcceleration({"GPU A", "GPU B"}, "");
    EXPECT_TRUE(c.store);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.gpuName, "GPU A");
    // A configured processor changes nothing, whatever the list holds.
    EXPECT_FALSE(chooseAcceleration({"GPU A"}, "GPU Z").store);
    // With no processor in the list the configured name does not survive: mode 0 and an empty name
    // are to be stored.
    c = chooseAcceleration({}, "GPU Z");
    EXPECT_TRUE(c.store);
    EXPECT_EQ(c.mode, 0);
    EXPECT_TRUE(c.gpuName.isEmpty());
    EXPECT_STREQ(accelerationText(1), "GPU加速");
    EXPECT_STREQ(accelerationText(0), "CPU加速");
}

TEST(StartPageRulesTest, TutorialPageFallsBackToEnglish)
{
    // Plays the disk: the returned predicate reports exactly one path as existing.
    const auto only = [](const QString& existing) {
        return [existing](const QString& path) { return path == existing; };
    };
    EXPECT_EQ(tutorialFile("/t", "zh_CN", only("/t/index-zh_CN.html")), "/t/index-zh_CN.html");
    // The English path comes back although the predicate denies it, so the caller can receive a
    // file that does not exist.
    EXPECT_EQ(tutorialFile("/t", "de_DE", only("/t/index-zh_CN.html")), "/t/index-en_US.html");
}

TEST(StartPageRulesTest, CheckStatesOfTheSelectAllBoxes)
{
    // (checked, rows) -> header state, value written by select-all
    const struct
    {
        int checked;
        int rows;
        int state;
        int writes;
    } cases[] = {
        {0, 0, 0, 0}, {0, 3, 0, 2}, {2, 3, 1, 2}, {3, 3, 2, 0}, {1, 1, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allCheckState(c.checked, c.rows), c.state) << c.checked << "/" << c.rows;
        EXPECT_EQ(checkAllValue(c.checked, c.rows), c.writes) << c.checked << "/" << c.rows;
    }
}

TEST(StartPageRulesTest, NewProjectNames)
{
    // The comparison with the folder is case-sensitive, so "scan1" may replace "Scan1". A name of
    // blanks alone is Empty, although it also starts with a blank. Blanks at either end are
    // refused, a tab inside is accepted and line breaks are not.
    const struct
    {
        QString folder;
        QString name;
        RenameCheck check;
    } cases[] = {
        {"Scan1", "Scan1", RenameCheck::SameName},
        {"Scan1", "scan1", RenameCheck::Ok},
        {"Scan1", "x", RenameCheck::Ok},
        {"Scan1", "New scan 2", RenameCheck::Ok},
        {"Scan1", "   ", RenameCheck::Empty},
        {"Scan1", "", RenameCheck::Empty},
        {"Scan1", " a", RenameCheck::SpecialCharacters},
        {"Scan1", "a ", RenameCheck::SpecialCharacters},
        {"Scan1", "a\tb", RenameCheck::Ok},
        {"Scan1", "a\nb", RenameCheck::SpecialCharacters},
        {"Scan1", "a\rb", RenameCheck::SpecialCharacters},
        {"Scan1", "..", RenameCheck::Ok},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkNewName(c.folder, c.name), c.check) << c.name.toStdString();
    }
    // Tried inside a name and as the whole name, so the position of the character makes no
    // difference.
    for (const char* bad : {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"}) {
        EXPECT_EQ(checkNewName("Scan1", QStringLiteral("a%1b").arg(QString::fromLatin1(bad))),
                  RenameCheck::SpecialCharacters)
            << bad;
        EXPECT_EQ(checkNewName("Scan1", QString::fromLatin1(bad)), RenameCheck::SpecialCharacters) << bad;
    }

    // Folder and root file both take the new name, while the parent folder and the extension stay.
    const RenamedPaths p = renamedPaths("/home/u/Projects/Old/Old.nalo", "New");
    EXPECT_EQ(p.folder, "/home/u/Projects/New");
    EXPECT_EQ(p.rootFile, "/home/u/Projects/New/New.nalo");
}

// The folder goes whole when it holds nothing but the project's entries, or when it carries the
// project's name inside the projects folder. Otherwise the plan lists single entries. In
// /mnt/x/Scan1 a ".demo" entry still counts as the project's own, but "notes.txt" switches to the
// list.
TEST(StartPageRulesTest, WhatGoesToTheTrash)
{
    const QString projects = "/home/u/Projects";
    const struct
    {
        QString root;
        QStringList entries;
        bool whole;
        QStringList paths;
    } cases[] = {
        // The project's own folder, wherever it lies.
        {"/home/u/Projects/Scan1/Scan1.nalo", {"Scan1.nalo", "data"}, true, {"/home/u/Projects/Scan1"}},
        {"/mnt/x/Scan1/Scan1.nalo", {"Scan1.nalo", "data", ".demo"}, true, {"/mnt/x/Scan1"}},
        // Named like the project in the projects folder: whole, even with
        // extra files (the user's own project folder).
        {"/home/u/Projects/Scan1/Scan1.nalo", {"Scan1.nalo", "data", "notes.txt"}, true, {"/home/u/Projects/Scan1"}},
        // A shared folder: only the project's own entries.
        {"/home/u/Documents/Scan1.nalo",
         {"Scan1.nalo", "data", "thesis.pdf"},
         false,
         {"/home/u/Documents/Scan1.nalo", "/home/u/Documents/data"}},
        {"/mnt/x/Scan1/Scan1.nalo", {"Scan1.nalo", "data", "notes.txt"}, false,
         {"/mnt/x/Scan1/Scan1.nalo", "/mnt/x/Scan1/data"}},
        // The root file directly in the projects folder never takes it along.
        {"/home/u/Projects/Scan1.nalo", {"Scan1.nalo", "Scan2"}, false, {"/home/u/Projects/Scan1.nalo"}},
    };
    for (const auto& c : cases) {
        const TrashPlan plan = trashPlan(c.root, c.entries, projects);
        EXPECT_EQ(plan.wholeFolder, c.whole) << c.root.toStdString();
        // The order is compared too: the root file comes before the data folder.
        EXPECT_EQ(plan.paths, c.paths) << c.root.toStdString();
    }
}

TEST(StartPageRulesTest, UnscannedLineLinksEachProjectByIndexAndEscapesNames)
{
    // No projects give an empty text rather than an empty sentence.
    EXPECT_TRUE(startpage::unscannedNoticeHtml({}).isEmpty());
    // The link carries the position in the list, so a name with markup cannot break the address.
    // The second name checks that the visible text is escaped.
    const QString html = startpage::unscannedNoticeHtml({QStringLiteral("Scan1"), QStringLiteral("<b>&x")});
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"0\"")));
    EXPECT_TRUE(html.contains(QStringLiteral(">Scan1</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"1\"")));
    EXPECT_TRUE(html.contains(QStringLiteral(">&lt;b&gt;&amp;x</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}
