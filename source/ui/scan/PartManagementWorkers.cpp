// The accessory manager's threads: the timed scan, the connect and
// disconnect workers, and the handlers the Bluetooth layer calls.

#include "PartManagement.h"

#include "BluetoothManager.h"
#include "IBluetoothAccessories.h"

#include <QDebug>
#include <QMetaObject>

#include <chrono>

namespace {

QString partText(const std::string& value)
{
    return QString::fromStdString(value);
}

PartManagement::AccessoriesType partKind(int type)
{
    return type >= PartManagement::kDualAxisTurntable && type <= PartManagement::kPeopleTurntable
               ? static_cast<PartManagement::AccessoriesType>(type)
               : PartManagement::kNoAccessory;
}

} // namespace

void PartManagement::startWorker(std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(m_workersMutex);
    // Finished workers are joined here, so the list stays short.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    m_workers.push_back({std::thread([work = std::move(work), done] {
                             work();
                             done->store(true);
                         }),
                         done});
}

void PartManagement::waitForWorkers()
{
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        workers.swap(m_workers);
    }
    for (auto& worker : workers) {
        worker.thread.join();
    }
}

// ---- scans

bool PartManagement::isBluetoothEnabled() const
{
    return BluetoothManager::isBluetoothEnabled();
}

void PartManagement::startScanDev()
{
    endTimedScan();
    BluetoothManager::startScan();
}

void PartManagement::stopScanDev()
{
    endTimedScan();
    BluetoothManager::stopScan();
    emit sigRefreshEnd();
}

void PartManagement::endTimedScan()
{
    if (!m_scanWorker.joinable() || m_scanWorker.get_id() == std::this_thread::get_id()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        m_isScanning.store(false);
    }
    m_scanCond.notify_all();
    m_scanWorker.join();
}

std::vector<BluetoothDeviceInfo> PartManagement::foundDevices() const
{
    std::lock_guard<std::mutex> lock(m_foundMutex);
    return m_foundDevices;
}

void PartManagement::refreshScanDev()
{
    {
        std::lock_guard<std::mutex> lock(m_foundMutex);
        m_foundDevices.clear();
    }
    // The running scan ends at once, without sigRefreshEnd.
    endTimedScan();
    if (m_closing.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        m_isScanning.store(true);
    }
    const PartManagementTimings timings = PartManagementTimings::current();
    m_scanWorker = std::thread([this, timings] { runScan(timings.scanTicks, timings.scanTickMs); });
}

void PartManagement::runScan(int ticks, int tickMs)
{
    qDebug() << "thread begin";
    BluetoothManager::startScan();
    int countdown = ticks;
    {
        std::unique_lock<std::mutex> lock(m_scanMutex);
        while (m_isScanning.load() && countdown > 0) {
            if (!m_scanCond.wait_for(lock, std::chrono::milliseconds(tickMs), [this] { return !m_isScanning.load(); })) {
                --countdown;
            }
        }
    }
    BluetoothManager::stopScan();
    m_isScanning.store(false);
    if (countdown == 0) {
        emit sigRefreshEnd();
    }
    qDebug() << "thread end";
}

void PartManagement::onScanFound(const BluetoothDeviceInfo& info)
{
    PartManagement* manager = instance();
    emit manager->sigScanFound(partText(info.name), partText(info.address), partKind(info.type));
    std::lock_guard<std::mutex> lock(manager->m_foundMutex);
    manager->m_foundDevices.push_back(info);
}

// ---- connect and disconnect

void PartManagement::connectPartDev(QString name, QString address, AccessoriesType type)
{
    startWorker([this, name, address, type] { runConnect(name, address, type); });
}

void PartManagement::disConnectPartDev(QString name, QString address, AccessoriesType type)
{
    startWorker([this, name, address, type] { runDisconnect(name, address, type); });
}

void PartManagement::runConnect(const QString& name, const QString& address, AccessoriesType type)
{
    qDebug() << "thread begin";
    std::unique_lock<std::mutex> lock(m_connectMutex);
    // One accessory per kind: wait until the previous one of this kind is
    // gone (disconnected or dropped).
    const auto recheck = std::chrono::milliseconds(PartManagementTimings::current().connectRecheckMs);
    while (isAccessoryConnected(type)) {
        if (m_closing.load()) {
            qDebug() << "thread end";
            return;
        }
        m_connectCond.wait_for(lock, recheck);
    }
    BluetoothDeviceInfo info;
    info.name = name.toStdString();
    info.address = address.toStdString();
    info.type = type;
    const Driver driver = BluetoothManager::createAccessory(info);
    {
        std::lock_guard<std::mutex> parts(m_partsMutex);
        m_curPart = driver;
        if (driver) {
            CurrentConnectParts[type] = driver;
            m_connectedAddress[type] = info.address;
        }
    }
    if (driver) {
        driver->setDeviceStatusCallback(&PartManagement::DeviceStatusCallback);
        if (type == kStabiliser) {
            driver->setButtonStatusCallback(&PartManagement::ButtonStatusCallback);
        }
        afterConnect(type);
        // A link that drops during the first queries is handed to the
        // manager's thread ahead of this report: the report follows it
        // there and says connected only while the accessory still is.
        const std::string connectedAddress = info.address;
        QMetaObject::invokeMethod(
            this,
            [this, name, address, type, connectedAddress] {
                bool still = false;
                {
                    std::lock_guard<std::mutex> parts(m_partsMutex);
                    const auto current = m_connectedAddress.find(type);
                    still = current != m_connectedAddress.end() && current->second == connectedAddress;
                }
                emit sigPartDevConnect(name, address, type, still);
            },
            Qt::QueuedConnection);
    } else {
        emit sigPartDevConnect(name, address, type, false);
    }
    qDebug() << "thread end";
}

void PartManagement::afterConnect(AccessoriesType type)
{
    Turntableparameter parameter;
    if (type == kDualAxisTurntable) {
        QString version;
        getVersion(type, version);
        {
            std::lock_guard<std::mutex> parts(m_partsMutex);
            m_version = version.isEmpty() ? std::string("0") : version.toStdString();
        }
        getXSpeedRange(type, parameter.xSpeedMin, parameter.xSpeedMax, parameter.xSpeedStep);
        setXSpeed(type, (parameter.xSpeedMax - parameter.xSpeedMin) * 0.5f + parameter.xSpeedMin);
        getYValueRange(type, parameter.yValueMin, parameter.yValueMax, parameter.yValueStep);
        // A turntable that does not say where it stands is taken as level.
        getYPosition(type, &parameter.yValue);
        setYSpeed(type, 10.0f);
        emit sigTurntableConnected(type, parameter);
    } else if (type == kPeopleTurntable) {
        getXSpeedRange(type, parameter.xSpeedMin, parameter.xSpeedMax, parameter.xSpeedStep);
        setXSpeed(type, (parameter.xSpeedMax - parameter.xSpeedMin) * 0.5f + parameter.xSpeedMin);
        stopAxis(type, 0);
        emit sigTurntableConnected(type, parameter);
    }
}

void PartManagement::runDisconnect(const QString& name, const QString& address, AccessoriesType type)
{
    qDebug() << "thread begin";
    std::lock_guard<std::mutex> lock(m_connectMutex);
    Driver driver;
    if (!select(type, driver)) {
        // Nothing of this kind is connected; the current accessory belongs
        // to another kind and is left alone.
        qCritical() << "NO TYPE IN CurrentConnectParts: " << static_cast<int>(type);
        qDebug() << "thread end";
        return;
    }
    if (driver) {
        driver->disconnect();
    }
    {
        std::lock_guard<std::mutex> parts(m_partsMutex);
        // The version belongs to the dual-axis turntable alone.
        removeLocked(type);
    }
    emit sigPartDevDisconnect(name, address, type);
    m_connectCond.notify_all();
    QMetaObject::invokeMethod(this, [this, type] { turntableGone(type); }, Qt::QueuedConnection);
    qDebug() << "thread end";
}

// ---- link changes and buttons

void PartManagement::DeviceStatusCallback(const BluetoothDeviceInfo& info, const char state)
{
    qDebug() << "DeviceStatusCallback " << partText(info.name) << " " << partText(info.address) << " " << int(state);
    if (state != 0) {
        return;
    }
    // Connect and disconnect workers may hold the connect lock while they
    // wait for this very thread: hand the drop over instead of waiting.
    PartManagement* manager = instance();
    QMetaObject::invokeMethod(
        manager, [manager, info] { manager->linkDropped(info); }, Qt::QueuedConnection);
}

void PartManagement::linkDropped(const BluetoothDeviceInfo& info)
{
    {
        std::lock_guard<std::mutex> parts(m_partsMutex);
        const auto address = m_connectedAddress.find(info.type);
        // Only the accessory that dropped is forgotten, and only once: a
        // disconnect worker may have removed it already, or a new one of the
        // same kind may have taken its place.
        if (address == m_connectedAddress.end() || address->second != info.address) {
            return;
        }
        removeLocked(info.type);
    }
    emit sigPartDevDisconnect(partText(info.name), partText(info.address), partKind(info.type));
    m_connectCond.notify_all();
    turntableGone(info.type);
}

void PartManagement::ButtonStatusCallback(const BluetoothDeviceInfo& info, const char code)
{
    qDebug() << "ButtonStatusCallback " << partText(info.name) << " " << partText(info.address) << " " << int(code);
    emit instance()->sigPressBtn(code);
}
