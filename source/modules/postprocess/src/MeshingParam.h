#pragma once

namespace nl {

// Mesh reconstruction: quality is the meshing level; with needFillHole,
// holes up to maxHoleAreaRatio of the surface area are closed.
struct MeshingParam
{
    float quality = 0.0f;
    bool needFillHole = false;
    float maxHoleAreaRatio = 0.0f;
};

} // namespace nl
