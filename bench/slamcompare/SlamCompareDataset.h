#pragma once

#include "SyntheticScan.h"

#include "Matrix4x4.h"
#include "Vector3f.h"

#include <string>
#include <vector>

// A synthetic scan written to a folder so that programs outside ours (the
// Open3D script beside bench_slamcompare) can run on exactly the frames our
// engine sees. Layout of the folder (format "naloscan-slamcompare",
// version 1; lengths in millimetres unless said otherwise):
//
//   dataset.json      format, version, frame count, frame rate, depth unit
//                     ("depth_unit_mm": 0.1, i.e. 10000 depth units per
//                     metre), depth range, the depth camera (width, height,
//                     fx, fy, cx, cy; pinhole, no distortion), the colour
//                     camera (the same plus "distortion": k1 k2 p1 p2 k3),
//                     "depth_to_colour" (16 numbers row by row: depth-camera
//                     coordinates -> colour-camera coordinates, mm) and the
//                     names of the files below.
//   depth/NNNNNN.png  16-bit grey depth of frame NNNNNN (six digits, from
//                     000000), in units of 0.1 mm; 0 = no depth.
//   color/NNNNNN.png  8-bit RGB image of the colour camera as captured (its
//                     own size and lens distortion).
//   color_depth/NNNNNN.png  the colour image resampled into the depth grid
//                     (each depth pixel's point projected into the colour
//                     camera; bilinear; black where there is no depth or
//                     the point falls outside the colour image). Ready for
//                     pipelines that take a registered RGB-D pair.
//   groundtruth.txt   one line per frame: index, timestamp (s) and the 16
//                     numbers of the depth camera's camera-to-world pose row
//                     by row (translation in mm). Lines starting with '#'
//                     are comments.
//   surface.ply       dense ground-truth sample of the scene surface: binary
//                     little-endian PLY, float x y z nx ny nz (mm, unit
//                     normals), area-uniform with the given spacing.
//
// Camera axes: x right, y down, z forward; world z is up.
class SlamCompareDataset
{
public:
    struct Options
    {
        int frameCount = 300;
        int width = 640;
        int height = 400;
        // Mean spacing of the surface sample (mm).
        double surfaceSpacing = 0.35;
        // Rendering threads (0 = all).
        int threads = 0;
    };

    // The scan every program of this benchmark uses: the built-in scene on
    // the default orbit, depth and colour both width x height.
    static sim::SyntheticScan::Options scanOptions(const Options& options);

    // Renders the frames and writes the folder (created). False with the
    // reason in error when a file cannot be written or a frame not rendered.
    static bool write(const std::string& folder, const Options& options, std::string* error = nullptr);

    // Area-uniform sample of a scan's scene surface (points and unit normals
    // in scene coordinates), the same for the same spacing and seed.
    static void sampleSurface(const sim::Scene& scene, double spacing, std::vector<DIZ::Vector3f>& points,
                              std::vector<DIZ::Vector3f>& normals, unsigned seed = 11);

    // Reads groundtruth.txt of a dataset folder; false on a missing file or
    // a malformed line.
    static bool readGroundTruth(const std::string& folder, std::vector<DIZ::Matrix4x4>& poses,
                                std::string* error = nullptr);
};
