#pragma once

// Fixture of the calibration camera manager's tests: simulated scanners
// behind a real camera manager, a run model, the manager bound to both,
// shortened waits (all the calibration's sets saved and set back), and the
// entry and exit results as they are emitted.

#include "CalibrationCameraMgr.h"
#include "CalibrationScannerModel.h"
#include "CameraManager.h"

#include "CalibTestWaits.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cmgrtest {

// The laser scanner (model 0L1) with and without colour camera, the
// companion scanner (0M1), a scanner the camera manager connects but the
// calibration does not support (0H3) and one without step plans (0A8).
constexpr const char* kLaserSerial = "TST20240100060L11";
constexpr const char* kMonoLaserSerial = "TST20240100070L10";
constexpr const char* kCompanionSerial = "TST20240100080M11";
constexpr const char* kUnsupportedSerial = "TST20240100090H31";
constexpr const char* kNoPlanSerial = "TST20240100100A81";

// The parameter files of the laser scanner with a colour camera, in
// upload order.
const std::vector<std::string>& laserParamFiles();

class CameraMgrTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a simulated scanner (extra: further description members, with a
    // leading comma), creates the camera manager, the application's, and
    // waits for the connection; then the run model and the calibration
    // camera manager.
    void connectScanner(const std::string& serial, const std::string& extra = std::string());
    // The camera manager and the run model without any scanner.
    void createWithoutScanner();

    // Runs initCalibCamera on a thread of its own (as the connect page
    // does) and returns the (type, code) it emitted.
    std::pair<int, int> runEntry();
    // Runs exitCalibCamera on a thread of its own; true when it emitted
    // calibExitFinish.
    bool runExit(bool keepDevice);

    // Device files, through the camera manager's file access.
    void putDeviceFile(const std::string& path, const QByteArray& bytes);
    QByteArray deviceFile(const std::string& path);
    // The ten files of the laser scanner on the unit, each with bytes of
    // its own (seed makes another set); returns them by name.
    std::vector<QByteArray> putLaserParams(const std::string& seed);

    std::unique_ptr<CameraManager> m_camera;
    std::unique_ptr<CalibrationScannerModel> m_model;
    CalibrationCameraMgr* m_mgr = nullptr;
    std::string m_serial;
    nltest::TempDir m_deviceDir;

private:
    void createModelAndManager();

    nltest::TempDir m_emptyDir;
    std::optional<calibtest::CalibTestWaits> m_waits;
};

} // namespace cmgrtest
