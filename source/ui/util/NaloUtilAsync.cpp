// Long work on the global thread pool while the GUI thread waits.
#include "NaloUtil.h"

#include "CommonLoopProcessDialog.h"
#include "CommonProcessDialog.h"
#include "LogRecord.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

namespace {

// The application's main window, found by its class so that this library
// needs no link to the application shell.
QWidget* mainWindow()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->inherits("NlMainWindow")) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

bool NaloUtil::runBehindDialog(QDialog* dialog, std::function<bool()> job)
{
    NL_DEBUG << "asyncProcessing";
    bool result = true;
    QFutureWatcher<bool> watcher;

    QFuture<bool> future = QtConcurrent::run(QThreadPool::globalInstance(), [job]() -> bool {
        QThread::msleep(200);
        try {
            return job();
        } catch (const std::exception& e) {
            NL_ERROR << "asyncProcessing call function exception" << e.what();
            return false;
        }
        // Any other exception is stored in the future and thrown again
        // when the GUI thread takes the result.
    });

    // The dialog stays up 100 ms after the task ends, so that a short task
    // does not flash it; the wait is a timer, not a sleep, so the window
    // keeps painting.
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, dialog,
                     [dialog]() { QTimer::singleShot(100, dialog, &QDialog::accept); });
    watcher.setFuture(future);

    try {
        dialog->exec();
        result = future.result();
    } catch (...) {
        NL_ERROR << "asyncProcessing exec exception";
        result = false;
    }
    return result;
}

bool NaloUtil::asyncProcessing(const QString& title, const QString& text,
                               std::function<bool(CommonProcessDialog*)> task, QWidget* parent)
{
    NL_DEBUG << "asyncProcessing";
    std::unique_ptr<CommonProcessDialog> dialog(
        new CommonProcessDialog(2, title, text, QString(), QString(), parent));
    dialog->setWindowFlag(Qt::Window, true);
    dialog->hideCloseButton();
    dialog->setProgressValue(0);
    return asyncProcessing<CommonProcessDialog>(dialog.get(), std::move(task));
}

bool NaloUtil::runWithLoopDialog(const QString& title, const QString& text,
                                 std::function<bool(CommonLoopProcessDialog*)> task)
{
    CommonLoopProcessDialog dialog(title, text, mainWindow());
    return asyncProcessing<CommonLoopProcessDialog>(&dialog, std::move(task));
}

int NaloUtil::runAndWait(std::function<int()> task)
{
    QEventLoop loop;
    QFutureWatcher<int> watcher;
    QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);

    // The task's own exception is kept as it is (not wrapped by Qt), logged
    // and thrown again to the caller once the wait is over.
    auto failure = std::make_shared<std::exception_ptr>();
    QFuture<int> future = QtConcurrent::run(QThreadPool::globalInstance(), [task, failure]() -> int {
        try {
            return task();
        } catch (const std::exception& e) {
            NL_ERROR << "runAndWait call function exception" << e.what();
            *failure = std::current_exception();
        } catch (...) {
            NL_ERROR << "runAndWait call function exception";
            *failure = std::current_exception();
        }
        return 0;
    });
    // The finished signal arrives through the event loop, so even a task
    // that is already done ends the loop only after it has started.
    watcher.setFuture(future);
    loop.exec();
    const int result = future.result();
    if (*failure) {
        std::rethrow_exception(*failure);
    }
    return result;
}
