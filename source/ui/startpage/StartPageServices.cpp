#include "StartPageServices.h"

#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

StartPageServices::StartPageServices(QObject* parent)
    : QObject(parent)
{
}

StartPageServices::~StartPageServices() = default;

bool StartPageServices::checkProjectOpenable(const QString& path)
{
    qDebug() << "StartPageServices: no main window to open" << path;
    return false;
}

bool StartPageServices::openProject(const QString& /*path*/)
{
    return false;
}

bool StartPageServices::getPrjName(QString& /*name*/, QString& /*folder*/, QWidget* /*parent*/)
{
    return false;
}

bool StartPageServices::newDocument(const QString& /*name*/, const QString& /*folder*/, bool /*fullScreen*/)
{
    return false;
}

void StartPageServices::setStatusSuffixText(const QString& /*text*/) {}

bool StartPageServices::isConnected(int /*device*/) const
{
    return false;
}

QString StartPageServices::connectedSerial(int /*device*/) const
{
    return QString();
}

bool StartPageServices::readUsbSpeed(int& /*speedByte*/)
{
    return false;
}

void StartPageServices::setParamPath(const QString& /*folder*/) {}

bool StartPageServices::startScannerStream(QWidget* /*parent*/)
{
    return false;
}

void StartPageServices::showProjectNotSupported(int /*kind*/, QWidget* /*parent*/) {}

void StartPageServices::runSettingsDialog(QWidget* /*parent*/) {}

void StartPageServices::runFeedback(QWidget* /*parent*/) {}

void StartPageServices::runDeviceSettings(int /*connectMode*/, QWidget* /*parent*/) {}

void StartPageServices::openCalibration(bool /*trackerFlow*/, QWidget* /*owner*/) {}

void StartPageServices::runBenchmark(QWidget* /*parent*/) {}

void StartPageServices::popupLanguageMenu(QWidget* /*page*/, QWidget* /*button*/) {}

void StartPageServices::runAppUpdate(const QString& /*link*/, QWidget* /*parent*/) {}

void StartPageServices::openDownloadCentre(bool /*chinese*/) {}

void StartPageServices::importDocument(const QString& path)
{
    // Without a main window the project still joins the recent list.
    NaloScanConfig::addRecentProject(path);
}

void StartPageServices::runPhoneImport(QWidget* /*parent*/) {}

void StartPageServices::openCompanionImport(QWidget* /*parent*/) {}

void StartPageServices::checkFirmware(const QString& serial, const QString& /*firmwareVersion*/)
{
    // No upgrade service: the answer is "nothing newer", so that the gyro
    // reminder still runs.
    emit sigUpgradeChecked(false, serial, QString(), QString(), QString());
}

int StartPageServices::runFirmwareTip(const QString& /*targetVersion*/, const QString& /*description*/,
                                      QWidget* /*parent*/)
{
    return 0;
}

void StartPageServices::skipFirmwareVersion(const QString& /*serial*/, const QString& /*version*/) {}

void StartPageServices::runUpgradeDownload(const QString& /*link*/, QWidget* /*parent*/) {}

void StartPageServices::runUpgradeExitPage(QWidget* /*parent*/) {}

void StartPageServices::runUpgradeFailPage(QWidget* /*parent*/) {}

void StartPageServices::runUpgradeContinuePage(QWidget* /*parent*/) {}

void StartPageServices::runGyroCalibration(int /*modelIndex*/) {}

void StartPageServices::openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool StartPageServices::moveToTrash(const QString& path)
{
    return NaloScanGlobal::moveToTrash(path);
}
