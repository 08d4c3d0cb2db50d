/*
 * Draws the header by hand, section by section, and handles presses and hover tips itself. One
 * check state picks the picture of the select-all box; setCheckState or a left press in that
 * section changes it and asks for a repaint, and the press also emits sigSelectedAll. Mouse moves
 * only record a text and a position and restart a single-shot timer, whose timeout shows the tip.
 */
#include "ModelInfoHorizontalHeader.h"

#include "ModelTableRules.h"
#include "NlBaseResources.h"
#include "TablePaint.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

ModelInfoHorizontalHeader::ModelInfoHorizontalHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    nlInitBaseResources();
    setMouseTracking(true);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(500);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        // The live cursor must still be where the last move event left it, so a pointer that left
        // the header within the 500 ms gets no tip.
        if (QCursor::pos() == m_tipPos && !m_tipText.isEmpty()) {
            QToolTip::showText(m_tipPos, m_tipText, this, QRect(), 1500);
        }
    });
}

void ModelInfoHorizontalHeader::setCheckState(int state)
{
    m_checkState = state;
    viewport()->update();
}

QString ModelInfoHorizontalHeader::sectionTip(int logicalIndex)
{
    const char* title = modeltable::headerTitle(logicalIndex);
    // Sections without a title give an empty string, which mouseMoveEvent takes as "no tip here".
    return title ? QCoreApplication::translate("ModelInfoHorizontalHeader", title) : QString();
}

void ModelInfoHorizontalHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    tablepaint::headerBackground(*painter, rect);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QFontMetrics metrics(painter->font());
    switch (logicalIndex) {
    case modeltable::BatchCheckColumn: {
        static const char* const pictures[] = {":/res/icon/button/icon_check_normal@2x.png",
                                               ":/res/icon/button/icon_check_delete@2x.png",
                                               ":/res/icon/button/icon_check_select_red@2x.png"};
        // setCheckState stores whatever it is given, so a value outside 0 to 2 is drawn as
        // unchecked instead of indexing past the three pictures.
        const int state = m_checkState >= 0 && m_checkState <= 2 ? m_checkState : 0;
        painter->drawPixmap(QRect(rect.x(), rect.y() + 16, 16, 16), QPixmap(QString::fromLatin1(pictures[state])));
        break;
    }
    case modeltable::FeatureCheckColumn:
    case modeltable::MarkerCheckColumn:
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(sectionTip(logicalIndex), Qt::ElideRight, 60));
        break;
    case modeltable::FeatureColourColumn:
    case modeltable::MarkerColourColumn:
        painter->drawText(rect, Qt::AlignCenter, metrics.elidedText(sectionTip(logicalIndex), Qt::ElideRight, 52));
        break;
    case modeltable::MoreColumn:
        painter->drawText(rect, Qt::AlignCenter, metrics.elidedText(sectionTip(logicalIndex), Qt::ElideRight, 60));
        break;
    default:
        break;
    }
    tablepaint::headerLine(*painter, rect);
    painter->restore();
}

void ModelInfoHorizontalHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (logicalIndexAt(event->pos()) == modeltable::BatchCheckColumn) {
        // The state moves on before the signal goes out, so a slot that reads checkState() sees
        // the new value. From 0 or 1 it becomes 2 and emits true; from 2 it becomes 0 and emits
        // false.
        m_checkState = modeltable::nextSelectAllState(m_checkState);
        emit sigSelectedAll(m_checkState == 2);
        viewport()->update();
    }
}

void ModelInfoHorizontalHeader::mouseMoveEvent(QMouseEvent* event)
{
    m_tipText = sectionTip(logicalIndexAt(event->pos()));
    if (m_tipText.isEmpty()) {
        m_tipTimer.stop();
        return;
    }
    QToolTip::hideText();
    m_tipPos = event->globalPos();
    // Starting a running timer restarts it, so the tip waits for 500 ms without movement.
    m_tipTimer.start();
}

bool ModelInfoHorizontalHeader::event(QEvent* event)
{
    if (event->type() == QEvent::HoverMove) {
        // Hover moves stop here and do not reach QHeaderView's own hover handling; other events
        // do.
        return true;
    }
    return QHeaderView::event(event);
}
