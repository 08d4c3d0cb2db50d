/*
 * Draws a scale bar with keyed zones and a handle that glides to the latest reading. A reading
 * passes through takeReading into m_targetValue, and the animation then moves m_shownValue towards
 * it; painting uses only the shown value, for the handle as well as for zone colours and icons.
 * Zones stay in scale units and become pixels on demand, so a change of scale, size or direction
 * needs no conversion of stored data. Signals tell listeners about scale and zone changes, after
 * the state has been updated.
 */
#include "CalibSlider.h"

#include "Logger.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kSliderAnimationMs = 200;

QPixmap sliderDoneIcon(bool inside)
{
    return QPixmap(inside ? QStringLiteral(":/res/calib/highok.png")
                          : QStringLiteral(":/res/calib/inhighok.png"));
}

} // namespace

CalibSlider::CalibSlider(QWidget* parent)
    : QWidget(parent)
    , m_logger(nl::Logger::get("CalibSlider"))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kSliderAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step moves the shown value and repaints; the target value already holds the
    // end of the run.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownValue = value.toFloat();
        update();
    }, Qt::DirectConnection);
}

CalibSlider::~CalibSlider() = default;

calibbars::BarGeometry CalibSlider::geometryNow() const
{
    return {size(), m_horizontal, m_reversed};
}

// Unusable bounds are logged and leave the former scale in force. The signal carries no bounds, so
// a receiver that places something by the scale has to ask for the positions again.
void CalibSlider::setScale(int min, int max)
{
    if (!calibbars::isUsableScale(min, max)) {
        m_logger->warn("[calibration CalibSlider::setScale] scale refused, min={} max={}", min, max);
        return;
    }
    if (min == m_scaleMin && max == m_scaleMax) {
        return;
    }
    m_scaleMin = min;
    m_scaleMax = max;
    update();
    emit sigValidUpdate();
}

void CalibSlider::setValue(float value)
{
    // The counter belongs to the bar and is passed by reference, so a run of out-of-scale readings
    // is counted across calls, including those that return early below.
    const calibbars::ReadingOutcome outcome =
        calibbars::takeReading(value, m_targetValue, m_scaleMin, m_scaleMax, m_outOfScaleCount);
    if (!outcome.changed) {
        return;
    }
    m_targetValue = outcome.value;
    // The new run starts from the place reached so far, which avoids a jump: if the handle is at
    // 40 on its way from 30 to 50 and 20 arrives, it glides from 40 to 20.
    m_animation->stop();
    if (m_handleVisible) {
        m_animation->setStartValue(m_shownValue);
        m_animation->setEndValue(m_targetValue);
        // The one animation object is reused for every reading, so it must not be deleted when a
        // run ends.
        m_animation->start(QAbstractAnimation::KeepWhenStopped);
    } else {
        // Without a handle there is nothing to glide, but the shown value is still kept current
        // because the done icon of a zone depends on it.
        m_shownValue = m_targetValue;
        update();
    }
}

void CalibSlider::setHandleVisible(bool visible)
{
    if (visible == m_handleVisible) {
        return;
    }
    // Switching either way snaps to the target, so a handle that appears stands at the latest
    // accepted reading instead of finishing an old run.
    m_shownValue = m_targetValue;
    m_handleVisible = visible;
    m_animation->stop();
    update();
}

void CalibSlider::addValidPos(int key, int start, int end, bool visible, bool done, bool target)
{
    ValidPos pos;
    pos.start = start;
    pos.end = end;
    pos.visible = visible;
    pos.done = done;
    pos.target = target;
    addValidPos(key, pos);
}

void CalibSlider::addValidPos(int key, const ValidPos& pos)
{
    // Zones without length, start == end included, are refused silently and any zone already
    // stored under the key remains.
    if (pos.start >= pos.end) {
        return;
    }
    // An existing key is overwritten without an erase signal, so listeners can get sigValidPosAdd
    // repeatedly for one key and should treat it as add or replace. For a zone from 10 to 25 the
    // announced centre is 17.
    m_validPositions[key] = pos;
    update();
    emit sigValidPosAdd(key, calibbars::zoneCentreValue(pos.start, pos.end));
}

void CalibSlider::eraseValidPos(int key)
{
    if (m_validPositions.erase(key) == 0) {
        return;
    }
    update();
    emit sigValidPosErase(key);
}

void CalibSlider::clearValidPos()
{
    if (m_validPositions.empty()) {
        return;
    }
    m_validPositions.clear();
    update();
    emit sigValidPosClear();
}

// An unknown key gives a default zone with start and end both 0; addValidPos never stores such a
// zone, so start == end tells that the key is absent.
CalibSlider::ValidPos CalibSlider::validPos(int key) const
{
    const auto it = m_validPositions.find(key);
    return it == m_validPositions.end() ? ValidPos() : it->second;
}

// Shared by the three flag setters, which pick the field through a pointer to member. An unknown
// key or an unchanged flag causes no repaint, and no signal is sent in any case.
void CalibSlider::setFlag(int key, bool ValidPos::*flag, bool value)
{
    const auto it = m_validPositions.find(key);
    if (it == m_validPositions.end() || it->second.*flag == value) {
        return;
    }
    it->second.*flag = value;
    update();
}

void CalibSlider::setValidPosVisible(int key, bool visible)
{
    setFlag(key, &ValidPos::visible, visible);
}

void CalibSlider::setValidPosDone(int key, bool done)
{
    setFlag(key, &ValidPos::done, done);
}

void CalibSlider::setValidPosTarget(int key, bool target)
{
    setFlag(key, &ValidPos::target, target);
}

void CalibSlider::setAllValidPosVisible(bool visible)
{
    for (auto& entry : m_validPositions) {
        entry.second.visible = visible;
    }
    update();
}

bool CalibSlider::isValidPosVisible(int key) const
{
    const auto it = m_validPositions.find(key);
    return it != m_validPositions.end() && it->second.visible;
}

bool CalibSlider::isValidPosDone(int key) const
{
    const auto it = m_validPositions.find(key);
    return it != m_validPositions.end() && it->second.done;
}

int CalibSlider::valueToPos(int value) const
{
    return calibbars::valueToPos(value, m_scaleMin, m_scaleMax, geometryNow());
}

int CalibSlider::validPosCenter(int key) const
{
    const auto it = m_validPositions.find(key);
    if (it == m_validPositions.end()) {
        // The same -1 stands for an unknown key and for a scale without length, so a caller needs
        // only one test for a negative position.
        return -1;
    }
    return calibbars::zoneCentrePos(it->second.start, it->second.end, m_scaleMin, m_scaleMax,
                                    geometryNow());
}

double CalibSlider::crossSize() const
{
    return m_horizontal ? height() : width();
}

void CalibSlider::setHorizontal(bool horizontal)
{
    if (horizontal != m_horizontal) {
        m_horizontal = horizontal;
        update();
    }
}

void CalibSlider::setReversed(bool reversed)
{
    if (reversed != m_reversed) {
        m_reversed = reversed;
        update();
    }
}

void CalibSlider::setTicksVisible(bool visible)
{
    if (visible != m_ticksVisible) {
        m_ticksVisible = visible;
        update();
    }
}

void CalibSlider::setGrooveThickness(int thickness)
{
    if (thickness != m_grooveThickness) {
        m_grooveThickness = thickness;
        update();
    }
}

void CalibSlider::setTickLength(int minor, int major)
{
    if (minor != m_minorTickLength || major != m_majorTickLength) {
        m_minorTickLength = minor;
        m_majorTickLength = major;
        update();
    }
}

// The member is taken by reference, so all colour setters share one rule: store and repaint only
// on a real change.
void CalibSlider::storeColor(QColor& member, const QColor& color)
{
    if (member != color) {
        member = color;
        update();
    }
}

void CalibSlider::setGrooveColor(const QColor& color)
{
    storeColor(m_grooveColor, color);
}

void CalibSlider::setZoneColor(const QColor& color)
{
    storeColor(m_zoneColor, color);
}

void CalibSlider::setZoneBorderColor(const QColor& color)
{
    storeColor(m_zoneBorderColor, color);
}

void CalibSlider::setDoneZoneColor(const QColor& color)
{
    storeColor(m_doneZoneColor, color);
}

void CalibSlider::setDoneZoneBorderColor(const QColor& color)
{
    storeColor(m_doneZoneBorderColor, color);
}

void CalibSlider::setTargetZoneColor(const QColor& color)
{
    storeColor(m_targetZoneColor, color);
}

void CalibSlider::setTargetZoneBorderColor(const QColor& color)
{
    storeColor(m_targetZoneBorderColor, color);
}

void CalibSlider::setHandleColor(const QColor& color)
{
    storeColor(m_handleColor, color);
}

void CalibSlider::setHandleBorderColor(const QColor& color)
{
    storeColor(m_handleBorderColor, color);
}

void CalibSlider::setHandleInZoneColor(const QColor& color)
{
    storeColor(m_handleInZoneColor, color);
}

void CalibSlider::setHandleInZoneBorderColor(const QColor& color)
{
    storeColor(m_handleInZoneBorderColor, color);
}

// Paints from back to front: groove, ticks, zones, then the handle, so later parts cover earlier
// ones. The order also matters for a reversed bar, because zoneRect gives rectangles that are
// already mirrored and the painter may be turned only after they are drawn.
void CalibSlider::paintEvent(QPaintEvent* /*event*/)
{
    const calibbars::BarGeometry bar = geometryNow();
    if (bar.size.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int t = calibbars::barThickness(m_grooveThickness, bar);
    const QRect groove = calibbars::grooveRect(m_grooveThickness, bar);

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_grooveColor);
    // Half the thickness as radius gives fully rounded ends.
    painter.drawRoundedRect(groove, t / 2, t / 2);

    if (m_ticksVisible) {
        const QColor majorColor(0xE6, 0xE6, 0xE6);
        const QColor minorColor(0x5B, 0x5B, 0x5B);
        for (const calibbars::Tick& tick : calibbars::scaleTicks(m_scaleMin, m_scaleMax)) {
            const int pos = valueToPos(tick.value);
            if (pos < 0) {
                continue;
            }
            const int n = tick.major ? m_majorTickLength : m_minorTickLength;
            painter.setPen(QPen(tick.major ? majorColor : minorColor, 1, Qt::SolidLine));
            if (m_horizontal) {
                // Ticks end on the groove's last pixel row, or its last column on a vertical bar.
                // Both line ends are drawn: with top 0, t = 24 and n = 8 the line runs from 16 to
                // 23, which is 8 pixels.
                painter.drawLine(pos, groove.top() + t - n, pos, groove.top() + t - 1);
            } else {
                painter.drawLine(groove.left() + t - n, pos, groove.left() + t - 1, pos);
            }
        }
    }

    // The radii shrink with the insets used below, so the corners stay concentric: t = 24 gives 10
    // for the fill and 11 for the border. The clamp keeps thin bars from getting a negative
    // radius, such as -1 for t = 2.
    const int fillRadius = std::max(0, t / 2 - 2);
    const int borderRadius = std::max(0, t / 2 - 1);
    for (const auto& entry : m_validPositions) {
        const ValidPos& zone = entry.second;
        if (!zone.visible) {
            continue;
        }
        const QRect rect =
            calibbars::zoneRect(zone.start, zone.end, m_scaleMin, m_scaleMax, m_grooveThickness, bar);
        QColor fill = m_zoneColor;
        QColor border = m_zoneBorderColor;
        switch (calibbars::zoneLook(zone, m_shownValue, m_handleVisible)) {
        case calibbars::ZoneLook::Target:
            fill = m_targetZoneColor;
            border = m_targetZoneBorderColor;
            break;
        case calibbars::ZoneLook::Done:
            fill = m_doneZoneColor;
            border = m_doneZoneBorderColor;
            break;
        case calibbars::ZoneLook::Plain:
            break;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The 2-pixel border is centred 1 pixel inside the rectangle and so covers its outer 2
        // pixels; the fill starts right where the border ends.
        painter.drawRoundedRect(rect.adjusted(2, 2, -2, -2), fillRadius, fillRadius);
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), borderRadius, borderRadius);
        if (zone.done) {
            const QPixmap icon = sliderDoneIcon(calibbars::doneIconInside(zone, m_shownValue));
            if (!icon.isNull()) {
                // The icon is centred in logical pixels: 48 device pixels at a ratio of 2 count as
                // 24, which gives an offset of 12.
                const QSize iconSize = icon.size() / icon.devicePixelRatio();
                const QPoint corner = rect.center() - QPoint(iconSize.width() / 2, iconSize.height() / 2);
                painter.drawPixmap(corner, icon);
            }
        }
    }

    if (!calibbars::handleDrawn(m_handleVisible, m_validPositions)) {
        return;
    }
    const bool inside = calibbars::handleInTarget(m_validPositions, m_shownValue);
    const QRectF handle =
        calibbars::handleRect(m_shownValue, m_scaleMin, m_scaleMax, m_grooveThickness, bar);
    // handleRect ignores the reversal, so the painter is turned about the widget's centre: on a
    // bar 300 wide, a handle centred at 100 appears at 200. Everything drawn after this point is
    // turned too, which is why the handle comes last.
    if (m_reversed) {
        const QPointF centre(width() / 2, height() / 2);
        painter.translate(centre);
        painter.rotate(180);
        painter.translate(-centre);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(inside ? m_handleInZoneColor : m_handleColor);
    painter.drawRoundedRect(handle.adjusted(2, 2, -2, -2), 6, 6);
    QPen pen(inside ? m_handleInZoneBorderColor : m_handleBorderColor, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(handle.adjusted(1, 1, -1, -1), 7, 7);
}
