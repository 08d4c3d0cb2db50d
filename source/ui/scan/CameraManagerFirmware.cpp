// The camera manager as the device layer of the firmware upgrade manager.

#include "CameraManager.h"

#include "OTAManager.h"
#include "ScannerMgrResult.h"

#include <mutex>

// Forwards the firmware upgrade's calls to its camera manager until the
// manager detaches it; a call under way finishes before detach returns.
class CameraManagerOtaLink : public OtaDeviceLink
{
public:
    explicit CameraManagerOtaLink(CameraManager* camera) : m_camera(camera) {}

    void detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_camera = nullptr;
    }

    bool onlineDeviceInfo(nl::ScannerInfo& out) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_camera && m_camera->getOnlineDeviceInfo(out, 0);
    }

    std::shared_ptr<nl::IScannerMgr> scannerHandle() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_camera ? m_camera->getScannerHandle() : nullptr;
    }

    void disconnectScanner() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_camera) {
            m_camera->disconnectDevice(0);
        }
    }

    void reconnectScanner() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        nl::ScannerInfo info;
        if (!m_camera || !m_camera->getOnlineDeviceInfo(info, 0)) {
            return;
        }
        // As if the scanner had gone and come back: the manager forgets the
        // connection and connects it anew.
        m_camera->onDeviceChange({}, {info});
        m_camera->onDeviceChange({info}, {});
    }

    std::int32_t readProperty(int group, int id, nl::PropertyValue& value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_camera ? m_camera->getProperty(group, id, value, 0) : nl::ScannerMgrResult::NoObject;
    }

private:
    std::mutex m_mutex;
    CameraManager* m_camera;
};

void CameraManager::attachFirmwareUpgrade()
{
    if (m_otaLink) {
        return;
    }
    m_otaLink = std::make_shared<CameraManagerOtaLink>(this);
    OTAManager* ota = OTAManager::instance().get();
    ota->setDeviceLink(m_otaLink);
    // The announcement comes on the library's thread, 3 s after the
    // message; the manager takes it on its own thread.
    connect(this, &CameraManager::sigInRecoveryMode, ota, &OTAManager::slotInRecoveryMode, Qt::QueuedConnection);
    connect(this, &CameraManager::sigScannerDisconnect, ota, &OTAManager::slotScannerDisconnect);
    connect(this, &CameraManager::sigScannerConnect, ota, &OTAManager::checkFpgaUpgradeDone, Qt::QueuedConnection);
}

void CameraManager::detachFirmwareUpgrade()
{
    if (m_otaLink) {
        m_otaLink->detach();
        m_otaLink.reset();
    }
}
