/*
 * Registers the module's Qt resources once and hands out its two style sheets, each read on first
 * use and kept for the rest of the run.
 */
#include "DeviceSettingLook.h"

#include <QFile>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDeviceSettingResources()
{
    Q_INIT_RESOURCE(devicesetting);
}

namespace devicesettinglook {

namespace {
QString readSheet(const QString& path)
{
    // The sheets' paths resolve only after registration. A failed open gives an empty string,
    // which the callers then keep.
    ensureResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
} // namespace

void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, initDeviceSettingResources);
}

QString deviceSettingStyleSheet()
{
    static const QString sheet = readSheet(QStringLiteral(":/devicesetting/devicesetting.qss"));
    return sheet;
}

QString gyroStyleSheet()
{
    static const QString sheet = readSheet(QStringLiteral(":/devicesetting/gyrocalibrate.qss"));
    return sheet;
}

} // namespace devicesettinglook
