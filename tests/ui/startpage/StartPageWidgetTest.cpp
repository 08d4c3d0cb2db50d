/*
 * Runs the real start page against services that record its calls and return answers chosen by the
 * test. A Fixture prepares the configuration, the projects folder and the trash, then builds the
 * page; tests act through slots, child widgets or emitted service signals, and look at the
 * records, the stored configuration and the files on disk. Configuration, trash, language and
 * style sheet are shared by the whole process, so whoever changes them has to put them back.
 * Answers to message boxes are queued before the action, because the box opens inside that call.
 */
#include "DialogAnswerer.h"
#include "ExampleArchiveServer.h"
#include "ExampleDataDownloader.h"
#include "ExampleProjectInstaller.h"
#include "IconButton.h"
#include "NaloProject.h"
#include "NlToast.h"
#include "ProjectFixtures.h"
#include "ProjectInfo.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "NlBaseResources.h"
#include "NaloScanConfig.h"
#include "NlUsbToast.h"
#include "StartPageServices.h"
#include "StartPageWidget.h"
#include "SwitchButton.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Serials by model code (characters 13 to 15): this edition's scanner, a
// scanner with a gyro that needs calibration, and a companion scanner.
const QString kEditionSerial = QStringLiteral("SIM20240100010L11");
// Belongs to model index 3, the number the gyro calibration is later expected to receive.
const QString kGyroSerial = QStringLiteral("SIM20240100010AB1");
const QString kCompanionSerial = QStringLiteral("SIM20240100011M11");
// In seconds, like the calibration and ignore timestamps it is subtracted from.
constexpr long long kDay = 24 * 3600;

// The program outside the page, recorded: every call the page makes and the
// answers a test chooses.
class FakeServices : public StartPageServices
{
public:
    // Main window.
    bool mainWindow = true;
    // Answers the check made before the main window is shown; openResult answers the real opening,
    // which comes later. A test can therefore fail either stage alone.
    bool openable = true;
    bool openResult = true;
    bool nameChosen = true;
    bool newResult = true;
    QStringList checked;
    QStringList opened;
    QStringList created;
    QStringList suffixes;
    int shown = 0;
    int hidden = 0;
    // Scanner.
    bool connected = false;
    bool streaming = false;
    // False by default: a test that sets connected without streaming gets a failed start unless it
    // changes this.
    bool startResult = false;
    int startTasks = 0;
    // Desktop.
    bool trashFails = false;
    QStringList trashed;
    QStringList folders;
    QList<int> notSupported;
    bool speedRead = true;
    // 1 is reported as USB3.0 and 0 as USB2.0, which also brings up the slow connection toast.
    int speedByte = 1;
    bool gyroSupported = true;
    long long imuTime = 0;
    QString serial0;
    QString serial1;
    // Dialogs.
    QStringList firmwareChecks;
    QStringList tips;
    // What the user picks in the firmware tip: 1 skips this version, 2 starts the download.
    int tipChoice = 0;
    QStringList skipped;
    QStringList downloads;
    QList<int> gyroRuns;
    QList<bool> calibrations;
    int settingsRuns = 0;
    int deviceSettingsRuns = 0;
    int benchmarkRuns = 0;
    bool gyroOpen = false;
    // The hooks run inside the matching dialog call, while the page is still waiting for it to
    // return. Tests use them to deliver signals in the middle of a dialog.
    std::function<void()> duringSettings;
    std::function<void()> duringDeviceSettings;

    // Imports.
    QStringList imported;
    QStringList companionFiles;
    QStringList importCalls; // "import <path>", "reset", "open", "phone" in call order
    std::function<void()> duringPhoneImport;
    std::function<void(const QString&)> onImport;

    void importDocument(const QString& path) override
    {
        imported << path;
        importCalls << QStringLiteral("import ") + path;
        // The base class does its own work after the call is recorded, and the hook follows it, so
        // a row added by the hook comes last.
        StartPageServices::importDocument(path);
        // The main window's notice reaches the list.
        if (onImport) {
            onImport(path);
        }
    }
    void runPhoneImport(QWidget*) override
    {
        importCalls << QStringLiteral("phone");
        if (duringPhoneImport) {
            duringPhoneImport();
        }
    }
    QStringList companionImportedFiles() const override { return companionFiles; }
    void resetCompanionImport() override
    {
        // Emptying the list is what makes a second press of the import button find nothing to
        // import.
        companionFiles.clear();
        importCalls << QStringLiteral("reset");
    }
    void openCompanionImport(QWidget*) override { importCalls << QStringLiteral("open"); }

    bool hasMainWindow() const override { return mainWindow; }
    bool checkProjectOpenable(const QString& path) override
    {
        // Recorded before the answer, so refused paths are listed too. An empty list proves that
        // the page stopped on its own conditions and did not ask.
        checked << path;
        return openable;
    }
    void showMainWindow() override { ++shown; }
    void hideMainWindow() override { ++hidden; }
    bool openProject(const QString& path) override
    {
        opened << path;
        return openResult;
    }
    bool getPrjName(QString& name, QString& folder, QWidget*) override
    {
        // Both outputs are filled even when the dialog counts as cancelled; the page has to go by
        // the return value.
        name = QStringLiteral("Scan1");
        folder = QStringLiteral("/projects");
        return nameChosen;
    }
    bool newDocument(const QString& name, const QString& folder, bool) override
    {
        created << folder + QLatin1Char('/') + name;
        return newResult;
    }
    void setStatusSuffixText(const QString& text) override { suffixes << text; }
    // Only device 0 can be connected here. Device 1 is known by its serial alone.
    bool isConnected(int device) const override { return device == 0 && connected; }
    bool isStreaming() const override { return streaming; }
    QString connectedSerial(int device) const override { return device == 0 ? serial0 : serial1; }
    bool readUsbSpeed(int& speed) override
    {
        // The speed is written even when the read is reported as failed.
        speed = speedByte;
        return speedRead;
    }
    QString readCalibrationTime() override { return QStringLiteral("20240105"); }
    bool readGyroSupport() override { return gyroSupported; }
    long long imuCalibrationTime() override { return imuTime; }
    bool startScannerStream(QWidget*) override
    {
        ++startTasks;
        return startResult;
    }
    bool moveToTrash(const QString& path) override
    {
        // A failure returns before anything is recorded or moved, so the files stay where they
        // are. Otherwise the base class really moves them, into the trash below the test's home.
        if (trashFails) {
            return false;
        }
        trashed << path;
        return StartPageServices::moveToTrash(path);
    }
    void openFolder(const QString& folder) override { folders << folder; }
    void showProjectNotSupported(int kind, QWidget*) override { notSupported << kind; }
    void runSettingsDialog(QWidget*) override
    {
        ++settingsRuns;
        if (duringSettings) {
            duringSettings();
        }
    }
    void runDeviceSettings(int, QWidget*) override
    {
        ++deviceSettingsRuns;
        if (duringDeviceSettings) {
            duringDeviceSettings();
        }
    }
    void openCalibration(bool tracker, QWidget*) override { calibrations << tracker; }
    void runBenchmark(QWidget*) override { ++benchmarkRuns; }
    void checkFirmware(const QString& serial, const QString&) override { firmwareChecks << serial; }
    bool gyroDialogOpen() const override { return gyroOpen; }
    int runFirmwareTip(const QString& version, const QString&, QWidget*) override
    {
        tips << version;
        return tipChoice;
    }
    void skipFirmwareVersion(const QString& serial, const QString& version) override
    {
        skipped << serial + QLatin1Char('=') + version;
    }
    void runUpgradeDownload(const QString& link, QWidget*) override { downloads << link; }
    void runGyroCalibration(int modelIndex) override { gyroRuns << modelIndex; }

    void connectScanner(const QString& serial, int mode)
    {
        // The serial and the flag are set before the signal, because the page queries these
        // services while it handles it. A disconnect signal emitted by a test does not reset them:
        // connected stays true until the test changes it.
        serial0 = serial;
        connected = true;
        emit sigScannerConnect(QStringLiteral("scanner"), serial, mode, QStringLiteral("v1"), QStringLiteral("a1"));
    }
};

// A start page over fake services. The projects folder is a fresh temporary
// folder holding the projects a, b and c (a the most recently edited), the
// recent list names them, the window configuration is clean and the
// benchmark done. The trash is the one of the test's temporary home,
// emptied before and after.
struct Fixture
{
    // Declared first and so destroyed last, after the page that works in this folder.
    nltest::TempDir dir;
    QString projects;
    // Handed to the page's constructor and not deleted by the fixture. A test that builds another
    // page replaces both together, otherwise it would read the records of services the new page
    // does not use.
    FakeServices* services = nullptr;
    std::unique_ptr<StartPageWidget> page;

    explicit Fixture(QSize saved = QSize(1280, 800), bool maximised = false, bool withProjects = true)
    {
        // Files left by an earlier run would show up in trashedNames().
        QDir(trashFolder()).removeRecursively();
        projects = dir.file(QStringLiteral("Projects"));
        QDir().mkpath(projects);
        NaloScanConfig::setSavePath(QDir::toNativeSeparators(projects));
        NaloScanConfig::clearRecentProjects();
        if (withProjects) {
            // The time is raised before it is used: c gets 2000, b 3000 and a 4000. New entries go
            // to the front of the recent list, so adding a last gives a, b, c in the list and by
            // edit time.
            quint32 time = 1000;
            for (const char* name : {"c", "b", "a"}) {
                NaloScanConfig::addRecentProject(makeProject(projects, QString::fromLatin1(name), time += 1000));
            }
        }
        // The configuration has to be complete before the page is constructed, since the opening
        // size, the window state and the benchmark decision depend on it.
        NaloScanConfig::setStartPageSize(saved);
        NaloScanConfig::setStartPageMaximun(maximised);
        // False would make the page run the benchmark as soon as the event loop turns.
        NaloScanConfig::setEnvironmentCheckFlag(true);
        // One below the 3 that a visit to the learn tab stores, so the page starts with its "new"
        // badge showing.
        NaloScanConfig::setLearnVersion(2);
        NaloScanConfig::clearGuideList();
        // The example project is installed only where a test asks for it.
        NaloScanConfig::setProjectDemoFlag(true);
        services = new FakeServices;
        page = std::make_unique<StartPageWidget>(services);
    }
    ~Fixture()
    {
        // The page goes first, so nothing of it is alive while the configuration and the trash are
        // cleared.
        page.reset();
        NaloScanConfig::clearRecentProjects();
        NaloScanConfig::setSavePath(QString());
        QDir(trashFolder()).removeRecursively();
    }

    static QString makeProject(const QString& parent, const QString& name, quint32 editTime)
    {
        projectfixture::ProjectShape shape;
        shape.name = name;
        shape.editTime = editTime;
        const QString root = projectfixture::make(parent, shape);
        // A fatal assertion is not possible in a function that returns a value. If the project
        // cannot be made, the failure is noted and the caller continues with an empty path.
        EXPECT_FALSE(root.isEmpty()) << name.toStdString();
        return root;
    }
    QString root(const QString& name) const
    {
        // The path as the page stores it, with native separators: folder and root file both carry
        // the project's name. It fits only projects directly in the projects folder; for others
        // keep the result of makeProject().
        return QDir::toNativeSeparators(projects + QLatin1Char('/') + name + QLatin1Char('/') + name +
                                        QStringLiteral(".nalo"));
    }
    ProjectInfoModel* model() const { return page->projectModel(); }
    // Names of the rows, in row order.
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) {
            out << model()->index(r, ProjectInfoModel::NameColumn).data().toString();
        }
        return out;
    }
    QModelIndex rowOf(const QString& name) const
    {
        // Looks the row up by name each time. An index from before a sort, a reload or a deletion
        // may point to another row, so tests call this again instead of keeping one. An unknown
        // name gives an invalid index.
        for (int r = 0; r < model()->rowCount(); ++r) {
            if (model()->index(r, ProjectInfoModel::NameColumn).data().toString() == name) {
                return model()->index(r, 0);
            }
        }
        return QModelIndex();
    }
    void check(const QString& name)
    {
        // Column 0 holds the check as a bool under DisplayRole, which is why tests read it with
        // data().toBool(). The model is changed first and the page told afterwards, because the
        // slot works from the state in the model.
        model()->setData(rowOf(name), true, Qt::DisplayRole);
        page->slotPrjCheckboxClicked(rowOf(name));
    }
    // The desktop trash of the test's own home (the tests run with Qt's
    // test paths, below a temporary home).
    static QString trashFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    }
    QStringList trashedNames() const
    {
        // The desktop trash keeps the items themselves under "files". The names come back sorted,
        // so the order of deletion does not matter to a comparison.
        return QDir(trashFolder() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    template <typename T>
    T* child(const char* name) const
    {
        // Gives the first child with that name and type, or null. Where two widgets share a name,
        // as the title and the count of the project list do, tests pick from findChildren() by
        // position.
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* tile() const
    {
        // The tile and the device panel share one object name, and only the property tells them
        // apart.
        for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("deviceWidget"))) {
            if (w->property("newProjectTile").toBool()) {
                return w;
            }
        }
        return nullptr;
    }
    QWidget* devicePanel() const
    {
        for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("deviceWidget"))) {
            // A missing property reads as false, so the panel does not need to set it.
            if (!w->property("newProjectTile").toBool()) {
                return w;
            }
        }
        return nullptr;
    }
    QString labelText(const char* name) const { return child<QLabel>(name)->text(); }
};

// With NALOSCAN_SHOT_DIR set: pictures of the page in the program's look,
// in Chinese and in English (name_zh.png, name_en.png); the page is left in
// Chinese.
void shootBothLanguages(QWidget* page, const QString& name)
{
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (shots.isEmpty()) {
        return;
    }
    // Kept to be put back at the end, because the sheet applies to the whole application and later
    // tests would run with the changed look.
    const QString sheet = qApp->styleSheet();
    // The style file lies in the resources, which have to be registered before the path can be
    // opened.
    nlInitBaseResources();
    QFile look(QStringLiteral(":/naloscan5/res/skin/black.qss"));
    if (look.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromLatin1(look.readAll()));
    }
    for (bool english : {false, true}) {
        nltest::useEnglish(english);
        // Changing the translator only posts the language events. They are delivered here,
        // otherwise the picture would still show the previous language.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        page->grab().save(QDir(shots).filePath(name + (english ? QStringLiteral("_en.png") : QStringLiteral("_zh.png"))));
    }
    nltest::useEnglish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    qApp->setStyleSheet(sheet);
}

} // namespace

// ---- window

TEST(StartPageWidgetTest, SavedSizeThatDoesNotFitOpensAtTheMinimum)
{
    // The offscreen screen is far smaller than 1920 x 1080.
    Fixture f(QSize(1920, 1080));
    // 1920 x 1080 is refused as a whole; neither dimension is cut down to the screen.
    EXPECT_EQ(f.page->size(), QSize(1280, 800));
    EXPECT_EQ(f.page->minimumSize(), QSize(1280, 800));
    EXPECT_TRUE(f.page->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.page->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), "Nalo Scan 5.6.5 Tovani");

    // The grip cannot drag it below the minimum.
    f.page->show();
    // Inside the grip, which begins at (1272, 792) on a page of this size.
    QTest::mousePress(f.page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1276, 796));
    // Built by hand so that it carries the left button as held. The target would make the page 380
    // pixels narrower and 300 lower if the minimum did not hold.
    QMouseEvent move(QEvent::MouseMove, QPoint(900, 500), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.page.get(), &move);
    QTest::mouseRelease(f.page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(900, 500));
    EXPECT_EQ(f.page->size(), QSize(1280, 800));
}

// Qt drops a style sheet it cannot parse with no more than a warning, and
// the page would lose its pictures and colours.
TEST(StartPageWidgetTest, PageStyleSheetParses)
{
    // A message handler is a plain function pointer, so its lambda cannot capture and needs a
    // static list. The list outlives the test and is cleared for repeated runs.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    {
        // The inner scope ends the fixture while the handler is still installed, so warnings from
        // closing the page are collected as well.
        Fixture f;
        f.page->show();
        // A checked row brings up the delete bar, which has a style of its own.
        f.check("a");
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    // Only the parser's message counts; other warnings are allowed.
    for (const QString& w : warnings) {
        EXPECT_FALSE(w.contains(QStringLiteral("Could not parse stylesheet"))) << w.toStdString();
    }
}

TEST(StartPageWidgetTest, MaximisedStartAndRestoreKeepTheSizeRules)
{
    Fixture f(QSize(1300, 820), true);
    // The flag alone is stored in the fixture's configuration; the page has not been shown yet.
    EXPECT_TRUE(f.page->windowState() & Qt::WindowMaximized);
    // A resize while maximised leaves the saved size alone.
    QResizeEvent resized(QSize(1500, 900), f.page->size());
    // Sent directly, so the page handles a new size without its geometry changing.
    QCoreApplication::sendEvent(f.page.get(), &resized);
    EXPECT_EQ(NaloScanConfig::getStartPageSize(), QSize(1300, 820));

    // From maximised and full screen, a restore gives the minimum size and
    // the minimum stays 1280 x 800.
    f.page->setWindowState(Qt::WindowMaximized | Qt::WindowFullScreen);
    f.page->slotScreenMaxOrNormal(false);
    EXPECT_EQ(f.page->size(), QSize(1280, 800));
    EXPECT_EQ(f.page->minimumSize(), QSize(1280, 800));
    EXPECT_FALSE(NaloScanConfig::getStartPageMaximun());
    // The same argument now maximises: the slot switches from the current window state, and false
    // does not name the target. The stored flag follows in both directions.
    f.page->slotScreenMaxOrNormal(false);
    EXPECT_TRUE(f.page->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(NaloScanConfig::getStartPageMaximun());
}

TEST(StartPageWidgetTest, TabsShowAndHideTheirWidgets)
{
    Fixture f;
    f.page->show();
    auto* learnBadge = f.child<QLabel>("learnNewTip");
    ASSERT_TRUE(learnBadge->isVisible());
    QWidget* learn = f.child<QWidget>("learnPage");
    QWidget* support = f.child<QWidget>("supportPage");
    QWidget* projects = f.child<QWidget>("startProjectsPanel");
    // True only while all three widgets are visible.
    const auto homeShown = [&] { return f.devicePanel()->isVisible() && f.tile()->isVisible() && projects->isVisible(); };
    EXPECT_TRUE(homeShown());
    EXPECT_FALSE(learn->isVisible());
    EXPECT_FALSE(support->isVisible());

    f.child<SwitchButton>("homelearnBtn")->click();
    EXPECT_TRUE(learn->isVisible());
    // homeShown() already turns false when one of the three is hidden, so each is asked by itself
    // here.
    EXPECT_FALSE(f.devicePanel()->isVisible() || f.tile()->isVisible() || projects->isVisible() ||
                 support->isVisible());
    // Opening the tab stores the newer version, which is also what removes the badge.
    EXPECT_EQ(NaloScanConfig::getLearnVersion(0), 3);
    EXPECT_FALSE(learnBadge->isVisible());
    EXPECT_TRUE(f.child<SwitchButton>("homelearnBtn")->choose());
    EXPECT_FALSE(f.child<SwitchButton>("homeIconBtn")->choose());

    f.child<SwitchButton>("contactIconBtn")->click();
    EXPECT_TRUE(support->isVisible());
    EXPECT_FALSE(learn->isVisible() || homeShown());
    EXPECT_TRUE(f.child<SwitchButton>("contactIconBtn")->choose());

    f.child<SwitchButton>("homeIconBtn")->click();
    EXPECT_TRUE(homeShown());
    EXPECT_FALSE(learn->isVisible() || support->isVisible());
    EXPECT_TRUE(f.child<SwitchButton>("homeIconBtn")->choose());
    EXPECT_FALSE(f.child<SwitchButton>("contactIconBtn")->choose());
}

// ---- device panel

TEST(StartPageWidgetTest, DevicePanelFollowsTheScanner)
{
    // Follows one full cycle: not connected, connecting, connected and back. After each signal
    // both the panel state and the widgets derived from it are checked.
    Fixture f;
    f.page->show();
    auto* settings = f.child<IconButton>("startScannerSetBtn");
    const auto shown = [&](const char* name) { return f.child<QWidget>(name)->isVisible(); };
    EXPECT_EQ(f.page->panelState(), startpage::NotConnected);
    EXPECT_EQ(f.labelText("startConnectTip"), "扫描仪未连接");
    EXPECT_TRUE(shown("pleaseConnectText"));
    EXPECT_FALSE(settings->isVisible());

    emit f.services->sigScannerConnectting("scanner", kEditionSerial, 0, "v1", "a1");
    EXPECT_EQ(f.page->panelState(), startpage::Connecting);
    EXPECT_EQ(f.labelText("startConnectTip"), "扫描仪连接中");
    EXPECT_TRUE(shown("startWaitLabel"));
    EXPECT_FALSE(shown("pleaseConnectText"));

    // The connection is made over USB (mode 0), so the speed is read and the firmware is checked
    // during this call.
    f.services->connectScanner(kEditionSerial, 0);
    EXPECT_EQ(f.page->panelState(), startpage::Connected);
    EXPECT_EQ(f.labelText("startConnectTip"), "扫描仪已连接");
    EXPECT_EQ(f.labelText("startWayText"), "连接方式: USB3.0");
    EXPECT_TRUE(settings->isVisible() && settings->isEnabled());
    EXPECT_FALSE(shown("startWaitLabel") || shown("pleaseConnectText"));
    EXPECT_EQ(f.services->firmwareChecks, QStringList{kEditionSerial});
    // This model keeps a calibration date.
    EXPECT_TRUE(shown("calibrationDateLabel"));
    EXPECT_FALSE(f.page->usbToast()->isVisible());

    emit f.services->sigScannerDisconnect("scanner", kEditionSerial, 0, "v1", "a1");
    EXPECT_EQ(f.page->panelState(), startpage::NotConnected);
    // Everything that belongs to the connected scanner has to go, or the next device would briefly
    // show the old one's data.
    EXPECT_FALSE(settings->isVisible() || shown("startDevText") || shown("calibrationDateLabel"));
    EXPECT_TRUE(shown("pleaseConnectText"));
}

TEST(StartPageWidgetTest, SlowUsbShowsTheToastUntilDisconnect)
{
    Fixture f;
    f.page->show();
    // Set before connecting, because the speed is read while the connect signal is handled.
    f.services->speedByte = 0;
    f.services->connectScanner(kEditionSerial, 0);
    NlUsbToast* toast = f.page->usbToast();
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(f.labelText("startWayText"), "连接方式: USB2.0");
    // QRect::bottom() is top + height - 1, so one is added to get the real lower edge. It lies 24
    // pixels above the page's own.
    EXPECT_EQ(toast->geometry().bottom() + 1, f.page->height() - 24);
    EXPECT_EQ(toast->x(), (f.page->width() - toast->width()) / 2);

    // A restart keeps it, a disconnect hides it.
    emit f.services->sigRestart();
    EXPECT_TRUE(toast->isVisible());
    // A restart resets the panel even though the toast stays, so the toast cannot be derived from
    // the panel state.
    EXPECT_EQ(f.page->panelState(), startpage::NotConnected);
    emit f.services->sigScannerDisconnect("scanner", kEditionSerial, 0, "v1", "a1");
    EXPECT_FALSE(toast->isVisible());

    // The main window closing its notice closes the page's too.
    f.services->connectScanner(kEditionSerial, 0);
    ASSERT_TRUE(toast->isVisible());
    emit f.services->sigCloseUsbToast();
    EXPECT_FALSE(toast->isVisible());
}

TEST(StartPageWidgetTest, CompanionScannerGetsNoSettingsFirmwareOrGyro)
{
    Fixture f;
    f.page->show();
    nltest::DialogAnswerer answerer;
    f.services->imuTime = 1; // a gyro reminder would be due
    emit f.services->sigScannerConnectting("scanner", kCompanionSerial, 0, "v1", "a1");
    f.services->connectScanner(kCompanionSerial, 0);
    EXPECT_EQ(f.page->panelState(), startpage::Connected);
    EXPECT_FALSE(f.child<IconButton>("startScannerSetBtn")->isVisible());
    EXPECT_FALSE(f.child<IconButton>("startScannerSetBtn")->isEnabled());
    // Decided by the serial's model alone: the same connection over USB with the edition's scanner
    // does ask for the firmware.
    EXPECT_TRUE(f.services->firmwareChecks.isEmpty());
    EXPECT_TRUE(answerer.seen().empty());
}

TEST(StartPageWidgetTest, GyroReminderOnlyAfterThirtyDays)
{
    Fixture f;
    f.page->show();
    nltest::DialogAnswerer answerer;
    // The ignore time is kept per serial in the shared configuration, and an entry from an earlier
    // run would suppress the reminder.
    NaloScanConfig::setIgnoreTimestamp(kGyroSerial, 0);
    const long long now = QDateTime::currentSecsSinceEpoch();

    // Wi-Fi skips the firmware query and goes straight to the reminder;
    // a calibration less than 30 days old shows nothing.
    f.services->imuTime = now - 30 * kDay + 60;
    f.services->connectScanner(kGyroSerial, 1);
    EXPECT_TRUE(f.services->firmwareChecks.isEmpty());
    EXPECT_TRUE(answerer.seen().empty());

    // 31 days: the reminder; "ignore" is remembered for this serial.
    f.services->imuTime = now - 31 * kDay;
    // Queued before connecting, since the reminder opens inside the connect signal. In this box 2
    // is "ignore" and 1 is "calibrate now".
    answerer.queue({2});
    f.services->connectScanner(kGyroSerial, 1);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains("陀螺仪"));
    // The page takes its own time when the box is answered, which can be later than the value read
    // at the start.
    EXPECT_GE(NaloScanConfig::getIgnoreTimestamp(kGyroSerial), now);
    EXPECT_TRUE(f.services->gyroRuns.isEmpty());

    // Ignored just now: no reminder. Once the ignore is old too, "calibrate
    // now" runs the calibration for the model.
    f.services->connectScanner(kGyroSerial, 1);
    EXPECT_EQ(answerer.seen().size(), 1u);
    // With both times 31 days back, neither holds the reminder up any longer.
    NaloScanConfig::setIgnoreTimestamp(kGyroSerial, static_cast<int>(now - 31 * kDay));
    answerer.queue({1});
    f.services->connectScanner(kGyroSerial, 1);
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(f.services->gyroRuns, QList<int>{3});
    // The busy mark is released after the box, otherwise every later firmware result would be
    // dropped.
    EXPECT_FALSE(f.page->promptBusy());
}

TEST(StartPageWidgetTest, FirmwareResultWaitsBehindAGyroDialog)
{
    Fixture f;
    f.page->show();
    f.services->connectScanner(kEditionSerial, 0);
    // The tip will be answered with "skip this version" as soon as it is shown.
    f.services->tipChoice = 1;

    // A gyro calibration dialog is open (from the device settings): the
    // result is kept, not shown.
    f.services->duringDeviceSettings = [&] {
        // The result arrives while the page still waits inside the device settings. With the gyro
        // dialog open it is stored as pending, and it is shown after runDeviceSettings() has
        // returned.
        f.services->gyroOpen = true;
        emit f.services->sigUpgradeChecked(true, kEditionSerial, "v9", "https://x/fw", "new");
        EXPECT_TRUE(f.services->tips.isEmpty());
        EXPECT_EQ(f.page->pendingFirmwareCheck().targetVersion, "v9");
        f.services->gyroOpen = false;
    };
    f.page->slotShowDevSetView();
    // Shown once the settings (and the gyro dialog in them) closed.
    EXPECT_EQ(f.services->tips, QStringList{"v9"});
    EXPECT_EQ(f.services->skipped, QStringList{kEditionSerial + "=v9"});
    // The pending result is cleared once shown, so closing the settings again does not repeat it.
    EXPECT_TRUE(f.page->pendingFirmwareCheck().serial.isEmpty());

    // A result while the settings dialog is open is dropped.
    f.services->duringSettings = [&] {
        // The settings dialog marks the page as busy, which drops a result for good, while an open
        // gyro dialog only defers it.
        EXPECT_TRUE(f.page->promptBusy());
        emit f.services->sigUpgradeChecked(true, kEditionSerial, "v10", "https://x/fw", "new");
    };
    f.page->slotSettingBtnClicked();
    EXPECT_EQ(f.services->tips, QStringList{"v9"});
    EXPECT_FALSE(f.page->promptBusy());

    // "Upgrade now" downloads the package; a hidden page shows nothing.
    f.services->tipChoice = 2;
    emit f.services->sigUpgradeChecked(true, kEditionSerial, "v11", "https://x/fw11", "new");
    EXPECT_EQ(f.services->downloads, QStringList{"https://x/fw11"});
    f.page->hide();
    emit f.services->sigUpgradeChecked(true, kEditionSerial, "v12", "https://x/fw12", "new");
    // Two tips in all, v9 and v11; v10 met the settings dialog and v12 a hidden page.
    EXPECT_EQ(f.services->tips.size(), 2);
}

// ---- entries

TEST(StartPageWidgetTest, NewScanStartsTheStreamFirst)
{
    Fixture f;
    f.page->show();
    nltest::DialogAnswerer answerer;
    // Counts how often the page hands over to the main window.
    QSignalSpy handedOver(f.page.get(), &StartPageWidget::sigResetStateBar);

    // Cancelled name dialog: nothing.
    f.services->nameChosen = false;
    f.page->slotNewScanBtnClicked();
    EXPECT_TRUE(f.services->created.isEmpty());
    f.services->nameChosen = true;

    // A connected scanner whose stream does not start: the message, no project.
    f.services->connected = true;
    f.services->startResult = false;
    f.page->slotNewScanBtnClicked();
    // One attempt per click, with no retry of its own. The new scan stops here, so the project is
    // not created and the page stays.
    EXPECT_EQ(f.services->startTasks, 1);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains("启动失败，请重新插拔设备后再次尝试"));
    EXPECT_TRUE(f.services->created.isEmpty());
    EXPECT_TRUE(f.page->isVisible());

    // The stream starts: the project, then the main window.
    f.services->startResult = true;
    f.page->slotNewScanBtnClicked();
    EXPECT_EQ(f.services->startTasks, 2);
    EXPECT_EQ(f.services->created, QStringList{"/projects/Scan1"});
    EXPECT_EQ(f.services->shown, 1);
    // The order matters: the page hides only after the project exists, otherwise a failure would
    // leave the user without a window.
    EXPECT_FALSE(f.page->isVisible());
    EXPECT_EQ(handedOver.count(), 1);

    // A running stream is not started again; the tile starts a new scan too.
    f.page->show();
    f.services->streaming = true;
    // Goes through a real mouse click, since the tile is a plain widget without a button to press.
    QTest::mouseClick(f.tile(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(f.services->startTasks, 2);
    EXPECT_EQ(f.services->created.size(), 2);
}

TEST(StartPageWidgetTest, DevicePanelClickStartsANewScanOnlyWhenConnected)
{
    Fixture f;
    f.page->show();
    // With no main window the click can create a project, but the page must not hide.
    f.services->mainWindow = false;
    QTest::mouseClick(f.devicePanel(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(f.services->created.isEmpty());
    // A running stream keeps the start of the scanner out of this test, so only the connection
    // decides.
    f.services->streaming = true;
    f.services->connectScanner(kEditionSerial, 1);
    QTest::mouseClick(f.devicePanel(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(f.services->created.size(), 1);
    // Without a main window there is nothing to hand over to.
    EXPECT_TRUE(f.page->isVisible());
}

TEST(StartPageWidgetTest, CalibrationNeedsAScannerAndSettingsReplayTheFirmwarePrompt)
{
    Fixture f;
    f.page->show();
    nltest::DialogAnswerer answerer;
    f.child<QPushButton>("scannerCaliBtn")->click();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains("请连接设备后打开标定程序"));
    EXPECT_TRUE(f.services->calibrations.isEmpty());

    f.services->connectScanner(kEditionSerial, 0);
    // A serial for the second device is enough to open the calibration with the tracker flag set,
    // although isConnected(1) stays false.
    f.services->serial1 = QStringLiteral("TRACKER");
    f.child<QPushButton>("scannerCaliBtn")->click();
    EXPECT_EQ(f.services->calibrations, QList<bool>{true});

    // The benchmark runs once the event loop runs when it was never done.
    NaloScanConfig::setEnvironmentCheckFlag(false);
    auto* services = new FakeServices;
    StartPageWidget fresh(services);
    // Not run inside the constructor: the benchmark opens over a page that must be complete first.
    EXPECT_EQ(services->benchmarkRuns, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(services->benchmarkRuns, 1);
    NaloScanConfig::setEnvironmentCheckFlag(true);
}

// ---- opening projects

TEST(StartPageWidgetTest, OpensOnlyWhileVisibleAndNoModalWindowIsOpen)
{
    Fixture f;
    const QString a = f.root("a");
    const QString b = f.root("b");
    EXPECT_FALSE(f.page->openDocument(a)); // hidden: nothing at all
    EXPECT_TRUE(f.services->checked.isEmpty());

    f.page->show();
    QDialog modal;
    // The timer fires inside the event loop of exec(), the only place where code can run while the
    // dialog is modal. Rejecting it there ends exec(), and the test goes on.
    QTimer::singleShot(0, &modal, [&] {
        EXPECT_FALSE(f.page->openDocument(b));
        modal.reject();
    });
    modal.exec();
    EXPECT_TRUE(f.services->checked.isEmpty());

    // A double click in the list: the checks, then the main window, and the
    // project a moment later.
    f.page->slotPrjDoubleClicked(f.rowOf("b"));
    EXPECT_EQ(f.services->checked, QStringList{b});
    EXPECT_EQ(f.services->shown, 1);
    EXPECT_FALSE(f.page->isVisible());
    // The opening is posted for later, so nothing has been opened when the slot returns. The next
    // line runs the event loop until it has happened.
    EXPECT_TRUE(f.services->opened.isEmpty());
    QTRY_COMPARE(f.services->opened, QStringList{b});

    // The main window hands back: the page shows again.
    emit f.services->sigReturnStartHome(true);
    EXPECT_TRUE(f.page->isVisible());
    EXPECT_EQ(f.services->hidden, 1);

    // Not while the delete bar shows, and not a stream that fails to start.
    f.check("a");
    f.page->slotPrjDoubleClicked(f.rowOf("a"));
    // Still the one check made for b, so this double click was stopped before the services were
    // asked.
    EXPECT_EQ(f.services->checked.size(), 1);
    // The first call checks all rows and the second clears them, which takes the delete bar away
    // again.
    f.page->slotAllPrjCheckboxClicked();
    f.page->slotAllPrjCheckboxClicked();
    nltest::DialogAnswerer answerer;
    // startResult is still false, so the connected scanner fails to start and the project must
    // stay closed.
    f.services->connected = true;
    f.page->slotPrjDoubleClicked(f.rowOf("a"));
    EXPECT_EQ(f.services->startTasks, 1);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains("启动失败"));
    EXPECT_TRUE(f.page->isVisible());
    EXPECT_EQ(f.services->opened.size(), 1);
}

TEST(StartPageWidgetTest, RefusedPathGoesToTheEndAndFailedOpenComesBack)
{
    Fixture f;
    f.page->show();
    const QString a = f.root("a");
    f.services->openable = false;
    f.page->openDocument(a);
    // The fixture's list is a, b, c, and the refused a moves from the front to the end.
    EXPECT_EQ(NaloScanConfig::getRecentProjects(), (QStringList{f.root("b"), f.root("c"), a}));
    // The rows stay newest first.
    EXPECT_EQ(f.names(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(f.page->isVisible());
    // An empty path is never written into the list.
    f.page->openDocument(QString());
    EXPECT_EQ(NaloScanConfig::getRecentProjects().size(), 3);

    f.services->openable = true;
    // The check passes and the opening itself fails. By then the main window is up and the page
    // hidden, so both have to be turned back.
    f.services->openResult = false;
    f.page->openDocument(f.root("c"));
    EXPECT_FALSE(f.page->isVisible());
    // The failure is known only after the delayed opening, hence the wait.
    QTRY_VERIFY(f.page->isVisible());
    // The main window that came up for it goes away again.
    EXPECT_EQ(f.services->shown, 1);
    EXPECT_EQ(f.services->hidden, 1);
}

// ---- recent projects

TEST(StartPageWidgetTest, GridAtEveryStartTableOnRequestAndTheEmptyTile)
{
    Fixture f;
    f.page->show();
    EXPECT_EQ(f.names(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(f.labelText("projectTitleLabel"), "工程");
    auto* mode = f.child<QPushButton>("ListModeSwitchBtn");
    // 1 is the grid and 0 the table.
    EXPECT_EQ(f.page->viewMode(), 1);
    EXPECT_TRUE(f.page->iconView()->isVisible());
    EXPECT_FALSE(f.page->tableView()->isVisible());
    EXPECT_FALSE(mode->property("isListMode").toBool());

    mode->click();
    EXPECT_EQ(f.page->viewMode(), 0);
    EXPECT_TRUE(f.page->tableView()->isVisible());
    EXPECT_FALSE(f.page->iconView()->isVisible());
    EXPECT_TRUE(f.child<QPushButton>("IconModeSwitchBtn")->property("isListMode").toBool());

    // Deleting every project shows the empty tile without views or mode
    // buttons; the list mode is kept for the next project.
    while (f.model()->rowCount() > 0) {
        f.page->slotPrjDeleteBtnClicked(f.model()->index(0, 0));
    }
    EXPECT_TRUE(f.child<QWidget>("startEmptyTile")->isVisible());
    EXPECT_FALSE(f.page->tableView()->isVisible() || f.page->iconView()->isVisible() || mode->isVisible());
    EXPECT_EQ(f.labelText("textLabel"), "这里什么都没有，快去创建扫描工程");
    EXPECT_EQ(f.trashedNames(), (QStringList{"a", "b", "c"}));
}

// Three new projects without a scan: no cards, but the line under the
// header names them (each opens from there) and the entries stay in the
// recent list; it follows what the main window made while the page was
// away.
TEST(StartPageWidgetTest, NewProjectsWithoutAScanAreNamedAndOpen)
{
    Fixture f;
    // The shape is filled in by a lambda called on the spot, because it has to be complete when
    // make() receives it.
    const QString scan1 = projectfixture::make(f.projects, [] {
        projectfixture::ProjectShape shape;
        shape.name = QStringLiteral("Scan1");
        shape.withScan = false;
        return shape;
    }());
    NaloScanConfig::addRecentProject(scan1);
    // The first page was built before Scan1 entered the recent list, so a new page is needed to
    // see it at start.
    f.services = new FakeServices;
    f.page = std::make_unique<StartPageWidget>(f.services);
    f.page->show();
    auto* line = f.child<QLabel>("startUnscannedLabel");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains(QStringLiteral(">Scan1</a>")));
    // The second label of that name is the count. It covers the cards a, b and c and leaves Scan1
    // out.
    EXPECT_EQ(f.page->findChildren<QLabel*>("projectTitleLabel").at(1)->text(), QStringLiteral("(3)"));

    // Two more made in the main window; back home they are named too.
    f.page->slotEnterMainWidget();
    QStringList more;
    for (const char* name : {"Scan2", "Scan3"}) {
        projectfixture::ProjectShape shape;
        shape.name = QString::fromLatin1(name);
        shape.withScan = false;
        more << projectfixture::make(f.projects, shape);
        NaloScanConfig::addRecentProject(more.last());
    }
    // The return signal makes the page read the recent list again; the entries were added behind
    // its back.
    emit f.services->sigReturnStartHome(false);
    EXPECT_TRUE(f.page->isVisible());
    for (const char* name : {"Scan1", "Scan2", "Scan3"}) {
        EXPECT_TRUE(line->text().contains(QStringLiteral(">%1</a>").arg(QLatin1String(name)))) << name;
    }
    EXPECT_EQ(f.names(), (QStringList{"a", "b", "c"}));
    // Three cards and three projects without a scan: the latter get no row, but their entries are
    // not removed.
    EXPECT_EQ(NaloScanConfig::getRecentProjects().size(), 6);
    shootBothLanguages(f.page.get(), QStringLiteral("startpage_three_new_projects"));

    // A name opens its project like a card does.
    const auto unscanned = f.model()->unscannedProjects();
    ASSERT_EQ(unscanned.size(), 3);
    // The links count from the newest: 0 is Scan3, 1 is Scan2 and 2 is Scan1. Link 1 therefore
    // opens more.at(0), which is Scan2.
    emit line->linkActivated(QStringLiteral("1"));
    EXPECT_EQ(f.services->checked, QStringList{more.at(0)});
    QTRY_COMPARE(f.services->opened, QStringList{more.at(0)});

    // Without any the line goes.
    NaloScanConfig::setRecentProjects({f.root("a")});
    f.model()->initPrjData();
    // The page is hidden after the opening, so isVisible() would be false in any case.
    // isVisibleTo() asks for the label's own state.
    EXPECT_FALSE(line->isVisibleTo(f.page.get()));
}

// The imports: the phone's received project and the companion import's
// finished projects go through the main window's document import and show
// in the list at once; the companion page opens after its earlier import
// was taken over (each project once).
TEST(StartPageWidgetTest, ImportsReachTheListThroughTheDocumentImport)
{
    Fixture f;
    f.page->show();
    // Plays the main window's part: after an import it tells the list about the new project, and
    // without that no row would appear.
    f.services->onImport = [&f](const QString& path) { f.model()->slotItemImported(path); };
    auto* count = f.page->findChildren<QLabel*>("projectTitleLabel").at(1);
    auto* phone = f.child<QPushButton>("startPhoneImportBtn");
    auto* companion = f.child<QPushButton>("startQuendaImportBtn");
    ASSERT_TRUE(phone && companion);
    EXPECT_EQ(phone->text(), QStringLiteral("手机导入"));
    EXPECT_EQ(companion->text(), QStringLiteral("QUENDA导入"));

    // The pairing dialog announces the folder it imported into.
    const QString received = Fixture::makeProject(f.projects, QStringLiteral("Phone"), 9000);
    f.services->duringPhoneImport = [&] {
        // The signal names the folder, while the import receives the root file inside it; the page
        // has to find the one from the other.
        emit f.services->sigProjectShared(QFileInfo(received).absolutePath());
    };
    phone->click();
    EXPECT_EQ(f.services->imported, QStringList{received});
    EXPECT_TRUE(f.rowOf(QStringLiteral("Phone")).isValid());
    EXPECT_EQ(count->text(), QStringLiteral("(4)"));
    EXPECT_TRUE(NaloScanConfig::getRecentProjects().contains(received));

    const QString x = Fixture::makeProject(f.projects, QStringLiteral("Bridge"), 9100);
    const QString y = Fixture::makeProject(f.projects, QStringLiteral("Bridge(1)"), 9200);
    // A repeated path and an empty entry are mixed in. Both must be skipped, leaving x and y in
    // their order.
    f.services->companionFiles = QStringList{x, x, QString(), y};
    f.services->importCalls.clear();
    companion->click();
    // The reset has to follow the imports, because it empties the list they are read from. It
    // comes before the page opens, so a new import starts from nothing.
    EXPECT_EQ(f.services->importCalls,
              (QStringList{QStringLiteral("import ") + x, QStringLiteral("import ") + y, "reset", "open"}));
    EXPECT_TRUE(f.rowOf(QStringLiteral("Bridge")).isValid());
    EXPECT_TRUE(f.rowOf(QStringLiteral("Bridge(1)")).isValid());
    // Four rows after the phone import and two more from here.
    EXPECT_EQ(count->text(), QStringLiteral("(6)"));
    shootBothLanguages(f.page.get(), QStringLiteral("startpage_after_companion_import"));
    // Nothing left to take: the next press only opens the page.
    f.services->importCalls.clear();
    companion->click();
    EXPECT_EQ(f.services->importCalls, (QStringList{"reset", "open"}));
}

TEST(StartPageWidgetTest, ChecksDriveTheDeleteBarAndTheHeader)
{
    Fixture f;
    f.page->show();
    auto* bar = f.child<QLabel>("ProjectDeleteBar");
    auto* all = f.child<QCheckBox>("ProjectDelBarCheckbox");
    // The pictures the bar's style names are in the program.
    for (const char* picture : {":/res/icon/button/icon_start_delete.png", ":/res/icon/button/icon_check_normal@2x.png",
                                ":/res/icon/button/icon_check_delete@2x.png",
                                ":/res/icon/button/icon_check_select_red@2x.png"}) {
        EXPECT_FALSE(QPixmap(QString::fromLatin1(picture)).isNull()) << picture;
    }
    f.check("a");
    f.check("c");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(all->text(), "已选2项");
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    // For a page 800 high this is 720, measured from the bottom so that the bar follows a resize.
    EXPECT_EQ(bar->y(), f.page->height() - 48 - 32);

    // From a partial selection the first click checks everything; only a click with all rows
    // checked clears them.
    all->click();
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(all->text(), "已选3项");
    all->click();
    EXPECT_FALSE(bar->isVisible());
    // The rows themselves must be cleared too, not just the bar hidden.
    EXPECT_FALSE(f.rowOf("a").data().toBool());

    // Other tabs hide the bar, home brings it back while rows are checked.
    f.check("b");
    f.child<SwitchButton>("homelearnBtn")->click();
    EXPECT_FALSE(bar->isVisible());
    f.child<SwitchButton>("homeIconBtn")->click();
    EXPECT_TRUE(bar->isVisible());

    // Sorting the table by a column other than the checks clears them.
    f.page->tableView()->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(f.rowOf("b").data().toBool());

    // The bar's delete asks first; every checked project goes.
    nltest::DialogAnswerer answerer;
    f.check("a");
    f.check("b");
    // 2 declines and 1 confirms. After the refusal the checks are still set, so the second press
    // can delete the same rows.
    answerer.queue({2});
    f.child<QPushButton>("PrjDeleteBtn")->click();
    EXPECT_EQ(f.model()->rowCount(), 3);
    answerer.queue({1});
    f.child<QPushButton>("PrjDeleteBtn")->click();
    EXPECT_EQ(f.names(), QStringList{"c"});
    EXPECT_FALSE(bar->isVisible());
    // The recent entries go together with the rows, otherwise the projects would be looked for
    // again at the next start.
    EXPECT_EQ(NaloScanConfig::getRecentProjects(), QStringList{f.root("c")});
    EXPECT_EQ(f.labelText("projectTitleLabel"), "工程");
}

TEST(StartPageWidgetTest, RenameMovesFolderRootFileAndRecentEntryOrNothing)
{
    Fixture f;
    f.page->show();
    const QString oldRoot = f.root("b");

    // Refused names change nothing; only the bad characters and an existing
    // folder are told.
    struct Case
    {
        QString name;
        const char* toast; // nullptr: no message
    };
    const Case refused[] = {
        {QStringLiteral("   "), nullptr},
        {QStringLiteral("b"), nullptr},
        {QStringLiteral(" b2"), "文件名包含特殊字符，请重新输入"},
        {QStringLiteral("b2 "), "文件名包含特殊字符，请重新输入"},
        {QStringLiteral("x/y"), "文件名包含特殊字符，请重新输入"},
        {QStringLiteral("x:y"), "文件名包含特殊字符，请重新输入"},
        {QStringLiteral("x\ny"), "文件名包含特殊字符，请重新输入"},
        {QStringLiteral("a"), "“文件名”已存在，请重新输入"},
    };
    // Refused names are tried on the function itself, which returns false and must leave the root
    // file in place.
    for (const Case& c : refused) {
        QString newPath;
        EXPECT_FALSE(f.page->renameProject(oldRoot, c.name, newPath)) << c.name.toStdString();
        NlToast* toast = NlToast::current();
        if (c.toast != nullptr) {
            ASSERT_NE(toast, nullptr);
            EXPECT_EQ(toast->text(), QString::fromUtf8(c.toast)) << c.name.toStdString();
            // Hidden before the next case, which would otherwise find this toast still on screen.
            toast->hide();
        } else {
            // current() may still return an earlier toast, so a hidden one counts as no message.
            EXPECT_TRUE(toast == nullptr || !toast->isVisible()) << c.name.toStdString();
        }
        EXPECT_TRUE(QFile::exists(oldRoot));
    }

    // A step that fails puts the folder back: a folder in the way of the
    // new root file makes the file rename fail.
    ASSERT_TRUE(QDir().mkpath(f.projects + QStringLiteral("/b/Blocked.nalo")));
    f.page->slotPrjNameChanged(f.rowOf("b"), QStringLiteral("Blocked"));
    EXPECT_TRUE(QFile::exists(oldRoot));
    EXPECT_FALSE(QFileInfo::exists(f.projects + QStringLiteral("/Blocked")));
    EXPECT_EQ(f.rowOf("b").siblingAtColumn(ProjectInfoModel::PathColumn).data().toString(), oldRoot);
    EXPECT_TRUE(NaloScanConfig::getRecentProjects().contains(oldRoot));
    // Removed again, so the obstacle does not travel along with the next rename.
    QDir(f.projects + QStringLiteral("/b/Blocked.nalo")).removeRecursively();

    // A single letter and blanks inside are fine.
    f.page->slotPrjNameChanged(f.rowOf("b"), QStringLiteral("New scan"));
    const QString newRoot = f.root(QStringLiteral("New scan"));
    EXPECT_TRUE(QFile::exists(newRoot));
    EXPECT_FALSE(QFileInfo::exists(f.projects + QStringLiteral("/b")));
    const QModelIndex row = f.rowOf(QStringLiteral("New scan"));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.siblingAtColumn(ProjectInfoModel::PathColumn).data().toString(), newRoot);
    // The name stored inside the project changes as well, not just the names on disk.
    EXPECT_EQ(projectfixture::open(newRoot)->name(), "New scan");
    // The entry b stood second; its new path is put at the front and the old one removed.
    EXPECT_EQ(NaloScanConfig::getRecentProjects().first(), newRoot);
    EXPECT_FALSE(NaloScanConfig::getRecentProjects().contains(oldRoot));
    // The scan inside moved with the folder.
    EXPECT_TRUE(QFileInfo::exists(f.projects + QStringLiteral("/New scan/data")));
    QString path;
    // On success the function returns the new root file through its last argument.
    EXPECT_TRUE(f.page->renameProject(newRoot, QStringLiteral("z"), path));
    EXPECT_EQ(path, f.root("z"));
}

TEST(StartPageWidgetTest, DeleteTrashesOnlyTheProjectsOwnFilesAndKeepsWhatStayed)
{
    Fixture f;
    f.page->show();
    nltest::DialogAnswerer answerer;

    // The project's own folder goes to the trash whole.
    f.page->slotPrjDeleteBtnClicked(f.rowOf("a"));
    EXPECT_EQ(f.trashedNames(), QStringList{"a"});
    EXPECT_EQ(f.names(), (QStringList{"b", "c"}));
    EXPECT_EQ(f.labelText("projectTitleLabel"), "工程");
    EXPECT_TRUE(answerer.seen().empty());

    // A trash that fails keeps the row and the recent entry, and says so.
    f.services->trashFails = true;
    f.page->slotPrjDeleteBtnClicked(f.rowOf("b"));
    // Row, recent entry and files have to stay together: a row removed without its files would
    // leave a project nobody can reach.
    EXPECT_EQ(f.names(), (QStringList{"b", "c"}));
    EXPECT_TRUE(NaloScanConfig::getRecentProjects().contains(f.root("b")));
    EXPECT_TRUE(QFile::exists(f.root("b")));
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains("删除失败"));
    f.services->trashFails = false;

    // A project in a folder it shares with other files, outside the
    // projects folder: only its own files go, after a question.
    const QString shared = f.dir.file(QStringLiteral("Documents"));
    const QString root = Fixture::makeProject(shared, QStringLiteral("d"), 9000);
    // The folder d is named like its project but lies outside the projects folder, so one foreign
    // file is enough to make it shared.
    ASSERT_TRUE(nltest::writeAll(shared + QStringLiteral("/d/notes.txt"), "mine"));
    NaloScanConfig::addRecentProject(root);
    // Makes the visible page read the recent list again, which is how d gets its row.
    emit f.services->sigReturnStartHome(true);
    ASSERT_TRUE(f.rowOf("d").isValid());
    answerer.queue({2});
    f.page->slotPrjDeleteBtnClicked(f.rowOf("d"));
    EXPECT_TRUE(QFile::exists(root));
    EXPECT_TRUE(f.rowOf("d").isValid());
    answerer.queue({1});
    f.page->slotPrjDeleteBtnClicked(f.rowOf("d"));
    EXPECT_FALSE(f.rowOf("d").isValid());
    // The root file and the data folder go one by one. The folder itself stays because the notes
    // are in it.
    EXPECT_FALSE(QFile::exists(root));
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("/d/data")));
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/d/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/d")));
    EXPECT_FALSE(NaloScanConfig::getRecentProjects().contains(root));
}

TEST(StartPageWidgetTest, ExampleDataFailsOnceThenArrivesWithoutLeftovers)
{
    nltest::TempDir temp;
    // Temporary files go into a folder of this test's own, where anything left behind can be found
    // at the end.
    const nltest::ScopedTempFolder tmp(temp.path());
    const QString res = QStringLiteral(NALOSCAN_EXAMPLE_RES_DIR);
    {
        // The inner scope closes the page, the server and the fixture before the temporary folder
        // is examined.
        Fixture f(QSize(1280, 800), false, false);
        NaloScanConfig::setProjectDemoFlag(false);
        // Two archives whose names differ only in case: this one holds the project without its
        // data, and project_example.zip is the data the server delivers.
        ASSERT_EQ(ExampleProjectInstaller::install(res + QStringLiteral("/Project_Example.zip"), f.projects),
                  ExampleProjectInstaller::Result::Installed);
        ExampleArchiveServer server(nltest::readAll(res + QStringLiteral("/project_example.zip")));
        ASSERT_TRUE(server.listen());
        NaloScanConfig::setDemoServerLink(server.base());
        f.services = new FakeServices;
        f.page = std::make_unique<StartPageWidget>(f.services);
        // The download is checked against this sum, so it has to be set before the first click.
        f.page->exampleDownloader()->setChecksumFile(res + QStringLiteral("/project_example.zip.sha256"));
        f.page->show();
        nltest::DialogAnswerer answerer;
        const QModelIndex row = f.rowOf(QStringLiteral("Project_Example"));
        ASSERT_TRUE(row.isValid());
        // Looks the row up again on each call, because the model changes while the download runs.
        const auto info = [&] { return f.rowOf("Project_Example").data(Qt::UserRole).value<nlPrj::ProjectInfo>(); };
        ASSERT_TRUE(info().needsDownload);
        // A double click does not open a project without its data.
        f.page->slotPrjDoubleClicked(row);
        EXPECT_TRUE(f.services->checked.isEmpty());

        // The first transfer is cut: "网络异常", the row back at rest.
        server.setMode(ExampleArchiveServer::Mode::CutMidBody);
        f.page->slotPrjDownloadClicked(row);
        // The progress is above zero as soon as the slot returns, so the card shows the transfer
        // before any data has come in.
        EXPECT_GT(info().downloadProgress, 0.0f);
        ASSERT_TRUE(nltest::waitUntil([&] { return !f.page->exampleDownloader()->isRunning(); }, 10000));
        // The box can open after the downloader has stopped, so it is waited for separately.
        ASSERT_TRUE(nltest::waitUntil([&] { return !answerer.seen().empty(); }));
        EXPECT_TRUE(answerer.seen()[0].texts.contains("网络异常"));
        EXPECT_TRUE(info().needsDownload);
        EXPECT_EQ(info().downloadProgress, 0.0f);

        // The next click fetches it.
        server.setMode(ExampleArchiveServer::Mode::Whole);
        // The failed attempt has left the row ready for another click, with nothing to reset by
        // hand.
        f.page->slotPrjDownloadClicked(f.rowOf("Project_Example"));
        ASSERT_TRUE(nltest::waitUntil([&] { return !info().needsDownload; }, 10000));
        EXPECT_EQ(info().downloadProgress, 0.0f);
        // One request per click: the page did not repeat the broken transfer on its own.
        EXPECT_EQ(server.requests(), 2);
        EXPECT_EQ(answerer.seen().size(), 1u);
        const QString folder = f.projects + QStringLiteral("/Project_Example");
        EXPECT_FALSE(QDir(folder + QStringLiteral("/data")).isEmpty());
        // The working folders start with a dot and are found only with the Hidden filter.
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".example-data-*")},
                                           QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Without a download address the example card installs the data the
// program carries and opens the example.
TEST(StartPageWidgetTest, ExampleWithoutAnAddressOpensFromTheProgramsOwnData)
{
    const QString res = QStringLiteral(NALOSCAN_EXAMPLE_RES_DIR);
    Fixture f(QSize(1280, 800), false, false);
    NaloScanConfig::setProjectDemoFlag(false);
    ASSERT_EQ(ExampleProjectInstaller::install(res + QStringLiteral("/Project_Example.zip"), f.projects),
              ExampleProjectInstaller::Result::Installed);
    NaloScanConfig::setDemoServerLink(QString());
    f.services = new FakeServices;
    f.page = std::make_unique<StartPageWidget>(f.services);
    f.page->exampleDownloader()->setChecksumFile(res + QStringLiteral("/project_example.zip.sha256"));
    // Has to be set before the click, which looks for the data carried by the program when there
    // is no address.
    f.page->exampleDownloader()->setBundledData(res + QStringLiteral("/project_example.zip"));
    f.page->show();
    nltest::DialogAnswerer answerer;
    f.page->slotPrjDownloadClicked(f.rowOf(QStringLiteral("Project_Example")));
    const QString root = f.root(QStringLiteral("Project_Example"));
    // One click is enough: the project opens by itself once its data is in place.
    QTRY_COMPARE(f.services->opened, QStringList{root});
    EXPECT_FALSE(f.rowOf("Project_Example").data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload);
    EXPECT_TRUE(answerer.seen().empty()) << "no failure box";
    EXPECT_FALSE(QDir(f.projects + QStringLiteral("/Project_Example/data")).isEmpty());
}

// ---- texts

TEST(StartPageWidgetTest, TextsInBothLanguages)
{
    Fixture f;
    f.page->show();
    // The slow speed brings up the USB toast, so its text is examined in both languages too.
    f.services->speedByte = 0;
    // The program's own look, as the application applies it.
    const QString sheet = qApp->styleSheet();
    nlInitBaseResources();
    QFile look(QStringLiteral(":/naloscan5/res/skin/black.qss"));
    if (look.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromLatin1(look.readAll()));
    }
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // Does nothing unless the folder for pictures is set, so normal runs write no files.
    const auto shoot = [&](const QString& name) {
        if (!shots.isEmpty()) {
            QCoreApplication::processEvents();
            f.page->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
        }
    };
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // Delivers the posted language events now, so the widgets are translated before their
        // texts are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        // Starts each round disconnected; in the second one the scanner is still connected from
        // the first.
        emit f.services->sigScannerDisconnect("scanner", kEditionSerial, 0, "v1", "a1");
        f.child<SwitchButton>("homeIconBtn")->click();
        shoot(QStringLiteral("startpage_home_disconnected_") + lang);
        f.services->connectScanner(kEditionSerial, 0);
        for (QLabel* l : f.page->findChildren<QLabel*>()) {
            // English texts must be free of Chinese characters. The opposite cannot be asked of
            // every label, since names and numbers look the same in both languages.
            if (english && l->isVisibleTo(f.page.get())) {
                EXPECT_FALSE(nltest::hasHan(l->text())) << l->objectName().toStdString() << " "
                                                        << l->text().toStdString();
            }
        }
        for (const char* name : {"startConnectTip", "startWayText", "homeTextLabel", "contactTextLabel",
                                 "calibrationDateLabel"}) {
            // The comparison works both ways: Chinese characters are required in the first round
            // and forbidden in the second, so an untranslated text fails in one of them.
            EXPECT_EQ(nltest::hasHan(f.labelText(name)), !english) << name;
        }
        EXPECT_EQ(nltest::hasHan(f.page->findChild<QPushButton*>("scannerCaliBtn")->toolTip()), !english);
        for (const char* name : {"startPhoneImportBtn", "startQuendaImportBtn"}) {
            EXPECT_EQ(nltest::hasHan(f.child<QPushButton>(name)->text()), !english) << name;
        }
        EXPECT_EQ(nltest::hasHan(startpage::unscannedNoticeHtml({"Scan1", "Scan2"})), !english);
        // Connecting sends the status text again, so the last entry belongs to the current
        // language.
        EXPECT_EQ(nltest::hasHan(f.services->suffixes.last()), !english);
        shoot(QStringLiteral("startpage_home_connected_") + lang);
        f.child<QPushButton>("ListModeSwitchBtn")->click();
        f.check("b");
        EXPECT_EQ(nltest::hasHan(f.child<QCheckBox>("ProjectDelBarCheckbox")->text()), !english);
        shoot(QStringLiteral("startpage_table_deletebar_") + lang);
        // Checks all rows, then clears them, so the next round starts without the delete bar.
        f.page->slotAllPrjCheckboxClicked();
        f.page->slotAllPrjCheckboxClicked();
        // Back to the grid for the next language.
        f.child<QPushButton>("IconModeSwitchBtn")->click();
        f.child<SwitchButton>("homelearnBtn")->click();
        shoot(QStringLiteral("startpage_learn_") + lang);
        f.child<SwitchButton>("contactIconBtn")->click();
        shoot(QStringLiteral("startpage_contact_") + lang);
    }
    // Language and style sheet belong to the whole application, and the other tests compare
    // Chinese texts.
    nltest::useEnglish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    qApp->setStyleSheet(sheet);
}
