// The scan panel's device status and periodic checks, with the intervals
// shortened and the scanner answered by a probe.
#include "CameraManager.h"
#include "CommonDialog.h"
#include "KxSim.h"
#include "MainActionIds.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "ScanPanel.h"
#include "ScanPanelDeviceRules.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace device_test {

// The main window's scan actions and the ones the connected look touches.
struct DeviceActions
{
    QObject owner;
    QMap<int, QAction*> map;

    DeviceActions()
    {
        for (int id : {115, 116, 201, 721, 800, 801, 802, 803, 804, 805}) {
            auto* a = new QAction(&owner);
            a->setCheckable(id >= 800 && id <= 804);
            map.insert(id, a);
        }
    }
    ScanPanel::ActionLookup lookup()
    {
        return [this](int id) { return map.value(id); };
    }
};

// A scanner as the panel's checks see it.
struct FakeScanner
{
    int frames = 0;
    bool speedRead = true;
    unsigned char speedByte = 1;
    int restarts = 0;
    bool receiving = true;
    int temperatureReads = 0;
    bool reportsTemperature = true;
    // The probe's clock: each reading moves it on by clockStepMs (the
    // frame-rate timer's interval unless a test sets the time itself).
    qint64 clockMs = 0;
    qint64 clockStepMs = 40;

    ScanPanel::DeviceProbe probe()
    {
        ScanPanel::DeviceProbe p;
        p.receivedFrames = [this] { return frames; };
        p.receiving = [this] { return receiving; };
        p.usbSpeed = [this](unsigned char& b) {
            b = speedByte;
            return speedRead;
        };
        p.temperature = [this](int& c) {
            ++temperatureReads;
            c = 41;
            return reportsTemperature;
        };
        p.restartScanner = [this] { ++restarts; };
        p.clockMs = [this] { return clockMs += clockStepMs; };
        return p;
    }
};

// What the panel shows through the main window.
struct StatusRecord
{
    QString link;
    int state = -1;
    std::vector<bool> toasts;

    ScanPanel::DeviceStatusHost host()
    {
        ScanPanel::DeviceStatusHost h;
        h.showScanner = [this](int s, int, const QString& l) {
            state = s;
            link = l;
        };
        h.showUsbToast = [this](bool show) { toasts.push_back(show); };
        return h;
    }
};

// Confirms every modal common dialog that opens, keeping its name.
struct DialogAnswerer
{
    QStringList seen;
    QTimer timer;

    DialogAnswerer()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<CommonDialog*>(QApplication::activeModalWidget())) {
                seen << d->objectName();
                d->clickResult = 1;
                d->accept();
            }
        });
        timer.start();
    }
};

// Short intervals for one test; the defaults come back afterwards.
struct ShortTimings
{
    ShortTimings()
    {
        scandevice::Timings t;
        t.devicePictureMs = 10;
        t.temperatureMs = 20;
        t.frameRateMs = 40;
        t.cameraCheckMs = 30;
        t.grayFactorMs = 10;
        t.diskSpaceMs = 20;
        scandevice::Timings::set(t);
    }
    ~ShortTimings()
    {
        scandevice::Timings::set(scandevice::Timings());
        scandevice::setFreeSpaceProbe({});
    }
};

struct PanelFixture
{
    ShortTimings timings;
    DeviceActions actions;
    FakeScanner scanner;
    StatusRecord status;
    int scanState = 0;
    ScanPanel panel{nullptr, {}, actions.lookup()};

    PanelFixture()
    {
        ScanPanel::ScanDriver d;
        d.state = [this] { return scanState; };
        d.switchState = [](int) { return false; };
        panel.setScanDriver(d);
        panel.setDeviceProbe(scanner.probe());
        panel.setDeviceStatusHost(status.host());
    }
};

} // namespace device_test

using device_test::PanelFixture;

TEST(ScanDeviceRulesTest, FrameRateCountsOnlyTheFramesReceived)
{
    const struct
    {
        int count, last, intervalMs;
        const char* text;
    } cases[] = {
        {30, 5, 5000, "5.0"},  // 25 frames in 5 s, nothing added
        {62, 0, 5000, "12.4"},
        {5, 5, 5000, "--"},    // no new frame
        {3, 9, 5000, "--"},    // the count was reset
        {10, 0, 0, "--"},
        {3, 0, 40, "75.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scandevice::frameRateText(scandevice::frameRate(c.count, c.last, c.intervalMs)),
                  QLatin1String(c.text))
            << c.count << " " << c.last << " " << c.intervalMs;
    }
}

TEST(ScanDeviceRulesTest, LowPerformanceTipIsDecidedOnceForLinePatterns)
{
    using scandevice::LowPerfTip;
    const struct
    {
        bool shown;
        int pattern, environment;
        double rate;
        LowPerfTip tip;
    } cases[] = {
        {false, 1, 0, 7.9, LowPerfTip::LowRate},   {false, 3, 0, 10.0, LowPerfTip::None},
        {false, 1, 0, 8.0, LowPerfTip::None},      {false, 2, 0, 0.2, LowPerfTip::LowRate},
        {false, 2, 4, 30.0, LowPerfTip::Environment}, {false, 1, 4, 3.0, LowPerfTip::Environment},
        {true, 1, 4, 3.0, LowPerfTip::Undecided},  {false, 0, 0, 3.0, LowPerfTip::Undecided},
        {false, 4, 4, 3.0, LowPerfTip::Undecided}, {false, 1, 0, -1.0, LowPerfTip::Undecided},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scandevice::lowPerformanceTip(c.shown, c.pattern, c.environment, c.rate), c.tip)
            << c.shown << " " << c.pattern << " " << c.environment << " " << c.rate;
    }
}

// A healthy stream gets no tip: the default scanner's 10 frames a second, as
// the tick reads them when it comes late or a frame short of the interval.
TEST(ScanDeviceRulesTest, NoLowRateTipAtTheNominalRate)
{
    const struct
    {
        int frames, elapsedMs;
    } readings[] = {{50, 5000}, {49, 5000}, {50, 5090}, {48, 5040}, {40, 5000}};
    for (const auto& r : readings) {
        const double rate = scandevice::frameRate(r.frames, 0, r.elapsedMs);
        EXPECT_EQ(scandevice::lowPerformanceTip(false, 1, 0, rate), scandevice::LowPerfTip::None)
            << r.frames << " frames in " << r.elapsedMs << " ms";
    }
    EXPECT_EQ(scandevice::lowPerformanceTip(false, 1, 0, scandevice::frameRate(39, 0, 5000)),
              scandevice::LowPerfTip::LowRate);
}

TEST(ScanDeviceRulesTest, ConnectionLinkToastAndStyle)
{
    const struct
    {
        int mode;
        bool read;
        unsigned char byte;
        const char* link;
        bool toast;
        const char* style;
    } cases[] = {
        {0, true, 0, "USB2.0", true, "USB"}, {0, true, 1, "USB3.0", false, "USB"},
        {0, true, 7, "USB3.0", false, "USB"}, {0, false, 0, "USB", false, "USB"},
        {1, true, 0, "Wi-Fi", false, "Wi-Fi"},
    };
    for (const auto& c : cases) {
        const QString link = scandevice::connectionText(c.mode, c.read, c.byte);
        EXPECT_EQ(link, QLatin1String(c.link)) << c.mode << c.read << int(c.byte);
        EXPECT_EQ(scandevice::showsUsb2Toast(link), c.toast) << c.link;
        EXPECT_EQ(scandevice::connectModeProperty(link), QLatin1String(c.style)) << c.link;
    }
}

TEST(ScanDeviceRulesTest, FreeSpaceIsAskedOfTheNearestExistingFolder)
{
    device_test::ShortTimings restoreProbe;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList asked;
    scandevice::setFreeSpaceProbe([&asked](const QString& folder) {
        asked << folder;
        return qint64(5);
    });
    const QString root = QDir(dir.path()).absolutePath();
    const struct
    {
        QString path;
        QString folder; // empty: the probe is not asked
        qint64 bytes;
    } cases[] = {
        {root, root, 5},
        {root + "/Projects/new/deeper", root, 5},
        {root + "/../" + QDir(root).dirName() + "/missing", root, 5},
        {QString(), QString(), -1},
    };
    for (const auto& c : cases) {
        asked.clear();
        EXPECT_EQ(scandevice::freeDiskBytes(c.path), c.bytes) << c.path.toStdString();
        EXPECT_EQ(asked, c.folder.isEmpty() ? QStringList() : QStringList{c.folder}) << c.path.toStdString();
    }
    scandevice::setFreeSpaceProbe({});
    EXPECT_GT(scandevice::freeDiskBytes(root + "/missing"), 0);

    const struct
    {
        qint64 bytes;
        bool ends;
    } limits[] = {{-1, false}, {0, true}, {1073741823, true}, {1073741824, false}, {5LL << 30, false}};
    for (const auto& l : limits) {
        EXPECT_EQ(scandevice::endsScanForDiskSpace(l.bytes), l.ends) << l.bytes;
    }
}

// The frame-rate text follows the frames received per tick, "--" when none
// came; the tip of a failed environment check comes once per connection.
TEST(ScanDeviceTest, FrameRateTextAndDashes)
{
    NaloScanConfig::setEnvironmentCheckResult(4);
    PanelFixture f;
    QSignalSpy tips(&f.panel, &ScanPanel::sigLowFerforTips);
    f.panel.onDeviceReady();
    f.scanner.frames = 1; // the camera check sees frames
    f.panel.slotStartStream(ScanningStream);
    f.scanner.frames = 3; // two frames in 40 ms
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panel.fpsTextForTest() == QLatin1String("50.0"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panel.fpsTextForTest() == QLatin1String("--"); }, 2000));

    f.scanner.frames = 5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panel.fpsTextForTest() == QLatin1String("50.0"); }, 2000));
    ASSERT_EQ(tips.count(), 1);
    EXPECT_TRUE(tips.at(0).at(0).toBool());

    f.panel.slotStopStream();
    EXPECT_EQ(f.panel.fpsTextForTest(), QStringLiteral("--"));
    f.scanner.frames = 9;
    QTest::qWait(120);
    EXPECT_EQ(f.panel.fpsTextForTest(), QStringLiteral("--"));
    EXPECT_EQ(tips.count(), 1);
    NaloScanConfig::setEnvironmentCheckResult(0);
}

// The rate divides by the time that passed between two readings: a tick that
// comes late behind a busy GUI thread (a long paint while scanning) counts
// the frames of that longer time, not of the timer's interval.
TEST(ScanDeviceTest, FrameRateDividesByTheTimeThatPassed)
{
    PanelFixture f;
    f.panel.onDeviceReady();
    f.scanner.clockStepMs = 0;
    f.scanner.frames = 1;
    f.panel.slotStartStream(ScanningStream);
    const struct
    {
        int newFrames;
        qint64 elapsedMs;
        const char* text;
    } ticks[] = {
        {10, 1000, "10.0"}, // on time, a 10 frames/s stream
        {23, 2300, "10.0"}, // 1.3 s late
        {11, 1060, "10.4"}, // a little late
        {0, 1000, "--"},
        {4, 40, "100.0"},
    };
    for (const auto& t : ticks) {
        f.scanner.frames += t.newFrames;
        f.scanner.clockMs += t.elapsedMs;
        f.panel.slotFpsTimeout();
        EXPECT_EQ(f.panel.fpsTextForTest().toStdString(), t.text) << t.newFrames << " in " << t.elapsedMs << " ms";
    }
    f.panel.slotStopStream();
}

// A connected scanner that delivers no frame after a stream start brings
// the camera-error dialog; confirming it restarts the scanner. A stream
// paused meanwhile (its count back at 0) is no fault.
TEST(ScanDeviceTest, NoFramesBringTheCameraErrorDialog)
{
    const struct
    {
        bool connected;
        int frames;
        bool receiving;
        bool dialog;
    } cases[] = {{true, 0, true, true}, {true, 4, true, false}, {false, 0, true, false}, {true, 0, false, false}};
    for (const auto& c : cases) {
        PanelFixture f;
        device_test::DialogAnswerer answerer;
        if (c.connected) {
            f.panel.onDeviceReady();
        } else {
            f.panel.setDisconnectedLook();
        }
        f.scanner.frames = c.frames;
        f.scanner.receiving = c.receiving;
        f.panel.slotStartStream(ScanningStream);
        QTest::qWait(150);
        f.panel.slotStopStream();
        EXPECT_EQ(answerer.seen, c.dialog ? QStringList{"cameraErrorDialog"} : QStringList())
            << c.connected << " " << c.frames;
        EXPECT_EQ(f.scanner.restarts, c.dialog ? 1 : 0) << c.connected << " " << c.frames;
    }
}

// A panel that leaves the scan mode before the camera check is due (the
// window closed during the preview) asks nothing: the check goes with it.
TEST(ScanDeviceTest, LeavingTheScanModeEndsTheCameraCheck)
{
    PanelFixture f;
    device_test::DialogAnswerer answerer;
    f.panel.onDeviceReady();
    f.scanner.frames = 0;
    f.panel.slotStartStream(ScanningStream);
    f.panel.exit();
    QTest::qWait(150);
    EXPECT_TRUE(answerer.seen.isEmpty()) << answerer.seen.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(f.scanner.restarts, 0);
}

// Below 1 GiB free while scanning, one warning, then action 802 ends the
// scan (its data kept by the end road); with room the scan goes on.
TEST(ScanDeviceTest, LowDiskSpaceEndsTheScan)
{
    const struct
    {
        qint64 freeBytes;
        int ends;
    } cases[] = {{512LL << 20, 1}, {(1LL << 30) - 1, 1}, {2LL << 30, 0}};
    for (const auto& c : cases) {
        PanelFixture f;
        device_test::DialogAnswerer answerer;
        QStringList asked;
        scandevice::setFreeSpaceProbe([&](const QString& folder) {
            asked << folder;
            return c.freeBytes;
        });
        f.scanState = 2;
        f.actions.map[802]->setEnabled(true);
        QSignalSpy ends(f.actions.map[802], &QAction::triggered);
        f.panel.startDiskSpaceCheck();
        f.panel.startDiskSpaceCheck(); // one timer only
        QTest::qWait(200);
        f.panel.stopDiskSpaceCheck();
        EXPECT_EQ(ends.count(), c.ends) << c.freeBytes;
        EXPECT_EQ(answerer.seen.size(), c.ends) << c.freeBytes;
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), scandevice::nearestExistingFolder(ScanPanel::diskCheckFolder()));
    }
}

// The link read on connection shows in the status bar; a USB 2.0 link
// shows the notice, which a disconnection hides. The temperature is read at
// once and then at every interval until the scanner goes.
TEST(ScanDeviceTest, UsbLinkAndTheUsb2Notice)
{
    const struct
    {
        ConnectMode mode;
        bool read;
        unsigned char byte;
        const char* link;
        bool toast;
    } cases[] = {
        {ConnectModeUsb, true, 0, "USB2.0", true},
        {ConnectModeUsb, true, 1, "USB3.0", false},
        {ConnectModeUsb, false, 0, "USB", false},
        {ConnectModeNetwork, true, 0, "Wi-Fi", false},
    };
    for (const auto& c : cases) {
        PanelFixture f;
        f.scanner.speedRead = c.read;
        f.scanner.speedByte = c.byte;
        const QString serial = QStringLiteral("SIM20240100010L11");
        f.panel.slotScannerConnect(QStringLiteral("scanner"), serial, c.mode, QString(), QString());
        EXPECT_EQ(f.panel.connectionTextForTest(), QLatin1String(c.link));
        EXPECT_EQ(f.status.link, QLatin1String(c.link));
        EXPECT_EQ(f.status.state, 2);
        EXPECT_EQ(f.panel.connectStateForTest(), scandevice::kConnected);
        ASSERT_FALSE(f.status.toasts.empty());
        EXPECT_EQ(f.status.toasts.back(), c.toast) << c.link;
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.scanner.temperatureReads >= 3; }, 2000));

        f.panel.slotScannerDisconnect(QStringLiteral("scanner"), serial, c.mode, QString(), QString());
        EXPECT_FALSE(f.status.toasts.back()) << c.link;
        EXPECT_EQ(f.status.state, 0);
        EXPECT_EQ(f.panel.connectStateForTest(), scandevice::kDisconnected);
        const int reads = f.scanner.temperatureReads;
        QTest::qWait(80);
        EXPECT_EQ(f.scanner.temperatureReads, reads);
    }
}

// A scanner without a device picture keeps the picture timer running after
// it connected. Once it went (unplugged or offline) the timer's next ticks
// must not bring the connected look back.
TEST(ScanDeviceTest, ConnectedLookStaysGoneAfterTheScannerWent)
{
    const QString serial = QStringLiteral("SIM20240100010L11");
    ASSERT_FALSE(QFileInfo::exists(NaloScanGlobal::devicePictureFromSerial(serial)));
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "disconnected");
        PanelFixture f;
        f.panel.slotScannerConnect(QStringLiteral("scanner"), serial, ConnectModeUsb, QString(), QString());
        ASSERT_EQ(f.panel.connectStateForTest(), scandevice::kConnected);
        ASSERT_TRUE(f.actions.map[115]->isEnabled());
        QTest::qWait(30); // the picture timer ticks while connected
        ASSERT_EQ(f.panel.connectStateForTest(), scandevice::kConnected);

        if (offline) {
            f.panel.slotScannerOffline(QStringLiteral("scanner"), serial, ConnectModeUsb, QString(), QString());
        } else {
            f.panel.slotScannerDisconnect(QStringLiteral("scanner"), serial, ConnectModeUsb, QString(), QString());
        }
        QTest::qWait(80);
        EXPECT_EQ(f.panel.connectStateForTest(), scandevice::kDisconnected);
        EXPECT_FALSE(f.actions.map[115]->isEnabled());
        EXPECT_FALSE(f.actions.map[116]->isEnabled());
        auto* tip = f.panel.findChild<QLabel*>(QStringLiteral("scanpConnectTip"));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->text(), QStringLiteral("未连接..."));
    }
}

// The temperature row shows what the scanner reports, and "--" for a
// scanner that reports none; the program's default scanner is one of those
// (read as the panel reads it).
TEST(ScanDeviceTest, TemperatureRowShowsOnlyWhatTheScannerReports)
{
    for (const bool reports : {true, false}) {
        SCOPED_TRACE(reports ? "reports a temperature" : "reports none");
        PanelFixture f;
        f.scanner.reportsTemperature = reports;
        f.panel.slotScannerConnect(QStringLiteral("scanner"), QStringLiteral("SIM20240100010L11"), ConnectModeUsb,
                                   QString(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.scanner.temperatureReads >= 2; }, 2000));
        QStringList texts;
        for (QLabel* l : f.panel.findChildren<QLabel*>(QStringLiteral("devTemp"))) {
            EXPECT_TRUE(l->isVisibleTo(&f.panel)) << "the temperature row is hidden";
            texts << l->text();
        }
        EXPECT_TRUE(texts.contains(reports ? QStringLiteral("41℃") : QStringLiteral("--"))) << texts.join(' ').toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("0℃")));
    }

    QTemporaryDir empty;
    kx::sim::reset((QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString());
    {
        CameraManager camera;
        ASSERT_TRUE(nltest::waitUntil([&] { return !camera.getConnectedSerial(0).empty(); }, 15000));
        nl::PropertyValue value;
        EXPECT_NE(camera.getProperty(2, 11, value, 0), 0)
            << "the default scanner reports a temperature of " << value.int32Value() << "℃";
    }
    kx::sim::reset(empty.path().toStdString());
}

// The program's default scanner sits on a USB 3.0 port, so its link brings
// no slow-port notice; the same scanner described on a USB 2.0 port does.
// The link is read from the scanner as the panel reads it on connection.
TEST(ScanDeviceTest, DefaultScannerIsOnUsb3AndAUsb2DescriptionStillToasts)
{
    const QDir devices(QCoreApplication::applicationDirPath() + QStringLiteral("/devices"));
    QFile file(devices.filePath(QStringLiteral("tovani.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString description = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(description.contains(QStringLiteral("\"usb\": \"3.0\"")));
    QTemporaryDir empty;
    for (const bool usb2 : {false, true}) {
        SCOPED_TRACE(usb2 ? "USB 2.0" : "default");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QString text = description;
        if (usb2) {
            text.replace(QStringLiteral("\"usb\": \"3.0\""), QStringLiteral("\"usb\": \"2.0\""));
        }
        QFile copy(QDir(folder.path()).filePath(QStringLiteral("tovani.json")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text.toUtf8());
        copy.close();
        QDir(folder.path()).mkdir(QStringLiteral("files"));
        QFile::copy(devices.filePath(QStringLiteral("files/brightnessGainMap.json")),
                    QDir(folder.path()).filePath(QStringLiteral("files/brightnessGainMap.json")));
        kx::sim::reset(folder.path().toStdString());
        {
            CameraManager camera;
            ASSERT_TRUE(nltest::waitUntil([&] { return !camera.getConnectedSerial(0).empty(); }, 15000));
            nl::PropertyValue value;
            ASSERT_EQ(camera.getProperty(2, 39, value, 0), 0);
            const QString link = scandevice::connectionText(0, true, value.bytes[0]);
            EXPECT_EQ(link, usb2 ? QStringLiteral("USB2.0") : QStringLiteral("USB3.0"));
            EXPECT_EQ(scandevice::showsUsb2Toast(link), usb2);
        }
        kx::sim::reset(empty.path().toStdString());
    }
}

// The frame counter follows the scan's count while a scan is under way,
// paused or scanning: an automatic turntable scan whose sequence has ended
// (the start action unchecked, the scan still running) keeps showing the
// frames its shots added, as a hand-held scan does. Only without a scan does
// it read 0.
TEST(ScanDeviceTest, FrameCounterKeepsTheCountOnceTheTurntableSequenceEnded)
{
    PanelFixture f;
    QSignalSpy shown(&f.panel, &ScanPanel::sigSetScanTipFrames);
    const auto lastShown = [&shown] { return shown.isEmpty() ? -1 : shown.last().at(0).toInt(); };
    QAction* start = f.actions.map.value(nlaction::ACTION_SCAN_START);
    start->setChecked(true);

    f.scanState = 2;
    f.panel.slotSetScanTipFrames(3, true);
    EXPECT_EQ(lastShown(), 3);
    // The turntable reports the sequence's end.
    f.panel.slotAutoTurnFinished();
    EXPECT_FALSE(start->isChecked());
    f.panel.slotSetScanTipFrames(14, true);
    EXPECT_EQ(lastShown(), 14);
    f.scanState = 3;
    f.panel.slotSetScanTipFrames(14, true);
    EXPECT_EQ(lastShown(), 14);
    // Finished: the scan has gone from the view.
    f.scanState = 0;
    f.panel.slotSetScanTipFrames(14, false);
    EXPECT_EQ(lastShown(), 0);
}
