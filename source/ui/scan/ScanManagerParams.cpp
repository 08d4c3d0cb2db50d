// The scan parameter map: defaults, the settings that reach the engine at
// once and the resolution chosen by accuracy and device type.

#include "ScanManager.h"

#include "CameraManager.h"
#include "IScan.h"
#include "Logger.h"

#include <QMutexLocker>

namespace {

using Resolution = ScanManager::Resolution;

bool isLargeSensorSeries(int deviceType)
{
    return deviceType == 0xC0000 || deviceType == 0xD0000 || deviceType == 0xE0000 || deviceType == 0xF0000;
}

// The logger is fetched on first use and kept in a function-local static, so it does not depend on
// the order of static initialisation.
std::shared_ptr<nl::Logger> paramLogger()
{
    static const std::shared_ptr<nl::Logger> logger = nl::Logger::get("ScanManager");
    return logger;
}

} // namespace

// Knows the accuracies "0", "1" and "2". Any other text returns false and leaves out untouched,
// and setScanParam then keeps the sizes it already has.
bool ScanManager::accuracyResolution(const QString& accuracy, int deviceType, int option, int cameraScanMode,
                                     Resolution& out)
{
    if (accuracy == QLatin1String("1")) {
        if (isLargeSensorSeries(deviceType)) {
            out = {1, 800, 600, 800, 600};
        } else if (deviceType == 0x200000) {
            // Camera scan modes 1 to 4 give 1600x1200 on this device type, others 800x600. Mode 0,
            // which setScanParam passes when there is no camera manager, therefore gets the
            // smaller size.
            out = (cameraScanMode >= 1 && cameraScanMode <= 4) ? Resolution{1, 1600, 1200, 1600, 1200}
                                                                : Resolution{1, 800, 600, 800, 600};
        } else {
            out = {1, 640, 400, 640, 400};
        }
        return true;
    }
    if (accuracy == QLatin1String("0") || accuracy == QLatin1String("2")) {
        // The stream mode equals the accuracy number except in the first branch, which fixes it at
        // 0. For example "2" on 0x10000 with option 1 gives mode 2 with 320x200 twice, while
        // option 0 pairs 320x200 with 640x400.
        const int mode = accuracy.toInt();
        if (isLargeSensorSeries(deviceType)) {
            out = {0, 400, 300, 800, 600};
        } else if ((deviceType == 0x10000 || deviceType == 0x80000) && option == 1) {
            out = {mode, 320, 200, 320, 200};
        } else {
            out = {mode, 320, 200, 640, 400};
        }
        return true;
    }
    return false;
}

void ScanManager::setDefaultScanParams()
{
    static const char* const kDefaults[][2] = {
        {"scan_mode", "0"},     {"non_rigid_size", "1"}, {"low_memory", "1"},      {"ir_width", "640"},
        {"ir_height", "400"},   {"depth_width", "640"},  {"depth_height", "400"},  {"rgb_align_depth", "0"},
        {"depth_zmax", "600"},  {"scan_accuracy", "1"},  {"scan_object", "0"},     {"scan_texture", "0"},
        {"rotate_state", "1"},
    };
    // The entries go through setScanParam, so they also reach an existing engine. scan_accuracy
    // stands after the size entries and overwrites them with its derived resolution; for 0x40000
    // and "1" that is 640x400 again, so both agree.
    for (const auto& entry : kDefaults) {
        setScanParam(QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]), 0x40000, 0);
    }
}

bool ScanManager::setScanParam(const QString& name, const QString& value, int deviceType, int option)
{
    // The lock stays held through the engine calls below, so concurrent callers change the map and
    // the engine in the same order.
    QMutexLocker lock(&m_paramMutex);
    // The value is stored before the engine sees it, and it stays in the map even when setScanMode
    // reports failure.
    m_scanParams.insert(name, value);
    bool result = true;
    if (m_scan) {
        if (name == QLatin1String("scan_mode")) {
            // Only scan_mode can turn the return value false; the other settings leave it true.
            result = m_scan->setScanMode(value.toInt());
        } else if (name == QLatin1String("marker_regist_mode")) {
            m_scan->setMarkerRegistMode(value.toInt());
        } else if (name == QLatin1String("scan_texture")) {
            m_scan->setTexture(value.toInt());
        } else if (name == QLatin1String("clip_plane")) {
            // Any text other than "0" switches the clip plane on, an empty string included.
            m_scan->setClipPlane(value != QLatin1String("0"));
        } else if (name == QLatin1String("clip_plane_ratio")) {
            // The parameter is a percentage: "25" reaches the engine as 0.25, and text that is not
            // a number as 0.
            m_scan->setClipPlaneRatio(static_cast<float>(value.toDouble() / 100.0));
        }
    }
    const int cameraScanMode = m_cameraManager ? m_cameraManager->scanMode() : 0;
    Resolution res{};
    if (name == QLatin1String("scan_accuracy") && accuracyResolution(value, deviceType, option, cameraScanMode, res)) {
        // The derived sizes replace whatever was set for these four names before. They are written
        // straight to the map because the lock is already held.
        m_scanParams.insert(QStringLiteral("depth_width"), QString::number(res.depthWidth));
        m_scanParams.insert(QStringLiteral("depth_height"), QString::number(res.depthHeight));
        m_scanParams.insert(QStringLiteral("ir_width"), QString::number(res.irWidth));
        m_scanParams.insert(QStringLiteral("ir_height"), QString::number(res.irHeight));
        if (m_scan) {
            m_scan->setStreamResolution(res.mode, res.depthWidth, res.depthHeight, res.irWidth, res.irHeight);
        }
        paramLogger()->info("Set scan param, name=depthResolution, value={}*{}", res.depthWidth, res.depthHeight);
    }
    if (m_scan && name == QLatin1String("depth_zmax")) {
        m_scan->setZmax(value.toInt());
    }
    if (m_scan && name == QLatin1String("scan_pattern")) {
        m_scan->setScanPattern(value.toInt());
    }
    paramLogger()->info("Set scan param, name={}, value={}", name.toStdString(), value.toStdString());
    return result;
}

// The returned map is a snapshot: later setScanParam calls do not show in it, and changing it does
// not change the manager's parameters.
QMap<QString, QString> ScanManager::scanParams() const
{
    QMutexLocker lock(&m_paramMutex);
    return m_scanParams;
}

QString ScanManager::scanParam(const QString& name) const
{
    QMutexLocker lock(&m_paramMutex);
    return m_scanParams.value(name);
}
