#pragma once

// A main window with its services and no scanner: a camera manager over an
// empty simulated device folder, a scan manager, and the work and library
// project managers.

#include "CameraManager.h"
#include "KxSim.h"
#include "NaloProjectManager.h"
#include "NlMainWindow.h"
#include "ScanManager.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace mainwindowtest {

// QObject::receivers is protected; its member pointer is not.
struct Receivers : QObject
{
    static int of(const QObject* sender, const char* signal)
    {
        return (sender->*(&Receivers::receivers))(signal);
    }
};

class WindowTest : public ::testing::Test
{
protected:
    // Makes the window (not shown).
    void makeWindow()
    {
        kx::sim::reset(noScanners.path().toStdString());
        camera = std::make_unique<CameraManager>();
        scan = std::make_unique<ScanManager>(camera.get());
        NlMainWindowServices services;
        services.cameraManager = camera.get();
        services.scanManager = scan.get();
        services.workProjectManager = [this] { return &work; };
        services.currentProjectManager = [this] { return &work; };
        services.globalMarkerProjectManager = [this] { return &library; };
        window = std::make_unique<NlMainWindow>(services);
    }
    void TearDown() override
    {
        window.reset();
        scan.reset();
        camera.reset();
    }

    QTemporaryDir noScanners;
    NaloProjectManager work;
    NaloProjectManager library;
    std::unique_ptr<CameraManager> camera;
    std::unique_ptr<ScanManager> scan;
    std::unique_ptr<NlMainWindow> window;
};

} // namespace mainwindowtest
