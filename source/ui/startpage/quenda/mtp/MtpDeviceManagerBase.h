#pragma once

#include "MtpRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The transfer manager behind the companion import page: keeps the
// companion device open and watched for its removal, lists its project
// folders into per-project file lists and copies them, lists and copies the
// files of a device folder whose names match a pattern, and reports
// progress, remaining time and removal through signals.
//
// The device-level operations are virtual; MtpDeviceManager supplies them
// over a device link (libmtp or the simulated companion). Device failures
// come back as empty results (empty list, empty record, false, 0 bytes),
// never as exceptions; only a local folder that cannot be created raises a
// std::filesystem error out of collectFiles and load.
//
// The members are public: the page reads and writes several of them.
// Flags and counters that a worker and the GUI thread share are atomics.
class MtpDeviceManagerBase : public QObject
{
    Q_OBJECT

public:
    // Called with each file before it is copied: (local path, files done,
    // files in all, remaining seconds).
    using CopyProgress = std::function<void(std::wstring localPath, int done, int total, int remainingSeconds)>;
    // Receives the data of an object chunk by chunk; false stops the read.
    using DataSink = std::function<bool(const void* data, std::uint64_t length)>;

    explicit MtpDeviceManagerBase(QObject* parent = nullptr);
    ~MtpDeviceManagerBase() override;

    // When m_connected is set: whether a device is held; otherwise drop any
    // held device, open the companion device and report whether one is held.
    virtual bool ensureDeviceOpen() = 0;
    // Watch the open device for its removal and fill m_deviceInfo; false
    // without a device, when already watching, or when that fails.
    virtual bool registerDeviceEvents() = 0;
    // One list of files per project under deviceRoot (or, for an empty
    // project list, one list of the whole folder), local folders created
    // under localRoot.
    virtual void load(const std::string& deviceRoot, const std::string& localRoot, mtp::TransferStats& stats,
                      std::vector<std::vector<mtp::PendingItem>>& groups, const std::vector<mtp::ProjectRef>& projects,
                      bool previewOnly) = 0;
    // Copy the lists of load.
    virtual void transfer(const mtp::TransferStats* stats, std::vector<std::vector<mtp::PendingItem>> groups,
                          bool previewOnly) = 0;
    // Direct children of deviceFolder whose whole names match pattern
    // (ECMAScript; empty: every name), not empty, into items by name.
    virtual void collectFiles(const std::string& deviceFolder, const std::string& localRoot,
                              std::map<std::string, mtp::PendingItem>* items, const std::string& pattern);
    // Copy the entries of items in name order; files whose local copy has
    // the device's size are not read again.
    // Returns the number of entries that could not be copied (0 when all
    // arrived or were complete already).
    virtual int copyFiles(const mtp::TransferStats* stats, const std::map<std::string, mtp::PendingItem>* items,
                           CopyProgress progress, bool keepDeviceTimes);
    // Each device path resolved to its folder, paired with localRoot (whole
    // root) or localRoot + "/" + the path's last component.
    virtual std::vector<mtp::Location> getBackupLocation(const std::vector<std::string>& devicePaths,
                                                         const std::string& localRoot, bool wholeRoot);
    virtual std::vector<std::string> listChildren(const std::string& objectId);
    virtual mtp::ObjectInfo getObjectInfo(const std::string& objectId);
    // The record's date as seconds since 1970 UTC; 0 when it has none.
    virtual std::int64_t getModifiedTime(const mtp::ObjectInfo& info);
    // Bytes delivered to sink; 0 when the data cannot be opened; negative
    // on a device error.
    virtual std::int64_t readObjectData(const std::string& objectId, const DataSink& sink);
    // The local file's modification time from the item's device date.
    virtual bool setLocalFileTime(const std::wstring& localPath, const mtp::PendingItem& item);
    // The object's data into item.localPath; true when the whole file
    // arrived and was written (a partial file is removed).
    virtual bool copyToLocal(const mtp::PendingItem& item);

    // The stop request; with true, returns once a running collectFiles or
    // copyFiles has ended.
    void setStop(bool stop);
    // The size recorded in a project root file: -1 when it cannot be read,
    // 104857600 when it records none.
    std::int64_t readProjectSize(const std::string& path);
    // The components of path between "/" characters, empty ones left out.
    static std::vector<std::string> splitPath(const std::string& path);

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_transferredFiles{0};
    mtp::DeviceInfo m_deviceInfo;
    std::map<std::string, std::int64_t> m_projectSizes;
    std::atomic<bool> m_firstOfBatch{true};
    std::atomic<std::uint64_t> m_totalBytes{0};
    std::atomic<std::uint64_t> m_transferredBytes{0};
    std::atomic<std::int64_t> m_elapsedSeconds{0};
    std::atomic<std::int64_t> m_remainingSeconds{0};
    QDateTime m_batchStart;
    std::function<void(void*)> m_deviceRemovedHandler;
    std::mutex m_mutex;
    std::string m_destinationRoot;

signals:
    // Import only: after each project's files, whether every one of them
    // arrived (or nothing needed copying).
    void sigTransferFinished(bool ok);
    // Import only: progress in percent after each file copied (20-100).
    void sigTransferedBytesRatio(int percent);
    // Import only: a load of exactly one project starts (its local name).
    void sigTransferingBegin(QString name);
    // The device was unplugged.
    void sigDeviceDisconnect();
    // Import only: seconds left in the batch, -1 while no estimate exists.
    void sigEstimatedTimeRemaining(int seconds);
    void sigLoadBegin();
    void sigLoadFinished();
};
