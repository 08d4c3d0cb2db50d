#pragma once

#include <cstdint>
#include <string>

// Records that the companion transfer manager and the companion pages
// exchange.
namespace mtp {

// One device file or folder together with the local path it goes to.
struct PendingItem
{
    std::string objectId;      // the device's object id
    std::wstring localPath;    // local file or folder it is copied to
    std::uint64_t size = 0;    // bytes as the device reports them; 0 for folders
    std::string modified;      // the device's raw modification date (see deviceTimeToUtc), empty for folders
    std::int64_t modifiedSecs = 0; // the same time as getModifiedTime gives it (set by collectFiles)
};

// What the device reports of one object. An empty name stands for an
// object that could not be read; callers skip it.
struct ObjectInfo
{
    std::string name;             // UTF-8
    std::string originalFileName; // UTF-8
    bool folder = false;          // the object is a folder (association)
    std::uint16_t format = 0;     // the object's format code
    std::uint64_t size = 0;       // bytes
    std::string modified;         // raw date text, "YYYYMMDDThhmmss" in the device's zone; empty when not reported
};

// One device folder paired with its local folder.
struct Location
{
    std::string objectId;
    std::string localPath; // UTF-8
};

// Counters of a listing: files listed and the sum of their sizes.
struct TransferStats
{
    int fileCount = 0;
    std::uint64_t totalBytes = 0;
};

// The open device's record.
struct DeviceInfo
{
    std::string model;
    float freeGB = 0.0f;  // units of 2^30 bytes
    float totalGB = 0.0f;
    int batteryLevel = 0; // percent
    std::string serialNumber;
};

// One project to load: the folder name on the device and the local folder
// name it is written to (equal unless the local name was numbered, as
// "Scan(1)" for the device folder "Scan").
struct ProjectRef
{
    std::string deviceName;
    std::string localName;
};

} // namespace mtp
