/*
 * Builds a set of tracker settings by overlaying values from a parameter parser on a set of
 * defaults. Both overloads end in the same field-by-field read, where each key is spelled exactly
 * like its field and the matching default is handed to the parser as the fallback. Values are
 * stored as the parser returns them.
 */
#include "TrackerSettings.h"

#include "ParamParser.h"

namespace AS {
namespace SLAM {

TrackerSettings TrackerSettings::fromParams(const ParamParser& params)
{
    // A default-constructed object carries the initialisers from the header, so those stay the
    // single source of the built-in values.
    return fromParams(params, TrackerSettings());
}

TrackerSettings TrackerSettings::fromParams(const ParamParser& p, const TrackerSettings& d)
{
    // Starting from a full copy means a field added to the struct but not read below still keeps
    // the caller's default.
    TrackerSettings s = d;
    s.previewVoxelSize = p.getFloat("previewVoxelSize", d.previewVoxelSize);
    s.trackVoxelSize = p.getFloat("trackVoxelSize", d.trackVoxelSize);
    s.fuseSampleStride = p.getInt("fuseSampleStride", d.fuseSampleStride);
    s.icpIterations = p.getInt("icpIterations", d.icpIterations);
    s.icpPyramidLevels = p.getInt("icpPyramidLevels", d.icpPyramidLevels);
    // Changing this also moves the behind-surface limit, which is twice this distance: 10 mm at
    // the default of 5.
    s.icpMaxCorrespondenceDistance = p.getFloat("icpMaxCorrespondenceDistance", d.icpMaxCorrespondenceDistance);
    s.icpMaxNormalAngle = p.getFloat("icpMaxNormalAngle", d.icpMaxNormalAngle);
    s.icpMinInlierRatio = p.getFloat("icpMinInlierRatio", d.icpMinInlierRatio);
    s.icpMaxRmse = p.getFloat("icpMaxRmse", d.icpMaxRmse);
    s.icpHuberDelta = p.getFloat("icpHuberDelta", d.icpHuberDelta);
    s.icpConvergenceDelta = p.getFloat("icpConvergenceDelta", d.icpConvergenceDelta);
    s.colourWeight = p.getFloat("colourWeight", d.colourWeight);
    s.colourMaxDifference = p.getFloat("colourMaxDifference", d.colourMaxDifference);
    s.minValidPointRatio = p.getFloat("minValidPointRatio", d.minValidPointRatio);
    s.minValidPoints = p.getInt("minValidPoints", d.minValidPoints);
    s.degeneracyRatio = p.getFloat("degeneracyRatio", d.degeneracyRatio);
    s.maxTranslationSpeed = p.getFloat("maxTranslationSpeed", d.maxTranslationSpeed);
    s.maxRotationSpeed = p.getFloat("maxRotationSpeed", d.maxRotationSpeed);
    s.maxGyroSpeed = p.getFloat("maxGyroSpeed", d.maxGyroSpeed);
    s.trackLostMaxFrames = p.getInt("trackLostMaxFrames", d.trackLostMaxFrames);
    s.relocMinInlierRatio = p.getFloat("relocMinInlierRatio", d.relocMinInlierRatio);
    s.relocMaxBehindRatio = p.getFloat("relocMaxBehindRatio", d.relocMaxBehindRatio);
    s.relocGlobalInterval = p.getInt("relocGlobalInterval", d.relocGlobalInterval);
    s.confirmAfterIntervals = p.getFloat("confirmAfterIntervals", d.confirmAfterIntervals);
    // Also scales relocMinInlierRatio while no running mean exists: 0.7 of 0.7 asks for a match
    // ratio of 0.49.
    s.confirmMinFitnessShare = p.getFloat("confirmMinFitnessShare", d.confirmMinFitnessShare);
    s.confirmMaxRmseFactor = p.getFloat("confirmMaxRmseFactor", d.confirmMaxRmseFactor);
    s.confirmFirstMaxRmse = p.getFloat("confirmFirstMaxRmse", d.confirmFirstMaxRmse);
    s.keyFrameInterval = p.getInt("keyFrameInterval", d.keyFrameInterval);
    s.keyFrameMinTranslation = p.getFloat("keyFrameMinTranslation", d.keyFrameMinTranslation);
    s.keyFrameMinRotation = p.getFloat("keyFrameMinRotation", d.keyFrameMinRotation);
    s.renderWidth = p.getInt("renderWidth", d.renderWidth);
    s.threadCount = p.getInt("threadCount", d.threadCount);
    // The sign matters here: zero, positive and negative each select a different source of
    // normals.
    s.normalStride = p.getInt("normalStride", d.normalStride);
    return s;
}

} // namespace SLAM
} // namespace AS
