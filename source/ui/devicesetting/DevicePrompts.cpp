/*
 * Runs the device dialogs and answers whether some of them are open. The functions that run a
 * dialog block in exec until it ends. The upgrade pages share runListedUpgradeDialog, which
 * creates the dialog, lets a callback choose its page and then executes it. upgradeMayContinue
 * reads the list of open dialogs, and runUpgradeContinuePage closes the tracked ones before it
 * shows its own.
 */
#include "DevicePrompts.h"

#include "DeviceSettingDialog.h"
#include "GyroCalibrateDialog.h"
#include "LogRecord.h"
#include "OTAManager.h"
#include "OTAUpgradeProcessDialog.h"
#include "OTAUpgradeTipDialog.h"
#include "ScopedTrackedDialog.h"
#include "TrackedDialogList.h"

#include <QPointer>

namespace deviceprompts {

bool gyroDialogOpen()
{
    return GyroCalibrateDialog::isRunning();
}

bool upgradeDialogShowing()
{
    return OTAUpgradeProcessDialog::isShowing();
}

bool upgradeTipShowing()
{
    return OTAUpgradeTipDialog::isShowing();
}

int runFirmwareTip(const QString& targetVersion, const QString& description, QWidget* parent)
{
    // Guarded: the parent may go while the prompt runs.
    QPointer<OTAUpgradeTipDialog> tip = new OTAUpgradeTipDialog(parent);
    // A free function has no tr of its own, so the text is looked up in the translation context of
    // OTAUpgradeProcessDialog.
    tip->setTitle(OTAUpgradeProcessDialog::tr("三维扫描仪固件更新"));
    tip->setVersion(targetVersion);
    tip->setDescription(description);
    tip->exec();
    // Null here means the dialog was destroyed during exec, so there is no choice to read and the
    // prompt counts as ignored.
    if (!tip) {
        return otarules::Ignore;
    }
    // Has to be read before the dialog is deleted.
    const int choice = tip->choice();
    delete tip.data();
    return choice;
}

void skipFirmwareVersion(const QString& serial, const QString& version)
{
    OTAManager::instance()->setSkipVersion(serial, version);
}

namespace {
// Runs a listed upgrade dialog over parent after prepare put it on its page.
template <typename Prepare>
void runListedUpgradeDialog(QWidget* parent, Prepare prepare)
{
    ScopedTrackedDialog<OTAUpgradeProcessDialog> dialog(new OTAUpgradeProcessDialog(parent));
    prepare(*dialog.get());
    // The page may have closed it already (a leave that succeeded at once).
    if (dialog) {
        dialog->exec();
    }
}
} // namespace

void runUpgradeDownload(const QString& link, QWidget* parent)
{
    // Capturing link by reference works because the callback runs before this call returns.
    runListedUpgradeDialog(parent, [&link](OTAUpgradeProcessDialog& d) { d.startDownload(link); });
}

void runUpgradeExitPage(QWidget* parent)
{
    runListedUpgradeDialog(parent, [](OTAUpgradeProcessDialog& d) { d.showInterruptedPage(); });
}

void runUpgradeFailPage(QWidget* parent)
{
    runListedUpgradeDialog(parent, [](OTAUpgradeProcessDialog& d) { d.showNetworkFail(); });
}

bool upgradeMayContinue()
{
    for (const QPointer<NlDialog>& listed : dialogtrack::openDialogList()) {
        const auto* upgrade = qobject_cast<const OTAUpgradeProcessDialog*>(listed.data());
        // Stages compare by their number: a listed upgrade below Succeeded blocks, one at or
        // beyond it does not. Other dialogs and entries already destroyed cast to null and are
        // skipped.
        if (upgrade && static_cast<int>(upgrade->stage()) < static_cast<int>(otarules::UpgradeStage::Succeeded)) {
            return false;
        }
    }
    return true;
}

void runUpgradeContinuePage(QWidget* parent)
{
    // Must come before the new dialog is created, or the continue page could be closed along with
    // the others.
    const int closed = dialogtrack::closeTrackedDialogs();
    if (closed > 0) {
        NL_INFO << "[ota] closed " << closed << " dialogs to continue the upgrade";
    }
    runListedUpgradeDialog(parent, [](OTAUpgradeProcessDialog& d) { d.showContinuePage(); });
}

void runGyroCalibration(int modelIndex)
{
    // Lives on the stack, so it has no parent that could delete it while exec runs.
    GyroCalibrateDialog gyro(modelIndex, nullptr);
    gyro.exec();
}

void runDeviceSettings(int connectMode, QWidget* parent)
{
    DeviceSettingDialog dialog(connectMode, parent);
    dialog.exec();
}

} // namespace deviceprompts
