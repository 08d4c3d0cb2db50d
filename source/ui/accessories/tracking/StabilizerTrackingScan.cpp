/*
 * Passes each depth notice through the tracking step and sends the resulting speed on as a motion
 * command. Connection notices and the tracking switch set two flags, and a frame is handled only
 * when both are on. The image is fetched separately from the notice that announces its size, so
 * the two are checked against each other before a command goes out.
 */
#include "StabilizerTrackingScan.h"

#include "LogRecord.h"
#include "StabilizerTracking.h"

#include <QDebug>

#include <cstdint>
#include <type_traits>
#include <utility>

// The frame below reads the image's short values through an int16_t pointer, which needs both
// types to have the same size and sign.
static_assert(sizeof(short) == sizeof(std::int16_t) && std::is_signed<short>::value,
              "depth samples are signed 16-bit values");

namespace {

constexpr int kStabilizerType = 1;

} // namespace

StabilizerTrackingScan::StabilizerTrackingScan(DepthSource depthImage, MoveCommand moveCommand, QObject* parent)
    : QObject(parent)
    , m_depthImage(std::move(depthImage))
    , m_moveCommand(std::move(moveCommand))
{
}

StabilizerTrackingScan::~StabilizerTrackingScan()
{
    qDebug() << "~StabilizerTrackingScan end";
}

void StabilizerTrackingScan::slotPartDevConnect(const QString&, const QString&, int type, bool)
{
    if (type == kStabilizerType) {
        m_stabilizerConnected = true;
    }
}

void StabilizerTrackingScan::slotPartDevDisconnect(const QString&, const QString&, int type)
{
    if (type == kStabilizerType) {
        m_stabilizerConnected = false;
    }
}

void StabilizerTrackingScan::move(int speed)
{
    if (m_moveCommand) {
        m_moveCommand(speed);
    }
}

void StabilizerTrackingScan::slotDepthImageChange(int width, int height, int rotation, float nearLimit,
                                                  float farLimit, float scale)
{
    // Tested before the image is fetched, so idle frames cost no copy.
    if (!m_trackingEnabled || !m_stabilizerConnected || !m_depthImage) {
        return;
    }
    // This local holds the samples that frame points into, so it must outlive the tracking step.
    const QVector<short> image = m_depthImage();
    if (image.isEmpty()) {
        return;
    }
    StabilizerDepthFrame frame;
    frame.samples = reinterpret_cast<const std::int16_t*>(image.constData());
    frame.sampleCount = static_cast<std::size_t>(image.size());
    frame.width = width;
    frame.height = height;
    frame.rotation = rotation;
    frame.nearLimit = nearLimit;
    frame.farLimit = farLimit;
    frame.scale = scale;
    const StabilizerTrackingResult result = stabilizerTrackingStep(frame);
    if (!result.usable) {
        // The image and its announced size disagree (the stream changed its
        // format between the notice and the copy): no command for this one.
        if (!m_reportedBadImage) {
            // Never reset, so a mismatch is logged once per object instead of at frame rate.
            m_reportedBadImage = true;
            NL_WARN << "stabilizer tracking: depth image of " << image.size() << " values does not fit " << width
                    << " x " << height;
        }
        return;
    }
    move(result.speed);
}
