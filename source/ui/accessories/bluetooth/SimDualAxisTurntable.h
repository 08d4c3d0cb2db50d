#pragma once

#include "SimAccessory.h"

namespace nl {

// The simulated dual-axis turntable: turn and tilt positions and speeds;
// from firmware 3.28 on it reports the end of a turn.
//
// Once it is talked to, it holds the scene's plate (sim::ScenePlate) and
// turns it as it turns: a simulated scanner in the same process then sees
// the object on the plate turn (tilts are not passed on).
class SimDualAxisTurntable : public SimAccessory
{
public:
    explicit SimDualAxisTurntable(const SimAccessoryDescription& description);
    ~SimDualAxisTurntable() override;

    std::vector<BleService> services() const override;
    float turnAngle() const;
    float tiltValue() const;
    int turnSpeed() const;
    int tiltSpeed() const;
    int continuous() const; // 1, -1, or 0 when not turning without end

protected:
    std::size_t frameEnd(const std::string& buffer) const override;
    std::vector<Out> answer(const std::string& command) override;

private:
    float m_turn = 0;
    float m_tilt = 0;
    int m_turnSpeed = 30;
    int m_tiltSpeed = 10;
    int m_continuous = 0;
    bool m_holdsPlate = false;
};

} // namespace nl
