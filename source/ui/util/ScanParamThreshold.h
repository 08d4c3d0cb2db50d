#pragma once

#include <string>

// One named parameter record of a scan parameter file: distance and depth
// limits (mm), exposure and gain of the camera, region-of-interest scales,
// projector and fill-light luminance, preview weights and target quality.
// The parameter files are read per scanner model, scan mode and accuracy
// (NaloScanConfig::readScanParamThreshold).
struct ScanParamThreshold
{
    std::string name; // UTF-8
    int dmin = 0;
    int dmax = 0;
    int zmin = 0;
    int zmax = 0;
    float exposure = 0.0f;
    float gain = 0.0f;
    int gainSteps = 0;
    float exposure1x5 = 0.0f;
    float gain1x5 = 0.0f;
    float exposure2x = 0.0f;
    float gain2x = 0.0f;
    int zminRange = 0;
    int zmaxRange = 0;
    int threshold = 0;
    int multiFrameFusion = 0;
    bool startDepthAutoExpose = false;
    double roiHeightScale = 0.0;
    double roiWidthScale = 0.0;
    bool useDefaultROIArea = false;
    int laserLuminance = 0;
    int fillLightLuminance = 0;
    int fillLightLuminanceMax = 0;
    int fillLightLuminanceMin = 0;
    int previewLaserWeightMax = 0;
    float previewExtractWeight = 0.0f;
    float targetQuality = 0.0f;
};
