/*
 * Declares the turntable driver as an implementation of the common accessory interface on top of
 * an AccessoryChannel. Commands and replies pass through the channel, while the object itself
 * keeps just the last acknowledged speeds and the firmware version. Connect first, then query the
 * version if doMotionTurn is to wait for the end-of-turn report.
 */
#pragma once

#include "IBluetoothAccessories.h"

#include <memory>
#include <mutex>
#include <string>

namespace nl {

// The shared_ptr member needs only this forward declaration, so users of the header don't have to
// include the channel's.
class AccessoryChannel;

// The dual-axis turntable ("NALO_DUAL_AXIS_TABLE"): turn axis 0, tilt axis
// 1, commands ending in ";" on characteristic group 0xFFE1.
class DualAxisTurntable : public IBluetoothAccessories
{
public:
    DualAxisTurntable();
    ~DualAxisTurntable() override;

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

    // Firmware from this version on reports the end of a turn.
    static constexpr const char* kTurnReportVersion = "3.28";
    static constexpr float kContinuousTurn = 268435456.0f; // 2^28: turn without end

private:
    int command(const std::string& text, const char* refusalLine);
    int rangeQuery(const std::string& text, const char* refusalLine, float& lower, float& upper, float& third);

    std::shared_ptr<AccessoryChannel> m_channel;
    mutable std::mutex m_mutex; // the fields below
    // The last speeds the device acknowledged, not values read back from it; 0 until a
    // setMotionSpeed succeeds.
    float m_turnSpeed = 0;
    float m_tiltSpeed = 0;
    // Holds "0" until queryVersion succeeds, and again after disconnect has closed a link.
    std::string m_version = "0";
};

} // namespace nl
