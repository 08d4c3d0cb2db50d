#pragma once

#include <QItemDelegate>

// Paints the rows of a drop-down list in the dark theme: a selection block,
// separators (AccessibleDescriptionRole "separator") and a close mark on
// removable rows (UserRole "set").
class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ComboBoxDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
