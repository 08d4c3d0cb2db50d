#include "NlApplication.h"

#include "AppContext.h"
#include "CNavlibInf.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "CrashHandler.h"
#include "DeviceAccess.h"
#include "ExceptionCatch.h"
#include "ICamera.h"
#include "IScannerMgr.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NaloVersionManager.h"
#include "NlMainWindow.h"
#include "NlToast.h"
#include "ProjectInfoModel.h"
#include "ScanManager.h"
#include "ScrollAreaAccessible.h"
#include "SingleInstance.h"
#include "StartPageWidget.h"
#include "TerminationSignals.h"
#include "TrustedCertificates.h"
#include "WebEngineTutorialView.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <unistd.h>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Freed memory stays in the process for the next block of its size instead
// of going back to the system: a page the system hands out again costs its
// first touch (about 13 us on a virtual machine), and the 3-D view and the
// engine free and take blocks of megabytes every frame (a cloud of 256,000
// points is 2,500 pages, over 30 ms of a paint). Blocks up to 32 MiB come
// from the heaps, whose top is given back only beyond 128 MiB; larger blocks
// are mapped and returned at once as before.
void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

} // namespace

NlApplication::NlApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    keepFreedMemoryForReuse();
    nlbase::installScrollAreaAccessibility();
    ExceptionCatch::fullDump = NaloScanConfig::getFullDump();
    installCrashHandler(QString::fromLocal8Bit(argv[0]));
    initLogging();
    qInstallMessageHandler(&NlApplication::qtMessageHandler);
    writeBanner();
    // Certificates the machine names in SSL_CERT_FILE are trusted beside the
    // system's, as other programs of the machine trust them.
    nlnet::trustCertificatesFromSslCertFile();
    NaloUtil::keepSystemAwake(true);
    LanguageMgr::switchLanguage(NaloScanConfig::getLanguage(QStringLiteral("Auto")), QStringLiteral("NaloScan"),
                                applicationDirPath() + QDir::separator() + QStringLiteral("lang"));
    applyLook(*this, applicationDirPath() + QDir::separator() + QStringLiteral("res") + QDir::separator()
                         + QStringLiteral("font") + QDir::separator());

    // A second instance decides so before it touches any project: it makes
    // no project manager and saves nothing on its way out.
    m_singleInstance = std::make_unique<SingleInstance>();
    if (!m_singleInstance->tryAcquire()) {
        return;
    }
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::terminationRequested, this, [] { QApplication::quit(); });

    m_workProjectManager = std::make_unique<NaloProjectManager>();
    m_globalMarkerProjectManager = std::make_unique<NaloProjectManager>();
    openGlobalMarkerLibrary(*m_globalMarkerProjectManager, NaloScanConfig::getGlobalMarkerLibraryPath());
}

NlApplication::~NlApplication()
{
    qDebug() << "~NlApplication";
    CNavlibInf::instance()->disableNavigation();
    NaloUtil::keepSystemAwake(false);
    // The scan, its engine work and the streams end while every view they
    // draw into still exists; then the scan manager lets its render
    // resources go, and only then the main window frees its 3-D views.
    stopScanning();
    m_scanManager.reset();
    registerManagers();
    m_startPage.reset();
    m_mainWindow.reset();
    appctx::clearManagers();
    // Joins the device threads before logging ends.
    m_cameraManager.reset();
    m_termination.reset();
    m_singleInstance.reset();
    // The working project is dropped as it stands (the main window asked the
    // user before it closed); the global-marker library is always kept.
    m_workProjectManager.reset();
    if (m_globalMarkerProjectManager) {
        m_globalMarkerProjectManager->saveProject();
        m_globalMarkerProjectManager.reset();
    }
    qInstallMessageHandler(nullptr);
    qDebug() << "~NlApplication 2, start close log";
    spdlog::shutdown();
}

void NlApplication::stopScanning()
{
    // Ends a running scan (its data saved through the finish road), the
    // engine's scan and the stream.
    if (m_scanManager) {
        m_scanManager->scanClearup();
    }
    if (m_cameraManager) {
        for (int kind = 0; kind < 3; ++kind) {
            m_cameraManager->stopStream(kind);
        }
    }
}

void NlApplication::registerManagers()
{
    appctx::Managers managers;
    managers.camera = m_cameraManager.get();
    managers.scan = m_scanManager.get();
    managers.workProjects = m_workProjectManager.get();
    managers.globalMarkerProjects = m_globalMarkerProjectManager.get();
    managers.projectMode = [this] { return m_projectMode; };
    std::weak_ptr<ScanManager> scan = m_scanManager;
    managers.workflowScan = [scan]() -> std::shared_ptr<nl::Scan> {
        std::shared_ptr<ScanManager> manager = scan.lock();
        return manager ? manager->getScan() : nullptr;
    };
    appctx::setManagers(managers);
}

bool NlApplication::isFirstInstance() const
{
    return m_singleInstance && m_singleInstance->isFirst();
}

void NlApplication::releaseSingleInstance()
{
    if (m_singleInstance) {
        m_singleInstance->release();
    }
}

bool NlApplication::showMainWindow()
{
    // No options are defined: an argument beginning with "-" ends the
    // process with exit code 1 before anything else happens.
    QCommandLineParser parser;
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(applicationName()), qPrintable(parser.errorText()));
        m_exitCode = 1;
        return false;
    }
    const QStringList arguments = parser.positionalArguments();
    qDebug() << "command line:" << arguments;

    if (!isFirstInstance()) {
        handOverToFirstInstance(arguments);
        return false;
    }
    m_singleInstance->listen();
    connect(m_singleInstance.get(), &SingleInstance::pathReceived, this, &NlApplication::openDocument);

    // The camera library takes its settings once, before the first device
    // object exists.
    QByteArray sdkConfig;
    NaloScanConfig::readSDKconfigData(QStringLiteral("/config/sdkConfig_win.ini"), sdkConfig);
    if (nl::setSdkConfigData(sdkConfig.toStdString()) != 0) {
        NL_WARN << "The camera library refused its settings; it runs with its defaults.";
    }
    m_cameraManager = std::make_unique<CameraManager>();
    // Every connect copies the scanner's camera parameters into the per-user
    // folder the scan engine reads them from.
    m_cameraManager->setCameraParamDir((userFolder() + QStringLiteral("/cameraparam")).toStdString(), 0);
    // The firmware upgrade drives the connected scanner through it.
    m_cameraManager->attachFirmwareUpgrade();
    // Stored before the main window exists: the panels it builds take it.
    // The tracking configurations lie beside the program.
    m_scanManager = std::make_shared<ScanManager>(
        m_cameraManager.get(), nullptr, QDir(applicationDirPath()).filePath(QStringLiteral("slam")).toUtf8().toStdString());
    m_scanManager->setProjectManagers(m_workProjectManager.get(), m_globalMarkerProjectManager.get(),
                                      [this] { return m_projectMode; });
    registerManagers();
    // A connected scanner's tracking configuration is read at once, so that a
    // missing file is reported before a scan is tried. The signal comes from
    // the connection thread.
    connect(m_cameraManager.get(), &CameraManager::sigScannerConnect, this,
            [this](QString, QString serial, ConnectMode, QString, QString) { checkTrackingConfig(serial); },
            Qt::QueuedConnection);
    m_mainWindow = std::make_unique<NlMainWindow>();
    m_scanManager->setDialogParent(m_mainWindow.get());
    // The companion scanner's import page, opened when one is plugged in.
    m_mainWindow->initCompanionImport();
    // A path for an open project goes to the window's project commands.
    connect(this, &NlApplication::sigOpenFile, m_mainWindow.get(), &NlMainWindow::openProjectFile);
    // The program opens on the start page; the page brings the window up.
    // Its local pages are shown by the web engine. The engine's sandbox
    // cannot start for the root user: there the pages stay empty unless the
    // user turned the sandbox off for the engine himself.
    if (webEngineCanStart()) {
        WebEngineTutorialView::install();
    } else {
        NL_WARN << "running as root with the web engine's sandbox on: the start page shows no local pages "
                   "(QTWEBENGINE_DISABLE_SANDBOX=1 shows them)";
    }
    // The project lists hear of saves from the open project's manager.
    ProjectInfoModel::setSaveNoticeSource([] { return static_cast<QObject*>(appctx::currentProjectManager()); });
    m_startPage = std::make_unique<StartPageWidget>();
    connectStartPage(*m_startPage, *m_mainWindow);
    m_startPage->show();
    NL_INFO << "start page shown";

    if (!arguments.isEmpty()) {
        openDocument(arguments.first());
    }
    QTimer::singleShot(200, [] { NaloVersionManager::instance()->checkLatestVersion(); });
    CNavlibInf::instance()->enableNavigation();
    return true;
}

bool NlApplication::webEngineCanStart()
{
    if (::geteuid() != 0) {
        return true;
    }
    return qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QStringLiteral("1") ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

void NlApplication::handOverToFirstInstance(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        if (!m_singleInstance->sendPath(arguments.first())) {
            NL_WARN << "the running instance did not take " << arguments.first();
        }
        return;
    }
    CommonDialog dialog(0, 3, tr("警告"), tr("当前已有NaloScan程序正在运行"), QString(), tr("确定"), QString());
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
}

bool NlApplication::openDocument(const QString& path)
{
    qDebug() << "openDocument" << path;
    const QString nativePath = QDir::toNativeSeparators(path);
    if (!QFile::exists(nativePath)) {
        return false;
    }
    if (m_startPage && m_startPage->isVisible()) {
        return m_startPage->openDocument(nativePath);
    }
    emit sigOpenFile(nativePath);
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
