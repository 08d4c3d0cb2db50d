#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

// Paints the marker list's rows (selection bar, kind icon, name, delete and
// more icons, separator), reports presses and double clicks and offers the
// name editor of column 2. It never writes the model itself.
class GlobalMarkerInfoDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit GlobalMarkerInfoDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void sigClicked(QModelIndex index, QPoint pos, QRect rect);
    void sigDoubleClicked(QModelIndex index);
    void sigEidtedFinish(QModelIndex index, QString text);
};
