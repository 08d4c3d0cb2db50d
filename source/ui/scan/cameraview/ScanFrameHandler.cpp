#include "ScanFrameHandler.h"

#include "IFrameData.h"
#include "LogRecord.h"

#include <QDebug>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// A width and height in one word, so that a reader never sees half of a
// change.
std::uint64_t packSize(int width, int height)
{
    return (std::uint64_t(std::uint32_t(width)) << 32) | std::uint32_t(height);
}

void unpackSize(std::uint64_t packed, int& width, int& height)
{
    width = int(std::uint32_t(packed >> 32));
    height = int(std::uint32_t(packed & 0xffffffffu));
}

std::atomic<std::uint64_t> g_previewSize{packSize(800, 600)};
std::atomic<std::uint64_t> g_fullSize{packSize(800, 600)};

bool isDepthFormat(std::int32_t format)
{
    return format == nl::FrameFormat::Depth || format == nl::FrameFormat::DepthTriggered;
}

bool isPointFormat(std::int32_t format)
{
    return format == nl::FrameFormat::PointsCrossLine || format == nl::FrameFormat::PointsSingleLine
        || format == nl::FrameFormat::PointsParallelLines;
}

void setPixel(uchar* line, int x, uchar r, uchar g, uchar b)
{
    line[3 * x] = r;
    line[3 * x + 1] = g;
    line[3 * x + 2] = b;
}

// 1 where the depth map has no value at the pixel's place (the map may be
// coarser than the picture by an integer factor), grown by one pixel in
// every direction.
std::vector<std::uint8_t> noDepthMask(const std::uint8_t* depth, int depthWidth, int depthHeight, int width,
                                      int height)
{
    const int step = std::max(1, width / depthWidth);
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(height));
    for (int i = 0; i < height; ++i) {
        const int di = i / step;
        for (int j = 0; j < width; ++j) {
            const int dj = j / step;
            std::uint8_t none = 1;
            if (di < depthHeight && dj < depthWidth) {
                std::uint16_t value;
                std::memcpy(&value, depth + 2 * (std::size_t(di) * std::size_t(depthWidth) + std::size_t(dj)),
                            sizeof value);
                none = value == 0 ? 1 : 0;
            }
            mask[std::size_t(i) * std::size_t(width) + std::size_t(j)] = none;
        }
    }
    // 3 x 3 dilation, done as a row pass and a column pass.
    std::vector<std::uint8_t> rows(mask.size());
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* in = mask.data() + std::size_t(i) * std::size_t(width);
        std::uint8_t* out = rows.data() + std::size_t(i) * std::size_t(width);
        for (int j = 0; j < width; ++j) {
            std::uint8_t v = in[j];
            if (j > 0)
                v |= in[j - 1];
            if (j + 1 < width)
                v |= in[j + 1];
            out[j] = v;
        }
    }
    for (int i = 0; i < height; ++i) {
        std::uint8_t* out = mask.data() + std::size_t(i) * std::size_t(width);
        const std::uint8_t* mid = rows.data() + std::size_t(i) * std::size_t(width);
        const std::uint8_t* up = i > 0 ? mid - width : nullptr;
        const std::uint8_t* down = i + 1 < height ? mid + width : nullptr;
        for (int j = 0; j < width; ++j)
            out[j] = mid[j] | (up ? up[j] : 0) | (down ? down[j] : 0);
    }
    return mask;
}

} // namespace

ScanFrameHandler::~ScanFrameHandler()
{
    qDebug() << "~ScanFrameHandler end";
}

bool ScanFrameHandler::frameToImage(const std::shared_ptr<nl::IFrameData>& frame, float gain, bool secondPair,
                                    float zoom, QPixmap& out, float& overRatio, float& underRatio, bool left) const
{
    QImage image;
    if (!frameToImage(frame, gain, secondPair, zoom, image, overRatio, underRatio, left))
        return false;
    out = QPixmap::fromImage(image);
    return true;
}

bool ScanFrameHandler::frameToImage(const std::shared_ptr<nl::IFrameData>& frame, float gain, bool secondPair,
                                    float zoom, QImage& out, float& overRatio, float& underRatio, bool left) const
{
    if (!frame)
        return false;
    const std::uint8_t* data = frame->getData();
    const std::int32_t format = frame->getFormat();
    int depthWidth = 0;
    int depthHeight = 0;
    int width = 0;
    int height = 0;
    getPreviewFrameSize(depthWidth, depthHeight);
    getFullFrameSize(width, height);
    if (!data || frame->getWidth() != depthWidth || frame->getHeight() != depthHeight)
        return false;
    const bool depthFrame = isDepthFormat(format);
    if (!depthFrame && !isPointFormat(format))
        return false;

    // Where the infrared image lies and how many bytes the frame must hold.
    const std::int64_t plane = std::int64_t(width) * height;
    std::int64_t offset = 0;
    std::int64_t needed = 0;
    if (depthFrame) {
        offset = (left ? 2 : 3) * plane;
        if (format == nl::FrameFormat::DepthTriggered && secondPair)
            offset += 2 * plane;
        needed = std::max(offset + plane, 2 * std::int64_t(depthWidth) * depthHeight);
    } else {
        offset = left ? 0 : plane;
        needed = offset + plane;
    }
    if (needed > frame->getDataSize())
        return false;

    try {
        QImage image(width, height, QImage::Format_RGB888);
        if (image.isNull() || !image.bits())
            return false;
        const std::uint8_t* source = data + offset;

        if (!depthFrame) {
            for (int y = 0; y < height; ++y) {
                uchar* line = image.scanLine(y);
                const std::uint8_t* row = source + std::size_t(y) * std::size_t(width);
                for (int x = 0; x < width; ++x) {
                    if (row[x] > kBrightPoint)
                        setPixel(line, x, 255, 0, 0);
                    else
                        setPixel(line, x, row[x], row[x], row[x]);
                }
            }
            out = image;
            return true;
        }

        const std::vector<std::uint8_t> mask = noDepthMask(data, depthWidth, depthHeight, width, height);
        if (!(zoom >= 1.0f) || !std::isfinite(zoom))
            zoom = 1.0f;
        const int visibleWidth = int(float(width) / zoom);
        const int visibleHeight = int(float(height) / zoom);
        const int x0 = (width - visibleWidth) / 2;
        const int y0 = (height - visibleHeight) / 2;
        std::int64_t over = 0;
        std::int64_t under = 0;
        for (int y = 0; y < height; ++y) {
            uchar* line = image.scanLine(y);
            const std::uint8_t* row = source + std::size_t(y) * std::size_t(width);
            const std::uint8_t* noDepth = mask.data() + std::size_t(y) * std::size_t(width);
            const bool rowVisible = y >= y0 && y < y0 + visibleHeight;
            for (int x = 0; x < width; ++x) {
                const float scaled = float(row[x]) * gain;
                const uchar grey = scaled >= 255.0f ? 255 : (scaled > 0.0f ? uchar(scaled) : 0);
                const bool visible = rowVisible && x >= x0 && x < x0 + visibleWidth;
                if (!noDepth[x] && grey > kOverExposed) {
                    setPixel(line, x, 255, 0, 0);
                    over += visible ? 1 : 0;
                } else if (!noDepth[x] && grey < kUnderExposed) {
                    setPixel(line, x, 0, 0, 255);
                    under += visible ? 1 : 0;
                } else {
                    setPixel(line, x, grey, grey, grey);
                }
            }
        }
        const std::int64_t area = std::int64_t(visibleWidth) * visibleHeight;
        out = image;
        overRatio = area > 0 ? float(over) / float(area) : 0.0f;
        underRatio = area > 0 ? float(under) / float(area) : 0.0f;
        return true;
    } catch (const std::exception&) {
        NL_INFO << "imgage convert error!";
        return false;
    }
}

bool ScanFrameHandler::rgbFrameToImage(const std::shared_ptr<nl::IFrameData>& frame, QPixmap& out, bool crop) const
{
    QImage image;
    const bool ok = rgbFrameToImage(frame, image, crop);
    out = ok ? QPixmap::fromImage(image) : QPixmap();
    return ok;
}

bool ScanFrameHandler::rgbFrameToImage(const std::shared_ptr<nl::IFrameData>& frame, QImage& out, bool crop) const
{
    out = QImage();
    if (!frame)
        return false;
    const std::uint8_t* data = frame->getData();
    const std::int32_t size = frame->getDataSize();
    if (!data || size <= 0)
        return false;

    QImage image;
    if (frame->getFormat() == nl::FrameFormat::CompressedColour) {
        image = QImage::fromData(data, size, "JPEG");
        if (image.isNull())
            return false;
        image = image.convertToFormat(QImage::Format_RGB888);
    } else {
        const int width = frame->getWidth();
        const int height = frame->getHeight();
        if (width <= 0 || height <= 0 || std::int64_t(width) * height * 3 > size)
            return false;
        image = QImage(width, height, QImage::Format_RGB888);
        if (image.isNull())
            return false;
        const std::size_t rowBytes = std::size_t(width) * 3;
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), data + std::size_t(y) * rowBytes, rowBytes);
    }

    if (crop) {
        const std::int64_t w = image.width();
        const std::int64_t h = image.height();
        const int x = int(w * 32 / 100);
        const int y = int(h * 21 / 100);
        image = image.copy(QRect(x, y, int(w * 90 / 100) - x, int(h * 76 / 100) - y));
    }
    out = image;
    return !out.isNull();
}

void ScanFrameHandler::getPreviewFrameSize(int& width, int& height)
{
    unpackSize(g_previewSize.load(), width, height);
}

void ScanFrameHandler::getFullFrameSize(int& width, int& height)
{
    unpackSize(g_fullSize.load(), width, height);
}

void ScanFrameHandler::setPreviewFrameSize(int width, int height)
{
    if (width > 0 && height > 0)
        g_previewSize.store(packSize(width, height));
}

void ScanFrameHandler::setFullFrameSize(int width, int height)
{
    if (width > 0 && height > 0)
        g_fullSize.store(packSize(width, height));
}
