#pragma once

#include "MeshTexturePainter.h"
#include "Vector2f.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace DIZ {
class ImageInfo;
class TriMesh;
} // namespace DIZ

namespace AS {
namespace SLAM {

class TextureViewSource;

// Textures one mesh: a UV atlas (MeshUVAtlas) or the mesh's own texture
// coordinates, then a texture image painted from colour views
// (MeshTexturePainter; the views may come from several scans, see
// TextureViewSet) or baked from the vertex colours; and saving the textured
// mesh with its image.
//
// On success the mesh gets per-corner texture coordinates (triangle texture
// coordinates switched on, v upwards) and the image becomes the size x size
// RGB texture; on failure both are left unchanged. The texturing operations
// return 0 or a MeshTextureUtils::ErrorCode.
//
// One object textures one mesh at a time (not thread-safe); getProgress may
// be read from any thread while it runs. The abort switch is process-wide:
// SetAbort(true) makes every running texturing stop within about a second
// (returning Aborted) and makes new ones stop at once until SetAbort(false).
class TextureUtils
{
public:
    TextureUtils();
    TextureUtils(const TextureUtils&) = delete;
    TextureUtils& operator=(const TextureUtils&) = delete;

    // Which texture coordinates are used. false (the default): a new UV
    // atlas is always computed ("unfold" the mesh). true: the mesh is taken
    // as already parameterised: its per-corner texture coordinates (or, when
    // it has none, its vertex texture coordinates) are kept when every one
    // lies in [0, 1]; a mesh without usable coordinates gets a new atlas.
    void setTextureParameterizedType(bool useExisting) { m_useExistingUv = useExisting; }
    bool textureParameterizedType() const { return m_useExistingUv; }

    // Side of the square texture image in texels, 128 .. 16384; 0 (the
    // default) chooses MeshTextureUtils::CalcRecommendTextureSize(mesh,
    // 4096, 2048). Other values give InvalidTextureSize when texturing.
    void setTextureSize(int size) { m_textureSize = size; }
    int textureSize() const { return m_textureSize; }

    // Texture from the mesh's vertex colours.
    int textureByVertexColor(DIZ::TriMesh& mesh, DIZ::ImageInfo& image);
    // Texture from colour views (mesh coordinates = the views' world).
    int textureByColorImage(DIZ::TriMesh& mesh, DIZ::ImageInfo& image, const TextureViewSource& views);

    static void SetAbort(bool abort);
    static bool IsAborted();

    // Progress of the running or last texturing, 0 .. 1 (1 after success).
    double getProgress() const { return m_progress.load(); }
    void resetProgress() { m_progress.store(0.0); }

    // Writes the textured mesh at path (PLY or OBJ by its extension, any
    // case; binary PLY with the texture comment, OBJ with its MTL) through
    // AS::ModelParser, and the image beside it as a JPEG: "<name>.jpg", or
    // "<mesh file name without extension>.jpg" when name is empty (a name
    // given with an extension keeps only its base; a name with folder parts
    // is refused). The mesh file names the image by its file name alone.
    // The image is written first; false when the mesh has no per-corner
    // texture coordinates, the image is empty, or a file cannot be written.
    bool save(const std::string& path, const DIZ::TriMesh& mesh, const DIZ::ImageInfo& image,
              const std::string& name) const;

private:
    int prepareUv(const DIZ::TriMesh& mesh, int size, std::vector<DIZ::Vector2f>& uv) const;
    static void applyUv(DIZ::TriMesh& mesh, std::vector<DIZ::Vector2f>& uv);
    int resolveSize(const DIZ::TriMesh& mesh) const;
    // The steps both ways of texturing share: size, atlas (the first
    // uvShare of the progress), paint (the rest), then the mesh and image
    // are replaced; nothing changes on failure.
    using Paint = std::function<int(const std::vector<DIZ::Vector2f>& uv, const MeshTexturePainter::Options& options,
                                    DIZ::ImageInfo& result)>;
    int paintTexture(DIZ::TriMesh& mesh, DIZ::ImageInfo& image, double uvShare, const Paint& paint);

    bool m_useExistingUv = false;
    int m_textureSize = 0;
    std::atomic<double> m_progress{0.0};
    static std::atomic<bool> s_abort;
};

} // namespace SLAM
} // namespace AS
