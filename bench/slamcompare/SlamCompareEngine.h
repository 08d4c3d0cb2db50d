#pragma once

#include "PipelineFigures.h"
#include "SlamCompareDataset.h"

#include <string>

// Our engine on the benchmark's frames: live tracking and preview fusion of
// each frame, timed per frame, then its pose and surface errors.
class SlamCompareEngine
{
public:
    struct Input
    {
        // The dataset folder (layout in SlamCompareDataset.h), with its
        // ground-truth poses and surface sample already loaded.
        std::string folder;
        SlamCompareDataset::Options dataset;
        // Fusion voxel size (mm), the same as Open3D's.
        double voxelMm = 1.0;
        std::vector<DIZ::Matrix4x4> truePoses;
        const SlamCompareMetrics* metrics = nullptr;
    };

    static PipelineFigures measure(const Input& input);
};
