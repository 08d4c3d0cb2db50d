// The main window's device notices: mains power read from a power-supply
// tree, accessory connections, and received projects confined to the
// import folder.
#include "CommonSysMessage.h"
#include "FramesTipWidget.h"
#include "JsonConfig.h"
#include "MainActionIds.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "NlStatusBar.h"
#include "NlDefaultButton.h"
#include "NlToast.h"
#include "NlUsbToast.h"
#include "OperationTipsWidget.h"
#include "PartConnectDialog.h"
#include "PartManagement.h"
#include "UiLanguage.h"

#include <QPushButton>
#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonValue>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace nlaction;

namespace {

bool waitForNotice(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// One supply folder under root with its "type" and, unless empty, "online".
// The window's top-level child of that class.
QWidget* findTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qstrcmp(w->metaObject()->className(), className) == 0) {
            return w;
        }
    }
    return nullptr;
}

void writeSupply(const QString& root, const QString& name, const char* type, const char* online)
{
    QDir(root).mkpath(name);
    const QString folder = QDir(root).filePath(name);
    QFile t(QDir(folder).filePath(QStringLiteral("type")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(type);
    t.write("\n");
    if (online != nullptr) {
        QFile o(QDir(folder).filePath(QStringLiteral("online")));
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(online);
        o.write("\n");
    }
}

class MainWindowNoticesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NlApplication::applyLook(*qApp, QString()); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->resize(1400, 800);
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    QString path(const QString& name) const { return dir.filePath(name); }
    CommonSysMessage* notice() const { return qobject_cast<CommonSysMessage*>(window->sysMessageWidget()); }

    QTemporaryDir dir;
    std::unique_ptr<NlMainWindow> window;
};

} // namespace

// Mains online anywhere means mains; a mains supply offline means battery;
// without a mains supply the state is unknown.
TEST_F(MainWindowNoticesTest, MainsStateFromThePowerSupplyTree)
{
    const struct
    {
        const char* what;
        std::function<void(const QString&)> build;
        int state;
    } cases[] = {
        {"no tree", [](const QString&) {}, -1},
        {"empty tree", [](const QString& r) { QDir().mkpath(r); }, -1},
        {"mains on", [](const QString& r) { writeSupply(r, "AC", "Mains", "1"); }, 1},
        {"battery",
         [](const QString& r) {
             writeSupply(r, "AC", "Mains", "0");
             writeSupply(r, "BAT0", "Battery", nullptr);
         },
         0},
        {"second adapter on",
         [](const QString& r) {
             writeSupply(r, "ADP0", "Mains", "0");
             writeSupply(r, "ADP1", "Mains", "1");
         },
         1},
        {"usb only", [](const QString& r) { writeSupply(r, "usb", "USB", "1"); }, -1},
        {"mains unreadable", [](const QString& r) { writeSupply(r, "AC", "Mains", nullptr); }, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString root = path(QStringLiteral("sys%1").arg(n++));
        c.build(root);
        EXPECT_EQ(NlMainWindow::mainsPowerState(root), c.state) << c.what;
    }
}

// On battery the notice shows once; when mains power returns it hides
// within a poll and the poll stops.
TEST_F(MainWindowNoticesTest, PowerNoticeShowsOnBatteryAndLeavesWithMains)
{
    const QString root = path(QStringLiteral("power"));
    writeSupply(root, "AC", "Mains", "0");
    window->setPowerSupplyRoot(root);
    nlmain::ScanTipTimings timings;
    timings.powerCheckMs = 50;
    window->setScanTipTimings(timings);

    window->checkPowerPlugged();
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(window->powerTipShowing());
    EXPECT_EQ(notice()->contentLabel()->text(),
              QString::fromUtf8("检测到您的电脑未连接电源，为了保障更好的扫描体验，请连接电源后使用"));
    window->checkPowerPlugged();
    EXPECT_TRUE(window->powerTipShowing());

    writeSupply(root, "AC", "Mains", "1");
    EXPECT_TRUE(waitForNotice([this] { return !window->powerTipShowing(); }, 3000));

    // Mains on, or unknown: no notice.
    window->checkPowerPlugged();
    EXPECT_FALSE(window->powerTipShowing());
    window->setPowerSupplyRoot(path(QStringLiteral("missing")));
    window->checkPowerPlugged();
    EXPECT_FALSE(window->powerTipShowing());
}

// An accessory's connection sets its status text, menu check and settings
// action; its disconnection clears them. An unknown accessory changes
// nothing.
TEST_F(MainWindowNoticesTest, AccessoryConnectionsSetTheirStatusAndActions)
{
    NlStatusBar* bar = window->statusBarWidget();
    const struct
    {
        int type;
        NlStatusBar::Label label;
        int menu;
        int settings;
    } cases[] = {
        {0, NlStatusBar::DualAxisTurntable, ACTION_MENU_TABLE, ACTION_TABLE_SET},
        {1, NlStatusBar::Stabilizer, 0, 0},
        {2, NlStatusBar::HumanTurntable, ACTION_MENU_HUMAN_TABLE, ACTION_HUMAN_TABLE_SET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        window->slotPartConnect(QString(), QString(), c.type, true);
        EXPECT_TRUE(window->accessoryConnected(c.type));
        EXPECT_FALSE(bar->label(c.label)->text().isEmpty());
        if (c.menu != 0) {
            EXPECT_TRUE(window->action(c.menu)->isChecked());
            EXPECT_TRUE(window->action(c.settings)->isEnabled());
        }
        window->slotPartDisconnect(QString(), QString(), c.type);
        EXPECT_FALSE(window->accessoryConnected(c.type));
        EXPECT_TRUE(bar->label(c.label)->text().isEmpty());
        if (c.menu != 0) {
            EXPECT_FALSE(window->action(c.menu)->isChecked());
            EXPECT_FALSE(window->action(c.settings)->isEnabled());
        }
    }
    window->slotPartConnect(QString(), QString(), 3, true);
    window->slotPartConnect(QString(), QString(), 0, false);
    EXPECT_FALSE(window->accessoryConnected(0));
}

// The accessory windows: the menu's connect entries and the notices'
// buttons open the connect dialog on the accessory's page, the settings
// entries the turntables' control centres; a turntable's notice of a
// disconnection shows only while its control centre is hidden; the
// automatic-turntable button hides the control centres, shows its dialog and
// marks automatic shots active, which keeps the control centres' entries off
// when a turntable connects.
TEST_F(MainWindowNoticesTest, AccessoryWindowsOpenFromTheMenuAndTheNotices)
{
    // The connect dialog is modal: note its page and close it.
    std::vector<int> pages;
    const auto closeConnectDialog = [&pages] {
        QTimer::singleShot(0, [&pages] {
            if (auto* dialog = qobject_cast<PartConnectDialog*>(QApplication::activeModalWidget())) {
                pages.push_back(dialog->accessoryType());
                dialog->reject();
            }
        });
    };
    const struct
    {
        int action;
        int page;
    } connects[] = {{ACTION_TABLE_CONNECT, 0}, {ACTION_HUMAN_TABLE_CONNECT, 2}};
    for (const auto& c : connects) {
        closeConnectDialog();
        window->action(c.action)->trigger();
        ASSERT_FALSE(pages.empty()) << c.action;
        EXPECT_EQ(pages.back(), c.page);
    }

    // Connected notices' buttons: the control centre; the disconnected one's:
    // the connect dialog on the accessory's page.
    const auto clickNotice = [this] {
        auto* message = qobject_cast<CommonSysMessage*>(window->sysMessageWidget());
        ASSERT_NE(message, nullptr);
        ASSERT_NE(message->actionButton(), nullptr);
        message->actionButton()->click();
    };
    window->slotPartConnect(QString(), QString(), 0, true);
    clickNotice();
    QWidget* tableCentre = findTopLevel("PartSetDialog");
    ASSERT_NE(tableCentre, nullptr);
    EXPECT_TRUE(tableCentre->isVisible());
    // Open: its disconnection shows no notice (the centre hears of it).
    window->sysMessageWidget()->hide();
    window->slotPartDisconnect(QString(), QString(), 0);
    EXPECT_FALSE(window->sysMessageWidget()->isVisible());
    tableCentre->hide();
    window->slotPartDisconnect(QString(), QString(), 0);
    EXPECT_TRUE(window->sysMessageWidget()->isVisible());
    closeConnectDialog();
    clickNotice();
    EXPECT_EQ(pages.back(), 0);
    window->slotPartDisconnect(QString(), QString(), 1);
    closeConnectDialog();
    clickNotice();
    EXPECT_EQ(pages.back(), 1);

    window->slotPartConnect(QString(), QString(), 2, true);
    window->action(ACTION_HUMAN_TABLE_SET)->trigger();
    QWidget* humanCentre = findTopLevel("PartSetDialogForHumantable");
    ASSERT_NE(humanCentre, nullptr);
    EXPECT_TRUE(humanCentre->isVisible());

    window->slotPartSetAutoClicked();
    EXPECT_FALSE(humanCentre->isVisible());
    EXPECT_FALSE(window->action(ACTION_HUMAN_TABLE_SET)->isEnabled());
    QWidget* autoDialog = findTopLevel("PartSetAutoDialog");
    ASSERT_NE(autoDialog, nullptr);
    EXPECT_TRUE(autoDialog->isVisible());
    EXPECT_TRUE(PartManagement::instance()->isAutoShotActive());
    window->slotPartConnect(QString(), QString(), 0, true);
    EXPECT_FALSE(window->action(ACTION_TABLE_SET)->isEnabled());

    window->slotExitAutoShot();
    EXPECT_FALSE(autoDialog->isVisible());
    EXPECT_FALSE(PartManagement::instance()->isAutoShotActive());
    EXPECT_TRUE(window->action(ACTION_TABLE_SET)->isEnabled());
    EXPECT_TRUE(window->action(ACTION_HUMAN_TABLE_SET)->isEnabled());
}

// The stabiliser's menu entry opens the connect dialog on its page. A
// connection reported while that modal dialog is open is announced once it
// closes, so that the notice's button can be pressed; a disconnection the
// user asked for in the dialog is told plainly, a dropped link asks for a
// new connection.
TEST_F(MainWindowNoticesTest, AccessoryNoticesWaitForTheConnectDialogAndTellAskedDisconnects)
{
    const QString address = QStringLiteral("C0:4E:30:00:00:02");
    int page = -1;
    bool shownWhileOpen = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PartConnectDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        page = dialog->accessoryType();
        window->slotPartConnect(QString(), address, 1, true);
        shownWhileOpen = notice() != nullptr && notice()->isVisible();
        dialog->reject();
    });
    window->action(ACTION_STABILIZER_CONNECT)->trigger();
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(shownWhileOpen);
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->contentLabel()->text(), "手持稳定器已连接，可以查看教程学习使用技巧");
    EXPECT_FALSE(notice()->actionButton()->isHidden());

    auto* dialog = window->findChild<PartConnectDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->slotToDisConnectDev(QStringLiteral("NALO_STABILIZER"), address, PartManagement::kStabiliser);
    window->slotPartDisconnect(QString(), address, 1);
    EXPECT_EQ(notice()->contentLabel()->text(), "手持稳定器已断开连接");
    EXPECT_TRUE(notice()->actionButton()->isHidden());
    window->slotPartConnect(QString(), address, 1, true);
    window->slotPartDisconnect(QString(), address, 1);
    EXPECT_EQ(notice()->contentLabel()->text(), "手持稳定器已断开连接，请重新尝试连接");
    EXPECT_FALSE(notice()->actionButton()->isHidden());
}

// A cancelled or ended scan and a finished turntable run bring the automatic
// turntable's tilt back to 0 and move that axis.
TEST_F(MainWindowNoticesTest, ScanEndsResetTheTurntablesTilt)
{
    PartManagement* parts = PartManagement::instance();
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, true);
    std::vector<float> moves;
    const QMetaObject::Connection watch =
        QObject::connect(parts, &PartManagement::sigMoveAxis, [&moves](int type, int axis, float value) {
            if (type == PartManagement::kDualAxisTurntable && axis == 1) {
                moves.push_back(value);
            }
        });
    const std::function<void()> ends[] = {
        [this] { window->action(ACTION_SCAN_CANCEL)->trigger(); },
        [this] { window->action(ACTION_SCAN_END)->trigger(); },
        [this] { window->slotTurntableFinished(); },
    };
    for (std::size_t i = 0; i < std::size(ends); ++i) {
        SCOPED_TRACE(i);
        parts->setYValue(PartManagement::kDualAxisTurntable, 30.0f);
        moves.clear();
        ends[i]();
        EXPECT_EQ(parts->yValue(), 0.0f);
        EXPECT_EQ(moves, std::vector<float>{0.0f});
    }
    QObject::disconnect(watch);
    parts->setAccessoryConnected(PartManagement::kDualAxisTurntable, false);
}

// A received project is opened only from inside the import folder: a path
// elsewhere, one climbing out with "..", and a link inside that points out
// are refused before anything reads them.
TEST_F(MainWindowNoticesTest, ReceivedProjectOutsideTheImportFolderIsRefused)
{
    const QString folder = path(QStringLiteral("import"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QDir().mkpath(folder);
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, QDir(folder).filePath(QStringLiteral("link"))));
    window->setImportFolder(folder);
    const QString refusal = QString::fromUtf8("收到的工程不在导入文件夹中，未打开");

    const struct
    {
        QString received;
        bool refused;
    } cases[] = {
        {QDir(elsewhere).filePath(QStringLiteral("p/p.nalo")), true},
        {QDir(folder).filePath(QStringLiteral("../elsewhere/p/p.nalo")), true},
        {QDir(folder).filePath(QStringLiteral("link/p/p.nalo")), true},
        {QStringLiteral("/etc/passwd"), true},
        {QDir(folder).filePath(QStringLiteral("p/p.nalo")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received.toStdString());
        NlToast::instance()->setText(QString());
        NlMainWindow::SharedImportResult result;
        result.projectReceived = true;
        result.projectPath = c.received;
        EXPECT_FALSE(window->importReceivedProject(result));
        EXPECT_EQ(NlToast::instance()->text() == refusal, c.refused);
    }
}

// The status bar's accessory texts and trailing note through the window; the
// note names the processor the settings chose when the window was made.
TEST_F(MainWindowNoticesTest, StatusBarTextsAndTheAccelerationNote)
{
    NlStatusBar* bar = window->statusBarWidget();
    using Setter = void (NlMainWindow::*)(const QString&);
    const struct
    {
        Setter set;
        NlStatusBar::Label label;
    } cases[] = {{&NlMainWindow::setTableStatus, NlStatusBar::DualAxisTurntable},
                 {&NlMainWindow::setHumanTableStatus, NlStatusBar::HumanTurntable},
                 {&NlMainWindow::setStabilizerStatus, NlStatusBar::Stabilizer},
                 {&NlMainWindow::setStatusSuffixText, NlStatusBar::Suffix}};
    for (const auto& c : cases) {
        ((*window).*c.set)(QStringLiteral("x"));
        EXPECT_EQ(bar->label(c.label)->text(), QStringLiteral("| x")) << c.label;
        ((*window).*c.set)(QString());
        EXPECT_EQ(bar->label(c.label)->text(), QString()) << c.label;
    }

    const int stored = NaloScanConfig::getLineCalculateMode1(0);
    for (const int mode : {1, 0}) {
        NaloScanConfig::setLineCalculateMode1(mode);
        window.reset();
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        EXPECT_EQ(window->statusBarWidget()->label(NlStatusBar::Suffix)->text(),
                  mode == 0 ? QStringLiteral("| CPU加速") : QStringLiteral("| GPU加速"));
    }
    NaloScanConfig::setLineCalculateMode1(stored);
}

// The frame counter shows the frame rate while the configuration's frame-log
// switch is on, and the bare count while it is off.
TEST_F(MainWindowNoticesTest, FrameCounterShowsTheRateWithFrameLogging)
{
    FramesTipWidget* tip = window->framesTip();
    ASSERT_NE(tip, nullptr);
    auto* count = tip->findChild<QLabel*>(QStringLiteral("framesDispLabel"));
    ASSERT_NE(count, nullptr);
    const struct
    {
        QJsonValue frameLog;
        const char* shown;
    } cases[] = {{QJsonValue(true), "5(0fps)"}, {QJsonValue(false), "5"}, {QJsonValue(), "5"}};
    for (const auto& c : cases) {
        NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("frameLogSwitch"), c.frameLog);
        window->setFramesTipCount(5);
        EXPECT_EQ(count->text(), QString::fromLatin1(c.shown));
        window->setFramesTipCount(0);
    }
}

namespace {

QRect inWindow(const NlMainWindow& window, const QWidget* widget)
{
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

} // namespace

// At the window's smallest size the notices rest apart and whole inside the
// window: the USB notice, the status tip and a toast over the view stack
// clear of each other and of the frame-rate notice in the corner, whose
// button lies inside it; the scan hint rests clear of the key tips and the
// view's panels.
TEST_F(MainWindowNoticesTest, NoticesAtTheSmallestWindowKeepApart)
{
    window->resize(1370, 760);
    QCoreApplication::processEvents();
    const QRect whole(QPoint(0, 0), window->size());

    window->setFramesTipVisible(true);
    window->setUsbToastVisible(true);
    window->showLowPerformanceTip(false);
    window->showProcessStatusTip(QStringLiteral("深度相机：曝光过度"), 3000);
    window->showStatusTip(QStringLiteral("保存成功"), 2000);
    auto* usb = window->findChild<NlUsbToast*>();
    ASSERT_NE(usb, nullptr);
    ASSERT_NE(notice(), nullptr);
    ASSERT_NE(NlToast::current(), nullptr);
    ASSERT_EQ(NlToast::current()->text(), QStringLiteral("保存成功"));
    // The corner notice slides in; where it rests counts.
    const QRect corner(window->width() - notice()->width(), window->height() - notice()->height(), notice()->width(),
                       notice()->height());
    EXPECT_TRUE(QRect(QPoint(0, 0), notice()->size()).contains(notice()->actionButton()->geometry()));

    const std::pair<const char*, QRect> shown[] = {
        {"USB notice", inWindow(*window, usb)},
        {"status tip", inWindow(*window, window->processStatusTipLabel())},
        {"toast", inWindow(*window, NlToast::current())},
        {"frame counter", inWindow(*window, window->framesTip())},
        {"frame-rate notice", corner},
    };
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        EXPECT_TRUE(whole.contains(shown[i].second)) << shown[i].first;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second)) << shown[i].first << " over " << shown[j].first;
        }
    }

    // Shown after the toast, the USB notice moves it clear again.
    window->setUsbToastVisible(false);
    window->showStatusTip(QStringLiteral("保存成功"), 2000);
    window->setUsbToastVisible(true);
    EXPECT_FALSE(inWindow(*window, usb).intersects(inWindow(*window, NlToast::current())));

    // The preview shows the hint first and the key tips after it.
    window->slotPreviewStart();
    window->setOperationTipsVisible(true);
    QLabel* hint = window->clickScanTip();
    ASSERT_TRUE(hint->isVisible());
    ASSERT_FALSE(window->findChild<OperationTipsWidget*>()->childrenRect().isEmpty());
    for (QWidget* overlay : {window->modelColorWidget(), window->renderWidget(),
                             static_cast<QWidget*>(window->findChild<OperationTipsWidget*>())}) {
        if (overlay != nullptr && overlay->isVisible()) {
            const QRect content = overlay->findChildren<QWidget*>().isEmpty() ? overlay->rect() : overlay->childrenRect();
            EXPECT_FALSE(inWindow(*window, hint).intersects(QRect(overlay->mapTo(window.get(), content.topLeft()),
                                                                  content.size())))
                << overlay->metaObject()->className();
        }
    }
    EXPECT_TRUE(whole.contains(inWindow(*window, hint)));
}

// A connected accessory's status text follows a change of language.
TEST_F(MainWindowNoticesTest, AccessoryStatusTextsFollowTheLanguage)
{
    NlStatusBar* bar = window->statusBarWidget();
    const struct
    {
        int type;
        NlStatusBar::Label label;
        const char* chinese;
        const char* english;
    } cases[] = {
        {0, NlStatusBar::DualAxisTurntable, "| 双轴转台已连接", "| Dual-axis turntable connected"},
        {1, NlStatusBar::Stabilizer, "| 手持稳定器已连接", "| Hand-held stabiliser connected"},
        {2, NlStatusBar::HumanTurntable, "| 大转台已连接", "| Large turntable connected"},
    };
    for (const auto& c : cases) {
        window->slotPartConnect(QString(), QString(), c.type, true);
    }
    window->slotPartDisconnect(QString(), QString(), 1);
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    for (const auto& c : cases) {
        EXPECT_EQ(bar->label(c.label)->text(), c.type == 1 ? QString() : QString::fromUtf8(c.english)) << c.type;
    }
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    for (const auto& c : cases) {
        EXPECT_EQ(bar->label(c.label)->text(), c.type == 1 ? QString() : QString::fromUtf8(c.chinese)) << c.type;
        window->slotPartDisconnect(QString(), QString(), c.type);
    }
}
