#pragma once

#include <QString>

class QWidget;

// The firmware, gyro and device dialogs as the start page runs them: each
// call builds its dialog, runs it modally and destroys it before it
// returns. The upgrade progress dialogs are listed in the tracked dialog
// list for as long as they run, so that a later "continue the upgrade"
// can close them. GUI thread only.
namespace deviceprompts {

// Whether a gyro calibration dialog is open.
bool gyroDialogOpen();
// Whether a firmware upgrade progress dialog is alive.
bool upgradeDialogShowing();
// Whether a firmware update prompt is alive.
bool upgradeTipShowing();

// The new-firmware prompt over parent, titled "三维扫描仪固件更新", with
// the offered version and its notes; its answer (otarules::UpgradeTipChoice:
// 0 ignore, 1 skip this version, 2 upgrade now). 0 without showing while
// another prompt or an upgrade dialog is alive.
int runFirmwareTip(const QString& targetVersion, const QString& description, QWidget* parent);

// Remembers version as the skipped firmware of serial.
void skipFirmwareVersion(const QString& serial, const QString& version);

// The upgrade progress dialog over parent: downloading the package from
// link (or its download failure page when the download does not start),
// the interrupted-upgrade page, or the version query's failure page.
void runUpgradeDownload(const QString& link, QWidget* parent);
void runUpgradeExitPage(QWidget* parent);
void runUpgradeFailPage(QWidget* parent);

// False while a listed upgrade dialog is still before its final stages
// (downloading, preparing, exiting or transferring).
bool upgradeMayContinue();
// Closes and deletes every listed dialog, then runs a new upgrade dialog
// on its continue page over parent.
void runUpgradeContinuePage(QWidget* parent);

// The gyro calibration for a model, as a top-level dialog without parent.
void runGyroCalibration(int modelIndex);

// The scanner settings for a connect mode (0 USB, 1 Wi-Fi) over parent.
void runDeviceSettings(int connectMode, QWidget* parent);

} // namespace deviceprompts
