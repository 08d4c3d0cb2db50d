#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

namespace nlPrj {
struct ProjectInfo;
}

// Paints the cards of the project grid and tells the grid where a press
// landed: area 0 (status), 1 (picture), 5 (more) or 7 (delete). Renaming
// never writes to the model; the edited name goes out as sigEditFinished.
class ProjectInfoIconDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProjectInfoIconDelegate(QObject* parent = nullptr);

    void setHideMoreBtn(bool hide) { m_hideMoreBtn = hide; }
    void setHideDeleteBtn(bool hide) { m_hideDeleteBtn = hide; }
    bool hideMoreBtn() const { return m_hideMoreBtn; }
    bool hideDeleteBtn() const { return m_hideDeleteBtn; }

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
    void sigMousePressed(QModelIndex index, QRect pictureRect, int area);
    void sigMouseReleased(QModelIndex index);
    void sigDoubleClicked(QModelIndex index);
    void sigEditFinished(QModelIndex index, QString name);
    void sigMouseHovered(QRect itemRect, QPoint globalPos, bool needsDownload);

protected:
    // Pieces of a card, for grids that lay their cards out differently.
    static void drawCardBackground(QPainter* painter, const QRect& picture);
    static void drawHoverVeil(QPainter* painter, const QRect& picture);
    static void drawName(QPainter* painter, const QRect& area, const QString& name);
    // Size, separator and edit time, left to right in area.
    static void drawInfoLine(QPainter* painter, const QRect& area, const nlPrj::ProjectInfo& info);
    static void drawCheckMark(QPainter* painter, const QRect& area, bool checked);
    // The download ring of a demo project (or its download icon before any
    // progress) over area.
    static void drawDownloadControl(QPainter* painter, const QRect& area, float progress);
    // A rounded button (radius 4) filled colour with the icon centred.
    static void drawIconButton(QPainter* painter, const QRect& area, const QString& icon, int iconSize,
                               const QColor& colour, bool antialiased);

private:
    bool m_hideMoreBtn = true;
    bool m_hideDeleteBtn = false;
};
