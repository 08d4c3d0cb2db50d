/*
 * Stands in for a Bluetooth adapter with simulated peripherals around it, read from a folder of
 * JSON descriptions or added one by one. A scan posts one task per report to the radio thread, and
 * each task hands a peripheral to the scan callback if its scan is still the current one. The
 * peripherals share the central's radio, so their link events and the scan reports run on one
 * thread. m_mutex guards the list, the switches and the scan state, and is let go before the
 * callback runs.
 */
#include "SimBleCentral.h"

#include "SimPeripheral.h"
#include "SimRadio.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <thread>

namespace nl {

namespace {
constexpr std::chrono::milliseconds kReportInterval{5};
} // namespace

SimBleCentral::SimBleCentral() : m_radio(std::make_shared<SimRadio>()) {}

SimBleCentral::~SimBleCentral()
{
    // Queued reports hold a plain pointer to this central, so they must be dropped before it goes.
    // Releasing m_radio would not be enough, since peripherals share the radio and may outlive the
    // central.
    m_radio->stop();
}

std::shared_ptr<SimBleCentral> SimBleCentral::fromFolder(const std::string& folder, const std::string& logFolder)
{
    const QDir dir(QString::fromStdString(folder));
    // The empty name is tested on its own because QDir takes it for the current directory.
    if (folder.empty() || !dir.exists()) {
        return nullptr;
    }
    auto central = std::make_shared<SimBleCentral>();
    if (!logFolder.empty()) {
        QDir().mkpath(QString::fromStdString(logFolder));
    }
    // The name order also settles duplicates: if a.json and b.json describe the same address,
    // a.json is kept and b.json is skipped with a warning. A bad file never fails the whole
    // folder.
    for (const auto& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) {
            qWarning() << "accessory description not read:" << file.fileName();
            continue;
        }
        SimAccessoryDescription description;
        std::string error;
        if (!readSimAccessoryDescription(file.readAll().toStdString(), description, error)) {
            qWarning() << "accessory description" << file.fileName() << "skipped:" << error.c_str();
            continue;
        }
        if (central->peripheral(description.address)) {
            qWarning() << "accessory description" << file.fileName() << "skipped: address already described";
            continue;
        }
        if (!logFolder.empty()) {
            // Log files are named by the address alone (":" left out), never by
            // a path taken from the description.
            QString address = QString::fromStdString(description.address);
            address.remove(QRegExp("[^0-9A-Za-z_-]"));
            description.logFile =
                QDir(QString::fromStdString(logFolder)).filePath("accessory-" + address + ".log").toStdString();
        }
        central->addPeripheral(description);
    }
    return central;
}

std::shared_ptr<SimPeripheral> SimBleCentral::addPeripheral(const SimAccessoryDescription& description)
{
    auto p = std::make_shared<SimPeripheral>(m_radio, description);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peripherals.push_back(p);
    return p;
}

std::shared_ptr<SimPeripheral> SimBleCentral::peripheral(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& p : m_peripherals) {
        if (p->description().address == address) {
            return p;
        }
    }
    return nullptr;
}

std::size_t SimBleCentral::accessoryCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& p : m_peripherals) {
        // A peripheral whose description yields no accessory is in range but not counted.
        n += p->accessory() ? 1 : 0;
    }
    return n;
}

void SimBleCentral::setAdapterPresent(bool present)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adapter = present;
}

void SimBleCentral::setBluetoothEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled = enabled;
}

int SimBleCentral::scanForCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scanForCalls;
}

int SimBleCentral::lastScanForMilliseconds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastScanFor;
}

std::vector<std::string> SimBleCentral::adapters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_adapter ? std::vector<std::string>{"sim0"} : std::vector<std::string>{};
}

bool SimBleCentral::bluetoothEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_adapter && m_enabled;
}

void SimBleCentral::scanStart()
{
    std::vector<std::shared_ptr<SimPeripheral>> list;
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_adapter || !m_enabled) {
            throw BleError("Bluetooth is off");
        }
        m_scanning = true;
        // After a quick stop and start, m_scanning is true again while tasks of the earlier scan
        // may still be queued. Only the number tells them apart.
        generation = ++m_generation;
        list = m_peripherals;
    }
    auto delay = kReportInterval;
    // Works on the copy taken under the lock, so a peripheral added later waits for the next scan.
    // With three peripherals, the second reporting twice, the reports fall due after 5, 10, 15 and
    // 20 ms.
    for (const auto& p : list) {
        for (int i = 0; i < (p->description().reportTwice ? 2 : 1); ++i) {
            std::shared_ptr<IBleLink> link = p;
            m_radio->post(delay, [this, link, generation] { report(link, generation); });
            delay += kReportInterval;
        }
    }
}

void SimBleCentral::report(std::shared_ptr<IBleLink> peripheral, unsigned generation)
{
    std::function<void(std::shared_ptr<IBleLink>)> callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_scanning || generation != m_generation) {
            return;
        }
        // Copied so that it can be called without the lock; a callback that calls scanStop() would
        // otherwise block on m_mutex.
        callback = m_onFound;
    }
    if (callback) {
        callback(std::move(peripheral));
    }
}

void SimBleCentral::scanStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scanning = false;
}

bool SimBleCentral::scanIsActive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scanning;
}

void SimBleCentral::scanFor(int milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_scanForCalls;
        m_lastScanFor = milliseconds;
    }
    // Records the full length but waits 50 ms at most: scanFor(10000) returns after about 50 ms.
    // It sends no reports; the caller fetches the list with scanGetResults().
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 50)));
}

std::vector<std::shared_ptr<IBleLink>> SimBleCentral::scanGetResults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_peripherals.begin(), m_peripherals.end()};
}

void SimBleCentral::setCallbackOnScanFound(std::function<void(std::shared_ptr<IBleLink>)> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onFound = std::move(callback);
}

} // namespace nl
