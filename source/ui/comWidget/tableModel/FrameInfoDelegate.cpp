/*
 * Paints the frame table cell by cell, choosing the content by column number, and turns mouse
 * presses into sigClicked. It changes no model data: a receiver of the signal has to act on the
 * press, for example to delete a frame. Columns other than 1 and 2 get only the shared row
 * decoration.
 */
#include "FrameInfoDelegate.h"

#include "NlBaseResources.h"
#include "TablePaint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextOption>

FrameInfoDelegate::FrameInfoDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    nlInitBaseResources();
}

void FrameInfoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const int column = index.column();
    painter->save();
    if (option.state & QStyle::State_Selected) {
        tablepaint::selectionBar(*painter, cell, column, 0, 3,
                                 m_highlightMode == 1 ? QColor(90, 90, 90) : QColor(230, 69, 69));
    }
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(Qt::white));
    QTextOption text(Qt::AlignLeft | Qt::AlignVCenter);
    text.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (column == 1) {
        painter->drawText(QRectF(cell), index.data(Qt::DisplayRole).toString(), text);
    } else if (column == 2) {
        QStyleOptionButton button;
        // Forced on, so the icon is drawn in its normal look even in a disabled view.
        button.state = option.state | QStyle::State_Enabled;
        button.rect = cell;
        button.features = QStyleOptionButton::Flat;
        button.icon = QIcon(QStringLiteral(":/res/icon/button/icon_frame_delete.svg"));
        button.iconSize = QSize(20, 20);
        // No widget: the table's own style sheet rules must not paint a
        // background over the selection bar.
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
    }
    tablepaint::bottomLine(*painter, cell, column, 0, 3);
    painter->restore();
}

bool FrameInfoDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // The second press of a double click arrives as MouseButtonDblClick, so it sends no second
    // sigClicked.
    if (event->type() != QEvent::MouseButtonPress) {
        return false;
    }
    emit sigClicked(index, static_cast<QMouseEvent*>(event)->pos(), option.rect);
    // Every column has been reported by now; only 2 and 3 tell the view that the press is handled.
    return index.column() == 2 || index.column() == 3;
}
