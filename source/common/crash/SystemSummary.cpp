// The machine summary of the crash unit, from /proc, /sys and sysconf.
#include "CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSysInfo>

#include <unistd.h>

namespace {

constexpr int kQueryTimeoutMs = 30000;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// A file that is missing or cannot be opened reads as a null string, which the callers below see
// as no entries or as a failed number conversion.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLocal8Bit(file.readAll());
}

// The values of one key of /proc/cpuinfo, one per processor entry.
QStringList cpuInfoValues(const QString& cpuInfo, const QString& key)
{
    QStringList values;
    for (const QString& line : cpuInfo.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // Keys in /proc/cpuinfo are padded with tabs before the colon, so both sides are trimmed.
        // Blank lines between processors have no colon and drop out here.
        if (colon > 0 && line.left(colon).trimmed() == key) {
            values << line.mid(colon + 1).trimmed();
        }
    }
    return values;
}

// Counts distinct package and core pairs, because core ids repeat in each package and hardware
// threads of one core repeat the whole pair. Two packages with two cores of two threads each list
// 8 entries but give 4 distinct pairs.
QString physicalCoreCount(const QString& cpuInfo)
{
    const QStringList packages = cpuInfoValues(cpuInfo, QStringLiteral("physical id"));
    const QStringList cores = cpuInfoValues(cpuInfo, QStringLiteral("core id"));
    // The lists are paired by index, which needs both keys in equal number. Otherwise the count of
    // configured logical processors stands in.
    if (!cores.isEmpty() && packages.size() == cores.size()) {
        QSet<QString> distinct;
        for (int i = 0; i < cores.size(); ++i) {
            distinct.insert(packages[i] + QLatin1Char('/') + cores[i]);
        }
        return QString::number(distinct.size());
    }
    return QString::number(::sysconf(_SC_NPROCESSORS_CONF));
}

// Highest clock of the first processor in GHz.
double cpuClockGHz(const QString& cpuInfo)
{
    bool ok = false;
    const double kHz = readText(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
                           .trimmed()
                           .toDouble(&ok);
    if (ok) {
        // The kernel gives this file in kHz, so 3600000 becomes 3.6.
        return kHz / 1.0e6;
    }
    const QStringList mhz = cpuInfoValues(cpuInfo, QStringLiteral("cpu MHz"));
    // Without a readable cpufreq entry, the MHz value in cpuinfo is used: 2400.000 becomes 2.4.
    return mhz.isEmpty() ? 0.0 : mhz.first().toDouble() / 1000.0;
}

// The display devices known to the kernel's DRM layer: "<driver> (<PCI id>)"
// each, and the video memory of the first one that reports it.
void graphicsDevices(QString* names, double* memoryBytes)
{
    const QDir drm(QStringLiteral("/sys/class/drm"));
    QStringList found;
    *memoryBytes = 0.0;
    for (const QString& card : drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        if (card.contains(QLatin1Char('-'))) {
            continue;  // a connector such as card0-HDMI-A-1
        }
        const QString device = drm.filePath(card) + QStringLiteral("/device/");
        QString driver;
        QString pciId;
        for (const QString& line : readText(device + QStringLiteral("uevent")).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("DRIVER="))) {
                // Both prefixes are seven characters long, so mid(7) leaves just the value.
                driver = line.mid(7);
            } else if (line.startsWith(QLatin1String("PCI_ID="))) {
                pciId = line.mid(7);
            }
        }
        if (driver.isEmpty() && pciId.isEmpty()) {
            continue;
        }
        // A device without a PCI id is listed by driver alone. The two-argument arg() fills both
        // places in one pass, so a percent sign in the driver name is not expanded again.
        found << (pciId.isEmpty() ? driver : QStringLiteral("%1 (%2)").arg(driver, pciId));
        // A missing or unreadable memory file converts to 0, which leaves the search open for the
        // next card.
        if (*memoryBytes == 0.0) {
            *memoryBytes = readText(device + QStringLiteral("mem_info_vram_total")).trimmed().toDouble();
        }
    }
    *names = found.join(QLatin1Char(' '));
}

} // namespace

QString runSystemQuery(const QString& command)
{
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) {
        return QString();
    }
    // Taken before takeFirst() shortens the list, so for a one-word command this is the program
    // itself.
    const QString lastWord = arguments.last();
    const QString program = arguments.takeFirst();

    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(kQueryTimeoutMs)) {
        return QString();
    }
    // A program that reads standard input now sees its end instead of waiting for data until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kQueryTimeoutMs)) {
        process.kill();
        // Gives the killed process a moment to end and be reaped before its output is collected.
        process.waitForFinished(1000);
    }
    QString answer = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The heading goes before the lines are joined, so no match can form across a line break. With
    // the last word Name, an answer of "Name", a line break and "Foo 1" becomes "Foo 1".
    answer.remove(lastWord, Qt::CaseInsensitive);
    answer.remove(QLatin1Char('\r'));
    answer.remove(QLatin1Char('\n'));
    return answer.simplified();
}

QString systemSummaryText()
{
    const QString cpuInfo = readText(QStringLiteral("/proc/cpuinfo"));
    const QStringList models = cpuInfoValues(cpuInfo, QStringLiteral("model name"));
    // Each factor is widened to double before multiplying, so a 32-bit long cannot overflow:
    // 4194304 pages of 4096 bytes give 16.0 in the report.
    const double memoryBytes =
        static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    QString gpuNames;
    double gpuMemoryBytes = 0.0;
    graphicsDevices(&gpuNames, &gpuMemoryBytes);

    QString text;
    text += QStringLiteral("OS             : ") + QSysInfo::prettyProductName() + QLatin1Char('\n');
    // Where cpuinfo has no model name, the label stays with an empty value, so the number of lines
    // does not change.
    text += QStringLiteral("CPU            : ") + (models.isEmpty() ? QString() : models.first()) + QLatin1Char('\n');
    text += QStringLiteral("CPU Core       : ") + physicalCoreCount(cpuInfo) + QLatin1Char('\n');
    text += QStringLiteral("CPU Processors : ") + QString::number(::sysconf(_SC_NPROCESSORS_ONLN)) + QLatin1Char('\n');
    text += QStringLiteral("CPU Arch       : ") + QSysInfo::currentCpuArchitecture() + QLatin1Char('\n');
    text += QStringLiteral("CPU Clock      : ") + QString::number(cpuClockGHz(cpuInfo)) + QStringLiteral(" GHz\n");
    text += QStringLiteral("CPU Memory Size: ") + QString::number(memoryBytes / kGiB, 'f', 1) + QStringLiteral(" GB\n");
    text += QStringLiteral("GPU            : ") + gpuNames + QLatin1Char('\n');
    text += QStringLiteral("GPU Memory Size: ") + QString::number(gpuMemoryBytes / kGiB, 'f', 1) + QStringLiteral(" GB\n");
    return text;
}
