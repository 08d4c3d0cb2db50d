#include "NlApplication.h"

#include "BuildInfo.h"
#include "CameraManager.h"
#include "DeviceAccess.h"
#include "CrashHandler.h"
#include "ExceptionCatch.h"
#include "ICamera.h"
#include "IScannerMgr.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NaloScanConfig.h"
#include "NlMainWindow.h"
#include "NlSkin.h"
#include "NlToast.h"
#include "ScanManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <spdlog/spdlog.h>

#include <mutex>

NlApplication::NlApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    ExceptionCatch::fullDump = NaloScanConfig::getFullDump();
    installCrashHandler(QString::fromLocal8Bit(argv[0]));
    initLogging();
    qInstallMessageHandler(&NlApplication::qtMessageHandler);
    writeBanner();
    LanguageMgr::switchLanguage(NaloScanConfig::getLanguage(QStringLiteral("Auto")), QStringLiteral("NaloScan"),
                                applicationDirPath() + QDir::separator() + QStringLiteral("lang"));
    // The dark look and the fonts its texts are drawn in.
    NaloUtil::setAppStyleSheet(NlSkin::apply(*this));

    m_workProjectManager = std::make_unique<NaloProjectManager>();
    m_globalMarkerProjectManager = std::make_unique<NaloProjectManager>();
    openGlobalMarkerLibrary(*m_globalMarkerProjectManager, NaloScanConfig::getGlobalMarkerLibraryPath());
}

NlApplication::~NlApplication()
{
    qDebug() << "~NlApplication";
    m_mainWindow.reset();
    // The scan engine's threads end before the devices that may feed it.
    m_scanManager.reset();
    // Stops the streams and joins the device threads before logging ends.
    m_cameraManager.reset();
    // The working project is dropped as it stands (the main window asked the
    // user before it closed); the global-marker library is always kept.
    m_workProjectManager.reset();
    if (m_globalMarkerProjectManager) {
        m_globalMarkerProjectManager->saveProject();
        m_globalMarkerProjectManager.reset();
    }
    qInstallMessageHandler(nullptr);
    spdlog::shutdown();
}

bool NlApplication::showMainWindow()
{
    // The camera library takes its settings once, before the first device
    // object exists.
    QByteArray sdkConfig;
    NaloScanConfig::readSDKconfigData(QStringLiteral("/config/sdkConfig_win.ini"), sdkConfig);
    if (nl::setSdkConfigData(sdkConfig.toStdString()) != 0) {
        NL_WARN << "The camera library refused its settings; it runs with its defaults.";
    }
    m_cameraManager = std::make_unique<CameraManager>();
    // The tracking configurations lie beside the program.
    m_scanManager = std::make_unique<ScanManager>(
        QDir(applicationDirPath()).filePath(QStringLiteral("slam")).toUtf8().toStdString());
    // A connected scanner's tracking configuration is read at once, so that a
    // missing file is reported before a scan is tried. The signal comes from
    // the connection thread.
    connect(m_cameraManager.get(), &CameraManager::sigScannerConnect, this,
            [this](QString, QString serial, ConnectMode, QString, QString) { checkTrackingConfig(serial); },
            Qt::QueuedConnection);
    m_mainWindow = std::make_unique<NlMainWindow>();
    m_mainWindow->show();
    return true;
}

void NlApplication::checkTrackingConfig(const QString& serial)
{
    if (!m_cameraManager || !m_scanManager || m_cameraManager->getConnectedSerial(0) != serial.toStdString()) {
        return;  // a tracker, or the scanner has gone meanwhile
    }
    const std::shared_ptr<nl::IScannerMgr> handle = m_cameraManager->getScannerHandle();
    const std::shared_ptr<kx::ICamera> camera = handle ? handle->getCameraHandle() : nullptr;
    std::vector<StreamInfo> depthStreams;
    if (!camera || camera->getStreamInfos(kx::Stream::Depth, depthStreams) != 0) {
        NL_WARN << "tracking configuration not checked: the depth streams of " << serial << " are not known";
        return;
    }
    std::string file;
    const std::int32_t code = m_scanManager->checkScannerTrackingConfig(depthStreams, &file);
    const QString notice = ScanManager::trackingConfigNotice(code, QString::fromStdString(file));
    if (!notice.isEmpty()) {
        NlToast::showToast(notice, mainWindow(), 3, 8000);
    }
}

CameraManager* NlApplication::cameraManager() const
{
    return m_cameraManager.get();
}

ScanManager* NlApplication::scanManager() const
{
    return m_scanManager.get();
}

NaloProjectManager* NlApplication::workProjectManager() const
{
    return m_workProjectManager.get();
}

NaloProjectManager* NlApplication::globalMarkerProjectManager() const
{
    return m_globalMarkerProjectManager.get();
}

NaloProjectManager* NlApplication::currentProjectManager() const
{
    return m_projectMode == 2 ? m_globalMarkerProjectManager.get() : m_workProjectManager.get();
}

bool NlApplication::openGlobalMarkerLibrary(NaloProjectManager& manager, const QString& path)
{
    if (manager.openProject(path)) {
        return true;
    }
    return manager.newProject(path);
}

QWidget* NlApplication::mainWindow() const
{
    return NlMainWindow::instance();
}

QString NlApplication::userFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    return locations.isEmpty() ? QString() : locations.first();
}

QString NlApplication::logFilePath()
{
    return userFolder() + QStringLiteral("/logs/nlScan5.log");
}

void NlApplication::initLogging()
{
    const QString logPath = logFilePath();
    const QString logDir = QFileInfo(logPath).absolutePath();
    if (!QDir(logDir).exists()) {
        QDir().mkpath(logDir);
    }

    const QString sdkLogPath = userFolder() + QStringLiteral("/logs/sdk.log");
    nl::setSdkLogging(sdkLogPath.toUtf8().toStdString(), true);

    const int level = NaloScanConfig::getLogLevel(2);
    nl::Logger::setSinks(15);
    nl::Logger::setLevel(level);
    nl::Logger::setFileSink(logPath.toUtf8().constData(), 5 * 1024 * 1024, 5);
    nl::Logger::setup();
    NaloScanConfig::setLogLevel(level);
}

void NlApplication::qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static std::shared_ptr<nl::Logger> logger;
    static std::once_flag once;
    std::call_once(once, [] { logger = nl::Logger::get("qDebug"); });

    const QString file = context.file ? QFileInfo(QString::fromUtf8(context.file)).fileName() : QString();
    const QString function = context.function ? QString::fromUtf8(context.function) : QString();
    const std::string text = QStringLiteral("[%1][%2][%3] %4")
                                 .arg(file)
                                 .arg(context.line)
                                 .arg(function)
                                 .arg(message)
                                 .toStdString();
    switch (type) {
    case QtDebugMsg:
        (*logger)->debug("{}", text);
        break;
    case QtInfoMsg:
        (*logger)->info("{}", text);
        break;
    case QtWarningMsg:
        (*logger)->warn("{}", text);
        break;
    case QtCriticalMsg:
        (*logger)->error("{}", text);
        break;
    case QtFatalMsg:
        (*logger)->critical("{}", text);
        (*logger)->flush();
        break;
    }
}

void NlApplication::writeBanner()
{
    NL_INFO << std::string(60, '=');
    NL_INFO << "NaloScan5 start, version is " << nl::kVersionMajor << "." << nl::kVersionMinor << "."
            << nl::kVersionPatch << "." << nl::kVersionBuild << " " << nl::kVersionSuffix
            << ", git hash:" << nl::buildRevision() << ", build at " << nl::buildTime();
    NL_INFO << "ExceptionCatch::fullDump=" << ExceptionCatch::fullDump;
}
