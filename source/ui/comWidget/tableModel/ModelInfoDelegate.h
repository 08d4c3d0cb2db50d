#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

// Paints the model table's cells, decides which rows are usable for the
// table mode and the edit action, turns presses and double clicks into
// signals and offers the name editor of column 5. It never writes the
// model itself.
class ModelInfoDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ModelInfoDelegate(QObject* parent = nullptr);

    // nlPrj::ModelTableMode.
    void setTableMode(int mode) { m_tableMode = mode; }
    int tableMode() const { return m_tableMode; }
    // The edit panel's current action (701 to 712 restrict the rows).
    void setEditAction(int actionId) { m_editAction = actionId; }
    int editAction() const { return m_editAction; }

    bool isItemUsable(const QModelIndex& index) const;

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

private:
    bool isDrawnDisabled(const QModelIndex& index) const;
    // Whether the keyframe-edit button shows: a scan whose open document
    // holds an origin point cloud with points.
    bool hasKeyframeEdit(const QModelIndex& index) const;

    int m_tableMode = 0;
    int m_editAction = 0;
};
