#pragma once

namespace AS {

class ParamParser;

namespace SLAM {

// Settings of the live tracker (Tracker) and of its model (LiveModel).
// Lengths in millimetres, angles in degrees.
//
// fromParams() reads the keys of the engine's configuration files where one
// exists (named after each field below); the others keep their defaults:
//   previewVoxelSize, icpIterations, icpPyramidLevels,
//   icpMaxCorrespondenceDistance, icpMaxNormalAngle, icpMinInlierRatio,
//   icpConvergenceDelta, trackLostMaxFrames, keyFrameInterval,
//   keyFrameMinTranslation, keyFrameMinRotation.
// Keys of our own (same names as the fields, not in the shipped files):
//   trackVoxelSize, fuseSampleStride, icpMaxRmse, icpHuberDelta,
//   minValidPointRatio, minValidPoints, degeneracyRatio,
//   maxTranslationSpeed, maxRotationSpeed, maxGyroSpeed,
//   relocMinInlierRatio, relocMaxBehindRatio, relocGlobalInterval, confirmAfterIntervals,
//   confirmMinFitnessShare, confirmMaxRmseFactor, confirmFirstMaxRmse,
//   renderWidth, threadCount,
//   colourWeight, colourMaxDifference, normalStride.
struct TrackerSettings
{
    // --- model
    // Edge of a preview voxel.
    float previewVoxelSize = 1.5f;
    // Edge of a surfel cell of the registration target.
    float trackVoxelSize = 2.0f;
    // Grid step of the frame points fused into the model; 0 = chosen from
    // the grid width (every second point at 640 columns and more, every
    // point below 400).
    int fuseSampleStride = 0;

    // --- frame-to-model ICP (point to plane, coarse to fine)
    // Largest number of iterations per level.
    int icpIterations = 30;
    int icpPyramidLevels = 3;
    // Largest distance of a matched pair at the finest level (doubled per
    // coarser level).
    float icpMaxCorrespondenceDistance = 5.0f;
    // Largest angle between the normals of a matched pair.
    float icpMaxNormalAngle = 30.0f;
    // A frame is registered when at least this share of its points found a
    // match...
    float icpMinInlierRatio = 0.3f;
    // ...and the root mean square point-to-plane residual of the matches is
    // at most this.
    float icpMaxRmse = 1.0f;
    // Residuals beyond this are weighed down (Huber).
    float icpHuberDelta = 0.5f;
    // Iterations of a level stop when an update moves the frame's points by
    // less than this.
    float icpConvergenceDelta = 0.001f;
    // Colour term (texture scanning; 0 = off, the geometric path is
    // unchanged). When on and the frame has colours, each matched pair also
    // contributes a photometric residual: the frame point's intensity
    // (0.299 R + 0.587 G + 0.114 B, 0..1), carried along its intensity
    // gradient in the tangent plane to the matched surfel, minus the
    // surfel's mean intensity. The residual is multiplied by colourWeight
    // (mm per unit of intensity: an intensity difference of 1/colourWeight
    // counts like 1 mm of point-to-plane distance) and weighed with the
    // same Huber threshold as the geometric one. The frame's intensity
    // gradients then count in the degeneracy check too, so a textured
    // plane or cylinder is registered instead of giving code 10. Needs a
    // model that keeps colours (frames fused with colours). About 10 suits
    // textured objects; larger values lean on the texture more.
    float colourWeight = 0.0f;
    // Matched pairs whose intensities (as above) differ by more than this
    // (0..1) add no colour term: the colour camera sees past occluding
    // edges from its own viewpoint, so colours next to depth steps belong
    // to another surface and differ from view to view; such pairs would
    // pull the pose along the camera's path. 0.03 is about 8 grey levels.
    float colourMaxDifference = 0.03f;

    // --- frame checks
    // Fewer valid points than this share of the grid, or than
    // minValidPoints: code 6.
    float minValidPointRatio = 0.02f;
    int minValidPoints = 200;
    // Smallest over largest eigenvalue of the frame's normalised
    // point-to-plane information matrix; below it the frame is a plane
    // (code 10).
    float degeneracyRatio = 0.004f;

    // --- motion limits (code 5)
    // Largest speed of the scanner between two accepted frames.
    float maxTranslationSpeed = 1000.0f;  // mm per second
    float maxRotationSpeed = 180.0f;      // degrees per second
    // Largest turning speed reported by the motion hint (gyro).
    float maxGyroSpeed = 200.0f;  // degrees per second

    // --- loss and re-localisation
    // Failed frames in a row after which tracking is lost (code 8).
    int trackLostMaxFrames = 10;
    // A re-localised frame must match at least this share of its points.
    float relocMinInlierRatio = 0.7f;
    // ...and at most this share of the frame's points that fall on the
    // model's view may lie more than twice icpMaxCorrespondenceDistance
    // behind its surface (a wrong pose sees through the model).
    float relocMaxBehindRatio = 0.05f;
    // While lost, the global search over the whole model runs every n-th
    // frame (the cheap search from the last pose runs every frame).
    int relocGlobalInterval = 1;
    // A pose found from a prediction carried over more than this many frame
    // intervals (frames dropped or refused since the last accepted one) is
    // accepted only when it is confirmed: from far off, ICP may settle in a
    // wrong minimum that still matches enough points. Confirmed means that,
    // with the model rendered at the pose, at most relocMaxBehindRatio of
    // the frame's points lie behind the model's surface (as for
    // re-localisation; a wrong pose sees through the model). The match
    // ratio is not asked for again: after a long gap much of the frame may
    // show surface the model does not hold yet.
    float confirmAfterIntervals = 2.5f;
    // ...and when its match ratio is at least this share of the running
    // mean match ratio of the frames tracked without a gap: a wrong minimum
    // that slid along a self-similar surface (a turn of a round object)
    // sees nothing through the model, but matches far fewer points than the
    // frames that follow the scanner do. Not asked on grids narrower than
    // 200 columns (too few points to tell). 0 turns the check off.
    float confirmMinFitnessShare = 0.7f;
    // ...and when its RMS residual is at most this many times the running
    // mean RMS residual of the frames tracked without a gap; the same holds
    // for a re-localised pose. A wrong pose on a look-alike part of the
    // object, where the frame half overlaps the model, can match as many
    // points as a right one but leaves residuals several times those of the
    // frames that follow the scanner. 0 turns the check off.
    float confirmMaxRmseFactor = 3.0f;
    // Before any frame was tracked without a gap (the second frame of a
    // scan, which may come long after the first on a busy machine) there
    // are no running means: such a pose must match at least
    // confirmMinFitnessShare of relocMinInlierRatio and leave an RMS
    // residual of at most this (mm) beyond the noise of the data: the limit
    // is sqrt(confirmFirstMaxRmse^2 + e^2), e the residual a right pose
    // leaves from the noise alone (twice the frame's own surface noise,
    // measured on its grid). A right pose leaves about that noise; a wrong
    // one where the two views half overlap, half a millimetre or more on
    // top. 0 refuses every such pose.
    float confirmFirstMaxRmse = 0.25f;

    // --- key frames: the first accepted frame, then whenever the camera
    // has moved or turned this far from the last key frame or this many
    // accepted frames have passed.
    int keyFrameInterval = 10;
    float keyFrameMinTranslation = 20.0f;
    float keyFrameMinRotation = 10.0f;

    // --- speed
    // Width of the predicted view of the model (pixels; at most the
    // camera's width, and at most one pixel per fused point of the frame's
    // grid: the frame's grid width over its fusion stride).
    int renderWidth = 320;
    // Threads (0: the geometry library's setting).
    int threadCount = 0;

    // --- normals
    // Grid step of the normals the tracker estimates itself for the frames
    // it registers and fuses (central differences that skip neighbours
    // across depth steps and creases). 0 = chosen from the grid: own
    // normals at step 1 on grids narrower than 400 columns, the frame's
    // normals as given on wider ones (a frame without normals gets own
    // normals at step width / 320); n > 0 = own normals at step n on every
    // frame; negative = always the frame's normals (own ones at step
    // width / 320 when it has none). Coarse grids need this: grid normals
    // at a step of 2 or 3 pixels span 5 to 8 mm at 160 x 100 and straddle
    // occlusion boundaries, which biases the alignment.
    int normalStride = 0;

    // The settings with the values of the keys present in params.
    // The defaults are the given settings (or the built-in ones).
    static TrackerSettings fromParams(const ParamParser& params);
    static TrackerSettings fromParams(const ParamParser& params, const TrackerSettings& defaults);
};

} // namespace SLAM
} // namespace AS
