/*
 * Turns raw scanner and disk readings into the texts and decisions the scan panel works with. An
 * unknown rate is a negative number from frameRate(), which frameRateText() shows as "--" and
 * lowPerformanceTip() leaves undecided. Free space follows the same idea: freeDiskBytes() gives -1
 * when no folder is found, and endsScanForDiskSpace() does not take that as a full disk.
 */
#include "ScanPanelDeviceRules.h"

#include "ProcessWide.h"
#include "ScanSettingRules.h"
#include "UtilFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace scandevice {

namespace {

// The probe tests put in place of the file system's answer.
struct FreeSpaceProbeRecord : util::ProcessWide<FreeSpaceProbeRecord>
{
    FreeSpaceProbe probe;
};

} // namespace

// No new frames also count as unknown, so a stalled stream gives -1, not 0. From 30 to 45 frames
// in 1500 ms gives 10.0.
double frameRate(int count, int lastCount, int elapsedMs)
{
    if (count <= lastCount || elapsedMs <= 0) {
        return -1.0;
    }
    return static_cast<double>(count - lastCount) * 1000.0 / static_cast<double>(elapsedMs);
}

QString frameRateText(double rate)
{
    return rate < 0.0 ? QStringLiteral("--") : QString::number(rate, 'f', 1);
}

LowPerfTip lowPerformanceTip(bool shownAlready, int scanPattern, int environmentCheckResult, double rate)
{
    if (shownAlready || !scansettings::isLinePattern(scanPattern) || rate < 0.0) {
        return LowPerfTip::Undecided;
    }
    // A failed environment check outranks the rate, so it is reported even when the rate is good.
    if (environmentCheckResult == kEnvironmentCheckFailed) {
        return LowPerfTip::Environment;
    }
    return rate + kFrameRateAllowance < kLowFrameRate ? LowPerfTip::LowRate : LowPerfTip::None;
}

QString connectionText(int connectMode, bool speedRead, unsigned char speedByte)
{
    if (connectMode == 1) {
        return QStringLiteral("Wi-Fi");
    }
    if (!speedRead) {
        return QStringLiteral("USB");
    }
    return speedByte == 0 ? QStringLiteral("USB2.0") : QStringLiteral("USB3.0");
}

bool showsUsb2Toast(const QString& connectionText)
{
    return connectionText == QLatin1String("USB2.0");
}

QString connectModeProperty(const QString& connectionText)
{
    return connectionText.startsWith(QLatin1String("USB")) ? QStringLiteral("USB") : connectionText;
}

QString temperatureText(int celsius)
{
    return QStringLiteral("%1℃").arg(celsius);
}

bool endsScanForDiskSpace(qint64 freeBytes)
{
    return freeBytes >= 0 && freeBytes < kScanMinFreeBytes;
}

QString nearestExistingFolder(const QString& path)
{
    if (path.isEmpty()) {
        return QString();
    }
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // At the root the parent equals the folder itself; without this test the loop would never
        // end for a missing drive.
        if (parent == folder || parent.isEmpty()) {
            return QString();
        }
        folder = parent;
    }
    return folder;
}

qint64 freeDiskBytes(const QString& path)
{
    const QString folder = nearestExistingFolder(path);
    if (folder.isEmpty()) {
        return -1;
    }
    // An installed probe replaces the file system's answer but still receives the resolved folder,
    // not the path passed in.
    const FreeSpaceProbe probe = FreeSpaceProbeRecord::current().probe;
    if (probe) {
        return probe(folder);
    }
    return static_cast<qint64>(util::diskFreeBytes(QFile::encodeName(folder).toStdString()));
}

void setFreeSpaceProbe(FreeSpaceProbe probe)
{
    FreeSpaceProbeRecord record;
    record.probe = std::move(probe);
    FreeSpaceProbeRecord::set(record);
}

} // namespace scandevice
