// Firmware package download through the program's HTTP layer.
//
// A loopback HTTPS server on threads of its own streams a generated package
// (300 MiB unless given) to DownloadManager, which runs on the GUI thread of
// a QApplication as in the program; the bytes go to a file in the work
// folder and their MD5, computed while they arrive, is compared with the
// package's. Per run: the rate in MB/s (10^6 bytes), the peak memory growth
// of the process (VmHWM after the run minus VmRSS before it, the peak reset
// through /proc/self/clear_refs; the server's buffers count too), and the
// GUI thread's longest stall: the longest gap between two turns of a 5 ms
// timer. Goals: growth under 32 MiB, stall under 50 ms.
//
//   bench_otadownload [--size MIB] [--runs N] [--work DIR]

#include "DownloadManager.h"
#include "LoopbackUpdateService.h"
#include "Logger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kMemoryGoalMiB = 32.0;
constexpr qint64 kStallGoalMs = 50;
constexpr int kWatchdogMs = 5;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long long statusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::atoll(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Resets VmHWM to the current VmRSS; false where the kernel does not allow it.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    double rateMBs = 0;
    double growthMiB = 0;
    qint64 stallMs = 0;
    QString failure;
};

Run runOnce(DownloadManager& manager, const httptest::LoopbackUpdateService& service, qint64 size,
            const QString& path)
{
    Run run;
    QFile::remove(path);
    const bool peakReset = resetPeak();
    const long long before = statusKiB("VmRSS");

    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(kWatchdogMs);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });

    QEventLoop loop;
    int failCode = 0;
    QObject::connect(&manager, &DownloadManager::sigDownloadComplete, &loop, &QEventLoop::quit);
    QObject::connect(&manager, &DownloadManager::sigDownloadFail, &loop, [&](int code) {
        failCode = code;
        loop.quit();
    });

    QElapsedTimer clock;
    clock.start();
    sinceTurn.start();
    watchdog.start();
    if (!manager.download(QUrl(service.httpsUrl(QString::fromLatin1(httptest::LoopbackUpdateService::kPackagePath))),
                          path)) {
        run.failure = QStringLiteral("not started: ") + manager.errorString();
        return run;
    }
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    watchdog.stop();
    manager.disconnect(&loop);
    const long long peak = statusKiB("VmHWM");

    run.stallMs = longest;
    run.rateMBs = size / 1e6 / run.seconds;
    run.growthMiB = peakReset && before >= 0 && peak >= 0 ? (peak - before) / 1024.0 : -1;
    if (failCode != 0) {
        run.failure = QStringLiteral("failed with 0x%1: %2").arg(failCode, 0, 16).arg(manager.errorString());
    } else if (QFileInfo(path).size() != size) {
        run.failure = QStringLiteral("file has %1 bytes").arg(QFileInfo(path).size());
    } else if (manager.downloadedMd5().compare(service.packageMd5(), Qt::CaseInsensitive) != 0) {
        run.failure = QStringLiteral("MD5 %1, expected %2").arg(manager.downloadedMd5(), service.packageMd5());
    } else {
        run.ok = true;
    }
    QFile::remove(path);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qint64 sizeMiB = 300;
    int runs = 3;
    QString work = QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            sizeMiB = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--work") == 0 && hasValue) {
            work = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--size MIB] [--runs N] [--work DIR]\n", argv[0]);
            return 2;
        }
    }
    if (sizeMiB < 1 || runs < 1) {
        std::fprintf(stderr, "size and runs must be at least 1\n");
        return 2;
    }

    QApplication app(argc, argv);
    nl::Logger::setSinks(2);
    nl::Logger::setLevel(3);
    nl::Logger::setup();

    if (!httptest::trustServerCertificate()) {
        std::fprintf(stderr, "no test certificate (is the openssl command installed?)\n");
        return 1;
    }
    QTemporaryDir dir(work + QStringLiteral("/bench_otadownload-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(work));
        return 1;
    }
    const qint64 size = sizeMiB * 1024 * 1024;
    httptest::LoopbackUpdateService service;
    httptest::ServedReply package;
    package.generatedSize = size;
    service.setPackage(package);

    DownloadManager manager;
    std::printf("package %lld MiB over loopback HTTPS into %s\n", static_cast<long long>(sizeMiB), qPrintable(dir.path()));
    std::vector<double> rates;
    std::vector<double> growths;
    std::vector<double> stalls;
    bool allOk = true;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce(manager, service, size, dir.filePath(QStringLiteral("package.nl")));
        if (!run.ok) {
            std::printf("run %d: %s\n", i + 1, qPrintable(run.failure));
            allOk = false;
            continue;
        }
        std::printf("run %d: %.2f s, %.1f MB/s, peak memory growth %.1f MiB, longest GUI stall %lld ms, MD5 ok\n",
                    i + 1, run.seconds, run.rateMBs, run.growthMiB, static_cast<long long>(run.stallMs));
        rates.push_back(run.rateMBs);
        growths.push_back(run.growthMiB);
        stalls.push_back(static_cast<double>(run.stallMs));
    }
    if (rates.empty()) {
        return 1;
    }
    const double growth = *std::max_element(growths.begin(), growths.end());
    const double stall = *std::max_element(stalls.begin(), stalls.end());
    std::printf("median %.1f MB/s; worst peak memory growth %.1f MiB (goal < %.0f: %s); worst GUI stall %.0f ms "
                "(goal < %lld: %s)\n",
                median(rates), growth, kMemoryGoalMiB, growth >= 0 && growth < kMemoryGoalMiB ? "met" : "MISSED", stall,
                static_cast<long long>(kStallGoalMs), stall < kStallGoalMs ? "met" : "MISSED");
    return allOk ? 0 : 1;
}
