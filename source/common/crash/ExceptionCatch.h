#pragma once

#include <QString>

// Process-wide state of the crash handler (see CrashHandler.h). No instances.
class ExceptionCatch
{
public:
    ExceptionCatch() = delete;

    // Set from the configuration (common/fullDump) before installCrashHandler.
    // On Linux the memory dump is the kernel's core dump: true leaves the core
    // size limit as the system set it, false sets it to zero, so no process
    // memory (which may hold passwords and keys) is written to disk.
    static bool fullDump;

    // The folder that receives the crash reports: first AppConfigLocation
    // followed by "/crash"; empty until installCrashHandler ran.
    static QString crashFolder();
    // Base name of the program file (up to its first dot); it begins the name
    // of every report.
    static QString programBaseName();
};
