/*
 * Turns a scanner serial number into model data and a picture path, picks the graphics processors
 * fit for computation, and handles tutorial paths, the batch test and the trash. The serial
 * look-ups share one route: modelOf finds a row of kModels, each accessor returns one column of
 * it, and the picture look-up feeds the series column into kPictures. Processors flow from the
 * driver's folder through machineGpus into selectSupportedGpus, which filters and sorts them for
 * findGpu and other callers. The tables are constant and nothing is cached between calls, so the
 * driver's folder is read anew each time.
 */
#include "NaloScanGlobal.h"

#include "LanguageMgr.h"
#include "LogRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

// One row per model code. Where a model has variants, subType is the series plus a small variant
// number, as in 0xe0000 and 0xe0002; 0 means the model has none.
struct ModelEntry
{
    const char* code;
    int type;
    int series;
    int subType;
    const char* name;
};

// Codes must stay unique, because the search stops at the first match. A new series also needs a
// row in kPictures, or its devices show the default picture.
const ModelEntry kModels[] = {
    {"0A3", 0x10000, 0x10000, 0, "KEV"},
    {"2A3", 0x10000, 0x10000, 0, "KEV"},
    {"0A5", 0x20000, 0x20000, 0, "KEV 2"},
    {"0A6", 0x30000, 0x30000, 0, "TOSK"},
    {"0A7", 0x40000, 0x40000, 0, "VELTA"},
    {"0H3", 0x50000, 0x50000, 0, "BOLTERWYN 2"},
    {"0H1", 0x60000, 0x60000, 0, "BOLTERWYN"},
    {"2A5", 0x70000, 0x70000, 0, "GLIMTPLUS"},
    {"1H1", 0x80000, 0x80000, 0, "GLIMTPRO"},
    {"0A8", 0x90000, 0x90000, 0, "KEV 3"},
    {"2A8", 0xa0000, 0x90000, 0, "KEV 3"},
    {"3A8", 0x100000, 0x100000, 0, "KEV 3 Plus"},
    {"0A9", 0xb0000, 0xb0000, 0, "CORBALT"},
    {"0AA", 0xc0000, 0xc0000, 0xc0001, "VELTA 2"},
    {"1AA", 0xc0000, 0xc0000, 0xc0002, "VELTA 2"},
    {"0AB", 0xd0000, 0xd0000, 0xd0001, "TOSK 2"},
    {"1AB", 0xd0000, 0xd0000, 0xd0002, "TOSK 2"},
    {"1M1", 0xe0000, 0xe0000, 0xe0001, "QUENDA"},
    {"0M1", 0xe0000, 0xe0000, 0xe0002, "QUENDA"},
    {"1M2", 0xe0000, 0xe0000, 0xe0003, "QUENDA PRO"},
    {"2M1", 0xe0000, 0xe0000, 0xe0004, "QUENDA"},
    {"2M2", 0xe0000, 0xe0000, 0xe0005, "QUENDA PRO"},
    {"2M3", 0xe0000, 0xe0000, 0xe0006, "QUENDA PLUS"},
    {"1H4", 0xf0000, 0xf0000, 0, "Bolterwyn 2 Pro"},
    {"0L1", 0x200000, 0x200000, 0, "Tovani"},
    {"3L1", 0x200000, 0x200000, 0, "Tovani"},
};

// Keyed by series and not by type: "2A8" has type 0xa0000, which has no row here, but its series
// 0x90000 finds kev3.png.
struct PictureEntry
{
    int series;
    const char* file;
};

const PictureEntry kPictures[] = {
    {0x10000, "kev.png"},
    {0x20000, "kev2.png"},
    {0x30000, "tosk.png"},
    {0x40000, "velta.png"},
    {0x50000, "bolterwyn2.png"},
    {0x60000, "bolterwyn.png"},
    {0x70000, "glimtplus.png"},
    {0x80000, "glimtpro.png"},
    {0x90000, "kev3.png"},
    {0x100000, "kev3.png"},
    {0xb0000, "corbalt.png"},
    {0xc0000, "velta2.svg"},
    {0xd0000, "tosk2.svg"},
    {0xe0000, "quenda.svg"},
    {0xf0000, "bolterwyn 2 pro.svg"},
    {0x200000, "tovanX.svg"},
};

// The table row of the serial's model code; null when the serial is too
// short to hold a code or the code is unknown.
const ModelEntry* modelOf(const QString& serial)
{
    // Positions count from 0, so a serial needs at least 16 characters. "A2390031E21050M10" yields
    // "0M1", which gives series 0xe0000 and subtype 0xe0002. A shorter serial makes mid return
    // fewer than three characters, which the size test catches.
    const QString code = serial.mid(13, 3);
    if (code.size() != 3) {
        return nullptr;
    }
    for (const ModelEntry& entry : kModels) {
        if (code == QLatin1String(entry.code)) {
            return &entry;
        }
    }
    return nullptr;
}

QString pictureOfSeries(int series)
{
    for (const PictureEntry& entry : kPictures) {
        if (entry.series == series) {
            return QString::fromUtf8(entry.file);
        }
    }
    // Reached for series 0, the value deviceSeriesFromSerial gives for an unknown code.
    return QStringLiteral("default.png");
}

const QStringList& supportedGpuNames()
{
    // These are fragments to look for inside the driver's full names, so a short entry also admits
    // longer names: "RTX 4070" accepts "RTX 4070 Super". The plain "RTX 2060" is refused, since
    // only its Super form is listed.
    static const QStringList names = {
        QStringLiteral("RTX 2060 Super"), QStringLiteral("RTX 2070 Super"), QStringLiteral("RTX 2080 Super"),
        QStringLiteral("RTX 3500 ADA"),   QStringLiteral("RTX 3050"),       QStringLiteral("RTX 3060"),
        QStringLiteral("RTX 3060 Ti"),    QStringLiteral("RTX 3070"),       QStringLiteral("RTX 3070 Ti"),
        QStringLiteral("RTX 3080"),       QStringLiteral("RTX 3080 Ti"),    QStringLiteral("RTX 3090"),
        QStringLiteral("RTX 4060"),       QStringLiteral("RTX 4060 Ti"),    QStringLiteral("RTX 4070"),
        QStringLiteral("RTX 4070 Ti"),    QStringLiteral("RTX 4080"),       QStringLiteral("RTX 4090"),
        QStringLiteral("RTX 5070"),       QStringLiteral("RTX 5070 Ti"),    QStringLiteral("RTX 5080"),
        QStringLiteral("RTX 5090"),       QStringLiteral("RTX A3000"),      QStringLiteral("RTX A4500"),
        QStringLiteral("RTX A5000"),      QStringLiteral("RTX A6000"),
    };
    return names;
}

// The graphics processors of the machine as the NVIDIA driver lists them,
// numbered in the order of their bus addresses (the order in which the
// reconstruction engine counts its devices).
QList<GpuInfo> machineGpus()
{
    QList<GpuInfo> gpus;
    QDir root(QStringLiteral("/proc/driver/nvidia/gpus"));
    // Without the driver the folder is missing, the entry list is empty and so is the result.
    // Sorting by name is what gives the bus address order.
    const QStringList buses = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    int index = 0;
    for (const QString& bus : buses) {
        QFile info(root.filePath(bus + QStringLiteral("/information")));
        if (!info.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        QString model;
        QTextStream in(&info);
        in.setCodec("UTF-8");
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.startsWith(QLatin1String("Model:"))) {
                // Skips the six characters of "Model:"; trimming removes the padding between the
                // label and the name.
                model = line.mid(6).trimmed();
                break;
            }
        }
        if (!model.isEmpty()) {
            gpus.append(GpuInfo{index, model});
        }
        // A processor without a model name is left out of the list but still uses up its number,
        // so those after it keep their position.
        ++index;
    }
    return gpus;
}

// What the ordering in selectSupportedGpus compares; number has a meaning only when hasDigits is
// set.
struct GpuSortKey
{
    bool ti = false;
    bool hasDigits = false;
    qlonglong number = 0;
};

GpuSortKey sortKeyOf(const QString& name)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    GpuSortKey key;
    key.ti = name.contains(QLatin1String("Ti"), Qt::CaseSensitive);
    // Takes the first run of digits: "NVIDIA GeForce RTX 3060 Ti" gives 3060 and "NVIDIA RTX
    // A5000" gives 5000.
    const QRegularExpressionMatch m = digits.match(name);
    if (m.hasMatch()) {
        key.hasDigits = true;
        bool ok = false;
        // Eighteen digits always fit into a qlonglong, so even an absurdly long run converts
        // without overflow.
        key.number = m.captured(0).left(18).toLongLong(&ok);
    }
    return key;
}

// Serial numbers of the first batch that already carry the later hardware
// although their production numbers are below the batch limits.
const QStringList& earlyBatchExceptions()
{
    static const QStringList serials = {
        QStringLiteral("A2390031E21050M10"), QStringLiteral("A2390035E21050M10"),
        QStringLiteral("A2390038E21060M10"), QStringLiteral("A2390040E21060M10"),
        QStringLiteral("A2390041E21060M10"), QStringLiteral("A2390088E21051M10"),
        QStringLiteral("A2390097E21051M10"), QStringLiteral("A2390103E21061M10"),
        QStringLiteral("A2390111E21061M10"), QStringLiteral("A2390115E21061M10"),
    };
    return serials;
}

} // namespace

NaloScanGlobal::NaloScanGlobal(QObject* parent)
    : QObject(parent)
{
}

NaloScanGlobal* NaloScanGlobal::instance()
{
    // Constructed once even when several threads call at the same time; as a QObject it belongs to
    // the thread that made the first call.
    static NaloScanGlobal global;
    return &global;
}

int NaloScanGlobal::deviceTypeFromSerial(const QString& serial)
{
    const ModelEntry* m = modelOf(serial);
    return m ? m->type : 0;
}

int NaloScanGlobal::deviceSeriesFromSerial(const QString& serial)
{
    const ModelEntry* m = modelOf(serial);
    return m ? m->series : 0;
}

int NaloScanGlobal::deviceSubTypeFromSerial(const QString& serial)
{
    const ModelEntry* m = modelOf(serial);
    return m ? m->subType : 0;
}

QString NaloScanGlobal::modelNameFromSerial(const QString& serial)
{
    const ModelEntry* m = modelOf(serial);
    return m ? QString::fromUtf8(m->name) : QString();
}

QString NaloScanGlobal::devicePictureFromSerial(const QString& serial)
{
    // An unknown serial still gets a path, because series 0 leads to default.png.
    const QString file = pictureOfSeries(deviceSeriesFromSerial(serial));
    const QStringList config = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    const QString userDir = (config.isEmpty() ? QString() : config.first()) + QStringLiteral("/images/device/");
    const QString appDir = QCoreApplication::applicationDirPath() + QStringLiteral("/images/device/");
    const QString candidates[] = {userDir + file, appDir + file, userDir + QStringLiteral("default.png")};
    // A picture in the per-user folder overrides the one shipped with the program. The last resort
    // below is returned without a test, so the caller may get a path to no file.
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return appDir + QStringLiteral("default.png");
}

QList<GpuInfo> NaloScanGlobal::getSupportedGpuList()
{
    const QList<GpuInfo> reported = machineGpus();
    // Only a machine that reports no processors is logged; one with only unsupported processors
    // returns an empty list silently.
    if (reported.isEmpty()) {
        NL_INFO << "Failed to get GPU list";
        return {};
    }
    return selectSupportedGpus(reported);
}

QList<GpuInfo> NaloScanGlobal::selectSupportedGpus(const QList<GpuInfo>& reported)
{
    QList<GpuInfo> result;
    for (const GpuInfo& gpu : reported) {
        const QStringList& names = supportedGpuNames();
        const bool admitted = std::any_of(names.begin(), names.end(), [&gpu](const QString& supported) {
            return gpu.name.contains(supported, Qt::CaseInsensitive);
        });
        if (admitted) {
            // The entry keeps its index from the reported list, so indexes in the result may have
            // gaps and must not be taken for list positions.
            result.append(gpu);
        }
    }
    // "Ti" outranks the number: RTX 3060 Ti comes before RTX 4090, which comes before RTX 3090.
    // Equal cards keep their reported order because the sort is stable. Every supported name
    // contains digits, so admitted processors are ordered by the first branch.
    std::stable_sort(result.begin(), result.end(), [](const GpuInfo& a, const GpuInfo& b) {
        const GpuSortKey ka = sortKeyOf(a.name);
        const GpuSortKey kb = sortKeyOf(b.name);
        if (ka.hasDigits && kb.hasDigits) {
            if (ka.ti != kb.ti) {
                return ka.ti;
            }
            return ka.number > kb.number;
        }
        return a.name > b.name;
    });
    return result;
}

bool NaloScanGlobal::findGpu(const QString& name, GpuInfo& out)
{
    const QList<GpuInfo> gpus = getSupportedGpuList();
    for (const GpuInfo& gpu : gpus) {
        // Needs the full driver name in exact case, unlike the admission test. Of several
        // identical cards the first in the sorted list wins, and out stays untouched when none
        // matches.
        if (gpu.name == name) {
            out = gpu;
            return true;
        }
    }
    return false;
}

QString NaloScanGlobal::tutorialPagePath(const QString& topic)
{
    // The three values are filled in by one arg call, so a percent sign in the program path is not
    // taken for a placeholder.
    return QStringLiteral("%1/tutorial/%2/index-%3.html")
        .arg(QCoreApplication::applicationDirPath(), topic, LanguageMgr::currentLanguage());
}

bool NaloScanGlobal::isLaterBatchDevice(const QString& serial, int subType)
{
    if (!serial.startsWith(QLatin1String("A239"))) {
        return true;
    }
    // Must come before the number limits, which would reject these serials.
    if (earlyBatchExceptions().contains(serial, Qt::CaseSensitive)) {
        return true;
    }
    bool ok = false;
    // The four digits after "A239" are the production number: "A2390103E21061M10" gives 103.
    // Unreadable text counts as 0 and so falls below both limits.
    int number = serial.mid(4, 4).toInt(&ok, 10);
    if (!ok) {
        number = 0;
    }
    // The limits differ by variant: number 43 passes for 0xe0002 but fails for 0xe0001, which
    // starts at 120. Other subtypes have no limit.
    if (subType == 0xe0002) {
        return number >= 43;
    }
    if (subType == 0xe0001) {
        return number >= 120;
    }
    return true;
}

bool NaloScanGlobal::moveToTrash(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone reports false; the second test lets
    // such a link be trashed too.
    if (!info.exists() && !info.isSymLink()) {
        NL_ERROR << "File doesnt exists, cant move to trash";
        return false;
    }
    // Qt puts the item into "files" and "info" below the working folder
    // when the per-user data folder is missing, so make sure it exists.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        NL_ERROR << "move to trash failed, error=no data folder for the trash";
        return false;
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        NL_ERROR << "move to trash failed, error=" << file.errorString();
        return false;
    }
    // On success the file names the item in the trash; a relative name
    // means it did not reach a real trash: put it back.
    if (QFileInfo(file.fileName()).isRelative()) {
        QFile::rename(file.fileName(), info.absoluteFilePath());
        NL_ERROR << "move to trash failed, error=no trash folder";
        return false;
    }
    return true;
}
