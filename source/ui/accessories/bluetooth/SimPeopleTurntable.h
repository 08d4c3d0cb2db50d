/*
 * Declares a turntable that plugs its command framing and its answers into SimAccessory, and lets
 * other code read the resulting state.
 */
#pragma once

#include "SimAccessory.h"

namespace nl {

// The simulated people turntable: speed level, direction, mute, turning.
class SimPeopleTurntable : public SimAccessory
{
public:
    explicit SimPeopleTurntable(const SimAccessoryDescription& description);

    std::vector<BleService> services() const override;
    int speedLevel() const;
    int direction() const;
    int mute() const;
    bool turning() const;

protected:
    std::size_t frameEnd(const std::string& buffer) const override;
    std::vector<Out> answer(const std::string& command) override;

private:
    // Starts inside the range 1 to 20 that the speed command accepts.
    int m_level = 10;
    int m_direction = 0;
    int m_mute = 0;
    bool m_turning = false;
};

} // namespace nl
