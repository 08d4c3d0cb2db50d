#pragma once

#include "CameraIntrinsics.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <string>

namespace sim {

// The optics of one structured-light scanner: a stereo pair of infrared
// cameras with a projector between them, and a colour camera.
//
// Depth and infrared frames are delivered rectified: the depth camera is the
// rectified left infrared camera (`depth`, pinhole, no distortion) and the
// rectified right camera has the same intrinsics, its centre `baseline`
// millimetres along the depth camera's +x axis and the same axes. The raw
// (unrectified) cameras are described by their own intrinsics with
// distortion and by the rectifying rotations R1, R2 (rectified = R * raw);
// they only go into the parameter files, which a consumer needs to rectify
// raw images. The colour camera delivers distorted images with its own
// intrinsics; `depthToColour` takes depth-camera coordinates to colour-camera
// coordinates. Lengths are millimetres.
struct CameraRig
{
    CameraIntrinsics depth;
    double baseline = 0.0;
    CameraIntrinsics leftRaw;
    CameraIntrinsics rightRaw;
    DIZ::Matrix4x4 leftRectification;   // R1 (rotation only)
    DIZ::Matrix4x4 rightRectification;  // R2 (rotation only)
    CameraIntrinsics colour;
    DIZ::Matrix4x4 depthToColour;
    // Position of the infrared projector in depth-camera coordinates.
    DIZ::Vector3 projectorPosition;
    // Millimetres per unit of the 16-bit depth values.
    double depthScale = 0.1;
    // Time of the calibration, "yyyyMMddhhmmss".
    std::string calibrationTime = "20240105103000";

    // The default scanner: depth and infrared 640 x 400 (56 degrees wide),
    // colour 1280 x 800, 90 mm baseline, projector half-way, colour camera
    // 40 mm right of and 18 mm above the depth camera, turned by about one
    // degree. Other sizes keep the fields of view.
    static CameraRig makeDefault(int depthWidth = 640, int depthHeight = 400, int colourWidth = 1280,
                                 int colourHeight = 800);

    // Raw stereo extrinsics: raw left camera coordinates -> raw right camera
    // coordinates (R2^T * translation(-baseline, 0, 0) * R1).
    DIZ::Matrix4x4 leftToRight() const;
    // Reprojection matrix of the rectified pair (OpenCV's layout):
    // (X, Y, Z, W) = Q (u, v, disparity, 1) with disparity = uLeft - uRight.
    DIZ::Matrix4x4 q() const;
    // Projection matrix of the rectified left (right) camera: 3 x 4 in the
    // first three rows, the last row (0, 0, 0, 1).
    DIZ::Matrix4x4 leftProjection() const;
    DIZ::Matrix4x4 rightProjection() const;

    // Camera-to-world poses of the rectified right camera and of the colour
    // camera, for a depth camera at depthPose (camera-to-world).
    DIZ::Matrix4x4 rightPose(const DIZ::Matrix4x4& depthPose) const;
    DIZ::Matrix4x4 colourPose(const DIZ::Matrix4x4& depthPose) const;

    // Whether the rig can be rendered and stored: valid intrinsics (images
    // up to 16384 pixels wide and high), depth
    // without distortion, positive baseline and depth scale, rigid
    // transforms. The reason goes to why when given.
    bool isValid(std::string* why = nullptr) const;
};

} // namespace sim
