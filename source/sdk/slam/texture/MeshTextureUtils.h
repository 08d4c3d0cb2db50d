#pragma once

namespace DIZ {
class TriMesh;
}

namespace AS {

// Texture helpers: result codes of the texturing, the recommended texture
// size and the time estimate.
class MeshTextureUtils
{
public:
    MeshTextureUtils() = delete;

    // Result codes of the texturing (0 is success). The scan module maps
    // 1..8 in this order onto its own texture result codes.
    enum ErrorCode
    {
        Success = 0,
        // 1: the mesh has no vertices or no triangles, or its attribute
        // lists or triangle ids are inconsistent.
        EmptyMesh = 1,
        // 2: texturing from colour images without a view source or with no
        // view that could be read (empty image, invalid intrinsics or
        // transform).
        NoViews = 2,
        // 3: no UV atlas: the charts do not fit into the texture (far too
        // many charts for the size), or the mesh's own texture coordinates
        // were to be reused and are missing or outside [0, 1].
        ParameterizationFailed = 3,
        // 4: stopped by the abort switch; the mesh and image are unchanged.
        Aborted = 4,
        // 5: texture size outside 128 .. 16384.
        InvalidTextureSize = 5,
        // 6: texturing by vertex colour of a mesh without vertex colours.
        NoVertexColor = 6,
        // 7: no view sees any part of the surface (wrong poses or
        // intrinsics, or views of another object).
        NoVisibleSurface = 7,
        // 8: memory for the texture or its working buffers could not be
        // allocated.
        OutOfMemory = 8,
    };

    static constexpr int kMinTextureSize = 128;
    static constexpr int kMaxTextureSize = 16384;

    // Texture side length (square image) for the mesh: the surface area A
    // (mm^2) at one texel per 0.2 mm x 0.2 mm, with the atlas assumed to
    // fill 60 % of the image, gives the side sqrt(A / 0.04 / 0.6), rounded
    // up to a power of two and kept within [minSize, maxSize]. An empty mesh
    // gives minSize. Sizes are clamped to 128 .. 16384 first (and minSize to
    // at most maxSize).
    static int CalcRecommendTextureSize(const DIZ::TriMesh& mesh, int maxSize = 4096, int minSize = 2048);
    static int CalcRecommendTextureSize(const DIZ::TriMesh* mesh, int maxSize = 4096, int minSize = 2048);

    // Rough time (seconds) of texturing from keyFrames colour views into a
    // size x size texture, from the work that dominates: reading and
    // rasterising each view twice (0.12 s a view) and painting and filling
    // the texels (0.6 s per million texels), plus 1 s of set-up. keyFrames
    // below 0 count as 0, sizes are clamped as above.
    static float EstimateTextureTime(int keyFrames, int size);
};

} // namespace AS
