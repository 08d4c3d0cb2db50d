#pragma once

#include <QString>

// Mains power as the kernel reports it under /sys/class/power_supply. The
// folder is a parameter so that tests can lay out a power-supply class of
// their own.
namespace nlpower {

// "/sys/class/power_supply".
QString defaultPowerSupplyRoot();

// 1 when a mains supply is online, 0 when mains supplies exist and none is
// online, -1 otherwise (no readable folder, no mains supply, or no mains
// supply that tells its state).
int mainsPowerState(const QString& powerSupplyRoot);

// The power-line status byte of the computer: 0 on battery, 1 on mains,
// 255 when the system cannot tell, -1 when the status cannot be read at all
// (the folder is missing or unreadable). A computer without a system
// battery and without a mains entry runs on mains (1); peripheral batteries
// (scope "Device", such as a wireless mouse) do not count.
int acLineStatus(const QString& powerSupplyRoot);
int acLineStatus();

} // namespace nlpower
