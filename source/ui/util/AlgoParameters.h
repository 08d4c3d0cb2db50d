#pragma once

// Parameters of the scan algorithms, read from "config/algoParameters.json"
// beside the program: the point extraction of the fusion and the marker
// detection thresholds. Every field is 0 when the file cannot be read.
struct AlgoParameters
{
    float extractCredibleRatio = 0.0f;
    int extractPointFrameCount = 0;
    float extractIsolation = 0.0f;
    float minPointPitch = 0.0f;
    double minAb = 0.0;
    double maxMeanFitError = 0.0;
    double maxMaxFitError = 0.0;
    double minWidthHeight = 0.0;
    double epipolarError = 0.0;
    double diameter = 0.0;
    double abThreshold = 0.0;
};
