/*
 * Picks the sharpest capture of each queued group on a worker thread and writes its images as bare
 * pixel bytes without a header. Linked groups are queued first, and the next main group takes them
 * over. The worker removes one main group at a time, and the index chosen from it also selects the
 * capture in its linked groups. Both queues are shared under queueLock. Stopping waits for the
 * worker to end, then writes what is left on the calling thread.
 */
#include "CalibCheckImageDefinition.h"

#include "CalibrationState.h"
#include "LogRecord.h"
#include "Logger.h"
#include "UtilFile.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// OpenCV type codes the sharpness measure takes.
constexpr int kSingleChannel = 0; // CV_8UC1
constexpr int kThreeChannels = 16; // CV_8UC3

// For these formats the stored byte is used as it is; an Indexed8 colour table is ignored.
bool isEightBit(const QImage& image)
{
    return image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Grayscale8;
}

// The image's pixels without row padding: one byte per pixel for an 8-bit
// image, three (R, G, B) for any other.
std::vector<std::uint8_t> packedPixels(const QImage& image, int& type)
{
    std::vector<std::uint8_t> pixels;
    // An empty result tells the caller to skip the image; type is left unchanged.
    if (image.isNull())
        return pixels;
    const bool grey = isEightBit(image);
    const QImage source = grey ? image : image.convertToFormat(QImage::Format_RGB888);
    // QImage pads each row to a multiple of four bytes, so rows are copied one by one: a grey row
    // 5 pixels wide occupies 8 bytes, of which 5 are kept.
    const std::size_t rowBytes = static_cast<std::size_t>(source.width()) * (grey ? 1 : 3);
    pixels.resize(rowBytes * static_cast<std::size_t>(source.height()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(pixels.data() + rowBytes * static_cast<std::size_t>(y), source.constScanLine(y), rowBytes);
    type = grey ? kSingleChannel : kThreeChannels;
    return pixels;
}

} // namespace

CalibCheckImageDefinition::CalibCheckImageDefinition()
    : QThread(nullptr), logger(nl::Logger::get("CalibCheckFrameSave"))
{
    moveToThread(this);
}

CalibCheckImageDefinition::~CalibCheckImageDefinition()
{
    // The worker uses the queues, the lock and the logger, so it must have ended before these
    // members are destroyed.
    stopAndFlush();
}

void CalibCheckImageDefinition::addFrames(const QString& dir, const std::vector<CalibFrameImages>& frames, int number)
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        CheckFrameSet group{dir, frames, number, QString(), {}};
        // Taking the linked groups under the same lock that queues the main group keeps a linked
        // group added later from joining this one.
        group.linked.assign(std::make_move_iterator(linkedQueue.begin()), std::make_move_iterator(linkedQueue.end()));
        linkedQueue.clear();
        mainQueue.push_back(std::move(group));
    }
    if (!isRunning())
        start(QThread::InheritPriority);
}

void CalibCheckImageDefinition::addLinkedFrames(const QString& dir, const std::vector<CalibFrameImages>& frames,
                                                int number, const QString& prefix)
{
    std::lock_guard<std::mutex> lock(queueLock);
    linkedQueue.push_back(CheckFrameSet{dir, frames, number, prefix, {}});
}

void CalibCheckImageDefinition::stopAndFlush()
{
    // The request is looked at only between groups, so a group being written is finished first. A
    // later addFrames can start the thread again, since QThread::start clears the request.
    requestInterruption();
    wait();
    // A group queued while the thread was already ending found it running
    // and did not start it again: it is written here.
    std::lock_guard<std::mutex> lock(queueLock);
    flushQueued();
}

void CalibCheckImageDefinition::run()
{
    NL_INFO << "thread begin";
    while (!isInterruptionRequested()) {
        // Keeps the loop from spinning while the queue is empty.
        msleep(2);
        CheckFrameSet group;
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            if (!mainQueue.empty()) {
                // The group is moved out so that the slow measuring and writing happen without the
                // lock and callers can go on queueing.
                group = std::move(mainQueue.front());
                mainQueue.pop_front();
                taken = true;
            }
        }
        if (!taken)
            continue;
        if (group.frames.empty()) {
            // Nothing to choose from: the linked groups wait for the next
            // main group.
            std::lock_guard<std::mutex> lock(queueLock);
            // Inserted at the front to keep the queueing order: with A and B returned while C was
            // added meanwhile, the queue becomes A, B, C.
            linkedQueue.insert(linkedQueue.begin(), std::make_move_iterator(group.linked.begin()),
                               std::make_move_iterator(group.linked.end()));
            continue;
        }
        writeGroup(group);
    }
    {
        std::lock_guard<std::mutex> lock(queueLock);
        // The lock is held during these writes, so a caller adding frames now waits until they are
        // done.
        flushQueued();
    }
    NL_INFO << "thread end";
}

// Linked groups not yet taken over by a main group stay in linkedQueue.
void CalibCheckImageDefinition::flushQueued()
{
    while (!mainQueue.empty()) {
        // An empty main group writes nothing, its linked groups neither.
        writeGroup(mainQueue.front());
        mainQueue.pop_front();
    }
}

void CalibCheckImageDefinition::writeGroup(const CheckFrameSet& group)
{
    // A failure ends only this group; the caller goes on with the next one.
    try {
        const int index = findSharpestFrame(group);
        saveFrames(group, index, QStringLiteral("data"));
        for (const CheckFrameSet& linked : group.linked)
            saveFrames(linked, index, linked.prefix);
    } catch (const std::exception& error) {
        logger->error("CheckFrame save failed in {}: {}", group.dir.toStdString(), error.what());
    }
}

int CalibCheckImageDefinition::findSharpestFrame(const CheckFrameSet& group)
{
    if (group.frames.empty())
        return -1;
    // The first capture decides for the whole group whether colour or left images are compared. A
    // capture without the chosen image gives no pixels and is passed over.
    const bool byColour = !group.frames.front().colour.isNull();
    int best = 0;
    // Starting below zero lets a sharpness of 0 win. On a tie the earlier capture stays: 3, 5, 5
    // gives index 1. If nothing can be measured, index 0 is returned.
    double bestValue = -1.0;
    for (std::size_t i = 0; i < group.frames.size(); ++i) {
        const QImage& image = byColour ? group.frames[i].colour : group.frames[i].left;
        int type = kSingleChannel;
        const std::vector<std::uint8_t> pixels = packedPixels(image, type);
        if (pixels.empty())
            continue;
        double value = 0.0;
        if (nl::checkImageDefinition(pixels.data(), image.width(), image.height(), type, value) && value > bestValue) {
            bestValue = value;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void CalibCheckImageDefinition::saveFrames(const CheckFrameSet& group, int index, const QString& prefix)
{
    logger->warn("CheckFrame save Image begin.");
    // Turns away the -1 of an empty main group and a linked group with fewer captures: index 4
    // with 3 frames writes nothing.
    if (index >= 0 && index < static_cast<int>(group.frames.size())) {
        const CalibFrameImages& capture = group.frames[static_cast<std::size_t>(index)];
        // The arguments fill %1, %2 and %3 in call order, so number 3 with prefix "data" gives
        // "dataL3.bin".
        const QString left = QStringLiteral("%1/%3L%2.bin").arg(group.dir).arg(group.number).arg(prefix);
        const QString right = QStringLiteral("%1/%3R%2.bin").arg(group.dir).arg(group.number).arg(prefix);
        const QString colour = QStringLiteral("%1/%3-%2.bin").arg(group.dir).arg(group.number).arg(prefix);
        // The left image's format chooses the writer for both sides.
        if (capture.left.format() == QImage::Format_Indexed8) {
            printImageData(capture.left, left, 1);
            printImageData(capture.right, right, 1);
        } else {
            printGrayImageData(capture.left, left);
            printGrayImageData(capture.right, right);
        }
        if (!group.frames.front().colour.isNull())
            printImageData(capture.colour, colour, 3);
    }
    logger->warn("CheckFrame save Image end.");
}

bool CalibCheckImageDefinition::printImageData(const QImage& image, const QString& path, int type)
{
    if (image.isNull()) {
        logger->warn("Image is null! {}", path.toStdString());
        return false;
    }
    // type 1: one byte per pixel (8-bit images); 3: the pixel's three bytes
    // in R, G, B order.
    const bool single = type == 1 && isEightBit(image);
    const QImage source = single ? image : image.convertToFormat(QImage::Format_RGB888);
    const std::size_t rowBytes = static_cast<std::size_t>(source.width()) * (single ? 1 : 3);
    std::string buffer;
    buffer.resize(rowBytes * static_cast<std::size_t>(source.height()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(&buffer[rowBytes * static_cast<std::size_t>(y)], source.constScanLine(y), rowBytes);
    // The whole image is assembled in memory first, so the file is written in one call.
    if (!util::writeFileAtomic(path.toStdString(), buffer)) {
        logger->warn("Failed to open file for writing! {}", path.toStdString());
        return false;
    }
    return true;
}

bool CalibCheckImageDefinition::printGrayImageData(const QImage& image, const QString& path)
{
    if (image.isNull()) {
        logger->warn("Image is null! {}", path.toStdString());
        return false;
    }
    // The first byte of each pixel: the grey value of a grey frame.
    const QImage source = isEightBit(image) ? image : image.convertToFormat(QImage::Format_RGB888);
    const int step = isEightBit(image) ? 1 : 3;
    const std::size_t width = static_cast<std::size_t>(source.width());
    std::string buffer;
    buffer.resize(width * static_cast<std::size_t>(source.height()));
    for (int y = 0; y < source.height(); ++y) {
        const uchar* row = source.constScanLine(y);
        char* target = &buffer[width * static_cast<std::size_t>(y)];
        // With step 3 the bytes at 0, 3, 6 and so on are taken, giving one byte per pixel.
        for (std::size_t x = 0; x < width; ++x)
            target[x] = static_cast<char>(row[x * static_cast<std::size_t>(step)]);
    }
    if (!util::writeFileAtomic(path.toStdString(), buffer)) {
        logger->warn("Failed to open file for writing! {}", path.toStdString());
        return false;
    }
    return true;
}
