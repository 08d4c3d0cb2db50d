#pragma once

// The fixture of the calibration roads: the program folder prepared once,
// the simulated laser scanner (its description in a devices folder of the
// test's own) connected to a real camera manager, the calibration window's
// run model and calibration camera manager, and the connect dialog's entry
// and the window's exit, each on a thread of its own.

#include "CalibBoardRender.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

class CalibrationCameraMgr;
class CalibrationScannerModel;
class CameraManager;

namespace calibrun {

// The scanner's undrifted optics and the board, to place the board at the
// poses of the steps and at the QR code.
const sim::CalibRenderer& planOptics();

class RoadFixture : public ::testing::Test
{
protected:
    static constexpr int kEntryLimitMs = 120000;

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The calibration window opens: its run model and the calibration
    // camera manager bound to both; and it closes (the camera manager,
    // then the model).
    virtual void openWindow();
    virtual void closeWindow();

    // The connect dialog's entry: the exit flag cleared, then
    // initCalibCamera on a thread of its own; the (type, code) it emitted.
    std::pair<int, int> runEntry();
    // The window's exit on a thread of its own: whether calibExitFinish
    // came and whether the scanner was restarted.
    std::pair<bool, bool> runExit(bool keepDevice);

    static bool s_programFolderReady;
    static std::string s_programFolderProblem;

    nltest::TempDir m_emptyDir;
    nltest::TempDir m_deviceDir;
    QObject m_context;
    std::unique_ptr<CameraManager> m_camera;
    std::unique_ptr<CalibrationScannerModel> m_model;
    CalibrationCameraMgr* m_mgr = nullptr;
    std::atomic<int> m_connects{0};
    std::atomic<int> m_disconnects{0};
};

} // namespace calibrun
