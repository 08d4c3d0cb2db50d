#pragma once

#include "BluetoothDeviceInfo.h"

#include <string>

namespace nl {

// One connected accessory. Results are the codes of AccessoryResult.h;
// outputs are written only on success. Axis 0 turns, axis 1 tilts.
// Operations block their caller until the accessory answered or the wait of
// AccessoryTimings ended; never call them on a thread the UI waits on.
class IBluetoothAccessories
{
public:
    virtual ~IBluetoothAccessories() = default;

    virtual int disconnect() = 0;                                                      // 0
    virtual int queryVersion(std::string& version) = 0;                                // 1
    virtual int getMotionRange(int axis, float& lower, float& upper, float& third) = 0; // 2
    virtual int startMotion(int axis, float value) = 0;                                 // 3
    virtual int stopAll() = 0;                                                          // 4
    virtual int stopMotion(int axis) = 0;                                               // 5
    virtual int getCurrentPos(int axis, float& value) = 0;                              // 6
    virtual int resetPosition(int axis) = 0;                                            // 7
    virtual int getMotionSpeedRange(int axis, float& lower, float& upper, float& third) = 0; // 8
    virtual int setMotionSpeed(int axis, float speed) = 0;                              // 9
    virtual int doMotionTurn(int axis, float angle) = 0;                                // 10
    virtual int setDirection(int direction) = 0;                                        // 11
    virtual int setMute(char mute) = 0;                                                 // 12
    virtual int getMotionSpeed(int axis, float& speed) = 0;                             // 13
    virtual bool isAxisSupported(int axis) = 0;                                         // 14
    virtual int setTraceEnable(int axis, int enable) = 0;                               // 15
    virtual int queryStatus(int item, int& value) = 0;                                  // 16
    virtual int setDeviceStatusCallback(BluetoothStatusCallback callback) = 0;          // 17
    virtual int setButtonStatusCallback(BluetoothStatusCallback callback) = 0;          // 18
};

} // namespace nl
