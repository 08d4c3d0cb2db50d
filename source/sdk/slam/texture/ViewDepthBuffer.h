#pragma once

#include "TextureView.h"
#include "Vector3f.h"
#include "Triangle.h"

#include <Eigen/Core>

#include <vector>

namespace AS {
namespace SLAM {

// One colour view prepared for texturing: the camera (intrinsics scaled to
// the image, distortion, world-to-camera transform), the image as RGB, and a
// z-buffer of the mesh seen from the camera.
//
// The z-buffer is drawn with the undistorted pinhole model (straight edges
// stay straight) at the image's resolution, or smaller so that its longer
// side stays within 1024 pixels. Both sides of each triangle are drawn, so
// an open surface seen from behind still hides what lies beyond it. Pixel
// centres are at integer coordinates; coverage is inclusive on triangle
// edges so that neighbouring triangles leave no cracks. Triangles with a
// corner closer than 1 mm to the camera plane are left out.
class ViewDepthBuffer
{
public:
    // False when the view cannot be used: empty image or one of another
    // type than 8-bit with 1, 3 or 4 channels (grey and 4-channel images
    // are converted to RGB; 4 channels are taken as RGBA), non-positive or
    // non-finite focal lengths, or a transform that is not finite.
    bool setView(const TextureView& view);
    // Draws the mesh into the z-buffer on up to threads threads (0: the
    // geometry library's count).
    void render(const std::vector<DIZ::Vector3f>& vertices, const std::vector<DIZ::Triangle>& triangles,
                int threads);

    // World point -> camera coordinates.
    Eigen::Vector3d toCamera(const Eigen::Vector3d& world) const { return m_r * world + m_t; }
    // Camera centre in world coordinates.
    const Eigen::Vector3d& centre() const { return m_centre; }
    // Focal length of the z-buffer (pixels of the buffer).
    double bufferFocal() const { return m_fx * m_scale; }

    // Whether a point (camera coordinates) is the nearest surface at its
    // pixel and the pixels around it, within tol millimetres.
    bool visible(const Eigen::Vector3d& p, double tol) const;
    // Bilinear colour (0..255, RGB) of a point in camera coordinates, from
    // the distorted image; false outside the image or behind the camera.
    bool sample(const Eigen::Vector3d& p, float rgb[3]) const;

private:
    cv::Mat m_image;  // CV_8UC3, RGB
    Eigen::Matrix3d m_r = Eigen::Matrix3d::Identity();
    Eigen::Vector3d m_t = Eigen::Vector3d::Zero();
    Eigen::Vector3d m_centre = Eigen::Vector3d::Zero();
    double m_fx = 0, m_fy = 0, m_cx = 0, m_cy = 0;
    double m_k1 = 0, m_k2 = 0, m_p1 = 0, m_p2 = 0, m_k3 = 0;
    double m_scale = 1.0;
    int m_bw = 0, m_bh = 0;
    std::vector<float> m_depth;  // +inf where nothing is seen
};

} // namespace SLAM
} // namespace AS
