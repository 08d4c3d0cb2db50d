#include "BuildInfo.h"
#include "NlApplication.h"
#include "OutOfMemoryGuard.h"
#include "UtilProcessStart.h"

#include <QThread>

#include <cstdio>

namespace {

// QApplication aborts when no display can be reached; say so in one line
// instead. An explicit platform plugin (offscreen, wayland…) is trusted.
bool displayAvailable()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else: may start the program again.
    util::restartWithPassiveOpenMpWait(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    if (!displayAvailable()) {
        std::fprintf(stderr, "naloscan: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it in a graphical session or under xvfb-run\n");
        return 1;
    }

    int exitCode = -100;
    {
        NlApplication app(argc, argv);
        outOfMemoryGuard();
        if (app.showMainWindow()) {
            QThread::currentThread()->setPriority(QThread::HighPriority);
            exitCode = NlApplication::exec();
        }
    }
    return exitCode;
}
