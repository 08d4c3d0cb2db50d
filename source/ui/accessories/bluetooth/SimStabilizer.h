/*
 * Declares a simulated accessory that plugs into SimAccessory by overriding its hooks: frameEnd
 * looks at the buffered text, answer turns one command into replies, and the read-only getters
 * expose the numbers kept here.
 */
#pragma once

#include "SimAccessory.h"

namespace nl {

// The simulated hand-held stabiliser: offsets, the tracking switch, battery.
class SimStabilizer : public SimAccessory
{
public:
    explicit SimStabilizer(const SimAccessoryDescription& description);

    std::vector<BleService> services() const override;
    int offsetX() const;
    int offsetY() const;
    int trackingEnabled() const;

protected:
    std::size_t frameEnd(const std::string& buffer) const override;
    std::vector<Out> answer(const std::string& command) override;
    std::string eventMessage() const override { return "+KPHOTO_EVENT:1\r\n"; }

private:
    int m_x = 0;
    int m_y = 0;
    int m_trackingEnabled = 0;
};

} // namespace nl
