#pragma once

#include <functional>
#include <string>

namespace nl {

struct CalibConfigValues;
struct CalibMarkConfig;

// What a calibration engine reads of its manager, at each use. The manager
// (NLCalibrationMgr) implements it; engine tests use a small fake.
class CalibrationStateHost
{
public:
    virtual ~CalibrationStateHost() = default;

    // Calibration device type, 0-16, 17 none.
    virtual int deviceType() const = 0;
    // The serial as initConfig received it ("/Near" or "/Far" appended for
    // the companion unit's cameras).
    virtual std::string serialNumber() const = 0;
    virtual bool hasRGB() const = 0;
    virtual bool hasTracker() const = 0;
    // The caller's progress function while a locked calibrate or check call
    // runs, else null.
    virtual std::function<void(int, int)>* progressFunction() const = 0;
    // 13 once the new algorithm was chosen with a new-step-config callback set.
    virtual int boardCodeOverride() const = 0;
    // Rotation of displayed frames in degrees (-90 changes the frame check's
    // hint bits).
    virtual int imageRotation() const = 0;
    // The model's calibration settings; valid while the manager lives.
    virtual const CalibConfigValues& configValues() const = 0;
    // The step record of (device type, calibration kind, step index), null
    // when the plan or the step does not exist.
    virtual const CalibMarkConfig* findMarkConfig(int deviceType, int kind, int step) const = 0;
};

} // namespace nl
