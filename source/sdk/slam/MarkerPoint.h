#pragma once

#include "Matrix4x4.h"
#include "Vector3.h"

#include <vector>

namespace AS {

// One marker as the engine keeps it: eight floats, the centre (x, y, z), the
// unit normal (nx, ny, nz) pointing towards the viewer, and two attributes
// whose meaning belongs to the producer (the program fills 1.0 and 3.0 for
// known landmarks; the detector fills the disc diameter in millimetres and
// the number of boundary points behind the normal).
struct MarkerPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    float attribute0 = 0.0f;
    float attribute1 = 0.0f;

    DIZ::Vector3 position() const { return {x, y, z}; }
    DIZ::Vector3 normal() const { return {nx, ny, nz}; }

    // Moves the centre by matrix (column vectors) and turns the normal with
    // it (inverse transpose, renormalised; a zero normal stays zero).
    void transform(const DIZ::Matrix4x4& matrix);

    // The centres (normals) of markers, in order; out is replaced.
    static void GetPointList(const std::vector<MarkerPoint>& markers, std::vector<DIZ::Vector3>& out);
    static void GetNormalList(const std::vector<MarkerPoint>& markers, std::vector<DIZ::Vector3>& out);
};

static_assert(sizeof(MarkerPoint) == 8 * sizeof(float), "MarkerPoint is eight packed floats");

} // namespace AS
