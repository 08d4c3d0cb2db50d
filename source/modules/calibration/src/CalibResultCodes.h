#pragma once

// Result codes of the calibration manager's int operations.
namespace nl {

constexpr int kCalibResultOk = 0;
constexpr int kCalibResultFailed = 0x30a0000;
// From startCalibration: started without readable working parameters (the
// run begins with the crude calibration). From checkDimension: failed.
constexpr int kCalibResultAlternate = 0x30a0001;

} // namespace nl
