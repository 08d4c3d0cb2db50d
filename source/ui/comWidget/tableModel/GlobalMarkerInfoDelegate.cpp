/*
 * Draws the marker list's cells by column and passes user actions on as signals. For a rename the
 * view calls createEditor(), setEditorData() and updateEditorGeometry(), and when editing ends
 * setModelData() sends the typed text out with sigEidtedFinish; unless a receiver stores it, the
 * old name stays. Presses go out with their position and cell rectangle, both in view coordinates,
 * so a receiver can compare them directly.
 */
#include "GlobalMarkerInfoDelegate.h"

#include "ModelNameEditor.h"
#include "NlBaseResources.h"
#include "TablePaint.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kNameColumn = 2;

} // namespace

GlobalMarkerInfoDelegate::GlobalMarkerInfoDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    nlInitBaseResources();
}

void GlobalMarkerInfoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const int column = index.column();
    painter->save();
    if (option.state & QStyle::State_Selected) {
        tablepaint::selectionBar(*painter, cell, column, 0, 5, QColor(230, 69, 69));
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    switch (column) {
    case 1: {
        // The kind is read from column 7 of the same row; a missing value counts as 0 and gives
        // the point icon, and kinds other than 0 and 1 draw none.
        const int kind = index.sibling(index.row(), 7).data(Qt::DisplayRole).toInt();
        const QRect target(cell.x(), cell.y() + 18, 24, 24);
        if (kind == 0) {
            painter->drawPixmap(target, QPixmap(QStringLiteral(":/res/svg/icon_quenda_point.svg")));
        } else if (kind == 1) {
            painter->drawPixmap(target, QPixmap(QStringLiteral(":/res/svg/icon_quenda_photo.svg")));
        }
        break;
    }
    case kNameColumn: {
        QFont font = painter->font();
        font.setPixelSize(14);
        painter->setFont(font);
        painter->setPen(QColor(Qt::white));
        // fontMetrics() measures the font set just above, so the shortening must come after
        // setFont().
        const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                               Qt::ElideRight, cell.width(), Qt::TextShowMnemonic);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        break;
    }
    case 3:
        // Centred across: a 60 px cell puts the 24 px icon 18 px in. The fixed offset of 18
        // centres it vertically only in a 60 px high row.
        painter->drawPixmap(QRect(cell.x() + (cell.width() - 24) / 2, cell.y() + 18, 24, 24),
                            QPixmap(QStringLiteral(":/res/icon/button/icon_list_delete.svg")));
        break;
    case 4:
        painter->drawPixmap(QRect(cell.x() + (cell.width() - 20) / 2, cell.y() + 20, 20, 20),
                            QPixmap(QStringLiteral(":/res/icon/button/icon_start_more.svg")));
        break;
    default:
        break;
    }
    tablepaint::bottomLine(*painter, cell, column, 0, 5);
    painter->restore();
}

QWidget* GlobalMarkerInfoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const
{
    return index.column() == kNameColumn ? modelnameeditor::create(parent) : nullptr;
}

void GlobalMarkerInfoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == kNameColumn) {
        line->setText(index.data(Qt::DisplayRole).toString());
    }
}

void GlobalMarkerInfoDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == kNameColumn) {
        // The method is const by its base class while the signal is not, hence the cast; no member
        // changes.
        emit const_cast<GlobalMarkerInfoDelegate*>(this)->sigEidtedFinish(index, line->text());
    }
}

void GlobalMarkerInfoDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == kNameColumn) {
        modelnameeditor::place(line, option.rect);
    }
}

bool GlobalMarkerInfoDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                           const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        emit sigClicked(index, static_cast<QMouseEvent*>(event)->pos(), option.rect);
        const int column = index.column();
        // Columns 1 and 2 are reported too but left unhandled, so the view goes on with them.
        return column == 0 || column == 3 || column == 4 || column == 5;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit sigDoubleClicked(index);
    }
    // A double click stays unhandled as well, which leaves the view free to open the name editor.
    return false;
}
