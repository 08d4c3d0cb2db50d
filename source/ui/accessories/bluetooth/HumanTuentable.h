#pragma once

#include "IBluetoothAccessories.h"

#include <memory>
#include <mutex>
#include <string>

namespace nl {

class AccessoryChannel;

// The people turntable ("NALO_QM862"): one turn axis, "CT+" commands on
// characteristic group 0xFFE1, acknowledged with "CR+OK;".
class HumanTuentable : public IBluetoothAccessories
{
public:
    HumanTuentable();
    ~HumanTuentable() override;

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

    // The turntable's speed levels 1-20 and the speed values callers see.
    static int speedValueOfLevel(int level);
    static int speedLevelOfValue(float value);
    static constexpr float kContinuousTurn = 268435456.0f; // 2^28: turn without end

private:
    // Sends and waits for "CR+OK;": 0, refusalCode (logged with the line), or
    // NotAcknowledged when nothing came.
    int acknowledged(const std::string& text, const char* refusalLine, int refusalCode);
    int sent(const std::string& text);

    std::shared_ptr<AccessoryChannel> m_channel;
    mutable std::mutex m_mutex;
    float m_speed = 0;
};

} // namespace nl
