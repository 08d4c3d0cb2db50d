/*
 * Keeps the process's list of simulated scanners, moves them between offline, online and recovery,
 * and plays firmware transfers to them. Callers get the one library from instance(); devices come
 * from JSON files in a folder or from addDevice. Presence changes post notifications to the task
 * queue, and delayed steps such as a restart or a transfer's end wait on the same queue. m_mutex
 * guards the lists, handlers and counters and is released before a handler runs, while m_callMutex
 * is held during the call. Queued work carries a generation, transition or reset count and gives
 * up when that has changed.
 */
#include "SimLibrary.h"

#include "FirmwareTransfer.h"
#include "KxError.h"
#include "KxLog.h"

#include "Md5.h"
#include "UtilFile.h"
#include "jsonxx.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

namespace kx {
namespace detail {

namespace {

// The library's holder: never destroyed itself, so that calls during the
// process's end find it; the reaper lets the library go when static objects
// are destroyed, which joins its threads.
struct Holder
{
    // Guards the three fields below. reset() calls settings(), and so takes this mutex, while it
    // holds m_mutex; code that holds this one must therefore not wait for the m_mutex of a library
    // already in use.
    std::mutex mutex;
    std::shared_ptr<SimLibrary> library;
    SdkSettings settings;
    // Set at the process's end; from then on instance() returns null instead of building a second
    // library.
    bool ended = false;
};

Holder& holder()
{
    // Built on first use, so static initialisers elsewhere can call in whatever order they run.
    static Holder* const h = new Holder;
    return *h;
}

struct Reaper
{
    ~Reaper()
    {
        // Takes the reference out under the lock but lets it go after the lock has ended. Tearing
        // the library down shuts devices down, and their callback from makeDevice reads
        // settings(), which would lock the same mutex again.
        std::shared_ptr<SimLibrary> library;
        {
            std::lock_guard<std::mutex> lock(holder().mutex);
            library.swap(holder().library);
            holder().ended = true;
        }
        if (library) {
            // Queued tasks hold shared pointers to the library that owns the queue. Unless they
            // are dropped here, that circle would keep the library alive after this last reference
            // goes.
            library->dropTasks();
        }
    }
};
Reaper g_reaper;

// 67108864 bytes, small enough for the cast to int where the MD5 is computed.
constexpr std::int64_t kMaxPackageSize = 64 << 20;

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts 1 to 31 visible ASCII characters: "1.2.0" passes, "1.2 b" fails for its space. Bytes
// above 127 fail whether char is signed or not.
bool isFirmwareText(const std::string& text)
{
    if (text.empty() || text.size() > 31) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; });
}

} // namespace

// The library is built by the first call, with the settings as they stand then. Returns null once
// the process's static objects are being destroyed, so callers must test the result.
std::shared_ptr<SimLibrary> SimLibrary::instance()
{
    Holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.library && !h.ended) {
        h.library = std::shared_ptr<SimLibrary>(new SimLibrary(h.settings));
    }
    return h.library;
}

std::int32_t SimLibrary::applySdkConfig(const std::string& text)
{
    Holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Only the stored settings change. A library that already exists keeps its devices until
    // reset() or rescan() looks at the settings again.
    return h.settings.parse(text) ? ErrorCode::Ok : ErrorCode::InvalidArgument;
}

SdkSettings SimLibrary::settings()
{
    Holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.settings;
}

// The settings come in as an argument because instance() holds the holder's mutex during
// construction, and settings() would lock it a second time.
SimLibrary::SimLibrary(const SdkSettings& settings)
{
    m_folder = settings.resolvedDeviceFolder();
    loadFolder(m_folder, settings.simulation);
}

// Each task posted in this code holds a shared pointer to the library, so destruction starts only
// when none of them is left waiting.
SimLibrary::~SimLibrary()
{
    m_tasks.clear();
    for (const auto& device : m_devices) {
        device->shutdown();
    }
}

// ---------------------------------------------------------------- devices

std::shared_ptr<SimDevice> SimLibrary::makeDevice(const std::string& text, const std::string& baseFolder,
                                                  bool fromFolder, std::string& why) const
{
    DeviceDescription description;
    if (!DeviceDescription::parse(text, baseFolder, description, why)) {
        return nullptr;
    }
    // rescan() removes only devices that carry this mark, so those from addDevice survive it.
    description.fromFolder = fromFolder;
    // The callback reads the buffer count when it is called, so a later applySdkConfig reaches
    // existing devices.
    return std::make_shared<SimDevice>(std::move(description), [] { return SimLibrary::settings().frameBufferCount; });
}

void SimLibrary::loadFolder(const std::string& folder, bool simulation)
{
    if (!simulation) {
        logInfo("simulated scanners are switched off");
        return;
    }
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened gives an end iterator instead of an
    // exception, and the loop is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    if (error) {
        logWarn("device folder {} cannot be read", folder);
    }
    // Directory order is unspecified. Sorting makes the result repeatable: if a.json and b.json
    // name the same serial, a.json wins.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string text;
        if (util::readFileText(file.u8string(), text) == 0) {
            logWarn("device description {} cannot be read", file.u8string());
            continue;
        }
        std::string why;
        const std::shared_ptr<SimDevice> device = makeDevice(text, folder, true, why);
        if (!device) {
            logWarn("device description {} refused: {}", file.u8string(), why);
            continue;
        }
        // One lock covers both the search for the serial and the insertion, so no other thread can
        // add the same serial in between.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::any_of(m_devices.begin(), m_devices.end(),
                        [&](const auto& d) { return d->serial() == device->serial(); })) {
            logWarn("device description {} repeats serial {}", file.u8string(), device->serial());
            continue;
        }
        addLocked(device);
        // Presence is set directly, without notifications: this runs in the constructor, where
        // shared_from_this() cannot be used yet, or after reset() has dropped the handlers. A
        // handler set later is told what is present.
        if (device->description().recoveryMode) {
            device->setPresence(SimDevice::Presence::Recovery);
        } else if (device->description().online) {
            device->setPresence(SimDevice::Presence::Online);
        }
    }
}

// The caller must hold m_mutex and must have ruled out a repeated serial; nothing is checked here.
void SimLibrary::addLocked(const std::shared_ptr<SimDevice>& device)
{
    m_devices.push_back(device);
}

std::vector<CameraInfo> SimLibrary::onlineDevices() const
{
    std::vector<std::shared_ptr<SimDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is copied so that the devices are asked for their state without m_mutex held.
        devices = m_devices;
    }
    std::vector<CameraInfo> result;
    for (const auto& device : devices) {
        if (device->presence() == SimDevice::Presence::Online) {
            result.push_back(device->info());
        }
    }
    return result;
}

// The device may be removed as soon as the lock is gone. Delayed steps therefore look the serial
// up again and compare pointers, which also tells a new device with the same serial from the old
// one.
std::shared_ptr<SimDevice> SimLibrary::findDevice(const std::string& serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& device : m_devices) {
        if (device->serial() == serial) {
            return device;
        }
    }
    return nullptr;
}

std::vector<std::string> SimLibrary::knownDevices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& device : m_devices) {
        result.push_back(device->serial());
    }
    return result;
}

std::int32_t SimLibrary::addDevice(const std::string& text, const std::string& baseFolder, bool online)
{
    std::string why;
    const std::shared_ptr<SimDevice> device = makeDevice(text, baseFolder, false, why);
    if (!device) {
        logWarn("device description refused: {}", why);
        return ErrorCode::InvalidArgument;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::any_of(m_devices.begin(), m_devices.end(),
                        [&](const auto& d) { return d->serial() == device->serial(); })) {
            // A repeated serial leaves the existing device untouched.
            return ErrorCode::Busy;
        }
        addLocked(device);
    }
    // Recovery mode in the description outranks the online argument. The description's own online
    // field is not consulted here, unlike in loadFolder and rescan.
    if (device->description().recoveryMode) {
        announceRecovery(device);
    } else if (online) {
        bringOnline(device);
    }
    return ErrorCode::Ok;
}

std::int32_t SimLibrary::plug(const std::string& serial)
{
    const std::shared_ptr<SimDevice> device = findDevice(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    // A device waiting out its restart is offline as well, so it can be plugged in before the
    // delay is over.
    if (device->presence() != SimDevice::Presence::Offline) {
        return ErrorCode::StreamState;
    }
    bringOnline(device);
    return ErrorCode::Ok;
}

std::int32_t SimLibrary::unplug(const std::string& serial)
{
    const std::shared_ptr<SimDevice> device = findDevice(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    if (device->presence() == SimDevice::Presence::Offline) {
        return ErrorCode::StreamState;
    }
    // A device in recovery can be unplugged too, but takeOffline announces only the loss of an
    // online one. Stopping the transfers marks them failed now, so their scheduled end does
    // nothing.
    takeOffline(device, SimDevice::Presence::Offline);
    stopTransfersTo(device);
    return ErrorCode::Ok;
}

std::int32_t SimLibrary::remove(const std::string& serial)
{
    const std::shared_ptr<SimDevice> device = findDevice(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    // Unlike unplug(), this accepts a device that is already offline. The local shared pointer
    // keeps it alive for the shutdown after it has left the list.
    takeOffline(device, SimDevice::Presence::Offline);
    stopTransfersTo(device);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
    }
    device->shutdown();
    return ErrorCode::Ok;
}

// Matches the folder against the list by serial. If the folder held A and B and now holds B and C,
// A is removed, C is added and B stays as it is, even when its file has changed.
std::int32_t SimLibrary::rescan()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        folder = m_folder;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::u8path(folder), error)) {
        return ErrorCode::NotFound;
    }
    // The folder's devices as they are now.
    std::map<std::string, std::string> described;  // serial -> text
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string text;
        DeviceDescription d;
        std::string why;
        // Files that do not parse are passed over, so a device whose file became unreadable counts
        // as gone. Of several files with one serial, the first by name counts.
        if (util::readFileText(file.u8string(), text) > 0 && DeviceDescription::parse(text, folder, d, why) &&
            described.count(d.serial) == 0) {
            described[d.serial] = text;
        }
    }
    std::vector<std::shared_ptr<SimDevice>> gone;
    std::set<std::string> present;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& device : m_devices) {
            present.insert(device->serial());
            if (device->description().fromFolder && described.count(device->serial()) == 0) {
                gone.push_back(device);
            }
        }
    }
    // Done after the lock has ended, because remove() takes m_mutex itself.
    for (const auto& device : gone) {
        remove(device->serial());
    }
    // With simulation switched off, vanished devices still go but no new ones come.
    if (!settings().simulation) {
        return ErrorCode::Ok;
    }
    for (const auto& entry : described) {
        if (present.count(entry.first) != 0) {
            continue;
        }
        std::string why;
        const std::shared_ptr<SimDevice> device = makeDevice(entry.second, folder, true, why);
        if (!device) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            addLocked(device);
        }
        if (device->description().recoveryMode) {
            announceRecovery(device);
        } else if (device->description().online) {
            bringOnline(device);
        }
    }
    return ErrorCode::Ok;
}

void SimLibrary::reset(const std::string& folder)
{
    std::vector<std::shared_ptr<SimDevice>> old;
    {
        // Everything is swapped or cleared under one lock, so other threads see either the old
        // state or the emptied one. The raised counters void work that has already left the queue:
        // handler generations stop notifications, and the reset count makes a transfer's end fail.
        std::lock_guard<std::mutex> lock(m_mutex);
        old.swap(m_devices);
        m_folder = folder.empty() ? settings().resolvedDeviceFolder() : folder;
        ++m_resetCount;
        ++m_onlineGeneration;
        ++m_offlineGeneration;
        m_onlineHandler = nullptr;
        m_onlineUser = nullptr;
        m_offlineHandler = nullptr;
        m_offlineUser = nullptr;
        // Old handles become unknown, and upgradeProgress answers 255 for them.
        m_transfers.clear();
        m_tasks.clear();
    }
    if (!onLibraryThread()) {
        // Taking and releasing the mutex waits for a handler call in progress, so the old devices
        // are shut down only after it returns. On the library's thread that call may be the one
        // running this code, and waiting would deadlock.
        std::lock_guard<std::mutex> call(m_callMutex);
    }
    for (const auto& device : old) {
        device->shutdown();
    }
    std::string current;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        current = m_folder;
    }
    loadFolder(current, settings().simulation);
}

// ------------------------------------------------------- presence changes

void SimLibrary::bringOnline(const std::shared_ptr<SimDevice>& device)
{
    // A pending FPGA stage ends as the device starts up again.
    if (!device->description().fpgaStuck) {
        // With fpgaStuck set, the flag raised by a firmware upgrade outlasts the restart.
        device->setFpgaPending(false);
    }
    device->setPresence(SimDevice::Presence::Online);
    logInfo("device {} online", device->serial());
    notifyChange({device->info()}, {});
}

void SimLibrary::takeOffline(const std::shared_ptr<SimDevice>& device, SimDevice::Presence to)
{
    // Read before the change, since only a device that was online has a departure to report;
    // leaving recovery stays silent.
    const bool wasOnline = device->presence() == SimDevice::Presence::Online;
    device->setPresence(to);
    if (wasOnline) {
        logInfo("device {} offline", device->serial());
        notifyChange({}, {device->info()});
        notifyMessage(device, "offline");
    }
}

void SimLibrary::announceRecovery(const std::shared_ptr<SimDevice>& device)
{
    device->setPresence(SimDevice::Presence::Recovery);
    logInfo("device {} waits in recovery mode", device->serial());
    notifyMessage(device, "upgradeAlarm");
}

// Goes offline now and comes back after restartMs. The transition number is read after going
// offline, so it identifies this very absence; if it differs when the delay ends, something else
// has moved the device and the step is dropped. The weak pointer lets a removed device be freed
// meanwhile.
void SimLibrary::restart(const std::shared_ptr<SimDevice>& device)
{
    takeOffline(device, SimDevice::Presence::Offline);
    const std::uint64_t transition = device->transition();
    std::weak_ptr<SimDevice> weak = device;
    schedule(device->description().restartMs, [this, weak, transition] {
        const std::shared_ptr<SimDevice> d = weak.lock();
        if (d && d->transition() == transition && findDevice(d->serial()) == d) {
            bringOnline(d);
        }
    });
}

bool SimLibrary::enterRecovery(const std::string& serial)
{
    const std::shared_ptr<SimDevice> device = findDevice(serial);
    if (!device || device->isNetworked() || device->presence() != SimDevice::Presence::Online) {
        return false;
    }
    // Asked after the other conditions, so a call that would be refused anyway does not use up a
    // planned failure.
    if (device->consumeFailure(sim::Failure::RecoveryRefused)) {
        logWarn("device {} refuses recovery mode", device->serial());
        return false;
    }
    takeOffline(device, SimDevice::Presence::Offline);
    const std::uint64_t transition = device->transition();
    std::weak_ptr<SimDevice> weak = device;
    schedule(device->description().restartMs, [this, weak, transition] {
        const std::shared_ptr<SimDevice> d = weak.lock();
        if (d && d->transition() == transition && findDevice(d->serial()) == d) {
            announceRecovery(d);
        }
    });
    // True means only that the change has begun: the device is offline now and is announced in
    // recovery after restartMs.
    return true;
}

bool SimLibrary::leaveRecovery(const std::string& serial)
{
    const std::shared_ptr<SimDevice> device = findDevice(serial);
    if (!device || device->presence() != SimDevice::Presence::Recovery) {
        return false;
    }
    // The device returns online after restartMs, not by the time this call ends.
    restart(device);
    return true;
}

// ---------------------------------------------------------- notifications

std::int32_t SimLibrary::setOnlineHandler(OnlineHandler handler, void* user)
{
    std::vector<CameraInfo> present;
    if (handler) {
        // A new handler is first told of the devices already online, as if they had just arrived.
        // The list is fetched before locking because onlineDevices() takes m_mutex itself.
        present = onlineDevices();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Notifications queued for the previous handler carry the old number and are dropped, also
        // when the handler is only being cleared.
        ++m_onlineGeneration;
        m_onlineHandler = handler;
        m_onlineUser = handler ? user : nullptr;
    }
    if (!present.empty()) {
        notifyChange(std::move(present), {});
    }
    // A notification under way on the library's thread ends before this returns.
    if (!onLibraryThread()) {
        // A handler that calls this function runs on that thread with m_callMutex already held, so
        // locking it there would deadlock.
        std::lock_guard<std::mutex> call(m_callMutex);
    }
    return ErrorCode::Ok;
}

std::int32_t SimLibrary::setOfflineHandler(OfflineHandler handler, void* user)
{
    std::vector<std::shared_ptr<SimDevice>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_offlineGeneration;
        m_offlineHandler = handler;
        m_offlineUser = handler ? user : nullptr;
        // Devices waiting in recovery are announced again to a new handler, which would otherwise
        // miss alarms raised before it was set. Online devices are not reported through this
        // handler.
        if (handler) {
            for (const auto& device : m_devices) {
                waiting.push_back(device);
            }
        }
    }
    for (const auto& device : waiting) {
        if (device->presence() == SimDevice::Presence::Recovery) {
            notifyMessage(device, "upgradeAlarm");
        }
    }
    if (!onLibraryThread()) {
        std::lock_guard<std::mutex> call(m_callMutex);
    }
    return ErrorCode::Ok;
}

// Arrivals and departures both go to the online handler; the offline handler gets the JSON
// messages of notifyMessage. Without a handler the change is dropped, not kept for later.
void SimLibrary::notifyChange(std::vector<CameraInfo> arrived, std::vector<CameraInfo> left)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_onlineHandler) {
        return;
    }
    // Handler, user pointer and generation are copied together, so the task calls a matching set
    // or nothing.
    const std::uint64_t generation = m_onlineGeneration;
    const OnlineHandler handler = m_onlineHandler;
    void* const user = m_onlineUser;
    m_tasks.post(Clock::now(), [this, self = shared_from_this(), generation, handler, user,
                                arrived = std::move(arrived), left = std::move(left)] {
        // Taken before m_mutex and held through the call. m_mutex is released before the handler
        // runs, so the handler can call back into the library.
        std::lock_guard<std::mutex> call(m_callMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked with m_callMutex held. Whoever replaces the handler raises the number and
            // then waits for m_callMutex, so the old handler either finishes before that wait ends
            // or is not called at all.
            if (generation != m_onlineGeneration) {
                return;
            }
        }
        handler(arrived, left, user);
    });
}

void SimLibrary::notifyMessage(const std::shared_ptr<SimDevice>& device, const std::string& messageId)
{
    // The text is put together before m_mutex is taken, which keeps the locked part short.
    const CameraInfo info = device->info();
    jsonxx::json_variant message(jsonxx::json_kind::object);
    message["connectMode"] = std::string(device->isNetworked() ? "network" : "usb");
    message["serial"] = infoText(info.serialNumber);
    message["firmware"] = infoText(info.firmwareVersion);
    message["algo"] = infoText(info.algorithmVersion);
    message["uniqueId"] = infoText(info.address);
    message["msgId"] = messageId;
    std::string text = message.to_text();

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_offlineHandler) {
        return;
    }
    const std::uint64_t generation = m_offlineGeneration;
    const OfflineHandler handler = m_offlineHandler;
    void* const user = m_offlineUser;
    m_tasks.post(Clock::now(), [this, self = shared_from_this(), generation, handler, user, text = std::move(text)] {
        std::lock_guard<std::mutex> call(m_callMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (generation != m_offlineGeneration) {
                return;
            }
        }
        // The text belongs to the task, so a handler that needs it after returning must copy it.
        handler(text.data(), static_cast<std::int32_t>(text.size()), user);
    });
}

// ------------------------------------------------------------- firmware

void* SimLibrary::startUpgrade(const CameraInfo& info, const std::string& packagePath,
                               const std::string& packageMd5)
{
    // The device and the package are checked in full before anything changes, and a refusal
    // returns null. Otherwise the returned handle identifies the transfer until releaseUpgrade()
    // or reset().
    const std::shared_ptr<SimDevice> device = findDevice(infoText(info.serialNumber));
    if (!device) {
        logWarn("firmware: no device {}", infoText(info.serialNumber));
        return nullptr;
    }
    const SimDevice::Presence presence = device->presence();
    if (presence != SimDevice::Presence::Online && presence != SimDevice::Presence::Recovery) {
        logWarn("firmware: device {} is not there", device->serial());
        return nullptr;
    }
    const std::int64_t size = util::fileSize(packagePath);
    std::vector<char> bytes;
    // The bytes read must match the size asked for, so a package that shrank or could only partly
    // be read is refused.
    if (size <= 0 || size > kMaxPackageSize ||
        util::readFileToVector(packagePath, bytes) != static_cast<std::size_t>(size)) {
        logWarn("firmware: package {} cannot be read", packagePath);
        return nullptr;
    }
    // Room for 32 hexadecimal digits and the closing zero.
    char digest[33] = {};
    if (md5OfString(bytes.data(), static_cast<int>(bytes.size()), digest, sizeof(digest)) != 32 ||
        lower(packageMd5) != digest) {
        logWarn("firmware: package {} does not have the MD5 given", packagePath);
        return nullptr;
    }
    std::string firmware;
    std::string algorithm;
    try {
        // Text that is not JSON makes the parser throw; the handler below turns that into a
        // refusal.
        const jsonxx::json_variant package = jsonxx::json_variant::from_text(std::string(bytes.begin(), bytes.end()));
        const auto fw = package.find("firmware");
        if (!package.is_object() || fw == package.end() || !fw->is_string() || !isFirmwareText(fw->get_string())) {
            logWarn("firmware: package {} names no firmware version", packagePath);
            return nullptr;
        }
        firmware = fw->get_string();
        const auto algo = package.find("algorithm");
        // The algorithm version is optional and stays empty when the package does not name one.
        if (algo != package.end()) {
            if (!algo->is_string() || !isFirmwareText(algo->get_string())) {
                logWarn("firmware: package {} has an unusable algorithm version", packagePath);
                return nullptr;
            }
            algorithm = algo->get_string();
        }
        const auto models = package.find("models");
        // A package without "models" fits each model. With ["A1", "B2"] only those two codes pass,
        // and a value that is not an array fits none.
        if (models != package.end()) {
            bool fits = false;
            if (models->is_array()) {
                for (const auto& m : *models) {
                    fits = fits || (m.is_string() && m.get_string() == device->description().modelCode());
                }
            }
            if (!fits) {
                logWarn("firmware: package {} does not fit model {}", packagePath, device->description().modelCode());
                return nullptr;
            }
        }
    } catch (const std::exception& e) {
        logWarn("firmware: package {} does not read: {}", packagePath, e.what());
        return nullptr;
    }

    FirmwareTransfer::Outcome outcome = FirmwareTransfer::Outcome::Finish;
    // The failure is asked for first, so when both are planned this transfer fails and the stall
    // is not consumed.
    if (device->consumeFailure(sim::Failure::FirmwareTransfer)) {
        outcome = FirmwareTransfer::Outcome::Fail;
    } else if (device->consumeFailure(sim::Failure::FirmwareStall)) {
        outcome = FirmwareTransfer::Outcome::Stall;
    }
    auto transfer = std::make_shared<FirmwareTransfer>(device, firmware, algorithm, device->description().upgradeMs,
                                                       outcome);
    // The address serves only as a key; the map entry owns the transfer.
    void* const handle = transfer.get();
    std::uint64_t resetCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transfers[handle] = transfer;
        // Read under the same lock as the insertion, so a reset after this point shows as a
        // different count.
        resetCount = m_resetCount;
    }
    logInfo("firmware: transfer of {} to {} started", firmware, device->serial());
    if (transfer->endMs() < 0) {
        return handle;  // stalls: ends only when the device goes or the handle is released
    }
    // Weak, so releasing the handle frees the transfer and turns its scheduled end into nothing.
    std::weak_ptr<FirmwareTransfer> weak = transfer;
    schedule(transfer->endMs(), [this, weak, resetCount] {
        const std::shared_ptr<FirmwareTransfer> t = weak.lock();
        if (!t || !t->isRunning()) {
            return;  // released (abandoned), or stopped by an unplug
        }
        const std::shared_ptr<SimDevice> d = t->device();
        bool sameLibrary = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sameLibrary = resetCount == m_resetCount;
        }
        // The device must still be the listed one and present. Recovery counts as present, so a
        // device waiting there can be given firmware.
        if (t->fails() || !d || !sameLibrary || findDevice(d->serial()) != d ||
            d->presence() == SimDevice::Presence::Offline) {
            t->markFailed();
            logWarn("firmware: transfer failed");
            return;
        }
        // The device restarts with the new firmware and runs its FPGA stage;
        // only then is the transfer done.
        d->setFirmware(t->firmware(), t->algorithm());
        // Set before the restart, because bringOnline clears the flag when the device returns.
        d->setFpgaPending(true);
        logInfo("firmware: device {} took {}", d->serial(), t->firmware());
        // restart() goes offline through takeOffline and not through unplug(), which would mark
        // this transfer failed before it is marked done.
        restart(d);
        t->markDone();
    });
    return handle;
}

std::int32_t SimLibrary::upgradeProgress(void* handle)
{
    std::shared_ptr<FirmwareTransfer> transfer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_transfers.find(handle);
        if (it == m_transfers.end()) {
            // The answer for a handle that is not in the map, such as one already released.
            return 255;
        }
        // The shared copy keeps the transfer alive if another thread releases the handle before
        // progress() is read.
        transfer = it->second;
    }
    return transfer->progress();
}

void SimLibrary::stopTransfersTo(const std::shared_ptr<SimDevice>& device)
{
    std::vector<std::shared_ptr<FirmwareTransfer>> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_transfers) {
            if (entry.second->device() == device) {
                running.push_back(entry.second);
            }
        }
    }
    for (const auto& transfer : running) {
        // Logs only where markFailed() reports true, and runs outside m_mutex on the copied list.
        if (transfer->markFailed()) {
            logWarn("firmware: transfer to {} stopped, the device was unplugged", device->serial());
        }
    }
}

void SimLibrary::releaseUpgrade(void* handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Releasing a running transfer abandons it, since its end task can no longer lock its weak
    // pointer. An unknown handle erases nothing.
    m_transfers.erase(handle);
}

// ------------------------------------------------------------- the thread

void SimLibrary::schedule(int delayMs, std::function<void()> task)
{
    // A negative delay counts as zero, so the task is due at once. The captured self keeps the
    // library alive while the task waits, which the plain this pointers inside the tasks rely on.
    m_tasks.post(Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs),
                 [self = shared_from_this(), task = std::move(task)] { task(); });
}

void SimLibrary::dropTasks()
{
    m_tasks.clear();
}

// Tells callers whether they may wait for m_callMutex; on this thread they might already be inside
// a handler call that holds it.
bool SimLibrary::onLibraryThread() const
{
    return m_tasks.onThread();
}

} // namespace detail
} // namespace kx
