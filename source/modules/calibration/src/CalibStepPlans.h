#pragma once

// Built-in step plans and plan codes.
//
// A plan code 0 to 47 names one (calibration device type, kind) pair and one
// built-in plan text: codes 3r, 3r + 1 and 3r + 2 are the calibration plan
// (kind 3), the check plan (kind 1) and the prepose plan (kind 2) of one
// device type. Device type 6 has no code. The program reads and writes only
// codes 45, 46 and 47, the plans of device type 16.

namespace nl {

constexpr int kPlanCodeCount = 48;
// The plans of device type 16.
constexpr int kPlanCodeLaserCalibration = 45;
constexpr int kPlanCodeLaserCheck = 46;
constexpr int kPlanCodeLaserPrepose = 47;

// Calibration device type of a plan code; -1 outside 0 to 47.
int planCodeDeviceType(int code);
// Calibration kind of a plan code (0 -> 3, 1 -> 1, 2 -> 2 by code modulo 3);
// -1 outside 0 to 47.
int planCodeKind(int code);
// The plan code of (device type, kind); -1 when there is none (kind 0, device
// type 6, values out of range).
int planCode(int deviceType, int kind);

// The built-in plan text of a code: a constant NUL-terminated text in the plan
// file format (one JSON array, beginning with a line break). Codes 45, 46 and
// 47 give the very texts of codes 9, 10 and 11. The program carries only these
// texts, the plans of device types 5 and 16; every other code, and a code
// outside 0 to 47, gives null.
const char* builtInStepPlanText(int code);

} // namespace nl
