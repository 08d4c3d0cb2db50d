// Prints the time from process start until the first screen is ready (the
// start page shown with the simulated scanner connected), then until the
// main window shows the scanner streaming (a project opened from the start
// page, the scan mode entered, the first depth picture drawn), and the
// resident memory at both moments. Runs in a fresh per-user folder of its
// own.

#include "../support/BenchUi.h"
#include "BuildInfo.h"
#include "CameraManager.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "ScreenScale.h"
#include "StartPageWidget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Seconds since this process started, from /proc (clock-tick resolution).
double secondsSinceProcessStart()
{
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22 (start time) is the 20th after the command name.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double startTicks = std::stod(field);
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0.0;
    uptimeFile >> uptime;
    return uptime - startTicks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    // A per-user folder of its own: no running program is met, nothing of
    // the user's is touched, no version request leaves the machine.
    QTemporaryDir home;
    benchui::useOwnUserFolders(home, QString::fromLatin1(nl::kApplicationName),
                               R"({"common": {"naloServerLink": "https://127.0.0.1:9/"}, "log": {"level": 3}})");

    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    ScreenScale::applyScaleFactor();
    NlApplication app(argc, argv);
    if (!app.showMainWindow()) {
        std::fprintf(stderr, "bench_startup: the program did not start\n");
        return 1;
    }
    // The first screen: the start page shown with the scanner connected.
    CameraManager* cameras = app.cameraManager();
    bool connected = !cameras->getConnectedSerial(0).empty();
    QObject::connect(cameras, &CameraManager::sigScannerConnect, &app,
                     [&connected](QString, QString, ConnectMode, QString, QString) { connected = true; },
                     Qt::QueuedConnection);
    bool measured = false;
    QString projectFile;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        QWidget* page = app.startPage();
        const bool shown = page && page->isVisible() && page->windowHandle() && page->windowHandle()->isExposed();
        if (measured || !shown || !connected) {
            return;
        }
        measured = true;
        std::printf("start to start page shown with the scanner connected: %.0f ms\n",
                    secondsSinceProcessStart() * 1000.0);
        std::printf("resident memory then: %.1f MiB\n", static_cast<double>(residentKiB()) / 1024.0);
        // A project made beforehand, as the user's would be, opened from the
        // start page; then the scan mode, where the preview streams.
        NaloProjectManager maker;
        const QString folder = home.path() + QStringLiteral("/projects");
        QDir().mkpath(folder);
        if (!maker.newProject(folder, QStringLiteral("bench")) || maker.saveProject() != 0) {
            std::fprintf(stderr, "bench_startup: no project could be made\n");
            QCoreApplication::exit(1);
            return;
        }
        projectFile = maker.projectFilePath();
        maker.closeProject();
        app.startPage()->openDocument(projectFile);
    });
    poll.start();

    // The main window with the scanner streaming: the first depth picture
    // after the scan mode is entered.
    bool streaming = false;
    QObject::connect(cameras, &CameraManager::sigDepthFrame, &app, [&](QPixmap) {
        auto* window = qobject_cast<NlMainWindow*>(app.mainWindow());
        if (streaming || window == nullptr || !window->isVisible() || window->frame() == nullptr ||
            window->frame()->workMode() != NaloFrame::WORK_MODE_SCAN) {
            return;
        }
        streaming = true;
        std::printf("start to main window shown with the scanner streaming: %.0f ms\n",
                    secondsSinceProcessStart() * 1000.0);
        std::printf("resident memory then: %.1f MiB\n", static_cast<double>(residentKiB()) / 1024.0);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    }, Qt::QueuedConnection);
    QTimer enterScan;
    enterScan.setInterval(20);
    QObject::connect(&enterScan, &QTimer::timeout, &app, [&] {
        auto* window = qobject_cast<NlMainWindow*>(app.mainWindow());
        NaloProjectManager* work = app.workProjectManager();
        if (projectFile.isEmpty() || window == nullptr || !window->isVisible() || work == nullptr ||
            work->projectFilePath() != projectFile) {
            return;
        }
        enterScan.stop();
        window->switchWorkMode(NaloFrame::WORK_MODE_SCAN);
    });
    enterScan.start();
    QTimer::singleShot(120000, &app, [&] {
        if (!measured) {
            std::fprintf(stderr, "bench_startup: the start page with a connected scanner did not come within 120 s\n");
            QCoreApplication::exit(1);
        } else if (!streaming) {
            std::fprintf(stderr, "bench_startup: the main window did not show the scanner streaming within 120 s\n");
            QCoreApplication::exit(1);
        }
    });
    return NlApplication::exec();
}
