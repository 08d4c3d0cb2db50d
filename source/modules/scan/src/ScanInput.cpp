/*
 * Turns camera frames into input for the processor. Depth and colour frames are copied into
 * buffers drawn from m_pool, while point frames are filtered into plain vectors. Each input
 * function first lets its helper reject or copy the frame and then hands the result to
 * m_processor. Until that hand-over the pool buffers belong to the input function, which gives the
 * depth buffers back if a later copy throws. The gyro flag and the depth limits are members set by
 * the initialisation and parameter calls.
 */
#include "Scan.h"

#include "IFrameData.h"
#include "LogRecord.h"
#include "ScanFrameData.h"

#include "FrameExtraInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace nl {

namespace {

// The frame's time stamp truncated to an integer (0 when it is not finite).
std::int32_t truncatedTimestamp(double timestamp)
{
    // The limit sits just below 2^63 (about 9.22e18): converting a double outside the 64-bit range
    // is undefined, so huge stamps give 0 as well.
    if (!std::isfinite(timestamp) || std::fabs(timestamp) >= 9.0e18) {
        return 0;
    }
    // Going through 64 bits keeps the low 32 bits of a stamp too large for the result:
    // 4294967301.0, which is 2^32 + 5, becomes 5.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(timestamp));
}

// The motion record the tracking library reads behind a depth frame of a
// device with a gyro: the value at bytes 52 to 55 of the frame's motion
// record at 12, the 32-bit 1 at 20, and the record's first 16 bytes at 36;
// every other byte zero.
void writeMotionTrailer(const MotionRecord& motion, std::uint8_t* out)
{
    // The furthest read below takes 4 bytes at offset 52, hence the minimum of 56.
    static_assert(sizeof(MotionRecord) >= 56, "motion record layout");
    std::uint8_t record[sizeof(MotionRecord)];
    std::memcpy(record, &motion, sizeof(record));
    std::uint8_t trailer[AS::SLAM::FrameExtraInfo::kSize] = {};
    std::memcpy(trailer + offsetof(AS::SLAM::FrameExtraInfo, motionValue), record + 52, 4);
    const std::int32_t one = 1;
    std::memcpy(trailer + offsetof(AS::SLAM::FrameExtraInfo, motionFlags), &one, sizeof(one));
    std::memcpy(trailer + offsetof(AS::SLAM::FrameExtraInfo, motionRecord), record, 16);
    // A byte copy puts no alignment demand on out, which starts right behind the image bytes. The
    // caller must have kSize bytes free there.
    std::memcpy(out, trailer, sizeof(trailer));
}

} // namespace

// Every rejection comes before a buffer is acquired, so a null result leaves nothing to release. A
// non-null buffer is the caller's to pass on or to give back to m_pool.
ScanFrameData* Scan::copyDepthFrame(IFrameData& frame)
{
    if (!FrameFormat::isDepthFormat(frame.getFormat())) {
        return nullptr;
    }
    const std::uint8_t* bytes = frame.getData();
    const std::int32_t size = frame.getDataSize();
    if (!bytes || size <= 0) {
        return nullptr;
    }
    // The flag is read once so that the reserved length and the decision to write the trailer
    // agree, even if initScan changes it in between.
    const bool gyro = m_supportGyro.load();
    // With 614400 image bytes and a gyro, the trailer starts at byte 614400 and the length is
    // 614400 + kSize.
    const std::size_t length = static_cast<std::size_t>(size) + (gyro ? AS::SLAM::FrameExtraInfo::kSize : 0);
    ScanFrameData* buffer = m_pool.acquire(length);
    std::memcpy(buffer->data, bytes, static_cast<std::size_t>(size));
    if (gyro) {
        writeMotionTrailer(frame.getMotionRecord(), buffer->data + size);
    }
    buffer->kind = ScanFrameData::KindDepth;
    buffer->width = frame.getWidth();
    buffer->height = frame.getHeight();
    buffer->length = length;
    buffer->timestamp = truncatedTimestamp(frame.getTimestamp());
    return buffer;
}

// The result holds three bytes a pixel. Null means a width or height that is not positive; a
// compressed image that fails to decode does not drop the frame.
ScanFrameData* Scan::copyColourFrame(IFrameData& frame)
{
    const std::int32_t width = frame.getWidth();
    const std::int32_t height = frame.getHeight();
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // Each factor is widened before multiplying, so large sizes do not overflow 32 bits. 1920 x
    // 1080 gives 6220800 bytes.
    const std::size_t length = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    ScanFrameData* buffer = m_pool.acquire(length);
    buffer->kind = ScanFrameData::KindColour;
    buffer->width = width;
    buffer->height = height;
    buffer->length = length;
    buffer->timestamp = truncatedTimestamp(frame.getTimestamp());

    const std::uint8_t* bytes = frame.getData();
    const std::int32_t size = frame.getDataSize();
    if (!bytes || size <= 0) {
        return buffer;
    }
    if (frame.getFormat() == FrameFormat::CompressedColour) {
        // This matrix only wraps the frame's bytes without copying them, so the frame must outlive
        // the decoding. The cast drops const because the constructor wants a plain pointer;
        // decoding just reads.
        const cv::Mat encoded(1, size, CV_8UC1, const_cast<std::uint8_t*>(bytes));
        cv::Mat decoded;
        // Caught here, a decoding error leaves decoded empty and takes the same way out as an
        // image OpenCV does not recognise.
        try {
            decoded = cv::imdecode(encoded, cv::IMREAD_COLOR);
        } catch (const cv::Exception& error) {
            NL_WARN << "colour frame decode failed: " << error.what();
        }
        if (decoded.empty()) {
            // Nothing decoded: the buffer keeps its bytes.
            return buffer;
        }
        cv::Mat rgb;
        cv::cvtColor(decoded, rgb, cv::COLOR_BGR2RGB);
        // The single memcpy below needs rows without padding between them; a clone is stored in
        // one piece.
        if (!rgb.isContinuous()) {
            rgb = rgb.clone();
        }
        // An image of another size than the frame announces never reads or
        // writes past either buffer.
        const std::size_t decodedBytes = rgb.total() * rgb.elemSize();
        std::memcpy(buffer->data, rgb.data, std::min(decodedBytes, length));
        return buffer;
    }
    // Uncompressed bytes are taken over unconverted, cut at the buffer's capacity so that a larger
    // frame cannot write past its end.
    const std::size_t copy = std::min<std::size_t>(static_cast<std::size_t>(size), buffer->capacity);
    std::memcpy(buffer->data, bytes, copy);
    return buffer;
}

// Both outputs are cleared first, so false leaves them empty. True only says that the format fits:
// the outputs may still be empty when nothing lies within the depth limits. Points are stored as
// consecutive x, y, z values, three floats each.
bool Scan::filterPointFrame(IFrameData& frame, std::vector<float>& points,
                            std::vector<AS::MarkerPoint>& markers) const
{
    points.clear();
    markers.clear();
    if (!FrameFormat::isPointFormat(frame.getFormat())) {
        return false;
    }
    const double low = m_depthMin.load();
    const double high = m_depthMax.load();
    const std::vector<PointRecord>& framePoints = frame.getPoints();
    points.reserve(framePoints.size() * 3);
    for (const PointRecord& p : framePoints) {
        // Both limits are inclusive. A NaN depth fails the comparison and is dropped.
        if (p.z >= low && p.z <= high) {
            points.push_back(static_cast<float>(p.x));
            points.push_back(static_cast<float>(p.y));
            points.push_back(static_cast<float>(p.z));
        }
    }
    const std::vector<MarkerRecord>& frameMarkers = frame.getMarkers();
    for (const MarkerRecord& m : frameMarkers) {
        if (m.z >= low && m.z <= high) {
            AS::MarkerPoint marker;
            marker.x = static_cast<float>(m.x);
            marker.y = static_cast<float>(m.y);
            marker.z = static_cast<float>(m.z);
            marker.nx = static_cast<float>(m.nx);
            marker.ny = static_cast<float>(m.ny);
            marker.nz = static_cast<float>(m.nz);
            marker.attribute0 = static_cast<float>(m.diameter);
            marker.attribute1 = 3.0f;
            markers.push_back(marker);
        }
    }
    return true;
}

// Null and unusable depth frames are dropped one by one and the rest still form a group: good,
// null, good yields two buffers, so a buffer's index need not match its frame's.
void Scan::inputFrames(std::vector<std::shared_ptr<IFrameData>> depthFrames, std::shared_ptr<IFrameData> colourFrame)
{
    if (depthFrames.empty()) {
        return;
    }
    std::vector<ScanFrameData*> buffers;
    // With the room reserved up front, push_back cannot fail on an allocation and lose a buffer
    // that was just acquired.
    buffers.reserve(depthFrames.size());
    ScanFrameData* colour = nullptr;
    try {
        for (const std::shared_ptr<IFrameData>& frame : depthFrames) {
            ScanFrameData* buffer = frame ? copyDepthFrame(*frame) : nullptr;
            if (buffer) {
                buffers.push_back(buffer);
            } else {
                NL_DEBUG << "depth frame dropped, format " << (frame ? frame->getFormat() : -1);
            }
        }
        if (buffers.empty()) {
            return;
        }
        if (colourFrame) {
            colour = copyColourFrame(*colourFrame);
        }
    } catch (...) {
        // colour is still null whenever this handler runs, since its assignment is the last step
        // of the try block. Only the depth buffers have to go back.
        for (ScanFrameData* buffer : buffers) {
            m_pool.release(buffer);
        }
        throw;
    }
    // From here on the processor has the buffers; nothing in this function may release or touch
    // them again.
    m_processor.addFrameGroup(std::move(buffers), colour);
}

void Scan::inputFrame(std::shared_ptr<IFrameData> depthFrame, std::shared_ptr<IFrameData> colourFrame)
{
    if (!depthFrame) {
        return;
    }
    ScanFrameData* depth = copyDepthFrame(*depthFrame);
    if (!depth) {
        NL_DEBUG << "depth frame dropped, format " << depthFrame->getFormat();
        return;
    }
    ScanFrameData* colour = nullptr;
    if (colourFrame) {
        // At this point only this function knows the depth buffer, so an exception from the colour
        // copy must return it to the pool first.
        try {
            colour = copyColourFrame(*colourFrame);
        } catch (...) {
            m_pool.release(depth);
            throw;
        }
    }
    m_processor.addDepthFrame(depth, colour);
}

// No pool buffer is involved. A point frame whose points all lie outside the depth limits is still
// passed on, with empty vectors.
void Scan::inputPointFrame(std::shared_ptr<IFrameData> frame)
{
    if (!frame) {
        return;
    }
    std::vector<float> points;
    std::vector<AS::MarkerPoint> markers;
    if (!filterPointFrame(*frame, points, markers)) {
        return;
    }
    m_processor.addPointFrame(std::move(points), std::move(markers));
}

} // namespace nl
