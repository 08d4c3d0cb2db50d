/*
 * Runs crashes in child processes and checks what the crash handler leaves behind: a report in the
 * crash folder, the signal that ends the process and a line in the log. EXPECT_EXIT starts the
 * child, which installs the handler and fails on purpose; the parent then finds the report on disk
 * by the base name the test chose. A second group checks in a child that uninstalling restores
 * signal actions, core limit and terminate handler. The last tests call the system summary helpers
 * directly in the test process.
 */
#include "CrashHandler.h"
#include "ExceptionCatch.h"
#include "Logger.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

// The probes that crash a child process. Distinctive names, never inlined,
// so that a report must name them.
int* volatile g_crashProbeNull = nullptr;
// Volatile and never set here, so the compiler cannot prove that the recursion is endless and must
// keep a path that returns.
volatile bool g_crashProbeStop = false;

// Without no_sanitize the undefined behaviour sanitizer could report the null write itself before
// the processor raises SIGSEGV.
__attribute__((noinline, no_sanitize("undefined"))) void naloscanCrashProbeNullWrite()
{
    *g_crashProbeNull = 42;
}

__attribute__((noinline)) int naloscanCrashProbeRecurse(int depth)
{
    // The volatile array makes a frame at least 512 bytes, so a stack of 8 MiB is used up within
    // 16384 calls.
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    if (g_crashProbeStop) {
        return 0;
    }
    // Adding pad[0] after the call keeps this from being a tail call, which could become a loop
    // that never uses up the stack.
    return naloscanCrashProbeRecurse(depth + 1) + pad[0];
}

__attribute__((noinline)) void naloscanCrashProbeThrow()
{
    throw std::runtime_error("probe failure 17");
}

namespace {

// The sanitizers must leave the crash signals to the handler under test.
const char* const kChildAsanOptions =
    "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
    "allow_user_segv_handler=1";

QString expectedCrashFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).first() + QStringLiteral("/crash");
}

// Child processes are started afresh (threadsafe death tests), so they read
// the sanitizer options set here.
class ChildEnvironment
{
public:
    // The old value is read before the body overwrites the variable. m_had is kept apart because
    // qgetenv returns an empty array both for an unset and for an empty variable.
    ChildEnvironment() : m_saved(qgetenv("ASAN_OPTIONS")), m_had(qEnvironmentVariableIsSet("ASAN_OPTIONS"))
    {
        // In this style the child runs the test binary again and repeats the test from its start
        // up to the death statement. The fixture and the removal of old reports therefore run in
        // the child too, before the crash. Googletest restores the flag itself after the test.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        qputenv("ASAN_OPTIONS", kChildAsanOptions);
    }
    ~ChildEnvironment()
    {
        if (m_had) {
            qputenv("ASAN_OPTIONS", m_saved);
        } else {
            qunsetenv("ASAN_OPTIONS");
        }
    }

private:
    QByteArray m_saved;
    bool m_had;
};

class CrashReportDeathTest : public ::testing::Test
{
protected:
    // Each test crashes a program of its own base name, so that tests running
    // side by side never read each other's reports.
    static QString programPath(const QString& baseName)
    {
        return QStringLiteral("/opt/naloscan/") + baseName + QStringLiteral(".probe.bin");
    }

    static void removeReports(const QString& baseName)
    {
        QDir folder(expectedCrashFolder());
        // The pattern is the base name plus a hyphen, so no base name may extend another one at a
        // hyphen: a base of "crashprobe" would also delete the reports of crashprobe-segv.
        for (const QString& name : folder.entryList({baseName + QStringLiteral("-*")}, QDir::Files)) {
            folder.remove(name);
        }
    }

    // The one report of baseName, checking its name; empty when there is none.
    static QString readOnlyReport(const QString& baseName)
    {
        const QDir folder(expectedCrashFolder());
        const QStringList names = folder.entryList({baseName + QStringLiteral("-*")}, QDir::Files);
        EXPECT_EQ(names.size(), 1) << names.join(QLatin1Char(' ')).toStdString();
        if (names.size() != 1) {
            return QString();
        }
        const QRegularExpression pattern(QStringLiteral("^%1-\\d+\\.\\d+\\.\\d+\\.\\d+-\\d{14}\\.log$")
                                             .arg(QRegularExpression::escape(baseName)));
        EXPECT_TRUE(pattern.match(names.first()).hasMatch()) << names.first().toStdString();
        return QString::fromUtf8(nltest::readAll(folder.filePath(names.first())));
    }

    ChildEnvironment m_environment;
};

TEST_F(CrashReportDeathTest, NullPointerWriteLeavesReportNamingTheFaultingFunction)
{
    const QString base = QStringLiteral("crashprobe-segv");
    // The log lies one folder above the reports. Its name starts with crashprobe-segv- as well, so
    // inside the crash folder it would be counted as a second report.
    const QString logPath = expectedCrashFolder() + QStringLiteral("/../crashprobe-segv-test.log");
    removeReports(base);
    QFile::remove(logPath);

    // The logger is set up before the handler, so that the crash line has a file to go to.
    // KilledBySignal demands that the process still dies of SIGSEGV after the report is written; a
    // handler that ended in a normal exit would fail here. The empty pattern accepts any stderr
    // output.
    EXPECT_EXIT(
        {
            nl::Logger::setSinks(1);
            nl::Logger::setFileSink(logPath.toUtf8().constData(), 1024 * 1024, 1);
            nl::Logger::setLevel(2);
            nl::Logger::setup();
            installCrashHandler(programPath(base));
            naloscanCrashProbeNullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const QString report = readOnlyReport(base);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n"))
                    .match(report)
                    .hasMatch())
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: 11 (SIGSEGV), code 1\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nException Address:  0x"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nFault Address:  0x0 \n"))) << report.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nThread: \\d+ \\(")).match(report).hasMatch())
        << report.toStdString();
    // The failing frame comes first and is named.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nStack:\n#0 0x[0-9a-f]+ in naloscanCrashProbeNullWrite\\(\\)"))
                    .match(report)
                    .hasMatch())
        << report.toStdString();

    const QString log = QString::fromUtf8(nltest::readAll(logPath));
    EXPECT_TRUE(log.contains(QStringLiteral("The program crashed: signal 11 (SIGSEGV), report ") +
                             expectedCrashFolder()))
        << log.toStdString();
    QFile::remove(logPath);
    removeReports(base);
}

TEST_F(CrashReportDeathTest, StackOverflowIsReportedFromTheAlternateStack)
{
    const QString base = QStringLiteral("crashprobe-overflow");
    removeReports(base);

    EXPECT_EXIT(
        {
            installCrashHandler(programPath(base));
            naloscanCrashProbeRecurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    // The exit check alone would pass without a report, because a process with no stack left for
    // its handler is also killed by SIGSEGV. The report proves that the handler ran on a stack of
    // its own.
    const QString report = readOnlyReport(base);
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: 11 (SIGSEGV)"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(" in naloscanCrashProbeRecurse(int)"))) << report.toStdString();
    removeReports(base);
}

TEST_F(CrashReportDeathTest, UncaughtExceptionOnWorkerThreadIsReportedWithItsTypeAndMessage)
{
    const QString base = QStringLiteral("crashprobe-terminate");
    removeReports(base);

    // The exception leaves the thread function, so std::terminate runs on the worker and the
    // process ends by SIGABRT; join never returns.
    EXPECT_EXIT(
        {
            installCrashHandler(programPath(base));
            std::thread worker([] { naloscanCrashProbeThrow(); });
            worker.join();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const QString report = readOnlyReport(base);
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: 6 (SIGABRT)"))) << report.toStdString();
    EXPECT_TRUE(report.contains(
        QStringLiteral("\nReason: uncaught exception of type std::runtime_error: probe failure 17\n")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Fault Address"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(" in naloscanCrashProbeThrow()"))) << report.toStdString();
    removeReports(base);
}

// --- installation ------------------------------------------------------------

void previousBusHandler(int) {}

bool sameLimit(const rlimit& a, const rlimit& b)
{
    return a.rlim_cur == b.rlim_cur && a.rlim_max == b.rlim_max;
}

// Runs in a child: installs, checks, uninstalls, checks; prints "state ok"
// when every check held, otherwise the first one that failed.
void checkInstallation(bool fullDump)
{
    // _Exit ends the child without destructors or exit handlers and need not flush streams, hence
    // the explicit fflush.
    auto fail = [](const char* what) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    };
    rlimit before{};
    getrlimit(RLIMIT_CORE, &before);
    // A handler of its own for SIGBUS shows whether uninstalling restores the earlier action or
    // merely resets it to SIG_DFL.
    std::signal(SIGBUS, &previousBusHandler);
    const std::terminate_handler terminateBefore = std::get_terminate();

    ExceptionCatch::fullDump = fullDump;
    installCrashHandler(QStringLiteral("/x/y/NaloScan.beta.exe"));

    if (ExceptionCatch::programBaseName() != QStringLiteral("NaloScan")) {
        fail("base name");
    }
    if (ExceptionCatch::crashFolder() != expectedCrashFolder() || !QDir(expectedCrashFolder()).exists()) {
        fail("crash folder");
    }
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_sigaction != &unhandledExceptionFilter || !(action.sa_flags & SA_SIGINFO) ||
            !(action.sa_flags & SA_ONSTACK)) {
            fail("signal action");
        }
    }
    stack_t altStack{};
    sigaltstack(nullptr, &altStack);
    if ((altStack.ss_flags & SS_DISABLE) || altStack.ss_size < 64 * 1024) {
        fail("alternate stack");
    }
    rlimit during{};
    getrlimit(RLIMIT_CORE, &during);
    // Without a full dump only the soft limit drops to 0. The hard limit must stay, because an
    // unprivileged process cannot raise it again and uninstalling could not restore the old state.
    if (fullDump ? !sameLimit(during, before) : (during.rlim_cur != 0 || during.rlim_max != before.rlim_max)) {
        fail("core limit");
    }
    if (std::get_terminate() == terminateBefore) {
        fail("terminate handler");
    }

    uninstallCrashHandler();
    struct sigaction bus {};
    sigaction(SIGBUS, nullptr, &bus);
    struct sigaction segv {};
    sigaction(SIGSEGV, nullptr, &segv);
    rlimit after{};
    getrlimit(RLIMIT_CORE, &after);
    if (bus.sa_handler != &previousBusHandler || segv.sa_handler != SIG_DFL) {
        fail("restored signal actions");
    }
    if (!sameLimit(after, before) || std::get_terminate() != terminateBefore) {
        fail("restored limit and terminate handler");
    }
    std::fprintf(stderr, "state ok\n");
    std::fflush(stderr);
    std::_Exit(0);
}

class CrashInstallDeathTest : public ::testing::TestWithParam<bool>
{
protected:
    ChildEnvironment m_environment;
};

TEST_P(CrashInstallDeathTest, InstallsHandlersAndCoreLimitAndUninstallPutsThemBack)
{
    const bool fullDump = GetParam();
    EXPECT_EXIT(checkInstallation(fullDump), ::testing::ExitedWithCode(0), "state ok");
}

INSTANTIATE_TEST_SUITE_P(FullDump, CrashInstallDeathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FullDumpKeepsSystemLimit" : "SmallDumpTurnsCoreOff";
                         });

// --- the summary helpers ---------------------------------------------------------

TEST(SystemQueryTest, AnswerLosesTheQueriedWordLineBreaksAndExtraBlanks)
{
    struct Case {
        const char* command;
        const char* answer;
    };
    // The last word of a command is the queried word, which is removed whatever its case: "8
    // numberofcores" becomes "8". Line breaks vanish without a blank in their place, so a and b on
    // two lines give "ab", while runs of blanks shrink to one. A program that cannot start and an
    // empty command both give an empty answer.
    const Case cases[] = {
        {"printf \"Name  \\r\\r\\nIntel   Core i7 \\r\\r\\n\\r\\r\\n\" Name", "Intel Core i7"},
        {"printf \"NUMBEROFCORES\\n8 numberofcores\\n\" NumberOfCores", "8"},
        {"printf \"a\\nb\\n\" x", "ab"},
        {"/nonexistent/naloscan-query Name", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runSystemQuery(QString::fromLatin1(c.command)), QString::fromLatin1(c.answer)) << c.command;
    }
}

TEST(SystemSummaryTest, HasNineLabelledLines)
{
    const QStringList labels = {"OS             : ", "CPU            : ", "CPU Core       : ",
                                "CPU Processors : ", "CPU Arch       : ", "CPU Clock      : ",
                                "CPU Memory Size: ", "GPU            : ", "GPU Memory Size: "};
    const QString text = systemSummaryText();
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
    // The final newline is cut off first, as split would otherwise yield a tenth, empty line.
    const QStringList lines = text.left(text.size() - 1).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), labels.size()) << text.toStdString();
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(labels[i])) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[5].endsWith(QLatin1String(" GHz")));
    EXPECT_GT(lines[3].mid(labels[3].size()).toInt(), 0);
    EXPECT_GT(lines[6].mid(labels[6].size()).chopped(3).toDouble(), 0.0) << lines[6].toStdString();
    EXPECT_TRUE(lines[8].endsWith(QLatin1String(" GB")));
}

} // namespace
