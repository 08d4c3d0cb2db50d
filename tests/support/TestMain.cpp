// Shared main of every test executable: a QApplication on the offscreen
// platform (or the X server of xvfb-run for GL tests) and Qt's test mode,
// so per-user folders never touch the real configuration.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <dlfcn.h>

// Options of the sanitizer runtime, read before main; they hold whether the
// test is started by CTest or by hand.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" NALOSCAN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
// intercept_tls_get_addr=0: this runtime's __tls_get_addr interceptor takes a
// dynamic TLS block that happens to start 16 bytes past a page boundary for
// one with an old glibc header and reads its bounds from the two words
// before it; at the exit leak check the tracer then reads a wild range and
// dies ("Tracer caught signal 11"), now and then, after every case passed.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:intercept_tls_get_addr=0";
}
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" NALOSCAN_TSAN_SUPPRESSIONS ":halt_on_error=0:second_deadlock_stack=1";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Each test process gets a home of its own, so tests that run in
    // parallel never share per-user files; child processes inherit it.
    std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("NALOSCAN_TEST_HOME")) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/naloscan-home-XXXXXX"));
        qputenv("NALOSCAN_TEST_HOME", home->path().toLocal8Bit());
        qputenv("HOME", home->path().toLocal8Bit());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qunsetenv(name);
        }
    }
    QStandardPaths::setTestModeEnabled(true);
    // Mesa's software driver is unloaded when the X connection closes, before
    // the leak check, which then cannot name it; kept loaded, the check sees
    // its module and the suppression file can name the driver's own leaks.
    // Under Xvfb every GL context is Mesa's software one, also for widget
    // tests on the offscreen platform (which draws through GLX when a display
    // is there).
    if (!qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_SOFTWARE") || !qEnvironmentVariableIsEmpty("DISPLAY")) {
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NaloScanTest"));
    return RUN_ALL_TESTS();
}
