#pragma once

#include "IBluetoothAccessories.h"

#include <memory>
#include <string>

namespace nl {

class AccessoryChannel;

// The hand-held stabiliser: "AT+" commands ending in a line feed on
// characteristic group 0xFFB1; its shutter key and tracking switch arrive as
// button events (0 shutter, 1 tracking on, 2 tracking off).
class HandheldStabilizer : public IBluetoothAccessories
{
public:
    HandheldStabilizer();
    ~HandheldStabilizer() override;

    int connect(const BluetoothDeviceInfo& device);

    int disconnect() override;
    int queryVersion(std::string& version) override;
    int getMotionRange(int axis, float& lower, float& upper, float& third) override;
    int startMotion(int axis, float value) override;
    int stopAll() override;
    int stopMotion(int axis) override;
    int getCurrentPos(int axis, float& value) override;
    int resetPosition(int axis) override;
    int getMotionSpeedRange(int axis, float& lower, float& upper, float& third) override;
    int setMotionSpeed(int axis, float speed) override;
    int doMotionTurn(int axis, float angle) override;
    int setDirection(int direction) override;
    int setMute(char mute) override;
    int getMotionSpeed(int axis, float& speed) override;
    bool isAxisSupported(int axis) override;
    int setTraceEnable(int axis, int enable) override;
    int queryStatus(int item, int& value) override;
    int setDeviceStatusCallback(BluetoothStatusCallback callback) override;
    int setButtonStatusCallback(BluetoothStatusCallback callback) override;

    // The button code of an unsolicited message, or -1 when it is a reply.
    static int buttonCode(const std::string& payload, bool statusQueryRunning);

private:
    int trackingStatus(int& value);

    std::shared_ptr<AccessoryChannel> m_channel;
};

} // namespace nl
