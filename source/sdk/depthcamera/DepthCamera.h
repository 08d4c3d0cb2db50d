#pragma once

// The camera library: system and camera objects, set-up and firmware
// functions. Behind it are simulated scanners, each described by a small
// JSON file (see data/devices/README.md); kx::sim (KxSim.h) controls them
// in tests.

#include "CameraInfo.h"
#include "ICamera.h"
#include "ISystem.h"
#include "ITrackerScanner.h"
#include "KxError.h"

#include <cstdint>
#include <memory>

namespace kx {

// The system object. The first call starts the library: it reads the device
// descriptions, and the devices described as online come online.
std::shared_ptr<ISystem> getSystemPtr();

// A new, independent camera object.
std::shared_ptr<ICamera> getCameraPtr();

// A new tracker-scanner pairing, to be given two connected cameras (init).
std::shared_ptr<ITrackerScanner> getTrackerScannerPtr();

// The library's settings, as INI text (the program's sdkConfig_win.ini):
//   [general]  frameBufferCount=N   frames each stream keeps for its caller (1 to 64, default 4)
//   [devices]  simulation=0|1       0: no simulated scanner is offered (default 1)
//              folder=PATH          folder of the device descriptions; a relative
//                                   path is taken from the program's folder
//                                   (default: "devices" beside the program)
// Unknown sections and keys are ignored. Called before getSystemPtr; a call
// after the library started applies frameBufferCount to streams started
// later and leaves the devices as they are. 0, or ErrorCode::InvalidArgument
// for a null text or a value of the wrong form (nothing is applied then).
std::int32_t setSdkConfigData(const char* text);

// Log file of the library and its switch (on by default, written to the
// program's log until a path is given). Give the path before enabling.
std::int32_t setLogSavePath(const char* path);
std::int32_t enableLoging(bool enable);

// Firmware.
//
// A firmware package is a JSON file: {"firmware": "v3.2.11.20240301",
// "algorithm": "v1.9.0" (optional), "models": ["0L1", ...] (optional: model
// codes it fits)}. upgradeCameraPro starts moving the package to the device
// named by info's serial number (online, or waiting in recovery mode; the
// camera object may be null or unconnected) and returns a handle, or null
// when the device is not there, the package cannot be read, its MD5 is not
// packageMd5 (32 hexadecimal digits) or it does not fit the model.
// programFolder is accepted for the protocol's sake and not used.
//
// getUpgradeCameraProgress: 0 to 100 while the transfer runs; 100 once the
// device took the new firmware (it then restarts: offline at once, online
// again after its restart time with the new version, out of recovery mode;
// its FPGA stage runs meanwhile: property extension 2837 reads 1 until the
// device is online again); 255 when the transfer failed or the device was
// unplugged during it (the device keeps its firmware). 255 for a
// handle the library does not know. releaseUpgradeCamera ends the handle;
// a transfer still running is abandoned (the device keeps its firmware).
void* upgradeCameraPro(std::shared_ptr<ICamera> camera, CameraInfo info, const char* programFolder,
                       const char* packagePath, const char* packageMd5);
std::int32_t getUpgradeCameraProgress(void* handle);
void releaseUpgradeCamera(void* handle);

// Recovery mode. enterRecoveryMode: the online USB device with that serial
// restarts into recovery mode: it goes offline at once and, after its restart
// time, announces itself through the offline handler ("upgradeAlarm"). False
// for an unknown serial, a networked device, or one in recovery mode already.
// leaveRecoveryMode: the device named by info leaves recovery mode and comes
// online again (after its restart time) with the firmware it has. False when
// it is not in recovery mode.
bool enterRecoveryMode(const char* serialNumber, const char* programFolder);
bool leaveRecoveryMode(CameraInfo info, const char* programFolder);

} // namespace kx
