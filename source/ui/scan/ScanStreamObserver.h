#pragma once

#include <QImage>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace nl {
class IFrameData;
}

// Receiver of scanner frames. Registered observers are called by the camera
// manager's scanner receive thread with every accepted frame (or frame
// series), synchronously and one after the other; an observer that needs
// time hands the frames on. The calibration frame receiver is an observer as
// well and also gets the image-set and conversion calls.
//
// Frames travel by shared pointer; a null colour frame means that there is
// none.
class ScanStreamObserver
{
public:
    // Kind map of one image set: frame kind key -> (left, right) images.
    using ImagePairMap = std::map<int, std::pair<QImage, QImage>>;
    using FramePtr = std::shared_ptr<nl::IFrameData>;

    virtual ~ScanStreamObserver() = default;

    // One image set of the scanner stream in calibration mode: the left,
    // right and colour images and the images of the extra frames by kind.
    virtual void onImageSet(QImage left, QImage right, QImage colour, ImagePairMap kindMap)
    {
        (void)left, (void)right, (void)colour, (void)kindMap;
    }
    // One image set of a single frame kind (not called by the camera manager).
    virtual void onImageSetOfKind(QImage left, QImage right, QImage colour, int kind)
    {
        (void)left, (void)right, (void)colour, (void)kind;
    }

    // A series of depth frames with one colour frame (automatic turntable
    // scan with texture).
    virtual void onFrame(std::vector<FramePtr> depthFrames, FramePtr colourFrame) = 0;
    // One depth (or infrared) frame with its colour frame.
    virtual void onFrame(FramePtr depthFrame, FramePtr colourFrame) = 0;

    // Conversion of a frame pair into left, right and colour images
    // (24-bit), and the same keeping the infrared images 8-bit.
    virtual void convertFrames(FramePtr irFrame, FramePtr colourFrame, QImage& left, QImage& right, QImage& colour)
    {
        (void)irFrame, (void)colourFrame, (void)left, (void)right, (void)colour;
    }
    virtual void convertFramesKeepGrey(FramePtr irFrame, FramePtr colourFrame, QImage& left, QImage& right,
                                       QImage& colour)
    {
        (void)irFrame, (void)colourFrame, (void)left, (void)right, (void)colour;
    }
};
