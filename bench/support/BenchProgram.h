#pragma once

// What the benchmarks that open projects through the program's own managers
// share: the program's name and configuration in per-user folders of their
// own, a quiet log, and seconds on the steady clock.

#include "BenchStart.h"
#include "BenchUi.h"

#include "BuildInfo.h"
#include "UtilProcessStart.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstdio>

namespace benchui {

// First thing in main: the process restarted with OpenMP's passive waiting
// (as the program runs), stdout line-buffered, and Qt offscreen when no
// platform or display is given.
inline void startBenchProcess(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    lineBufferedOffscreen();
}

// Before the application is made: the program's name, and its per-user
// folders in home with a configuration that asks for no project folder and
// logs warnings and errors only.
inline void useOwnProgramFolders(const QTemporaryDir& home)
{
    useOwnUserFolders(home, QString::fromLatin1(nl::kApplicationName),
                      R"({"common": {"choosePrjSavePath": false}, "log": {"level": 3}})");
    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
}

// Seconds on the steady clock since start.
inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The synthetic scan's size from the first three arguments: frames (at least
// 5, default 300), width and height (at least 16, default 640 x 400). False,
// with the usage on stderr, when one is out of range.
struct ScanSize
{
    int frames = 300;
    int width = 640;
    int height = 400;
};

inline bool scanSizeArguments(int argc, char** argv, const char* usage, ScanSize& size)
{
    size.frames = argc > 1 ? std::atoi(argv[1]) : 300;
    size.width = argc > 2 ? std::atoi(argv[2]) : 640;
    size.height = argc > 3 ? std::atoi(argv[3]) : 400;
    if (size.frames < 5 || size.width < 16 || size.height < 16) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    }
    return true;
}

} // namespace benchui
