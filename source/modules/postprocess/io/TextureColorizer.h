#pragma once

#include "TriMesh.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace nl {
namespace modelio {

// Turns a mesh's texture into vertex colours.
//
// Every corner of every triangle samples the image at its texture
// coordinate (u, v), with v running upwards: u and v in [0, 1] address the
// pixel at row rows - floor(rows * v) - 1 and column floor(cols * u), kept
// inside the image (u or v exactly 1 take the last column or the top row);
// a coordinate outside [0, 1] gives black. The corner's vertex gets that
// colour (alpha 255); a vertex met at several corners keeps the colour of
// the last one. Per-corner texture coordinates are used when the mesh has
// them, else its vertex texture coordinates.
class TextureColorizer
{
public:
    TextureColorizer() = delete;

    enum class Result
    {
        Colored,
        ImageUnreadable, // the image could not be read; the mesh is unchanged
        NoTexcoords,     // the mesh has no texture coordinates; unchanged
    };

    // Reads the image file (any format the image library reads, as 8-bit
    // colour) and colours the mesh. rows and cols, when given, receive the
    // image size (0 when it could not be read).
    static Result apply(DIZ::TriMesh& mesh, const std::string& imagePath, int* rows = nullptr, int* cols = nullptr);

    // The same from an image in memory: rows x cols pixels of three bytes in
    // the order blue, green, red, rows from the top, rowBytes apart.
    static Result applyImage(DIZ::TriMesh& mesh, const std::uint8_t* bgr, int rows, int cols, std::size_t rowBytes);

    // The pixel for (u, v) as above; false for a coordinate outside [0, 1]
    // (NaN included) or an empty image.
    static bool pixelFor(double u, double v, int rows, int cols, int& row, int& col);
};

} // namespace modelio
} // namespace nl
