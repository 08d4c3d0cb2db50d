/*
 * Keeps a one pixel wide separator and places an optional arrow on it. The separator filters its
 * parent's events: the first resize creates the arrow and each one repositions it. The arrow is a
 * sibling, free to be wider than the separator, so showing and hiding must be passed on to it.
 */
#include "NlFuncArrowLabel.h"

#include <QEvent>
#include <QLabel>

NlFuncArrowLabel::NlFuncArrowLabel(QWidget* parent, bool showArrow)
    : QFrame(parent)
    , m_showArrow(showArrow)
{
    if (parent) {
        parent->installEventFilter(this);
    }
    setFixedWidth(1);
    setFrameShape(QFrame::VLine);
}

void NlFuncArrowLabel::setArrowDisabled(bool disabled)
{
    if (m_arrow) {
        m_arrow->setDisabled(disabled);
    }
}

bool NlFuncArrowLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showArrow) {
        if (!m_arrow) {
            m_arrow = new QLabel(parentWidget());
            m_arrow->setObjectName(QStringLiteral("nlFuncArrowArrow"));
            m_arrow->setFixedSize(12, 10);
            m_arrow->show();
        }
        // Centres the 12 px arrow on the separator: x 100 puts it at 94.
        m_arrow->move(x() - m_arrow->width() / 2, y() + m_arrowOffset);
    }
    return QFrame::eventFilter(watched, event);
}

void NlFuncArrowLabel::paintEvent(QPaintEvent*)
{
}

void NlFuncArrowLabel::showEvent(QShowEvent* event)
{
    if (m_arrow) {
        m_arrow->show();
    }
    QFrame::showEvent(event);
}

void NlFuncArrowLabel::hideEvent(QHideEvent* event)
{
    if (m_arrow) {
        m_arrow->hide();
    }
    QFrame::hideEvent(event);
}
