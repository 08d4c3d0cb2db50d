// Companion project import through the program's own code.
//
// A simulated companion is described in a temporary folder (see
// data/companions/README.md) with one project of 1 GiB unless given: a few
// large files and some small ones in a scan folder beside the root file the
// project store wrote. QuendaProjectImport copies it over the transfer
// manager (mtp::createDeviceManager, the simulated link, no read pace) into
// a local projects folder, as the import page does, on the GUI thread of a
// QApplication. The same folder copied locally (std::filesystem::copy, what
// a user's file copy does) is the reference, measured in the same run and
// in alternating order, after a round that is not counted. Per run: both
// rates in MB/s (10^6 bytes) and their ratio, the import's peak memory
// growth (VmHWM after it minus VmRSS before, the peak reset through
// /proc/self/clear_refs) and the GUI thread's longest stall (the largest
// gap between two turns of a 10 ms timer while the import runs), with the
// load average beside them; at the end the median and the best rates of
// both. The written data is synced before each measured copy, outside the
// timing; --sync puts a sync at the end of each timing instead.
// Goals: at least 80 % of the local copy, growth under 64 MiB, no stall
// over 100 ms.
//
//   bench_companionimport [--size MIB] [--runs N] [--work DIR] [--sync]

#include "BenchTransfer.h"
#include "ImportedProjectFolders.h"
#include "MtpDeviceManager.h"
#include "MtpDeviceManagerBase.h"
#include "ProjectFixtures.h"
#include "QuendaProjectImport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kRateGoal = 0.80;
constexpr double kMemoryGoalMiB = 64.0;
constexpr qint64 kStallGoalMs = 100;
constexpr int kWatchdogMs = 10;
constexpr const char* kProject = "Survey";

// The one-minute load average.
double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

bool writeFile(const QString& path, qint64 size, std::mt19937_64& random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // One MiB of noise, its first word changed per block: no two blocks
    // alike, cheap to make.
    std::vector<std::uint64_t> block(128 * 1024);
    for (std::uint64_t& word : block) {
        word = random();
    }
    for (qint64 done = 0; done < size;) {
        block[0] = random();
        const qint64 count = std::min<qint64>(size - done, static_cast<qint64>(block.size() * sizeof(std::uint64_t)));
        if (file.write(reinterpret_cast<const char*>(block.data()), count) != count) {
            return false;
        }
        done += count;
    }
    return file.flush();
}

// The project on the companion: the project store's folder and root file,
// then four large files and 256 small ones of 128 KiB in its folder
// "scan/frames".
// Returns the bytes of the whole folder (0 on failure).
qint64 makeProject(const QString& projects, qint64 size)
{
    projectfixture::ProjectShape shape;
    shape.name = QString::fromLatin1(kProject);
    shape.editTime = 1700000000;
    shape.preview = Qt::darkCyan;
    const QString root = projectfixture::make(projects, shape);
    if (root.isEmpty()) {
        return 0;
    }
    const QString folder = QFileInfo(root).path() + QStringLiteral("/scan/frames");
    if (!QDir().mkpath(folder)) {
        return 0;
    }
    std::mt19937_64 random(54);
    const qint64 small = 128 * 1024;
    const int smallCount = static_cast<int>(std::min<qint64>(256, size / 8 / small));
    const qint64 large = (size - smallCount * small) / 4;
    for (int i = 0; i < 4; ++i) {
        if (!writeFile(folder + QStringLiteral("/cloud%1.bin").arg(i), large, random)) {
            return 0;
        }
    }
    for (int i = 0; i < smallCount; ++i) {
        if (!writeFile(folder + QStringLiteral("/frame%1.dat").arg(i, 4, 10, QLatin1Char('0')), small, random)) {
            return 0;
        }
    }
    qint64 total = 0;
    QDirIterator it(QFileInfo(root).path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Whether b holds every file of a with the same bytes (used on the payload:
// the project store's own files are saved again on the way).
bool sameTree(const QString& a, const QString& b, QString& why)
{
    QDirIterator it(a, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    std::vector<char> x(1 << 20);
    std::vector<char> y(1 << 20);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(a).relativeFilePath(it.filePath());
        QFile left(it.filePath());
        QFile right(b + QLatin1Char('/') + relative);
        if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size()) {
            why = relative + QStringLiteral(" missing or of another size");
            return false;
        }
        for (;;) {
            const qint64 n = left.read(x.data(), static_cast<qint64>(x.size()));
            const qint64 m = right.read(y.data(), static_cast<qint64>(y.size()));
            if (n != m || n < 0) {
                why = relative + QStringLiteral(" differs in length");
                return false;
            }
            if (n == 0) {
                break;
            }
            if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) {
                why = relative + QStringLiteral(" differs");
                return false;
            }
        }
        files += 1;
    }
    if (files == 0) {
        why = QStringLiteral("no files");
        return false;
    }
    return true;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    double rateMBs = 0;
    double growthMiB = 0;
    qint64 stallMs = 0;
    double load = 0;
    QString failure;
};

Run importOnce(MtpDeviceManagerBase& manager, const QString& projects, const QString& deviceProject, qint64 bytes,
               bool syncInside)
{
    Run run;
    QuendaProjectImport import(&manager);
    import.setProjectsFolder(projects);
    quendaimport::ProjectNames names;
    names.insert(QString::fromLatin1(kProject), qMakePair(QString::fromLatin1(kProject), false));

    QEventLoop loop;
    bool allArrived = false;
    bool ended = false;
    QObject::connect(&import, &QuendaProjectImport::sigImportEnded, &loop, [&](bool all) {
        allArrived = all;
        ended = true;
        loop.quit();
    });
    benchtransfer::StallWatch stalls(kWatchdogMs);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    ::sync();
    run.load = loadAverage();
    benchtransfer::MemoryGrowth growth;
    growth.start();
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    limit.start(600000);
    if (!import.start({kProject}, names, static_cast<std::uint64_t>(bytes))) {
        run.failure = QStringLiteral("import not started");
        return run;
    }
    if (!ended) {
        loop.exec();
    }
    // The bench's own sync does not count as a stall.
    run.stallMs = stalls.stop();
    if (syncInside) {
        ::sync();
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.rateMBs = bytes / 1e6 / run.seconds;
    run.growthMiB = growth.mib();
    QString why;
    const QString local = projects + QLatin1Char('/') + QString::fromLatin1(kProject);
    if (!ended) {
        run.failure = QStringLiteral("no end within 10 minutes");
        import.requestStop();
        import.waitForWorker();
    } else if (!allArrived) {
        run.failure = QStringLiteral("the import reports a project missing");
    } else if (!QFileInfo(local + QLatin1Char('/') + QString::fromLatin1(kProject) + QStringLiteral(".nalo")).isFile()) {
        run.failure = QStringLiteral("no root file in the projects folder");
    } else if (!sameTree(deviceProject + QStringLiteral("/scan"), local + QStringLiteral("/scan"), why)) {
        run.failure = why;
    } else {
        run.ok = true;
    }
    import.resetImportState();
    importedfolders::removeDir(local);
    return run;
}

Run copyOnce(const QString& deviceProject, const QString& target, qint64 bytes, bool syncInside)
{
    Run run;
    ::sync();
    run.load = loadAverage();
    QElapsedTimer clock;
    clock.start();
    std::error_code ec;
    std::filesystem::copy(std::filesystem::u8path(deviceProject.toStdString()),
                          std::filesystem::u8path(target.toStdString()), std::filesystem::copy_options::recursive, ec);
    if (syncInside) {
        ::sync();
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.rateMBs = bytes / 1e6 / run.seconds;
    run.ok = !ec;
    if (ec) {
        run.failure = QString::fromStdString(ec.message());
    }
    importedfolders::removeDir(target);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    benchtransfer::Arguments args;
    args.sizeMiB = 1024;
    if (!benchtransfer::startBench(argc, argv, true, 16, args)) {
        return 2;
    }
    const bool syncInside = args.sync;

    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    QTemporaryDir dir(args.work + QStringLiteral("/bench_companionimport-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(args.work));
        return 1;
    }
    // The companion's description, storage and plug marker.
    const QString companions = dir.filePath(QStringLiteral("companions"));
    const QString storage = companions + QStringLiteral("/device");
    QDir().mkpath(storage + QStringLiteral("/Projects"));
    QDir().mkpath(storage + QStringLiteral("/ScreenRecordings"));
    QDir().mkpath(storage + QStringLiteral("/Screenshots"));
    QFile description(companions + QStringLiteral("/quenda.json"));
    if (!description.open(QIODevice::WriteOnly)
        || description.write("{\"content\": \"device\", \"plugMarker\": \"quenda.plugged\", \"subType\": \"1M2\", "
                             "\"storage\": {\"totalGB\": 256, \"freeGB\": 94}}")
               <= 0) {
        std::fprintf(stderr, "cannot describe the companion\n");
        return 1;
    }
    description.close();
    QFile marker(companions + QStringLiteral("/quenda.plugged"));
    marker.open(QIODevice::WriteOnly);
    marker.close();

    const qint64 bytes = makeProject(storage + QStringLiteral("/Projects"), args.sizeMiB * 1024 * 1024);
    if (bytes <= 0) {
        std::fprintf(stderr, "cannot make the project in %s\n", qPrintable(storage));
        return 1;
    }
    const QString deviceProject = storage + QStringLiteral("/Projects/") + QString::fromLatin1(kProject);
    const QString projects = dir.filePath(QStringLiteral("local/Projects"));
    const QString reference = dir.filePath(QStringLiteral("reference"));
    QDir().mkpath(projects);
    QDir().mkpath(reference);

    std::unique_ptr<MtpDeviceManagerBase> manager(mtp::createDeviceManager(nullptr, companions));
    if (!manager->ensureDeviceOpen() || !manager->registerDeviceEvents()) {
        std::fprintf(stderr, "the simulated companion did not open\n");
        return 1;
    }
    std::printf("project of %.1f MiB (4 large files, small ones of 128 KiB) on a simulated companion in %s%s\n",
                bytes / 1048576.0, qPrintable(dir.path()), syncInside ? "; sync inside the timing" : "");

    // A first round, not counted in the rates: the first import in a
    // process runs cold (the thread pool, the page cache's free pages). Its
    // memory growth, the largest, counts.
    std::vector<double> growths;
    {
        const Run import = importOnce(*manager, projects, deviceProject, bytes, syncInside);
        const Run copy = copyOnce(deviceProject, reference + QLatin1Char('/') + QString::fromLatin1(kProject), bytes,
                                  syncInside);
        std::printf("warm-up (rates not counted): import %.1f MB/s%s, local copy %.1f MB/s%s; peak memory growth "
                    "%.1f MiB; longest GUI stall %lld ms\n",
                    import.rateMBs, import.ok ? "" : " (failed)", copy.rateMBs, copy.ok ? "" : " (failed)",
                    import.growthMiB, static_cast<long long>(import.stallMs));
        if (import.ok) {
            growths.push_back(import.growthMiB);
        }
    }
    std::vector<double> ratios;
    std::vector<double> importRates;
    std::vector<double> copyRates;
    std::vector<double> stalls;
    bool allOk = true;
    for (int i = 0; i < args.runs; ++i) {
        Run copy;
        Run import;
        // Alternate the order, so that neither always follows the other.
        if (i % 2 == 0) {
            import = importOnce(*manager, projects, deviceProject, bytes, syncInside);
            copy = copyOnce(deviceProject, reference + QLatin1Char('/') + QString::fromLatin1(kProject), bytes,
                            syncInside);
        } else {
            copy = copyOnce(deviceProject, reference + QLatin1Char('/') + QString::fromLatin1(kProject), bytes,
                            syncInside);
            import = importOnce(*manager, projects, deviceProject, bytes, syncInside);
        }
        if (!import.ok || !copy.ok) {
            std::printf("run %d: %s\n", i + 1,
                        qPrintable(!import.ok ? QStringLiteral("import: ") + import.failure
                                              : QStringLiteral("local copy: ") + copy.failure));
            allOk = false;
            continue;
        }
        const double ratio = import.rateMBs / copy.rateMBs;
        std::printf("run %d: import %.2f s, %.1f MB/s (load %.2f); local copy %.2f s, %.1f MB/s (load %.2f); "
                    "%.0f %%; peak memory growth %.1f MiB; longest GUI stall %lld ms\n",
                    i + 1, import.seconds, import.rateMBs, import.load, copy.seconds, copy.rateMBs, copy.load,
                    ratio * 100, import.growthMiB, static_cast<long long>(import.stallMs));
        ratios.push_back(ratio);
        importRates.push_back(import.rateMBs);
        copyRates.push_back(copy.rateMBs);
        growths.push_back(import.growthMiB);
        stalls.push_back(static_cast<double>(import.stallMs));
    }
    if (ratios.empty()) {
        return 1;
    }
    const double ratio = benchtransfer::median(ratios);
    // On a busy machine the best runs tell the program's own speed.
    const double bestImport = *std::max_element(importRates.begin(), importRates.end());
    const double bestCopy = *std::max_element(copyRates.begin(), copyRates.end());
    std::printf("median rates: import %.1f MB/s, local copy %.1f MB/s; best: import %.1f MB/s, local copy %.1f "
                "MB/s (%.0f %%)\n",
                benchtransfer::median(importRates), benchtransfer::median(copyRates), bestImport, bestCopy,
                bestImport / bestCopy * 100);
    std::printf("median %.0f %% of the local copy (goal >= %.0f: %s); ", ratio * 100, kRateGoal * 100,
                ratio >= kRateGoal ? "met" : "MISSED");
    benchtransfer::printWorst(growths, kMemoryGoalMiB, stalls, kStallGoalMs);
    return allOk ? 0 : 1;
}
