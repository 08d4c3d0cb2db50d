#include "BuildInfo.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "OsgNotify.h"
#include "OutOfMemoryGuard.h"
#include "ScreenScale.h"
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
    // Names the per-user folder, so it comes before the first setting read.
    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    // The start page's local pages are web engine views, which share their
    // OpenGL contexts with the rest of the program (only where the engine
    // can start at all).
    if (NlApplication::webEngineCanStart()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    }

    if (!displayAvailable()) {
        std::fprintf(stderr, "naloscan: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it in a graphical session or under xvfb-run\n");
        return 1;
    }

    ScreenScale::applyScaleFactor();
    // "CPU rendering only": Mesa's software renderer draws every view.
    const bool hardwareAcceleration = NaloScanConfig::getHardWareAcc(true);
    if (!hardwareAcceleration) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }

    int exitCode = -100;
    {
        NlApplication app(argc, argv);
        // OpenSceneGraph's notices go to the program's log.
        nl::installOsgNotifyHandler();
        outOfMemoryGuard();
        if (!hardwareAcceleration) {
            NL_INFO << "Use Desktop OpenGL";
        }
        if (app.showMainWindow()) {
            QThread::currentThread()->setPriority(QThread::HighPriority);
            exitCode = NlApplication::exec();
        } else {
            exitCode = app.exitCodeWithoutWindow();
        }
    }
    return exitCode;
}
