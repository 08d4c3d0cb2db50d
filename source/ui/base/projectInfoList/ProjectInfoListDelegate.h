#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QStyledItemDelegate>

// Paints the cells of the project table (check or download control,
// preview, name, edit time, size, more or delete button) and reports mouse
// activity; gives column 2 its rename editor, which never writes to the
// model: the edited name goes out as sigEditFinished.
class ProjectInfoListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProjectInfoListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void sigMousePressed(QModelIndex index);
    void mouseReleased(QModelIndex index); // not emitted
    void sigDoubleClicked(QModelIndex index);
    void sigEditFinished(QModelIndex index, QString name);
    void sigMouseHovered(QPoint globalPos, int column, bool needsDownload);
};
