#pragma once

#include "CameraParams.h"

#include <Eigen/Core>
#include <opencv2/core/mat.hpp>

namespace AS {
namespace SLAM {

// One colour view of the surface for texturing: the colour image as the
// camera delivered it (8-bit, three channels in the order red, green, blue,
// with the lens distortion of the camera), the colour camera's intrinsics
// (size, K, distortion k1 k2 p1 p2 k3) and the rigid transform from mesh
// (world) coordinates to colour-camera coordinates (millimetres; camera x
// right, y down, z forward). The image size should equal the intrinsics'
// size; when it differs, K is scaled to the image.
struct TextureView
{
    cv::Mat image;
    CameraParams::Intrinsics intrinsics;
    Eigen::Matrix4d worldToCamera = Eigen::Matrix4d::Identity();
};

} // namespace SLAM
} // namespace AS
