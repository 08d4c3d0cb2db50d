#pragma once

// The simulated rig as the record of the camera parameter file format
// (KX::Calibration::CameraParamSet), and back.

#include "CameraParamCodec.h"
#include "CameraRig.h"

namespace sim {

KX::Calibration::CameraParamSet toParamSet(const CameraRig& rig);
CameraIntrinsics fromParamCamera(const KX::Calibration::ParamCamera& k);
// A rotation (3 x 3, row by row) as a 4 x 4 matrix without translation.
DIZ::Matrix4x4 fromRotation(const std::array<double, 9>& r);

} // namespace sim
