#pragma once

#include "ProjectInfoIconView.h"

class QUENDAProjectInfoIconDelegate;

// The companion scanner's projects as a grid of cards. A press on the check
// mark or on the picture toggles the project's check mark. The cards keep
// the size the application style sheet gives them: no resize logic, no
// tooltips, no demo download.
class QUENDAProjectInfoIconView : public ProjectInfoIconView
{
    Q_OBJECT

public:
    explicit QUENDAProjectInfoIconView(QWidget* parent = nullptr);

    QUENDAProjectInfoIconDelegate* quendaDelegate() const;

public slots:
    // 0 or 1: toggles the check mark (column 0) and emits
    // sigItemCheckboxClicked; 5: sigItemMoreBtnClicked; 7:
    // sigItemDeleteBtnClicked. Repaints in every case.
    void slotItemMousePressed(QModelIndex index, QRect rect, int area) override;
    void slotItemMouseReleased(QModelIndex index) override;
    void slotItemEditFinished(QModelIndex index, QString name) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
