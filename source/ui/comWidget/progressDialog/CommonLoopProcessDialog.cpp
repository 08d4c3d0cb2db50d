/*
 * Animates a segment on a bar without any progress value. The constructor starts the inherited
 * poll timer, each tick asks for a repaint, and paintEvent moves the segment by the time elapsed
 * since the last paint. Speed therefore depends on the clock and not on the number of ticks, and a
 * late tick gives a longer step.
 */
#include "CommonLoopProcessDialog.h"

#include "LogRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

namespace {

// A steady clock never runs backwards, so a change of the system time does not make the segment
// jump.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pen has the brush's colour and is 3 px wide, so a bar is drawn about 1.5 px larger on each
// side than its rectangle.
void setBarPen(QPainter& painter, const QColor& color)
{
    painter.setBrush(color);
    painter.setPen(QPen(QBrush(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}

} // namespace

CommonLoopProcessDialog::CommonLoopProcessDialog(const QString& title, const QString& text, QWidget* parent)
    : NlProcessDialog(parent)
    , m_text(text)
{
    setTitle(title);
    setTitleButtons(titleButtons() & ~Qt::WindowFlags(Qt::WindowCloseButtonHint));
    setFixedSize(372, 120);
    setResizable(false);

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(10, 10, 10, 10);
    m_contentLayout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(30, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("comProcessBarTip"));
    label->setFixedWidth(270);
    label->setText(m_text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label);
    row->addStretch();
    m_contentLayout->addLayout(row);
    m_contentLayout->addStretch();
    setContentLayout(m_contentLayout);

    // Starts the timer at once, without a progress function; ticks arrive only when the event loop
    // runs, after construction has finished.
    setPollInterval(20);
}

CommonLoopProcessDialog::~CommonLoopProcessDialog()
{
    NL_DEBUG << "~CommonLoopProcessDialog end";
}

void CommonLoopProcessDialog::updateProgress(int value)
{
    Q_UNUSED(value)
    update();
}

QVector<QRect> CommonLoopProcessDialog::segmentRects(int offset, int segmentLength, int trackLength, int trackX,
                                                     int y)
{
    if (offset + segmentLength < trackLength) {
        return {QRect(offset + trackX, y, segmentLength, 4)};
    }
    // With a track of 282 and a segment of 70, offset 250 gives 32 px at the end and 70 + 250 -
    // 282 = 38 px at the start.
    return {QRect(offset + trackX, y, trackLength - offset, 4),
            QRect(trackX, y, segmentLength + offset - trackLength, 4)};
}

void CommonLoopProcessDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The panel goes first, then the grey track, then the segment, as each covers what lies below
    // it.
    paintShadowedPanel(painter, m_shadowWidth);

    const int m = m_shadowWidth;
    const int y = height() / 2 + 30;
    m_trackLength = width() - 100;

    setBarPen(painter, QColor(0x85, 0x85, 0x85));
    painter.drawRoundedRect(QRect(m + 40, y, m_trackLength, 4), 2, 2);

    // One pixel per 5 ms; the first paint does not advance.
    const qint64 now = monotonicMs();
    // Held in 64 bits, so a long gap between paints cannot overflow before the range check below.
    qint64 offset = m_offset;
    if (m_lastPaintMs != 0) {
        // A gap of 20 ms, one poll interval, moves the segment by 4 px.
        offset += (now - m_lastPaintMs) / 5;
    }
    m_lastPaintMs = now;
    // An offset past the track restarts at 0 instead of wrapping by the remainder, for example
    // after the dialog was hidden for a while.
    m_offset = (offset < 0 || offset > m_trackLength) ? 0 : static_cast<int>(offset);

    setBarPen(painter, QColor(0xFF, 0x55, 0x57));
    const QVector<QRect> segment = segmentRects(m_offset, m_segmentLength, m_trackLength, m + 40, y);
    for (const QRect& rect : segment) {
        painter.drawRoundedRect(rect, 2, 2);
    }
}
