#pragma once

// What the benchmarks that time a transfer on the GUI thread's event loop
// share: their arguments, the process's peak memory growth over a run, the
// GUI thread's longest stall during it, and the figures against the goals.

#include "BenchStart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace benchtransfer {

struct Arguments
{
    qint64 sizeMiB = 0;
    int runs = 3;
    QString work = QDir::tempPath();
    // --sync: the written data is synced inside the timing.
    bool sync = false;
};

// First thing in main: stdout line-buffered, Qt offscreen where no platform
// or display is given, and "--size MIB", "--runs N", "--work DIR" and, where
// withSync, "--sync" read into args (which holds the defaults). False, with
// the usage or the fault on stderr, on anything else, a size under
// minSizeMiB or no run.
inline bool startBench(int argc, char** argv, bool withSync, qint64 minSizeMiB, Arguments& args)
{
    benchui::lineBufferedOffscreen();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            args.sizeMiB = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
            args.runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--work") == 0 && hasValue) {
            args.work = QString::fromLocal8Bit(argv[++i]);
        } else if (withSync && std::strcmp(argv[i], "--sync") == 0) {
            args.sync = true;
        } else {
            std::fprintf(stderr, "usage: %s [--size MIB] [--runs N] [--work DIR]%s\n", argv[0],
                         withSync ? " [--sync]" : "");
            return false;
        }
    }
    if (args.sizeMiB < minSizeMiB || args.runs < 1) {
        std::fprintf(stderr, "size must be at least %lld MiB and runs at least 1\n", static_cast<long long>(minSizeMiB));
        return false;
    }
    return true;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
inline long long statusKiB(const char* field)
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

// The process's peak memory growth over a run: VmHWM at its end minus VmRSS
// at its start, the peak reset through /proc/self/clear_refs at the start.
class MemoryGrowth
{
public:
    void start()
    {
        std::ofstream out("/proc/self/clear_refs");
        out << "5";
        out.flush();
        m_peakReset = static_cast<bool>(out);
        m_before = statusKiB("VmRSS");
    }

    // In MiB; -1 where the kernel did not let the peak be reset or the
    // figures are missing.
    double mib() const
    {
        const long long peak = statusKiB("VmHWM");
        if (!m_peakReset || m_before < 0 || peak < 0) {
            return -1;
        }
        // The peak is kept in steps, so it may read a little below the start.
        return std::max(0.0, static_cast<double>(peak - m_before) / 1024.0);
    }

private:
    bool m_peakReset = false;
    long long m_before = -1;
};

// The GUI thread's longest stall over a run: the largest gap between two
// turns of a precise timer of intervalMs, the gap up to stop included.
class StallWatch
{
public:
    explicit StallWatch(int intervalMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTurn.restart()); });
    }

    void start()
    {
        m_longest = 0;
        m_sinceTurn.start();
        m_timer.start();
    }

    // The longest gap in ms.
    qint64 stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_sinceTurn.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTurn;
    qint64 m_longest = 0;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The worst growth and stall of the runs (neither empty) against their goals.
inline void printWorst(const std::vector<double>& growths, double memoryGoalMiB, const std::vector<double>& stalls,
                       qint64 stallGoalMs)
{
    const double growth = *std::max_element(growths.begin(), growths.end());
    const double stall = *std::max_element(stalls.begin(), stalls.end());
    std::printf("worst peak memory growth %.1f MiB (goal < %.0f: %s); worst GUI stall %.0f ms (goal < %lld: %s)\n",
                growth, memoryGoalMiB, growth >= 0 && growth < memoryGoalMiB ? "met" : "MISSED", stall,
                static_cast<long long>(stallGoalMs), stall < stallGoalMs ? "met" : "MISSED");
}

} // namespace benchtransfer
