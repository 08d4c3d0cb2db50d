#pragma once

// What the tests of the panel's model operations share: an answerer for the
// modal questions and notices (every one recorded with its texts), and a
// simulated scanner connected through a camera manager.

#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DialogAnswerer.h"
#include "DeviceTimings.h"
#include "KxSim.h"
#include "NlMessageBox.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>

namespace opstest {

// The answerer of the modal questions and notices (its pictures named
// "modelops_...").
class DialogAnswerer : public nltest::DialogAnswerer
{
public:
    DialogAnswerer()
        : nltest::DialogAnswerer(QStringLiteral("modelops"))
    {
    }
};

// Serials of the stand-in scanners: the default simulated scanner (model
// 0A8) and a second one of the same kind with a calibration of its own.
constexpr const char* kScannerSerial = "TST20240100010A81";
constexpr const char* kSecondSerial = "TST20240100040A91";
constexpr const char* kAccessKey = "326c90f57efde026";

inline nltest::SimDeviceText scannerText(const std::string& serial)
{
    nltest::SimDeviceText text;
    text.serial = serial;
    text.key = kAccessKey;
    if (serial == kSecondSerial) {
        // Another image size makes other camera intrinsics: another "Pl.bin".
        text.depthStreams = R"([{"format": 3, "width": 200, "height": 125, "fps": 20},
                                {"format": 265, "width": 200, "height": 125, "fps": 20},
                                {"format": 260, "width": 200, "height": 125, "fps": 20},
                                {"format": 4, "width": 200, "height": 125, "fps": 20}])";
    }
    return text;
}

// One simulated scanner connected through a camera manager of its own,
// with the waits shortened; its camera files go to a folder of the test.
// An empty serial gives the camera manager without any scanner.
class ConnectedScanner
{
public:
    explicit ConnectedScanner(const std::string& serialNumber) : serial(serialNumber)
    {
        m_savedTimings = CameraManagerTimings::current();
        m_savedDeviceTimings = nl::DeviceTimings::current();
        CameraManagerTimings timings;
        timings.connectRetryMs = 30;
        timings.connectRetryLimit = 2;
        timings.recoveryModeWaitMs = 30;
        timings.streamRestartPauseMs = 5;
        timings.scannerFetchFailureMs = 5;
        timings.deviceFileMs = 1;
        CameraManagerTimings::set(timings);
        nl::DeviceTimings device = nl::DeviceTimings::current();
        device.notificationRelayMs = 5;
        device.queryDeadlineMs = 100;
        device.queryRetryMs = 5;
        device.pauseAfterStartMs = 5;
        device.colourStartDelayMs = 5;
        nl::DeviceTimings::set(device);

        kx::sim::reset(m_library.pathStd());
        if (!serial.empty()) {
            kx::sim::addDevice(scannerText(serial).text(), m_descriptions.pathStd(), true);
        }
        manager = std::make_unique<CameraManager>();
        manager->setCameraParamDir(m_params.pathStd(), 0);
        connected =
            !serial.empty() && nltest::waitUntil([&] { return manager->getConnectedSerial(0) == serial; }, 10000);
    }
    ~ConnectedScanner()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents();
        kx::sim::reset(m_library.pathStd());
        CameraManagerTimings::set(m_savedTimings);
        nl::DeviceTimings::set(m_savedDeviceTimings);
    }

    // The scanner's calibration file as the camera manager keeps it.
    QByteArray calibration() const
    {
        const auto properties = manager->getScannerProperties();
        const auto folder = properties.find(0);
        return folder == properties.end() ? QByteArray()
                                          : nltest::readAll(QString::fromStdString(folder->second) + "/Pl.bin");
    }

    const std::string serial;
    std::unique_ptr<CameraManager> manager;
    bool connected = false;

private:
    nltest::TempDir m_library;
    nltest::TempDir m_descriptions;
    nltest::TempDir m_params;
    CameraManagerTimings m_savedTimings;
    nl::DeviceTimings m_savedDeviceTimings;
};

} // namespace opstest
