/*
 * Starts the scanner's stream behind a progress dialog. runScannerStart() hands scannerStartTask()
 * to NaloUtil::asyncProcessing; the task picks the format from the scan pattern and scan type,
 * sets it on the device and then starts the stream. The progress object is the link between the
 * task and the dialog's polling.
 */
#include "ScannerStartTask.h"

#include "CommonProcessDialog.h"
#include "NaloUtil.h"
#include "ScannerStartDevice.h"
#include "ScannerStartProgress.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <thread>

namespace scannerstart {

namespace {
// Free functions have no tr(), so the translation context is named here; it has to match the one
// in the translation files.
QString startText(const char* text)
{
    return QCoreApplication::translate("ScannerStartTask", text);
}
} // namespace

// With scan type 2, pattern 3 gives {3, 1600, 1200}, pattern 4 gives {4, 1600, 1200} and pattern 0
// gives {4, 800, 600}.
StreamFormat streamFormat(int scanPattern, int scanType)
{
    const int areaFormat = scanType == 2 ? 4 : 5;
    if (scanPattern >= 1 && scanPattern <= 3) {
        return {scanPattern, 1600, 1200};
    }
    if (scanPattern == 4) {
        return {areaFormat, 1600, 1200};
    }
    return {areaFormat, 800, 600};
}

bool scannerStartTask(ScannerStartDevice& device, int scanType, CommonProcessDialog* dialog, int pauseMs)
{
    // Shared with the dialog's poll, which may run once more after the task
    // has returned.
    auto progress = std::make_shared<ScannerStartProgress>();
    if (dialog) {
        dialog->setProgressFunc([progress]() { return progress->advance(); });
    }
    const StreamFormat format = streamFormat(device.scanPattern(), scanType);
    device.setScannerStreamFormat(format.formatIndex, format.width, format.height);
    const bool started = device.startStream(0, true, true, true, -10.0f, 0, 640, 480) == 0;
    if (started) {
        // Without this call, as after a failed start, the shown progress never gets past 98.
        progress->finish();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    device.markLaserEnabled();
    return started;
}

bool runScannerStart(ScannerStartDevice& device, int scanType, QWidget* parent)
{
    return NaloUtil::asyncProcessing(
        startText("提示"), startText("设备启动中，预计需要5s左右"),
        [&device, scanType](CommonProcessDialog* dialog) { return scannerStartTask(device, scanType, dialog); },
        parent);
}

QString failureTitle()
{
    return startText("提示");
}

QString failureText()
{
    return startText("启动失败，请重新插拔设备后再次尝试");
}

} // namespace scannerstart
