/*
 * Holds the values of one guide tip and, on request, recomputes its highlight rectangle from a
 * live widget found by object name; until such a lookup succeeds, the numbers from construction
 * stay in force.
 */
#include "TipItem.h"

#include <QDebug>
#include <QWidget>

TipItem::TipItem(const QString& tip, const QString& rightBtnText, int x, int y, int width, int height,
                 const QString& position, TipItem::PositionType type, const QString& objectName,
                 const QRect& subRect, QObject* parent)
    : QObject(parent)
    , m_tip(tip)
    , m_rightBtnText(rightBtnText)
    , m_x(x)
    , m_y(y)
    , m_width(width)
    , m_height(height)
    , m_position(position)
    , m_type(type)
    , m_objectName(objectName)
    , m_subRect(subRect)
{
    qDebug() << "++++";
}

TipItem::TipItem(QObject* parent)
    : QObject(parent)
{
    qDebug() << "++++";
}

TipItem::~TipItem()
{
    qDebug() << "-----";
}

void TipItem::updateGeometry(QWidget* root)
{
    if (!root || m_objectName.isEmpty()) {
        return;
    }
    const QList<QWidget*> found = root->findChildren<QWidget*>(m_objectName, Qt::FindChildrenRecursively);
    if (found.isEmpty()) {
        return;
    }
    QWidget* target = found.first();
    // pos() is relative to the parent, so the parent does the mapping: a target at (5, 5) in a
    // parent at (100, 40) of root gives (105, 45). A parentless target's pos() is taken as it is.
    const QPoint place = target->parentWidget() ? target->parentWidget()->mapTo(root, target->pos()) : target->pos();
    if (m_type == WholeWidget) {
        m_x = place.x();
        m_y = place.y();
        m_width = target->width();
        m_height = target->height();
    } else if (m_type == SubRect && !m_subRect.isEmpty()) {
        // The sub-rectangle's offset counts from the widget's corner: place (105, 45) with an
        // offset of (10, 20) gives (115, 65).
        m_x = place.x() + m_subRect.x();
        m_y = place.y() + m_subRect.y();
        m_width = m_subRect.width();
        m_height = m_subRect.height();
    }
}
