/*
 * Paints drop-down rows entirely by itself, without calling the base class, and picks the kind of
 * row from the model's data roles. A separator is just a line; other rows get an optional
 * selection block, their text and an optional close mark, in that order. sizeHint and paint share
 * isSeparatorRow, so height and content agree.
 */
#include "ComboBoxDelegate.h"

#include "NlBaseResources.h"

#include <QPainter>
#include <QPixmap>

namespace {

bool isSeparatorRow(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace

ComboBoxDelegate::ComboBoxDelegate(QObject* parent)
    : QItemDelegate(parent)
{
    nlInitBaseResources();
}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    painter->save();
    if (isSeparatorRow(index)) {
        painter->setPen(QColor(0x99, 0x99, 0x99));
        painter->drawLine(r.left() + 10, r.center().y(), r.right() - 10, r.center().y());
        // This early exit needs its own restore to match the save above.
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setPen(QColor(0x48, 0x85, 0xFF));
        painter->setBrush(QColor(0x48, 0x85, 0xFF));
        // Drawn before the text, which would otherwise be covered; the block is inset 4 px on each
        // side.
        painter->drawRect(r.x() + 4, r.y() + 4, r.width() - 8, r.height() - 8);
    }
    QFont font(QStringLiteral("Source Han Sans CN Medium"));
    font.setWeight(40);
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(selected ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x8F, 0x8F, 0x8F));
    painter->drawText(QRect(r.x() + 20, r.y() + 2, r.width() - 50, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    // The mark is only painted; this class does not handle clicks on it.
    if (index.data(Qt::UserRole).toString() == QLatin1String("set")) {
        const QPixmap close = QPixmap(QStringLiteral(":/res/icon/button/titleClose_normal.png"))
                                  .scaled(25, 25, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter->drawPixmap(r.width() - 42, r.y() - 2, close);
    }
    painter->restore();
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Text is painted 16 px high from 2 px below the row's top, which fits the 20 px row.
    return QSize(option.rect.width(), isSeparatorRow(index) ? 2 : 20);
}
