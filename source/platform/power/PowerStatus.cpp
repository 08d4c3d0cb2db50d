/*
 * Works out from the value files of a power-supply folder whether the computer runs on mains.
 * scan() goes through the supplies once and gathers flags; mainsPowerState() and acLineStatus()
 * each make a fresh scan and turn the flags into their own codes, so nothing is cached between
 * calls.
 */
#include "PowerStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nlpower {

namespace {

// A value file of a power supply, trimmed; empty when it cannot be read.
QString readValue(const QDir& supply, const char* name)
{
    QFile file(supply.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Value files are one short line; never read more than a page.
    return QString::fromLatin1(file.read(4096)).trimmed();
}

struct SupplyScan
{
    bool readable = false;
    bool mainsOnline = false;
    bool mainsOffline = false;
    // Set when a mains supply's online file is unreadable or holds neither 0 nor 1.
    bool mainsUnknown = false;
    bool systemBattery = false;
};

SupplyScan scan(const QString& powerSupplyRoot)
{
    SupplyScan result;
    const QFileInfo rootInfo(powerSupplyRoot);
    // Returns with readable still false, which acLineStatus() tells apart from a folder without
    // entries.
    if (!rootInfo.isDir() || !rootInfo.isReadable()) {
        return result;
    }
    result.readable = true;
    const QDir root(powerSupplyRoot);
    // The entries of the class folder are links to the devices' folders.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QDir supply(root.filePath(name));
        const QString type = readValue(supply, "type");
        if (type == QLatin1String("Mains")) {
            const QString online = readValue(supply, "online");
            if (online == QLatin1String("1")) {
                result.mainsOnline = true;
            } else if (online == QLatin1String("0")) {
                result.mainsOffline = true;
            } else {
                result.mainsUnknown = true;
            }
        } else if (type == QLatin1String("Battery") && readValue(supply, "scope") != QLatin1String("Device")) {
            result.systemBattery = true;
        }
    }
    return result;
}

} // namespace

QString defaultPowerSupplyRoot()
{
    return QStringLiteral("/sys/class/power_supply");
}

int mainsPowerState(const QString& powerSupplyRoot)
{
    const SupplyScan s = scan(powerSupplyRoot);
    // One online supply outweighs others that are offline: flags from a 1 and a 0 give 1.
    if (s.mainsOnline) {
        return 1;
    }
    if (s.mainsOffline) {
        return 0;
    }
    return -1;
}

int acLineStatus(const QString& powerSupplyRoot)
{
    const SupplyScan s = scan(powerSupplyRoot);
    if (!s.readable) {
        return -1;
    }
    if (s.mainsOnline) {
        return 1;
    }
    if (s.mainsOffline) {
        return 0;
    }
    // Reached only when no mains supply gave a clear 0 or 1; a battery alone does not show whether
    // power is connected.
    if (s.mainsUnknown || s.systemBattery) {
        return 255;
    }
    return 1;
}

int acLineStatus()
{
    return acLineStatus(defaultPowerSupplyRoot());
}

} // namespace nlpower
