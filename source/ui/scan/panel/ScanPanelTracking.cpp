// The stabiliser's depth tracking on the scan panel: every depth frame of
// the camera manager (queued to the GUI thread) gives the stabiliser one
// swing speed, sent through the accessory manager. The stabiliser's own
// tracking keys switch it (slotPartBtnClicked).

#include "ScanPanel.h"

#include "CameraManager.h"
#include "PartManagement.h"
#include "StabilizerTrackingScan.h"

#include <QString>
#include <QVector>

void ScanPanel::initStabilizerTracking(CameraManager* camera)
{
    PartManagement* parts = partManagement;
    // The latest depth image of whichever camera manager serves the panel
    // now, copied under that manager's lock.
    const auto depthImage = [this] {
        CameraManager* current = cameraManager();
        return current != nullptr ? current->getDepthSamples() : QVector<short>();
    };
    const auto move = [parts](int speed) {
        if (parts != nullptr) {
            parts->setYValue(PartManagement::kStabiliser, static_cast<float>(speed));
            parts->moveToValue(PartManagement::kStabiliser, 1);
        }
    };
    stabilizerTracking = new StabilizerTrackingScan(depthImage, move, this);
    StabilizerTrackingScan* tracking = stabilizerTracking;
    if (parts != nullptr) {
        connect(parts, &PartManagement::sigPartDevConnect, tracking,
                [tracking](QString name, QString address, PartManagement::AccessoriesType type, bool connected) {
                    tracking->slotPartDevConnect(name, address, type, connected);
                });
        connect(parts, &PartManagement::sigPartDevDisconnect, tracking,
                [tracking](QString name, QString address, PartManagement::AccessoriesType type) {
                    tracking->slotPartDevDisconnect(name, address, type);
                });
    }
    if (camera == nullptr) {
        m_unmadeConnections << QStringLiteral("sigDeepDataChanged -> StabilizerTrackingScan::slotDepthImageChange");
        return;
    }
    connect(camera, &CameraManager::sigDeepDataChanged, tracking, &StabilizerTrackingScan::slotDepthImageChange);
}

void ScanPanel::setStabilizerTrackingEnabled(bool on)
{
    if (stabilizerTracking != nullptr) {
        stabilizerTracking->setTrackingEnabled(on);
    }
}
