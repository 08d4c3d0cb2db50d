#include "CrashHandler.h"

#include "ExceptionCatch.h"
#include "LogRecord.h"
#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <backward.hpp>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <typeinfo>

#ifndef NALOSCAN_VERSION_TEXT
#define NALOSCAN_VERSION_TEXT "0.0.0.0"
#endif

bool ExceptionCatch::fullDump = false;

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof(kCrashSignals) / sizeof(kCrashSignals[0]));

// The signal stack only has to hold the handler and the stack walk; the
// symbol lookup runs on a stack of its own (see resolveFramesOnReportStack).
constexpr std::size_t kAltStackSize = 256 * 1024;
constexpr std::size_t kReportStackSize = 4 * 1024 * 1024;
constexpr std::size_t kMaxFrames = 64;
// A handler that hangs (a lock held by the crashed code, a damaged heap) is
// ended by SIGALRM after this time instead of keeping a dead process alive.
constexpr unsigned kWatchdogSeconds = 30;

// Written at installation on the main thread during start-up; the handler
// only reads it.
struct CrashState
{
    bool installed = false;
    QString folder;
    QString baseName;
    std::string folderBytes;  // file name encoding, for the handler
    std::string baseNameBytes;
    std::string programFile;  // the running program, from /proc/self/exe
    struct sigaction previous[kSignalCount];
    std::terminate_handler previousTerminate = nullptr;
    bool coreLimitChanged = false;
    rlimit previousCoreLimit{};
    char* altStack = nullptr;
    char* reportStack = nullptr;
};

CrashState g_state;

// Written by the crash path only.
char g_reportPath[4096];
char g_reason[1024];
std::atomic<long> g_handlingThread{0};

// --- output without allocation ---------------------------------------------

void put(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void put(int fd, const char* text)
{
    put(fd, text, std::strlen(text));
}

void put(int fd, const std::string& text)
{
    put(fd, text.data(), text.size());
}

void putHex(int fd, std::uintptr_t value)
{
    char buffer[2 + 2 * sizeof(value)];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    do {
        *--p = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    put(fd, p, static_cast<std::size_t>(end - p));
}

void putDec(int fd, long long value)
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        *--p = '-';
    }
    put(fd, p, static_cast<std::size_t>(end - p));
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool isFaultSignal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

std::uintptr_t instructionPointer(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (uc == nullptr) {
        return 0;
    }
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// "<module> + 0x<offset>" for an address inside a loaded object. dladdr
// names the program itself as it was started (often a relative path), so
// the path read at installation stands in for a relative one.
void putModule(int fd, std::uintptr_t address, const std::string& knownPath)
{
    Dl_info info{};
    const bool found = ::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase != nullptr;
    const char* path = nullptr;
    if (!knownPath.empty()) {
        path = knownPath.c_str();
    } else if (found && info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        path = info.dli_fname[0] == '/' || g_state.programFile.empty() ? info.dli_fname : g_state.programFile.c_str();
    }
    if (path == nullptr) {
        return;
    }
    put(fd, path);
    if (found) {
        put(fd, " + ");
        putHex(fd, address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    }
}

void putLocation(int fd, const std::string& function, const backward::ResolvedTrace::SourceLoc& location)
{
    if (!function.empty()) {
        put(fd, " in ");
        put(fd, function);
    }
    if (!location.filename.empty()) {
        put(fd, " at ");
        put(fd, location.filename);
        put(fd, ":");
        putDec(fd, location.line);
    }
}

// One frame with its function, source position and module.
void putResolvedFrame(int fd, backward::TraceResolver& resolver, void* address, std::size_t index)
{
    const backward::ResolvedTrace frame = resolver.resolve(backward::ResolvedTrace(backward::Trace(address, index)));
    // The symbol's own (qualified, with parameters) name, unless the position
    // lies in code inlined into it: then the innermost inlined function.
    const std::string& function = frame.inliners.empty() && !frame.object_function.empty()
                                      ? frame.object_function
                                      : frame.source.function;
    putLocation(fd, function.empty() ? frame.object_function : function, frame.source);
    put(fd, " [");
    putModule(fd, reinterpret_cast<std::uintptr_t>(address), frame.object_filename);
    put(fd, "]");
    for (const auto& inliner : frame.inliners) {
        put(fd, "\n    inlined into");
        putLocation(fd, inliner.function, inliner);
    }
}

// A frame from the dynamic symbol table only, after the symbol lookup failed.
void putPlainFrame(int fd, void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
        put(fd, " in ");
        put(fd, info.dli_sname);
    }
    put(fd, " [");
    putModule(fd, reinterpret_cast<std::uintptr_t>(address), std::string());
    put(fd, "]");
}

// The walk and the symbol lookup read memory and debug information of a
// process that is already damaged. A fault inside them comes back to the
// armed recovery point (see unhandledExceptionFilter) instead of ending the
// report.
sigjmp_buf g_recoverPoint;
volatile sig_atomic_t g_recoverArmed = 0;

// The return addresses of the crashed thread, innermost first.
void* g_frames[kMaxFrames];
volatile std::size_t g_frameCount = 0;

// Runs on the crashed thread's own stack, where the unwinder must start.
void walkStack(int fd, std::uintptr_t ip, siginfo_t* info, void* context)
{
    g_frameCount = 0;
    if (sigsetjmp(g_recoverPoint, 1) == 0) {
        g_recoverArmed = 1;
        backward::StackTrace trace;
        trace.load_from(reinterpret_cast<void*>(ip), kMaxFrames, context, info ? info->si_addr : nullptr);
        std::size_t count = 0;
        for (; count < trace.size() && count < kMaxFrames; ++count) {
            g_frames[count] = trace[count].addr;
        }
        g_frameCount = count;
    } else {
        put(fd, "\n(the stack walk failed)");
    }
    g_recoverArmed = 0;
}

int g_resolveFd = -1;

void resolveFrames()
{
    const int fd = g_resolveFd;
    static volatile std::size_t next = 0;
    static volatile bool lookupWorks = true;
    // Never destroyed: after a fault its state is unknown, and the process
    // ends right after the report anyway.
    static backward::TraceResolver* resolver = nullptr;
    next = 0;
    lookupWorks = true;
    if (sigsetjmp(g_recoverPoint, 1) != 0) {
        put(fd, " (symbol lookup failed)");
        lookupWorks = false;
        next = next + 1;
    }
    g_recoverArmed = 1;
    for (; next < g_frameCount; next = next + 1) {
        const std::size_t i = next;
        put(fd, "\n#");
        putDec(fd, static_cast<long long>(i));
        put(fd, " ");
        putHex(fd, reinterpret_cast<std::uintptr_t>(g_frames[i]));
        if (lookupWorks) {
            if (resolver == nullptr) {
                resolver = new backward::TraceResolver;
            }
            putResolvedFrame(fd, *resolver, g_frames[i], i);
        } else {
            putPlainFrame(fd, g_frames[i]);
        }
    }
    g_recoverArmed = 0;
}

// The symbol lookup (libdw) is deep and has been seen to fail on the stack
// of a crashed worker thread, so it runs on a stack reserved for it at
// installation.
ucontext_t g_reportContext;
ucontext_t g_handlerContext;

void resolveFramesOnReportStack(int fd)
{
    g_resolveFd = fd;
    if (g_state.reportStack == nullptr || ::getcontext(&g_reportContext) != 0) {
        resolveFrames();
        return;
    }
    g_reportContext.uc_stack.ss_sp = g_state.reportStack;
    g_reportContext.uc_stack.ss_size = kReportStackSize;
    g_reportContext.uc_link = &g_handlerContext;
    ::makecontext(&g_reportContext, &resolveFrames, 0);
    if (::swapcontext(&g_handlerContext, &g_reportContext) != 0) {
        resolveFrames();
    }
}

bool writeReport(int signal, siginfo_t* info, void* context)
{
    const CrashState& s = g_state;
    if (s.folderBytes.empty()) {
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    std::snprintf(g_reportPath, sizeof(g_reportPath), "%s/%s-%s-%04d%02d%02d%02d%02d%02d.log",
                  s.folderBytes.c_str(), s.baseNameBytes.c_str(), NALOSCAN_VERSION_TEXT, year, month,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }

    char date[80];
    std::snprintf(date, sizeof(date), "%04d/%02d/%02d %02d:%02d:%02d\n", year, month, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    put(fd, date);

    put(fd, "Signal: ");
    putDec(fd, signal);
    put(fd, " (");
    put(fd, signalName(signal));
    put(fd, "), code ");
    putDec(fd, info ? info->si_code : 0);
    put(fd, "\n");

    const std::uintptr_t ip = instructionPointer(context);
    put(fd, "Exception Address:  ");
    putHex(fd, ip);
    put(fd, " \n");
    if (info != nullptr && isFaultSignal(signal)) {
        put(fd, "Fault Address:  ");
        putHex(fd, reinterpret_cast<std::uintptr_t>(info->si_addr));
        put(fd, " \n");
    }
    put(fd, "Module: ");
    putModule(fd, ip, std::string());
    put(fd, "\n");

    char threadName[17] = {0};
    ::prctl(PR_GET_NAME, threadName, 0, 0, 0);
    put(fd, "Thread: ");
    putDec(fd, ::syscall(SYS_gettid));
    put(fd, " (");
    put(fd, threadName);
    put(fd, ")\n");
    if (g_reason[0] != '\0') {
        put(fd, "Reason: ");
        put(fd, g_reason);
        put(fd, "\n");
    }

    // Header first and on disk before the stack walk, which may itself fail.
    put(fd, "\nStack:");
    ::fsync(fd);
    walkStack(fd, ip, info, context);
    resolveFramesOnReportStack(fd);
    put(fd, "\n");
    ::close(fd);
    return true;
}

void logCrash(int signal, bool reportWritten)
{
    try {
        NL_CRITICAL << "The program crashed: signal " << signal << " (" << signalName(signal) << ")"
                    << (g_reason[0] != '\0' ? ", " : "") << g_reason << ", report "
                    << (reportWritten ? g_reportPath : "not written");
        (*nl::Logger::get(""))->flush();
    } catch (...) {
        // Nothing more can be done for the log.
    }
}

// Back to the default action, and the signal once more: it ends the process
// as the crash it is (with a core dump where allowed).
void reraise(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

void describeUncaughtException(char* out, std::size_t size)
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        std::snprintf(out, size, "std::terminate called without an active exception");
        return;
    }
    int status = -1;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const char* typeName = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::string what;
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::snprintf(out, size, "uncaught exception of type %s%s%s", typeName, what.empty() ? "" : ": ",
                  what.c_str());
    std::free(demangled);
}

[[noreturn]] void terminateHandler()
{
    describeUncaughtException(g_reason, sizeof(g_reason));
    std::abort();  // SIGABRT writes the report, with g_reason
}

void limitCoreDumps(CrashState& s)
{
    if (ExceptionCatch::fullDump) {
        return;  // the system's limit decides
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0) {
        return;
    }
    s.previousCoreLimit = limit;
    limit.rlim_cur = 0;
    if (::setrlimit(RLIMIT_CORE, &limit) == 0) {
        s.coreLimitChanged = true;
    } else {
        NL_WARN << "Cannot turn off core dumps: " << std::strerror(errno);
    }
}

// An anonymous mapping with a guard page below it; null when none is left.
char* mapStack(std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* block = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
    ::mprotect(block, page, PROT_NONE);
    return static_cast<char*>(block) + page;
}

void setUpStacks(CrashState& s)
{
    if (s.reportStack == nullptr) {
        s.reportStack = mapStack(kReportStackSize);
    }
    if (s.altStack == nullptr) {
        s.altStack = mapStack(kAltStackSize);
    }
    if (s.altStack == nullptr) {
        NL_WARN << "No alternate signal stack: " << std::strerror(errno);
        return;
    }
    stack_t stack{};
    stack.ss_sp = s.altStack;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        NL_WARN << "No alternate signal stack: " << std::strerror(errno);
    }
}

} // namespace

QString ExceptionCatch::crashFolder()
{
    return g_state.folder;
}

QString ExceptionCatch::programBaseName()
{
    return g_state.baseName;
}

void installCrashHandler(const QString& programPath)
{
    CrashState& s = g_state;
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    s.folder = locations.isEmpty() ? QString() : locations.first() + QStringLiteral("/crash");
    s.baseName = QFileInfo(programPath).baseName();
    if (!s.folder.isEmpty() && !QDir().mkpath(s.folder)) {
        NL_WARN << "Cannot create the crash folder " << s.folder;
    }
    s.folderBytes = QFile::encodeName(s.folder).toStdString();
    s.baseNameBytes = QFile::encodeName(s.baseName).toStdString();
    s.programFile = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).toStdString();
    if (s.installed) {
        return;
    }

    ::tzset();  // so that localtime_r in the handler finds the zone ready
    limitCoreDumps(s);
    setUpStacks(s);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &unhandledExceptionFilter;
    // SA_NODEFER: a fault inside the handler itself must reach it again
    // (to recover from a failed symbol lookup, or to end at once).
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &action, &s.previous[i]);
    }
    s.previousTerminate = std::set_terminate(&terminateHandler);
    s.installed = true;
}

void uninstallCrashHandler()
{
    CrashState& s = g_state;
    if (!s.installed) {
        return;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &s.previous[i], nullptr);
    }
    std::set_terminate(s.previousTerminate);
    s.previousTerminate = nullptr;
    if (s.coreLimitChanged) {
        ::setrlimit(RLIMIT_CORE, &s.previousCoreLimit);
        s.coreLimitChanged = false;
    }
    s.installed = false;
}

void unhandledExceptionFilter(int signal, siginfo_t* info, void* context)
{
    const long self = ::syscall(SYS_gettid);
    long owner = 0;
    if (!g_handlingThread.compare_exchange_strong(owner, self)) {
        if (owner == self && g_recoverArmed) {
            g_recoverArmed = 0;
            siglongjmp(g_recoverPoint, 1);  // back into walkStack or resolveFrames
        }
        if (owner != self) {
            // Another thread is writing its report and will end the process;
            // wait for it rather than cut its report short.
            timespec pause{0, 100 * 1000 * 1000};
            for (unsigned i = 0; i < kWatchdogSeconds * 10; ++i) {
                ::nanosleep(&pause, nullptr);
            }
        }
        // A second crash on this thread (inside the handler): end at once.
        reraise(signal);
        return;
    }

    struct sigaction alarmAction;
    std::memset(&alarmAction, 0, sizeof(alarmAction));
    alarmAction.sa_handler = SIG_DFL;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    ::alarm(kWatchdogSeconds);

    const bool written = writeReport(signal, info, context);
    logCrash(signal, written);

    ::alarm(0);
    reraise(signal);
}
