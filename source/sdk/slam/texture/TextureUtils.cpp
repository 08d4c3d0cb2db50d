/*
 * Runs one texturing job from start to end and writes the outcome to disk. Both public texturing
 * calls check their input, then hand paintTexture a callback that differs only in where the
 * colours come from. paintTexture settles the size, gets one coordinate per triangle corner, has
 * the callback fill a local image, and replaces the caller's mesh and image only once all of that
 * has worked. The process-wide abort flag is polled through callbacks during the atlas and paint
 * steps, while progress belongs to each object. Saving is a separate step that needs the
 * per-corner coordinates a successful run leaves on the mesh.
 */
#include "TextureUtils.h"

#include "FileUtils.h"
#include "ImageInfo.h"
#include "LogRecord.h"
#include "MeshTexturePainter.h"
#include "MeshTextureUtils.h"
#include "MeshUVAtlas.h"
#include "ModelParser.h"
#include "TextureViewSource.h"
#include "TriMesh.h"
#include "Utils.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <new>

namespace AS {
namespace SLAM {

// Shared by all objects, and atomic because it is set from one thread while another is texturing.
// No texturing call clears it, so it stays set until SetAbort(false).
std::atomic<bool> TextureUtils::s_abort{false};

namespace {
constexpr int kPadding = 2;

// NaN fails each of these comparisons, so a coordinate that is not a number counts as outside.
bool inUnitSquare(const DIZ::Vector2f& t)
{
    return t.u >= 0.0f && t.u <= 1.0f && t.v >= 0.0f && t.v <= 1.0f;
}
} // namespace

TextureUtils::TextureUtils() = default;

void TextureUtils::SetAbort(bool abort)
{
    s_abort.store(abort);
}

bool TextureUtils::IsAborted()
{
    return s_abort.load();
}

// Only 0 asks for a recommended size; any other value is passed on as it stands, with no range
// check here.
int TextureUtils::resolveSize(const DIZ::TriMesh& mesh) const
{
    if (m_textureSize == 0) {
        return MeshTextureUtils::CalcRecommendTextureSize(mesh, 4096, 2048);
    }
    return m_textureSize;
}

// Fills uv with three entries per triangle, entry 3 * t + c for corner c, whichever way they are
// obtained. Existing coordinates are taken whole or not at all: a single one outside [0, 1] sends
// the entire mesh to a new atlas.
int TextureUtils::prepareUv(const DIZ::TriMesh& mesh, int size, std::vector<DIZ::Vector2f>& uv) const
{
    if (m_useExistingUv) {
        const std::size_t corners = static_cast<std::size_t>(mesh.GetTriangleCount()) * 3;
        uv.clear();
        // The size must match exactly, because later steps index the list by corner; a list of
        // another length is passed over in favour of the vertex coordinates.
        if (mesh.HasTriangleTexCoord() && mesh.GetTriangleTexcoordList()->size() == corners) {
            uv = *mesh.GetTriangleTexcoordList();
        } else if (mesh.HasVertexTexCoord()) {
            const auto& vt = *mesh.GetVertexTexcoordList();
            uv.reserve(corners);
            for (const DIZ::Triangle& t : *mesh.GetTriangleList()) {
                for (int c = 0; c < 3; ++c) {
                    // Spreads vertex coordinates to corners: a triangle with vertices 7, 2, 9
                    // appends vt[7], vt[2], vt[9]. A vertex shared by several triangles is
                    // therefore repeated.
                    uv.push_back(vt[static_cast<std::size_t>(t[c])]);
                }
            }
        }
        // The empty test is needed because all_of is true for an empty list, which would pass as
        // success when the mesh has no coordinates.
        if (!uv.empty() && std::all_of(uv.begin(), uv.end(), inUnitSquare)) {
            return MeshTextureUtils::Success;
        }
        NL_INFO << "mesh has no usable texture coordinates, computing a new atlas";
    }
    return MeshUVAtlas::Build(mesh, size, kPadding, uv, [] { return IsAborted(); });
}

void TextureUtils::applyUv(DIZ::TriMesh& mesh, std::vector<DIZ::Vector2f>& uv)
{
    mesh.SetHasTriangleTexCoord(true);
    // Swapping avoids copying the list; the mesh's former coordinates end up in uv and are freed
    // with it by the caller.
    mesh.GetTriangleTexcoordList()->swap(uv);
}

int TextureUtils::textureByVertexColor(DIZ::TriMesh& mesh, DIZ::ImageInfo& image)
{
    // Reset before any check, so a call that is refused reports 0 and not the 1 left by an earlier
    // success.
    m_progress.store(0.0);
    if (IsAborted()) {
        return MeshTextureUtils::Aborted;
    }
    if (mesh.IsEmpty() || mesh.GetTriangleCount() == 0 || !mesh.CheckConsistency()) {
        return MeshTextureUtils::EmptyMesh;
    }
    if (!mesh.HasVertexColor()) {
        return MeshTextureUtils::NoVertexColor;
    }
    // The atlas counts for the first fifth of the progress and the baking for the rest.
    return paintTexture(mesh, image, 0.2,
                        [&mesh](const std::vector<DIZ::Vector2f>& uv, const MeshTexturePainter::Options& options,
                                DIZ::ImageInfo& result) {
                            return MeshTexturePainter::bakeVertexColors(mesh, uv, options, result);
                        });
}

int TextureUtils::textureByColorImage(DIZ::TriMesh& mesh, DIZ::ImageInfo& image, const TextureViewSource& views)
{
    m_progress.store(0.0);
    if (IsAborted()) {
        return MeshTextureUtils::Aborted;
    }
    if (mesh.IsEmpty() || mesh.GetTriangleCount() == 0 || !mesh.CheckConsistency()) {
        return MeshTextureUtils::EmptyMesh;
    }
    if (views.count() <= 0) {
        return MeshTextureUtils::NoViews;
    }
    // The atlas gets only a tenth of the progress here, leaving nine tenths for painting from the
    // views.
    return paintTexture(mesh, image, 0.1,
                        [&mesh, &views](const std::vector<DIZ::Vector2f>& uv,
                                        const MeshTexturePainter::Options& options, DIZ::ImageInfo& result) {
                            return MeshTexturePainter::paintFromViews(mesh, uv, views, options, result);
                        });
}

int TextureUtils::paintTexture(DIZ::TriMesh& mesh, DIZ::ImageInfo& image, double uvShare, const Paint& paint)
{
    const int size = resolveSize(mesh);
    try {
        std::vector<DIZ::Vector2f> uv;
        int code = prepareUv(mesh, size, uv);
        if (code != MeshTextureUtils::Success) {
            return code;
        }
        m_progress.store(uvShare);
        MeshTexturePainter::Options options;
        options.size = size;
        options.shouldAbort = [] { return IsAborted(); };
        // Maps the painter's 0 .. 1 onto what the atlas left over: with uvShare 0.2, p = 0.5 gives
        // 0.2 + 0.8 * 0.5 = 0.6. The cap at 0.99 keeps 1.0 for the moment when mesh and image have
        // been replaced.
        options.progress = [this, uvShare](double p) { m_progress.store(std::min(0.99, uvShare + (1.0 - uvShare) * p)); };
        // Painting goes into a local image, so an abort, an error code or a bad_alloc on the way
        // leaves the caller's image as it was.
        DIZ::ImageInfo result;
        code = paint(uv, options, result);
        if (code != MeshTextureUtils::Success) {
            return code;
        }
        applyUv(mesh, uv);
        image = std::move(result);
    } catch (const std::bad_alloc&) {
        return MeshTextureUtils::OutOfMemory;
    }
    m_progress.store(1.0);
    return MeshTextureUtils::Success;
}

bool TextureUtils::save(const std::string& path, const DIZ::TriMesh& mesh, const DIZ::ImageInfo& image,
                        const std::string& name) const
{
    if (path.empty() || image.IsEmpty() || !mesh.HasTriangleTexCoord() || mesh.GetTriangleCount() == 0) {
        NL_ERROR << "texture save: nothing to save to '" << path << "'";
        return false;
    }
    const std::string ext = Utils::ToLower(FileUtils::GetFileExtension(path));
    if (ext != "ply" && ext != "obj") {
        NL_ERROR << "texture save: unsupported mesh file '" << path << "'";
        return false;
    }
    std::string base = name.empty() ? FileUtils::GetFileNameNoExt(path) : FileUtils::GetFileNameNoExt(name);
    // The separator test looks at name itself, since base need not show that a folder was given.
    // Refusing "." and ".." keeps the image name from being built on a folder reference.
    if (base.empty() || (!name.empty() && name.find_first_of("/\\") != std::string::npos) || base == "." ||
        base == "..") {
        NL_ERROR << "texture save: invalid texture name '" << name << "'";
        return false;
    }
    const std::string dir = FileUtils::GetFilePath(path);
    const std::string imageFile = base + ".jpg";
    const std::string imagePath = dir.empty() ? imageFile : FileUtils::ConcatPaths(dir, imageFile);

    cv::Mat bgr;
    const int channels = image.GetChannels();
    const int type = channels == 1 ? CV_8UC1 : (channels == 3 ? CV_8UC3 : (channels == 4 ? CV_8UC4 : -1));
    if (type < 0) {
        return false;
    }
    // Wraps the image's own memory without copying, with its row stride. The const_cast only
    // satisfies the cv::Mat constructor; the pixels are just read below.
    const cv::Mat wrapped(image.GetHeight(), image.GetWidth(), type, const_cast<std::uint8_t*>(image.GetData()),
                          static_cast<std::size_t>(image.GetRowBytes()));
    // OpenCV writes files from blue-green-red data, so colour images are reordered first and alpha
    // is dropped. A single channel has no order to change and shares the wrapped memory.
    if (channels == 3) {
        cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    } else if (channels == 4) {
        cv::cvtColor(wrapped, bgr, cv::COLOR_RGBA2BGR);
    } else {
        bgr = wrapped;
    }
    bool written = false;
    try {
        written = cv::imwrite(imagePath, bgr, {cv::IMWRITE_JPEG_QUALITY, 95});
    } catch (const cv::Exception& e) {
        NL_ERROR << "texture save: " << e.what();
    }
    // Stopping here means no mesh file is written that names an image which could not be stored.
    if (!written) {
        NL_ERROR << "texture save: cannot write '" << imagePath << "'";
        return false;
    }
    const std::string comment = "created by daluvex 3D";
    bool ok = false;
    if (ext == "ply") {
        ok = ModelParser::ExportTriMesh2Ply(&mesh, path, imageFile.c_str(), nullptr, false, true, comment);
    } else {
        ok = ModelParser::ExportTriMesh2Obj(&mesh, dir, FileUtils::GetFileNameNoExt(path), imageFile.c_str(), nullptr,
                                            false, false, comment);
    }
    if (!ok) {
        NL_ERROR << "texture save: cannot write '" << path << "'";
    }
    return ok;
}

} // namespace SLAM
} // namespace AS
