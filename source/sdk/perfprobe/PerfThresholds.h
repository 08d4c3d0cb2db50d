#pragma once

#include <QByteArray>
#include <QString>

// What the performance test runs and how it grades the result, read from a
// JSON file beside the program (perfprobe/thresholds.json):
//
//   {
//     "compute": {"points": 120000, "rounds": 3, "icpIterations": 12, "referenceSeconds": 4.0},
//     "render":  {"triangles": 100000, "frames": 20, "width": 1280, "height": 720, "referenceSeconds": 1.0},
//     "grades":  {"excellent": 1.6, "good": 1.0, "medium": 0.5}
//   }
//
// A part's score is its reference time divided by the measured time (1.0:
// as fast as the reference computer). A part still running when its score
// can no longer reach `medium` is stopped there (grade 4). Keys left out
// keep their built-in values; other keys are ignored.
struct PerfThresholds
{
    // Point-cloud workload: per round a generated cloud of `points` points
    // is down-sampled, gets normals and is registered with ICP.
    int points = 120000;
    int rounds = 3;
    int icpIterations = 12;
    double computeReferenceSeconds = 4.0;

    // Render workload (graphics-processor mode): `frames` frames of a mesh of
    // `triangles` triangles into a width x height framebuffer.
    int triangles = 100000;
    int frames = 20;
    int width = 1280;
    int height = 720;
    double renderReferenceSeconds = 1.0;

    // Lowest score of grades 1 (excellent), 2 (good) and 3 (medium); below
    // `medium` the grade is 4. Strictly falling.
    double excellent = 1.6;
    double good = 1.0;
    double medium = 0.5;

    // 1..4 for a score (see above).
    int gradeFor(double score) const;

    // The JSON text into out. On failure out is unchanged and error says
    // which key is wrong.
    static bool parse(const QByteArray& json, PerfThresholds& out, QString& error);
    // The file into out, as parse; error also tells a file that cannot be read.
    static bool load(const QString& path, PerfThresholds& out, QString& error);
    // "<program folder>/perfprobe/thresholds.json".
    static QString defaultPath();
};
