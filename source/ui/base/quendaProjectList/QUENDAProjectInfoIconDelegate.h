#pragma once

#include "ProjectInfoIconDelegate.h"

// Paints the cards of the companion scanner's project grid: the check mark
// at the lower right corner of the picture, a failure card for a project
// whose data could not be fetched, and a red badge on a project already
// imported. No hover report, no download control. Reports presses with the
// codes of quendacard (0 check, 1 picture, 5 more).
class QUENDAProjectInfoIconDelegate : public ProjectInfoIconDelegate
{
    Q_OBJECT

public:
    explicit QUENDAProjectInfoIconDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The badge's text, in the current language.
    static QString importedText();
    // The failure card's two lines, in the current language.
    static QString failureText();
};
