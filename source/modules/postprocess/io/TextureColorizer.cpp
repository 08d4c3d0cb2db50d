/*
 * Bakes a texture image into the vertex colours of a mesh. The file variant loads the image with
 * OpenCV and hands its pixels to the in-memory variant, which does all its checks before it
 * changes the mesh. Each texture coordinate is then mapped to a pixel and its colour stored at the
 * vertex. The pixels are only read during the call, so the image need not outlive it.
 */
#include "TextureColorizer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "UtilFile.h"

#include <cmath>

namespace nl {
namespace modelio {

bool TextureColorizer::pixelFor(double u, double v, int rows, int cols, int& row, int& col)
{
    // The range test is written as a negation so that NaN fails it: comparisons with NaN are
    // false, so testing for u < 0 or u > 1 would let NaN through to the casts below.
    if (rows <= 0 || cols <= 0 || !(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) {
        return false;
    }
    // With 4 rows, v = 0 gives row 3, v = 0.5 gives 4 - 2 - 1 = 1, and v = 1 gives -1, which the
    // clamp below lifts to 0.
    const long r = static_cast<long>(rows) - static_cast<long>(std::floor(rows * v)) - 1;
    const long c = static_cast<long>(std::floor(cols * u));
    row = static_cast<int>(r < 0 ? 0 : (r >= rows ? rows - 1 : r));
    col = static_cast<int>(c < 0 ? 0 : (c >= cols ? cols - 1 : c));
    return true;
}

TextureColorizer::Result TextureColorizer::applyImage(DIZ::TriMesh& mesh, const std::uint8_t* bgr, int rows,
                                                      int cols, std::size_t rowBytes)
{
    if (bgr == nullptr || rows <= 0 || cols <= 0) {
        return Result::ImageUnreadable;
    }
    const bool perCorner = mesh.HasTriangleTexCoord();
    if (!perCorner && !mesh.HasVertexTexCoord()) {
        return Result::NoTexcoords;
    }
    // The mesh changes from here on, so the early returns that promise an unchanged mesh have to
    // stay above this line.
    mesh.SetHasVertexColor(true);
    std::vector<DIZ::Color4>& colors = *mesh.GetVertexColorList();
    auto sample = [&](const DIZ::Vector2f& uv) {
        int row = 0;
        int col = 0;
        if (!pixelFor(uv.u, uv.v, rows, cols, row, col)) {
            return DIZ::Color4(0, 0, 0, 255);
        }
        // Rows are stepped by rowBytes and not by 3 * cols, because image rows may end in padding.
        const std::uint8_t* px = bgr + static_cast<std::size_t>(row) * rowBytes + 3 * static_cast<std::size_t>(col);
        return DIZ::Color4(px[2], px[1], px[0], 255);
    };
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    const int vertexCount = mesh.GetVertexCount();
    if (perCorner) {
        const std::vector<DIZ::Vector2f>& uv = *mesh.GetTriangleTexcoordList();
        for (std::size_t t = 0; t < tris.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                const int v = tris[t][k];
                // Corner k of triangle t has its coordinate at 3 * t + k, so corner 1 of triangle
                // 2 reads entry 7. A corner without a coordinate or with an index out of range is
                // skipped.
                if (v >= 0 && v < vertexCount && 3 * t + k < uv.size()) {
                    colors[static_cast<std::size_t>(v)] = sample(uv[3 * t + k]);
                }
            }
        }
    } else {
        const std::vector<DIZ::Vector2f>& uv = *mesh.GetVertexTexcoordList();
        for (std::size_t v = 0; v < colors.size() && v < uv.size(); ++v) {
            colors[v] = sample(uv[v]);
        }
    }
    return Result::Colored;
}

TextureColorizer::Result TextureColorizer::apply(DIZ::TriMesh& mesh, const std::string& imagePath, int* rows,
                                                 int* cols)
{
    if (rows != nullptr) {
        *rows = 0;
    }
    if (cols != nullptr) {
        *cols = 0;
    }
    if (!util::fileExists(imagePath)) {
        return Result::ImageUnreadable;
    }
    cv::Mat image;
    try {
        image = cv::imread(imagePath, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // An exception from the decoder is turned into an empty image, so it ends as
        // ImageUnreadable below and does not reach the caller.
        image.release();
    }
    if (image.empty() || image.type() != CV_8UC3) {
        return Result::ImageUnreadable;
    }
    if (rows != nullptr) {
        *rows = image.rows;
    }
    if (cols != nullptr) {
        *cols = image.cols;
    }
    return applyImage(mesh, image.ptr<std::uint8_t>(0), image.rows, image.cols, image.step[0]);
}

} // namespace modelio
} // namespace nl
