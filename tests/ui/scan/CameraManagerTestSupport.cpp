/*
 * Runs a camera manager over simulated scanners and records what it gives out. SetUp saves the
 * timings, shortens them and empties the simulation; a test then adds devices and creates the
 * manager together with its signal log, and TearDown undoes it all. Frame calls may come on any
 * thread, so their record is behind a mutex. Signals reach the log on the test's own thread
 * through the event loop, so it needs no lock, but the waiting helpers must keep that loop
 * running.
 */
#include "CameraManagerTestSupport.h"

#include "KxError.h"
#include "KxSim.h"
#include "ShortDeviceWaits.h"

#include <QCoreApplication>

namespace cmtest {

void RecordingObserver::onFrame(std::vector<nl::FramePtr> depthFrames, nl::FramePtr colourFrame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(Call{true, std::move(depthFrames), std::move(colourFrame)});
}

void RecordingObserver::onFrame(nl::FramePtr depthFrame, nl::FramePtr colourFrame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The single frame becomes a list of one, so tests read depth[0] whichever form was called.
    m_calls.push_back(Call{false, {std::move(depthFrame)}, std::move(colourFrame)});
}

// Returns a copy made under the lock, so a test can walk it while more calls arrive.
std::vector<RecordingObserver::Call> RecordingObserver::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

int RecordingObserver::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_calls.size());
}

bool RecordingObserver::waitForCalls(int n, int timeoutMs) const
{
    return nltest::waitUntil([&] { return count() >= n; }, timeoutMs);
}

SignalLog::SignalLog(CameraManager* manager)
{
    // Builds one slot per signal name. The six signals connected with it share the same five
    // arguments, of which only the serial is kept.
    auto record = [this](const char* signal) {
        return [this, signal](QString, QString serial, ConnectMode, QString, QString) {
            m_entries.push_back(Entry{QString::fromLatin1(signal), serial});
        };
    };
    // Receivers live on this thread: worker-thread signals arrive queued.
    connect(manager, &CameraManager::sigScannerOnline, this, record("online"));
    connect(manager, &CameraManager::sigScannerUnSupport, this, record("unsupported"));
    connect(manager, &CameraManager::sigScannerOffline, this, record("offline"));
    connect(manager, &CameraManager::sigScannerConnectting, this, record("connecting"));
    connect(manager, &CameraManager::sigScannerConnect, this, record("connect"));
    connect(manager, &CameraManager::sigScannerDisconnect, this, record("disconnect"));
    connect(manager, &CameraManager::sigScannerReconnect, this, [this](nl::ScannerInfo info) {
        m_entries.push_back(Entry{QStringLiteral("reconnect"), QString::fromStdString(nl::ScannerInfo::text(info.serial))});
    });
    connect(manager, &CameraManager::sigInRecoveryMode, this, [this](nl::ScannerInfo info) {
        m_entries.push_back(Entry{QStringLiteral("recovery"), QString::fromStdString(nl::ScannerInfo::text(info.serial))});
    });
}

int SignalLog::count(const QString& signal, const QString& serial) const
{
    int n = 0;
    for (const Entry& entry : m_entries) {
        // An empty serial matches every device.
        if (entry.signal == signal && (serial.isEmpty() || entry.serial == serial)) {
            ++n;
        }
    }
    return n;
}

bool SignalLog::waitFor(const QString& signal, const QString& serial, int count, int timeoutMs)
{
    // The log is never cleared, so signals that came before this call count too. The parameter
    // hides the method of the same name, hence this->count.
    return nltest::waitUntil([&] { return this->count(signal, serial) >= count; }, timeoutMs);
}

nl::ScannerInfo makeInfo(const std::string& serial, const std::string& name, int connectMode,
                         const std::string& firmware)
{
    nl::ScannerInfo info;
    nl::ScannerInfo::setText(info.serial, serial);
    nl::ScannerInfo::setText(info.name, name);
    nl::ScannerInfo::setText(info.firmware, firmware);
    nl::ScannerInfo::setText(info.algo, "v1.0.0");
    info.connectMode = connectMode;
    return info;
}

void CameraManagerTest::SetUp()
{
    // Saved before the waits are shortened, or TearDown would put the short ones back.
    m_savedTimings = CameraManagerTimings::current();
    m_savedDeviceTimings = nl::DeviceTimings::current();

    simtest::useShortDeviceWaits();

    kx::sim::reset(m_emptyDir.pathStd());
}

void CameraManagerTest::TearDown()
{
    // The manager has to be gone before the simulated library is emptied under it.
    releaseManager();
    kx::sim::reset(m_emptyDir.pathStd());
    CameraManagerTimings::set(m_savedTimings);
    nl::DeviceTimings::set(m_savedDeviceTimings);
}

void CameraManagerTest::releaseManager()
{
    // The manager goes first: its destructor stops the threads that emit, so
    // no worker is inside an emission towards the log while the log is being
    // destroyed (that race left a queued slot call's functor behind). Signals
    // already queued reach the intact log, then the log goes.
    m_manager.reset();
    QCoreApplication::sendPostedEvents();
    m_log.reset();
}

void CameraManagerTest::addDevice(const DeviceText& device)
{
    ASSERT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), device.online), kx::ErrorCode::Ok);
}

void CameraManagerTest::createManager(bool paramDir)
{
    // Lets a test call createManager again; the first time there is nothing to destroy.
    releaseManager();
    m_manager = std::make_unique<CameraManager>();
    m_log = std::make_unique<SignalLog>(m_manager.get());
    if (paramDir) {
        // The online slot runs through the event loop, so this comes first.
        m_manager->setCameraParamDir(m_paramDir.pathStd(), 0);
    }
}

bool CameraManagerTest::waitConnected(const std::string& serial, int device, int timeoutMs)
{
    // Polls the manager's state instead of the log, and gives false when the time runs out.
    return nltest::waitUntil([&] { return m_manager->getConnectedSerial(device) == serial; }, timeoutMs);
}

} // namespace cmtest
