#pragma once

#include <QString>
#include <QVector>

class CameraManager;

// What the scanner settings dialog shows, apart from the widgets.
namespace devicesettingrules {

// The connected scanner as the dialog shows it.
struct DeviceFacts
{
    bool connected = false;
    QString modelName;
    QString serial;
    QString firmware;
    int connectMode = 0;
    int modelIndex = 0;
    bool hasGyro = false;
    // Target version of a firmware offer for this scanner; empty without one.
    QString offeredFirmware;
};

// Reads the connected scanner (index 0) from the camera manager and the
// firmware offer from OTAManager; not connected without a camera manager.
DeviceFacts readDeviceFacts(CameraManager* camera);

// "USB" for mode 0, "Wi-Fi" for 1, empty otherwise.
QString connectionText(int connectMode);

// The information rows: caption (source text for translation) and value.
struct InfoRow
{
    const char* caption;
    QString value;
};
QVector<InfoRow> infoRows(const DeviceFacts& facts, int connectMode);

// Whether the firmware update button is offered: a newer firmware for this
// scanner attached over USB.
bool offersFirmwareUpdate(const DeviceFacts& facts, int connectMode);

} // namespace devicesettingrules
