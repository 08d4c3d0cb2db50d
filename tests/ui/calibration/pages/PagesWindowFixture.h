#pragma once

// The calibration window with its pages built, on a camera manager without
// a scanner: the tests play the run model (its signals are emitted by the
// test) and the device layer's disconnect.

#include "CalibWizardTimings.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"

#include "CalibTestWaits.h"
#include "CameraManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>

namespace pagestest {

// The companion scanner; its camera selector picks device type 10 or 11.
constexpr const char* kCompanionSerial = "TST20240100080M11";

class PagesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A window with its pages, shown, no page current yet.
    void openWindow();
    // Before openWindow: the companion scanner (near and far camera),
    // connected, its camera change taking switchMs.
    void connectCompanionScanner(int switchMs);

    template <class Page>
    Page* page() const
    {
        return m_window->findChild<Page*>();
    }
    CalibrationScannerModel* model() const { return m_window->runModel(); }
    // The device layer reports the scanner gone.
    void disconnectScanner();

    QWidget m_startPage;
    std::unique_ptr<CameraManager> m_camera;
    std::unique_ptr<CalibrationMainPage> m_window;

private:
    nltest::TempDir m_noDevices;
    std::unique_ptr<nltest::TempDir> m_devices;
    std::optional<calibtest::CalibTestWaits> m_waits;
};

} // namespace pagestest
