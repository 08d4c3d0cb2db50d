#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

// Paints the frame list's cells (selection bar, name, delete button,
// separator) and reports presses.
class FrameInfoDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FrameInfoDelegate(QObject* parent = nullptr);

    // 0: the selected row's bar is red; 1: grey.
    void setHighlightMode(int mode) { m_highlightMode = mode; }
    int highlightMode() const { return m_highlightMode; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void sigClicked(QModelIndex index, QPoint pos, QRect rect);

private:
    int m_highlightMode = 0;
};
