#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace nl {
class IFrameData;
}

// Turns camera frames into the pictures that the live camera views show.
// The camera manager owns one by value and calls it from its worker pool,
// several conversions at once; the conversions share nothing but the
// process-wide frame sizes below.
//
// Depth-side frame layouts (W x H is the full frame size, the size of one
// infrared image; offsets from getData()):
//   formats 0, 7: 16-bit depth map at the preview frame size from offset 0
//     (0 = no depth), left infrared image at 2WH, right one at 3WH; format 7
//     carries a second infrared pair two images further (4WH and 5WH).
//   formats 2, 3, 4: left infrared image at 0, right one at WH.
// getDataSize() must cover the whole layout (4WH bytes for format 0, 6WH for
// format 7, 2WH for formats 2 to 4, and the depth map) before any byte is
// read; a frame that is shorter is refused.
class ScanFrameHandler
{
public:
    // The process-wide sizes, taken and changed as one.
    struct FrameSizes
    {
        int depthWidth = 800;   // depth map; a frame must have this size
        int depthHeight = 600;
        int imageWidth = 800;   // each infrared image and the picture
        int imageHeight = 600;
    };

    // Exposure view thresholds (grey value after the gain, formats 0 and 7):
    // above kOverExposed a pixel with depth nearby is drawn red and counts as
    // over-exposed, below kUnderExposed it is drawn blue and counts as
    // under-exposed. Point frames (2 to 4) show values above kBrightPoint red.
    static constexpr int kOverExposed = 250;
    static constexpr int kUnderExposed = 40;
    static constexpr int kBrightPoint = 200;

    ScanFrameHandler() = default;
    virtual ~ScanFrameHandler();

    // Converts one depth-side frame (format 0, 7, 2, 3 or 4) whose width and
    // height equal the preview frame size into an RGB picture of the full
    // frame size: the left (left = true) or right infrared image in grey.
    // Formats 0 and 7: every channel is multiplied by gain (capped at 255);
    // where the depth map has a value near the pixel, over- and
    // under-exposed pixels are marked red and blue, and overRatio and
    // underRatio receive their share of the part of the picture that a view
    // zoomed by zoom (at least 1) shows. secondPair selects the second
    // infrared pair of a format 7 frame. Formats 2 to 4: no gain, the ratios
    // are not written.
    // Returns false and leaves out and the ratios untouched for a null frame,
    // a frame without data, another format, another size or too few bytes.
    bool frameToImage(const std::shared_ptr<nl::IFrameData>& frame, float gain, bool secondPair, float zoom,
                      QPixmap& out, float& overRatio, float& underRatio, bool left) const;
    // The same into a QImage (usable on any thread without a pixmap backend).
    bool frameToImage(const std::shared_ptr<nl::IFrameData>& frame, float gain, bool secondPair, float zoom,
                      QImage& out, float& overRatio, float& underRatio, bool left) const;

    // Converts one colour frame: format 5 is decoded as JPEG (getDataSize()
    // bytes), any other format is width x height x 3 bytes of RGB. With crop
    // the picture is cut to x from 32 % to 90 % of the width and y from 21 %
    // to 76 % of the height. A frame that does not decode, or holds fewer
    // bytes than its size needs, gives a null picture and false.
    bool rgbFrameToImage(const std::shared_ptr<nl::IFrameData>& frame, QPixmap& out, bool crop) const;
    bool rgbFrameToImage(const std::shared_ptr<nl::IFrameData>& frame, QImage& out, bool crop) const;

    // Process-wide frame sizes, set by the scan settings (initially 800 x 600
    // both). The preview size is the depth map's size and the size a frame
    // must have to be converted; the full size is that of each infrared
    // image and of the picture. Safe from any thread; non-positive values
    // are refused (the stored size stays).
    static void getPreviewFrameSize(int& width, int& height);
    static void getFullFrameSize(int& width, int& height);
    static void setPreviewFrameSize(int width, int height);
    static void setFullFrameSize(int width, int height);
    static FrameSizes frameSizes();

    // Chooses both sizes for a scan accuracy (0, 1, 2), the connected
    // scanner's device type code and the scan panel's third value (which
    // counts at accuracy 0 only); the scan mode counts for device type
    // 0x200000. Any other accuracy leaves the sizes as they are.
    static void setFrameSizes(int accuracy, int deviceType, int extra);
    // The process-wide scan mode (0 area, 1 cross-line, 2 single-line,
    // 3 parallel lines, 4 turntable; 1 at start) that setFrameSizes reads.
    static int scanMode();
    static void setScanMode(int mode);

    // Debug copy of the two infrared images of every converted depth frame
    // as "L_IR.bmp" and "R_IR.bmp" in folder while enabled answers true
    // (asked for each frame). One writer: a frame that finds a copy being
    // written is not copied. Set it before the conversions start; an empty
    // switch or folder turns the copy off.
    void setInfraredDump(std::function<bool()> enabled, const QString& folder);

private:
    struct InfraredDump;
    bool dumping() const;
    void dumpInfrared(const std::uint8_t* left, const std::uint8_t* right, int width, int height) const;

    std::shared_ptr<InfraredDump> m_dump;
};
