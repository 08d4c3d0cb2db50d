#pragma once

#include <QString>

class CommonProcessDialog;
class QWidget;
class ScannerStartDevice;

// Starting the scanner's depth stream before the start page hands over to
// the main window for a new scan or an opened project.
namespace scannerstart {

struct StreamFormat
{
    int formatIndex = 0;
    int width = 0;
    int height = 0;
};

// The stream format for the camera's scan pattern and the application's
// scan type: patterns 1-3 themselves at 1600x1200; pattern 4 and every
// other pattern format 4 for scan type 2, else 5, at 1600x1200 (pattern 4)
// or 800x600.
StreamFormat streamFormat(int scanPattern, int scanType);

// The task (on a worker thread): installs the simulated progress in the
// dialog (when given), sets the stream format, starts the scanner stream,
// shows 100 on success, pauses pauseMs so that the value can be seen,
// marks the laser on and returns whether the stream started.
bool scannerStartTask(ScannerStartDevice& device, int scanType, CommonProcessDialog* dialog, int pauseMs = 200);

// Runs the task behind the modal progress dialog ("提示", "设备启动中，
// 预计需要5s左右"); the task's result.
bool runScannerStart(ScannerStartDevice& device, int scanType, QWidget* parent);

// The message the callers show when the start failed.
QString failureTitle();
QString failureText();

} // namespace scannerstart
