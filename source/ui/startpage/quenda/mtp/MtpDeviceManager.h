#pragma once

#include "MtpDeviceLink.h"
#include "MtpDeviceManagerBase.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// The transfer manager over device links: the first link that finds a
// companion device serves every device operation until the device goes
// away. Listing, copying and path resolution are one code for every link.
class MtpDeviceManager : public MtpDeviceManagerBase
{
public:
    MtpDeviceManager(std::vector<std::unique_ptr<mtp::DeviceLink>> links, QObject* parent = nullptr);
    // Ends the links' device threads first, so that no removal reaches a
    // manager being destroyed.
    ~MtpDeviceManager() override;

    bool ensureDeviceOpen() override;
    bool registerDeviceEvents() override;
    void load(const std::string& deviceRoot, const std::string& localRoot, mtp::TransferStats& stats,
              std::vector<std::vector<mtp::PendingItem>>& groups, const std::vector<mtp::ProjectRef>& projects,
              bool previewOnly) override;
    void transfer(const mtp::TransferStats* stats, std::vector<std::vector<mtp::PendingItem>> groups,
                  bool previewOnly) override;
    std::vector<mtp::Location> getBackupLocation(const std::vector<std::string>& devicePaths,
                                                 const std::string& localRoot, bool wholeRoot) override;
    std::vector<std::string> listChildren(const std::string& objectId) override;
    mtp::ObjectInfo getObjectInfo(const std::string& objectId) override;
    std::int64_t getModifiedTime(const mtp::ObjectInfo& info) override;
    std::int64_t readObjectData(const std::string& objectId, const DataSink& sink) override;
    bool setLocalFileTime(const std::wstring& localPath, const mtp::PendingItem& item) override;
    bool copyToLocal(const mtp::PendingItem& item) override;

    // The object id of the device folder named by components below the
    // first storage (the storage itself for none); empty when one of them
    // names no child.
    std::string resolvePath(const std::vector<std::string>& components);
    // The removal handler: runs on the link's device thread.
    void onDeviceDisconnected();

private:
    // Copies an object into localPath: true when expectedSize bytes
    // arrived and were written; otherwise the partial file is removed.
    bool copyObjectToFile(const std::string& objectId, const std::wstring& localPath, std::uint64_t expectedSize,
                          std::int64_t& delivered);

    std::vector<std::unique_ptr<mtp::DeviceLink>> m_links;
    std::atomic<mtp::DeviceLink*> m_link{nullptr};
};

namespace mtp {

// The manager the companion page uses: the simulated companions described
// in companionFolder (default: "companions" beside the program), then the
// companion device over USB (libmtp).
MtpDeviceManagerBase* createDeviceManager(QObject* parent, const QString& companionFolder = QString());

} // namespace mtp
