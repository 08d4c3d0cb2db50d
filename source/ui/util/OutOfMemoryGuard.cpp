#include "OutOfMemoryGuard.h"

#include "LogRecord.h"
#include "Logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kReserveSize = 0xA00000;  // 10 MiB
// How long a worker thread waits for the user-interface thread to take the
// notice before it ends the process without it.
constexpr std::chrono::milliseconds kNoticePickUpTime(3000);

// Written once by outOfMemoryGuard during start-up; afterwards only the
// first failing thread touches them.
void* g_reserve = nullptr;
QMessageBox* g_box = nullptr;  // no parent, never destroyed

std::atomic<bool> g_reporting{false};
std::atomic<bool> g_noticeTaken{false};
thread_local bool t_handling = false;

void writeError(const char* text)
{
    // No allocation here: memory is exhausted.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

[[noreturn]] void waitForTheEnd()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

bool onUserInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

[[noreturn]] void showNoticeAndEnd()
{
    t_handling = true;  // a failure while the notice shows ends at once
    g_noticeTaken = true;
    if (g_box != nullptr) {
        g_box->exec();
    }
    std::abort();
}

} // namespace

void outOfMemoryGuard()
{
    if (g_box != nullptr) {
        return;  // installed already
    }
    // An empty reserve only means there is nothing to give back later.
    g_reserve = std::malloc(kReserveSize);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        g_box = new QMessageBox();
        g_box->setWindowTitle(QStringLiteral("Out of Memory"));
        g_box->setText(QStringLiteral("Insufficient memory. NaloScan5 will exit soon."));
    } else {
        NL_WARN << "No application object: the out-of-memory notice cannot be shown";
    }
    std::set_new_handler(&outOfMemoryHandler);
}

bool outOfMemoryReserveHeld()
{
    return g_reserve != nullptr;
}

void outOfMemoryHandler()
{
    if (t_handling) {
        writeError("Out of memory again while reporting it; the program ends now.\n");
        std::abort();
    }
    t_handling = true;
    if (g_reporting.exchange(true)) {
        // Another thread is reporting and will end the process.
        waitForTheEnd();
    }

    // Give the reserve back so that the log line and the notice have memory.
    std::free(g_reserve);
    g_reserve = nullptr;
    NL_CRITICAL << "Out of memory: an allocation failed, the program ends";
    (*nl::Logger::get(""))->flush();

    if (g_box == nullptr) {
        std::abort();
    }
    if (onUserInterfaceThread()) {
        showNoticeAndEnd();
    }
    // Widgets live on the user-interface thread: hand the notice over.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { showNoticeAndEnd(); }, Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + kNoticePickUpTime;
    while (!g_noticeTaken && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (g_noticeTaken) {
        waitForTheEnd();  // the user-interface thread ends the process
    }
    writeError("Out of memory: the user interface did not take the notice; the program ends now.\n");
    std::abort();
}
