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

#include "BenchTransfer.h"
#include "DownloadManager.h"
#include "LoopbackUpdateService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kMemoryGoalMiB = 32.0;
constexpr qint64 kStallGoalMs = 50;
constexpr int kWatchdogMs = 5;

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
    benchtransfer::MemoryGrowth growth;
    growth.start();
    benchtransfer::StallWatch stalls(kWatchdogMs);

    QEventLoop loop;
    int failCode = 0;
    QObject::connect(&manager, &DownloadManager::sigDownloadComplete, &loop, &QEventLoop::quit);
    QObject::connect(&manager, &DownloadManager::sigDownloadFail, &loop, [&](int code) {
        failCode = code;
        loop.quit();
    });

    QElapsedTimer clock;
    clock.start();
    stalls.start();
    if (!manager.download(QUrl(service.httpsUrl(QString::fromLatin1(httptest::LoopbackUpdateService::kPackagePath))),
                          path)) {
        run.failure = QStringLiteral("not started: ") + manager.errorString();
        return run;
    }
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.stallMs = stalls.stop();
    manager.disconnect(&loop);
    run.rateMBs = size / 1e6 / run.seconds;
    run.growthMiB = growth.mib();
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

} // namespace

int main(int argc, char** argv)
{
    benchtransfer::Arguments args;
    args.sizeMiB = 300;
    if (!benchtransfer::startBench(argc, argv, false, 1, args)) {
        return 2;
    }
    const qint64 sizeMiB = args.sizeMiB;

    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    if (!httptest::trustServerCertificate()) {
        std::fprintf(stderr, "no test certificate (is the openssl command installed?)\n");
        return 1;
    }
    QTemporaryDir dir(args.work + QStringLiteral("/bench_otadownload-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(args.work));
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
    for (int i = 0; i < args.runs; ++i) {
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
    std::printf("median %.1f MB/s; ", benchtransfer::median(rates));
    benchtransfer::printWorst(growths, kMemoryGoalMiB, stalls, kStallGoalMs);
    return allOk ? 0 : 1;
}
