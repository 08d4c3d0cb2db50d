#pragma once

#include <QString>

#include <signal.h>

// Crash reports.
//
// installCrashHandler catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, and
// std::terminate (an exception that no handler caught). When one of them ends
// the process, the handler writes a text report into the crash folder of
// ExceptionCatch, logs one critical line, and lets the signal take its default
// action, so the process still ends as a crash (with a core dump where the
// system and ExceptionCatch::fullDump allow one).
//
// Report file: "<crash folder>/<program base name>-<version>-<yyyyMMddhhmmss>.log",
// opened for appending (two crashes in the same second share one file).
// Content, hexadecimal numbers in lower case without leading zeros:
//
//   2024/05/17 14:03:22
//   Signal: 11 (SIGSEGV), code 1
//   Exception Address:  0x55d1c3a0b2e4          instruction that failed
//   Fault Address:  0x0                         memory address (fault signals only)
//   Module: /usr/bin/naloscan + 0x1b2e4         module of the instruction
//   Thread: 4711 (naloscan)                     kernel thread id and name
//   Reason: uncaught exception of type ...      only after std::terminate
//
//   Stack:
//   #0 0x55d1c3a0b2e4 in Foo::bar() at /src/foo.cpp:42 [/usr/bin/naloscan + 0x1b2e4]
//   #1 ...
//
// The report holds addresses, names and source positions only, never the
// content of the process's memory.
//
// The handler runs on an alternate signal stack on the thread that installed
// it, so that a stack overflow of that thread is reported too; other threads
// have no alternate stack, and an overflow there ends the process without a
// report.

// Sets the crash folder (creating it) and the program base name from
// programPath; the first call also applies ExceptionCatch::fullDump and
// installs the handlers. Call once, early, on the main thread.
void installCrashHandler(const QString& programPath);

// Puts back the signal actions, the terminate handler and the core size limit
// that were in place before installCrashHandler, and forgets them.
void uninstallCrashHandler();

// The signal handler itself; only the system calls it.
void unhandledExceptionFilter(int signal, siginfo_t* info, void* context);

// Nine lines describing the machine, each a fixed label, the value and a line
// end: OS, CPU, CPU Core, CPU Processors, CPU Arch, CPU Clock (GHz),
// CPU Memory Size (GB), GPU, GPU Memory Size (GB).
QString systemSummaryText();

// Runs command (program and arguments, no shell) and returns its standard
// output with every occurrence of the command's last word removed (the
// answer of a query tool repeats it as a heading), line breaks removed and
// blanks simplified. Waits at most 30 s; a command still running then is
// killed and what it wrote so far is used.
QString runSystemQuery(const QString& command);
