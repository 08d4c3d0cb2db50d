#pragma once

#include <QString>

// What the calibration run needs of the device side (the calibration camera
// manager): the laser presets and the backup and write-back of the unit's
// parameter files. The calibration camera manager implements it and hands
// itself to the run model it was created for.
class ICalibrationDevice
{
public:
    virtual ~ICalibrationDevice() = default;

    // Laser on at infrared light level 100, and laser off at level 1.
    virtual void laserOn() = 0;
    virtual void laserOff() = 0;
    // Copies the unit's parameter files into the run's "currentparam"
    // folder (and, the first time, into "camparam").
    virtual void backupDeviceParams() = 0;
    // Uploads root/unitFolder/camparam to the unit; true only when every
    // file reached the unit.
    virtual bool writeBackDeviceParams(const QString& root, const QString& unitFolder) = 0;
};
