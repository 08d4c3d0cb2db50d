/*
 * Turns each incoming camera picture to the scanner's angle, fits it into the widget and keeps a
 * metering square on it. Three coordinate systems meet here: widget positions from the mouse,
 * picture positions in m_roiRect, and camera pixels in m_roiCentre and the emitted rectangle.
 * slotDisplayFrame sets the picture, offset and scale first; placeRoi then clamps a square to them
 * and reportRoi converts it for the camera. Resizing and clearing only set flags, which the next
 * picture acts on, so the square is not moved before a new scale is known.
 */
#include "CameraDataShow.h"

#include <QColor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCameraViewResourcesOnce()
{
    Q_INIT_RESOURCE(cameraview);
}

namespace {

// The flag limits registration to one run per process, however many widgets are created.
void initCameraViewResources()
{
    static std::once_flag once;
    std::call_once(once, initCameraViewResourcesOnce);
}

const QColor kMarkColour("#1097FF");
const QColor kClearedColour("#474747");
// Quiet time after the last resize event before the square is placed again.
constexpr int kResizeSettleMs = 50;
constexpr int kHintDelayMs = 500;
constexpr int kHintShowMs = 2000;

} // namespace

CameraDataShow::CameraDataShow(QWidget* parent)
    : QLabel(parent)
{
    // Has to come before the cursor is made, whose image is loaded from these resources.
    initCameraViewResources();
    m_handCursor = QCursor(QPixmap(QStringLiteral(":/res/icon/tip/mouseHand.png")), 10, 1);
    m_resizeTimer.setSingleShot(true);
    // Only a flag is set, since the new scale is known once the next picture has been fitted.
    connect(&m_resizeTimer, &QTimer::timeout, this, [this] { m_reapplyRoi = true; });
}

CameraDataShow::~CameraDataShow()
{
    qDebug() << "~CameraDataShow end";
}

void CameraDataShow::setScannerPropertiesSource(PropertiesSource source)
{
    m_propertiesSource = std::move(source);
}

void CameraDataShow::setZoomRatioSource(ZoomSource source)
{
    m_zoomSource = std::move(source);
}

void CameraDataShow::setDisplayEnabled(bool on)
{
    m_displayEnabled = on;
}

void CameraDataShow::setSourceConnected(bool on)
{
    m_sourceConnected = on;
    if (!on)
        clearDisplay(false);
}

int CameraDataShow::readRotation() const
{
    if (!m_propertiesSource)
        return 0;
    const std::map<int, std::string> properties = m_propertiesSource();
    const auto it = properties.find(2);
    if (it == properties.end())
        return 0;
    bool ok = false;
    int rotation = QString::fromStdString(it->second).trimmed().toInt(&ok);
    if (!ok)
        return 0;
    // The remainder keeps the sign of the text's value, so -90 becomes 270 and 450 becomes 90, and
    // the result lies in 0 to 359.
    rotation %= 360;
    return rotation < 0 ? rotation + 360 : rotation;
}

float CameraDataShow::zoomRatio() const
{
    const float zoom = m_zoomSource ? m_zoomSource() : 1.0f;
    // A zero, negative or non-finite zoom would make the reported full image size useless, so it
    // counts as 1.
    return std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
}

// Needs a non-null picture, as it divides by its size. A source 1280 wide shown 640 wide gives 2.
float CameraDataShow::sourceScale() const
{
    // The picture fills the widget along one axis exactly; measure along it.
    if (m_fittedToHeight)
        return float(m_sourceSize.height()) / float(m_pixmap.height());
    return float(m_sourceSize.width()) / float(m_pixmap.width());
}

int CameraDataShow::halfSide() const
{
    // The square's side is a third of the picture's shorter edge: a 640x480 picture gives 80, so a
    // square of 160.
    return std::min(m_pixmap.width(), m_pixmap.height()) / 6;
}

bool CameraDataShow::onPicture(const QPoint& pos) const
{
    return !m_pixmap.isNull() && pos.x() >= m_imageOffset.x() && pos.x() < m_imageOffset.x() + m_pixmap.width()
        && pos.y() >= m_imageOffset.y() && pos.y() < m_imageOffset.y() + m_pixmap.height();
}

void CameraDataShow::slotDisplayFrame(QPixmap pixmap)
{
    // A failed conversion arrives as a null picture: keep the last one.
    if (!m_displayEnabled || !m_sourceConnected || pixmap.isNull() || width() <= 0 || height() <= 0)
        return;
    m_rotation = readRotation();
    // Quarter turns are made on the picture already scaled to the widget:
    // the same pixels, without turning the whole camera image on the GUI
    // thread for every frame. Other angles turn the camera image first.
    const bool quarterTurn = m_rotation % 90 == 0;
    const QPixmap rotated =
        quarterTurn ? pixmap : pixmap.transformed(QTransform().rotate(m_rotation), Qt::SmoothTransformation);
    const QSize rotatedSize = m_rotation == 90 || m_rotation == 270 ? pixmap.size().transposed() : rotated.size();
    // A new camera size or a quarter turn of a non-square image makes the old centre meaningless,
    // so the square starts again in the middle.
    if (rotatedSize != m_sourceSize) {
        m_sourceSize = rotatedSize;
        m_resetRoi = true;
    }
    // As QPixmap::scaledToWidth and scaledToHeight of the turned picture.
    const auto fitted = [&](qreal factor) {
        const QPixmap small = rotated.transformed(QTransform::fromScale(factor, factor), Qt::SmoothTransformation);
        return quarterTurn && m_rotation != 0
            ? small.transformed(QTransform().rotate(m_rotation), Qt::SmoothTransformation)
            : small;
    };

    // Width is tried first, height only if the result is too tall. A 1280x960 image turned by 90
    // counts as 960x1280; in a 480x480 widget, factor 0.5 gives 480x640, so factor 0.375 is used,
    // giving 360x480 at offset (60, 0).
    QPixmap scaled = fitted(qreal(width()) / rotatedSize.width());
    if (scaled.height() > height()) {
        scaled = fitted(qreal(height()) / rotatedSize.height());
        m_imageOffset = QPoint((width() - scaled.width()) / 2, 0);
        m_fittedToHeight = true;
    } else {
        m_imageOffset = QPoint(0, (height() - scaled.height()) / 2);
        m_fittedToHeight = false;
    }
    if (scaled.isNull())
        return;
    m_pixmap = scaled;
    update();

    // A reset wins over a reapply, because a remembered centre may belong to another image size.
    if (m_resetRoi) {
        m_resetRoi = false;
        placeRoi(width() / 2, height() / 2, halfSide());
        reportRoi(true);
    } else if (m_reapplyRoi) {
        m_reapplyRoi = false;
        const float s = sourceScale();
        // From camera pixels back to the widget: at scale 2 a centre of (600, 400) lands at (300,
        // 200) plus the offset.
        placeRoi(int(float(m_roiCentre.x()) / s + float(m_imageOffset.x())),
                 int(float(m_roiCentre.y()) / s + float(m_imageOffset.y())), halfSide());
        // The remembered centre is left alone, so rounding and edge clamping do not add up over
        // repeated resizes.
        reportRoi(false);
    }
}

void CameraDataShow::placeRoi(int x, int y, int half)
{
    // x and y are widget positions. The square is moved, not cut, at the picture's edges: with
    // offset 0 and half 80, x = 10 gives a left edge of -70, which is moved to 0.
    QRect square(x - half, y - half, 2 * half, 2 * half);
    const int maxLeft = m_pixmap.width() + m_imageOffset.x() - square.width();
    if (square.left() < m_imageOffset.x())
        square.moveLeft(m_imageOffset.x());
    else if (square.left() > maxLeft)
        square.moveLeft(maxLeft);
    const int maxTop = m_pixmap.height() + m_imageOffset.y() - square.height();
    if (square.top() < m_imageOffset.y())
        square.moveTop(m_imageOffset.y());
    else if (square.top() > maxTop)
        square.moveTop(maxTop);
    // Stored relative to the picture, so painting has to add the offset again.
    m_roiRect = square.translated(-m_imageOffset);
    update();
}

void CameraDataShow::reportRoi(bool rememberCentre)
{
    // Without a picture or square nothing is emitted; this also protects the division in
    // sourceScale.
    if (m_pixmap.isNull() || m_sourceSize.isEmpty() || m_roiRect.isNull())
        return;
    const float d = sourceScale();
    QRect r(int(float(m_roiRect.x()) * d), int(float(m_roiRect.y()) * d), int(float(m_roiRect.width()) * d),
            int(float(m_roiRect.height()) * d));
    if (rememberCentre)
        m_roiCentre = r.center();

    // Back to the camera's own orientation.
    const int sourceWidth = m_sourceSize.width();
    const int sourceHeight = m_sourceSize.height();
    const QRect full(0, 0, sourceWidth, sourceHeight);
    const bool quarterTurn = m_rotation == 90 || m_rotation == 270;
    switch (m_rotation) {
    case 90:
        // The far edge in the turned picture becomes the near one in the camera image. With a
        // 960x1280 picture and a 320 square at (100, 200), right is 419 and the result is (200,
        // 959 - 419 = 540). Width and height need no swap because the area is square.
        r = QRect(std::abs(r.top() - full.top()), std::abs(r.right() - full.right()), r.width(), r.height());
        break;
    case 180:
        r = QRect(std::abs(r.right() - full.right()), std::abs(r.bottom() - full.bottom()), r.width(), r.height());
        break;
    case 270:
        r = QRect(full.bottom() - r.bottom(), r.left(), r.height(), r.width());
        break;
    default:
        break;
    }

    // The picture is the centre of the full image cut by the digital zoom.
    const float zoom = zoomRatio();
    const int fullWidth = int(float(sourceWidth) * zoom);
    const int fullHeight = int(float(sourceHeight) * zoom);
    const int shiftX = (fullWidth - sourceWidth) / 2;
    const int shiftY = (fullHeight - sourceHeight) / 2;
    // The shifts were computed for the picture as shown, while r is already in camera orientation,
    // so a quarter turn swaps them. At zoom 2 a 960x1280 picture gives shifts of 480 and 640, and
    // x moves by 640.
    r.translate(quarterTurn ? shiftY : shiftX, quarterTurn ? shiftX : shiftY);
    emit sigSetROIRect(r, fullWidth, fullHeight, m_rotation);
}

void CameraDataShow::setMeteringEnabled(bool on)
{
    m_meteringEnabled = on;
    // Tracking delivers move events without a pressed button, which the hover hint depends on.
    setMouseTracking(on);
    if (on && isVisible())
        reportRoi(false);
}

void CameraDataShow::clearDisplay(bool keep)
{
    if (keep)
        return;
    // The next picture will centre a new square; until then the null rectangle keeps reportRoi
    // silent.
    m_resetRoi = true;
    m_roiRect = QRect();
    setMouseTracking(false);
    if (!m_pixmap.isNull())
        m_pixmap.fill(kClearedColour);
    update();
}

void CameraDataShow::setShowCross(bool on)
{
    m_showCross = on;
}

void CameraDataShow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (!m_pixmap.isNull())
        painter.drawPixmap(m_imageOffset, m_pixmap);
    if (m_meteringEnabled) {
        if (!m_roiRect.isNull()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(kMarkColour, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(m_roiRect.translated(m_imageOffset), 4, 4);
        }
    } else if (m_showCross) {
        painter.setPen(QPen(kMarkColour, 2));
        // The arms are half the picture's shorter edge long and centred on the widget, which is
        // also the picture's centre. A 640x480 picture filling the widget gives a = 240, drawn
        // from x = 200 to 440.
        const int a = std::min(m_pixmap.width(), m_pixmap.height()) / 2;
        const int w = width();
        const int h = height();
        painter.drawLine((w - a) / 2, (h - 2) / 2, a + (w - a) / 2, (h - 2) / 2);
        painter.drawLine((w - 2) / 2, (h - a) / 2, (w - 2) / 2, a + (h - a) / 2);
    }
}

void CameraDataShow::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Each resize restarts the timer, so a drag leads to one new placement. A pending reset needs
    // none, as it centres the square anyway.
    if (m_meteringEnabled && !m_resetRoi) {
        qInfo() << "timer start";
        m_resizeTimer.start(kResizeSettleMs);
    }
    update();
}

void CameraDataShow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_meteringEnabled && onPicture(event->pos())) {
        if (m_tipShown)
            return;
        setCursor(m_handCursor);
        // Set when the hint is scheduled, not when it appears: further moves then schedule no
        // second one, and leaving the picture clears it so that showHint gives up.
        m_tipShown = true;
        QTimer::singleShot(kHintDelayMs, this, [this] { showHint(); });
        return;
    }
    setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
    m_tipShown = false;
}

void CameraDataShow::showHint()
{
    if (!m_tipShown)
        return;
    const QPoint pos = QCursor::pos();
    const QList<QWidget*> children = findChildren<QWidget*>(QStringLiteral("ScaleButton"));
    for (const QWidget* child : children) {
        // Compared in screen coordinates, since the buttons may sit in nested children; over a
        // visible one the metering hint would be misleading.
        if (child->isVisible() && QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(pos))
            return;
    }
    QToolTip::showText(pos + QPoint(10, 10), tr("点击画面进行局部测光"), this, QRect(), kHintShowMs);
}

void CameraDataShow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_meteringEnabled || m_pixmap.isNull())
        return;
    // A click beside the picture is accepted too, and placeRoi pulls the square to the nearest
    // edge.
    placeRoi(event->pos().x(), event->pos().y(), halfSide());
    reportRoi(true);
}
