#pragma once

#include "CameraRig.h"
#include "Frame.h"
#include "RenderSettings.h"
#include "Scene.h"

#include "Matrix4x4.h"

#include <memory>

namespace sim {

// Renders what a scanner sees of a scene: depth, left and right infrared
// and colour images and the markers in view, from a depth-camera pose.
//
// Depth: the z coordinate of the nearest surface (mm), with noise growing
// with distance and dropout at grazing angles, divided by the rig's depth
// scale and rounded; 0 outside the depth range or where dropped.
// Infrared: ambient light plus the projector's light on a lambertian
// surface (falling with the square of the distance), grey albedo from the
// surface colour, scaled by exposure and gain, plus noise; markers facing
// the camera are drawn as bright discs in their dark rings (ellipses in the
// image), hidden where the z-buffer shows a nearer surface.
// Colour: the surface colour, lit partly from the camera, plus noise, with
// the colour camera's distortion; markers as white discs in black rings.
// Markers are reported (Frame::markers, depth-camera coordinates) when depth
// or left infrared is rendered, the marker faces the depth camera within
// the settings' angle, its centre is in both infrared images and no nearer
// surface covers it in the depth camera's view.
//
// Every random choice is a hash of the seed and the pixel, so frames are
// reproducible and do not depend on the thread count. Buffers and worker
// threads are kept between calls: one renderer serves one thread at a time;
// several renderers may share a scene (which must not change meanwhile).
class Renderer
{
public:
    explicit Renderer(std::shared_ptr<const Scene> scene);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const Scene& scene() const;
    std::shared_ptr<const Scene> scenePtr() const;

    // Threads used per frame; 0 (the default) follows the geometry
    // library's thread count.
    void setThreadCount(int count);
    int threadCount() const;

    // Renders into frame (its buffers are reused; index and timestamp are
    // left alone, pose is set). Returns false, with the images and markers
    // emptied and a warning logged, when the rig is invalid or the pose is
    // not a rigid transform.
    bool render(const CameraRig& rig, const DIZ::Matrix4x4& pose, const RenderSettings& settings, Frame& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim
