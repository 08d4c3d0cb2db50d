/*
 * Drives one companion device through libmtp, with libusb beside it to see whether the device is
 * still plugged in and to read its serial number. Public operations other than isOpen hand their
 * work to the device thread through m_thread->call, so they do not overlap with each other or with
 * the removal poll. A successful open has to come first; with no device, or after a detected
 * removal, queries return empty results and reads return -1. Ids form a tree: the root lists
 * storages as "s<id>", and storages and folders list objects as "o<storage>:<handle>", which
 * callers pass back in.
 */
#include "LibmtpDeviceLink.h"

#include "LogRecord.h"
#include "MtpRules.h"

#include <libmtp.h>
#include <libusb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mtp {
namespace {

// Only listChildren knows this id; objectInfo cannot parse it and returns an empty record.
constexpr const char* kRoot = "DEVICE";

// Takes over a string that libmtp allocated for the caller and frees it. Null becomes an empty
// text.
std::string takeText(char* text)
{
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// "s<id>" or "o<storage>:<handle>" into its numbers.
bool parseId(const std::string& id, bool& storage, std::uint32_t& storageId, std::uint32_t& handle)
{
    // "s65537" gives storage true, id 65537 and handle 0; "o65537:12" gives storage false, id
    // 65537 and handle 12. The outputs are meaningful only when the result is true.
    if (id.size() < 2 || (id[0] != 's' && id[0] != 'o')) {
        return false;
    }
    storage = id[0] == 's';
    char* end = nullptr;
    const unsigned long long first = std::strtoull(id.c_str() + 1, &end, 10);
    // An end pointer that has not moved means there were no digits. The range check keeps the cast
    // to 32 bits from silently cutting the number to another valid id.
    if (end == id.c_str() + 1 || first > 0xffffffffull) {
        return false;
    }
    storageId = static_cast<std::uint32_t>(first);
    handle = 0;
    if (storage) {
        // Nothing may follow the number, so "s1x" is refused.
        return *end == '\0';
    }
    if (*end != ':') {
        return false;
    }
    const char* rest = end + 1;
    const unsigned long long second = std::strtoull(rest, &end, 10);
    if (end == rest || *end != '\0' || second > 0xffffffffull) {
        return false;
    }
    handle = static_cast<std::uint32_t>(second);
    return true;
}

// Carries one read through libmtp's C callback. The sink is borrowed from the caller of
// readObject, and stoppedBySink tells a stop the sink asked for from a failed transfer.
struct ReadState
{
    const DeviceLink::Sink* sink;
    std::int64_t total = 0;
    bool stoppedBySink = false;
};

uint16_t putData(void*, void* priv, uint32_t length, unsigned char* data, uint32_t* taken)
{
    auto* state = static_cast<ReadState*>(priv);
    *taken = length;
    // Counted before the sink is asked, so a block the sink refuses is part of the total.
    state->total += length;
    if (!(*state->sink)(data, length)) {
        state->stoppedBySink = true;
        return LIBMTP_HANDLER_RETURN_CANCEL;
    }
    return LIBMTP_HANDLER_RETURN_OK;
}

} // namespace

LibmtpDeviceLink::LibmtpDeviceLink(int pollMs)
{
    static std::once_flag once;
    // libmtp's initialisation is global to the process, so further links skip it. It runs before
    // the thread exists and so before any poll.
    std::call_once(once, [] { LIBMTP_Init(); });
    m_thread = std::make_unique<DeviceThread>("mtp device", pollMs, [this] { poll(); });
}

LibmtpDeviceLink::~LibmtpDeviceLink()
{
    // The device and the libusb context are released on the thread that uses them, so this has to
    // come before stop. Dropping the handler first means no removal is reported during teardown.
    m_thread->call([this] {
        m_onRemoved = nullptr;
        closeDevice();
        if (m_usb) {
            libusb_exit(m_usb);
            m_usb = nullptr;
        }
    });
    m_thread->stop();
}

// Any earlier device is released first, so a failed open leaves none. Unlike close, this keeps a
// handler set by watchRemoval.
bool LibmtpDeviceLink::open()
{
    return m_thread->call([this] {
        closeDevice();
        return openFirstDevice();
    });
}

void LibmtpDeviceLink::close()
{
    m_thread->call([this] {
        m_onRemoved = nullptr;
        closeDevice();
    });
}

// Callable from other threads, hence the lock. It stays true after a detected removal until the
// device is closed or opened again.
bool LibmtpDeviceLink::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_device != nullptr;
}

bool LibmtpDeviceLink::watchRemoval(std::function<void()> onRemoved)
{
    return m_thread->call([this, onRemoved] {
        // One watcher at a time: a second one is refused until unwatchRemoval or close clears the
        // first. An empty function is refused too.
        if (!m_device || m_removed || m_onRemoved || !onRemoved) {
            return false;
        }
        m_onRemoved = onRemoved;
        return true;
    });
}

void LibmtpDeviceLink::unwatchRemoval()
{
    m_thread->call([this] { m_onRemoved = nullptr; });
}

// Expects m_device to be null, as open ensures, since the loop runs only while it is. The first
// device that opens, passes isCompanionDevice and shows a storage is kept; the others are
// released.
bool LibmtpDeviceLink::openFirstDevice()
{
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    const LIBMTP_error_number_t found = LIBMTP_Detect_Raw_Devices(&raw, &count);
    if (found != LIBMTP_ERROR_NONE || !raw) {
        std::free(raw);
        return false;
    }
    for (int i = 0; i < count && !m_device; ++i) {
        // Opened uncached because LIBMTP_Get_Files_And_Folders, used by listChildren, works only
        // on such devices.
        LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
        if (!device) {
            continue;
        }
        const std::string friendly = takeText(LIBMTP_Get_Friendlyname(device));
        const std::string model = takeText(LIBMTP_Get_Modelname(device));
        if (!isCompanionDevice(friendly, model)) {
            LIBMTP_Release_Device(device);
            continue;
        }
        if (LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0 || !device->storage) {
            NL_INFO << "Unable to access device memory!";
            LIBMTP_Release_Device(device);
            continue;
        }
        // The lock makes the new device visible to isOpen. Bus and address are copied out before
        // the raw list is freed; stillAttached and usbSerial find the device by them.
        std::lock_guard<std::mutex> lock(m_lock);
        m_device = device;
        m_bus = raw[i].bus_location;
        m_address = raw[i].devnum;
        m_removed = false;
    }
    std::free(raw);
    return m_device != nullptr;
}

// Does nothing to an already closed device except clear m_removed, so it can be called before each
// open.
void LibmtpDeviceLink::closeDevice()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_device) {
        LIBMTP_Release_Device(m_device);
        m_device = nullptr;
    }
    m_removed = false;
}

// The libusb context is made on first need and kept until destruction. When the bus cannot be read
// the answer is true, so that a libusb failure is not reported as a removal.
bool LibmtpDeviceLink::stillAttached()
{
    if (!m_usb && libusb_init(&m_usb) != 0) {
        m_usb = nullptr;
        return true; // cannot tell; the device calls will fail on their own
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_usb, &list);
    if (n < 0) {
        return true;
    }
    bool attached = false;
    for (ssize_t i = 0; i < n && !attached; ++i) {
        // A device that returns under another address counts as gone and has to be opened again.
        attached = libusb_get_bus_number(list[i]) == m_bus && libusb_get_device_address(list[i]) == m_address;
    }
    libusb_free_device_list(list, 1);
    return attached;
}

void LibmtpDeviceLink::poll()
{
    if (!m_device || m_removed || !m_onRemoved) {
        return;
    }
    if (stillAttached()) {
        return;
    }
    // Set before the handler runs so that later polls return early and the removal is reported
    // once. The device itself stays held until it is closed.
    m_removed = true;
    // A copy, so the function stays alive if m_onRemoved is cleared while it runs.
    const std::function<void()> handler = m_onRemoved;
    handler();
}

// Runs on the device thread as part of deviceInfo. The USB descriptor is asked first, matched by
// bus and address, and the MTP serial is used when that gives nothing.
std::string LibmtpDeviceLink::usbSerial()
{
    std::string serial;
    if (m_usb || libusb_init(&m_usb) == 0) {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_usb, &list);
        for (ssize_t i = 0; i < n && serial.empty(); ++i) {
            if (libusb_get_bus_number(list[i]) != m_bus || libusb_get_device_address(list[i]) != m_address) {
                continue;
            }
            libusb_device_descriptor descriptor;
            libusb_device_handle* handle = nullptr;
            // An index of 0 means the device has no serial string. The open is the last condition,
            // so a handle exists exactly when the block is entered and is closed there once.
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 && descriptor.iSerialNumber != 0 &&
                libusb_open(list[i], &handle) == 0) {
                unsigned char text[256] = {};
                const int length =
                    libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text, sizeof text - 1);
                if (length > 0) {
                    serial.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
                }
                libusb_close(handle);
            }
        }
        if (n >= 0) {
            libusb_free_device_list(list, 1);
        }
    }
    // Also covers a device that libusb may list but not open.
    if (serial.empty() && m_device) {
        serial = takeText(LIBMTP_Get_Serialnumber(m_device));
    }
    return serialFromUsbProperty(serial);
}

// The parts are read independently, so a failed battery or storage query leaves those fields at
// their defaults and the rest is still filled.
DeviceInfo LibmtpDeviceLink::deviceInfo()
{
    return m_thread->call([this] {
        DeviceInfo info;
        if (!m_device || m_removed) {
            return info;
        }
        info.model = takeText(LIBMTP_Get_Modelname(m_device));
        uint8_t maximum = 0;
        uint8_t current = 0;
        if (LIBMTP_Get_Batterylevel(m_device, &maximum, &current) == 0) {
            info.batteryLevel = batteryPercent(current, maximum);
        } else {
            LIBMTP_Clear_Errorstack(m_device);
        }
        // Asks the device again, so the free space is current rather than that of the time of
        // opening. Only the first storage is counted, in units of 2^30 bytes: 68719476736 gives
        // 64.
        if (LIBMTP_Get_Storage(m_device, LIBMTP_STORAGE_SORTBY_NOTSORTED) == 0 && m_device->storage) {
            info.totalGB = static_cast<float>(static_cast<double>(m_device->storage->MaxCapacity) / (1ull << 30));
            info.freeGB = static_cast<float>(static_cast<double>(m_device->storage->FreeSpaceInBytes) / (1ull << 30));
        }
        info.serialNumber = usbSerial();
        return info;
    });
}

std::vector<std::string> LibmtpDeviceLink::listChildren(const std::string& objectId)
{
    return m_thread->call([this, objectId] {
        std::vector<std::string> ids;
        if (!m_device || m_removed) {
            return ids;
        }
        if (objectId == kRoot) {
            // Uses the storage list already held by the device, without a new query.
            for (LIBMTP_devicestorage_t* s = m_device->storage; s; s = s->next) {
                ids.push_back("s" + std::to_string(s->id));
            }
            return ids;
        }
        bool storage = false;
        std::uint32_t storageId = 0;
        std::uint32_t handle = 0;
        if (!parseId(objectId, storage, storageId, handle)) {
            return ids;
        }
        // A storage id has no handle, so libmtp's root constant stands in for the parent folder.
        LIBMTP_file_t* files =
            LIBMTP_Get_Files_And_Folders(m_device, storageId, storage ? LIBMTP_FILES_AND_FOLDERS_ROOT : handle);
        while (files) {
            ids.push_back("o" + std::to_string(files->storage_id) + ":" + std::to_string(files->item_id));
            // The link has to be read before the entry is destroyed.
            LIBMTP_file_t* next = files->next;
            LIBMTP_destroy_file_t(files);
            files = next;
        }
        // A failed listing and an empty folder both give an empty list; clearing the errors keeps
        // them from piling up for later calls.
        LIBMTP_Clear_Errorstack(m_device);
        return ids;
    });
}

ObjectInfo LibmtpDeviceLink::objectInfo(const std::string& objectId)
{
    return m_thread->call([this, objectId] {
        ObjectInfo info;
        bool storage = false;
        std::uint32_t storageId = 0;
        std::uint32_t handle = 0;
        if (!m_device || m_removed || !parseId(objectId, storage, storageId, handle)) {
            return info;
        }
        // A storage has no file metadata, so it is described from the storage list as a folder. An
        // unknown storage id leaves the record empty.
        if (storage) {
            for (LIBMTP_devicestorage_t* s = m_device->storage; s; s = s->next) {
                if (s->id == storageId) {
                    info.name = s->StorageDescription ? s->StorageDescription : "storage";
                    info.folder = true;
                    info.format = 0x3001;
                }
            }
            return info;
        }
        LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(m_device, handle);
        if (!file) {
            LIBMTP_Clear_Errorstack(m_device);
            return info;
        }
        info.name = file->filename ? file->filename : "";
        info.originalFileName = info.name;
        info.folder = file->filetype == LIBMTP_FILETYPE_FOLDER;
        // Folders get the same format value as storages above, and their size is set to 0.
        info.format = info.folder ? 0x3001 : 0x3000;
        info.size = info.folder ? 0 : file->filesize;
        LIBMTP_destroy_file_t(file);
        // The raw date: libmtp's own conversion may pass through local time.
        info.modified = takeText(LIBMTP_Get_String_From_Object(m_device, handle, LIBMTP_PROPERTY_DateModified));
        LIBMTP_Clear_Errorstack(m_device);
        return info;
    });
}

// Returns -1 for no device or a failed transfer, 0 for an id that names no object, otherwise the
// bytes handed to the sink. The sink is captured by reference and must stay valid until the call
// returns; it is called from within the transfer, so a slow sink holds up other device work.
std::int64_t LibmtpDeviceLink::readObject(const std::string& objectId, const Sink& sink)
{
    return m_thread->call([this, objectId, &sink]() -> std::int64_t {
        bool storage = false;
        std::uint32_t storageId = 0;
        std::uint32_t handle = 0;
        if (!m_device || m_removed) {
            return -1;
        }
        if (!parseId(objectId, storage, storageId, handle) || storage) {
            return 0;
        }
        ReadState state;
        state.sink = &sink;
        const int result = LIBMTP_Get_File_To_Handler(m_device, handle, putData, &state, nullptr, nullptr);
        LIBMTP_Clear_Errorstack(m_device);
        // A stop by the sink also makes libmtp report an error but counts as a normal end: if the
        // second of two blocks of 1000 bytes is refused, the result is 2000.
        if (result != 0 && !state.stoppedBySink) {
            return -1;
        }
        return state.total;
    });
}

} // namespace mtp
