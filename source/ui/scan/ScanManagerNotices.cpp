// Engine notices and render records, clean-up, scanner connection hooks,
// the continued scan and the marker list.

#include "ScanManager.h"

#include "CameraManager.h"
#include "IScan.h"
#include "LogRecord.h"
#include "NotifyUser.h"
#include "ScanRenderData.h"
#include "ScanStateBase.h"
#include "ScanSubProject.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace {

// A status that reaches the user only through the ratio rule.
constexpr int kLowRatioStatus = 0x10008;
// The bound is exclusive: a KindValue notice whose extra is 0.29 raises the low-ratio message, one
// of exactly 0.3f does not.
constexpr float kLowRatio = 0.3f;

// Both numbers are printed in hex, so kind 1 with 0x10008 reads "type 0x1, value 0x10008.". The
// cast keeps a negative value to its own width: -1 reads 0xffffffff.
QString noticeText(int kind, int value)
{
    return QStringLiteral("type 0x%1, value 0x%2.").arg(kind, 0, 16).arg(static_cast<unsigned>(value), 0, 16);
}

} // namespace

void ScanManager::onRenderData(const nl::ScanRenderData& data)
{
    // Records of kind 3 go to the scanning state whatever the current state is; other kinds go to
    // the state that is current at this moment.
    const int target = data.kind == 3 ? static_cast<int>(kStateScanning) : m_curState.load();
    // An id with no state in the map gives a null pointer, and the record is then dropped.
    if (auto s = m_states.value(target)) {
        s->recvRenderData(data, m_renderColor.load());
    }
}

void ScanManager::notifyUser(const nl::NotifyUser& notice)
{
    switch (notice.kind) {
    case nl::NotifyUser::KindData:
        emitDepthImageChange(notice.data);
        break;
    case nl::NotifyUser::KindStatus: {
        // The engine's own status with this code is swallowed here. The user sees the code only
        // when the KindValue case below emits it, so the two cases have to change together.
        if (notice.code == kLowRatioStatus) {
            break;
        }
        NL_INFO << "emit sigScanStatusMessage, " << noticeText(notice.kind, notice.code);
        emit sigScanStatusMessage(notice.kind, notice.code);
        break;
    }
    case nl::NotifyUser::KindProgress:
        NL_INFO << "emit sigScanProcessMessage, " << noticeText(notice.kind, notice.value);
        emit sigScanProcessMessage(notice.kind, notice.value);
        break;
    case nl::NotifyUser::KindValue:
        if (notice.extra < kLowRatio) {
            NL_INFO << "emit sigScanStatusMessage, type=" << 1 << ", value=" << kLowRatioStatus;
            emit sigScanStatusMessage(1, kLowRatioStatus);
        }
        break;
    default:
        break;
    }
}

void ScanManager::emitDepthImageChange(const std::vector<int>& data)
{
    // Without a camera manager, or with no serial at index 0, the image is dropped and no signal
    // goes out.
    if (!m_cameraManager || m_cameraManager->getConnectedSerial(0).empty()) {
        return;
    }
    QString pattern, accuracy, mode, object;
    {
        // Neither the camera manager nor a receiver of the signal is
        // called with the parameter lock held.
        QMutexLocker lock(&m_paramMutex);
        // All four values are copied under one lock, so no setScanParam call can fall between
        // them. A name that was never set gives an empty string.
        pattern = m_scanParams.value(QStringLiteral("scan_pattern"));
        accuracy = m_scanParams.value(QStringLiteral("scan_accuracy"));
        mode = m_scanParams.value(QStringLiteral("scan_mode"));
        object = m_scanParams.value(QStringLiteral("scan_object"));
    }
    emit depthImageChange(data, pattern, accuracy, mode, object);
}

// The stream is paused first, then the engine leaves its scan where no scan is running or paused,
// and last the state machine is asked to end.
void ScanManager::scanClearup()
{
    NL_INFO << "ScanManager::scanClearup, begin pauseStream";
    m_clearedUp.store(true);
    if (m_cameraManager) {
        m_cameraManager->pauseStream(true, 0);
    }
    // The state is read once and captured by the posted call, so the exitScan decision and the
    // later switch rest on the same value.
    const int current = m_curState.load();
    NL_INFO << "ScanManager::scanClearup, state is " << current;
    // A running or paused scan is finished by the finish state, which takes
    // the marker framework before the engine leaves its scan.
    if (current != kStateScanning && current != kStatePause) {
        NL_INFO << "ScanManager::scanClearup, begin exitScan";
        if (m_scan) {
            m_scan->exitScan();
        }
    }
    // On the manager's own thread the switch runs at once; from another thread it is queued to the
    // manager's event loop. That keeps switchState and m_pending, which it changes without a lock,
    // on one thread.
    QMetaObject::invokeMethod(
        this,
        [this, current]() {
            // Action 2 takes preview to none, and scanning or pause to finish. The range test
            // depends on the numeric order of the state ids.
            if (current >= kStatePreview && current <= kStatePause) {
                switchState(2);
            }
        },
        Qt::AutoConnection);
    NL_INFO << "ScanManager::scanClearup, scanClearup finish";
}

// Puts the machine straight back to none without running an exit hook, unlike scannerDisconnect,
// which goes through the whole clean-up.
void ScanManager::scannerConnect()
{
    NL_INFO << "ScanManager::scannerConnect";
    resetState();
}

void ScanManager::scannerDisconnect()
{
    NL_INFO << "ScanManager::scannerDisconnect";
    scanClearup();
}

void ScanManager::setGoOnScan(ScanSubProjectPtr subProject)
{
    if (!subProject) {
        return;
    }
    setCurrentScanSubProject(subProject);
    // Flag and step are stored before the signal, so a directly connected receiver already sees
    // them. finishSwitch reads the flag on action 0 to decide whether the frame count continues
    // from the stored one.
    m_goOnScan.store(true);
    m_goOnScanKind.store(subProject->scanStep());
    emit sigGoOnScan(subProject);
}

// Returns a copy made under the lock, so the caller can walk it while another thread replaces the
// list.
ScanMarkerList ScanManager::markerList() const
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    return m_markers;
}

void ScanManager::setDocumentScanInfo(const ScanMarkerList& markers)
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    m_markers = markers;
}

void ScanManager::setMarkerList(int kind, const std::vector<DIZ::Vector3>& positions,
                                const std::vector<DIZ::Vector3>& normals)
{
    // Points and normals pair up by index. Lists of different length are refused and the previous
    // marker list stays in place.
    if (positions.size() != normals.size()) {
        return;
    }
    // The new list is built without the lock, which is then held only for the move.
    ScanMarkerList markers;
    markers.kind = kind;
    markers.points.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        nl::MarkerFrameworkPoint point;
        // Ids are the positions in the input, 0 to n-1, and do not carry over from an earlier
        // list.
        point.id = static_cast<std::int32_t>(i);
        point.position = positions[i];
        point.normal = normals[i];
        markers.points.push_back(point);
    }
    std::lock_guard<std::mutex> lock(m_markerMutex);
    m_markers = std::move(markers);
}

void ScanManager::clearMarkerList()
{
    std::lock_guard<std::mutex> lock(m_markerMutex);
    // Only the points go; the kind set by the last setMarkerList or setDocumentScanInfo remains.
    m_markers.points.clear();
}
