// The firmware upgrade manager against simulated scanners and the loopback
// update service: query, package download, recovery mode, transfer, FPGA
// stage and their failures. The upgrade's waits run on a virtual clock.
#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "FirmwareUpgradeRules.h"
#include "JsonConfig.h"
#include "KxError.h"
#include "KxSim.h"
#include "LoopbackUpdateService.h"
#include "NaloScanConfig.h"
#include "OTAManager.h"
#include "OtaTimings.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

using httptest::LoopbackUpdateService;
using httptest::ServedReply;

// A typical test plugs in a simulated scanner, lets CameraManager connect it, asks the manager for
// an offer, downloads the package from the loopback service and then waits for the signals in
// which the upgrade ends. SignalTrail records those signals in order, while VirtualClock, handed
// to both the manager and the trail, lets minutes of waiting pass in moments. Order matters: the
// timings and the clock are set before the CameraManager is built, and a trail must exist before
// the step whose signals it is to count. The outcome is then read from the result code, the
// firmware the scanner reports and the packages left on disk.
constexpr const char* kKey = "326c90f57efde026";
// Scanners of the three upgrade methods: model 0A3 (method 0), 0A6 (1
// through recovery mode), 0A8 (2), and one the table does not know (3).
constexpr const char* kMethod0Serial = "TST20240100010A31";
constexpr const char* kMethod1Serial = "TST20240100020A61";
constexpr const char* kMethod2Serial = "TST20240100030A81";
constexpr const char* kUnknownSerial = "TST20240100040ZZ1";
constexpr const char* kOldFirmware = "v3.2.10.20240105";
constexpr const char* kNewFirmware = "v3.4.0.20240501";
// Keep the version in here equal to kNewFirmware: the tests expect a scanner to report that
// version once it has taken this package.
const QByteArray kPackage = R"({"firmware": "v3.4.0.20240501"})";

// Time moves by the workers' sleeps and by advance() only; a condition
// wait checks back every few real milliseconds without moving it.
class VirtualClock : public OtaClock
{
public:
    std::int64_t nowMs() override { return m_now.load(); }
    // A sleep of 1000 ms adds 1000 to the clock but asks for only 2 real ms, so 300 s made of such
    // sleeps cost about 0.6 s plus the system's timer slack. The real pause cannot be dropped,
    // because the simulated scanner restarts and transfers in real time.
    void sleepMs(int ms) override
    {
        m_now += ms;
        // Enough real time for the simulated scanner to move on.
        QThread::msleep(ms >= 1000 ? 2 : 1);
    }
    // The requested time is ignored, so a return after 5 ms does not mean that the caller's wait
    // is over: it has to look at its condition and at nowMs() again. As QWaitCondition demands,
    // the caller holds the mutex; it is released during the wait and held again on return.
    void wait(QWaitCondition& condition, QMutex& mutex, int /*ms*/) override { condition.wait(&mutex, 5); }
    void advance(std::int64_t ms) { m_now += ms; }

private:
    // Atomic because workers add to it while the test thread reads it or calls advance(). It needs
    // 64 bits: TearDown adds 2^40 ms, about 35 years, which an int could not hold.
    std::atomic<std::int64_t> m_now{0};
};

// The manager's signals as the GUI thread receives them, and the virtual
// time of each progress and result report when it was made.
class SignalTrail : public QObject
{
public:
    struct Entry
    {
        QString name;
        QVariantList args;
    };

    // The manager's workers emit from their own threads. Connections with this as context and no
    // explicit type are queued in that case, so m_entries is touched only by the thread that owns
    // the trail and needs no lock. They are delivered only while that thread runs its event loop.
    SignalTrail(OTAManager* manager, std::shared_ptr<VirtualClock> clock) : m_clock(std::move(clock))
    {
        track(manager, &OTAManager::sigUpgradeChecked, "checked");
        track(manager, &OTAManager::sigStartUpgrade, "startUpgrade");
        track(manager, &OTAManager::sigDownloadComplete, "downloadComplete");
        track(manager, &OTAManager::sigDownloadFail, "downloadFail");
        track(manager, &OTAManager::sigPostVersionFail, "postFail");
        track(manager, &OTAManager::sigWaitRestart, "waitRestart");
        track(manager, &OTAManager::sigEnterRecoveryBegin, "recoveryBegin");
        track(manager, &OTAManager::sigEnterRecoverySuccess, "recoverySuccess");
        track(manager, &OTAManager::sigEnterRecoveryFail, "recoveryFail");
        track(manager, &OTAManager::sigContinueUpgrade, "continue");
        track(manager, &OTAManager::sigExitRecoveryResult, "exitRecovery");
        track(manager, &OTAManager::sigUpgradeResult, "result");
        track(manager, &OTAManager::sigEnterUpgradeFail, "enterUpgradeFail");
        // Progress is kept out of m_entries, since the number of reports depends on timing and
        // would make an exact comparison of names() impossible.
        connect(manager, &OTAManager::sigUpgradeProgress, this, [this](int percent) {
            m_lastProgress.store(percent);
        });
        // On the emitting thread: the virtual time of the report.
        connect(manager, &OTAManager::sigUpgradeProgress, this,
                [this](int percent) { stamp(percent); }, Qt::DirectConnection);
        // The minus sign lets percentages and result codes share one list: 50 is a progress
        // report, -0x3090005 a failed transfer. A result of 0 is stamped as 0, which looks the
        // same as 0 percent.
        connect(manager, &OTAManager::sigUpgradeResult, this, [this](int code) { stamp(-code); },
                Qt::DirectConnection);
    }

    // Names in order, progress reports left out.
    QStringList names() const
    {
        QStringList out;
        for (const Entry& e : m_entries) {
            out << e.name;
        }
        return out;
    }
    int count(const QString& name) const { return names().count(name); }
    // Searches from the newest entry back. With no such signal the list is empty, and callers rely
    // on value(0) then giving a default instead of failing.
    QVariantList lastArgs(const QString& name) const
    {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->name == name) {
                return it->args;
            }
        }
        return {};
    }
    int lastProgress() const { return m_lastProgress.load(); }
    // (percent, or minus the result code; virtual time) in the order made.
    std::vector<std::pair<int, std::int64_t>> stamps() const
    {
        // Returns a copy made under the lock, since a worker may append a stamp while the caller
        // walks through the list.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stamps;
    }

private:
    // Takes a signal of any signature and stores its arguments as QVariants in their order, so
    // lastArgs("checked").value(0) is the first argument of sigUpgradeChecked. Each argument type
    // must be one that QVariant can hold.
    template <typename... Args>
    void track(OTAManager* manager, void (OTAManager::*signal)(Args...), const char* name)
    {
        connect(manager, signal, this, [this, name](Args... args) {
            m_entries.push_back(Entry{QString::fromLatin1(name), QVariantList{QVariant::fromValue(args)...}});
        });
    }
    void stamp(int value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.emplace_back(value, m_clock->nowMs());
    }

    std::shared_ptr<VirtualClock> m_clock;
    std::vector<Entry> m_entries;
    // -1 until the first report arrives, so a test for more than 0 shows that real progress was
    // made.
    std::atomic<int> m_lastProgress{-1};
    // Guards m_stamps alone, the one list filled on the emitting thread.
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::int64_t>> m_stamps;
};

// Gives each test its own service, folders, clock and camera manager. The timings, the
// configuration and the simulator are global to the process, and so is the OTAManager instance, so
// TearDown has to bring them back to rest before the next test begins.
class UpgradeRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(httptest::trustServerCertificate());
        ASSERT_TRUE(m_service.isListening());
        setConfig(QStringLiteral("common"), QStringLiteral("otaServerLink"),
                  m_service.httpsUrl(QString::fromLatin1(LoopbackUpdateService::kVersionPath)));
        setConfig(QStringLiteral("firmware"), QStringLiteral("firmwareSkipVersion"), QJsonValue());

        // Saved before the first change, because TearDown puts exactly these values back.
        m_savedCameraTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        CameraManagerTimings camera;
        camera.connectRetryMs = 30;
        camera.recoveryModeWaitMs = 30;
        camera.deviceFileMs = 1;
        CameraManagerTimings::set(camera);
        nl::DeviceTimings device;
        device.notificationRelayMs = 5;
        device.queryDeadlineMs = 100;
        device.queryRetryMs = 5;
        device.pauseAfterStartMs = 5;
        device.colourStartDelayMs = 5;
        nl::DeviceTimings::set(device);
        // The manager gets the same clock object as the trail, so stamps and the upgrade's own
        // waits are on one time scale.
        OtaTimings ota;
        ota.clock = m_clock;
        // This wait passes in real milliseconds, as the recovery test measures, so it must stay
        // well above the 300 ms in which plugScanner's scanners restart by default.
        ota.recoveryRestartMs = 10000;
        OtaTimings::set(ota);

        // The simulator starts from an empty folder before the camera manager exists, so no
        // scanner of an earlier test is there to be found and counted.
        kx::sim::reset(m_emptyDir.pathStd());
        m_camera = std::make_unique<CameraManager>();
        m_camera->setCameraParamDir(m_paramDir.pathStd(), 0);
        m_camera->attachFirmwareUpgrade();
        // m_context belongs to the test thread, so a connection reported by another thread is
        // counted there through the event loop, and m_connects can be a plain int.
        QObject::connect(m_camera.get(), &CameraManager::sigScannerConnect, &m_context,
                [this](QString, QString, ConnectMode, QString, QString) { ++m_connects; });
        m_trail = std::make_unique<SignalTrail>(manager(), m_clock);
        m_service.setPackage(ServedReply{200, kPackage});
        m_service.setOffer(QString::fromLatin1(kNewFirmware));
    }

    void TearDown() override
    {
        // A worker still waiting on the clock ends now.
        m_clock->advance(std::int64_t(1) << 40);
        // The outcome is not checked: this only gives a running upgrade up to 3 s to end before
        // the objects it reports to are destroyed.
        nltest::waitUntil([] { return !OTAManager::instance()->isUpgrading(); }, 3000);
        // The trail goes first, so it takes no signals while the camera manager shuts down. Events
        // still posted are delivered after that, before the simulator and the timings change under
        // them.
        m_trail.reset();
        m_camera.reset();
        QCoreApplication::sendPostedEvents();
        kx::sim::reset(m_emptyDir.pathStd());
        CameraManagerTimings::set(m_savedCameraTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
        // Unlike the two timings above, this goes back to the defaults, which also makes the
        // global settings let go of the test's clock.
        OtaTimings::set(OtaTimings());
        setConfig(QStringLiteral("common"), QStringLiteral("otaServerLink"), QJsonValue());
        setConfig(QStringLiteral("firmware"), QStringLiteral("firmwareSkipVersion"), QJsonValue());
    }

    static OTAManager* manager() { return OTAManager::instance().get(); }
    static void setConfig(const QString& group, const QString& key, const QJsonValue& value)
    {
        NaloScanConfig::jsonConfig().setValue(group, key, value);
    }

    // A scanner with its restart and transfer times in ms and further
    // description members, plugged in and connected.
    void plugScanner(const char* serial, int restartMs = 300, int upgradeMs = 400, const std::string& extra = "")
    {
        // The description starts from SimDeviceText's defaults and is edited as text afterwards.
        // Since extra is spliced into that JSON, it has to bring its own leading comma, as in the
        // FPGA test.
        nltest::SimDeviceText device;
        device.serial = serial;
        device.key = kKey;
        device.firmware = kOldFirmware;
        device.extra = extra;
        std::string text = device.text();
        // Replaces the first match only, and fails the test if the text is missing. Without that
        // check a changed default in SimDeviceText would go unnoticed and the scanner would keep
        // times the test did not ask for.
        const auto replace = [&text](const std::string& from, const std::string& to) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        replace("\"restartMs\": 50", "\"restartMs\": " + std::to_string(restartMs));
        replace("\"upgradeMs\": 400", "\"upgradeMs\": " + std::to_string(upgradeMs));
        ASSERT_EQ(kx::sim::addDevice(text, m_dir.pathStd(), true), kx::ErrorCode::Ok);
        ASSERT_TRUE(waitConnected(serial));
    }
    // count is compared with the running total in m_connects, not with new connections. The serial
    // alone can be that of the connection before a restart, so a test waiting for a scanner to
    // return passes the total it saved plus one.
    bool waitConnected(const char* serial, int count = 1)
    {
        return nltest::waitUntil(
            [&] { return m_camera->getConnectedSerial(0) == serial && m_connects >= count; }, 10000);
    }
    QString connectedFirmware()
    {
        // With no scanner online the result is an empty string, which matches neither firmware
        // constant, so a comparison fails instead of passing by accident.
        nl::ScannerInfo info;
        return m_camera->getOnlineDeviceInfo(info, 0) ? QString::fromStdString(nl::ScannerInfo::text(info.firmware))
                                                       : QString();
    }

    // The check of the scanner and the download of its offer.
    void checkAndDownload(const char* serial)
    {
        manager()->checkUpgrade(QString::fromLatin1(serial), QString::fromLatin1(kOldFirmware), false);
        ASSERT_TRUE(waitFor("checked"));
        ASSERT_TRUE(m_trail->lastArgs(QStringLiteral("checked")).value(0).toBool());
        ASSERT_TRUE(manager()->startDownload(manager()->otaUrl()));
        // Ends on either outcome, so a failed download is seen at once instead of after 10 s. No
        // later call starts the upgrade: the callers just wait for the signals that follow the
        // download.
        ASSERT_TRUE(nltest::waitUntil(
            [&] { return m_trail->count("downloadComplete") + m_trail->count("downloadFail") > 0; }, 10000));
    }
    // Counts from the creation of the current trail. In a loop, an old trail would satisfy the
    // wait at once with the signal of the round before.
    bool waitFor(const char* name, int count = 1, int timeoutMs = 15000)
    {
        return nltest::waitUntil([&] { return m_trail->count(QString::fromLatin1(name)) >= count; }, timeoutMs);
    }
    // -1 stands for no result yet, as 0 is the code of a successful upgrade.
    int lastResult() const { return m_trail->lastArgs(QStringLiteral("result")).value(0, -1).toInt(); }
    // Looks at files directly in the folder; packages in subfolders are not counted.
    static int packageCount()
    {
        return QDir(OTAManager::packageFolder()).entryList({QStringLiteral("*.nl")}, QDir::Files).size();
    }

    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    LoopbackUpdateService m_service;
    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    nltest::TempDir m_paramDir;
    CameraManagerTimings m_savedCameraTimings;
    nl::DeviceTimings m_savedDeviceTimings;
    QObject m_context;
    // Grows through the whole test and is never set back, so tests compare it with a value saved
    // earlier.
    int m_connects = 0;
    std::unique_ptr<CameraManager> m_camera;
    std::unique_ptr<SignalTrail> m_trail;
};

// Runs the three known methods one after another on one manager, which also shows that a finished
// upgrade leaves nothing behind that would disturb the next. Only method 1 passes through the
// recovery signals between download and transfer.
TEST_F(UpgradeRunTest, EachMethodEndsWithTheNewFirmwareAfterTheFpgaStage)
{
    struct Case
    {
        const char* serial;
        int method;
        // Offers the digest in capitals, which must still be accepted as that of the downloaded
        // package.
        bool upperCaseMd5;
        QStringList trail;
    } cases[] = {
        {kMethod0Serial, 0, false, {"checked", "downloadComplete", "startUpgrade", "result"}},
        {kMethod1Serial, 1, true,
         {"checked", "downloadComplete", "recoveryBegin", "waitRestart", "recoverySuccess", "startUpgrade", "result"}},
        {kMethod2Serial, 2, true, {"checked", "downloadComplete", "startUpgrade", "result"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // Replacing the trail also drops signals still queued for the old one, as Qt discards the
        // events of a destroyed receiver.
        m_trail = std::make_unique<SignalTrail>(manager(), m_clock);
        const int connects = m_connects;
        plugScanner(c.serial);
        if (c.upperCaseMd5) {
            m_service.setOffer(QString::fromLatin1(kNewFirmware), m_service.packageMd5().toUpper());
        }
        checkAndDownload(c.serial);
        EXPECT_EQ(manager()->upgradeMethod(), c.method);
        ASSERT_TRUE(waitFor("result"));
        EXPECT_EQ(lastResult(), 0);
        EXPECT_EQ(m_trail->names(), c.trail);
        EXPECT_GT(m_trail->lastProgress(), 0);

        // The scanner came back connected, on the new firmware; nothing is
        // left of the package, and the manager is idle.
        EXPECT_GE(m_connects, connects + 2);
        EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kNewFirmware));
        EXPECT_EQ(packageCount(), 0);
        EXPECT_FALSE(manager()->isUpgrading());
        EXPECT_FALSE(manager()->isInRecoveryMode());
        // The old version is passed on purpose. It is lower than the version offered, so the
        // answer no means that the offer itself is no longer held after the upgrade.
        QString target;
        EXPECT_FALSE(
            manager()->hasNewFirmware(QString::fromLatin1(c.serial), QString::fromLatin1(kOldFirmware), target));
        ASSERT_EQ(kx::sim::removeDevice(c.serial), kx::ErrorCode::Ok);
        // The next round must not start while this scanner is still shown as connected.
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0).empty(); }));
        // Takes back the offer with the digest in capitals, so the next round starts from a plain
        // one.
        m_service.setOffer(QString::fromLatin1(kNewFirmware));
    }
}

// The scanner is plugged in already in recovery mode, and no test step calls checkUpgrade: the
// manager has to notice it and query the service by itself. One round takes the scanner out of the
// mode, the other upgrades it from there.
TEST_F(UpgradeRunTest, AScannerFoundInRecoveryModeContinuesOrLeavesIt)
{
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "leave" : "continue");
        m_trail = std::make_unique<SignalTrail>(manager(), m_clock);
        // Saved before plugging in, so connects + 1 asks for a connection made in this round.
        const int connects = m_connects;
        nltest::SimDeviceText device;
        device.serial = kMethod1Serial;
        device.key = kKey;
        device.firmware = kOldFirmware;
        device.recovery = true;
        ASSERT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
        // Asked about as a scanner with no usable firmware, and offered.
        ASSERT_TRUE(waitFor("continue"));
        // The scanner's description does hold kOldFirmware, yet the query carries the all-zero
        // version. The last request is taken because the first round has already left one of its
        // own.
        const auto query = m_service.requestsFor(LoopbackUpdateService::kVersionPath).last();
        EXPECT_TRUE(query.body.contains(R"("user_version_string":"v0.0.0.00000000")"));
        // The two answers differ here because the scanner came up in this mode without the manager
        // having sent it there.
        EXPECT_TRUE(manager()->isInRecoveryMode());
        EXPECT_FALSE(manager()->isRecoveryEntered());

        if (leave) {
            EXPECT_EQ(manager()->leaveRecoveryMode(), 0);
            ASSERT_TRUE(waitFor("exitRecovery"));
            EXPECT_TRUE(m_trail->lastArgs(QStringLiteral("exitRecovery")).value(0).toBool());
            EXPECT_FALSE(manager()->isInRecoveryMode());
            ASSERT_TRUE(waitConnected(kMethod1Serial, connects + 1));
            EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kOldFirmware));
        } else {
            // Method 1, already in recovery mode: the transfer starts at once.
            ASSERT_TRUE(manager()->startDownload(manager()->otaUrl()));
            ASSERT_TRUE(waitFor("result"));
            EXPECT_EQ(lastResult(), 0);
            // Neither "checked" nor "recoveryBegin" may appear: the offer came with "continue",
            // and the step into recovery mode is skipped.
            EXPECT_EQ(m_trail->names(), (QStringList{"continue", "downloadComplete", "startUpgrade", "result"}));
            ASSERT_TRUE(waitConnected(kMethod1Serial, connects + 1));
            EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kNewFirmware));
        }
        ASSERT_EQ(kx::sim::removeDevice(kMethod1Serial), kx::ErrorCode::Ok);
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0).empty(); }));
    }
}

// Two ways into the same failure, told apart by "waitRestart": it is missing when the scanner
// refuses and present when the request was accepted but the scanner did not return. In both the
// package is removed and the manager is idle again.
TEST_F(UpgradeRunTest, RecoveryModeRefusedOrNeverReachedFailsAndFreesTheScanner)
{
    // Refused at once: the scanner, disconnected for the request, is
    // connected again.
    plugScanner(kMethod1Serial);
    ASSERT_EQ(kx::sim::injectFailure(kMethod1Serial, kx::sim::Failure::RecoveryRefused, 1), kx::ErrorCode::Ok);
    checkAndDownload(kMethod1Serial);
    ASSERT_TRUE(waitFor("recoveryFail"));
    EXPECT_EQ(m_trail->names(), (QStringList{"checked", "downloadComplete", "recoveryBegin", "recoveryFail"}));
    EXPECT_FALSE(manager()->isUpgrading());
    EXPECT_EQ(packageCount(), 0);
    // The first connection is from plugging in, the second shows that the scanner was given back
    // after the refusal.
    EXPECT_TRUE(waitConnected(kMethod1Serial, 2));
    ASSERT_EQ(kx::sim::removeDevice(kMethod1Serial), kx::ErrorCode::Ok);

    // Accepted, but the scanner takes longer than the restart wait (shortened
    // here to 300 ms) to come back.
    OtaTimings ota = OtaTimings::current();
    ota.recoveryRestartMs = 300;
    OtaTimings::set(ota);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0).empty(); }));
    m_trail = std::make_unique<SignalTrail>(manager(), m_clock);
    // A restart of ten minutes cannot end within the test, so only the time limit can finish the
    // wait.
    plugScanner(kMethod1Serial, 600000);
    checkAndDownload(kMethod1Serial);
    ASSERT_TRUE(waitFor("waitRestart"));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitFor("recoveryFail"));
    // The timer starts when the test sees "waitRestart", slightly after the wait itself began. The
    // 50 ms below the limit of 300 allow for that delay.
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_EQ(m_trail->names(),
              (QStringList{"checked", "downloadComplete", "recoveryBegin", "waitRestart", "recoveryFail"}));
    EXPECT_FALSE(manager()->isUpgrading());
    EXPECT_EQ(packageCount(), 0);
}

// Both failures end in the same code and leave the old firmware, but by different routes: one
// transfer reports its failure, the other stops moving until the manager gives up. The stall is
// measured in virtual time.
TEST_F(UpgradeRunTest, AFailedOrStalledTransferGives0x3090005)
{
    struct Case
    {
        kx::sim::Failure failure;
        bool stalls;
    } cases[] = {{kx::sim::Failure::FirmwareTransfer, false}, {kx::sim::Failure::FirmwareStall, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalls ? "stall" : "failure");
        m_trail = std::make_unique<SignalTrail>(manager(), m_clock);
        plugScanner(kMethod2Serial);
        ASSERT_EQ(kx::sim::injectFailure(kMethod2Serial, c.failure, 1), kx::ErrorCode::Ok);
        checkAndDownload(kMethod2Serial);
        ASSERT_TRUE(waitFor("result"));
        EXPECT_EQ(lastResult(), otarules::kTransferFailed);
        EXPECT_FALSE(manager()->isUpgrading());
        EXPECT_EQ(packageCount(), 0);
        EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kOldFirmware));
        if (c.stalls) {
            // The progress stood at 50 from its first report on; the result
            // came with the first poll more than 300 s later.
            const auto stamps = m_trail->stamps();
            // At least one progress report and the result are needed; without this check back()
            // could be called on an empty list.
            ASSERT_GE(stamps.size(), 2u);
            EXPECT_EQ(stamps.back().first, -otarules::kTransferFailed);
            const auto first50 =
                std::find_if(stamps.begin(), stamps.end(), [](const auto& s) { return s.first == 50; });
            ASSERT_NE(first50, stamps.end());
            // For example, a first 50 at 10000 and the result at 311000 give 301000, which passes.
            // A result at 310000 would be exactly 300 s and too early; the upper bound leaves 2 s
            // for the spacing of the polls.
            const std::int64_t stalled = stamps.back().second - first50->second;
            EXPECT_GT(stalled, 300000);
            EXPECT_LE(stalled, 302000);
        }
        ASSERT_EQ(kx::sim::removeDevice(kMethod2Serial), kx::ErrorCode::Ok);
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0).empty(); }));
    }
}

// The transfer takes 3 s here, long enough to start two checks and pull the scanner out while it
// is running.
TEST_F(UpgradeRunTest, AScannerUnpluggedMidTransferFailsAndComesBackOnItsOldFirmware)
{
    plugScanner(kMethod2Serial, 300, 3000);
    checkAndDownload(kMethod2Serial);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_trail->lastProgress() > 0; }, 10000));
    ASSERT_TRUE(manager()->isUpgrading());

    // A check during the transfer asks nothing and answers nothing.
    const int queries = m_service.requestsFor(LoopbackUpdateService::kVersionPath).size();
    manager()->checkUpgrade(QString::fromLatin1(kMethod2Serial), QString::fromLatin1(kOldFirmware), false);
    manager()->checkUpgrade(QString::fromLatin1(kMethod2Serial), QString::fromLatin1(kOldFirmware), true);

    ASSERT_EQ(kx::sim::unplugDevice(kMethod2Serial), kx::ErrorCode::Ok);
    ASSERT_TRUE(waitFor("result"));
    EXPECT_EQ(lastResult(), otarules::kTransferFailed);
    EXPECT_EQ(m_trail->count("checked"), 1);
    EXPECT_EQ(m_trail->count("postFail"), 0);
    EXPECT_EQ(m_service.requestsFor(LoopbackUpdateService::kVersionPath).size(), queries);
    EXPECT_FALSE(manager()->isUpgrading());

    // Taken after the failure, so only a connection made by plugging in again can end the wait.
    const int connects = m_connects;
    ASSERT_EQ(kx::sim::plugDevice(kMethod2Serial), kx::ErrorCode::Ok);
    ASSERT_TRUE(waitConnected(kMethod2Serial, connects + 1));
    EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kOldFirmware));
}

// The transfer succeeds and the scanner returns with the new firmware, yet the upgrade still
// fails, because the stage after it is never reported as finished. This failure has its own code,
// distinct from a failed transfer.
TEST_F(UpgradeRunTest, AnFpgaStageNeverReportedDoneEndsInItsOwnFailure)
{
    plugScanner(kMethod2Serial, 300, 400, R"(, "fpgaStuck": true)");
    const int connects = m_connects;
    checkAndDownload(kMethod2Serial);
    // Back after the transfer, and read: still pending, the wait goes on.
    ASSERT_TRUE(waitConnected(kMethod2Serial, connects + 1));
    // A condition that is never true makes this a plain pause of 200 ms with the event loop
    // running, so a result sent too early would reach the trail.
    nltest::waitUntil([] { return false; }, 200);
    EXPECT_EQ(m_trail->count("result"), 0);

    // Goes one millisecond beyond the limit, so the wait ends at its next look at the clock
    // instead of after the full time.
    m_clock->advance(OtaTimings::current().fpgaWaitMs + 1);
    ASSERT_TRUE(waitFor("result"));
    EXPECT_EQ(lastResult(), otarules::kFpgaNotDone);
    EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kNewFirmware));
    EXPECT_EQ(packageCount(), 0);
}

// A package that is not the one offered is removed before anything is asked
// of the scanner: a scanner that upgrades through recovery mode is not sent
// there, keeps its firmware and stays connected.
TEST_F(UpgradeRunTest, APackageWithAnotherMd5IsRemovedAndTheScannerLeftAlone)
{
    plugScanner(kMethod1Serial);
    // A well-formed digest of 32 hex digits, so it is the comparison with the package that fails
    // and not the form of the text.
    m_service.setOffer(QString::fromLatin1(kNewFirmware), QStringLiteral("0123456789abcdef0123456789abcdef"));
    checkAndDownload(kMethod1Serial);
    ASSERT_TRUE(waitFor("enterUpgradeFail"));
    EXPECT_EQ(m_trail->lastArgs(QStringLiteral("enterUpgradeFail")).value(0).toInt(), otarules::kPackageMd5Mismatch);
    // This failure has its own signal: the upgrade never began, so no "result" may follow.
    EXPECT_EQ(m_trail->count("result"), 0);
    EXPECT_EQ(m_trail->count("recoveryBegin"), 0);
    EXPECT_EQ(packageCount(), 0);
    EXPECT_FALSE(manager()->isUpgrading());
    EXPECT_EQ(m_camera->getConnectedSerial(0), kMethod1Serial);
    EXPECT_EQ(connectedFirmware(), QString::fromLatin1(kOldFirmware));
}

// Covers the manager's rules for the link and the retry with no scanner plugged in, so no transfer
// can follow a download.
TEST_F(UpgradeRunTest, PackagesComeOverHttpsOnlyWithOneRetryOfTheSameLink)
{
    // No device the method table knows: the download alone.
    const QString serial = QString::fromLatin1(kUnknownSerial);
    manager()->checkUpgrade(serial, QStringLiteral("v1"), false);
    ASSERT_TRUE(waitFor("checked"));

    // A plain http link is refused before anything is asked.
    EXPECT_FALSE(manager()->startDownload(
        m_service.httpUrl(QString::fromLatin1(LoopbackUpdateService::kPackagePath))));
    EXPECT_TRUE(m_service.requestsFor(LoopbackUpdateService::kPackagePath).isEmpty());

    // A network error (here a 404) is tried once more, at the same https
    // link, then reported once.
    m_service.setPackage(ServedReply{404, R"({"code":404})"});
    ASSERT_TRUE(manager()->startDownload(manager()->otaUrl()));
    ASSERT_TRUE(waitFor("downloadFail"));
    // Leaves time for a second report or a third attempt to show up before the counts are taken.
    nltest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(m_trail->count("downloadFail"), 1);
    EXPECT_EQ(m_trail->lastArgs(QStringLiteral("downloadFail")).value(0).toInt(), otarules::kDownloadNetworkError);
    const auto attempts = m_service.requestsFor(LoopbackUpdateService::kPackagePath);
    // The first attempt and its one retry; both appear in the service's log of requests.
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(m_service.plainHttpRequestCount(), 0);
}

// The serial is unknown and no scanner is connected, so the package stays in the folder after the
// download and can be examined; an upgrade would have removed it.
TEST_F(UpgradeRunTest, ADownloadReplacesOnlyThePackagesOfTheFirmwareFolder)
{
    const QString folder = OTAManager::packageFolder();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/keep")));
    ASSERT_TRUE(nltest::writeAll(folder + QStringLiteral("/notes.txt"), "mine"));
    ASSERT_TRUE(nltest::writeAll(folder + QStringLiteral("/keep/old.nl"), "mine"));
    ASSERT_TRUE(nltest::writeAll(folder + QStringLiteral("/stale.nl"), "old package"));

    // A version text that would leave the folder if it were a path.
    m_service.setOffer(QStringLiteral("../../v9/evil"));
    manager()->checkUpgrade(QString::fromLatin1(kUnknownSerial), QStringLiteral("v1"), false);
    ASSERT_TRUE(waitFor("checked"));
    QStringList names;
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(manager()->startDownload(manager()->otaUrl()));
        // Both rounds share one trail, so the second has to wait for a total of two.
        ASSERT_TRUE(waitFor("downloadComplete", round));
        const QFileInfo package(manager()->packagePath());
        // The file must sit directly in the package folder, however many "../" the offered version
        // contains.
        EXPECT_EQ(package.absolutePath(), QDir(folder).absolutePath());
        EXPECT_EQ(nltest::readAll(package.filePath()), kPackage);
        names << package.fileName();
    }
    EXPECT_NE(names[0], names[1]);
    // Only the second package is left: stale.nl went, and so did the package of round one.
    // keep/old.nl is not in this list, as entryList does not enter subfolders; it is checked on
    // its own below.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.nl")}, QDir::Files), QStringList{names[1]});
    EXPECT_EQ(nltest::readAll(folder + QStringLiteral("/notes.txt")), QByteArray("mine"));
    EXPECT_EQ(nltest::readAll(folder + QStringLiteral("/keep/old.nl")), QByteArray("mine"));
}

} // namespace
