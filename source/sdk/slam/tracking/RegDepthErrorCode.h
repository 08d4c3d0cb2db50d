#pragma once

namespace AS {
namespace SLAM {

// Outcome of registering one depth frame (Tracker::track). The values are
// fixed: callers map them to scan status codes.
enum RegDepthErrorCode : int
{
    // The frame was registered and fused into the live model.
    RegDepthSuccess = 0,
    // The frame could not be registered (the alignment to the model did not
    // converge, matched too few points or left a large residual), while
    // tracking is not yet lost. A single failure: the caller shows no
    // message. The model is unchanged.
    RegDepthFailed = 3,
    // The scanner must be held steady: the motion hint (gyro) reports a
    // turn faster than the limit, or the registered pose moved further
    // since the last accepted frame than the speed limits allow for the
    // time between them. The frame is not used and no cloud is shown.
    RegDepthHoldSteady = 5,
    // The frame has too few valid points to be registered (nothing in
    // range, scanner pointed away).
    RegDepthTooFewPoints = 6,
    // Tracking is lost: several frames in a row failed (3 or 5). From now
    // on every frame is re-localised against the whole model until one
    // fits; until then every frame reports this code.
    RegDepthTrackingLost = 8,
    // The frame could not be pre-processed: no cloud, an inconsistent
    // cloud, a cloud without grid, or a grid whose shape does not match the
    // camera.
    RegDepthPreprocessFailed = 9,
    // A plane (or another surface that cannot fix all six degrees of
    // freedom, such as a cylinder) fills the frame: its geometry does not
    // constrain the pose. More features are needed. Does not count towards
    // tracking loss.
    RegDepthPlaneDetected = 10,
    // Too few markers in the frame (marker registration only; the depth
    // tracker never raises it).
    RegDepthTooFewMarkers = 11,
};

} // namespace SLAM
} // namespace AS
