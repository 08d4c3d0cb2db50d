/*
 * Turns raw scanner frames into RGB pictures: infrared images become grey with red and blue
 * exposure marks, colour frames are decoded or copied. A conversion checks the frame's dimensions
 * and byte count before it reads a pixel, paints into a local QImage and hands that over at the
 * end; the QPixmap overloads wrap the QImage ones. Infrared conversions take the process-wide
 * sizes as one snapshot, so the sizes must be set before frames of a new size arrive, or those
 * frames are refused. An optional debug copy of both infrared images is written during the
 * conversion, on the same thread.
 */
#include "ScanFrameHandler.h"

#include "IFrameData.h"
#include "LogRecord.h"

#include "UtilFile.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// The process-wide sizes and scan mode. The sizes are read as one snapshot,
// so that a conversion never pairs a new depth size with an old image size.
std::mutex g_sizeMutex;
ScanFrameHandler::FrameSizes g_sizes;
std::atomic<int> g_scanMode{1};

// These types have an 800 x 600 picture at all three accuracies; only the size of the depth map
// changes.
constexpr int kWideTypes[] = {0xC0000, 0xD0000, 0xE0000, 0xF0000};
constexpr int kHighResolutionType = 0x200000;

bool isWideType(int deviceType)
{
    return std::find(std::begin(kWideTypes), std::end(kWideTypes), deviceType) != std::end(kWideTypes);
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
    // A 400 wide map under an 800 wide picture gives step 2, so columns 0 and 1 both read depth
    // column 0. A map wider than the picture would give 0 and a division by zero below, hence the
    // lower bound of 1.
    const int step = std::max(1, width / depthWidth);
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(height));
    for (int i = 0; i < height; ++i) {
        const int di = i / step;
        for (int j = 0; j < width; ++j) {
            const int dj = j / step;
            std::uint8_t none = 1;
            // Places past the map's edge count as without depth: with widths 1000 and 400 the step
            // is 2 and column 800 asks for depth column 400, which does not exist.
            if (di < depthHeight && dj < depthWidth) {
                std::uint16_t value;
                // The bytes are copied because the frame's pointer need not be aligned for a
                // 16-bit read.
                std::memcpy(&value, depth + 2 * (std::size_t(di) * std::size_t(depthWidth) + std::size_t(dj)),
                            sizeof value);
                none = value == 0 ? 1 : 0;
            }
            mask[std::size_t(i) * std::size_t(width) + std::size_t(j)] = none;
        }
    }
    // 3 x 3 dilation, done as a row pass and a column pass.
    std::vector<std::uint8_t> rows(mask.size());
    // The result goes to a second buffer: written in place, one marked pixel would be read again
    // as the left neighbour and spread to the end of the row.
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
    // This pass reads rows alone, so mask can be overwritten; a single hole at (5, 5) ends as the
    // block from (4, 4) to (6, 6).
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

struct ScanFrameHandler::InfraredDump
{
    std::function<bool()> enabled;
    QString folder;
    std::mutex writing;
};

ScanFrameHandler::~ScanFrameHandler()
{
    qDebug() << "~ScanFrameHandler end";
}

void ScanFrameHandler::setInfraredDump(std::function<bool()> enabled, const QString& folder)
{
    std::shared_ptr<InfraredDump> dump;
    if (enabled && !folder.isEmpty()) {
        dump = std::make_shared<InfraredDump>();
        dump->enabled = std::move(enabled);
        dump->folder = folder;
    }
    // Conversions may be loading the pointer at the same time, so it is swapped atomically. One
    // that already holds the former object keeps it alive through its own reference.
    std::atomic_store(&m_dump, dump);
}

bool ScanFrameHandler::dumping() const
{
    const std::shared_ptr<InfraredDump> dump = std::atomic_load(&m_dump);
    // enabled is never empty here, because setInfraredDump makes the object only with a switch and
    // a folder; the local pointer keeps it alive during the call.
    return dump && dump->enabled();
}

namespace {

QByteArray bmpOf(const std::uint8_t* pixels, int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    // QImage pads its lines to a multiple of 4 bytes, so a width of 398 takes 400 per line and the
    // packed source has to be copied row by row.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * std::size_t(width), std::size_t(width));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "BMP") ? bytes : QByteArray();
}

} // namespace

void ScanFrameHandler::dumpInfrared(const std::uint8_t* left, const std::uint8_t* right, int width,
                                    int height) const
{
    // Loaded anew, since the copy may have been turned off after dumping() was asked.
    const std::shared_ptr<InfraredDump> dump = std::atomic_load(&m_dump);
    if (!dump)
        return;
    std::unique_lock<std::mutex> lock(dump->writing, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // another frame's copy is being written; the latest one is enough
    if (!QDir().mkpath(dump->folder)) {
        NL_INFO << "infrared dump folder cannot be made: " << dump->folder.toStdString();
        return;
    }
    const struct
    {
        const char* name;
        const std::uint8_t* pixels;
    } images[] = {{"/L_IR.bmp", left}, {"/R_IR.bmp", right}};
    for (const auto& image : images) {
        const QByteArray bytes = bmpOf(image.pixels, width, height);
        const std::string path = (dump->folder + QLatin1String(image.name)).toStdString();
        if (bytes.isEmpty() || !util::writeFileAtomic(path, bytes.constData(), std::size_t(bytes.size())))
            NL_INFO << "infrared dump not written: " << path;
    }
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
    const FrameSizes sizes = frameSizes();
    const int depthWidth = sizes.depthWidth;
    const int depthHeight = sizes.depthHeight;
    const int width = sizes.imageWidth;
    const int height = sizes.imageHeight;
    if (!data || frame->getWidth() != depthWidth || frame->getHeight() != depthHeight)
        return false;
    const bool depthFrame = nl::FrameFormat::isDepthFormat(format);
    if (!depthFrame && !nl::FrameFormat::isPointFormat(format))
        return false;

    // The depth map and the first pair must be there: a frame shorter than
    // that is damaged.
    const std::int64_t plane = std::int64_t(width) * height;
    // Depth formats reserve two picture planes before the infrared images, even if the map is
    // smaller: at 400 x 300 under 800 x 600 it fills 240000 bytes, but the images start at 960000.
    const std::int64_t imagesAt = depthFrame ? 2 * plane : 0;
    std::int64_t needed = imagesAt + 2 * plane;
    if (depthFrame)
        needed = std::max(needed, 2 * std::int64_t(depthWidth) * depthHeight);
    if (needed > frame->getDataSize())
        return false;

    // The debug copy, when on, shows the first pair and the view does too.
    // A triggered-format frame that came without its second pair shows its
    // first.
    const bool dump = dumping();
    // In a depth frame at 800 x 600 the right image of the second pair lies 2 + 1 + 2 = 5 planes
    // in, at byte 2400000.
    std::int64_t offset = imagesAt + (left ? 0 : plane);
    if (format == nl::FrameFormat::DepthTriggered && secondPair && !dump &&
        imagesAt + 4 * plane <= frame->getDataSize())
        offset += 2 * plane;

    try {
        if (dump)
            dumpInfrared(data + imagesAt, data + imagesAt + plane, width, height);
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
        // The negated test also catches NaN; any unusable zoom becomes 1, so the visible window
        // never exceeds the picture.
        if (!(zoom >= 1.0f) || !std::isfinite(zoom))
            zoom = 1.0f;
        // 800 x 600 at zoom 1.5 leaves 533 x 400 visible, starting at (133, 100).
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
                // The range is tested before the cast, as a float outside uchar's range has no
                // defined conversion; a negative or NaN product gives 0. With gain 2.5, a value of
                // 100 becomes 250 and stays grey, 101 becomes 252 and is marked.
                const uchar grey = scaled >= 255.0f ? 255 : (scaled > 0.0f ? uchar(scaled) : 0);
                const bool visible = rowVisible && x >= x0 && x < x0 + visibleWidth;
                // The mask was grown, so a mark needs depth at the pixel and at its neighbours,
                // and the rim of a hole stays grey. Marks are drawn everywhere but counted only
                // inside the visible window.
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
        // Pixels without depth count in the area too. A huge zoom can shrink the window to
        // nothing, which gives ratios of 0.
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
    // Unlike frameToImage, a failure clears the caller's picture.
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
    // The JPEG stream brings its own dimensions; the frame's width and height are not consulted.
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
        // An 800 x 600 picture is cut to 464 x 330 from (256, 126): the edges are 256 and 720
        // across, 126 and 456 down.
        const int x = int(w * 32 / 100);
        const int y = int(h * 21 / 100);
        image = image.copy(QRect(x, y, int(w * 90 / 100) - x, int(h * 76 / 100) - y));
    }
    out = image;
    return !out.isNull();
}

ScanFrameHandler::FrameSizes ScanFrameHandler::frameSizes()
{
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    return g_sizes;
}

void ScanFrameHandler::getPreviewFrameSize(int& width, int& height)
{
    const FrameSizes sizes = frameSizes();
    width = sizes.depthWidth;
    height = sizes.depthHeight;
}

void ScanFrameHandler::getFullFrameSize(int& width, int& height)
{
    const FrameSizes sizes = frameSizes();
    width = sizes.imageWidth;
    height = sizes.imageHeight;
}

void ScanFrameHandler::setPreviewFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    g_sizes.depthWidth = width;
    g_sizes.depthHeight = height;
}

void ScanFrameHandler::setFullFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    g_sizes.imageWidth = width;
    g_sizes.imageHeight = height;
}

int ScanFrameHandler::scanMode()
{
    return g_scanMode.load();
}

void ScanFrameHandler::setScanMode(int mode)
{
    // A new mode alone changes no size; setFrameSizes has to run again for it to count.
    g_scanMode.store(mode);
}

void ScanFrameHandler::setFrameSizes(int accuracy, int deviceType, int extra)
{
    const bool wide = isWideType(deviceType);
    const int mode = g_scanMode.load();
    FrameSizes sizes;
    auto both = [&](int depthW, int depthH, int imageW, int imageH) {
        sizes.depthWidth = depthW;
        sizes.depthHeight = depthH;
        sizes.imageWidth = imageW;
        sizes.imageHeight = imageH;
    };
    switch (accuracy) {
    case 1:
        if (wide)
            both(800, 600, 800, 600);
        else if (deviceType == kHighResolutionType && mode >= 1 && mode <= 4)
            both(1600, 1200, 1600, 1200);
        else if (deviceType == kHighResolutionType)
            both(800, 600, 800, 600);
        else
            both(640, 400, 640, 400);
        break;
    case 0:
        if (wide)
            both(400, 300, 800, 600);
        else if ((deviceType == 0x10000 || deviceType == 0x80000) && extra == 1)
            both(320, 200, 320, 200);
        else
            both(320, 200, 640, 400);
        break;
    case 2:
        if (wide)
            both(400, 300, 800, 600);
        else
            both(320, 200, 640, 400);
        break;
    default:
        // Returning before the store matters: sizes still holds its 800 x 600 defaults.
        return;
    }
    // The lock covers just the assignment, which replaces all four numbers at once, whereas the
    // two setters above change one half each.
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    g_sizes = sizes;
}
