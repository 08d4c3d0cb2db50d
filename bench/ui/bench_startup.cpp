// Prints the time from process start until the main window is shown and the
// simulated scanner streams (its stream started), and the resident memory at
// that moment. Runs in a fresh per-user folder of its own.

#include "BuildInfo.h"
#include "CameraManager.h"
#include "NlApplication.h"
#include "ScanFrameHandler.h"
#include "ScreenScale.h"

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
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
    const QString config = home.filePath(QStringLiteral("XDG_CONFIG_HOME/%1/config/naloscan.cfg"))
                               .arg(QString::fromLatin1(nl::kApplicationName));
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"common": {"naloServerLink": "https://127.0.0.1:9/"}, "log": {"level": 3}})");
        file.close();
    }

    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    ScreenScale::applyScaleFactor();
    NlApplication app(argc, argv);
    if (!app.showMainWindow()) {
        std::fprintf(stderr, "bench_startup: the program did not start\n");
        return 1;
    }
    CameraManager* cameras = app.cameraManager();
    QObject::connect(cameras, &CameraManager::sigScannerConnect, &app,
                     [cameras](QString, QString, ConnectMode, QString, QString) {
                         // The scan panel's preview sizes.
                         ScanFrameHandler::setPreviewFrameSize(640, 400);
                         ScanFrameHandler::setFullFrameSize(1600, 1000);
                         if (cameras->startStream(0, false, true, true, -10.0f, 0, 640, 480) != 0) {
                             std::fprintf(stderr, "bench_startup: the stream did not start\n");
                         }
                     },
                     Qt::QueuedConnection);
    bool measured = false;
    auto measure = [&] {
        QWidget* window = app.mainWindow();
        const bool shown = window && window->isVisible() && window->windowHandle()
                           && window->windowHandle()->isExposed();
        if (measured || !shown) {
            return;
        }
        measured = true;
        std::printf("start to main window shown with the scanner streaming: %.0f ms\n",
                    secondsSinceProcessStart() * 1000.0);
        std::printf("resident memory then: %.1f MiB\n", static_cast<double>(residentKiB()) / 1024.0);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    // The receive thread runs once the stream has started. (The camera-view
    // pictures need the scan panel's view set-up, which the window does not
    // make yet.)
    QObject::connect(cameras, &CameraManager::sigStartStream, &app, [&](StreamType) { measure(); },
                     Qt::QueuedConnection);
    QTimer::singleShot(60000, &app, [&] {
        if (!measured) {
            std::fprintf(stderr, "bench_startup: the stream did not start within 60 s\n");
            QCoreApplication::exit(1);
        }
    });
    return NlApplication::exec();
}
