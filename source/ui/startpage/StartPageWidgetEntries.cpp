// The start page's entries: new scan project, the imports, settings,
// calibration, contact, benchmark, and the hand-over to the main window.
#include "StartPageWidget.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "StartPageRules.h"
#include "StartPageServices.h"

#include <QDir>
#include <QFileInfo>


void StartPageWidget::slotNewScanBtnClicked()
{
    QString name;
    QString folder;
    if (!m_services->getPrjName(name, folder, this)) {
        return;
    }
    // The stream starts behind a progress dialog ("设备启动中，预计需要5s左右").
    if (m_services->isConnected(0) && !m_services->isStreaming() && !m_services->startScannerStream(this)) {
        NlMessageBox::information(this, tr("提示"), tr("启动失败，请重新插拔设备后再次尝试"), 0x400, 0);
        return;
    }
    if (m_services->newDocument(name, folder, windowState() & Qt::WindowFullScreen)) {
        slotEnterMainWidget();
    }
}

void StartPageWidget::slotPhoneImportBtnClicked()
{
    m_services->runPhoneImport(this);
}

void StartPageWidget::slotProjectShared(QString folder)
{
    // The dialog named the received project like its folder.
    const QString root =
        QDir::toNativeSeparators(folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".nalo"));
    if (QFileInfo(root).isFile()) {
        m_services->importDocument(root);
    }
}

void StartPageWidget::slotQUENDAImportBtnClicked()
{
    // What the page's last import brought in joins the list first.
    startpage::handOverImports(m_services->companionImportedFiles(),
                               [this](const QString& file) { m_services->importDocument(file); });
    m_services->resetCompanionImport();
    m_services->openCompanionImport(this);
}

void StartPageWidget::slotEnterMainWidget()
{
    NL_INFO << "slotEnterMainWidget";
    if (!m_services->hasMainWindow()) {
        return;
    }
    NaloUtil::clearUnderMouse(this);
    // The services clear the main window's hover state and show it maximised
    // without a normal-size frame in between.
    m_services->showMainWindow();
    hide();
    emit sigResetStateBar();
}

void StartPageWidget::slotSettingBtnClicked()
{
    m_promptBusy.exchange(true);
    m_services->runSettingsDialog(this);
    m_promptBusy.exchange(false);
    if (!m_pendingFirmware.serial.isEmpty()) {
        const PendingFirmwareCheck p = m_pendingFirmware;
        slotFirmwareUpgradeChecked(p.hasNewVersion, p.serial, p.targetVersion, p.otaUrl, p.versionDesc);
    }
}

void StartPageWidget::slotFeedbackBtnClicked()
{
    m_services->runFeedback(this);
}

void StartPageWidget::slotShowBenchmarkDialog()
{
    m_services->runBenchmark(this);
}

void StartPageWidget::slotCalibrationBtnClicked()
{
    if (m_panelState == startpage::Connected) {
        m_services->openCalibration(!m_services->connectedSerial(1).isEmpty(), this);
        return;
    }
    CommonDialog dialog(0, 3, tr("设备未连接"), tr("请连接设备后打开标定程序"), QString(), tr("确定2"), QString(),
                        this);
    dialog.exec();
}

void StartPageWidget::slotcontactBtnClicked()
{
    showTab(startpage::Tab::Contact);
}
