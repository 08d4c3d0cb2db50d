/*
 * Loads a picture with OpenCV and copies it into a texture, turning BGR into RGB and reversing the
 * rows, because OpenCV stores the top row first and GL expects the bottom one.
 */
#include "PictureTexture.h"

#include <osg/Image>
#include <osg/Texture2D>

#include <opencv2/imgcodecs.hpp>

#include <cstddef>

namespace nl {

osg::ref_ptr<osg::Texture2D> readPictureTexture(const std::string& path, bool keepAlpha)
{
    if (path.empty()) {
        return nullptr;
    }
    // IMREAD_UNCHANGED keeps the file's depth and channels, so 16-bit or grey pictures reach the
    // checks below and are refused; IMREAD_COLOR converts to three channels.
    const cv::Mat picture = cv::imread(path, keepAlpha ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR);
    if (picture.empty() || picture.depth() != CV_8U) {
        return nullptr;
    }
    const int channels = picture.channels();
    if (channels != 3 && channels != 4) {
        return nullptr;
    }
    const int w = picture.cols;
    const int h = picture.rows;
    // The image takes over this buffer and frees it with delete[], as USE_NEW_DELETE asks.
    auto* data = new unsigned char[static_cast<std::size_t>(w) * h * channels];
    for (int row = 0; row < h; ++row) {
        const unsigned char* src = picture.ptr<unsigned char>(h - 1 - row);
        unsigned char* dst = data + static_cast<std::size_t>(row) * w * channels;
        for (int col = 0; col < w; ++col) {
            const unsigned char* s = src + col * channels;
            unsigned char* d = dst + col * channels;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (channels == 4) {
                d[3] = s[3];
            }
        }
    }
    const GLenum format = channels == 3 ? GL_RGB : GL_RGBA;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    // Packing 1 means rows without padding: an RGB row 5 pixels wide is 15 bytes, not 16.
    image->setImage(w, h, 1, format, format, GL_UNSIGNED_BYTE, data, osg::Image::USE_NEW_DELETE, 1, 0);
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP);
    return texture;
}

} // namespace nl
