#pragma once

namespace AS {
namespace SLAM {

// Registration modes of a scan (Manager::setAlignMode).
enum AlignMode : int
{
    AlignFeature = 0,  // by the surface geometry of the frames
    AlignMark = 1,     // by the markers seen in the frames (geometry refines)
    AlignMix = 2,      // markers where a frame has enough of them, else geometry
};

// Fusion kinds of a finished scan (TrackingSettings::Fusion::fuseType); the
// values of GlobalFusion::FuseType.
enum GlobalFuseType : int
{
    GlobalFuseTsdf = 1,        // signed distance volume (depth frames)
    GlobalFuseVoxel = 2,       // weighted voxel fusion of the frames' points
    GlobalFuseTsdfStrict = 3,  // volume, keeping what enough frames saw
};

// The plain settings of a tracking manager that its caller reads and writes
// between the calls (Manager::getSettings / setSettings and the single
// accessors). Lengths in millimetres.
struct TrackingSettings
{
    // Live parameter record, values 1 to 3.
    struct LiveParams
    {
        // Value 1: share of a frame's sampled points that must match the
        // model for the frame to be registered (the tracker's
        // icpMinInlierRatio). The scan preparation writes 0.4.
        float value1 = 0.3f;
        // Value 2: factor from the spacing of the depth pixels on the
        // surface to the recommended fusion pitch (getRecommendDensity).
        // The scan preparation writes 0.9.
        float value2 = 0.9f;
        // Value 3: fusion pitch. Written by the caller before a fusion
        // (its pitch setter); a finished fusion writes the pitch it used.
        float value3 = 0.0f;
    };

    // Fusion block (generatePointCloud, integratePointCloud).
    struct Fusion
    {
        int fuseType = GlobalFuseTsdf;  // GlobalFuseType; others count as 1
        // Reset value: the callers always write 0; not used.
        int reset = 0;
        // Point input, voxel fusion: a cell is kept when seen by at least
        // extractPointFrameCount frames and extractCredibleRatio x the mean
        // frame count around it.
        double extractCredibleRatio = 0.0;
        int extractPointFrameCount = 1;
        // 1: automatic pitch (the frames' recommended density, at most
        // pitch); 2: pitch as given.
        int pitchMode = 2;
        float pitch = 0.5f;
        // pitch + 1 as the callers write it; recorded, not used.
        float pitch2 = 1.5f;
    };

    // Lower bounds a caller may raise for small objects; recorded and
    // returned, the fusion does not read them.
    struct FusionLimits
    {
        int pointBudget = 0;
        int count1 = 0;
        int count2 = 0;
    };

    LiveParams live;
    // Frames that may wait inside the manager (input waiting to be parsed
    // or registered, and registered frames waiting to be stored). When the
    // input is full the oldest waiting input frame is dropped; when the
    // store is behind, registration waits for it. The scan preparation
    // writes 60; values below 2 count as 2.
    int limit = 60;
    Fusion fusion;
    FusionLimits fusionLimits;
    // Spacing of the points of the scan (point input: the device's point
    // pitch; 0 when unknown). integratePointCloud callers pass it on; the
    // caller's pitch setter lowers it.
    float pointPitch = 0.0f;
    // Meshing: when generateMesh simplifies, the mesh keeps meshParam
    // percent of its triangles (clamped to 1 .. 100).
    int meshParam = 50;
    // Share of the mesh area up to which holes are filled by the mesh jobs
    // (their fill-hole setting) and whether they simplify.
    double fillHoleRatio = 0.05;
    bool simplify = false;
    // Texture image side (pixels, at least 128).
    int textureSize = 2048;
    // true: texturing builds a new UV atlas; false: the mesh's own texture
    // coordinates are used when it has them (a new atlas otherwise).
    bool textureParameterized = true;
    // 1: the caller shows the fusion progress of integratePointCloud (its
    // ratio output) instead of getGlobalFuseProgress; 0 otherwise.
    int integrationSetting = 0;
    // Marker-mode word: 1 while the manager registers by markers (align
    // mode 1 or 2), 0 otherwise. Follows setAlignMode.
    int markerMode = 0;
    // Clip block: share of the frame's lowest points (along the camera's
    // y axis) in which the supporting plane is searched; 0..1.
    float clipRatio = 0.9f;
};

} // namespace SLAM
} // namespace AS
